// The progress figures of long steps on the fake DOS, its clock moved by
// every file read: a copy, its read-back and a CRC that run for 2 s show
// their percentage after the line's text and take it back before the
// next text, so that the screen's line reads as it did without them; a
// console that is no terminal, and the printer, never get a figure.
#include "fileops_support.h"
#include "inspect_fixture.h"

namespace {

using fileops_test::progress;
using fileops_test::run;

const char *const SRC = "C:\\SRC\\FOO     .C  ";
const char *const DST = "C:\\DST\\FOO     .C  ";
const char *const SRC_FILE = "C:\\SRC\\FOO.C";

enum { BLOCK = 20480, READ_MS = 500 };

const std::string ERASE = "\b\b\b\b    \b\b\b\b";

// Ten blocks read at 500 ms each: the step has run 2 s as the fourth
// block is done, and the figure is renewed every second block after.
// The last block is 100% of the file, shown as 99% while the step is
// not over.
const std::string TEN_BLOCKS = " 40%\b\b\b\b 60%\b\b\b\b 80%\b\b\b\b 99%" + ERASE;

// The screen's lines as a terminal shows the bytes: BS steps back, a
// character overwrites what is under it, CR goes to the line's start;
// blanks at a line's end do not show.
std::string screen_of(const std::string &bytes)
{
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char c : bytes) {
        std::string &line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\b') {
            column -= column > 0 ? 1 : 0;
        } else {
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    std::string out;
    for (std::string &line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

class ProgressCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        fileops_test::fresh_machine();
        fake_clock_per_read(READ_MS);
        fake_set_progress_wanted(1);
        blocks_before = fake_blocks_in_use();
    }

    void TearDown() override
    {
        EXPECT_EQ(0, fake_open_handles());
        EXPECT_EQ(blocks_before, fake_blocks_in_use());
    }

    static int copy(int verify)
    {
        return run([&] { return copy_file(SRC, DST, 0, verify); });
    }

    // The console as expected, checked byte for byte and, on the screen,
    // against the same text without any figure.
    static void expect_console(const std::string &with, const std::string &without)
    {
        EXPECT_EQ(with, fake_console());
        EXPECT_EQ(screen_of(without), screen_of(fake_console()));
    }

    int blocks_before = 0;
};

}  // namespace

TEST_F(ProgressCopy, LongCopyShowsItsPercentageAndTakesItBack)
{
    std::string data = support::pattern_bytes(10 * BLOCK);
    fake_add_file(SRC_FILE, data);
    EXPECT_EQ(1, copy(0));
    EXPECT_EQ(data, fake_file_data("C:\\DST\\FOO.C"));
    expect_console(progress(SRC, DST) + TEN_BLOCKS + wire::lfcr("  Done\n"),
                   progress(SRC, DST) + wire::lfcr("  Done\n"));
    EXPECT_EQ("", fake_printer());
}

TEST_F(ProgressCopy, VerifiedCopyShowsTheReadBackAsAStepOfItsOwn)
{
    fake_add_file(SRC_FILE, support::pattern_bytes(10 * BLOCK));
    EXPECT_EQ(1, copy(1));
    expect_console(progress(SRC, DST) + TEN_BLOCKS + " Verifying" + TEN_BLOCKS +
                       wire::lfcr("  Done\n"),
                   progress(SRC, DST) + wire::lfcr(" Verifying  Done\n"));
}

// The read-back's first read fails: what the console had sent by then is
// what a person saw while the copy was read back.
TEST_F(ProgressCopy, VerifyingIsOnTheScreenBeforeTheReadBack)
{
    for (int wanted = 0; wanted <= 1; wanted++) {
        SCOPED_TRACE(wanted ? "figures wanted" : "no terminal");
        SetUp();
        fake_set_progress_wanted(wanted);
        fake_add_file(SRC_FILE, support::pattern_bytes(3 * BLOCK));
        fake_fail(FAKE_READ, 4);     // three blocks and the end read, then
        EXPECT_EQ(0, copy(1));
        EXPECT_EQ(progress(SRC, DST) + " Verifying", fake_console_shown());
        EXPECT_EQ(progress(SRC, DST) + wire::lfcr(" Verifying  I/O Error occurred\n"),
                  fake_console());
    }
}

// Where a figure may follow, the copy's line is on the screen before the
// first block is read: a person sees which file is being copied.  With no
// terminal it waits for the next key poll, so that a mass copy of small
// files does not send the console once for every file; it comes all the
// same, unchanged.
TEST_F(ProgressCopy, TheCopyLineIsOnTheScreenBeforeTheFirstRead)
{
    for (int wanted = 0; wanted <= 1; wanted++) {
        SCOPED_TRACE(wanted ? "figures wanted" : "no terminal");
        SetUp();
        fake_set_progress_wanted(wanted);
        fake_add_file(SRC_FILE, support::pattern_bytes(3 * BLOCK));
        fake_fail(FAKE_READ, 0);
        EXPECT_EQ(0, copy(0));
        EXPECT_EQ(wanted ? progress(SRC, DST) : "", fake_console_shown());
        EXPECT_EQ(progress(SRC, DST) + wire::lfcr("  I/O Error occurred\n"),
                  fake_console());
    }
}

// Under 2 s, with no terminal, or with a size the directory does not know
// there is no figure at all.  (The read-back knows its size in any case:
// the bytes written.)
TEST_F(ProgressCopy, NoFigureWhereNoneIsWanted)
{
    struct Case {
        const char *what;
        int blocks;
        int wanted;
        int64_t listed;          // -1: the data's own size
        int verify;
    } cases[] = {
        {"a copy of 1.5 s", 3, 1, -1, 1},
        {"standard output no terminal", 10, 0, -1, 1},
        {"a size of 0 in the directory", 10, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fake_set_progress_wanted(c.wanted);
        fake_add_file(SRC_FILE, support::pattern_bytes((size_t)c.blocks * BLOCK));
        if (c.listed >= 0)
            fake_set_file_size(SRC_FILE, c.listed);
        EXPECT_EQ(1, copy(c.verify));
        std::string end = c.verify ? " Verifying  Done\n" : "  Done\n";
        EXPECT_EQ(progress(SRC, DST) + wire::lfcr(end), fake_console());
    }
}

// A key stops the copy at the seventh block: the figure goes before the
// message does.
TEST_F(ProgressCopy, AKeyStopsTheCopyAfterTheFigureIsTakenBack)
{
    fake_add_file(SRC_FILE, support::pattern_bytes(10 * BLOCK));
    fake_type_after_polls(6, "x");
    EXPECT_EQ(0, copy(1));
    expect_console(progress(SRC, DST) + " 40%\b\b\b\b 60%" + ERASE +
                       wire::lfcr("Copy aborted\n"),
                   progress(SRC, DST) + wire::lfcr("Copy aborted\n"));
    EXPECT_FALSE(fake_exists("C:\\DST\\FOO.C"));
}

// A figure that has not changed since the last one is not written again.
TEST_F(ProgressCopy, AStillFigureIsNotWrittenAgain)
{
    // The directory says 200 times the data: the figures due at blocks
    // 4, 6, 8 and 10 are all 0%, and only the first is written.
    fake_add_file(SRC_FILE, support::pattern_bytes(10 * BLOCK));
    fake_set_file_size(SRC_FILE, 2000 * BLOCK);
    EXPECT_EQ(1, copy(0));
    expect_console(progress(SRC, DST) + "  0%" + ERASE + wire::lfcr("  Done\n"),
                   progress(SRC, DST) + wire::lfcr("  Done\n"));
}

namespace {

class ProgressCrc : public InspectTest {
protected:
    void SetUp() override
    {
        InspectTest::SetUp();
        fake_clock_per_read(READ_MS);
        fake_set_progress_wanted(1);
    }
};

// The CRC line as crc_current ends it; a size of nine digits or more has
// a blank of its own.
std::string crc_text(const std::string &data, long long size)
{
    uint16_t crc = crc_update((const unsigned char *)data.data(), (int)data.size(), 0);
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X%s%8lld chars\n", crc >> 8, crc & 0xFF,
                  size > 99999999 ? " " : "", size);
    return lfcr(text);
}

}  // namespace

// N of a big file: the catalogue's size is the figure's total.  A size
// that has grown since only holds the figure at 99%; one of exabytes
// keeps its sums whole.
TEST_F(ProgressCrc, CurrentFileShowsItsPercentage)
{
    const int64_t exabytes = INT64_MAX / 10;
    struct Case {
        const char *what;
        int64_t listed;
        std::string figures;
    } cases[] = {
        {"the catalogue's size", 10 * BLOCK, TEN_BLOCKS},
        {"a file grown since", BLOCK, " 99%" + ERASE},
        {"a size of exabytes", exabytes, "  0%" + ERASE},
    };
    std::string data = support::pattern_bytes(10 * BLOCK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drop_catalogue();
        SetUp();
        int index = add("BIGFILE1.DAT", data, TAG_NONE, (long)c.listed);
        int blocks = fake_blocks_in_use();
        fake_clear_output();
        EXPECT_EQ(1, crc_current(index));
        std::string line = crc_text(data, c.listed);
        EXPECT_EQ(c.figures + line, fake_console());
        EXPECT_EQ(screen_of(line), screen_of(fake_console()));
        expect_clean(blocks);
    }
}

// -N printed: every file of the list has its own figure on the screen,
// and the printer gets the list as it always did.
TEST_F(ProgressCrc, ListShowsEachFigureOnTheScreenAlone)
{
    std::string data = support::pattern_bytes(10 * BLOCK);
    add("BIGFILE1.DAT", data, TAG_TAGGED);
    add("BIGFILE2.DAT", data, TAG_TAGGED);
    std::string first = entry_line(0) + lfcr(" CRC = ");
    std::string second = entry_line(1) + lfcr(" CRC = ");
    std::string crc = crc_text(data, 10 * BLOCK);
    fake_clear_output();
    printer_armed = 1;
    ASSERT_TRUE(run([] { crc_list('-'); }));
    EXPECT_EQ(first + crc + second + crc + lfcr("\n\n"), fake_printer());
    std::string heading = lfcr("N] CRC for tagged files\n\n");
    EXPECT_EQ(heading + first + TEN_BLOCKS + crc + second + TEN_BLOCKS + crc + lfcr("\n\n"),
              fake_console());
}
