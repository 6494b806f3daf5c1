// The open-addressed index of the host's tables: its making, growth and
// removal (the probes are inline, in host_hash.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dosio/host/host_hash.h"

// Sizes, builds, grows and frees an open-addressed table of int32_t values, with a parallel array
// of hashes when keeps_hashes is set. hash_fit takes its size from hash_size_for and, if that
// differs, has put_all fill a second table before the old arrays go. Removal leaves no marker
// behind but puts the values after the hole in again.
uint32_t hash_size_for(const hash_index *index, uint32_t least,
                       uint64_t count)
{
    // Up to 80% full the size stays: 100 slots take 80 values, while 81 ask for the larger of 116
    // and 150.
    if (index->size && count * 10 <= (uint64_t)index->size * 8)
        return index->size;
    uint64_t size = count * 10 / 7 + 1;
    uint64_t half_more = (uint64_t)index->size + index->size / 2;
    if (size < half_more)
        size = half_more;
    if (size < least)
        size = least;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

int hash_make(hash_index *index, uint32_t size)
{
    int32_t *slots = (int32_t *)malloc(sizeof(int32_t) * size);
    uint32_t *hashes = index->keeps_hashes
                           ? (uint32_t *)malloc(sizeof(uint32_t) * size)
                           : nullptr;
    // The old arrays are still untouched here, so a failure leaves the index usable.
    if (!slots || (index->keeps_hashes && !hashes)) {
        free(slots);
        free(hashes);
        return 0;
    }
    memset(slots, 0xFF, sizeof(int32_t) * size);     // every slot HASH_FREE
    free(index->slots);
    free(index->hashes);
    index->slots = slots;
    index->hashes = hashes;
    index->size = size;
    return 1;
}

int hash_fit(hash_index *index, uint32_t least, uint64_t count,
             hash_put_all put_all, const void *context)
{
    uint32_t size = hash_size_for(index, least, count);
    if (size == index->size)
        return 1;
    hash_index grown = {nullptr, 0, index->keeps_hashes, nullptr};
    if (!hash_make(&grown, size))
        return 0;
    put_all(&grown, context);
    free(index->slots);
    free(index->hashes);
    *index = grown;
    return 1;
}

void hash_remove_at(hash_index *index, uint32_t i, hash_of_value hash_of,
                    const void *context)
{
    index->slots[i] = HASH_FREE;
    // A probe stops at a free slot, so values beyond the hole could no longer be found where they
    // stand.
    for (uint32_t j = hash_next(index, i); index->slots[j] != HASH_FREE;
         j = hash_next(index, j)) {
        int32_t value = index->slots[j];
        index->slots[j] = HASH_FREE;
        hash_put(index, hash_of(value, context), value);
    }
}

void hash_free(hash_index *index)
{
    free(index->slots);
    free(index->hashes);
    index->slots = nullptr;
    index->hashes = nullptr;
    // Size 0 makes the next hash_fit allocate afresh; keeps_hashes stays as set.
    index->size = 0;
}
