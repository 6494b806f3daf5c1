// XXH64: known values for inputs that take each path of the algorithm
// (under one stripe, whole stripes, the tails of eight, four and one
// bytes, a seed), independence from the block sizes it is fed in, and the
// differences the copy check relies on where the 16-bit CRC is blind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "inspect/xxh64.h"

namespace {

uint64_t hash_of(const std::string &data, uint64_t seed = 0)
{
    xxh64_state s;
    xxh64_start(&s, seed);
    xxh64_update(&s, (const unsigned char *)data.data(), data.size());
    return xxh64_value(&s);
}

std::string counting(int count)
{
    std::string s;
    for (int i = 0; i < count; i++)
        s += (char)i;
    return s;
}

std::string noise(size_t size, uint32_t seed)
{
    std::string data(size, '\0');
    for (char &b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = (char)(seed >> 24);
    }
    return data;
}

// Worked out from the algorithm's description by a separate, plain
// one-pass implementation; the first three are also the values its
// authors publish.
TEST(Xxh64, KnownValues)
{
    struct Case {
        const char *what;
        std::string data;
        uint64_t seed;
        uint64_t value;
    } cases[] = {
        {"empty", "", 0, 0xEF46DB3751D8E999ull},
        {"one byte", "a", 0, 0xD24EC4F1A98C6E5Bull},
        {"three bytes", "abc", 0, 0x44BC2CF5AD770999ull},
        {"a four-byte tail", "abcd", 0, 0xDE0327B0D25D92CCull},
        {"an eight-byte tail", "abcdefgh", 0, 0x3AD351775B4634B7ull},
        {"eight, then one", "123456789", 0, 0x8CB841DB40E6AE83ull},
        {"empty, seed 1", "", 1, 0xD5AFBA1336A3BE4Bull},
        {"a seed of 64 bits", "abc", 0x9E3779B97F4A7C15ull, 0x2ED0F59D6B43AC8Bull},
        {"one stripe", counting(32), 0, 0xCBF59C5116FF32B4ull},
        {"two stripes and three",
         counting(64) + "xyz", 0, 0x68D90B129B6353F2ull},
        {"stripes, eight, and three",
         "The quick brown fox jumps over the lazy dog", 0, 0x0B242D361FDA71BCull},
        {"one zero", std::string(1, '\0'), 0, 0xE934A84ADB052768ull},
        {"two zeros", std::string(2, '\0'), 0, 0x9AABA41FFA2DA101ull},
        {"a buffer of zeros", std::string(20480, '\0'), 0, 0xB5BA4F0E734B0630ull},
        {"a buffer of zeros but one", std::string(20479, '\0'), 0,
         0x441415490C3DAA3Cull},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, hash_of(c.data, c.seed))
            << c.what << std::hex << ": got " << hash_of(c.data, c.seed);
}

// The copy engine feeds the blocks that the reads give, of any size; a
// stripe begun in one block is finished in the next.
TEST(Xxh64, BlockSizesDoNotMatter)
{
    const size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 100, 20480, 50001};
    const size_t blocks[] = {1, 3, 7, 8, 31, 32, 33, 4096, 20480};
    for (size_t length : lengths) {
        std::string data = noise(length, (uint32_t)length + 1);
        uint64_t whole = hash_of(data);
        for (size_t block : blocks) {
            xxh64_state s;
            xxh64_start(&s, 0);
            for (size_t at = 0; at < length; at += block) {
                size_t n = std::min(block, length - at);
                xxh64_update(&s, (const unsigned char *)data.data() + at, n);
            }
            EXPECT_EQ(whole, xxh64_value(&s))
                << length << " bytes in blocks of " << block;
        }
    }
}

// Uneven blocks, empty ones among them (one with no buffer at all), and
// the value read in between: reading it leaves the state as it was.
TEST(Xxh64, UnevenBlocksAndValuesReadOnTheWay)
{
    std::string data = noise(1000, 42);
    const size_t cuts[] = {0, 5, 5, 37, 38, 70, 128, 129, 500, 999, 1000};
    xxh64_state s;
    xxh64_start(&s, 7);
    size_t at = 0;
    xxh64_update(&s, nullptr, 0);
    for (size_t cut : cuts) {
        xxh64_update(&s, (const unsigned char *)data.data() + at, cut - at);
        EXPECT_EQ(hash_of(data.substr(0, cut), 7), xxh64_value(&s)) << cut;
        at = cut;
    }
}

// Where the CRC gives the same value for different contents, the hash
// does not: zero bytes in front, zeros of another length, a swap.
TEST(Xxh64, SeesWhatTheCrcCannot)
{
    struct Case {
        const char *what;
        std::string a;
        std::string b;
    } cases[] = {
        {"a zero in front", std::string("\0abc", 4), "abc"},
        {"zeros of two lengths", std::string(20480, '\0'), std::string(20479, '\0')},
        {"no byte and a zero", "", std::string(1, '\0')},
        {"zeros after the first stripe",
         std::string(40, '\0'), std::string(41, '\0')},
    };
    for (const Case &c : cases) {
        auto crc = [](const std::string &s) {
            return s.empty() ? 0
                             : crc_update((const unsigned char *)s.data(),
                                          (int)s.size(), 0);
        };
        EXPECT_EQ(crc(c.a), crc(c.b)) << c.what << ": the CRC is blind here";
        EXPECT_NE(hash_of(c.a), hash_of(c.b)) << c.what;
    }
}

// Every single bit of a stripe and of a tail changes the value.
TEST(Xxh64, EveryFlippedBitChangesTheValue)
{
    std::string data = noise(45, 3);
    uint64_t original = hash_of(data);
    for (size_t i = 0; i < data.size(); i++) {
        for (int bit = 0; bit < 8; bit++) {
            std::string changed = data;
            changed[i] = (char)(changed[i] ^ (1 << bit));
            EXPECT_NE(original, hash_of(changed)) << "byte " << i << " bit " << bit;
        }
    }
}

}  // namespace
