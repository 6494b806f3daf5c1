// Sessions of the real binary at its command loop: stepping and backing up
// with the banners, tagging, sorting, the help pages, the settings menu,
// refusals, an empty directory, printer echo, and X with exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_rig.h"

namespace {

using namespace e2e;
using std::string;

const string P = "[ ]\b\b";
const string LINE1 = "  1. C:ALPHA   .TXT 04-Mar-2021     1K :";
const string LINE2 = "  2. C:BETA    .C   31-Dec-1999     2K :";
const string LINE2_TAGGED = "  2. C:BETA    .C   31-Dec-1999     2K*:";
const string LINE3 = "  3. C:README  .    01-Jan-2020     0K :";
const string BACKWARDS = "     -------------Backwards------------\n\r";
const string FOREWARDS = "     -------------Forewards------------\n\r";
const string EXIT = "X] eXit\n\r";

// Everything after the start-up header, which ends with the path line and
// an empty line.
string after_header(const string &out)
{
    const string end = "\t\tPath = 'C:\\'\n\r\r\n";
    size_t at = out.find(end);
    return at == string::npos ? out : out.substr(at + end.size());
}

class Loop : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.add_file("alpha.txt", string(100, 'a'), e2e::utc(2021, 3, 4, 10, 20));
        tree.add_file("beta.c", string(2000, 'b'), e2e::utc(1999, 12, 31, 23, 59));
        tree.add_file("readme", "", e2e::utc(2020, 1, 1, 8, 5));
        before = tree.listing();
    }

    run_result session(const string &keys, const std::vector<string> &args = {})
    {
        run_options o;
        o.keys = keys;
        o.args = args;
        run_result r = run_quelm(tree, o);
        EXPECT_FALSE(r.timed_out) << visible(r.out);
        EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
        EXPECT_EQ(r.keys_sent, keys.size());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(tree.listing(), before);
        return r;
    }

    temp_tree tree;
    string before;
};

TEST_F(Loop, StepTagBackAndExit)
{
    run_result r = session(" tbb\b x");
    EXPECT_EQ(after_header(r.out),
              LINE1 + P + "\r\n" +
              LINE2 + P + "T]agged      2K (   2000 bytes) total\n\r" +
              LINE3 + P + "B]ack\n\r" + BACKWARDS +
              LINE2_TAGGED + P + "B]ack\n\r" +
              LINE1 + P + "B]ack\n\r" + "\r\n" +
              LINE3 + P + "\r\n" + "\r\n" + FOREWARDS +
              LINE1 + P + EXIT)
        << visible(r.out);
    EXPECT_EQ(r.printer, "");
}

TEST_F(Loop, InfoLineAndRefusals)
{
    run_result r = session("i\rig--~x-\x13" "x");
    EXPECT_EQ(after_header(r.out),
              LINE1 + P + "I]nfo:     100 bytes  Time = 10:20\r\n" +
              LINE1 + P + "\r\n" +
              LINE2 + P + "I]nfo:    2000 bytes  Time = 23:59\r\n" +
              LINE2 + P + "G] Illegal command\n\r" +
              LINE2 + P + "- ]\b\b-] \aIllegal option with switch\n\r" +
              LINE2 + P + "~ ]\b\bX] \aIllegal option with switch\n\r" +
              LINE2 + P + "- ]\b\b ] \aIllegal option with switch\n\r" +
              LINE2 + P + EXIT)
        << visible(r.out);
}

TEST_F(Loop, SortAndSortOption)
{
    // S with -S: largest first, and the loop starts over at the first entry.
    run_result r = session("  s-s\rx");
    string rest = after_header(r.out);
    size_t at = rest.find("S]ort order -> ");
    ASSERT_NE(at, string::npos) << visible(rest);
    string tail = rest.substr(at);
    EXPECT_EQ(tail, "S]ort order -> -s\r\r\n  1. C:BETA    .C   31-Dec-1999     2K :" + P + EXIT)
        << visible(tail);

    // Date order from the command line: the oldest file first.
    r = session("x", {"-d"});
    EXPECT_EQ(after_header(r.out), "  1. C:BETA    .C   31-Dec-1999     2K :" + P + EXIT)
        << visible(r.out);
}

TEST_F(Loop, HelpPagesAndCredits)
{
    run_result r = session("?-?+?~?x");
    const string rest = after_header(r.out);
    size_t main_page = rest.find("?\n\r\n\r\t\t\t    QUELM version 2.14");
    size_t minus = rest.find("- ]\b\b?\n\r");
    size_t plus = rest.find("+ ]\b\b?\n\r");
    size_t credits = rest.find("~ ]\b\b?\n\r");
    ASSERT_NE(main_page, string::npos) << visible(rest);
    ASSERT_NE(minus, string::npos);
    ASSERT_NE(plus, string::npos);
    ASSERT_NE(credits, string::npos);
    EXPECT_NE(rest.find("\t[?],[/]Print this message        [=]  Goto settings menu\n\r"),
              string::npos);
    EXPECT_NE(rest.find("\t\tCommands when prefixed by a '-'\n\r\n\r", minus), string::npos);
    EXPECT_NE(rest.find("\t\t [Q]  List untagged files\n\r", plus), string::npos);
    EXPECT_NE(rest.find("\t\tQUELM 2.14, for Linux terminals\n\r\n\r", credits),
              string::npos);
    EXPECT_EQ(rest.substr(rest.size() - (LINE1 + P + EXIT).size()), LINE1 + P + EXIT);
}

TEST_F(Loop, SettingsMenu)
{
    const string menu = "    Settings menu command:[ ]\b\b";
    run_result r = session("=mp?Qx");
    const string rest = after_header(r.out);
    ASSERT_EQ(rest.find(LINE1 + P + "=] Goto setting menu\n\r\n\r" + menu +
                        "M] Toggle main menu Off\n\r" + menu +
                        "P] Toggle path display Off\n\r" + menu + "?\n\r"),
              0u)
        << visible(rest);
    // The settings page in a header without its path line, then the menu
    // again, its way out, and the entry.
    EXPECT_NE(rest.find("\t      --- Settings Menu commands ---\n\r\n\r"), string::npos);
    EXPECT_EQ(rest.find("Path = "), string::npos);
    const string tail = "K)\n\r\r\n" + menu + "Q] exit settings menu\n\r\n\r" + LINE1 + P + EXIT;
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << visible(rest);
}

TEST_F(Loop, AtEchoesTheHeaderToThePrinter)
{
    run_result r = session("@? x");
    const string rest = after_header(r.out);
    const string echo = "@ ]\b\b?\n\r";
    size_t at = rest.find(echo);
    ASSERT_NE(at, string::npos) << visible(rest);
    // The printer has the header just as the console shows it, and nothing
    // after it: the arming lasted for the one command.
    string header = rest.substr(at + echo.size());
    header = header.substr(0, header.find(LINE1));
    EXPECT_EQ(r.printer, header) << visible(r.printer);
    EXPECT_EQ(r.printer.find("\n\r\t\t\t    QUELM version 2.14"), 0u);
}

TEST(LoopEmpty, EmptyDirectoryAnswersEveryEntryCommand)
{
    temp_tree tree;
    tree.add_dir("sub");
    run_options o;
    o.keys = "tbnix";
    run_result r = run_quelm(tree, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out);
    const string none = "No files. " + P;
    EXPECT_EQ(after_header(r.out),
              none + "T] No file to act on\n\r" + none + "B]ack\n\r\r\n" + BACKWARDS +
              none + "N] No file to act on\n\r" + none + "I] No file to act on\n\r" +
              none + EXIT)
        << visible(r.out);
    EXPECT_NE(r.out.find("\t0 files, using 0 bytes (0K)  -- "), string::npos);
}

}  // namespace
