// The one way the host's tables find names: an open-addressed index of
// int32 values in any number of slots, probed linearly, whose
// values, hashes and equality are the caller's; and the one upper-casing of
// keys, since DOS names are the same in any case.  The probe is inline so
// that a caller's equality, passed as a known function, is inlined with
// it: the first read of a directory of a million names probes once per
// name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dosio/dos_chars.h"

enum { HASH_FREE = -1 };

struct hash_index {
    int32_t *slots;              // values, HASH_FREE where none
    uint32_t size;               // the number of slots, 0 for none yet
    int keeps_hashes;            // set by the owner: hashes are kept
    uint32_t *hashes;            // ... beside each slot's value, so that a
                                 // probe compares a key only where they
                                 // agree, without reaching the caller's
                                 // records
};

// Whether value stands for key (of that hash), as the caller tells.
typedef int (*hash_same)(int32_t value, uint32_t hash, const void *key,
                         const void *context);
// The hash of the key that value stands for, as the caller tells.
typedef uint32_t (*hash_of_value)(int32_t value, const void *context);
// Puts every value of the caller's into an index made anew (hash_put).
struct hash_index;
typedef void (*hash_put_all)(hash_index *index, const void *context);

// The hash of text upper-cased, mixed so that the low bits, which pick the
// slot, depend on every byte and the top bits serve as a tag.
inline uint32_t fold_hash(const char *text)
{
    uint32_t h = 2166136261u;
    for (; *text; text++)
        h = (h ^ (uint32_t)dos_upper((unsigned char)*text)) * 16777619u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// a and b are equal once upper-cased.
inline int fold_equal(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (dos_upper((unsigned char)*a) != dos_upper((unsigned char)*b))
            return 0;
    return *a == *b;
}

// At most size - 1 characters of text upper-cased into out; the length.
inline size_t fold_copy(const char *text, char *out, size_t size)
{
    size_t n = 0;
    for (; text[n] && n + 1 < size; n++)
        out[n] = (char)dos_upper((unsigned char)text[n]);
    out[n] = '\0';
    return n;
}

// Where the probe for a hash starts: the hash times an odd constant (so
// that every bit of it counts) scaled to the size.  Any size will do, so
// an index grows by half rather than doubling; and the start does not
// follow the hash's top byte, which tables keep beside a value as a tag.
inline uint32_t hash_start(const hash_index *index, uint32_t hash)
{
    return (uint32_t)(((uint64_t)(hash * 0x9E3779B1u) * index->size) >> 32);
}

inline uint32_t hash_next(const hash_index *index, uint32_t i)
{
    return i + 1 == index->size ? 0 : i + 1;
}

// The slot where the probe for key stops: the first whose value same
// accepts, or the free slot that ends the chain.  The index has a size.
inline uint32_t hash_probe(const hash_index *index, uint32_t hash,
                           hash_same same, const void *key,
                           const void *context)
{
    uint32_t i = hash_start(index, hash);
    const uint32_t *hashes = index->hashes;
    while (index->slots[i] != HASH_FREE &&
           !((!hashes || hashes[i] == hash) &&
             same(index->slots[i], hash, key, context)))
        i = hash_next(index, i);
    return i;
}

// The value that stands for key, or HASH_FREE.
inline int32_t hash_find(const hash_index *index, uint32_t hash,
                         hash_same same, const void *key,
                         const void *context)
{
    if (index->size == 0)
        return HASH_FREE;
    return index->slots[hash_probe(index, hash, same, key, context)];
}

// Puts value at slot i, the free slot where a probe for its key stopped.
inline void hash_set(hash_index *index, uint32_t i, uint32_t hash,
                     int32_t value)
{
    index->slots[i] = value;
    if (index->hashes)
        index->hashes[i] = hash;
}

// Puts a value whose key is not in the index yet.
inline void hash_put(hash_index *index, uint32_t hash, int32_t value)
{
    uint32_t i = hash_start(index, hash);
    while (index->slots[i] != HASH_FREE)
        i = hash_next(index, i);
    hash_set(index, i, hash, value);
}

// The size for count values.  A first size holds them 70% full (and at
// least `least` slots); the index's own size serves while they fill it at
// most 80%; past that it grows by half, or to 70% full where that is more.
// So a table made at its full size takes a few more values without
// growing, and a growth holds the old slots and one and a half times as
// many at once, not three times as many.
uint32_t hash_size_for(const hash_index *index, uint32_t least,
                       uint64_t count);
// An empty index of size slots in place of the old one.  1, or 0 without
// memory (the old one kept).
int hash_make(hash_index *index, uint32_t size);
// Room for count values (hash_size_for).  Where the index must grow, it
// is made anew and put_all puts every value into it, from the caller's own
// records in their order: reading them in the order they lie in memory is
// what keeps the growth of a large table quick.  1, or 0 without memory
// (the index as it was).
int hash_fit(hash_index *index, uint32_t least, uint64_t count,
             hash_put_all put_all, const void *context);
// Takes out the value at slot i; the rest of its chain is put back, so
// that no probe past it is cut short.
void hash_remove_at(hash_index *index, uint32_t i, hash_of_value hash_of,
                    const void *context);
void hash_free(hash_index *index);
