// N, V and H on the real binary: the CRC line, pages on the screen and on
// paper, the hex layout, and keys typed during a display, which pause or
// stop it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "e2e/e2e_rig.h"

namespace {

using namespace e2e;
using std::string;

const string P = "[ ]\b\b";
const string HINT_V = "\n\rUse <CR> or <ESC> to abort, any other key to pause/continue\n\r\n\r";
const string HINT_H = "\n\rUse <CR> or <ESC> to abort, any other key to pause/continue\n\r";
const string HEADER =
    " Addr  0- 1- 2- 3- 4- 5- 6- 7- 8- 9- A- B- C- D- E- F-   <<<ASCII DUMP>>>\n\r";
const string EXIT = "X] eXit\n\r";

string numbered(int from, int to, const char *end)
{
    string text;
    for (int i = from; i <= to; i++)
        text += "line " + std::to_string(i) + end;
    return text;
}

// The entry line of C:TEXT.TXT of the given size, dated as the rig dates
// its files.
string text_entry(size_t size)
{
    char k[32];
    std::snprintf(k, sizeof k, "%5zuK", (size + 1023) / 1024);
    return string("  1. C:TEXT    .TXT 01-Jan-2020 ") + k + " :";
}

class Inspect : public ::testing::Test {
protected:
    run_result session(const string &keys, const string &type_ahead = "")
    {
        string before = tree.listing();
        run_options o;
        o.keys = keys;
        o.type_ahead = type_ahead;
        run_result r = run_quelm(tree, o);
        EXPECT_FALSE(r.timed_out) << visible(r.out);
        EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(tree.listing(), before);
        return r;
    }

    // What the command printed: from its echo up to the next prompt.
    static string command_output(const string &out, const string &echo)
    {
        size_t at = out.find(echo);
        if (at == string::npos)
            return "(no " + echo + " in) " + out;
        size_t end = out.find(P, at);
        return out.substr(at, end == string::npos ? string::npos : end - at);
    }

    temp_tree tree;
};

TEST_F(Inspect, CrcOfTheCurrentFile)
{
    tree.add_file("abc.txt", "abc");
    run_result r = session("nx");
    // One entry: N steps past it and wraps to it with an empty line.
    EXPECT_NE(r.out.find(P + "N] CRC = 00 AB       3 chars\n\r\r\n"), string::npos)
        << visible(r.out);
}

TEST_F(Inspect, ViewerPagesOnScreenAndEchoesToPaper)
{
    tree.add_file("text.txt", numbered(1, 30, "\n"));
    run_result r = session("-v x");
    EXPECT_EQ(command_output(r.out, "V]iew"),
              "V]iew with paging\r\n" + HINT_V + numbered(1, 22, "\r\n") + "[More]\r      \r" +
                  numbered(23, 30, "\r\n") + "\n\r\n\r" + text_entry(numbered(1, 30, "\n").size()))
        << visible(r.out);
    EXPECT_EQ(r.printer, "");

    r = session("@vx");
    EXPECT_EQ(r.printer, numbered(1, 30, "\r\n") + "\n\r\n\r") << visible(r.printer);
}

TEST_F(Inspect, HexDumpLayout)
{
    tree.add_file("bytes.bin", "0123456789ABCDEF\xc1");
    run_result r = session("hx");
    EXPECT_EQ(command_output(r.out, "H]ex dump"),
              "H]ex dump\r\n" + HINT_H + "\r\n" + HEADER +
                  "00100: 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46  =0123456789ABCDEF\r\n"
                  "00110: C1                                               =A               "
                  "\n\r\n\r  1. C:BYTES   .BIN 01-Jan-2020     1K :")
        << visible(r.out);
}

TEST_F(Inspect, KeyTypedDuringTheDisplayStopsIt)
{
    // The key after V waits in the keyboard buffer: the first poll, after
    // the first byte, takes it.
    const string text = numbered(1, 5000, "\r\n");
    tree.add_file("text.txt", text);
    run_result r = session("x", "v\x1b");
    EXPECT_EQ(command_output(r.out, "V]iew"),
              "V]iew\r\n" + HINT_V + "l\n\r\n\r" + text_entry(text.size()))
        << visible(r.out);

    r = session("x", "h\r");
    EXPECT_EQ(command_output(r.out, "H]ex dump"),
              "H]ex dump\r\n" + HINT_H + "\r\n" + HEADER + "00100: 6C " + string(45, ' ') +
                  " =l               \n\r\n\r" + text_entry(text.size()))
        << visible(r.out);
}

TEST_F(Inspect, KeyTypedDuringTheDisplayPausesIt)
{
    // Paused after the first byte; the next key (sent once the program
    // waits for it) lets the display run to its end.
    const string text = numbered(1, 3000, "\r\n");
    tree.add_file("text.txt", text);
    run_result r = session("rx", "vp");
    EXPECT_EQ(command_output(r.out, "V]iew"),
              "V]iew\r\n" + HINT_V + text + "\n\r\n\r" + text_entry(text.size()))
        << visible(r.out).substr(0, 400);
}

TEST_F(Inspect, CtrlCAtTheKeyPollEndsAfterTheBytesShown)
{
    // The ctrl/C waits behind the command key; the poll after the first
    // byte meets it and the program ends there, the byte already on the
    // screen and on paper.
    struct example { const char *keys; string shown; string printed; };
    const example examples[] = {
        {"v\x03", "V]iew\r\n" + HINT_V + "l", ""},
        {"@v\x03", "V]iew\r\n" + HINT_V + "l", "l"},
        {"h\x03", "H]ex dump\r\n" + HINT_H + "\r\n" + HEADER + "00100: 6C ", ""},
    };
    for (const example &e : examples) {
        temp_tree fresh;   // a printer of its own for each run
        fresh.add_file("text.txt", numbered(1, 3000, "\r\n"));
        run_options o;
        o.type_ahead = e.keys;
        run_result r = run_quelm(fresh, o);
        EXPECT_EQ(r.exit_code, 130) << e.keys;
        size_t at = r.out.find(e.shown.substr(0, 5));
        ASSERT_NE(at, string::npos) << visible(r.out);
        EXPECT_EQ(r.out.substr(at), e.shown + "^C\r\n") << visible(r.out);
        EXPECT_EQ(r.printer, e.printed) << e.keys;
    }
}

TEST_F(Inspect, FileGoneSinceTheCatalogueWasRead)
{
    tree.add_file("text.txt", "abc");
    string keys = "vhnx";
    run_options o;
    o.keys = keys;
    o.before_key = [&](size_t index, int) {
        if (index == 0)
            std::remove(tree.path("text.txt").c_str());
    };
    run_result r = run_quelm(tree, o);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out);
    EXPECT_EQ(command_output(r.out, "V]iew"),
              "V]iew\r\nError opening file 'C:\\TEXT.TXT' for output\n\r\n\r" + text_entry(3))
        << visible(r.out);
    EXPECT_EQ(command_output(r.out, "H]ex dump"),
              "H]ex dump\r\nError opening file 'C:\\TEXT.TXT' for output\n\r\n\r" +
                  text_entry(3))
        << visible(r.out);
    EXPECT_EQ(command_output(r.out, "N] CRC = "),
              "N] CRC = \n\rError opening file for CRC: C:\\TEXT.TXT\n\r\n\r\r\n" +
                  text_entry(3))
        << visible(r.out);
}

// A file of size bytes holding data only in the regions given, holes
// elsewhere, dated as the rig dates its files; false when the file system
// keeps no holes.  The data is text with a CR at the end of each region
// and an LF at the start, so that V meets CR, zeros, LF.
bool write_sparse(const string &file, long long size,
                  const std::vector<std::pair<long long, long long>> &regions,
                  string *whole)
{
    std::remove(file.c_str());
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return false;
    whole->assign((size_t)size, '\0');
    for (const auto &region : regions) {
        string data;
        while ((long long)data.size() < region.second)
            data += "\nline " + std::to_string(region.first + (long long)data.size()) + "\x8d\x01\t";
        data.resize((size_t)region.second);
        data.back() = '\r';
        whole->replace((size_t)region.first, data.size(), data);
        if (pwrite(fd, data.data(), data.size(), region.first) != (ssize_t)data.size())
            return false;
    }
    struct stat st;
    bool sparse = fstat(fd, &st) == 0 && st.st_blocks * 512 < size;
    struct timespec times[2] = {{DEFAULT_MTIME, 0}, {DEFAULT_MTIME, 0}};
    futimens(fd, times);
    close(fd);
    return sparse;
}

// N, V and H of a sparse file show what they show of the same file
// written out in full, holes at its start, between its data and at its
// end, or all hole.  Holes lie in whole blocks of 4 KiB, as file systems
// keep them.
TEST_F(Inspect, SparseFileShowsWhatTheFileWrittenOutShows)
{
    const long long K = 4096;
    struct layout {
        const char *what;
        long long size;
        std::vector<std::pair<long long, long long>> data;
    };
    const layout layouts[] = {
        {"holes at the start, between and at the end", 64 * K,
         {{16 * K, 2 * K}, {40 * K, K}}},
        {"data at both ends", 48 * K, {{0, K}, {47 * K, K}}},
        {"all hole", 32 * K, {}},
    };
    const char *echoes[] = {"N] CRC = ", "V]iew", "H]ex dump"};
    for (const layout &l : layouts) {
        SCOPED_TRACE(l.what);
        string whole;
        if (!write_sparse(tree.path("sparse.img"), l.size, l.data, &whole))
            GTEST_SKIP() << "the file system of " << tree.root() << " keeps no holes";
        run_result sparse = session("nvhx");
        tree.add_file("sparse.img", whole);
        run_result full = session("nvhx");
        for (const char *echo : echoes) {
            string shown = command_output(full.out, echo);
            EXPECT_GT(shown.size(), 40u) << echo;
            EXPECT_TRUE(command_output(sparse.out, echo) == shown)
                << echo << ": " << visible(command_output(sparse.out, echo)).substr(0, 300);
        }
    }
}

}  // namespace
