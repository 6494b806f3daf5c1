// V and -V on the fake DOS: the byte rules, ctrl/Z, pages on the screen and
// on paper, the pause and stop keys, every failure, and ctrl/C at a poll.
#include "inspect_fixture.h"

namespace {

class ViewerTest : public InspectTest {
protected:
    // The console text of a display that ran to its end.
    static std::string framed(const std::string &body, bool paging = false)
    {
        return view_opening(paging) + body + lfcr("\n\n");
    }

    std::string view(const std::string &data, char prefix = ' ')
    {
        int index = add("TEXTFILE.TXT", data);
        int blocks = fake_blocks_in_use();
        fake_clear_output();
        EXPECT_TRUE(run([&] { view_file(index, prefix); }));
        expect_clean(blocks);
        return fake_console();
    }

    // n numbered lines, "line 1" CR LF ...
    static std::string numbered(int n, const char *end = "\r\n")
    {
        std::string text;
        for (int i = 1; i <= n; i++)
            text += "line " + std::to_string(i) + end;
        return text;
    }
};

// What each byte of the file becomes on the screen.
struct byte_case {
    const char *name;
    std::string data, shown;
};

const byte_case byte_cases[] = {
    {"CrLf", "ab\r\ncd", "ab\r\ncd"},
    {"LoneLf", "ab\ncd", "ab\r\ncd"},
    {"LoneCr", "ab\rcd", "ab\r\ncd"},
    {"LfCrEndsTwo", "ab\n\rcd", "ab\r\n\r\ncd"},
    {"CrCrLfEndsTwo", "ab\r\r\ncd", "ab\r\n\r\ncd"},
    {"ShiftOutThenLf", "ab\x0e\ncd", "ab\r\n\r\ncd"},         // 0Eh ends a line
    {"Bit7Cleared", "\xc1\xe2", "Ab"},
    {"HighCrLfAsCrLf", "ab\x8d\x8a" "cd", "ab\r\ncd"},          // 8Dh 8Ah
    {"TabKept", "a\tb", "a\tb"},
    {"EscapeSequenceDropped", "a\x1b[2J\x9b" "31mb", "a[2J31mb"},
    {"DelAndFFhDropped", "a\x7f\xff" "b", "ab"},
    {"BsBelVtDropped", "a\x08\x07\x0b" "b", "ab"},
    {"FormFeedWithoutPrinter", "a\x0c" "b\x8c" "c", "abc"},
    {"NulAnd1FhDropped", std::string("a\0\x1f" "b", 4), "ab"},
    {"CtrlZEnds", "ab\x1a" "cd", "ab"},
    {"Byte9AhIsCtrlZ", "ab\x9a" "cd", "ab"},
    {"TextEndsWithoutLineEnd", "last", "last"},
};

class ViewerBytes : public ViewerTest, public ::testing::WithParamInterface<byte_case> {};

TEST_P(ViewerBytes, ByteRules)
{
    const byte_case &c = GetParam();
    EXPECT_EQ(view(c.data), framed(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Bytes, ViewerBytes, ::testing::ValuesIn(byte_cases),
                         support::by_name());

TEST_F(ViewerTest, LineEndAcrossTheReadBlocks)
{
    // CR ends the first 4096-byte block, LF begins the next: one line end.
    std::string text = std::string(4095, 'a') + "\r\nb";
    EXPECT_EQ(view(text), framed(std::string(4095, 'a') + "\r\nb"));
}

TEST_F(ViewerTest, NoCurrentEntry)
{
    // An empty catalogue: nothing is opened or read.
    fake_add_file("C:\\TEXTFILE.TXT", "abc");
    const int indexes[] = {-1, 0};
    for (int index : indexes) {
        fake_clear_output();
        ASSERT_TRUE(run([&] { view_file(index, ' '); }));
        ASSERT_TRUE(run([&] { hex_dump(index, '-'); }));
        ASSERT_TRUE(run([&] { EXPECT_EQ(crc_current(index), 0); }));
        EXPECT_EQ(fake_console(), std::string("V]iew") + crlf + lfcr("No file\n\n") +
                                      "H]ex dump with paging" + crlf +
                                      lfcr("No file\n\n") + lfcr("No file\n"));
        EXPECT_EQ(fake_open_handles(), 0);
        EXPECT_EQ(fake_blocks_in_use(), 0);
    }
}

TEST_F(ViewerTest, CtrlZDroppedWhenProcessingIsOff)
{
    ctrlz_processing = 0;
    EXPECT_EQ(view("ab\x1a" "cd\x9a" "e"), framed("abcde"));
}

TEST_F(ViewerTest, EmptyFile)
{
    EXPECT_EQ(view(""), framed(""));
}

TEST_F(ViewerTest, NoControlByteReachesTheConsole)
{
    // Every byte value in every position of a line, across block borders.
    ctrlz_processing = 0;
    std::string data;
    for (int shift = 0; shift < 37; shift++)
        for (int b = 0; b < 256; b++)
            data += (char)((b * 7 + shift) & 0xFF);
    std::string out = view(data);
    std::string bad;
    EXPECT_TRUE(only_safe_controls(out, &bad)) << "byte " << bad;
    EXPECT_EQ(out.find('\x0c'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    EXPECT_EQ(out.find('\x08'), std::string::npos);
}

TEST_F(ViewerTest, NoScreenPagesWithoutPaging)
{
    std::string text = numbered(50);
    std::string shown = numbered(50);
    EXPECT_EQ(view(text), framed(shown));
}

TEST_F(ViewerTest, ScreenPagesWithPaging)
{
    std::string text = numbered(50);
    fake_type_on_wait("\r\x1b");   // neither key stops at the prompt
    std::string paged;
    for (int i = 1; i <= 50; i++) {
        paged += "line " + std::to_string(i) + "\r\n";
        if (i == 22 || i == 44)
            paged += "[More]\r      \r";
    }
    EXPECT_EQ(view(text, '-'), framed(paged, true));
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(ViewerTest, PrinterPagesEvery60LinesWithPaging)
{
    printer_armed = 1;
    std::string text = numbered(130, "\n");
    std::string shown = numbered(130);
    std::string console = view(text, '-');
    EXPECT_EQ(console, framed(shown, true));
    std::string printed;
    for (int i = 1; i <= 130; i++) {
        printed += "line " + std::to_string(i) + "\r\n";
        if (i == 60 || i == 120)
            printed += "\f";
    }
    // The command's own lines stay on the screen; the text and the closing
    // lines are printed.
    EXPECT_EQ(fake_printer(), printed + lfcr("\n\n"));
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(ViewerTest, PrinterWithoutPagingPassesTheFilesFormFeeds)
{
    printer_armed = 1;
    // 30 lines, a form feed (which restarts the count), then 70 lines.
    std::string text = numbered(30) + "\x0c" + numbered(70);
    std::string console = view(text, ' ');
    EXPECT_EQ(console, framed(numbered(30) + numbered(70)));
    EXPECT_EQ(fake_printer(), numbered(30) + "\f" + numbered(70) + lfcr("\n\n"));
}

TEST_F(ViewerTest, PrinterPagesCountFromTheFilesFormFeed)
{
    // With paging the file's form feed restarts the count: the next one
    // comes 60 lines after it.
    printer_armed = 1;
    std::string text = numbered(30) + "\x0c" + numbered(70);
    view(text, '-');
    EXPECT_EQ(fake_printer(),
              numbered(30) + "\f" + numbered(60) + "\f" +
                  numbered(70).substr(numbered(60).size()) + lfcr("\n\n"));
}

TEST_F(ViewerTest, EscapeStopsAtOnce)
{
    // The key is seen at the fourth poll, the poll after the fourth byte.
    fake_type_after_polls(3, "\x1b" "more");
    EXPECT_EQ(view("abcdefgh"), framed("abcd"));
    EXPECT_EQ(fake_keys_left(), 0u);   // keys typed ahead are discarded
}

TEST_F(ViewerTest, OtherKeyPausesThenAKeyResumes)
{
    fake_type_after_polls(2, "p");
    fake_type_on_wait("r");
    EXPECT_EQ(view("abcdefgh"), framed("abcdefgh"));
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(ViewerTest, OtherKeyPausesThenReturnStops)
{
    fake_type_after_polls(2, "p");
    fake_type_on_wait("\r");
    EXPECT_EQ(view("abcdefgh"), framed("abc"));
}

TEST_F(ViewerTest, CtrlSAndCtrlQAreSwallowed)
{
    fake_type_after_polls(1, "\x13\x11");
    EXPECT_EQ(view("abcdefgh"), framed("abcdefgh"));
}

TEST_F(ViewerTest, ReadFailureEndsTheDisplay)
{
    std::string text(5000, 'x');
    int index = add("TEXTFILE.TXT", text);
    int blocks = fake_blocks_in_use();
    fake_clear_output();
    fake_fail(FAKE_READ, 1);
    ASSERT_TRUE(run([&] { view_file(index, ' '); }));
    EXPECT_EQ(fake_console(), framed(std::string(4096, 'x')) + lfcr("I/O error\n"));
    expect_clean(blocks);
}

TEST_F(ViewerTest, ReadFailureReportedOnPaper)
{
    printer_armed = 1;
    int index = add("TEXTFILE.TXT", "abc");
    fake_clear_output();
    fake_fail(FAKE_READ, 0);
    ASSERT_TRUE(run([&] { view_file(index, ' '); }));
    EXPECT_EQ(fake_printer(), lfcr("\n\nI/O error\n"));
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(ViewerTest, NoBufferNothingRead)
{
    int index = add("TEXTFILE.TXT", "abc");
    int blocks = fake_blocks_in_use();
    fake_clear_output();
    printer_armed = 1;
    fake_fail(FAKE_ALLOC);
    ASSERT_TRUE(run([&] { view_file(index, ' '); }));
    EXPECT_EQ(fake_console(),
              std::string("V]iew") + crlf +
                  lfcr("\nUse <CR> or <ESC> to abort, any other key to pause/continue\n\n"
                     "Error allocating space\n"));
    EXPECT_EQ(fake_printer(), "");
    expect_clean(blocks);
}

// The file is catalogued but cannot be opened: it has gone, or may not be
// read.
struct unopened_case {
    const char *name;
    bool remove;
    int error;
};

const unopened_case unopened_cases[] = {
    {"Vanished", true, 0},
    {"NoReadPermission", false, 5},
};

class ViewerUnopened : public ViewerTest,
                       public ::testing::WithParamInterface<unopened_case> {};

TEST_P(ViewerUnopened, FileThatCannotBeOpened)
{
    const unopened_case &c = GetParam();
    int index = add("TEXTFILE.TXT", "abc");
    if (c.remove)
        ASSERT_EQ(dos_delete("C:\\TEXTFILE.TXT"), 0);
    else
        fake_fail(FAKE_OPEN, 0, c.error);
    printer_armed = 1;
    fake_clear_output();
    ASSERT_TRUE(run([&] { view_file(index, '-'); }));
    EXPECT_EQ(fake_console(),
              std::string("V]iew with paging") + crlf +
                  lfcr("Error opening file 'C:\\TEXTFILE.TXT' for output\n\n"));
    EXPECT_EQ(fake_printer(), "");
    EXPECT_EQ(fake_open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Causes, ViewerUnopened, ::testing::ValuesIn(unopened_cases),
                         support::by_name());

// ---- ctrl/C at a key poll ---------------------------------------------------
//
// The viewer ends the way per-character output would have ended it: a ctrl/C
// that DOS meets at a key poll stops the program after every byte shown so
// far has reached the console and, while echoed, the printer.  Nothing of
// a display that ended that way turns up in the next one.

struct break_case {
    const char *name;
    bool printer;
};

const break_case break_cases[] = {{"Screen", false}, {"EchoedToPaper", true}};

class ViewerBreak : public ViewerTest, public ::testing::WithParamInterface<break_case> {};

TEST_P(ViewerBreak, ShowsEveryByteBeforeTheBreak)
{
    const break_case &c = GetParam();
    printer_armed = c.printer;
    EXPECT_EQ(broken(view_file, ' ', "ab\ncdefgh", 5), 130);
    EXPECT_EQ(fake_console(), view_opening() + "ab\r\ncd" + "^C\r\n");
    EXPECT_EQ(fake_printer(), c.printer ? "ab\r\ncd" : "");
}

INSTANTIATE_TEST_SUITE_P(Output, ViewerBreak, ::testing::ValuesIn(break_cases),
                         support::by_name());

TEST_F(ViewerTest, NextDisplayAfterABreakStartsClean)
{
    EXPECT_EQ(broken(view_file, ' ', "abcdefgh", 3), 130);

    // The program runs on (as a test harness does): the next command's
    // output holds nothing of the display that was cut off.
    printer_echo = 0;
    int index = add("NEXTFILE.TXT", "xyz");
    fake_clear_output();
    ASSERT_EQ(fake_call([&] { view_file(index, ' '); }), -1);
    EXPECT_EQ(fake_console(), view_opening() + "xyz" + lfcr("\n\n"));
    EXPECT_EQ(fake_printer(), "");
}

}  // namespace
