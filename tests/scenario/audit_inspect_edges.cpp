// The viewer and the hex dump end the way per-character output would have
// ended them: a ctrl/C that DOS meets at the key poll of a display stops the
// program after every byte shown so far has reached the console and, while
// echoed, the printer.  Nothing of a display that ended that way turns up
// in the next one.
#include "inspect_fixture.h"

namespace {

class DisplayBreak : public InspectTest {
protected:
    // Runs the command on a file of data with ctrl/C seen at the poll after
    // the given byte; answers the exit code.
    int broken(void (*command)(int, char), char prefix, const std::string &data,
               int after_byte)
    {
        int index = add("SHOWFILE.TXT", data);
        fake_clear_output();
        fake_type_after_polls(after_byte - 1, "\x03");
        return fake_call([&] { command(index, prefix); });
    }

};

TEST_F(DisplayBreak, ViewerShowsEveryByteBeforeTheBreak)
{
    struct example { const char *what; bool printer; };
    const example examples[] = {{"screen", false}, {"echoed to paper", true}};
    for (const example &e : examples) {
        SetUp();
        printer_armed = e.printer;
        EXPECT_EQ(broken(view_file, ' ', "ab\ncdefgh", 5), 130) << e.what;
        EXPECT_EQ(fake_console(), view_opening() + "ab\r\ncd" + "^C\r\n") << e.what;
        EXPECT_EQ(fake_printer(), e.printer ? "ab\r\ncd" : "") << e.what;
        TearDown();
    }
}

TEST_F(DisplayBreak, HexDumpShowsEveryByteBeforeTheBreak)
{
    printer_armed = 1;
    EXPECT_EQ(broken(hex_dump, ' ', "0123456789", 3), 130);
    std::string shown = "\r\n" + dump_header() + "00100: 30 31 32 ";
    EXPECT_EQ(fake_console(), dump_opening() + shown + "^C\r\n");
    EXPECT_EQ(fake_printer(), shown);
}

TEST_F(DisplayBreak, NextDisplayStartsClean)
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
