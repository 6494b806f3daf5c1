// N, -N and +N on the fake DOS: the CRC line, every failure on the way to
// it, and the paged list with its printer echo.
#include <cstdio>

#include "inspect_fixture.h"

namespace {

// Compares what the CRC commands write to the fake console and printer, byte for byte, with text
// built here. The single-file tests add a file, clear the output, run crc_current and check its
// result (1 for a CRC line, 0 for a failure), the text, and that no handle stays open. The list
// tests make numbered files, record their rows with capture_lines, run crc_list through run() and
// compare with rows put together by item(). Records, output, scripted keys and faults live in one
// fake machine, so the setup must be finished and its output cleared before the command runs.
class CrcTest : public InspectTest {};

// The size takes eight columns; one that needs more has a blank before it.
std::string crc_line(uint16_t crc, long size)
{
    char text[64];
    // The high byte comes first: 00ABh with size 3 gives "00 AB", then the 3 right-aligned in
    // eight columns. 99999999 still fits; 100000000 has nine digits and takes the extra blank.
    std::snprintf(text, sizeof text, "%02X %02X%s%8ld chars\n", crc >> 8,
                  crc & 0xFF, size > 99999999 ? " " : "", size);
    return lfcr(text);
}

uint16_t crc_of(const std::string &data)
{
    // Empty data skips crc_update and leaves 0, the "00 00" expected for an empty file.
    uint16_t crc = 0;
    if (!data.empty())
        crc = crc_update((const unsigned char *)data.data(), (int)data.size(), 0);
    return crc;
}

std::string pseudo_random(size_t size, uint32_t seed)
{
    std::string data(size, '\0');
    for (auto &c : data) {
        // The product wraps at 32 bits and the top byte is used, as the low bits of such a
        // generator repeat quickly. Seed 7 becomes 1025555898, whose top byte is 3Dh; the same
        // seed gives the same file on each run.
        seed = seed * 1664525u + 1013904223u;
        c = (char)(seed >> 24);
    }
    return data;
}

// N on the current file: the CRC and the catalogued size.
struct line_case {
    const char *name;
    const char *file;
    std::string data;
    // -1 makes add() record the length of data; another value goes into the record only, and the
    // file keeps its three bytes.
    long size;
    const char *line;
};

// The CRCs are written out, not taken from crc_of, so these cases would also notice a change in
// crc_update itself. The shifted sizes need a 64-bit long: 2L << 30 is 2147483648, one more than
// 32 signed bits hold.
const line_case line_cases[] = {
    {"ThreeBytes", "ABCFILE1.TXT", "abc", -1, "00 AB       3 chars\n"},
    {"EmptyFile", "EMPTYFIL.TXT", "", -1, "00 00       0 chars\n"},
    // The size shown is the catalogue's, not a count of what was read.
    {"CataloguedSize", "GREWFILE.TXT", "abc", 12345678, "00 AB12345678 chars\n"},
    // Eight digits fill the field exactly; a ninth would run into the
    // CRC, so a wider size keeps a blank before it.
    {"EightDigitsFillTheField", "FULLFIEL.TXT", "abc", 99999999, "00 AB99999999 chars\n"},
    {"NineDigitsKeepABlank", "WIDEFILE.TXT", "abc", 100000000, "00 AB 100000000 chars\n"},
    {"LargestSize", "HUGEFILE.TXT", "abc", 2147483647, "00 AB 2147483647 chars\n"},
    // Past the 32-bit limits the true size, whole, widens the line.
    {"MiB1500", "MIB1500.DAT", "abc", 1500L << 20, "00 AB 1572864000 chars\n"},
    {"TwoGiBExactly", "GIB2.DAT", "abc", 2L << 30, "00 AB 2147483648 chars\n"},
    {"FourGiBIsNotZero", "GIB4.DAT", "abc", 4L << 30, "00 AB 4294967296 chars\n"},
    {"FiveGiB", "GIB5.DAT", "abc", 5L << 30, "00 AB 5368709120 chars\n"},
};

class CrcLine : public CrcTest, public ::testing::WithParamInterface<line_case> {};

TEST_P(CrcLine, CurrentFileLine)
{
    const line_case &c = GetParam();
    int index = add(c.file, c.data, TAG_NONE, c.size);
    // Counted after add(), so that whatever the record itself holds belongs to the baseline that
    // expect_clean compares with.
    int blocks = fake_blocks_in_use();
    fake_clear_output();
    EXPECT_EQ(crc_current(index), 1);
    EXPECT_EQ(fake_console(), lfcr(c.line));
    EXPECT_EQ(fake_printer(), "");
    expect_clean(blocks);
}

INSTANTIATE_TEST_SUITE_P(Files, CrcLine, ::testing::ValuesIn(line_cases), support::by_name());

TEST_F(CrcTest, FileOfSeveralBuffersMatchesTheRule)
{
    // 61457 bytes: three stretches of 20480 and 17 left over, so the CRC has to be carried from
    // one read to the next and end on a short one.
    std::string data = pseudo_random(20480 * 3 + 17, 7);
    int index = add("BIGFILE1.DAT", data);
    int blocks = fake_blocks_in_use();
    fake_clear_output();
    EXPECT_EQ(crc_current(index), 1);
    EXPECT_EQ(fake_console(), crc_line(crc_of(data), (long)data.size()));
    expect_clean(blocks);
}

// Every failure on the way to the CRC line.
struct failure_case {
    const char *name;
    fake_op op;
    // How many calls of op succeed before one fails: 0 fails the first, 1 the second.
    int skip;
    const char *message;
};

const failure_case failure_cases[] = {
    {"Open", FAKE_OPEN, 0, "\nError opening file for CRC: C:\\BIGFILE1.DAT\n\n"},
    {"NoBuffer", FAKE_ALLOC, 0, "Error allocating space\n"},
    {"FirstRead", FAKE_READ, 0, "I/O error\n"},
    {"ReadMidFile", FAKE_READ, 1, "I/O error\n"},
};

class CrcFailure : public CrcTest, public ::testing::WithParamInterface<failure_case> {};

TEST_P(CrcFailure, Failures)
{
    const failure_case &f = GetParam();
    // Long enough to need a second read, without which the ReadMidFile fault would never be met.
    int index = add("BIGFILE1.DAT", pseudo_random(50000, 3));
    int blocks = fake_blocks_in_use();
    fake_clear_output();
    // Set after add(), so that the setup cannot use up the fault meant for the command.
    fake_fail(f.op, f.skip);
    EXPECT_EQ(crc_current(index), 0);
    // The message is the whole output: a read that fails midway must not leave a CRC of the part
    // already read.
    EXPECT_EQ(fake_console(), lfcr(f.message));
    expect_clean(blocks);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrcFailure, ::testing::ValuesIn(failure_cases),
                         support::by_name());

TEST_F(CrcTest, FileGoneSinceTheCatalogueWasRead)
{
    int index = add("VANISHED.TXT", "abc");
    // Only the file goes; its record stays in the catalogue, so the command still builds the path
    // and fails at the open.
    ASSERT_EQ(dos_delete("C:\\VANISHED.TXT"), 0);
    fake_clear_output();
    EXPECT_EQ(crc_current(index), 0);
    EXPECT_EQ(fake_console(), lfcr("\nError opening file for CRC: C:\\VANISHED.TXT\n\n"));
    EXPECT_EQ(fake_open_handles(), 0);
}

// Each test calls make() or add(), then capture_lines() once, then the list. item() indexes the
// captured rows, so it must not be called before them, and a second capture would append the rows
// again.
class CrcListTest : public InspectTest {
protected:
    // Entries FILE0001.TXT ... with the marks given, each holding its own
    // number as text.
    void make(const std::string &marks)
    {
        for (size_t i = 0; i < marks.size(); i++) {
            char name[32];
            // The name must have exactly eight characters before the dot, as add() requires; the
            // remainder keeps the number to four digits.
            std::snprintf(name, sizeof name, "FILE%04d.TXT", (int)(i + 1) % 10000);
            // The differing contents give a row printed with another entry's CRC away. In these
            // tests '-' selects the mark '*', and '+' selects both ' ' and '#'.
            add(name, std::to_string(i + 1), marks[i]);
        }
    }

    std::string item(int index)
    {
        std::string data = std::to_string(index + 1);
        return lines[index] + lfcr(" CRC = ") + crc_line(crc_of(data), (long)data.size());
    }

    void capture_lines()
    {
        fake_clear_output();
        for (int i = 0; i < entry_count; i++)
            lines.push_back(entry_line(i));
        // Printing the rows to capture them has filled the console, which the tests compare as a
        // whole.
        fake_clear_output();
    }

    std::vector<std::string> lines;
};

TEST_F(CrcListTest, NoTaggedEntryPrintsHeadingAndEnd)
{
    make("  # ");
    capture_lines();
    ASSERT_TRUE(run([] { crc_list('-'); }));
    // With nothing selected, the heading's two line ends are followed directly by the closing two.
    EXPECT_EQ(fake_console(), lfcr("N] CRC for tagged files\n\n\n\n"));
    EXPECT_EQ(fake_printer(), "");
}

TEST_F(CrcListTest, TaggedAndUntaggedSelections)
{
    make("*# *");
    capture_lines();
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(),
              lfcr("N] CRC for tagged files\n\n") + item(0) + item(3) + lfcr("\n\n"));

    fake_clear_output();
    ASSERT_TRUE(run([] { crc_list('+'); }));
    EXPECT_EQ(fake_console(),
              lfcr("N] CRC for untagged files\n\n") + item(1) + item(2) + lfcr("\n\n"));
}

TEST_F(CrcListTest, ScreenPagesEvery22Lines)
{
    make(std::string(45, '*'));
    capture_lines();
    // Two keys for two prompts: a prompt without a scripted key would make run() answer false.
    fake_type_on_wait("\rq");   // CR at the prompt does not stop the list
    ASSERT_TRUE(run([] { crc_list('-'); }));
    std::string expect = lfcr("N] CRC for tagged files\n\n");
    for (int i = 0; i < 45; i++) {
        expect += item(i);
        // The prompt follows the 22nd and 44th rows, leaving one row for the last page. Six blanks
        // between two CRs wipe the six characters of "[More]".
        if (i == 21 || i == 43)
            expect += "[More]\r      \r";
    }
    expect += lfcr("\n\n");
    EXPECT_EQ(fake_console(), expect);
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(CrcListTest, PrinterGetsTheListWithFormFeeds)
{
    make(std::string(130, ' '));
    capture_lines();
    printer_armed = 1;
    ASSERT_TRUE(run([] { crc_list('+'); }));
    std::string body;
    std::string printed;
    for (int i = 0; i < 130; i++) {
        body += item(i);
        printed += item(i);
        // A form feed follows rows 60 and 120; the last ten rows get none.
        if (i == 59 || i == 119)
            printed += "\f";
    }
    // With the printer armed the screen shows no "[More]", though 130 rows pass its page length
    // several times.
    EXPECT_EQ(fake_console(), lfcr("N] CRC for untagged files\n\n") + body + lfcr("\n\n"));
    // The heading goes to the screen alone, while the closing line ends reach the paper too.
    EXPECT_EQ(fake_printer(), printed + lfcr("\n\n"));
}

TEST_F(CrcListTest, WideSizeKeepsItsBlankInTheList)
{
    add("SMALL001.TXT", "1", TAG_TAGGED);
    // Nine digits, so the blank must appear here as in the single-file line.
    add("LARGE002.TXT", "2", TAG_TAGGED, 127015960);
    capture_lines();
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(),
              lfcr("N] CRC for tagged files\n\n") + lines[0] + lfcr(" CRC = ") +
                  crc_line(crc_of("1"), 1) + lines[1] + lfcr(" CRC = ") +
                  lfcr("00 32 127015960 chars\n") + lfcr("\n\n"));
}

TEST_F(CrcListTest, ErrorsCountOneLineAndTheListGoesOn)
{
    make("***");
    capture_lines();
    // Deleted only after capture_lines(), and the record stays, so the list still prints this
    // entry's row before the open fails.
    ASSERT_EQ(dos_delete("C:\\FILE0002.TXT"), 0);
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(),
              lfcr("N] CRC for tagged files\n\n") + item(0) + lines[1] +
                  lfcr(" CRC = \nError opening file for CRC: C:\\FILE0002.TXT\n\n") +
                  item(2) + lfcr("\n\n"));
    EXPECT_EQ(fake_open_handles(), 0);
}

TEST_F(CrcListTest, EscapeStopsBeforeTheNextEntry)
{
    make("*****");
    capture_lines();
    // One poll per entry: the key shows at the third poll, after the third
    // entry (polls of unselected entries count as well).
    fake_type_after_polls(2, "\x1b");
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(),
              lfcr("N] CRC for tagged files\n\n") + item(0) + item(1) + item(2) + lfcr("\n\n"));
}

TEST_F(CrcListTest, OtherKeyPausesUntilTheNextKey)
{
    make("****");
    capture_lines();
    // The key shows at the second poll, after the second entry, and halts the list until "c" is
    // read. The pause leaves no mark in the output.
    fake_type_after_polls(1, "p");
    fake_type_on_wait("c");
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(), lfcr("N] CRC for tagged files\n\n") + item(0) + item(1) +
                                  item(2) + item(3) + lfcr("\n\n"));
    EXPECT_EQ(fake_keys_left(), 0u);

    // Paused, then ESC: the list stops there.
    fake_clear_output();
    // The count starts afresh for this run, so the pause again falls after the second entry; ESC
    // then ends the list with its usual closing lines.
    fake_type_after_polls(1, "p");
    fake_type_on_wait("\x1b");
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(fake_console(), lfcr("N] CRC for tagged files\n\n") + item(0) + item(1) +
                                  lfcr("\n\n"));
}

}  // namespace
