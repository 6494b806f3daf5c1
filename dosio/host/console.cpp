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

static int plain_char(char c)
{
    return c >= 0x20 && c < 0x7F;
}

// A plain character written after BSs that back over plain characters
// lands on one of them, as the terminal shows it: it can be kept in that
// character's place, with one BS less.  1 when c was kept so.
static int overwrite_kept(char *line, size_t *length, char c)
{
    size_t end = *length;
    size_t backs = 0;
    while (backs < end && line[end - 1 - backs] == '\b')
        backs++;
    if (backs == 0 || backs > end - backs)
        return 0;
    size_t text_end = end - backs;
    for (size_t i = 1; i <= backs; i++)
        if (!plain_char(line[text_end - i]))
            return 0;
    line[text_end - backs] = c;
    *length = end - 1;
    return 1;
}

// A full kept line written anew as short as it shows on the screen: a
// figure written over itself again and again (the progress of a long
// copy) then takes the room of one figure, and the line, written again,
// still shows what the screen showed.  A line that is not full stays byte
// for byte as it was written.
static void compact_kept(char *line, size_t *length)
{
    char written[LINE_KEPT];
    size_t n = *length;
    memcpy(written, line, n);
    *length = 0;
    for (size_t i = 0; i < n; i++) {
        if (plain_char(written[i]) && overwrite_kept(line, length, written[i]))
            continue;
        line[(*length)++] = written[i];
    }
}

// Appends n bytes to a kept line, or notes that it has grown too long.
static void append_kept(char *line, size_t *length, int *too_long,
                        const char *p, size_t n)
{
    while (n > 0 && !*too_long) {
        if (*length == LINE_KEPT)
            compact_kept(line, length);
        if (*length == LINE_KEPT) {
            *too_long = 1;
            break;
        }
        size_t room = LINE_KEPT - *length;
        size_t k = n < room ? n : room;
        memcpy(line + *length, p, k);
        *length += k;
        p += k;
        n -= k;
    }
}

// The line being written is what follows the last CR or LF of the write
// (the cursor's line); the screen's line, what follows its last LF.  Both
// are found in one pass back from the end.
static void keep_lines(const char *p, size_t length)
{
    size_t start = length;
    while (start > 0 && p[start - 1] != '\r' && p[start - 1] != '\n')
        start--;
    size_t screen_start = start;
    while (screen_start > 0 && p[screen_start - 1] != '\n')
        screen_start--;
    if (start > 0) {
        line_length = 0;
        line_too_long = 0;
    }
    append_kept(line_kept, &line_length, &line_too_long, p + start,
                length - start);
    if (screen_start > 0) {
        screen_length = 0;
        screen_too_long = 0;
    }
    append_kept(screen_line, &screen_length, &screen_too_long,
                p + screen_start, length - screen_start);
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
    keep_lines(p, length);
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
