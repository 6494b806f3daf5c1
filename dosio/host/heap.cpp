// The program's heap: dos_allocate and dos_release count every block
// against the QUELM_HEAP limit, as DOS counts paragraphs of its arena.
#include <cstddef>
#include <cstdlib>

#include "dosio/dos.h"
#include "dosio/host/host_heap.h"

// Each block carries its size in front, padded so the caller's part stays
// aligned for any type.
struct block_header {
    size_t size;
    size_t padding;
};

static unsigned long long heap_limit = HOST_DEFAULT_HEAP;
static unsigned long long heap_used;

void heap_set_limit(unsigned long long bytes)
{
    heap_limit = bytes;
}

unsigned long long heap_in_use(void)
{
    return heap_used;
}

void *dos_allocate(size_t bytes)
{
    if (bytes > heap_limit || heap_used > heap_limit - bytes)
        return nullptr;
    block_header *h = (block_header *)malloc(sizeof(block_header) + bytes);
    if (!h)
        return nullptr;
    h->size = bytes;
    heap_used += bytes;
    return h + 1;
}

void dos_release(void *block)
{
    if (!block)
        return;
    block_header *h = (block_header *)block - 1;
    heap_used -= h->size;
    free(h);
}
