// Interrupted work on a pseudo-terminal: ctrl-C, the end of input, SIGTERM
// and SIGHUP in the middle of a copy, a view, a CRC list, an erase pass and
// a line prompt.  The terminal comes back as it was, a copy cut short
// leaves nothing under the destination's name, and no other file changes.
#include <dirent.h>

#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pty_fixture.h"

namespace {

enum activity { COPY, VIEW, CRC_LIST, ERASE, LINE_PROMPT };
enum interruption { CTRL_C, END_OF_INPUT, TERM, HUP };

struct interrupt_case {
    activity what;
    interruption how;
};

std::string case_name(const ::testing::TestParamInfo<interrupt_case> &info)
{
    static const char *const whats[] = {"Copy", "View", "CrcList", "Erase", "LinePrompt"};
    static const char *const hows[] = {"CtrlC", "EndOfInput", "Sigterm", "Sighup"};
    return std::string(whats[info.param.what]) + hows[info.param.how];
}

std::string listing_of(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            struct stat st;
            if (n != "." && n != ".." && n != "prn" &&
                stat((dir + "/" + n).c_str(), &st) == 0)
                names.push_back(n + ":" + std::to_string((long long)st.st_size));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &n : names)
        all += n + "\n";
    return all;
}

// Interrupted work: the fixture and its wait for the end.
class PtyWork : public PtyProgram {
protected:
    // Waits for the program to end, the terminal drained meanwhile so that
    // a program blocked writing to a full terminal can still end; the
    // rounds of a millisecond only guard a hang.  1 when it ended.
    bool wait_end(int *status, int rounds)
    {
        pid_t got = 0;
        for (int i = 0; i < rounds && got == 0; i++) {
            got = waitpid(pid, status, WNOHANG);
            if (got == 0) {
                if (master >= 0)
                    drain();
                usleep(1000);
            }
        }
        if (got != pid)
            return false;
        pid = -1;
        if (master >= 0)
            drain();
        return true;
    }
};

class Interrupted : public PtyWork,
                    public ::testing::WithParamInterface<interrupt_case> {
protected:
    void make_file(const std::string &name, const std::string &contents)
    {
        int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, contents.data(), contents.size()), (ssize_t)contents.size());
        close(fd);
    }

    void make_sparse(const std::string &name, long long size)
    {
        int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }

    // Starts the work and answers once it is under way.
    void begin(activity what)
    {
        ASSERT_TRUE(wait_for("[ ]\b\b"));
        size_t mark = output.size();
        switch (what) {
        case COPY:          // BIG.BIN is the first entry
            type("c");
            ASSERT_TRUE(wait_for("to drive -> ", mark));
            type("\\backup\r");
            ASSERT_TRUE(wait_for("Copying ", mark));
            break;
        case VIEW:
            type("j");
            ASSERT_TRUE(wait_for("J]ump to -> ", mark));
            type("text\r");
            ASSERT_TRUE(wait_for("TEXT    .TXT", mark));
            type("v");
            ASSERT_TRUE(wait_for("any other key to pause/continue", mark));
            ASSERT_TRUE(wait_for("line 1", mark));
            break;
        case CRC_LIST:      // every entry untagged: the list pages at 22
            type("+n");
            ASSERT_TRUE(wait_for("[More]\r", mark));
            break;
        case ERASE:
            type("e");
            ASSERT_TRUE(wait_for("Erase Tagged or Untagged files --> ", mark));
            type("u");
            ASSERT_TRUE(wait_for("Query for delete --> ", mark));
            type("y");
            ASSERT_TRUE(wait_for(" (Y/N/A/R) --> ", mark));
            type("n");      // BIG.BIN kept
            ASSERT_TRUE(wait_for(" (Y/N/A/R) --> ",
                                 output.find(" (Y/N/A/R) --> ", mark) + 1));
            type("y");      // E00.TXT erased
            ASSERT_TRUE(wait_for("Deleted", mark));
            ASSERT_TRUE(wait_for(" (Y/N/A/R) --> ", output.find("Deleted", mark)));
            break;
        case LINE_PROMPT:
            type("z");
            ASSERT_TRUE(wait_for("Z] Change directory -> ", mark));
            type("bac");
            ASSERT_TRUE(wait_for("bac", mark));
            break;
        }
    }
};

TEST_P(Interrupted, TerminalBackAndNothingLost)
{
    interrupt_case c = GetParam();
    // Holes are copied as holes, in moments: the copy cut short needs a
    // file that the program reads block by block, the printer's own file,
    // copied as it was when it was opened.
    make_sparse("big.bin", c.what == COPY ? 2LL << 40 : 2LL << 30);
    std::string text;
    for (int i = 1; i <= 200000; i++)
        text += "line " + std::to_string(i) + "\r\n";
    make_file("text.txt", text);
    for (int i = 0; i < 30; i++)
        make_file("e" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "small");
    ASSERT_EQ(mkdir((dir + "/backup").c_str(), 0755), 0);
    std::string before = listing_of(dir);

    std::vector<std::string> env;
    if (c.what == COPY)
        env.push_back("QUELM_PRINTER=" + dir + "/big.bin");
    start(c.how != END_OF_INPUT, env);
    begin(c.what);
    if (HasFatalFailure())
        return;

    int signal_sent = 0;         // or the program ends with 130
    switch (c.how) {
    case CTRL_C:
        ASSERT_EQ(write(master, "\x03", 1), 1);
        break;
    case END_OF_INPUT:
        drain();
        close(master);
        master = -1;
        break;
    case TERM:
        signal_sent = SIGTERM;
        break;
    case HUP:
        signal_sent = SIGHUP;
        break;
    }
    if (signal_sent)
        kill(pid, signal_sent);
    // A program blocked writing to a full terminal must still end.
    int status = 0;
    ASSERT_TRUE(wait_end(&status, 20000)) << "the program did not end";
    if (signal_sent) {
        // Ended by the signal itself, once the clean-up is done.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_sent);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    if (c.how == CTRL_C) {
        drain();
        EXPECT_NE(output.find("^C\r\n"), std::string::npos);
    }
    if (c.how != END_OF_INPUT)
        expect_terminal_restored();

    // The copy cut short is gone; the erase kept what it had done.
    std::string after = listing_of(dir);
    if (c.what == ERASE) {
        size_t at = before.find("e00.txt:5\n");
        ASSERT_NE(at, std::string::npos);
        before.erase(at, 10);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(listing_of(dir + "/backup"), "");
}

std::vector<interrupt_case> all_cases(void)
{
    std::vector<interrupt_case> cases;
    for (activity a : {COPY, VIEW, CRC_LIST, ERASE, LINE_PROMPT})
        for (interruption i : {CTRL_C, END_OF_INPUT, TERM, HUP})
            cases.push_back({a, i});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Work, Interrupted, ::testing::ValuesIn(all_cases()), case_name);

// A huge file (1 TiB, sparse: nothing on disk) read from its start: its
// CRC, for which the program polls no key of its own, the CRC list, a view
// and a dump.  An interruption ends the work whatever is left of the file;
// the bound of the wait only guards a hang (reading all of it would take
// many minutes).
struct huge_case {
    const char *name;
    const char *keys;            // A.BIN is the first entry
    interruption how;
};

void PrintTo(const huge_case &c, std::ostream *os)
{
    *os << c.name;
}

class HugeFile : public PtyWork, public ::testing::WithParamInterface<huge_case> {};

TEST_P(HugeFile, InterruptionEndsTheWorkWhateverIsLeft)
{
    huge_case c = GetParam();
    int fd = open((dir + "/a.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int made = ftruncate(fd, 1LL << 40);
    close(fd);
    if (made != 0)
        GTEST_SKIP() << "the file system refuses a 1 TiB file";
    start(c.how != END_OF_INPUT);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type(c.keys);
    usleep(200000);              // well into the file
    drain();
    size_t mark = output.size();
    if (c.how == CTRL_C) {
        ASSERT_EQ(write(master, "\x03", 1), 1);
    } else if (c.how == END_OF_INPUT) {
        close(master);
        master = -1;
    } else {
        kill(pid, SIGTERM);
    }
    int status = 0;
    ASSERT_TRUE(wait_end(&status, 5000)) << "the program did not end";
    if (c.how == TERM) {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    if (c.how == CTRL_C) {
        EXPECT_NE(output.find("^C\r\n", mark), std::string::npos);
    }
    if (c.how != END_OF_INPUT)
        expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Work, HugeFile,
                         ::testing::Values(huge_case{"CrcCtrlC", "n", CTRL_C},
                                           huge_case{"CrcEndOfInput", "n", END_OF_INPUT},
                                           huge_case{"CrcSigterm", "n", TERM},
                                           huge_case{"CrcListCtrlC", "+n", CTRL_C},
                                           huge_case{"ViewCtrlC", "v", CTRL_C},
                                           huge_case{"DumpCtrlC", "h", CTRL_C}),
                         [](const ::testing::TestParamInfo<huge_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
