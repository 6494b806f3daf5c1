// The printer sink from outside: a command that takes the bytes, and sinks
// that fail (a command that ends at once or fails, a file that cannot be
// made).  A failing sink says "Printer not ready" once and the program
// goes on; a working one gets every printed byte.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_rig.h"
#include "support/text.h"

namespace {

using namespace e2e;
using std::string;
using support::count_of;

TEST(PrinterSink, FailingSinksSayNotReadyOnceAndTheProgramGoesOn)
{
    const char *const sinks[] = {
        "|exit 3",                      // ends at once and fails
        "|cat >/dev/full",              // cannot put the bytes anywhere
        "@BASE@/no/such/dir/prn",       // cannot be created
        "@BASE@",                       // a directory
    };
    for (const char *sink : sinks) {
        SCOPED_TRACE(sink);
        temp_tree tree;
        tree.add_file("a.txt", string(3000, 'a') + "\r\n");
        string value = sink;
        size_t at = value.find("@BASE@");
        if (at != string::npos)
            value.replace(at, 6, tree.base());
        run_options o;
        o.env = {"QUELM_PRINTER=" + value};
        // The header twice, a view, and a list to a printer that is not there.
        o.keys = "@?@?@vt@-q" "x";
        run_result r = run_quelm(tree, o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << visible(r.out);
        EXPECT_EQ(count_of(r.out, "Printer not ready\n\r"), 1u) << visible(r.out);
        EXPECT_NE(r.out.find("X] eXit\n\r"), string::npos);
    }
}

TEST(PrinterSink, ACommandGetsEveryPrintedByte)
{
    temp_tree tree;
    tree.add_file("a.txt", "line one\r\nline two\r\n");
    run_options o;
    string got = tree.base() + "/got.prn";
    o.env = {"QUELM_PRINTER=|cat > '" + got + "'"};
    o.keys = "@vx";
    run_result r = run_quelm(tree, o);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out);
    EXPECT_EQ(r.out.find("Printer not ready"), string::npos);
    // The command is waited for at exit, so its file is complete now.
    string printed;
    ASSERT_TRUE(support::read_whole_file(got, &printed));
    std::remove(got.c_str());
    EXPECT_EQ(printed, "line one\r\nline two\r\n\n\r\n\r") << visible(printed);
}

} // namespace

namespace {

// A command that takes nothing holds up the printer, not the keyboard:
// ctrl-C typed while the printer is full ends the program at once.
TEST(PrinterSink, CtrlCEndsTheProgramWhileTheCommandTakesNothing)
{
    e2e::temp_tree tree;
    std::string text;
    for (int i = 0; i < 40000; i++)
        text += "a line for the printer\r\n";
    tree.add_file("long.txt", text);
    e2e::run_options o;
    // (its output goes elsewhere, so the rig does not wait for it to end)
    // Without the keyboard watched the run would hang until the command
    // ends, long after the rig's timeout.
    o.env = {"QUELM_PRINTER=|exec sleep 40 >/dev/null 2>&1"};
    o.keys = "@v\x03";
    o.timeout_ms = 20000;
    e2e::run_result r = e2e::run_quelm(tree, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 130);
    EXPECT_NE(r.out.find("^C\r\n"), std::string::npos);
    EXPECT_EQ(r.keys_sent, 3u);
}

} // namespace
