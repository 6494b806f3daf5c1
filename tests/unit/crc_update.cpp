// The CRC rule: the worked steps, the carry that stays inside the low byte,
// the fold with A097h, independence from block boundaries, and the
// eight-byte groups of the program's form held against the rule.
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

// The update runs through whole groups of eight bytes with the high byte's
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
