// The entry line and the date and time words, byte for byte.
#include <gtest/gtest.h>

#include "loop_support.h"

using namespace control_test;

namespace {

// Packs a date as DOS directory entries hold it: years since 1980 from bit 9 up, the month in bits
// 5 to 8, the day in bits 0 to 4. 9 April 1991 gives 11 << 9 | 4 << 5 | 9 = 0x1689. Nothing is
// range-checked, so a month above 15 would run into the year.
uint16_t dos_date(int year, int month, int day)
{
    return (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored halved in the low five bits: 58 becomes 29, and an odd second is lost.
uint16_t dos_time(int hours, int minutes, int seconds)
{
    return (uint16_t)((hours << 11) | (minutes << 5) | (seconds / 2));
}

// Clearing first makes the returned string hold this one date and nothing printed earlier.
std::string shown_date(uint16_t date)
{
    fake_clear_output();
    print_date(date);
    return fake_console();
}

std::string shown_time(uint16_t time)
{
    fake_clear_output();
    print_time(time);
    return fake_console();
}

class EntryLine : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }
};

}  // namespace

TEST_F(EntryLine, ColumnsOfAnUntaggedFile)
{
    // Six fillers put COMMAND.COM in slot 6, which the line, counting from one, shows as 7.
    for (int i = 0; i < 6; i++)
        add_record("FILLER  .DAT", 1);
    // 17792 bytes are 17.375 K; the size rounds up, so the line reads 18K.
    add_record("COMMAND .COM", 17792, dos_date(1991, 4, 9));
    fake_clear_output();
    show_entry(6);
    const std::string line = fake_console();
    EXPECT_EQ(line, "  7. C:COMMAND .COM 09-Apr-1991    18K :");
    EXPECT_EQ(line.size(), 40u);
    EXPECT_EQ(line[15], '.');          // the dot is always column 16
    EXPECT_EQ(fake_printer(), "");     // no echo asked for

    // The tag mark takes the blank at index 38, between the K and the closing colon.
    entry_table[6]->tag = TAG_TAGGED;
    fake_clear_output();
    show_entry(6);
    EXPECT_EQ(fake_console()[38], '*');
    entry_table[6]->tag = TAG_COPIED;
    fake_clear_output();
    show_entry(6);
    EXPECT_EQ(fake_console()[38], '#');
}

TEST_F(EntryLine, NumberFieldAndSizeField)
{
    struct Case {
        int index;
        int32_t size;
        const char *expected;
    } cases[] = {
        {0, 0, "  1. C:NOEXT   .    01-Jan-2025     0K :"},
        {8, 1, "  9. C:NOEXT   .    01-Jan-2025     1K :"},
        {9, 1024, " 10. C:NOEXT   .    01-Jan-2025     1K :"},
        {98, 1025, " 99. C:NOEXT   .    01-Jan-2025     2K :"},
        {99, 99999 * 1024, "100. C:NOEXT   .    01-Jan-2025 99999K :"},
        // 100000 K and more widens the size field and shifts the rest.
        {200, 100000 * 1024, "201. C:NOEXT   .    01-Jan-2025 100000K :"},
        {383, 0x7FFFFFFF, "384. C:NOEXT   .    01-Jan-2025 2097152K :"},
    };
    // The table is filled first so that the high slots, up to 383, hold a record to show.
    for (int i = 0; i < MAX_ENTRIES; i++)
        add_record("NOEXT   .   ", 0);
    for (const Case &c : cases) {
        entry_table[c.index]->size = c.size;
        // size_k is kept beside size, so both are set. The sum is done in 64 bits because
        // 0x7FFFFFFF + 1023 overflows an int32_t; the result is 2097152.
        entry_table[c.index]->size_k = (int32_t)(((int64_t)c.size + 1023) / 1024);
        fake_clear_output();
        show_entry(c.index);
        EXPECT_EQ(fake_console(), c.expected) << "slot " << c.index;
    }
}

TEST_F(EntryLine, EchoedLineReachesThePrinterUnchanged)
{
    add_record("README  .TXT", 3000, dos_date(2000, 12, 31));
    printer_echo = 1;
    fake_clear_output();
    show_entry(0);
    printer_echo = 0;
    EXPECT_EQ(fake_console(), "  1. C:README  .TXT 31-Dec-2000     3K :");
    EXPECT_EQ(fake_printer(), fake_console());
}

TEST_F(EntryLine, IndexOutsideTheCatalogueShowsNothing)
{
    // One record makes 0 the sole valid index: 1 is just past the end, -1 just before the start.
    add_record("ONE     .   ", 1);
    for (int index : {-1, 1, 384}) {
        fake_clear_output();
        show_entry(index);
        EXPECT_EQ(fake_console(), "") << index;
    }
}

TEST(EntryDate, DateWords)
{
    fresh_machine();
    // The question marks are escaped because an unescaped pair followed by a dash is a trigraph,
    // which some language modes turn into a tilde.
    struct Case {
        uint16_t date;
        const char *expected;
    } cases[] = {
        {0x0000, "00-Jan-1980"},                 // day 0, month 0
        {dos_date(1980, 1, 1), "01-Jan-1980"},
        {dos_date(1999, 2, 28), "28-Feb-1999"},
        {dos_date(2024, 3, 5), "05-Mar-2024"},
        {dos_date(2001, 6, 15), "15-Jun-2001"},
        {dos_date(2010, 9, 30), "30-Sep-2010"},
        {dos_date(2107, 12, 31), "31-Dec-2107"},  // year field 127
        {(uint16_t)((10 << 9) | (0 << 5) | 7), "07-Jan-1990"},
        // Month fields 13 to 15 name no month.
        {(uint16_t)((10 << 9) | (13 << 5) | 7), "07-?\?\?-1990"},
        {(uint16_t)((10 << 9) | (14 << 5) | 7), "07-?\?\?-1990"},
        {0xFFFF, "31-?\?\?-2107"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown_date(c.date), c.expected) << std::hex << c.date;
}

// Seconds are dropped, and fields are not range-checked: 0xFFFF splits into hours 31 and minutes
// 63.
TEST(EntryTime, TimeWordsShowHoursAndMinutes)
{
    fresh_machine();
    struct Case {
        uint16_t time;
        const char *expected;
    } cases[] = {
        {0x0000, "00:00"},
        {dos_time(9, 5, 58), "09:05"},
        {dos_time(12, 0, 0), "12:00"},
        {dos_time(23, 59, 58), "23:59"},
        {0xFFFF, "31:63"},       // a corrupt word still prints two fields
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown_time(c.time), c.expected) << std::hex << c.time;
}
