// The record a verified copy is checked by: the CRC moved over zeros as
// the byte rule moves it, the same record however the bytes arrive (in
// pieces, as zeros passed unread or read), and a different one for any
// change of a byte, of where the bytes lie, or of the length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fileops/copy_check.h"
#include "inspect/inspect.h"

namespace {

std::string noise(size_t size, uint32_t seed)
{
    std::string data(size, '\0');
    for (char &b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = (char)(seed >> 24);
    }
    return data;
}

TEST(CrcAfterZeros, MovesTheCrcAsZeroBytesDo)
{
    const uint16_t starts[] = {0, 1, 0x8000, 0xA097, 0x1234, 0xFFFF};
    const uint64_t counts[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 4095, 4096, 65535, 65536, 100003};
    std::vector<unsigned char> zeros(100003, 0);
    for (uint16_t start : starts) {
        for (uint64_t count : counts) {
            SCOPED_TRACE(testing::Message() << start << " then " << count << " zeros");
            EXPECT_EQ(crc_after_zeros(start, count), crc_update(zeros.data(), (int)count, start));
        }
    }
}

// How the bytes of a file reach the check: each piece either read (its
// bytes) or, where it is all zero, passed as zeros unread.
struct piece {
    size_t length;
    bool passed;
};

copy_check check_of(const std::string &data, const std::vector<piece> &pieces)
{
    copy_check c;
    check_start(&c);
    size_t at = 0;
    for (const piece &p : pieces) {
        size_t n = p.length < data.size() - at ? p.length : data.size() - at;
        if (p.passed)
            check_zeros(&c, n);
        else
            check_bytes(&c, (const unsigned char *)data.data() + at, n);
        at += n;
    }
    if (at < data.size())
        check_bytes(&c, (const unsigned char *)data.data() + at, data.size() - at);
    return c;
}

copy_check check_whole(const std::string &data)
{
    return check_of(data, {});
}

// A sparse-like file: data, a long run of zeros, data, zeros to the end.
std::string islands(void)
{
    std::string data = noise(5000, 1) + std::string(3 * 20480 + 123, '\0') + noise(777, 2) +
                       std::string(9000, '\0');
    return data;
}

TEST(CopyCheck, IsTheSameHoweverTheBytesArrive)
{
    std::string data = islands();
    copy_check whole = check_whole(data);
    EXPECT_EQ(whole.length, data.size());
    EXPECT_EQ(whole.crc, crc_update((const unsigned char *)data.data(), (int)data.size(), 0));
    struct Case {
        const char *name;
        std::vector<piece> pieces;
    };
    const Case cases[] = {
        {"blocks of the engine", {{20480, false}, {20480, false}, {20480, false}, {20480, false}}},
        {"odd pieces", {{1, false}, {4095, false}, {4097, false}, {13, false}, {30000, false}}},
        {"the zeros passed in blocks", {{5000, false}, {20480, true}, {20480, true}, {20480, true}}},
        {"the zeros passed at once", {{5000, false}, {3 * 20480 + 123, true}, {777, false}, {9000, true}}},
        {"zeros passed from inside a block", {{5000, false}, {100, true}, {7, true}, {50000, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        copy_check got = check_of(data, c.pieces);
        EXPECT_TRUE(checks_agree(&got, &whole));
        EXPECT_EQ(got.length, whole.length);
    }
}

TEST(CopyCheck, TellsEveryChangeApart)
{
    std::string data = islands();
    copy_check whole = check_whole(data);
    struct Case {
        const char *name;
        std::string other;
    };
    auto changed = [&](size_t at, char value) {
        std::string d = data;
        d[at] = value;
        return d;
    };
    std::string moved = data;       // the second island one block later
    moved.replace(5000 + 3 * 20480 + 123, 777, std::string(777, '\0'));
    moved.replace(5000 + 3 * 20480 + 123 + 4096, 777, noise(777, 2));
    std::string swapped = std::string(4096, '\0') + noise(4096, 3);
    std::string swapped_back = noise(4096, 3) + std::string(4096, '\0');
    const Case cases[] = {
        {"a byte in the middle of the zeros", changed(5000 + 30000, 1)},
        {"the first byte of a block of zeros", changed(8192, 1)},
        {"the last byte of the zeros", changed(5000 + 3 * 20480 + 122, (char)0x80)},
        {"a byte of data made zero", changed(4999, 0)},
        {"the last byte", changed(data.size() - 1, 1)},
        {"one zero more", data + std::string(1, '\0')},
        {"one zero less", data.substr(0, data.size() - 1)},
        {"data a block further on", moved},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        copy_check other = check_whole(c.other);
        EXPECT_FALSE(checks_agree(&other, &whole));
    }
    copy_check a = check_whole(swapped), b = check_whole(swapped_back);
    EXPECT_FALSE(checks_agree(&a, &b)) << "a block of data and a block of zeros swapped";
    copy_check none = check_whole(""), zero = check_whole(std::string(1, '\0'));
    EXPECT_FALSE(checks_agree(&none, &zero));
}

}  // namespace
