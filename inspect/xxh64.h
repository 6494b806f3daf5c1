// XXH64, a 64-bit non-cryptographic hash, fed block by block.  The copy
// engine holds it beside the 16-bit CRC when it verifies a copy: the CRC
// cannot see zero bytes at the start of a file (they leave it at 0) and
// lets one random change in 65,536 through, where XXH64 mixes in every
// byte and the length.
//
// The state is a plain record with no heap behind it; start it, feed it
// any blocks (their sizes do not change the result), and read the value
// at any time without disturbing it.
#pragma once

#include <cstddef>
#include <cstdint>

enum { XXH64_STRIPE = 32 };      // the bytes of one round of the four lanes

struct xxh64_state {
    uint64_t lane[4];            // the four accumulators
    uint64_t total;              // bytes fed so far
    uint64_t seed;
    unsigned char held[XXH64_STRIPE];   // the start of a stripe not yet whole
    unsigned held_count;
};

void xxh64_start(xxh64_state *state, uint64_t seed);
void xxh64_update(xxh64_state *state, const unsigned char *bytes, size_t count);
uint64_t xxh64_value(const xxh64_state *state);
