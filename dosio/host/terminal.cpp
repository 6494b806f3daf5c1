// The terminal and the keyboard.  On a terminal the input is put in raw
// mode and the escape sequences of function and cursor keys become the PC's
// 00h + scan code; from a pipe every byte is one key.  ctrl-C and the end
// of input end the program as DOS does, and the terminal's own settings come
// back on every way out, signals included.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_printer.h"
#include "dosio/host/host_terminal.h"
#include "dosio/line_edit.h"

enum {
    ESC_DELAY_MS = 50,           // a lone ESC is an ESC after this long
    EXIT_BREAK = 130,
    KEY_QUEUE = 64,
    RAW_BUFFER = 256,
    // Marks the second byte of a two-byte key in the queue, so that a scan
    // code 03h is never taken for ctrl-C.
    SCAN_CODE = 0x100,
};

static int input_is_terminal;
static struct termios saved_termios;
static struct termios raw_termios;
static volatile sig_atomic_t termios_saved;
// Raw mode is the program's: set while it runs, cleared once the terminal
// is given back for good.
static volatile sig_atomic_t raw_in_force;
// A stop signal stopped the program; once it runs again in the foreground
// its line is shown again.
static volatile sig_atomic_t stopped_by_signal;
static volatile sig_atomic_t show_again;
static int erase_char = -1;

static unsigned char raw[RAW_BUFFER];
static int raw_start, raw_end;
static int input_ended;
static long long escape_seen_at;     // when an unfinished sequence began

static int key_queue[KEY_QUEUE];
static int queue_head, queue_count;
static long long last_look;

// The viewer and the hex dump poll after every byte, and reading the clock
// costs more than showing the byte.  Polls in quick succession therefore
// read it only every so often: each time a run of polls proves quick, the
// next run may be twice as long, up to POLL_STRIDE_MAX; a slow run, or any
// key read, goes back to reading it on every poll.  A run is only let
// grow after one that took under POLL_QUICK_NS, so the longest (4096
// polls of the viewer, a few microseconds) stays far inside the time a
// waiting key may wait.
enum { POLL_STRIDE_MAX = 4095 };
static const long long POLL_QUICK_NS = 100000;
static int poll_stride, polls_to_skip;
static long long last_poll_clock;

static long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Long work of the host (a file read, written or copied by the kernel)
// looks at the input itself every so often, so that ctrl-C ends it within
// a fraction of a second even where the program never polls (a CRC, a
// read-back).  Its clock starts with the first step after the program last
// looked at the input itself, not at that look: a program that polls
// often, or work that is soon done, never meets it.  The coarse clock is
// read once a step, a few nanoseconds.  Only the program's own input is
// watched (once terminal_setup has run): the layer's tests read files
// with an input that is not theirs.
static const long long BREAK_WATCH_NS = 50LL * 1000 * 1000;
static int watch_enabled;
static int watch_running;
static long long watch_since;

static long long coarse_now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// ---- the terminal ------------------------------------------------------------

// Sets the terminal, again when a stop or continue signal broke in.
static void set_terminal(int when, const struct termios *mode)
{
    while (tcsetattr(0, when, mode) != 0 && errno == EINTR)
        continue;
}

void terminal_restore(void)
{
    raw_in_force = 0;
    if (termios_saved)
        set_terminal(TCSADRAIN, &saved_termios);
}

// The signals whose default action ends the process and that come from
// outside it: a user, a shell, a timer or a resource limit.  Each is caught
// so that a copy under way leaves no file and the terminal comes back, and
// the process then ends by that same signal, so that whoever started it
// sees how it ended.  The file services hold the same set while a file is
// made and noted (host_held_signals).  SIGPIPE and SIGXFSZ are ignored
// instead: a closed output or a file size limit is a write that fails.
static const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The faults of the program itself.  The clean-up runs for them too, but
// only where nobody else (a sanitizer, a debugger's runtime) handles them,
// and the fault then ends the process as it would have, core dump and all.
static const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                    SIGABRT, SIGSYS, SIGTRAP};

// The crash signals that may as well be sent from outside (kill -TRAP):
// held with the ending ones while a file is made and noted, or one sent
// just then would leave the file unknown to the clean-up.  Holding them
// is harmless: abort() unblocks SIGABRT itself, and a trap the program
// itself raises while one is held ends it by the default action.
static const int sendable_crash_signals[] = {SIGABRT, SIGSYS, SIGTRAP};

void host_ending_signals(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : ending_signals)
        sigaddset(set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        sigaddset(set, sig);
}

void host_held_signals(sigset_t *set)
{
    host_ending_signals(set);
    for (int sig : sendable_crash_signals)
        sigaddset(set, sig);
}

// The terminal may be set back from a handler: the program has it in raw
// mode and is not in the background, where the shell owns it (a program
// on a terminal that is not its controlling one has no background).
static int terminal_is_ours(void)
{
    if (!termios_saved || !raw_in_force)
        return 0;
    pid_t owner = tcgetpgrp(0);
    return owner == getpgrp() || (owner < 0 && errno == ENOTTY);
}

// Unfinished files deleted and the terminal set back.  Only
// async-signal-safe calls here.
static void clean_up_for_signal(void)
{
    files_remove_unfinished();
    if (terminal_is_ours())
        tcsetattr(0, TCSANOW, &saved_termios);
    raw_in_force = 0;
}

// Takes sig's default action now, as if it had never been caught: sig is
// unblocked (a handler runs with it blocked) and raised.  Answers only
// when that action lets the process go on (a stop, once continued), with
// sig blocked again.
static void take_default_action(int sig)
{
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(sig, &plain, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig);
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

// Ends the process by sig, as if it had never been caught.
static void end_by_signal(int sig)
{
    take_default_action(sig);
    _exit(128 + sig);            // not reached
}

static void on_ending_signal(int sig)
{
    clean_up_for_signal();
    end_by_signal(sig);
}

// A fault of the processor comes back when the handler returns, now with
// the default action (SA_RESETHAND), and ends the process at the faulting
// instruction; any other crash signal, or one sent, is raised again.
static void on_crash_signal(int sig, siginfo_t *info, void *context)
{
    (void)context;
    clean_up_for_signal();
    int fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE ||
                sig == SIGILL;
    if (fault && info && info->si_code > 0)
        return;
    end_by_signal(sig);
}

// A signal that is ignored on entry (nohup's SIGHUP, the SIGINT of a job
// started with '&' by a shell without job control) stays ignored, and one
// that something in the process already handles keeps its handler.
static int default_action(const struct sigaction *old)
{
    return !(old->sa_flags & SA_SIGINFO) && old->sa_handler == SIG_DFL;
}

// Sets the handler and learns what was there in one call, and puts back
// what was there when it was not the default action.  The caller holds
// the signal meanwhile, so that none is caught that should not be: one
// that came to an ignored signal is dropped as it is put back.
static void catch_unless_taken(int sig, const struct sigaction *action)
{
    struct sigaction old;
    if (sigaction(sig, action, &old) == 0 && !default_action(&old))
        sigaction(sig, &old, nullptr);
}

static void catch_ending_signals(void)
{
    sigset_t ending, all, before;
    host_ending_signals(&ending);
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_ending_signal;
    sigfillset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; sig++)
        if (sigismember(&ending, sig) == 1)
            catch_unless_taken(sig, &action);

    struct sigaction crash;
    memset(&crash, 0, sizeof crash);
    crash.sa_sigaction = on_crash_signal;
    crash.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigfillset(&crash.sa_mask);
    for (int sig : crash_signals)
        catch_unless_taken(sig, &crash);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Only the foreground may set the terminal: a program in the background
// that did would change it under the shell.
static int in_foreground(void)
{
    return tcgetpgrp(0) == getpgrp();
}

static struct sigaction stop_action;

// SIGTSTP, SIGTTIN, SIGTTOU: the terminal is given back as it was, and the
// program stops as the signal would have stopped it; it goes on from here
// when continued.  Only async-signal-safe calls here.
static void on_stop(int sig)
{
    int saved_errno = errno;
    if (raw_in_force && in_foreground())
        tcsetattr(0, TCSANOW, &saved_termios);
    stopped_by_signal = 1;
    take_default_action(sig);    // stopped here until SIGCONT
    sigaction(sig, &stop_action, nullptr);
    errno = saved_errno;
}

// SIGCONT: raw mode back, when the program runs in the foreground; in the
// background the terminal is left alone until a read from it stops the
// program again (SIGTTIN) and it is brought to the foreground.
static void on_continue(int sig)
{
    (void)sig;
    int saved_errno = errno;
    if (raw_in_force && in_foreground()) {
        tcsetattr(0, TCSANOW, &raw_termios);
        if (stopped_by_signal) {
            stopped_by_signal = 0;
            show_again = 1;
        }
    }
    errno = saved_errno;
}

// A stop signal that is ignored on entry (a shell without job control) is
// left ignored.  No SA_RESTART: a blocking read of a key returns, so that
// the line is shown again at once.
static void catch_stops(void)
{
    memset(&stop_action, 0, sizeof stop_action);
    stop_action.sa_handler = on_stop;
    sigfillset(&stop_action.sa_mask);
    // Set and learned in one call each, an ignored one put back, with the
    // signals held meanwhile (see catch_unless_taken).
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
    for (int sig : stops) {
        struct sigaction old;
        if (sigaction(sig, &stop_action, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr);
    }
    struct sigaction resume;
    memset(&resume, 0, sizeof resume);
    resume.sa_handler = on_continue;
    sigfillset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void terminal_setup(void)
{
    catch_ending_signals();
    watch_enabled = 1;
    // A closed console or printer pipe and a file size limit show up as
    // write errors, handled where they happen.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    if (!isatty(0) || tcgetattr(0, &saved_termios) != 0)
        return;
    input_is_terminal = 1;
    if (saved_termios.c_cc[VERASE] != _POSIX_VDISABLE)
        erase_char = saved_termios.c_cc[VERASE];
    raw_termios = saved_termios;
    cfmakeraw(&raw_termios);
    // Raw leaves these two alone: no stop and start characters sent for
    // the input either, and keys come as typed, never lower-cased.
    raw_termios.c_iflag &= ~(tcflag_t)(IXOFF | IUCLC);
    raw_termios.c_cc[VMIN] = 1;
    raw_termios.c_cc[VTIME] = 0;
    termios_saved = 1;
    raw_in_force = 1;
    catch_stops();
    // Started in the background, this stops the program (SIGTTOU) until it
    // is brought to the foreground, where the continue handler sets raw
    // mode; the call is then made again.
    set_terminal(TCSADRAIN, &raw_termios);
}

// After a stop: the program's current line again, once it runs in the
// foreground with raw mode back.
static void show_line_after_stop(void)
{
    if (!show_again)
        return;
    show_again = 0;
    console_show_line_again();
}

// ---- raw input -----------------------------------------------------------------

// Reads what is there into raw: timeout_ms -1 waits with a plain read, so
// that the wait is visible as a read of fd 0.  1 when bytes came, 0 when
// none, -1 at the end of input.
static int read_raw(int timeout_ms)
{
    if (input_ended)
        return -1;
    if (raw_start > 0) {
        memmove(raw, raw + raw_start, (size_t)(raw_end - raw_start));
        raw_end -= raw_start;
        raw_start = 0;
    }
    if (raw_end == RAW_BUFFER)
        return 1;
    if (timeout_ms >= 0) {
        struct pollfd p = {0, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r <= 0)
            return 0;
    }
    for (;;) {
        if (timeout_ms < 0)
            show_line_after_stop();
        ssize_t n = read(0, raw + raw_end, (size_t)(RAW_BUFFER - raw_end));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && timeout_ms < 0) {
            // An input left non-blocking by someone else: wait for it
            // rather than spin.
            struct pollfd p = {0, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (n < 0 && errno == EAGAIN)
            return 0;
        if (n <= 0) {
            input_ended = 1;
            return -1;
        }
        raw_end += (int)n;
        return 1;
    }
}

static void push_key(int key)
{
    key_queue[(queue_head + queue_count) % KEY_QUEUE] = key;
    queue_count++;
}

static int escape_expired(void)
{
    return now_ns() - escape_seen_at >= ESC_DELAY_MS * 1000000LL;
}

// Turns raw bytes into keys.  An unfinished escape sequence waits in raw
// until more bytes come or the delay has passed.
static void translate(void)
{
    while (raw_start < raw_end && queue_count <= KEY_QUEUE - 2) {
        int c = raw[raw_start];
        if (!input_is_terminal) {
            push_key(c);
            raw_start++;
            continue;
        }
        if (c == 0x1B) {
            int used;
            int r = escape_sequence(raw + raw_start, raw_end - raw_start,
                                    &used);
            if (r == -1) {
                if (escape_seen_at == 0)
                    escape_seen_at = now_ns();
                if (!escape_expired() && !input_ended)
                    return;
                if (raw_end - raw_start == 1)
                    push_key(0x1B);
                raw_start = raw_end;     // an unfinished sequence is dropped
                escape_seen_at = 0;
                continue;
            }
            escape_seen_at = 0;
            if (r == -2) {
                push_key(0x1B);
                raw_start++;
            } else {
                if (r > 0) {
                    push_key(0);
                    push_key(SCAN_CODE | r);
                }
                raw_start += used;
            }
            continue;
        }
        raw_start++;
        if (c == 0) {
            // ctrl-@ on a terminal; the PC keyboard gives it as 00h 03h.
            push_key(0);
            push_key(SCAN_CODE | 0x03);
            continue;
        }
        if (c == erase_char)
            c = 0x08;
        push_key(c);
    }
}

static int pop_key(void)
{
    int key = key_queue[queue_head];
    queue_head = (queue_head + 1) % KEY_QUEUE;
    queue_count--;
    return key;
}

// The next key, waiting for it.
static int wait_key(void)
{
    // Whoever types may have changed the directories meanwhile.  The
    // directories held open are let go only where the wait is real (a
    // medium may be unmounted then): keys typed ahead are read on.
    names_key_waited();
    poll_stride = 0;
    polls_to_skip = 0;
    for (;;) {
        translate();
        if (queue_count > 0)
            return pop_key();
        console_flush();
        printer_flush();
        drives_let_go();
        int r;
        if (escape_seen_at != 0) {
            long long left = ESC_DELAY_MS * 1000000LL -
                             (now_ns() - escape_seen_at);
            r = read_raw(left > 0 ? (int)(left / 1000000) + 1 : 0);
        } else {
            r = read_raw(-1);
        }
        if (r < 0 && raw_start == raw_end)
            host_abnormal_end(EXIT_BREAK, 0);    // end of input
    }
}

static int next_key(void)
{
    int key = wait_key();
    watch_running = 0;
    if (key == 0x03)
        host_abnormal_end(EXIT_BREAK, 1);
    return key & 0xFF;
}

int dos_key_no_echo(void)
{
    return next_key();
}

// The polls that dos_input_status would answer from its count alone.
void terminal_check_break(void)
{
    watch_running = 0;
    read_raw(0);
    translate();
    for (int i = 0; i < queue_count; i++)
        if (key_queue[(queue_head + i) % KEY_QUEUE] == 0x03)
            host_abnormal_end(EXIT_BREAK, 1);
    if (queue_count == 0 && input_ended)
        host_abnormal_end(EXIT_BREAK, 0);
}

void terminal_watch_break(void)
{
    if (!watch_enabled)
        return;
    long long now = coarse_now_ns();
    if (!watch_running) {
        watch_running = 1;
        watch_since = now;
        return;
    }
    if (now - watch_since >= BREAK_WATCH_NS)
        terminal_check_break();
}

int terminal_input_watchable(void)
{
    return !input_ended && raw_end - raw_start < RAW_BUFFER;
}

int dos_input_idle_polls(void)
{
    if (queue_count != 0)
        return 0;
    int n = polls_to_skip;
    polls_to_skip = 0;
    return n;
}

int dos_input_status(void)
{
    if (queue_count == 0) {
        if (polls_to_skip > 0) {
            polls_to_skip--;
            return 0;
        }
        long long now = now_ns();
        if (now - last_poll_clock < POLL_QUICK_NS)
            poll_stride = poll_stride < POLL_STRIDE_MAX / 2 ? poll_stride * 2 + 1
                                                             : POLL_STRIDE_MAX;
        else
            poll_stride = 0;
        last_poll_clock = now;
        polls_to_skip = poll_stride;
        if (now - last_look < 1000000LL)
            return 0;
        last_look = now;
        watch_running = 0;
        console_flush();
        if (raw_start == raw_end || escape_seen_at != 0)
            read_raw(0);
        translate();
    }
    // The end of input met by the poll ends the program as a key read
    // would: a long copy must not run on for a user who is gone.
    if (queue_count == 0) {
        if (input_ended)
            host_abnormal_end(EXIT_BREAK, 0);
        return 0;
    }
    if (key_queue[queue_head] == 0x03)
        host_abnormal_end(EXIT_BREAK, 1);
    return 0xFF;
}

static void echo_key(int c)
{
    dos_char_out(c);
}

void dos_line_input(char *buffer)
{
    line_edit(buffer, next_key, echo_key, !input_is_terminal, input_is_terminal);
}
