// Start-up of the real binary over pipes: what it catalogues without
// arguments, and each way it refuses to start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e/e2e_rig.h"
#include "support/text.h"

namespace {

using namespace e2e;
using std::string;
using support::count_of;

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.add_file("alpha.txt", string(100, 'a'), e2e::utc(2021, 3, 4, 10, 20));
        tree.add_file("beta.c", string(2000, 'b'), e2e::utc(1999, 12, 31, 23, 59));
        tree.add_file("sub/gamma.txt", "g", e2e::utc(2020, 6, 1));
        before = tree.listing();
    }

    // The run must have ended on its own, and changed no file.
    void expect_clean(const run_result &r)
    {
        EXPECT_FALSE(r.timed_out) << visible(r.out);
        EXPECT_EQ(tree.listing(), before);
    }

    temp_tree tree;
    string before;
};

TEST_F(Startup, NoArgumentsCataloguesTheWorkingDirectory)
{
    run_options o;
    o.keys = "x";
    run_result r = run_quelm(tree, o);
    expect_clean(r);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
    EXPECT_EQ(r.keys_sent, 1u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("\n\r\t\t\t    QUELM version 2.14\n\r"), 0u) << visible(r.out);
    EXPECT_NE(r.out.find("\n\r\t2 files, using 2100 bytes (3K)  -- "), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("\t\tPath = 'C:\\'\n\r"), string::npos) << visible(r.out);
    // The first entry in name order, and its prompt.
    EXPECT_NE(r.out.find("  1. C:ALPHA   .TXT 04-Mar-2021     1K :[ ]\b\b"), string::npos)
        << visible(r.out);
    EXPECT_EQ(r.out.find("GAMMA"), string::npos);
    EXPECT_EQ(r.printer, "");
}

TEST_F(Startup, WorkingDirectoryBelowTheDriveIsItsCurrentDirectory)
{
    run_options o;
    o.cwd = tree.path("sub");
    o.env = {"QUELM_DRIVES=C=" + tree.root()};
    o.keys = "x";
    run_result r = run_quelm(tree, o);
    expect_clean(r);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
    EXPECT_NE(r.out.find("\t\tPath = 'C:\\SUB\\'\n\r"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("  1. C:GAMMA   .TXT 01-Jun-2020     1K :"), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("\t1 files, using 1 bytes (1K)"), string::npos) << visible(r.out);
    EXPECT_EQ(r.out.find("ALPHA"), string::npos);
}

TEST_F(Startup, EndOfInputAtTheFirstPromptEndsWith130)
{
    run_options o;
    run_result r = run_quelm(tree, o);
    expect_clean(r);
    EXPECT_EQ(r.exit_code, 130);
    EXPECT_TRUE(r.input_closed);
    EXPECT_EQ(count_of(r.out, "^C"), 0u);
}

TEST_F(Startup, CtrlCAtThePromptEndsWith130)
{
    run_options o;
    o.keys = "\x03";
    run_result r = run_quelm(tree, o);
    expect_clean(r);
    EXPECT_EQ(r.exit_code, 130);
    ASSERT_GE(r.out.size(), 4u);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "^C\r\n") << visible(r.out);
}

TEST_F(Startup, CommandLineOptionsAndSpecification)
{
    const string menu = "sp/cr Advance to next file";
    const string path = "\t\tPath = 'C:\\'";
    const string alpha_first = "  1. C:ALPHA   .TXT ";
    const string beta_first = "  1. C:BETA    .C   ";
    struct {
        std::vector<string> args;
        std::vector<string> present, absent;
    } cases[] = {
        {{}, {menu, path, alpha_first}, {}},
        {{"-?"}, {path}, {menu}},
        {{"-/"}, {path}, {menu}},
        {{"-?", "-/"}, {menu}, {}},                 // two toggles cancel
        {{"-p"}, {menu}, {path}},
        {{"-P", "-p"}, {path}, {}},
        {{"--s"}, {beta_first}, {}},                // largest first
        {{"-s"}, {alpha_first}, {}},
        {{"--d"}, {alpha_first}, {}},               // newest first
        {{"-d"}, {beta_first}, {}},
        {{"--d", "-n"}, {alpha_first}, {}},         // the last sort option wins
        {{"*.C", "*.TXT"}, {beta_first, "\t1 files, using 2000 bytes (2K)"}, {"ALPHA"}},
        {{"*.txt", "-p"}, {alpha_first, "\t1 files,"}, {path, "BETA"}},
        {{"-p *.c"}, {beta_first, "\t1 files,"}, {path}},   // split at the blank
        {{"c"}, {alpha_first, "\t2 files,"}, {}},  // a drive letter alone
        {{"C:"}, {alpha_first, "\t2 files,"}, {}},
        {{"SUB\\"}, {"\t\tPath = 'C:\\SUB\\'", "  1. C:GAMMA   .TXT "}, {}},
        {{"*.none"}, {"\t0 files, using 0 bytes (0K)", "No files. "}, {}},
    };
    for (const auto &c : cases) {
        string label;
        for (const string &a : c.args)
            label += "[" + a + "]";
        run_options o;
        o.args = c.args;
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 0) << label << ": " << visible(r.out);
        for (const string &p : c.present)
            EXPECT_NE(r.out.find(p), string::npos) << label << " lacks " << visible(p) << ": "
                                                    << visible(r.out);
        for (const string &p : c.absent)
            EXPECT_EQ(r.out.find(p), string::npos) << label << " has " << visible(p);
    }
}

// --help and --version alone answer on standard output, with plain LF, and
// end with 0 before any setting is read: a broken setting does not hide
// the help, no key is read and no printer file is made.
TEST_F(Startup, HelpAndVersionAnswerBeforeAnySetting)
{
    const std::vector<string> broken = {
        "QUELM_DRIVES=P=/nowhere;;", "QUELM_HEAP=12k", "QUELM_DOS_VERSION=1",
        "QUELM_PRINTER=/nonexistent/dir/prn", "QUELM_TRASH=maybe",
    };
    struct {
        const char *arg;
        std::vector<string> lines;    // whole lines the answer holds
    } cases[] = {
        {"--help", {"Usage: quelm [-? | -/] [-p] [-z] [-n | -e | -s | -d | --n | --e | --s | --d]",
                    "       quelm --help | --version",
                    "  --help            show this text and exit"}},
        {"--version", {"quelm 2.14", "QUELM is free software under the MIT licence."}},
    };
    for (const auto &c : cases) {
        for (size_t settings = 0; settings <= broken.size(); settings++) {
            SCOPED_TRACE(string(c.arg) + (settings < broken.size() ? " " + broken[settings] : ""));
            run_options o;
            o.args = {c.arg};
            if (settings < broken.size())
                o.env = {broken[settings]};
            o.keys = "x";
            run_result r = run_quelm(tree, o);
            expect_clean(r);
            EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.keys_sent, 0u);
            EXPECT_EQ(r.out.find('\r'), string::npos) << visible(r.out);
            EXPECT_EQ(r.out.find("QUELM version"), string::npos);
            for (const string &line : c.lines)
                EXPECT_NE(("\n" + r.out).find("\n" + line + "\n"), string::npos)
                    << "lacks " << line << ": " << visible(r.out);
            EXPECT_EQ(r.printer, "");
        }
    }
}

// Only as the one argument: with another, or spelt otherwise, it is a
// positional argument as any other, so the catalogue starts as before.
TEST_F(Startup, HelpAmongOtherArgumentsIsAName)
{
    const std::vector<string> cases[] = {
        {"--help", "*.TXT"}, {"-p", "--version"}, {"--HELP"}, {"--help "}, {"-help"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        run_options o;
        o.args = args;
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 0) << visible(r.out);
        EXPECT_EQ(r.out.find("Usage:"), string::npos) << visible(r.out);
        EXPECT_NE(r.out.find("QUELM version 2.14"), string::npos) << visible(r.out);
    }
}

TEST_F(Startup, InvalidSpecificationIsRefused)
{
    struct {
        const char *arg;
        const char *shown;    // the file specification as the message gives it
    } cases[] = {
        {"Q:", "Q:*.*"},      // a drive beyond the last one, completed first
        {"1:*.*", "1:*.*"},   // not a drive letter
        {"A\x01.TXT", "A^A.TXT"},     // a control byte is shown, not sent
    };
    for (const auto &c : cases) {
        run_options o;
        o.args = {c.arg};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 1) << c.arg << ": " << visible(r.out);
        EXPECT_EQ(r.out, string("File name string '") + c.shown +
                             "' is not a valid file string\n\r")
            << c.arg << ": " << visible(r.out);
        EXPECT_EQ(r.keys_sent, 0u) << c.arg;
        EXPECT_EQ(r.err, "") << c.arg;
    }
}

// Bytes of the output that no terminal takes as plain text, other than the
// program's own line layout (CR, LF, TAB, BS, BEL, FF).
string stray_controls(const string &out)
{
    string found;
    for (unsigned char c : out)
        if ((c < 0x20 && !strchr("\r\n\t\b\a\f", c)) || c >= 0x7F)
            found += (char)c;
    return found;
}

// A file specification from the command line is echoed with its control bytes
// made visible, in the refusal and in the fallback message alike: an
// argument can carry a terminal sequence (ESC [ 2 J clears the screen, 9Bh
// is the one-byte CSI), and none may reach the terminal.
TEST_F(Startup, ControlBytesOfTheSpecificationAreShownNotSent)
{
    const string fallback_tail = "' does not exist or empty.\n\r"
                                 "Using default directory on specified drive.\n\r";
    struct {
        string arg;
        int exit_code;
        string starts;        // the output begins with this
    } cases[] = {
        {"\x1b[2J\\x", 0, "Path 'C:\\^[[2J\\X\\" + fallback_tail},
        {"Q:\x1b[2J", 1, "File name string 'Q:^[[2J\\*.*' is not a valid file string\n\r"},
        {"\x9b" "2J\\x", 0, "Path 'C:\\\\x9B2J\\X\\" + fallback_tail},
        {"\xc3\xa9\\x", 0, "Path 'C:\\\\xC3\\xA9\\X\\" + fallback_tail},
        {"a\x7f\x07\\", 0, "Path 'C:\\A^?^G\\" + fallback_tail},
        {"\x0d\x0a\x08\\", 0, "Path 'C:\\^M^J^H\\" + fallback_tail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(visible(c.arg));
        run_options o;
        o.args = {c.arg};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, c.exit_code) << visible(r.out);
        EXPECT_EQ(r.out.compare(0, c.starts.size(), c.starts), 0) << visible(r.out);
        EXPECT_EQ(stray_controls(r.out), "") << visible(r.out);
    }
}

TEST_F(Startup, LoneLetterBeyondTheDrivesIsAName)
{
    run_options o;
    o.args = {"d"};
    o.keys = "x";
    run_result r = run_quelm(tree, o);
    expect_clean(r);
    // Start-up does not complete it to a drive, so it is no invalid drive:
    // the catalogue load takes it as a name.
    EXPECT_EQ(r.exit_code, 0) << visible(r.out);
    EXPECT_EQ(r.out.find("is not a valid file string"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("QUELM version 2.14"), string::npos) << visible(r.out);
}

TEST_F(Startup, DosOneIsRefused)
{
    for (const char *version : {"1", "1.0", "1.25"}) {
        run_options o;
        o.env = {string("QUELM_DOS_VERSION=") + version};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 1) << version;
        // DOS 1 has no handle writes: the text goes out by character, and
        // the one-character output puts CR before LF.
        EXPECT_EQ(r.out, "Requires DOS 2.0 or greater\r\n") << version << ": " << visible(r.out);
        EXPECT_EQ(r.keys_sent, 0u);
    }
}

TEST_F(Startup, OtherDosVersionsStart)
{
    for (const char *version : {"2", "3.30", "5.0", "6.22"}) {
        run_options o;
        o.env = {string("QUELM_DOS_VERSION=") + version};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 0) << version << ": " << visible(r.out) << visible(r.err);
    }
}

TEST_F(Startup, HeapTooSmallToStart)
{
    for (const char *heap : {"0", "1023"}) {
        run_options o;
        o.env = {string("QUELM_HEAP=") + heap};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 2) << heap;
        EXPECT_EQ(r.out, "not enough memory\n") << heap << ": " << visible(r.out);
        EXPECT_EQ(r.keys_sent, 0u);
    }
}

TEST_F(Startup, BadSettingEndsWithOneLineOnStandardError)
{
    struct {
        string setting;
        const char *variable;
    } cases[] = {
        {"QUELM_DRIVES=Z=/tmp", "QUELM_DRIVES"},
        {"QUELM_DRIVES=C=" + tree.base() + "/missing", "QUELM_DRIVES"},
        {"QUELM_DRIVES=C", "QUELM_DRIVES"},
        {"QUELM_DOS_VERSION=five", "QUELM_DOS_VERSION"},
        {"QUELM_DOS_VERSION=5.x", "QUELM_DOS_VERSION"},
        {"QUELM_HEAP=12x", "QUELM_HEAP"},
        {"QUELM_HEAP=-5", "QUELM_HEAP"},
        {"QUELM_TRASH=yes", "QUELM_TRASH"},
        {"QUELM_TRASH=ON", "QUELM_TRASH"},
        {"QUELM_PROGRESS=yes", "QUELM_PROGRESS"},
        {"QUELM_PROGRESS=OFF", "QUELM_PROGRESS"},
    };
    for (const auto &c : cases) {
        run_options o;
        o.env = {c.setting};
        o.keys = "x";
        run_result r = run_quelm(tree, o);
        expect_clean(r);
        EXPECT_EQ(r.exit_code, 1) << c.setting << ": " << visible(r.err);
        EXPECT_EQ(r.out, "") << c.setting << ": " << visible(r.out);
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << c.setting << ": " << visible(r.err);
        ASSERT_FALSE(r.err.empty()) << c.setting;
        EXPECT_EQ(r.err.back(), '\n') << c.setting;
        EXPECT_NE(r.err.find(c.variable), string::npos) << c.setting << ": " << visible(r.err);
        EXPECT_EQ(r.keys_sent, 0u);
    }
}

// ---- the rig itself ---------------------------------------------------------------

TEST(E2eRig, HungProgramIsKilledAtTheTimeout)
{
    temp_tree tree;
    run_options o;
    o.binary = "/bin/sleep";
    o.args = {"30"};
    o.timeout_ms = 300;
    run_result r = run_quelm(tree, o);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + 9);
}

TEST(E2eRig, KeysWaitForABlockingRead)
{
    // While the shell sleeps and then polls without waiting, no key may be
    // in the pipe; the keys go to the read that follows, one by one, and
    // the input ends at the next read.
    temp_tree tree;
    run_options o;
    o.binary = "/bin/bash";
    o.args = {"-c", "sleep 0.3; if read -t 0; then echo early; fi; exec cat"};
    o.keys = "abc";
    run_result r = run_quelm(tree, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "abc");
    EXPECT_EQ(r.keys_sent, 3u);
    EXPECT_TRUE(r.input_closed);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(E2eRig, TypedAheadKeysAreThereAtOnce)
{
    temp_tree tree;
    run_options o;
    o.binary = "/bin/bash";
    o.args = {"-c", "sleep 0.2; if read -t 0; then echo ready; fi; exec cat"};
    o.type_ahead = "z";
    run_result r = run_quelm(tree, o);
    EXPECT_EQ(r.out, "ready\nz");
    EXPECT_EQ(r.exit_code, 0);
}

TEST(E2eRig, TreeFilesKeepContentsAndTimes)
{
    temp_tree tree;
    tree.add_file("a/b/c.txt", string("x\0y", 3), e2e::utc(1985, 7, 9, 8, 30, 10));
    EXPECT_EQ(tree.read("a/b/c.txt"), string("x\0y", 3));
    EXPECT_EQ(tree.mtime("a/b/c.txt"), e2e::utc(1985, 7, 9, 8, 30, 10));
    EXPECT_EQ(tree.listing(), "a/\na/b/\na/b/c.txt\n");
    EXPECT_EQ(visible("\r\n\x01\xff\\"), "\\r\\n\\x01\\xFF\\\\");
}

} // namespace
