// Keys, typed lines, questions, the pause rule of long outputs and the page
// rule of the listings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/control.h"
#include "dosio/dosio.h"
#include "fake/fake_dos.h"
#include "support/text.h"

namespace {

using std::string;
using support::count_of;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
    }
};

// ---- read_key / key_ready ----------------------------------------------------

TEST_F(Keyboard, TwoByteKeysReachTheCallerAsTwoKeys)
{
    fake_type_on_wait(string("\0\x3b\xe0", 3));
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 0x3B);
    EXPECT_EQ(read_key(), 0xE0);   // 0..255, never negative
    EXPECT_EQ(fake_console(), "");  // nothing echoed
}

TEST_F(Keyboard, KeyReadyDoesNotConsume)
{
    EXPECT_EQ(key_ready(), 0);
    fake_type_ahead("k");
    EXPECT_NE(key_ready(), 0);
    EXPECT_NE(key_ready(), 0);
    EXPECT_EQ(fake_keys_left(), 1u);
    EXPECT_EQ(read_key(), 'k');
}

// ---- read_line ---------------------------------------------------------------------

// Runs read_line on a buffer of size bytes with these keys typed on wait;
// answers the text read.
string typed_line(const string &keys, int size = DOS_PATH_SIZE)
{
    fake_type_on_wait(keys);
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    read_line(buffer, size);
    EXPECT_EQ(buffer[size], 'Z') << "read_line wrote past its buffer";
    return string(buffer);
}

TEST_F(Keyboard, ReadLineGivesTheTextNulTerminated)
{
    EXPECT_EQ(typed_line("hello.c\r"), "hello.c");
    EXPECT_EQ(fake_console(), "hello.c\r\r\n");
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(Keyboard, EmptyLineIsAnEmptyString)
{
    EXPECT_EQ(typed_line("\r"), "");
    EXPECT_EQ(fake_console(), "\r\r\n");
}

TEST_F(Keyboard, ReadLineKeepsCaseAndBlanks)
{
    EXPECT_EQ(typed_line(" a B \r"), " a B ");
}

TEST_F(Keyboard, SeventySevenCharactersFillTheLine)
{
    string keys(77, 'x');
    EXPECT_EQ(typed_line(keys + "yz\r"), keys);
    // The two refused characters ring the bell and are not shown.
    EXPECT_EQ(fake_console(), keys + "\a\a\r\r\n");
}

TEST_F(Keyboard, SmallBuffersHoldTheirCapacity)
{
    // Size 5: capacity 3 with the CR, so two characters.
    EXPECT_EQ(typed_line("abcdef\r", 5), "ab");
    fake_clear_output();
    EXPECT_EQ(typed_line("ab\r", 3), "");
    EXPECT_EQ(fake_console(), "\a\a\r\r\n");
}

TEST_F(Keyboard, ReadLineEchoIsConsoleOnly)
{
    printer_echo = 1;
    EXPECT_EQ(typed_line("abc\r"), "abc");
    EXPECT_EQ(fake_printer(), "");
}

TEST_F(Keyboard, ReadLineEditsAsDos)
{
    EXPECT_EQ(typed_line("abx\bc\r"), "abc");
    EXPECT_EQ(typed_line("wrong\x1bright\r"), "right");
    EXPECT_EQ(typed_line(string("ri\0\x3d\r", 5)), "right");   // F3: the rest of the template
}

// ---- ask_key -----------------------------------------------------------------------

TEST_F(Keyboard, AskKeyAcceptsOnlyTheListedKeys)
{
    struct {
        const char *allowed;
        string keys;
        int answer;
        string bells;
    } cases[] = {
        {"YN", "y", 'Y', ""},
        {"YN", "Y", 'Y', ""},
        {"YN", "n", 'N', ""},
        {"YN", "N", 'N', ""},
        {"YN", "xq\ry", 'Y', "\a\a\a"},
        {"YN", string("\0n", 2), 'N', "\a"},   // a NUL key never matches
        {"YNA", "a", 'A', ""},
        {"YNAR", "zr", 'R', "\a"},
        {"TUA", "yu", 'U', "\a"},
        {"TUA", "\x1b\x14t", 'T', "\a\a"},
    };
    for (const auto &c : cases) {
        fake_reset();
        fake_add_drive('C');
        fake_type_on_wait(c.keys);
        EXPECT_EQ(ask_key("Sure? ", c.allowed), c.answer) << c.allowed << " " << c.keys;
        EXPECT_EQ(fake_console(), "Sure? " + c.bells) << c.allowed << " " << c.keys;
        EXPECT_EQ(fake_keys_left(), 0u);
    }
}

TEST_F(Keyboard, AskKeyWithEmptyPromptPrintsNothing)
{
    fake_type_on_wait("n");
    EXPECT_EQ(ask_key("", "YN"), 'N');
    EXPECT_EQ(fake_console(), "");
}

TEST_F(Keyboard, AskKeyBellEchoesToThePrinter)
{
    printer_echo = 1;
    fake_type_on_wait("xy");
    EXPECT_EQ(ask_key("Q ", "YN"), 'Y');
    EXPECT_EQ(fake_printer(), "Q \a");
}

// ---- check_pause -------------------------------------------------------------------

TEST_F(Keyboard, CheckPauseWithNoKeyReturnsAtOnce)
{
    // A key typed only when the program waits must not be waited for.
    fake_type_on_wait("x");
    EXPECT_EQ(check_pause(), 0);
    EXPECT_EQ(fake_keys_left(), 1u);
}

TEST_F(Keyboard, CheckPauseRule)
{
    struct {
        string waiting;      // typed ahead, seen by the poll
        string later;        // typed when the program waits
        int result;
        size_t left;
    } cases[] = {
        {"\x11", "", 0, 0},          // ctrl-Q swallowed
        {"\x13", "", 0, 0},          // ctrl-S swallowed
        {"\r", "", 1, 0},
        {"\x1b", "", 1, 0},
        {"\rabc", "", 1, 0},         // the rest of the buffer is discarded
        {"\x1b\x1b", "", 1, 0},
        {"\r", "q", 1, 1},           // but not what is typed later
        {"x", "y", 0, 0},            // pause, then any key resumes
        {"x", "\r", 1, 0},           // pause, then CR stops
        {"x", "\x1b", 1, 0},         // pause, then ESC stops
        {"x\rq", "", 1, 1},          // after a pause nothing is discarded
        {"xx", "", 0, 0},            // the same key pauses and resumes
        {"x\x11", "", 0, 0},
    };
    for (const auto &c : cases) {
        fake_reset();
        fake_add_drive('C');
        fake_type_ahead(c.waiting);
        fake_type_on_wait(c.later);
        EXPECT_EQ(check_pause(), c.result) << c.waiting << "|" << c.later;
        EXPECT_EQ(fake_keys_left(), c.left) << c.waiting << "|" << c.later;
        EXPECT_EQ(fake_console(), "");
    }
}

TEST_F(Keyboard, KeyTypedDuringAListingHaltsIt)
{
    // The poll sees the key only after two lines have gone out.
    fake_type_after_polls(2, "p");
    fake_type_on_wait("\x1b");
    int lines = 0;
    while (lines < 100 && !check_pause())
        lines++;
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(fake_keys_left(), 0u);
}

// ---- page_break --------------------------------------------------------------------

TEST_F(Keyboard, PageLengthFollowsThePrinterArm)
{
    EXPECT_EQ(page_length_for_command(), SCREEN_PAGE_LINES);
    printer_armed = 1;
    EXPECT_EQ(page_length_for_command(), PRINTER_PAGE_LINES);
}

TEST_F(Keyboard, PageBreakBelowThePageDoesNothing)
{
    int counter = 21;
    page_break(&counter, SCREEN_PAGE_LINES);
    EXPECT_EQ(counter, 21);
    EXPECT_EQ(fake_console(), "");
}

TEST_F(Keyboard, ScreenPageBreakPromptsAndTakesAnyKey)
{
    // CR at the prompt resumes: only check_pause stops a listing.
    fake_type_on_wait("\r");
    int counter = 22;
    page_break(&counter, SCREEN_PAGE_LINES);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(fake_console(), "[More]\r      \r");
    EXPECT_EQ(fake_keys_left(), 0u);
    EXPECT_EQ(fake_printer(), "");
}

// A listing of n lines as the commands print one: a line, the count, the
// pause poll and the page rule.
void listing(int n)
{
    int counter = 0;
    int length = page_length_for_command();
    for (int i = 1; i <= n; i++) {
        char line[16];
        std::snprintf(line, sizeof line, "%d\n", i);
        print_string(line);
        counter++;
        if (check_pause())
            return;
        page_break(&counter, length);
    }
}

TEST_F(Keyboard, ArmedListingEjectsPagesAndNeverPrompts)
{
    printer_armed = 1;
    printer_echo = 1;
    listing(130);
    const string paper = fake_printer();
    EXPECT_EQ(count_of(paper, "\f"), 2);
    EXPECT_EQ(paper.find("\f"), paper.find("60\n\r") + 4);
    EXPECT_EQ(paper.rfind("\f"), paper.find("120\n\r") + 5);
    EXPECT_EQ(count_of(fake_console(), "[More]"), 0);
    EXPECT_EQ(count_of(fake_console(), "\f"), 0);
}

TEST_F(Keyboard, ScreenListingPromptsEveryTwentyTwoLines)
{
    fake_type_on_wait("abcde");
    listing(130);
    const string screen = fake_console();
    EXPECT_EQ(count_of(screen, "[More]\r      \r"), 5);
    EXPECT_EQ(screen.find("[More]"), screen.find("22\n\r") + 4);
    EXPECT_EQ(fake_keys_left(), 0u);
    EXPECT_EQ(fake_printer(), "");
}

// ---- ctrl-C and the end of input -------------------------------------------------

TEST_F(Keyboard, CtrlCAtAnyReadEndsTheProgram)
{
    struct {
        const char *what;
        void (*read)(void);
    } reads[] = {
        {"read_key", [] { read_key(); }},
        {"ask_key", [] { ask_key("", "YN"); }},
        {"read_line", [] {
             char b[DOS_PATH_SIZE];
             read_line(b, sizeof b);
         }},
        {"check_pause", [] { check_pause(); }},
    };
    for (const auto &r : reads) {
        fake_reset();
        fake_add_drive('C');
        fake_type_ahead("\x03");
        EXPECT_EQ(fake_call(r.read), 130) << r.what;
        EXPECT_EQ(fake_console(), "^C\r\n") << r.what;
    }
}

TEST_F(Keyboard, EndOfInputEndsTheProgramQuietly)
{
    EXPECT_EQ(fake_call([] { ask_key("? ", "YN"); }), 130);
    EXPECT_EQ(fake_console(), "? ");
}

} // namespace
