// The printer: bytes go unchanged to the QUELM_PRINTER sink, a file they
// are appended to or "|command" fed on its standard input.  The sink is
// opened at the first byte; one that fails says "Printer not ready" once
// and the printer text is dropped from then on.  Nothing about the sink
// may hold up the keyboard: a FIFO without a reader, or whose reader
// stops, is not ready after a second, and a command that stops reading is
// waited for beside standard input.
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_settings.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_printer.h"
#include "dosio/host/host_terminal.h"

enum { PRINTER_BUFFER = 4096 };
enum { SINK_CLOSED, SINK_OPEN, SINK_FAILED };
// How long a FIFO (or a device) may take nothing, at the open or later,
// before it is not ready; and how often the keyboard is looked at while
// its reader is waited for.
enum { SINK_PATIENCE_MS = 1000, READER_LOOK_MS = 20 };

static char sink_name[HOST_PATH_MAX] = "quelm.prn";
static int sink_state;
static int sink_fd = -1;
static pid_t sink_child = -1;
// The open sink is a FIFO or a device, not a file: it may stop taking
// bytes, and may do so for only so long.
static int sink_may_stall;
// The open sink's own file, when it is a regular file: an open descriptor
// keeps its file, so what fstat answered as it was opened stays true.
static int sink_is_file;
static struct stat sink_st;
// The sink's name without its directories, and that of the file it led
// to at the start: the only names (but for links) by which the program
// can open the sink's file.
static char sink_leaf[256];
static char sink_real_leaf[256];
static char printer_buffer[PRINTER_BUFFER];
static size_t printer_length;

extern char **environ;

static void note_sink_leaves(void);

void printer_setup(const char *sink)
{
    printer_close();
    size_t length = strlen(sink);
    if (length >= sizeof sink_name)
        length = sizeof sink_name - 1;
    memcpy(sink_name, sink, length);
    sink_name[length] = '\0';
    sink_state = SINK_CLOSED;
    note_sink_leaves();
}

static void printer_not_ready(void)
{
    // The console is raw: the line end is written as the program writes
    // its own, LF then CR.
    static const char text[] = "Printer not ready\n\r";
    sink_state = SINK_FAILED;
    printer_length = 0;
    if (sink_fd >= 0)
        close(sink_fd);
    sink_fd = -1;
    sink_is_file = 0;
    console_write_own_line(text, sizeof text - 1);
}

// Runs the command with the shell, its standard input the write end kept
// here.  The child gets the default signal handling back, since this
// process ignores SIGPIPE.
static int start_command(const char *command)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char sh[] = "sh", dash_c[] = "-c";
    char *argv[] = {sh, dash_c, (char *)command, nullptr};
    int r = posix_spawn(&sink_child, "/bin/sh", &actions, &attributes, argv,
                        environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[0]);
    if (r != 0) {
        sink_child = -1;
        close(fds[1]);
        return -1;
    }
    // A command that stops reading must hold up the printer only, never
    // the keyboard: the writes wait in poll, beside standard input.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return fds[1];
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits up to ms for a key, and lets a ctrl-C or the end of input end the
// program as it would at a prompt; any other key waits in the queue.
static void watch_keyboard(int ms)
{
    struct pollfd key = {0, POLLIN, 0};
    int watch = terminal_input_watchable();
    if (poll(&key, watch ? 1 : 0, ms) > 0)
        terminal_check_break();
}

// Opens the sink file without waiting: a FIFO without a reader refuses a
// non-blocking open (ENXIO), and is tried again for a while, the keyboard
// watched meanwhile, in case a reader comes.
static int open_sink_file(void)
{
    long long deadline = now_ms() + SINK_PATIENCE_MS;
    for (;;) {
        int fd = open(sink_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC |
                                     O_NOCTTY | O_NONBLOCK, 0666);
        if (fd >= 0 || errno != ENXIO || now_ms() >= deadline)
            return fd;
        watch_keyboard(READER_LOOK_MS);
    }
}

static void printer_open(void)
{
    sink_may_stall = 0;
    if (sink_name[0] == '|') {
        sink_fd = start_command(sink_name + 1);
    } else {
        sink_fd = open_sink_file();
        struct stat st;
        if (sink_fd >= 0 && fstat(sink_fd, &st) == 0) {
            sink_is_file = S_ISREG(st.st_mode);
            sink_st = st;
        }
        if (sink_fd >= 0 && !sink_is_file)
            sink_may_stall = 1;     // writes stay non-blocking
    }
    if (sink_fd < 0) {
        printer_not_ready();
        return;
    }
    sink_state = SINK_OPEN;
}

enum { SINK_WAITED, SINK_GIVEN_UP, SINK_STALLED };

// Waits until the sink takes more, or until a key comes: a ctrl-C or the
// end of input then ends the program as it would at a prompt, and any
// other key waits in the queue for the program.  A command is waited for
// as long as it takes; a FIFO or a device until stalled_since is
// SINK_PATIENCE_MS ago.  giving_up: the program is ending anyway; at most
// a moment is given, and the keyboard is no longer looked at.
static int wait_for_sink(int giving_up, long long stalled_since)
{
    int timeout = -1;
    if (sink_may_stall) {
        long long left = stalled_since + SINK_PATIENCE_MS - now_ms();
        if (left <= 0)
            return SINK_STALLED;
        timeout = (int)left;
    }
    if (giving_up && (timeout < 0 || timeout > 200))
        timeout = 200;
    struct pollfd fds[2] = {{sink_fd, POLLOUT, 0}, {0, POLLIN, 0}};
    int watch = !giving_up && terminal_input_watchable();
    int r = poll(fds, watch ? 2 : 1, timeout);
    if (r < 0 && errno == EINTR)
        return SINK_WAITED;
    if (r < 0)
        return giving_up ? SINK_GIVEN_UP : SINK_STALLED;
    if (r == 0) {
        if (sink_may_stall && now_ms() >= stalled_since + SINK_PATIENCE_MS)
            return SINK_STALLED;
        return giving_up ? SINK_GIVEN_UP : SINK_WAITED;
    }
    if (watch && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        terminal_check_break();
    return SINK_WAITED;
}

static void flush_sink(int giving_up)
{
    size_t done = 0;
    long long stalled_since = -1;   // when the sink last stopped taking bytes
    while (sink_state == SINK_OPEN && done < printer_length) {
        ssize_t n = write(sink_fd, printer_buffer + done,
                          printer_length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (stalled_since < 0)
                stalled_since = now_ms();
            int r = wait_for_sink(giving_up, stalled_since);
            if (r == SINK_WAITED)
                continue;
            if (r == SINK_STALLED)
                printer_not_ready();
            break;              // ending, and the sink takes nothing
        }
        if (n <= 0) {
            printer_not_ready();
            return;
        }
        done += (size_t)n;
        stalled_since = -1;
    }
    printer_length = 0;
}

void printer_flush(void)
{
    flush_sink(0);
}

void printer_write(const void *data, size_t length)
{
    if (sink_state == SINK_FAILED || length == 0)
        return;
    if (sink_state == SINK_CLOSED)
        printer_open();
    const char *p = (const char *)data;
    while (length > 0 && sink_state == SINK_OPEN) {
        if (printer_length == PRINTER_BUFFER)
            printer_flush();
        size_t room = PRINTER_BUFFER - printer_length;
        size_t n = length < room ? length : room;
        memcpy(printer_buffer + printer_length, p, n);
        printer_length += n;
        p += n;
        length -= n;
    }
}

void printer_close(void)
{
    printer_finish(0);
}

// ending: ctrl-C or the end of input ends the program; what the command
// will not take at once is dropped, and it is waited for a moment only.
void printer_finish(int ending)
{
    flush_sink(ending);
    if (sink_fd >= 0)
        close(sink_fd);
    sink_fd = -1;
    sink_is_file = 0;
    if (sink_child > 0) {
        int status = 0;
        pid_t got;
        for (int waited = 0;; waited++) {
            got = waitpid(sink_child, &status, ending ? WNOHANG : 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 0 || waited >= 200)
                break;
            usleep(10000);
        }
        sink_child = -1;
        if (got <= 0)
            return;             // still running: left to finish on its own
        // A command that failed did not print what it was given, even
        // when every byte fitted into the pipe before it ended.
        if (sink_state == SINK_OPEN &&
            !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            printer_not_ready();
            console_flush();
        }
    }
    if (sink_state == SINK_OPEN)
        sink_state = SINK_CLOSED;
}

// The last component of path into out, or "" when it is longer than any
// host name can be.
static void copy_leaf(char *out, size_t size, const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *leaf = slash ? slash + 1 : path;
    size_t length = strlen(leaf);
    if (length >= size)
        length = 0;
    memcpy(out, leaf, length);
    out[length] = '\0';
}

static void note_sink_leaves(void)
{
    copy_leaf(sink_leaf, sizeof sink_leaf, sink_name);
    char real[PATH_MAX];
    sink_real_leaf[0] = '\0';
    if (sink_name[0] != '|' && realpath(sink_name, real) != nullptr)
        copy_leaf(sink_real_leaf, sizeof sink_real_leaf, real);
}

// Whether the entry host (its own lstat in own, its file's fstat in file)
// could be the file the sink's name reaches: an entry of that name in
// whichever directory, or one that is a link, of either kind.
static int may_be_sink_file(const char *host, const struct stat *own,
                            const struct stat *file)
{
    return strcmp(host, sink_leaf) == 0 || strcmp(host, sink_real_leaf) == 0 ||
           S_ISLNK(own->st_mode) || file->st_nlink > 1;
}

long long printer_sink_length(const char *host, const struct stat *own,
                              const struct stat *file)
{
    if (!S_ISREG(file->st_mode) || sink_name[0] == '|')
        return -1;
    struct stat sink;
    if (sink_fd >= 0) {
        if (!sink_is_file)
            return -1;
        sink = sink_st;
    } else if (!may_be_sink_file(host, own, file) ||
               stat(sink_name, &sink) != 0) {
        return -1;
    }
    if (file->st_dev != sink.st_dev || file->st_ino != sink.st_ino)
        return -1;
    return (long long)file->st_size;
}

void dos_printer_out(int c)
{
    char ch = (char)c;
    printer_write(&ch, 1);
}
