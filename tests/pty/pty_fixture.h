// A fixture that runs the real program on a pseudo-terminal: keys typed
// only while it waits in a read of its input, its output collected, and
// the terminal's settings compared with what they were before.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/text.h"

class PtyProgram : public ::testing::Test {
protected:
    std::string dir;
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    std::string output;
    struct termios before = {};
    // Input flags set on the terminal before the program starts.
    tcflag_t initial_iflag = 0;
    // The program's arguments, after argv[0].
    std::vector<std::string> arguments;

    void SetUp() override
    {
        dir = support::make_temp_dir("/tmp/quelm_pty_");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(support::write_whole_file(dir + "/foo.c", "int x;\n"));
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
        ASSERT_TRUE(support::remove_tree(dir));
    }

    // controlling: the pty becomes the program's controlling terminal;
    // without it, closing the master is a plain end of input.
    void start(bool controlling, const std::vector<std::string> &extra_env = {},
               int stdout_fd = -1)
    {
        struct winsize ws = {24, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        if (initial_iflag) {
            struct termios t;
            ASSERT_EQ(tcgetattr(slave, &t), 0);
            t.c_iflag |= initial_iflag;
            ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        }
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A signal that dumps core (QUIT, XCPU, ABRT) leaves no core
            // file in the test's directory.
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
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
            // extra_env comes first, so that it overrides a default:
            // getenv takes the first entry of a name.
            std::vector<std::string> env = extra_env;
            for (const std::string &e : {drives, printer, std::string("TERM=xterm")})
                env.push_back(e);
            std::vector<char *> envp;
            for (std::string &e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<char *> argv = {(char *)QUELM_BINARY};
            for (std::string &a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(QUELM_BINARY, argv.data(), envp.data());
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
