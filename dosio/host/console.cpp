// The console: standard output, buffered, and flushed whenever the program
// is about to listen (a key wait, a real look at the input) and at exit, so
// a person always sees what was written before the program stops.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_terminal.h"

enum { CONSOLE_BUFFER = 8192, EXIT_CONSOLE_GONE = 141 };

static char console_buffer[CONSOLE_BUFFER];
static size_t console_length;
static int console_gone;

// The text written since the last CR or LF, so that a message of the layer
// that breaks into a line can put that line back after itself.
enum { LINE_KEPT = 256 };
static char line_kept[LINE_KEPT];
static size_t line_length;
static int line_too_long;

// The text written since the last LF, its CRs and BSs included: written
// again from the start of a line it puts the screen's line back as it
// stood (the prompt with the cursor between its brackets, a typed line, a
// "[More]\r" pause).
static char screen_line[LINE_KEPT];
static size_t screen_length;
static int screen_too_long;

void console_flush(void)
{
    size_t done = 0;
    while (done < console_length && !console_gone) {
        ssize_t n = write(1, console_buffer + done, console_length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A console left non-blocking by someone else: wait until it
            // takes more instead of dropping the text.
            struct pollfd p = {1, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            // Nobody reads the console any more: end quietly.
            console_gone = 1;
            console_length = 0;
            host_abnormal_end(EXIT_CONSOLE_GONE, 0);
        }
        if (n <= 0)
            break;               // an unusable console drops its text
        done += (size_t)n;
    }
    console_length = 0;
}

static void keep_line(const char *p, size_t length)
{
    size_t start = length;
    while (start > 0 && p[start - 1] != '\r' && p[start - 1] != '\n')
        start--;
    if (start > 0) {
        line_length = 0;
        line_too_long = 0;
    }
    size_t n = length - start;
    if (n > LINE_KEPT - line_length) {
        n = LINE_KEPT - line_length;
        line_too_long = 1;
    }
    memcpy(line_kept + line_length, p + start, n);
    line_length += n;
}

static void keep_screen_line(const char *p, size_t length)
{
    size_t start = length;
    while (start > 0 && p[start - 1] != '\n')
        start--;
    if (start > 0) {
        screen_length = 0;
        screen_too_long = 0;
    }
    size_t n = length - start;
    if (n > LINE_KEPT - screen_length) {
        n = LINE_KEPT - screen_length;
        screen_too_long = 1;
    }
    memcpy(screen_line + screen_length, p + start, n);
    screen_length += n;
}

// Into the buffer, flushing when it is full; nothing kept.
static void console_put(const char *p, size_t length)
{
    while (length > 0 && !console_gone) {
        if (console_length == CONSOLE_BUFFER)
            console_flush();
        size_t room = CONSOLE_BUFFER - console_length;
        size_t n = length < room ? length : room;
        memcpy(console_buffer + console_length, p, n);
        console_length += n;
        p += n;
        length -= n;
    }
}

void console_write(const void *data, size_t length)
{
    const char *p = (const char *)data;
    keep_line(p, length);
    keep_screen_line(p, length);
    console_put(p, length);
}

void console_show_line_again(void)
{
    if (screen_too_long)
        return;              // long output under way, not a prompt
    console_put("\r", 1);
    console_put(screen_line, screen_length);
    console_flush();
}

void console_write_own_line(const char *text, size_t length)
{
    if (line_length == 0 && !line_too_long) {
        console_write(text, length);
        return;
    }
    char kept[LINE_KEPT];
    size_t kept_length = line_too_long ? 0 : line_length;
    memcpy(kept, line_kept, kept_length);
    console_write("\n\r", 2);
    console_write(text, length);
    console_write(kept, kept_length);
}

void dos_char_out(int c)
{
    char ch = (char)c;
    console_write(&ch, 1);
}
