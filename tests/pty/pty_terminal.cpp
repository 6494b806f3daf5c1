// The real program on a pseudo-terminal: raw keys without echo, PC key
// translation, ctrl-C, and the terminal's own settings back on every way
// out.
#include <dirent.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "pty_fixture.h"
#include "support/open_files.h"

namespace {

const char ILLEGAL[] = "] Illegal command\n\r";

TEST_F(PtyProgram, KeysAreRawAndNotEchoed)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    struct termios running;
    ASSERT_EQ(tcgetattr(slave, &running), 0);
    EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(running.c_iflag & (IXON | ICRNL | INLCR), 0u);
    EXPECT_EQ(running.c_oflag & OPOST, 0u);
    // ctrl-S and ctrl-Q are keys, not flow control: output goes on.
    type("\x13y");
    ASSERT_TRUE(wait_for(std::string("Y") + ILLEGAL));
    type("\x11y");
    ASSERT_TRUE(wait_for(std::string("Y") + ILLEGAL, output.find("Y]") + 1));
    size_t mark = output.find("[ ]\b\b");
    EXPECT_EQ(output.find('y', mark), std::string::npos);   // no terminal echo
    mark = output.size();
    type("\x1a");                // ctrl-Z: a key, the program is not stopped
    ASSERT_TRUE(wait_for(std::string(" ") + ILLEGAL, mark));
    type("x");
    EXPECT_EQ(finish(), 0);
    expect_terminal_restored();
}

TEST_F(PtyProgram, RawModeDropsInputFlowControlAndCaseMapping)
{
    // A terminal set to send stop and start characters or to lower-case
    // its input: neither while the program runs, both back at its end.
    initial_iflag = IXOFF | IUCLC;
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    struct termios running;
    ASSERT_EQ(tcgetattr(slave, &running), 0);
    EXPECT_EQ(running.c_iflag & (IXON | IXOFF | IUCLC), 0u);
    size_t mark = output.size();
    type("Y");
    ASSERT_TRUE(wait_for(std::string("Y") + ILLEGAL, mark));
    type("x");
    EXPECT_EQ(finish(), 0);
    expect_terminal_restored();
}

TEST_F(PtyProgram, KeysArriveAsThePcKeyboardDeliversThem)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    size_t mark = output.size();
    type("\x1b[D");
    ASSERT_TRUE(wait_for(std::string("K") + ILLEGAL, mark));
    EXPECT_EQ(count(std::string(" ") + ILLEGAL, mark), 1);
    EXPECT_EQ(output.find("[] Illegal", mark), std::string::npos);

    mark = output.size();
    type("\x1bOP");              // F1: 00h 3Bh ';'
    ASSERT_TRUE(wait_for(std::string(";") + ILLEGAL, mark));
    EXPECT_EQ(count(std::string(" ") + ILLEGAL, mark), 1);

    mark = output.size();
    type("\x1b[99~y");           // not a key: dropped whole
    ASSERT_TRUE(wait_for(std::string("Y") + ILLEGAL, mark));
    EXPECT_EQ(count(ILLEGAL, mark), 1);

    mark = output.size();
    type("\x1b");                // a lone ESC, after the delay
    ASSERT_TRUE(wait_for(std::string(" ") + ILLEGAL, mark));

    mark = output.size();
    type(std::string(1, '\0'));  // ctrl-@ is 00h 03h, and that 03h no ctrl-C
    ASSERT_TRUE(wait_for(std::string(" ") + ILLEGAL + "  1.", mark));
    ASSERT_TRUE(wait_for(std::string(" ") + ILLEGAL,
                         output.find("  1.", mark)));

    mark = output.size();
    type("\x7f");                // the erase key is BS, which is B]ack
    ASSERT_TRUE(wait_for("B]ack", mark));
    type("x");
    EXPECT_EQ(finish(), 0);
    expect_terminal_restored();
}

TEST_F(PtyProgram, CtrlCEndsWithCaretCAndTheTerminalBack)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("\x03");
    EXPECT_EQ(finish(), 130);
    EXPECT_NE(output.find("^C\r\n"), std::string::npos);
    expect_terminal_restored();
}

// A hung-up terminal is the end of input on a terminal.  Once the master
// is gone the terminal's settings cannot be read any more, so this checks
// the way out (the same one as ctrl-C's, less the "^C").
TEST_F(PtyProgram, EndOfInputEndsWithoutCaretC)
{
    start(false);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    ASSERT_TRUE(wait_reading());
    drain();
    int status = 0;
    close(master);
    master = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(output.find("^C"), std::string::npos);
}

TEST_F(PtyProgram, SigtermRestoresTheTerminal)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    ASSERT_TRUE(wait_reading());
    kill(pid, SIGTERM);
    int code = finish();
    EXPECT_EQ(code, 1000 + SIGTERM);     // ended by the signal itself
    expect_terminal_restored();
}

TEST_F(PtyProgram, SettingErrorsComeBeforeAnythingElse)
{
    start(true, {"QUELM_DOS_VERSION=five"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output, "QUELM_DOS_VERSION: 'five' is not major or major.minor\r\n");
    expect_terminal_restored();
}

TEST_F(PtyProgram, AHeapBelow1024IsNotEnoughMemory)
{
    start(true, {"QUELM_HEAP=1023"});
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(output, "not enough memory\r\n");
    expect_terminal_restored();
}

TEST_F(PtyProgram, AClosedStandardOutputEndsQuietly)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);               // nobody will read the console
    start(true, {}, fds[1]);
    close(fds[1]);
    EXPECT_EQ(finish(), 141);
    EXPECT_EQ(output, "");       // nothing on standard error either
    expect_terminal_restored();
}

TEST_F(PtyProgram, LineInputEchoesAndEditsOnTheTerminal)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("j");
    ASSERT_TRUE(wait_for("J]ump to -> "));
    size_t mark = output.size();
    type("zz");
    ASSERT_TRUE(wait_for("zz", mark));
    type("\x1b");                // a lone ESC discards the line
    ASSERT_TRUE(wait_for("zz\\\r\n", mark));
    type("fx\x7f");              // the erase key takes the x back
    ASSERT_TRUE(wait_for("fx\b \b", mark));
    type("oo.c\r");
    ASSERT_TRUE(wait_for("fx\b \boo.c\r", mark));
    ASSERT_TRUE(wait_for("FOO     .C", mark));
    type("x");
    EXPECT_EQ(finish(), 0);
    expect_terminal_restored();
}

// A copy cut short, by ctrl-C or by a signal, leaves no partial file under
// the destination's name.
class PtyCopy : public PtyProgram {
protected:
    // The names of the copies being made, hidden files of the program.
    std::string temporary_files()
    {
        std::string names;
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (std::strncmp(e->d_name, ".quelm-", 7) == 0)
                    names += std::string(e->d_name) + " ";
            closedir(d);
        }
        return names;
    }

    // Starts the copy of a big sparse file to OUT.DAT and answers once its
    // temporary file is there.
    static constexpr long long big_size = 2LL << 40;

    void start_big_copy(void)
    {
        std::string big = dir + "/big.dat";
        int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Sparse: nothing on disk.  A hole passes in moments, but the
        // printer's own file is copied as it was when it was opened, by the
        // program's reads of every block, which take far longer.
        ASSERT_EQ(ftruncate(fd, big_size), 0);
        close(fd);
        start(true, {"QUELM_PRINTER=" + big});
        ASSERT_TRUE(wait_for("[ ]\b\b"));
        type("-c");
        ASSERT_TRUE(wait_for("to file -> "));
        type("OUT.DAT\r");
        // The copy is written to a file without a name (or, where the file
        // system has none, under a hidden temporary name) until it is whole.
        for (int i = 0; i < 5000 && !copy_under_way(); i++)
            usleep(1000);
        ASSERT_TRUE(copy_under_way());
    }

    bool copy_under_way(void)
    {
        return !temporary_files().empty() ||
               !support::files_open_without_entry(pid, dir).empty();
    }

    bool copy_done(void)
    {
        struct stat st;
        return stat((dir + "/out.dat").c_str(), &st) == 0 && st.st_size == big_size;
    }
};

// 0 stands for ctrl-C typed.
class PtyCopyCut : public PtyCopy, public ::testing::WithParamInterface<int> {};

TEST_P(PtyCopyCut, LeavesNoPartialDestination)
{
    start_big_copy();
    if (HasFatalFailure())
        return;
    int sig = GetParam();
    if (sig == 0)
        ASSERT_EQ(write(master, "\x03", 1), 1);
    else
        kill(pid, sig);
    int code = finish();
    if (copy_done())
        GTEST_SKIP() << "the copy was done before it could be cut short";
    // A signal ends the program by itself once the clean-up is done, so
    // that whoever started it sees which one it was.
    EXPECT_EQ(code, sig == 0 ? 130 : 1000 + sig);
    struct stat st;
    EXPECT_NE(stat((dir + "/out.dat").c_str(), &st), 0) << "partial copy left behind";
    EXPECT_EQ(temporary_files(), "") << "temporary copy left behind";
    EXPECT_EQ(stat((dir + "/big.dat").c_str(), &st), 0);
    expect_terminal_restored();
}

// Every signal that ends a process by default and may come from outside:
// from a user or a shell, the timers, the CPU limit, the real-time ones,
// and the crash signals that a sanitizer leaves alone.
INSTANTIATE_TEST_SUITE_P(Ways, PtyCopyCut,
                         ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX, SIGABRT,
                                           SIGTRAP, SIGSYS),
                         [](const ::testing::TestParamInfo<int> &info) {
                             if (info.param == 0)
                                 return std::string("CtrlC");
                             if (info.param == SIGRTMIN || info.param == SIGRTMAX)
                                 return std::string(info.param == SIGRTMIN ? "RtMin" : "RtMax");
                             const char *name = sigabbrev_np(info.param);
                             return std::string(name ? name : "Sig") +
                                    std::to_string(info.param);
                         });

// After SIGKILL nothing could clean up, yet nothing of the copy is left: it
// had no name.  A hidden temporary that an ended run left (one made where
// the file system has no unnamed files) goes at the next run's read of the
// directory; one of a process that still runs (this test's own number) is
// left alone.
TEST_F(PtyCopy, AKilledCopyLeavesNothing)
{
    start_big_copy();
    if (HasFatalFailure())
        return;
    kill(pid, SIGKILL);
    EXPECT_EQ(finish(), 1000 + SIGKILL);
    if (copy_done())
        GTEST_SKIP() << "the copy was done before it could be cut short";
    EXPECT_EQ(temporary_files(), "") << "the kill left a temporary copy";
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    std::string dead = ".quelm-" + std::to_string(ended) + "-1.tmp";
    ASSERT_TRUE(support::write_whole_file(dir + "/" + dead, "partial copy"));
    std::string live = ".quelm-" + std::to_string(getpid()) + "-7.tmp";
    ASSERT_TRUE(support::write_whole_file(dir + "/" + live, "in use"));
    close(master);
    close(slave);
    master = slave = -1;

    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("x");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(temporary_files(), live + " ");
    struct stat st;
    EXPECT_NE(stat((dir + "/out.dat").c_str(), &st), 0);
}

} // namespace
