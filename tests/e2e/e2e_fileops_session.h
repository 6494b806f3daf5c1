// One run of the real quelm binary with its standard input and output on
// pipes, for the file operation tests.  Keys are written only once the
// program has printed the text it shows just before it reads them: keys
// written early would be seen by the key poll of a running copy and taken
// as the key that stops it.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/text.h"

namespace fileops_e2e {

using support::pattern_bytes;

inline const std::string PROMPT = "[ ]\b\b";

class Session {
public:
    // env: NAME=VALUE settings added to the environment; file_size_limit:
    // RLIMIT_FSIZE in bytes (0 for none); ignored: signals the program
    // starts with ignored, as nohup or a shell leaves them.
    Session(const std::string &cwd, const std::vector<std::string> &env,
            long file_size_limit = 0, const std::vector<int> &ignored = {})
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(in[1]);
            close(out[0]);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            for (const std::string &e : env)
                putenv(strdup(e.c_str()));
            if (file_size_limit > 0) {
                struct rlimit limit = {(rlim_t)file_size_limit, (rlim_t)file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_IGN);
            }
            for (int sig : ignored)
                signal(sig, SIG_IGN);
            execl(QUELM_BINARY, "quelm", (char *)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }

    ~Session()
    {
        if (to_ >= 0)
            close(to_);
        if (from_ >= 0)
            close(from_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads until text appears after what earlier waits consumed; answers
    // the output from there up to the end of text ("" on a timeout or when
    // the program ended first).
    std::string wait_for(const std::string &text, int timeout_ms = 30000)
    {
        for (;;) {
            size_t at = seen_.find(text, mark_);
            if (at != std::string::npos) {
                std::string piece = seen_.substr(mark_, at + text.size() - mark_);
                mark_ = at + text.size();
                return piece;
            }
            struct pollfd p = {from_, POLLIN, 0};
            int r = poll(&p, 1, timeout_ms);
            if (r <= 0) {
                ADD_FAILURE() << "timed out waiting for '" << text << "'; output so far:\n"
                              << seen_.substr(mark_);
                return "";
            }
            char buffer[65536];
            ssize_t n = read(from_, buffer, sizeof buffer);
            if (n <= 0) {
                ADD_FAILURE() << "quelm ended while waiting for '" << text << "'; output:\n"
                              << seen_.substr(mark_);
                return "";
            }
            take(buffer, (size_t)n);
        }
    }

    void send(const std::string &keys)
    {
        ssize_t n = write(to_, keys.data(), keys.size());
        EXPECT_EQ((ssize_t)keys.size(), n);
    }

    // A command's keys and then the next command prompt: answers the
    // output in between.
    std::string command(const std::string &keys)
    {
        send(keys);
        return wait_for(PROMPT);
    }

    // Sends X, reads to the end; answers the exit status (-1 when killed).
    int finish(void)
    {
        send("x");
        return wait_end();
    }

    // Reads to the end without sending anything; answers as finish does.
    int wait_end(void)
    {
        char buffer[65536];
        for (;;) {
            struct pollfd p = {from_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0)
                break;
            ssize_t n = read(from_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            take(buffer, (size_t)n);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        status_ = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The wait status that finish found.
    int status(void) const { return status_; }

    const std::string &output(void) const { return seen_; }

    // Fills the pipe of the program's standard output with NUL bytes, so
    // that the program stops in its next console flush until a wait_for
    // reads again: a gate that holds it at a point of its own choosing, with
    // no timing.  The console is flushed at the first look at the keys of a
    // copy, after its temporary file is made.  Call while the program waits
    // for a key with its output read.  false when the pipe cannot be filled.
    bool hold_output(void)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", from_);
        // A description of its own, so that the program's end stays blocking.
        int fd = open(path, O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        char zeros[4096] = {};
        size_t size = sizeof zeros;
        for (;;) {
            ssize_t n = write(fd, zeros, size);
            if (n > 0) {
                filler_ += (size_t)n;
                continue;
            }
            if (n < 0 && errno == EAGAIN && size > 1) {
                size = 1;            // the last few bytes of a page
                continue;
            }
            break;
        }
        close(fd);
        return filler_ > 0;
    }

    pid_t pid(void) const { return pid_; }

private:
    // Output read, without the NUL bytes that hold_output put before it.
    void take(const char *bytes, size_t n)
    {
        for (size_t i = 0; i < n; i++) {
            if (bytes[i] == '\0' && filler_ > 0)
                filler_--;
            else
                seen_.push_back(bytes[i]);
        }
    }

    size_t filler_ = 0;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string seen_;
    size_t mark_ = 0;
};

// A fresh directory tree under /tmp for one test, removed afterwards.
class TempTree : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        root = support::make_temp_dir("/tmp/quelm_e2e_fileops_");
        ASSERT_FALSE(root.empty());
    }

    void TearDown() override
    {
        for (const std::string &m : mounts)
            umount_quietly(m);
        ASSERT_TRUE(support::remove_tree(root));
    }

    std::string path(const std::string &relative) const { return root + "/" + relative; }

    void make_dir(const std::string &relative)
    {
        ASSERT_EQ(0, mkdir(path(relative).c_str(), 0755)) << relative;
    }

    void make_file(const std::string &relative, const std::string &data, mode_t mode = 0644)
    {
        std::string p = path(relative);
        ASSERT_TRUE(support::write_whole_file(p, data)) << relative;
        ASSERT_EQ(0, chmod(p.c_str(), mode));
    }

    std::string data_of(const std::string &relative) const
    {
        std::string data;
        return support::read_whole_file(path(relative), &data) ? data : "<missing>";
    }

    bool exists(const std::string &relative) const
    {
        struct stat st;
        return lstat(path(relative).c_str(), &st) == 0;
    }

    // Entries of a directory, sorted, one name per line.
    std::string listing(const std::string &relative) const
    {
        std::string command = "ls -A '" + path(relative) + "'";
        FILE *f = popen(command.c_str(), "r");
        std::string out;
        char buffer[512];
        while (f && fgets(buffer, sizeof buffer, f))
            out += buffer;
        if (f)
            pclose(f);
        return out;
    }

    // A small tmpfs over a directory of the tree, when this machine lets
    // the tests mount one.
    bool mount_tmpfs(const std::string &relative, const char *size)
    {
        std::string command = "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" +
                              path(relative) + "' 2>/dev/null";
        if (system(command.c_str()) != 0)
            return false;
        mounts.push_back(path(relative));
        return true;
    }

    static void umount_quietly(const std::string &where)
    {
        std::string command = "umount '" + where + "' 2>/dev/null";
        (void)!system(command.c_str());
    }

    std::vector<std::string> mounts;
};

}  // namespace fileops_e2e
