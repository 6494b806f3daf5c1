// The real program on a pseudo-terminal: raw keys without echo, PC key
// translation, ctrl-C, and the terminal's own settings back on every way
// out.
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

namespace {

class PtyProgram : public ::testing::Test {
protected:
    std::string dir;
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    std::string output;
    struct termios before = {};

    void SetUp() override
    {
        char pattern[] = "/tmp/quelm_pty_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string file = dir + "/foo.c";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "int x;\n", 7), 7);
        close(fd);
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // controlling: the pty becomes the program's controlling terminal;
    // without it, closing the master is a plain end of input.
    void start(bool controlling, const std::vector<std::string> &extra_env = {},
               int stdout_fd = -1)
    {
        struct winsize ws = {24, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (controlling) {
                setsid();
                ioctl(slave, TIOCSCTTY, 0);
            }
            dup2(slave, 0);
            dup2(stdout_fd >= 0 ? stdout_fd : slave, 1);
            dup2(slave, 2);
            if (stdout_fd >= 0)
                close(stdout_fd);
            close(master);
            close(slave);
            if (chdir(dir.c_str()) != 0)
                _exit(99);
            std::string drives = "QUELM_DRIVES=C=" + dir;
            std::string printer = "QUELM_PRINTER=" + dir + "/prn";
            std::vector<std::string> env = {drives, printer, "TERM=xterm"};
            for (const std::string &e : extra_env)
                env.push_back(e);
            std::vector<char *> envp;
            for (std::string &e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            char *argv[] = {(char *)QUELM_BINARY, nullptr};
            execve(QUELM_BINARY, argv, envp.data());
            _exit(98);
        }
    }

    // Reads the program's output until text has appeared (after `from`) or
    // the program has gone quiet for good; the deadline only guards a hang.
    bool wait_for(const std::string &text, size_t from = 0)
    {
        for (int rounds = 0; rounds < 400; rounds++) {
            if (output.find(text, from) != std::string::npos)
                return true;
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[4096];
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0)
                    return output.find(text, from) != std::string::npos;
                output.append(buffer, (size_t)n);
            }
        }
        return false;
    }

    // Takes whatever output is there now, without waiting for more.
    void drain(void)
    {
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0)
                return;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                return;
            output.append(buffer, (size_t)n);
        }
    }

    // Waits until the program sits in a read of its standard input.
    bool wait_reading(void)
    {
        std::string proc = "/proc/" + std::to_string(pid) + "/syscall";
        for (int rounds = 0; rounds < 400; rounds++) {
            char buffer[64] = {};
            int fd = open(proc.c_str(), O_RDONLY);
            if (fd >= 0) {
                ssize_t n = read(fd, buffer, sizeof buffer - 1);
                close(fd);
                if (n > 0 && strncmp(buffer, "0 0x0 ", 6) == 0)
                    return true;
            }
            drain();
            usleep(1000);
        }
        return false;
    }

    void type(const std::string &keys)
    {
        ASSERT_TRUE(wait_reading());
        ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    }

    int finish(void)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        pid = -1;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    void expect_terminal_restored(void)
    {
        struct termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    }

    // Occurrences of text in the output after position from.
    int count(const std::string &text, size_t from = 0)
    {
        int n = 0;
        for (size_t at = output.find(text, from); at != std::string::npos;
             at = output.find(text, at + 1))
            n++;
        return n;
    }
};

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
    EXPECT_EQ(code, 128 + SIGTERM);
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

// A copy cut short, by ctrl-C or by a signal, leaves no partial file under
// the destination's name.
class PtyCopyCut : public PtyProgram,
                   public ::testing::WithParamInterface<int> {};

TEST_P(PtyCopyCut, LeavesNoPartialDestination)
{
    std::string big = dir + "/big.dat";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1LL << 30), 0);      // sparse: nothing on disk
    close(fd);
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("-c");
    ASSERT_TRUE(wait_for("to file -> "));
    type("OUT.DAT\r");
    std::string out = dir + "/out.dat";
    struct stat st;
    for (int i = 0; i < 5000 && stat(out.c_str(), &st) != 0; i++)
        usleep(1000);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    int sig = GetParam();
    if (sig == 0)
        ASSERT_EQ(write(master, "\x03", 1), 1);
    else
        kill(pid, sig);
    int code = finish();
    if (stat(out.c_str(), &st) == 0 && st.st_size == (1LL << 30))
        GTEST_SKIP() << "the copy was done before it could be cut short";
    EXPECT_EQ(code, sig == 0 ? 130 : 128 + sig);
    EXPECT_NE(stat(out.c_str(), &st), 0) << "partial copy left behind";
    EXPECT_EQ(stat(big.c_str(), &st), 0);
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Ways, PtyCopyCut,
                         ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGQUIT));

} // namespace
