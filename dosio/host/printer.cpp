// The printer: bytes go unchanged to the QUELM_PRINTER sink, a file they
// are appended to or "|command" fed on its standard input.  The sink is
// opened at the first byte; one that fails says "Printer not ready" once
// and the printer text is dropped from then on.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_internal.h"

enum { PRINTER_BUFFER = 4096 };
enum { SINK_CLOSED, SINK_OPEN, SINK_FAILED };

static char sink_name[HOST_PATH_MAX] = "quelm.prn";
static int sink_state;
static int sink_fd = -1;
static pid_t sink_child = -1;
static char printer_buffer[PRINTER_BUFFER];
static size_t printer_length;

extern char **environ;

void printer_setup(const char *sink)
{
    printer_close();
    size_t length = strlen(sink);
    if (length >= sizeof sink_name)
        length = sizeof sink_name - 1;
    memcpy(sink_name, sink, length);
    sink_name[length] = '\0';
    sink_state = SINK_CLOSED;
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

static void printer_open(void)
{
    if (sink_name[0] == '|')
        sink_fd = start_command(sink_name + 1);
    else
        sink_fd = open(sink_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC |
                                      O_NOCTTY, 0666);
    if (sink_fd < 0) {
        printer_not_ready();
        return;
    }
    sink_state = SINK_OPEN;
}

// Waits until the command takes more, or until a key comes: a ctrl-C or
// the end of input then ends the program as it would at a prompt, and any
// other key waits in the queue for the program.  giving_up: the program is
// ending anyway; at most a moment is given.
static int wait_for_sink(int giving_up)
{
    struct pollfd fds[2] = {{sink_fd, POLLOUT, 0}, {0, POLLIN, 0}};
    int r = poll(fds, giving_up ? 1 : 2, giving_up ? 200 : -1);
    if (r < 0 && errno == EINTR)
        return 1;
    if (r <= 0)
        return 0;
    if (!giving_up && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        terminal_check_break();
    return 1;
}

static void flush_sink(int giving_up)
{
    size_t done = 0;
    while (sink_state == SINK_OPEN && done < printer_length) {
        ssize_t n = write(sink_fd, printer_buffer + done,
                          printer_length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_for_sink(giving_up))
                continue;
            break;              // ending, and the command takes nothing
        }
        if (n <= 0) {
            printer_not_ready();
            return;
        }
        done += (size_t)n;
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

void dos_printer_out(int c)
{
    char ch = (char)c;
    printer_write(&ch, 1);
}
