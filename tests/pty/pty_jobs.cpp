// Job control on a pseudo-terminal: the program runs as a job of a small
// shell (a session leader that hands the terminal to the job's process
// group and takes it back, and reports every stop), so that the stop
// signals really stop it.  A stop gives the terminal back as it was; a
// continue in the foreground puts raw mode back and shows the line the
// program stood at; in the background the program leaves the terminal
// alone.  ctrl-Z typed at the keyboard is a key.
#include <string>

#include <gtest/gtest.h>

#include "pty_fixture.h"

namespace {

// The shell's side of the test: commands on one pipe ('b' take the
// terminal back, 'f' give it to the job), reports on another, as ints: the
// job's pid once, then the signal of each stop, and 0 for each command
// done.
[[noreturn]] void run_shell(int slave, int commands, int reports,
                            const std::string &dir)
{
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    int go[2];
    if (pipe(go) != 0)
        _exit(97);
    pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        char c;
        close(go[1]);
        close(commands);
        close(reports);
        if (read(go[0], &c, 1) != 1)     // until the job has the terminal
            _exit(96);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(slave);
        if (chdir(dir.c_str()) != 0)
            _exit(99);
        std::string drives = "QUELM_DRIVES=C=" + dir;
        std::string printer = "QUELM_PRINTER=" + dir + "/prn";
        char *envp[] = {drives.data(), printer.data(), (char *)"TERM=xterm", nullptr};
        char *argv[] = {(char *)QUELM_BINARY, nullptr};
        execve(QUELM_BINARY, argv, envp);
        _exit(98);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);            // a shell sets the terminal from the background
    tcsetpgrp(slave, job);
    (void)!write(go[1], "g", 1);
    int pid = (int)job;
    (void)!write(reports, &pid, sizeof pid);
    fcntl(commands, F_SETFL, O_NONBLOCK);
    for (;;) {
        int status;
        pid_t r = waitpid(job, &status, WNOHANG | WUNTRACED);
        if (r == job && WIFSTOPPED(status)) {
            int sig = WSTOPSIG(status);
            (void)!write(reports, &sig, sizeof sig);
        } else if (r == job) {
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        char c;
        if (read(commands, &c, 1) == 1) {
            tcsetpgrp(slave, c == 'b' ? getpgrp() : job);
            int done = 0;
            (void)!write(reports, &done, sizeof done);
        }
        usleep(1000);
    }
}

class PtyJob : public PtyProgram {
protected:
    pid_t shell = -1;
    int commands = -1;
    int reports = -1;
    struct termios raw_mode = {};

    void TearDown() override
    {
        if (pid > 0)
            kill(pid, SIGKILL);
        pid = -1;
        if (shell > 0) {
            kill(shell, SIGKILL);
            waitpid(shell, nullptr, 0);
        }
        if (commands >= 0)
            close(commands);
        if (reports >= 0)
            close(reports);
        PtyProgram::TearDown();
    }

    void start_job(void)
    {
        struct winsize ws = {24, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        int to_shell[2], from_shell[2];
        ASSERT_EQ(pipe(to_shell), 0);
        ASSERT_EQ(pipe(from_shell), 0);
        shell = fork();
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            close(master);
            close(to_shell[1]);
            close(from_shell[0]);
            run_shell(slave, to_shell[0], from_shell[1], dir);
        }
        close(to_shell[0]);
        close(from_shell[1]);
        commands = to_shell[1];
        reports = from_shell[0];
        int job = 0;
        ASSERT_TRUE(report(&job));
        pid = job;
        ASSERT_TRUE(wait_for("[ ]\b\b"));
        ASSERT_TRUE(wait_reading());
        ASSERT_EQ(tcgetattr(slave, &raw_mode), 0);
        ASSERT_EQ(raw_mode.c_lflag & (ECHO | ICANON | ISIG), 0u);
    }

    // The next report of the shell; false when none comes.
    bool report(int *value)
    {
        struct pollfd p = {reports, POLLIN, 0};
        for (int rounds = 0; rounds < 200; rounds++) {
            drain();
            if (poll(&p, 1, 50) > 0)
                return read(reports, value, sizeof *value) == (ssize_t)sizeof *value;
        }
        return false;
    }

    int next_stop(void)
    {
        int sig = 0;
        return report(&sig) ? sig : -1;
    }

    void shell_does(char command)
    {
        ASSERT_EQ(write(commands, &command, 1), 1);
        int done = -1;
        ASSERT_TRUE(report(&done));
        ASSERT_EQ(done, 0);
    }

    int finish_job(void)
    {
        int status = 0;
        EXPECT_EQ(waitpid(shell, &status, 0), shell);
        shell = -1;
        pid = -1;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    }

    void expect_terminal(const struct termios &want)
    {
        struct termios now;
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_iflag, want.c_iflag);
        EXPECT_EQ(now.c_oflag, want.c_oflag);
        EXPECT_EQ(now.c_cflag, want.c_cflag);
        EXPECT_EQ(now.c_lflag, want.c_lflag);
        EXPECT_EQ(memcmp(now.c_cc, want.c_cc, sizeof now.c_cc), 0);
    }

    // The program's current line: what it wrote since its last LF.
    std::string current_line(void)
    {
        size_t lf = output.rfind('\n');
        return lf == std::string::npos ? output : output.substr(lf + 1);
    }
};

// Each stop signal from outside, at the prompt: stopped with the terminal
// as it was, continued with raw mode back and the prompt line shown again.
class PtyStop : public PtyJob, public ::testing::WithParamInterface<int> {};

TEST_P(PtyStop, GivesTheTerminalBackAndTakesItAgainAtTheContinue)
{
    int sig = GetParam();
    start_job();
    std::string line = current_line();
    size_t mark = output.size();
    kill(pid, sig);
    ASSERT_EQ(next_stop(), sig);
    expect_terminal_restored();
    shell_does('b');             // the shell has the terminal meanwhile
    shell_does('f');             // fg
    kill(pid, SIGCONT);
    ASSERT_TRUE(wait_for("\r" + line, mark));
    ASSERT_TRUE(wait_reading());
    expect_terminal(raw_mode);
    EXPECT_EQ(output.substr(mark), "\r" + line);
    type("t");                   // a key at once, without Enter or echo
    ASSERT_TRUE(wait_for("T]agged", mark));
    type("x");
    EXPECT_EQ(finish_job(), 0);
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, PtyStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTSTP   ? "Tstp"
                                                : info.param == SIGTTIN ? "Ttin"
                                                                        : "Ttou");
                         });

// Stopped in the middle of a typed line: the line comes back as typed so
// far, and the typing goes on.
TEST_F(PtyJob, AStopInATypedLineShowsItAgain)
{
    start_job();
    type("j");
    ASSERT_TRUE(wait_for("J]ump to -> "));
    type("fo");
    ASSERT_TRUE(wait_for("J]ump to -> fo"));
    ASSERT_TRUE(wait_reading());
    std::string line = current_line();
    size_t mark = output.size();
    kill(pid, SIGTSTP);
    ASSERT_EQ(next_stop(), SIGTSTP);
    expect_terminal_restored();
    kill(pid, SIGCONT);
    ASSERT_TRUE(wait_for("\r" + line, mark));
    ASSERT_TRUE(wait_reading());
    expect_terminal(raw_mode);
    type("o.c\r");
    ASSERT_TRUE(wait_for("FOO     .C", mark));
    type("x");
    EXPECT_EQ(finish_job(), 0);
    expect_terminal_restored();
}

// bg: continued while the shell keeps the terminal, the program leaves it
// as the shell has it and stops again at its next read (SIGTTIN); fg then
// brings raw mode and the line back.
TEST_F(PtyJob, ContinuedInTheBackgroundItLeavesTheTerminalAlone)
{
    start_job();
    std::string line = current_line();
    size_t mark = output.size();
    kill(pid, SIGTSTP);
    ASSERT_EQ(next_stop(), SIGTSTP);
    shell_does('b');
    kill(pid, SIGCONT);          // bg
    ASSERT_EQ(next_stop(), SIGTTIN);
    expect_terminal_restored();
    drain();
    EXPECT_EQ(output.size(), mark);   // nothing written from the background
    shell_does('f');
    kill(pid, SIGCONT);          // fg
    ASSERT_TRUE(wait_for("\r" + line, mark));
    ASSERT_TRUE(wait_reading());
    expect_terminal(raw_mode);
    type("x");
    EXPECT_EQ(finish_job(), 0);
    expect_terminal_restored();
}

// With a shell that does job control, ctrl-Z with the terminal's own
// signal keys on would stop the program; typed here it is a key.
TEST_F(PtyJob, CtrlZTypedIsAKey)
{
    start_job();
    size_t mark = output.size();
    type("\x1a");
    ASSERT_TRUE(wait_for(std::string(" ] Illegal command\n\r"), mark));
    type("x");
    EXPECT_EQ(finish_job(), 0);
    int ignored;
    EXPECT_FALSE(report(&ignored));      // no stop was reported
    expect_terminal_restored();
}

} // namespace
