// The status header: banner, pages, figures and path line, byte for byte,
// and its echo to the printer after '@'.
#include <gtest/gtest.h>
#include <vector>

#include "loop_support.h"

using namespace control_test;

namespace {

// Expected texts are written with plain "\n"; the tests pass them through lfcr() to get the line
// ends that the console receives.
const std::string banner =
    "\n\t\t\t    QUELM version 2.14"
    "\n\t    Single-key file maintenance for Linux terminals\n\n";

const std::string main_page =
    "\t sp/cr Advance to next file      [M]  Mass copy tagged files\n"
    "\t  [A]  Re-tag '#' marked files   [N]  Calculate CRC\n"
    "\t  [B]  Back up one file          [P]  Protected mass copy\n"
    "\t  [C]  Copy file to drive        [R]  Rename a file\n"
    "\t  [D]  Delete a file             [S]  Sort directory\n"
    "\t  [E]  Erase (un)tagged files    [T]  Tag a file\n"
    "\t  [F]  Free space on a drive     [U]  Untag a file\n"
    "\t  [H]  Hexidecimal display       [V]  View file\n"
    "\t  [I]  Print size/time for file  [W]  Wildcard file tag\n"
    "\t  [J]  Jump to a named entry     [X]  Exit program\n"
    "\t  [L]  Log new drive/filename    [Z]  Change subdirectory\n"
    "\t[?],[/]Print this message        [=]  Goto settings menu\n"
    "\n\t[-?], [+?] List other help messages, [@] for printer\n";

const std::string minus_page =
    "\t\tCommands when prefixed by a '-'\n\n"
    "\t\t [C]  Copy file to a new name\n"
    "\t\t [H]  Hex dump with 'page' pauses\n"
    "\t\t [M]  Move tagged files to a directory\n"
    "\t\t [N]  Calculate CRC's for tagged files\n"
    "\t\t [O]  Output a list of tagged files to a disk file\n"
    "\t\t [Q]  List tagged files\n"
    "\t\t [V]  View file with 'page' pauses\n"
    "\t\t [W]  Tag files not matching wildcard\n";

const std::string plus_page =
    "\t\tCommands when prefixed by a '+'\n\n"
    "\t\t [N]  Calculate CRC's for untagged files\n"
    "\t\t [O]  Output a list of untagged files to disk file\n"
    "\t\t [Q]  List untagged files\n";

// Unlike the pages above, this one ends with an empty line of its own, which comes before the
// newline that opens the totals.
const std::string settings_page =
    "\t      --- Settings Menu commands ---\n\n"
    "\t  [M]     Toggle menu printing on/off\n"
    "\t  [P]     Toggle path display on/off\n"
    "\t[Q],[X]   Exit settings menu\n"
    "\t  [Z]     Toggle view processing of ctrl/Z on/off\n"
    "\t[?],[/]   Print this message\n\n";

// Clearing the output first makes the result the bytes of this one header, which can then be
// compared as a whole.
std::string header_of(char page, int16_t flag)
{
    fake_clear_output();
    show_header(page, flag);
    return fake_console();
}

// The sizes sit on the edges of rounding up to K: 0 gives 0K, 1 and 1024 give 1K each, 1025 gives
// 2K, so 4K in all. Rounding the sum of 2050 bytes once would give 3K, so the fixture tells the
// two methods apart.
class Header : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        std::snprintf(current_path, sizeof current_path, "C:\\SRC\\");
        add_record("EMPTY   .   ", 0);       // 0K
        add_record("ONE     .B  ", 1);       // 1K
        add_record("KILO    .B  ", 1024);    // 1K
        add_record("KILOPLUS.B  ", 1025);    // 2K
        // An exact multiple of 1024: 1280000K, with nothing to round.
        free_space = 1310720000;
    }
};

// 2050 bytes in 4K: the K figure sums each file's own rounding.
const std::string totals =
    "\n\t4 files, using 2050 bytes (4K)  -- 1310720000 bytes free (1280000K)\n";
// Kept apart from the totals so that the test with the path display off can leave just this line
// out.
const std::string path_line = "\t\tPath = 'C:\\SRC\\'\n";

}  // namespace

// An unknown selector such as 'x' still prints banner, totals and path, only without a page
// between them. The header closes with CR LF, whereas the lines inside it end in LF CR.
TEST_F(Header, EveryPageWordForWord)
{
    struct Case {
        char page;
        std::string text;
    } cases[] = {
        {' ', main_page}, {'-', minus_page}, {'+', plus_page},
        {'=', settings_page}, {'x', ""},     // no page for that selector
    };
    for (const Case &c : cases) {
        EXPECT_EQ(header_of(c.page, 1),
                  lfcr(banner + c.text + totals + path_line) + crlf)
            << "page '" << c.page << "'";
        EXPECT_EQ(fake_printer(), "");
    }
}

// Selector ' ' has a page, so it is the flag alone that drops it here.
TEST_F(Header, ShowPageFlagZeroLeavesThePageOut)
{
    EXPECT_EQ(header_of(' ', 0), lfcr(banner + totals + path_line) + crlf);
}

// The wording of this page is left open. The known banner and the known totals and path are cut
// off both ends, and what remains is checked for its layout and for the program's name.
TEST_F(Header, CreditsPageHasTheRequiredShape)
{
    std::string out = header_of('~', 1);
    std::string head = lfcr(banner);
    std::string tail = lfcr(totals + path_line) + crlf;
    ASSERT_EQ(out.rfind(head, 0), 0u);
    // Guarantees that head and tail do not overlap; otherwise the length computed for the page
    // below would wrap round, as sizes are unsigned.
    ASSERT_GE(out.size(), head.size() + tail.size());
    ASSERT_EQ(out.compare(out.size() - tail.size(), tail.size(), tail), 0);
    std::string page = out.substr(head.size(), out.size() - head.size() - tail.size());

    // Lines indented by two tabs; an empty line after the first and the last.
    std::string expect_first_end = "\n\r\n\r";
    // Four bytes from the first line feed are that line's own LF CR and the LF CR of the empty
    // line after it.
    size_t first_end = page.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_EQ(page.compare(first_end, 4, expect_first_end), 0);
    EXPECT_EQ(page.compare(page.size() - 4, 4, expect_first_end), 0);
    size_t start = 0;
    // Walks the page line by line. An empty line has end equal to start and needs no tabs; adding
    // 2 steps over the LF CR pair. A line without that pair fails the test instead of looping on.
    while (start < page.size()) {
        size_t end = page.find("\n\r", start);
        ASSERT_NE(end, std::string::npos);
        if (end > start) {
            EXPECT_EQ(page.compare(start, 2, "\t\t"), 0) << page.substr(start, end - start);
        }
        start = end + 2;
    }
    EXPECT_NE(page.find("QUELM"), std::string::npos);
}

// Only the path line goes; the closing CR LF stays.
TEST_F(Header, PathLineFollowsPathDisplay)
{
    path_display = 0;
    EXPECT_EQ(header_of(' ', 0), lfcr(banner + totals) + crlf);
}

TEST(HeaderFigures, EmptyCatalogueAndUnknownFreeSpace)
{
    fresh_machine();
    free_space = -1;
    EXPECT_EQ(header_of(' ', 0),
              lfcr(banner + "\n\t0 files, using 0 bytes (0K)  -- -1 bytes free (0K)\n" +
                   "\t\tPath = 'C:\\'\n") + crlf);
}

TEST(HeaderFigures, LargestSizesStayDefined)
{
    fresh_machine();
    // The largest size a directory reports, and the largest free space
    // the host can show: the K figures round up without overflowing.
    add_record("HUGE    .   ", 0x7FFFFFFF);
    // Exactly 2097120K. The file size above is one byte short of 2097152K and is rounded up to it.
    free_space = 2147450880;
    EXPECT_EQ(header_of(' ', 0),
              lfcr(banner +
                   "\n\t1 files, using 2147483647 bytes (2097152K)  -- "
                   "2147450880 bytes free (2097120K)\n" +
                   "\t\tPath = 'C:\\'\n") + crlf);
}

// Past the 32-bit limits the totals and the free space are true and whole:
// no wrap to a negative sum, no cap at 2097152K or 2097120K.
TEST(HeaderFigures, LargeSizesAndFreeSpaceAreWhole)
{
    // In the first case each size fits in 32 signed bits and only the sum does not. In the second
    // each size is too large by itself, and the free space ends in half a K, 77148437.5, shown as
    // 77148438K. In the third the K figures are 2097152, 2097153, 4194304 and 1, together
    // 8388610K, one more than rounding the sum once would give.
    struct {
        std::vector<int64_t> sizes;
        int64_t free;
        const char *totals;
    } cases[] = {
        {{1500LL << 20, 1500LL << 20}, 2147483648LL,
         "2 files, using 3145728000 bytes (3072000K)  -- 2147483648 bytes free (2097152K)"},
        {{5LL << 30, 4LL << 30}, 79000000000LL,
         "2 files, using 9663676416 bytes (9437184K)  -- 79000000000 bytes free (77148438K)"},
        {{2LL << 30, (2LL << 30) + 1, 4LL << 30, 1}, (4LL << 30) + 1,
         "4 files, using 8589934594 bytes (8388610K)  -- 4294967297 bytes free (4194305K)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.totals);
        fresh_machine();
        const char *const names[] = {"ONE     .   ", "TWO     .   ", "THREE   .   ",
                                     "FOUR    .   "};
        // The bound of 4 is the length of names; a case with more sizes needs more names too.
        for (size_t i = 0; i < c.sizes.size() && i < 4; i++)
            add_record(names[i], c.sizes[i]);
        free_space = c.free;
        EXPECT_EQ(header_of(' ', 0),
                  lfcr(banner + "\n\t" + c.totals + "\n" + "\t\tPath = 'C:\\'\n") + crlf);
    }
}

// Arming comes before the call, and the printer must receive the same bytes as the console, from
// the banner to the closing CR LF.
TEST_F(Header, ArmedPrinterGetsTheWholeHeader)
{
    printer_armed = 1;
    std::string out = header_of(' ', 1);
    EXPECT_EQ(fake_printer(), out);
    EXPECT_EQ(printer_echo, 0);          // switched off again at the end
    // The flag is global state and show_header is not relied on to clear it, so the test does.
    printer_armed = 0;
}
