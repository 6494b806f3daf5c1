// Console and printer output: characters, strings with LF expansion, and
// numbers in fixed-width fields.
#include <cstring>

#include "dosio/dosio.h"

// While dos_version is 1 (DOS 1.x) strings go out one character at a time,
// since there are no handle writes.

static char output_buffer[OUTPUT_BUFFER_SIZE];

static const int32_t powers_of_ten[10] = {
    1000000000, 100000000, 10000000, 1000000, 100000,
    10000, 1000, 100, 10, 1,
};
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

void format_decimal_long(int32_t value, char *out)
{
    int n = 0;
    // Work in 64 bits so that the most negative value negates cleanly.
    int64_t v = value;
    if (v < 0) {
        out[n++] = '-';
        v = -v;
    }
    int written = 0;
    if (v > 2147483647) {        // only -2147483648 gets here
        std::memcpy(out + n, "2147483648", 11);
        return;
    }
    for (int32_t divisor : powers_of_ten) {
        int digit = (int)(v / divisor);
        if (digit != 0 || written) {
            out[n++] = (char)('0' + digit);
            v %= divisor;
            written = 1;
        }
    }
    if (!written)
        out[n++] = '0';
    out[n] = '\0';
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

// Right-aligns text in a field of width characters.  The result is cut to
// 14 characters, the most that any caller's field holds.
static void pad_field(const char *text, char *out, int width, int fill)
{
    enum { FIELD_MAX = 14 };
    int len = (int)std::strlen(text);
    int n = 0;
    if (width > FIELD_MAX)
        width = FIELD_MAX;
    for (int i = len; i < width; i++)
        out[n++] = (char)fill;
    for (int i = 0; i < len && n < FIELD_MAX; i++)
        out[n++] = text[i];
    out[n] = '\0';
}

void format_decimal_padded(int32_t value, char *out, int width, int fill)
{
    char text[16];
    format_decimal_long(value, text);
    pad_field(text, out, width, fill);
}

void format_hex_padded(uint32_t value, char *out, int width, int fill)
{
    char text[16];
    format_hex_long(value, text);
    pad_field(text, out, width, fill);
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

void print_hex_long(uint32_t value, int width, int fill)
{
    char field[16];
    format_hex_padded(value, field, width, fill);
    print_string(field);
}
