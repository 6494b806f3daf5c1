// Console and printer output: characters, strings with LF expansion, and
// numbers in fixed-width fields.
#include <cstring>

#include "dosio/dosio.h"

// While dos_version is 1 (DOS 1.x) strings go out one character at a time,
// since there are no handle writes.

static char output_buffer[OUTPUT_BUFFER_SIZE];

static const uint32_t powers_of_sixteen[8] = {
    0x10000000u, 0x1000000u, 0x100000u, 0x10000u, 0x1000u, 0x100u, 0x10u, 1u,
};
static const char hex_digits[] = "0123456789ABCDEF";

void print_char(int c)
{
    c &= 0xFF;
    if (console_output) {
        if (c == '\n')
            dos_char_out('\r');
        dos_char_out(c);
    }
    if (printer_echo) {
        if (c == '\n')
            dos_printer_out('\r');
        dos_printer_out(c);
    }
}

void printer_char(int c)
{
    dos_printer_out(c & 0xFF);
}

// Expands text into output_buffer, LF becoming LF CR, and writes it in one
// call per device.  Text that would not fit is written in several pieces
// rather than cut.
void print_string(const char *text)
{
    if (dos_version == 1) {
        for (; *text; text++)
            print_char((unsigned char)*text);
        return;
    }
    while (*text) {
        int n = 0;
        while (*text && n < OUTPUT_BUFFER_SIZE - 2) {
            output_buffer[n++] = *text;
            if (*text == '\n')
                output_buffer[n++] = '\r';
            text++;
        }
        output_buffer[n] = '\0';
        dos_write(DOS_STDOUT, output_buffer, (unsigned)n);
        if (printer_echo)
            dos_write(DOS_STDPRN, output_buffer, (unsigned)n);
    }
}

// Appends the shown form of byte c to out at *n: itself when printable
// ASCII, else ^X or \xNN.  Room for four bytes is the caller's.
static void append_visible(char *out, int *n, unsigned char c)
{
    if (c >= 0x20 && c < 0x7F) {
        out[(*n)++] = (char)c;
    } else if (c < 0x80) {
        out[(*n)++] = '^';
        out[(*n)++] = (char)(c ^ 0x40);     // 00h is ^@, 1Bh ^[, 7Fh ^?
    } else {
        // Bytes from 80h hold the C1 controls (9Bh begins a sequence on
        // many terminals); DOS text has no encoding that would make them
        // letters, so every one is shown by its value.
        out[(*n)++] = '\\';
        out[(*n)++] = 'x';
        out[(*n)++] = hex_digits[c >> 4];
        out[(*n)++] = hex_digits[c & 0x0F];
    }
}

void print_visible(const char *text)
{
    char shown[OUTPUT_BUFFER_SIZE / 2];
    while (*text) {
        int n = 0;
        while (*text && n <= (int)sizeof shown - 5)
            append_visible(shown, &n, (unsigned char)*text++);
        shown[n] = '\0';
        print_string(shown);
    }
}

void print_padded(const char *text, int width, int fill)
{
    print_string(text);
    for (int i = (int)std::strlen(text); i < width; i++)
        print_char(fill);
}

void format_decimal_64(int64_t value, char *out, size_t size)
{
    if (size == 0)
        return;
    // Digits from the last one back, of the magnitude taken in unsigned
    // arithmetic, so that the most negative value negates cleanly.
    char digits[DECIMAL_TEXT_SIZE];
    int n = 0;
    uint64_t v = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        digits[n++] = '-';
    size_t o = 0;
    while (n > 0 && o + 1 < size)
        out[o++] = digits[--n];
    out[o] = '\0';
}

void format_decimal_long(int32_t value, char *out)
{
    // "-2147483648" and the NUL are the most a 32-bit value takes.
    format_decimal_64(value, out, 12);
}

void format_hex_long(uint32_t value, char *out)
{
    int n = 0;
    int written = 0;
    for (uint32_t divisor : powers_of_sixteen) {
        unsigned digit = value / divisor;
        if (digit != 0 || written) {
            out[n++] = hex_digits[digit & 15];
            value %= divisor;
            written = 1;
        }
    }
    if (!written)
        out[n++] = '0';
    out[n] = '\0';
}

// Right-aligns text in a field of width characters, within size bytes of
// out (the NUL included).  A field wider than out holds is narrowed first,
// so that the text keeps its place at the right.
static void pad_field(const char *text, char *out, size_t size, int width,
                      int fill)
{
    int len = (int)std::strlen(text);
    size_t n = 0;
    if (width > (int)size - 1)
        width = (int)size - 1;
    for (int i = len; i < width && n + 1 < size; i++)
        out[n++] = (char)fill;
    for (int i = 0; i < len && n + 1 < size; i++)
        out[n++] = text[i];
    out[n] = '\0';
}

// The 32-bit fields are cut to 14 characters, the most that any caller's
// field holds; no 32-bit figure comes near it.
enum { FIELD_MAX = 14 };

void format_decimal_padded(int32_t value, char *out, int width, int fill)
{
    char text[16];
    format_decimal_long(value, text);
    pad_field(text, out, FIELD_MAX + 1, width, fill);
}

void format_hex_padded(uint32_t value, char *out, int width, int fill)
{
    char text[16];
    format_hex_long(value, text);
    pad_field(text, out, FIELD_MAX + 1, width, fill);
}

void print_decimal(int16_t value, int width, int fill)
{
    print_decimal_long((int32_t)value, width, fill);
}

void print_decimal_long(int32_t value, int width, int fill)
{
    char field[16];
    format_decimal_padded(value, field, width, fill);
    print_string(field);
}

// A 64-bit figure is never cut: one wider than its field widens the line.
// The field holds the widest text with a fill of 16 in front (widths of up
// to 36 columns; the program's are at most 8), so nothing is ever cut.
void print_decimal_64(int64_t value, int width, int fill)
{
    char text[DECIMAL_TEXT_SIZE];
    char field[DECIMAL_TEXT_SIZE + 16];
    format_decimal_64(value, text, sizeof text);
    pad_field(text, field, sizeof field, width, fill);
    print_string(field);
}

void print_hex_long(uint32_t value, int width, int fill)
{
    char field[16];
    format_hex_padded(value, field, width, fill);
    print_string(field);
}
