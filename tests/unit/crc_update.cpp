// The CRC rule: the worked steps, the carry that stays inside the low byte,
// the fold with A097h, independence from block boundaries, the groups of
// the program's form held against the rule, and runs of zero bytes taken
// in one step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "inspect/inspect.h"

namespace {

uint16_t crc_of(const std::vector<unsigned char> &bytes, uint16_t start = 0)
{
    return crc_update(bytes.data(), (int)bytes.size(), start);
}

// The rule spelled out one step at a time, as a person would compute it by
// hand: a second, independent statement to hold the program's form against.
uint16_t crc_by_hand(uint16_t crc, unsigned char b)
{
    bool top = (crc & 0x8000) != 0;
    crc = (uint16_t)(crc << 1);
    unsigned char low = (unsigned char)(crc & 0xFF);
    low = (unsigned char)(low + b);
    crc = (uint16_t)((crc & 0xFF00) | low);
    if (top)
        crc ^= 0xA097;
    return crc;
}

TEST(CrcUpdate, WorkedStepsOfAbc)
{
    const unsigned char abc[] = {0x61, 0x62, 0x63};
    EXPECT_EQ(crc_update(abc, 1, 0), 0x0061);
    EXPECT_EQ(crc_update(abc, 2, 0), 0x0024);   // C2h + 62h leaves 24h
    EXPECT_EQ(crc_update(abc, 3, 0), 0x00AB);
    EXPECT_EQ(crc_update(abc + 1, 1, 0x0061), 0x0024);
}

TEST(CrcUpdate, SingleSteps)
{
    struct step { uint16_t from; unsigned char byte; uint16_t to; };
    const step steps[] = {
        {0x8001, 0x00, 0xA095},   // bit 15 set: shift gives 0002h, fold
        {0x0000, 0x00, 0x0000},
        {0x0080, 0xFF, 0x01FF},   // shift 0100h, low byte FFh
        {0x0081, 0xFF, 0x0101},   // 02h + FFh carries out: the high byte keeps 01h
        {0x00FF, 0x01, 0x01FF},   // shift 01FEh + 1
        {0x7FFF, 0x01, 0xFFFF},   // shift FFFEh + 1, no fold
        {0x8000, 0x00, 0xA097},   // shift 0000h, fold only
        {0xFFFF, 0xFF, 0x5F6A},   // FFFEh, FEh + FFh leaves FDh, FFFDh ^ A097h
    };
    for (const step &s : steps) {
        EXPECT_EQ(crc_update(&s.byte, 1, s.from), s.to)
            << std::hex << "from " << s.from << " byte " << (int)s.byte;
    }
}

TEST(CrcUpdate, AgreesWithTheRuleForEveryStartingValue)
{
    const unsigned char bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xA5, 0xFF};
    for (unsigned start = 0; start <= 0xFFFF; start++) {
        for (unsigned char b : bytes) {
            ASSERT_EQ(crc_update(&b, 1, (uint16_t)start),
                      crc_by_hand((uint16_t)start, b))
                << std::hex << "start " << start << " byte " << (int)b;
        }
    }
}

TEST(CrcUpdate, BlockBoundariesDoNotMatter)
{
    std::vector<unsigned char> data(50000);
    uint32_t seed = 12345;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = (unsigned char)(seed >> 16);
    }
    uint16_t whole = crc_of(data);

    uint16_t by_hand = 0;
    for (unsigned char b : data)
        by_hand = crc_by_hand(by_hand, b);
    EXPECT_EQ(whole, by_hand);

    // Block sizes of the copy engine and the CRC command, odd sizes, and
    // single bytes.
    const int sizes[] = {1, 2, 3, 7, 255, 256, 4096, 20480, 49999};
    for (int size : sizes) {
        uint16_t crc = 0;
        for (size_t at = 0; at < data.size(); at += (size_t)size) {
            int n = (int)std::min(data.size() - at, (size_t)size);
            crc = crc_update(data.data() + at, n, crc);
        }
        EXPECT_EQ(crc, whole) << "blocks of " << size;
    }
}

// The update runs through whole groups of four bytes with the high byte's
// part taken from a table, and through the rest one byte at a time.  Every
// length up to several groups, from every starting value, at every offset
// of a group in the buffer, against the rule one step at a time.
TEST(CrcUpdate, GroupsAndTheirRestAgreeWithTheRule)
{
    uint32_t seed = 99;
    auto next_byte = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (unsigned char)(seed >> 24);
    };
    unsigned char bytes[40];
    for (unsigned start = 0; start <= 0xFFFF; start++) {
        int length = (int)(start % (sizeof bytes + 1));
        for (int i = 0; i < length; i++)
            bytes[i] = next_byte();
        uint16_t by_hand = (uint16_t)start;
        for (int i = 0; i < length; i++)
            by_hand = crc_by_hand(by_hand, bytes[i]);
        ASSERT_EQ(crc_update(bytes, length, (uint16_t)start), by_hand)
            << std::hex << "start " << start << std::dec << " length " << length;
    }
}

// What a group does to the high byte depends on two things only: the high
// byte it starts with, and the eight top bits that the low byte passes up
// to it, one before each step.  Every one of the 256 x 256 pairs, each made
// by choosing the bytes so that the low byte's top bit comes out as wanted
// (adding 80h to a byte turns the top bit of the sum over), from three low
// bytes, holds the group against the rule step by step.
TEST(CrcUpdate, EveryHighByteAndEveryBitPassedUpInAGroup)
{
    uint32_t seed = 7;
    for (unsigned high = 0; high < 256; high++) {
        for (unsigned passed = 0; passed < 256; passed++) {
            for (unsigned low_bits : {0x00u, 0x35u, 0x7Fu}) {
                unsigned low = ((passed & 0x80u) ? 0x80u : 0u) | low_bits;
                uint16_t start = (uint16_t)((high << 8) | low);
                unsigned char group[8];
                uint16_t by_hand = start;
                for (int step = 0; step < 8; step++) {
                    seed = seed * 1664525u + 1013904223u;
                    unsigned char b = (unsigned char)(seed >> 24);
                    unsigned want = step < 7 ? (passed >> (6 - step)) & 1u : 0u;
                    uint16_t next = crc_by_hand(by_hand, b);
                    if (step < 7 && ((next >> 7) & 1u) != want) {
                        b ^= 0x80;
                        next = crc_by_hand(by_hand, b);
                    }
                    group[step] = b;
                    by_hand = next;
                }
                ASSERT_EQ(crc_update(group, 8, start), by_hand)
                    << std::hex << "start " << start << " passed " << passed;
            }
        }
    }
}

// Random bytes of every length up to sixteen groups and some large ones,
// from several starting values, whole and cut in two: the groups, the
// bytes left over, and a cut anywhere in a group against the rule one step
// at a time.  Short buffers are cut at every place, large ones at every
// place near either end and at places of every offset in a group between.
TEST(CrcUpdate, RandomBuffersCutAtEveryPlace)
{
    uint32_t seed = 2024;
    auto next_byte = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (unsigned char)(seed >> 24);
    };
    std::vector<int> lengths;
    for (int n = 0; n <= 64; n++)
        lengths.push_back(n);
    for (int n : {1000, 4099, 20483})
        lengths.push_back(n);
    const uint16_t starts[] = {0x0000, 0x8000, 0x00FF, 0xF00F, 0x5A3C, 0xFFFF};
    for (int length : lengths) {
        std::vector<unsigned char> bytes((size_t)length);
        for (auto &b : bytes)
            b = next_byte();
        for (uint16_t start : starts) {
            std::vector<uint16_t> by_hand((size_t)length + 1);
            by_hand[0] = start;
            for (int i = 0; i < length; i++)
                by_hand[(size_t)i + 1] = crc_by_hand(by_hand[(size_t)i], bytes[(size_t)i]);
            for (int cut = 0; cut <= length;
                 cut += (cut < 64 || cut >= length - 64) ? 1 : 61) {
                uint16_t first = crc_update(bytes.data(), cut, start);
                ASSERT_EQ(first, by_hand[(size_t)cut])
                    << "length " << cut << " from " << std::hex << start;
                ASSERT_EQ(crc_update(bytes.data() + cut, length - cut, first),
                          by_hand[(size_t)length])
                    << "length " << length << " cut at " << cut;
            }
        }
    }
}

// A large buffer at a few odd offsets and lengths, against the rule.
TEST(CrcUpdate, LargeBuffersAtOddOffsets)
{
    std::vector<unsigned char> data((1u << 20) + 11);
    uint32_t seed = 77;
    for (auto &b : data) {
        seed = seed * 1103515245u + 12345u;
        b = (unsigned char)(seed >> 16);
    }
    for (int offset : {0, 1, 2, 3, 5}) {
        int length = (int)data.size() - offset - 3;
        uint16_t by_hand = 0x1234;
        for (int i = 0; i < length; i++)
            by_hand = crc_by_hand(by_hand, data[(size_t)(offset + i)]);
        EXPECT_EQ(crc_update(data.data() + offset, length, 0x1234), by_hand)
            << "offset " << offset;
    }
}

uint16_t zeros_by_hand(int64_t count, uint16_t crc)
{
    for (int64_t i = 0; i < count; i++)
        crc = crc_by_hand(crc, 0);
    return crc;
}

// A run of zero bytes in one step against the rule over every length up
// to 4096, from several starting values, and over some long runs.
TEST(CrcZeros, AgreeWithTheRuleOverEveryShortRun)
{
    const uint16_t starts[] = {0x0000, 0x0001, 0x8000, 0x00AB, 0xA097, 0xFFFF};
    for (uint16_t start : starts) {
        uint16_t by_hand = start;
        for (int64_t n = 0; n <= 4096; n++) {
            ASSERT_EQ(crc_zeros(n, start), by_hand)
                << "run of " << n << " from " << std::hex << start;
            by_hand = crc_by_hand(by_hand, 0);
        }
    }
    const int64_t long_runs[] = {65535, 65536, 65537, 1000003, 3u << 20};
    for (int64_t n : long_runs)
        EXPECT_EQ(crc_zeros(n, 0x5A3C), zeros_by_hand(n, 0x5A3C)) << n;
    std::vector<unsigned char> zeros(20480, 0);
    EXPECT_EQ(crc_zeros(20480, 0x7E01), crc_update(zeros.data(), 20480, 0x7E01));
}

// Runs far longer than any loop could step through: the CRC over zero
// bytes comes back to where it started after a number of bytes found by
// the rule itself, so a run of any length gives the value of that length
// less a whole number of such rounds.
TEST(CrcZeros, RunsOfTerabytesAndMore)
{
    for (uint16_t start : {(uint16_t)0x0001, (uint16_t)0x8421, (uint16_t)0xFFFF}) {
        int64_t round = 0;
        uint16_t crc = start;
        do {
            crc = crc_by_hand(crc, 0);
            round++;
        } while (crc != start && round <= 1000000);
        ASSERT_EQ(crc, start) << "no way back from " << std::hex << start;
        const int64_t runs[] = {4LL << 30, (4LL << 30) + 4097, 1LL << 40,
                                (1LL << 62) + 12345, INT64_MAX};
        for (int64_t n : runs)
            EXPECT_EQ(crc_zeros(n, start), zeros_by_hand(n % round, start))
                << "run of " << n << " from " << std::hex << start;
    }
    EXPECT_EQ(crc_zeros(INT64_MAX, 0), 0x0000);
}

// A run split anywhere gives what it gives whole, and joins with the bytes
// around it as crc_update over the zeros would.
TEST(CrcZeros, JoinWithTheBytesAroundThem)
{
    const unsigned char before[] = {0x61, 0x62, 0x63, 0xFF, 0x80};
    std::vector<unsigned char> whole(before, before + 5);
    whole.resize(5 + 3000, 0);
    whole.push_back(0x41);
    uint16_t crc = crc_update(before, 5, 0);
    crc = crc_zeros(1000, crc);
    crc = crc_zeros(2000, crc);
    const unsigned char after = 0x41;
    crc = crc_update(&after, 1, crc);
    EXPECT_EQ(crc, crc_of(whole));
}

TEST(CrcUpdate, NoFinalInversionOrReflection)
{
    // A published CRC-16 would give a non-zero value for one zero byte or
    // reflect the bits; this rule leaves zeros at zero and keeps byte order.
    std::vector<unsigned char> zeros(1000, 0);
    EXPECT_EQ(crc_of(zeros), 0x0000);
    EXPECT_NE(crc_of({0x01, 0x02}), crc_of({0x02, 0x01}));
    EXPECT_EQ(crc_of({0x01, 0x02}), 0x0004);   // 1 -> 0002h + 2
}

}  // namespace
