// The end-to-end rig: temporary trees and runs of the real binary over
// pipes, keys sent only when the program waits for one.
#include "e2e/e2e_rig.h"
#include "support/dates.h"
#include "support/temp_dir.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef QUELM_BINARY
// Runs a command-line program for a test in a throwaway directory and records its output, exit
// status and printer file. A test first fills a temp_tree, then passes it with run_options to
// run_quelm, which forks the child and loops: drain output, check for exit, check the deadline,
// and feed one key if the child is blocked reading input. That last check works from outside, by
// reading the child's state under Linux's /proc. The tree must outlive the run, since its
// destructor deletes the directories the child works in.
#define QUELM_BINARY "quelm"
#endif

namespace e2e {

// timegm reads the fields as UTC whatever the test machine's zone is, which agrees with the TZ=UTC
// given to the child.
time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = support::calendar(year, month, day, hour, minute, second);
    return timegm(&t);
}

// ---- the temporary tree --------------------------------------------------------

static void fail_hard(const char *what, const std::string &path)
{
    // The message takes its reason from errno, so call this straight after the failing call,
    // before anything else can change errno.
    std::fprintf(stderr, "e2e rig: %s '%s': %s\n", what, path.c_str(), std::strerror(errno));
    std::abort();
}

temp_tree::temp_tree()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string prefix = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelm-e2e-";
    base_ = support::make_temp_dir(prefix);
    if (base_.empty())
        fail_hard("cannot make", prefix + "XXXXXX");
    // The child's tree sits one level below base_, so printer.out and other files a test puts in
    // base_ do not show up in listing().
    root_ = base_ + "/c";
    if (mkdir(root_.c_str(), 0755) != 0)
        fail_hard("cannot make", root_);
}

temp_tree::~temp_tree()
{
    support::remove_tree(base_);
}

std::string temp_tree::path(const std::string &relative) const
{
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void temp_tree::add_dir(const std::string &relative)
{
    std::string so_far = root_;
    size_t start = 0;
    while (start <= relative.size()) {
        // Each pass makes one level: for "a/b", start 0 finds the slash at 1 and makes "a", start
        // 2 finds none and makes "a/b", and start 4 is past the size 3 and ends the loop.
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        // Empty parts, from a leading or doubled slash or an empty path, make no directory.
        if (slash > start) {
            so_far += "/" + relative.substr(start, slash - start);
            // A level that is already there is accepted, so several files can be added below the
            // same directory.
            if (mkdir(so_far.c_str(), 0755) != 0 && errno != EEXIST)
                fail_hard("cannot make", so_far);
        }
        start = slash + 1;
    }
}

void temp_tree::add_file(const std::string &relative, const std::string &contents,
                         time_t mtime)
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos)
        add_dir(relative.substr(0, slash));
    std::string full = path(relative);
    if (!support::write_whole_file(full, contents))
        fail_hard("cannot write", full);
    // The time is set after the contents are written, because the write itself would move it.
    // Access and modification time get the same value.
    struct timespec times[2];
    times[0].tv_sec = mtime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, full.c_str(), times, 0) != 0)
        fail_hard("cannot set the time of", full);
}

int temp_tree::exists(const std::string &relative) const
{
    struct stat st;
    // lstat looks at the entry itself, so a link counts as existing even when its target is gone.
    return lstat(path(relative).c_str(), &st) == 0;
}

// A file that is not there reads as empty.
static std::string read_whole(const std::string &path)
{
    std::string out;
    support::read_whole_file(path, &out);
    return out;
}

std::string temp_tree::read(const std::string &relative) const
{
    return read_whole(path(relative));
}

time_t temp_tree::mtime(const std::string &relative) const
{
    struct stat st;
    // Unlike exists(), this follows a link and answers for its target; a failure gives -1.
    if (stat(path(relative).c_str(), &st) != 0)
        return (time_t)-1;
    return st.st_mtime;
}

static void list_below(const std::string &dir, const std::string &prefix,
                       std::vector<std::string> *out)
{
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened adds no entries below its own name, and the listing goes
    // on.
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string full = dir + "/" + e->d_name;
        struct stat st;
        // lstat keeps a link to a directory from being entered: it is listed as a plain name
        // without the final slash, and a link that points upwards cannot cause endless recursion.
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out->push_back(prefix + e->d_name + "/");
            list_below(full, prefix + e->d_name + "/", out);
        } else {
            out->push_back(prefix + e->d_name);
        }
    }
    closedir(d);
}

std::string temp_tree::listing() const
{
    std::vector<std::string> entries;
    list_below(root_, "", &entries);
    // readdir gives names in no fixed order; sorting lets tests compare the listing with a fixed
    // string.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string &e : entries)
        out += e + "\n";
    return out;
}

// ---- waiting for a key ------------------------------------------------------------

static long long now_ms(void)
{
    struct timespec t;
    // The monotonic clock keeps deadlines right when the system time is changed during a run.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static std::string read_small_file(const std::string &path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return out;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        out.assign(buffer, (size_t)n);
    close(fd);
    return out;
}

// Reads bytes of the child's memory; 0 when it cannot.
static int peek(pid_t pid, unsigned long address, void *out, size_t size)
{
    if (address == 0)
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/mem", (int)pid);
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    // A partial read counts as failure, so callers do not judge a half-filled structure.
    ssize_t n = pread(fd, out, size, (off_t)address);
    close(fd);
    return n == (ssize_t)size;
}

// A timeout argument that lets the call sleep: none (wait for ever) or a
// non-zero one.  Unreadable counts as sleeping.
static int timespec_sleeps(pid_t pid, unsigned long address)
{
    if (address == 0)
        return 1;
    struct timespec t;
    if (!peek(pid, address, &t, sizeof t))
        return 1;
    return t.tv_sec != 0 || t.tv_nsec != 0;
}

static int timeval_sleeps(pid_t pid, unsigned long address)
{
    if (address == 0)
        return 1;
    struct timeval t;
    if (!peek(pid, address, &t, sizeof t))
        return 1;
    return t.tv_sec != 0 || t.tv_usec != 0;
}

static int pollfds_watch_stdin(pid_t pid, unsigned long address, unsigned long count)
{
    // The upper limit is the size of the local array; a larger set is reported as not watching
    // stdin.
    if (count == 0 || count > 64)
        return 0;
    struct pollfd fds[64];
    // Unreadable memory counts as watching, as it does in the timeout checks.
    if (!peek(pid, address, fds, count * sizeof fds[0]))
        return 1;
    for (unsigned long i = 0; i < count; i++)
        if (fds[i].fd == 0 && (fds[i].events & POLLIN))
            return 1;
    return 0;
}

static int fdset_has_stdin(pid_t pid, unsigned long nfds, unsigned long address)
{
    if (nfds == 0 || address == 0)
        return 0;
    unsigned char first;
    if (!peek(pid, address, &first, 1))
        return 1;
    // On a little-endian machine, descriptor 0 is the lowest bit of the set's first byte, so one
    // byte is enough.
    return first & 1;
}

// The syscall line as it stands when the child is blocked in a key wait,
// else "".
static std::string key_wait_state(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", (int)pid);
    std::string line = read_small_file(path);
    long nr = -1;
    unsigned long a[6] = {0, 0, 0, 0, 0, 0};
    // A blocked call shows its number and six arguments, hence seven conversions. A process that
    // is running shows a word instead of a number, and one blocked outside a system call has too
    // few fields; both yield "".
    if (std::sscanf(line.c_str(), "%ld %lx %lx %lx %lx %lx %lx", &nr, &a[0], &a[1], &a[2],
                    &a[3], &a[4], &a[5]) != 7)
        return "";
    int waits = 0;
    if (nr == SYS_read)
        waits = a[0] == 0;
#ifdef SYS_poll
    else if (nr == SYS_poll)
        waits = (int)a[2] != 0 && pollfds_watch_stdin(pid, a[0], a[1]);
#endif
    else if (nr == SYS_ppoll)
        waits = timespec_sleeps(pid, a[2]) && pollfds_watch_stdin(pid, a[0], a[1]);
#ifdef SYS_select
    else if (nr == SYS_select)
        waits = timeval_sleeps(pid, a[4]) && fdset_has_stdin(pid, a[0], a[1]);
#endif
    else if (nr == SYS_pselect6)
        waits = timespec_sleeps(pid, a[4]) && fdset_has_stdin(pid, a[0], a[1]);
    (void)timeval_sleeps;
    // The whole line is returned, not just a yes, so that waits_for_key can compare two looks,
    // including the stack and instruction pointers.
    return waits ? line : "";
}

static int sleeping(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    std::string stat = read_small_file(path);
    // The command name stands in parentheses and may itself contain spaces or ")", so the search
    // is from the end. In "12 (a) b) S 1" the last ")" is followed by a space and then the state
    // letter, two places on.
    size_t close_paren = stat.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < stat.size() &&
           stat[close_paren + 2] == 'S';
}

// Blocked in a key wait: the same wait seen twice, a moment apart, with
// the process asleep in it.
static int waits_for_key(pid_t pid)
{
    std::string first = key_wait_state(pid);
    if (first.empty() || !sleeping(pid))
        return 0;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
    // The second look, 2 ms later, weeds out a child that was only passing through the call, for
    // instance one just about to pick up its input.
    return key_wait_state(pid) == first && sleeping(pid);
}

static int pipe_empty(int fd)
{
    // The count covers bytes the child has not read yet. While a key is still in the pipe the
    // child may look blocked although it is about to wake, and a second key would go too early.
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0)
        return 1;
    return pending == 0;
}

// ---- running the binary --------------------------------------------------------------

static std::vector<std::string> environment(const temp_tree &tree, const run_options &options)
{
    // The child gets exactly this list and inherits nothing from the test's own environment, so
    // results do not depend on who runs the tests.
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "TZ=UTC",
        "LANG=C",
        "HOME=" + tree.base(),
        "QUELM_PRINTER=" + tree.base() + "/printer.out",
    };
    for (const std::string &entry : options.env) {
        // An entry replaces the default of the same name. One without "=" takes its whole text as
        // the name and only removes it: "TZ" unsets the variable, "TZ=" sets it empty.
        std::string name = entry.substr(0, entry.find('='));
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&name](const std::string &e) {
                                     // The comparison includes the "=", so "HOME" does not remove
                                     // a variable whose name merely begins with HOME.
                                     return e.compare(0, name.size() + 1, name + "=") == 0;
                                 }),
                  env.end());
        if (entry.find('=') != std::string::npos)
            env.push_back(entry);
    }
    return env;
}

// Needs a non-blocking descriptor, or the loop would hang once the pipe is empty. Setting *fd to
// -1 at the end of the stream tells run_quelm that this pipe is finished.
static void drain(int *fd, std::string *into)
{
    if (*fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n > 0) {
            into->append(buffer, (size_t)n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        close(*fd);   // end of file or a real error
        *fd = -1;
        return;
    }
}

static void send_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Writing to a child that has gone gives EPIPE, as SIGPIPE is ignored; the rest is dropped
        // and the run loop then notices the exit.
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

run_result run_quelm(const temp_tree &tree, const run_options &options)
{
    run_result result;
    // The setting stays in force for the whole test process, and since ignored signals stay
    // ignored across execve, the child starts with it too.
    std::signal(SIGPIPE, SIG_IGN);   // a child that is gone must not end the test

    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        result.err = "e2e rig: pipe failed";
        return result;
    }
    std::vector<std::string> env = environment(tree, options);
    std::vector<std::string> args = {options.binary.empty() ? QUELM_BINARY : options.binary};
    args.insert(args.end(), options.args.begin(), options.args.end());
    // These pointers lead into the strings of args and env, so neither vector may change between
    // here and execve.
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = options.cwd.empty() ? tree.root() : options.cwd;

    pid_t pid = fork();
    if (pid < 0) {
        result.err = "e2e rig: fork failed";
        return result;
    }
    if (pid == 0) {
        // Both sides call setpgid, so the group exists whichever process runs first. Commands the
        // child starts join the group and can be killed with it.
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Closes the inherited pipe ends as well. With its own copy of in[1] open, the child would
        // never see the end of its input; a FIFO reader opened by a test is likewise kept out of
        // the child.
        for (int fd = 3; fd < 1024; fd++)
            close(fd);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. 127 marks that and 126 a failed chdir; _exit avoids
        // flushing stdio buffers copied from the parent.
        _exit(127);
    }
    setpgid(pid, pid);
    close(in[0]);
    // While the parent held its own copies of the write ends, reading out and err would never
    // reach the end of file.
    close(out[1]);
    close(err[1]);
    int to_child = in[1];
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    int out_fd = out[0], err_fd = err[0];

    // These bytes go in before any key wait is looked for and are not counted in keys_sent.
    send_all(to_child, options.type_ahead);

    long long deadline = now_ms() + options.timeout_ms;
    int status = 0;
    int exited = 0;
    while (!exited) {
        // Draining comes first in each pass, because a child stuck on a full output pipe would
        // never get as far as asking for a key.
        drain(&out_fd, &result.out);
        drain(&err_fd, &result.err);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = 1;
            break;
        }
        if (now_ms() > deadline) {
            // The negative number addresses the whole group, so a printer command still running
            // dies too. The waitpid after it reaps the child, and exit_code then normally reads
            // 137, 128 plus signal 9.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timed_out = 1;
            exited = 1;
            break;
        }
        // The cheap tests come first; waits_for_key reads /proc and may sleep for 2 ms.
        if (to_child >= 0 && pipe_empty(to_child) && waits_for_key(pid)) {
            // The hook also runs at the wait where no key is left, just before the input is
            // closed; its first argument then equals keys.size().
            if (options.before_key)
                options.before_key(result.keys_sent, (int)pid);
            if (result.keys_sent < options.keys.size()) {
                send_all(to_child, options.keys.substr(result.keys_sent, 1));
                result.keys_sent++;
            } else {
                // Out of keys, so the child gets the end of its input at this wait. The -1 keeps
                // the branch from running again.
                close(to_child);
                to_child = -1;
                result.input_closed = 1;
            }
            continue;
        }
        struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        // Sleeps until output comes, for 1 ms at most, which sets the pace of the checks while the
        // child is busy. poll skips a descriptor that is already -1.
        poll(fds, 2, 1);
    }
    // What the child wrote before it ended is still in the pipes; a
    // printer command it started may hold them a little longer.
    while ((out_fd >= 0 || err_fd >= 0) && now_ms() <= deadline + 2000) {
        // The limit counts from the deadline, not from the exit: with timeout_ms 20000, a command
        // that keeps a pipe open can hold this loop until 22 seconds after the start.
        drain(&out_fd, &result.out);
        drain(&err_fd, &result.err);
        struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        poll(fds, 2, 10);
    }
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    if (to_child >= 0)
        close(to_child);

    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    // Read after the child has been reaped. When options.env points QUELM_PRINTER elsewhere, this
    // file is normally absent and the result is empty.
    result.printer = read_whole(tree.base() + "/printer.out");
    return result;
}

std::string visible(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case 0x1B: out += "\\e"; break;
        // Doubling the backslash keeps a printed backslash followed by "n" distinct from a real
        // newline.
        case '\\': out += "\\\\"; break;
        default:
            // c is unsigned, so high bytes compare as 0x80 and up and print as two digits: 0xE9
            // becomes \xE9, and ctrl-C becomes \x03.
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}

bool run_as_user(const temp_tree &tree, run_options *o)
{
    // Without root the tests already run as an ordinary user, so the options stay untouched and
    // the answer is yes.
    if (geteuid() != 0)
        return true;
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return false;
    o->binary = "/usr/bin/setpriv";
    // This replaces any arguments already in o, so add others after this call. setpriv changes the
    // user and then executes the program in the same process, so the pid that run_quelm watches
    // stays valid.
    o->args = {"--reuid=65534", "--regid=65534", "--clear-groups", QUELM_BINARY};
    chmod(tree.base().c_str(), 0755);
    chmod(tree.root().c_str(), 0755);
    // Only the root directory itself changes owner. Files the test adds keep the test's own user,
    // which lets a test set up files the program does not own.
    return chown(tree.root().c_str(), 65534, 65534) == 0;
}

} // namespace e2e
