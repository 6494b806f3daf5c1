// XXH64 as its published description defines it: four lanes take the
// input 32 bytes at a time, each lane one little-endian 64-bit word, and
// are merged into one value at the end; the length and the bytes of the
// last partial stripe are folded in after them, and a final avalanche
// spreads every bit over the whole value.
#include <cstring>

#include "inspect/xxh64.h"

static const uint64_t PRIME_1 = 0x9E3779B185EBCA87ull;
static const uint64_t PRIME_2 = 0xC2B2AE3D27D4EB4Full;
static const uint64_t PRIME_3 = 0x165667B19E3779F9ull;
static const uint64_t PRIME_4 = 0x85EBCA77C2B2AE63ull;
static const uint64_t PRIME_5 = 0x27D4EB2F165667C5ull;

static inline uint64_t rotate_left(uint64_t x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
}

// Little-endian whatever the machine: the value must not depend on it.
// Written byte by byte, which the compiler turns into one load where it can.
static inline uint64_t read_64(const unsigned char *p)
{
    return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 |
           (uint64_t)p[3] << 24 | (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 |
           (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
}

static inline uint64_t read_32(const unsigned char *p)
{
    return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 |
           (uint64_t)p[3] << 24;
}

// One lane takes one word.
static inline uint64_t lane_round(uint64_t lane, uint64_t word)
{
    lane += word * PRIME_2;
    lane = rotate_left(lane, 31);
    return lane * PRIME_1;
}

static inline uint64_t merge_lane(uint64_t value, uint64_t lane)
{
    value ^= lane_round(0, lane);
    return value * PRIME_1 + PRIME_4;
}

void xxh64_start(xxh64_state *state, uint64_t seed)
{
    std::memset(state, 0, sizeof *state);
    state->seed = seed;
    state->lane[0] = seed + PRIME_1 + PRIME_2;
    state->lane[1] = seed + PRIME_2;
    state->lane[2] = seed;
    state->lane[3] = seed - PRIME_1;
}

// Whole stripes from p, as many as count holds; answers the bytes taken.
// The lanes are kept in locals so that the loop runs in registers.
static size_t take_stripes(xxh64_state *state, const unsigned char *p,
                           size_t count)
{
    uint64_t a = state->lane[0], b = state->lane[1];
    uint64_t c = state->lane[2], d = state->lane[3];
    size_t taken = 0;
    for (; taken + XXH64_STRIPE <= count; taken += XXH64_STRIPE) {
        const unsigned char *s = p + taken;
        a = lane_round(a, read_64(s));
        b = lane_round(b, read_64(s + 8));
        c = lane_round(c, read_64(s + 16));
        d = lane_round(d, read_64(s + 24));
    }
    state->lane[0] = a;
    state->lane[1] = b;
    state->lane[2] = c;
    state->lane[3] = d;
    return taken;
}

void xxh64_update(xxh64_state *state, const unsigned char *bytes, size_t count)
{
    if (count == 0)
        return;                  // bytes may then be null, which memcpy refuses
    state->total += count;
    // A stripe begun by an earlier block is made whole first.
    if (state->held_count > 0) {
        size_t room = XXH64_STRIPE - state->held_count;
        size_t n = count < room ? count : room;
        std::memcpy(state->held + state->held_count, bytes, n);
        state->held_count += (unsigned)n;
        bytes += n;
        count -= n;
        if (state->held_count < XXH64_STRIPE)
            return;
        (void)take_stripes(state, state->held, XXH64_STRIPE);
        state->held_count = 0;
    }
    size_t taken = take_stripes(state, bytes, count);
    // What is left is less than a stripe and waits for the next block.
    std::memcpy(state->held, bytes + taken, count - taken);
    state->held_count = (unsigned)(count - taken);
}

// The lanes merged (or, under one stripe in all, the seed alone), the
// length, the held bytes eight, four and one at a time, then the avalanche.
uint64_t xxh64_value(const xxh64_state *state)
{
    uint64_t value;
    if (state->total >= XXH64_STRIPE) {
        const uint64_t *l = state->lane;
        value = rotate_left(l[0], 1) + rotate_left(l[1], 7) +
                rotate_left(l[2], 12) + rotate_left(l[3], 18);
        for (int i = 0; i < 4; i++)
            value = merge_lane(value, l[i]);
    } else {
        value = state->seed + PRIME_5;
    }
    value += state->total;

    const unsigned char *p = state->held;
    unsigned left = state->held_count;
    for (; left >= 8; left -= 8, p += 8) {
        value ^= lane_round(0, read_64(p));
        value = rotate_left(value, 27) * PRIME_1 + PRIME_4;
    }
    if (left >= 4) {
        value ^= read_32(p) * PRIME_1;
        value = rotate_left(value, 23) * PRIME_2 + PRIME_3;
        left -= 4;
        p += 4;
    }
    for (; left > 0; left--, p++) {
        value ^= (uint64_t)*p * PRIME_5;
        value = rotate_left(value, 11) * PRIME_1;
    }

    value ^= value >> 33;
    value *= PRIME_2;
    value ^= value >> 29;
    value *= PRIME_3;
    value ^= value >> 32;
    return value;
}
