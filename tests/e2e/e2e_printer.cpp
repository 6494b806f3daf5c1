// The printer sink from outside: a command that takes the bytes, and sinks
// that fail (a command that ends at once or fails, a file that cannot be
// made).  A failing sink says "Printer not ready" once and the program
// goes on; a working one gets every printed byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

using namespace e2e;
using std::string;
using support::count_of;

// A FIFO as the printer: nobody may hold up the program through it.  With
// no reader the open is not ready after a moment, and the keys typed
// meanwhile are kept, or end the program (ctrl-C, the end of input) at
// once; whichever comes first, nothing hangs.
TEST(PrinterFifo, WithoutAReaderIsNotReadyAndTheKeyboardStaysLive)
{
    struct {
        const char *keys;
        int exit_code;
        const char *shows;
    } cases[] = {
        {"@?x", 0, "Printer not ready\n\r"},
        {"@?\x03", 130, "^C\r\n"},
        {"@?", 130, "\t\tPath = 'C:\\'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(visible(c.keys));
        temp_tree tree;
        tree.add_file("a.txt", "a\r\n");
        string fifo = tree.base() + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        run_options o;
        o.env = {"QUELM_PRINTER=" + fifo};
        o.keys = c.keys;
        run_result r = run_quelm(tree, o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, c.exit_code) << visible(r.out);
        EXPECT_NE(r.out.find(c.shows), string::npos) << visible(r.out);
        EXPECT_LE(count_of(r.out, "Printer not ready"), 1u) << visible(r.out);
    }
}

// A reader that takes nothing more: once the FIFO is full the printer is
// not ready after a moment, and the view goes on on the console.  What
// the reader finds is the beginning of what was printed.
TEST(PrinterFifo, AReaderThatStopsIsNotReadyOnce)
{
    temp_tree tree;
    string text;
    for (int i = 0; i < 8000; i++)
        text += "a line of the long listing, " + std::to_string(i) + "\r\n";
    tree.add_file("long.txt", text);
    string fifo = tree.base() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    run_options o;
    o.env = {"QUELM_PRINTER=" + fifo};
    o.keys = "@vx";
    run_result r = run_quelm(tree, o);
    string printed;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        printed.append(buffer, (size_t)n);
    close(reader);
    EXPECT_FALSE(r.timed_out);
    // 0 when the view had ended before the key came, 130 when the key
    // paused it and the input then ended.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 130) << r.exit_code;
    EXPECT_EQ(count_of(r.out, "Printer not ready\n\r"), 1u);
    EXPECT_GT(printed.size(), 0u);
    EXPECT_LT(printed.size(), text.size());
    EXPECT_EQ(text.compare(0, printed.size(), printed), 0);
}

// ctrl-C and the end of input end the program while it waits for the
// stopped reader, as they would at a prompt.
TEST(PrinterFifo, KeysEndTheWaitForAStoppedReader)
{
    for (const char *keys : {"@v\x03", "@v"}) {
        SCOPED_TRACE(visible(keys));
        temp_tree tree;
        tree.add_file("long.txt", string(300000, 'x'));
        string fifo = tree.base() + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        run_options o;
        o.env = {"QUELM_PRINTER=" + fifo};
        o.keys = keys;
        run_result r = run_quelm(tree, o);
        close(reader);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 130);
        EXPECT_EQ(count_of(r.out, "^C\r\n"), keys[2] ? 1u : 0u) << visible(r.out);
    }
}

// V and H of the very file that the printer appends to read it only as
// far as it reached when they opened it, so they end: the file is longer
// than the printer's buffer, which is written to it while it is read.
TEST(PrinterSink, ViewAndDumpOfTheSinksOwnFileEnd)
{
    string listing;
    for (int i = 0; i < 400; i++)
        listing += "line " + std::to_string(1000 + i) + " of the listing\r\n";
    const string view_end = "\n\r\n\r";
    auto dump_lines = [](size_t bytes) { return (bytes + 15) / 16; };
    struct {
        const char *keys;
        string viewed;        // what V printed, before any dump
        size_t dumped_lines;  // data lines of the dump that H printed
    } cases[] = {
        {"@vx", listing + view_end, 0},
        {"@hx", "", dump_lines(listing.size())},
        // The dump reads the view's printed copy too, and stops there.
        {"@v@hx", listing + view_end, dump_lines(2 * listing.size() + view_end.size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        temp_tree tree;
        tree.add_file("listing.txt", listing);
        run_options o;
        o.env = {"QUELM_PRINTER=" + tree.path("listing.txt")};
        o.keys = c.keys;
        run_result r = run_quelm(tree, o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0);
        string after = tree.read("listing.txt");
        ASSERT_LT(after.size(), 20 * listing.size());
        EXPECT_EQ(after.compare(0, listing.size(), listing), 0);
        string printed = after.substr(listing.size());
        EXPECT_EQ(printed.compare(0, c.viewed.size(), c.viewed), 0);
        EXPECT_EQ(count_of(printed, "  ="), c.dumped_lines);
    }
}

} // namespace
