// DOS line editing: BS removes the last character, ESC discards the line,
// F3 copies the rest of the previous line, a character beyond the capacity
// rings the bell, other control characters are ignored.
#include <cstring>

#include "dosio/line_edit.h"

enum { SCAN_F3 = 0x3D, TEMPLATE_MAX = 256 };

// The DOS template: the last line entered.
static char template_line[TEMPLATE_MAX];
static int template_length;

void line_edit_forget(void)
{
    template_length = 0;
}

static void erase_one(void (*echo)(int c))
{
    echo('\b');
    echo(' ');
    echo('\b');
}

// The bytes that the last character of text[0..n) takes: 1, or on a UTF-8
// terminal the whole sequence that it ends (a lead byte and its
// continuation bytes), which the screen shows as one character.
static int last_char_length(const char *text, int n, int utf8)
{
    if (!utf8)
        return 1;
    int k = 0;
    while (k < 3 && k < n && ((unsigned char)text[n - 1 - k] & 0xC0) == 0x80)
        k++;
    if (k == 0 || k == n)
        return 1;
    unsigned char lead = (unsigned char)text[n - 1 - k];
    int want = lead >= 0xF0 && lead < 0xF8 ? 3
             : lead >= 0xE0 && lead < 0xF0 ? 2
             : lead >= 0xC0 && lead < 0xE0 ? 1 : -1;
    return want == k ? k + 1 : 1;
}

void line_edit(char *buffer, int (*next_key)(void), void (*echo)(int c),
               int lf_ends, int utf8)
{
    int capacity = (unsigned char)buffer[0];
    int room = capacity > 0 ? capacity - 1 : 0;   // characters before the CR
    char *text = buffer + 2;
    int n = 0;

    for (;;) {
        int key = next_key() & 0xFF;
        if (key == '\r' || (lf_ends && key == '\n'))
            break;
        if (key == 0) {                       // function or cursor key
            int scan = next_key() & 0xFF;
            if (scan == SCAN_F3) {
                while (n < template_length && n < room) {
                    text[n] = template_line[n];
                    echo((unsigned char)text[n]);
                    n++;
                }
            }
            continue;
        }
        if (key == '\b' || key == 0x7F) {
            if (n > 0) {
                n -= last_char_length(text, n, utf8);
                erase_one(echo);
            }
            continue;
        }
        if (key == 0x1B) {
            echo('\\');
            echo('\r');
            echo('\n');
            n = 0;
            continue;
        }
        if (key < 0x20)
            continue;
        if (n >= room) {
            echo(0x07);
            continue;
        }
        text[n++] = (char)key;
        echo(key);
    }
    echo('\r');
    if (capacity > 0)
        text[n] = '\r';
    buffer[1] = (char)n;
    template_length = n < TEMPLATE_MAX ? n : TEMPLATE_MAX;
    std::memcpy(template_line, text, (size_t)template_length);
}
