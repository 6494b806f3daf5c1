// Keys, typed lines, questions, and the pause and page rules of long output.
#include <cstring>

#include "dosio/dos_chars.h"
#include "dosio/dosio.h"

int read_key(void)
{
    return dos_key_no_echo() & 0xFF;
}

int key_ready(void)
{
    return dos_input_status();
}

// DOS reads the line into buffer[2..] behind a capacity byte and a count
// byte; the text is then moved to the front and NUL-terminated.
void read_line(char *buffer, int size)
{
    if (size < 3) {
        if (size > 0)
            buffer[0] = '\0';
        return;
    }
    buffer[0] = (char)(size - 2 > 255 ? 255 : size - 2);
    buffer[1] = 0;
    dos_line_input(buffer);
    dos_char_out('\r');
    dos_char_out('\n');
    int count = (unsigned char)buffer[1];
    if (count > size - 3)
        count = size - 3;
    std::memmove(buffer, buffer + 2, (size_t)count);
    buffer[count] = '\0';
    unify_separators(buffer);
}

// '/' separates paths as '\' does, everywhere the program reads one, so
// the program and DOS always agree on which directory a path names.
void unify_separators(char *text)
{
    for (; *text != '\0'; text++)
        if (*text == '/')
            *text = '\\';
}

int ask_key(const char *prompt, const char *allowed)
{
    print_string(prompt);
    for (;;) {
        int key = dos_upper(read_key());
        if (key != 0 && std::strchr(allowed, key))
            return key;
        print_char(CHAR_BEL);
    }
}

int check_pause(void)
{
    if (!key_ready())
        return 0;
    int key = read_key();
    if (key == KEY_CTRL_Q || key == KEY_CTRL_S)
        return 0;
    if (key == KEY_CR || key == KEY_ESC) {
        while (key_ready())
            read_key();
        return 1;
    }
    key = read_key();
    return key == KEY_CR || key == KEY_ESC;
}

int page_length_for_command(void)
{
    return printer_armed ? PRINTER_PAGE_LINES : SCREEN_PAGE_LINES;
}

void page_break(int *line_counter, int page_length)
{
    if (*line_counter < page_length)
        return;
    *line_counter = 0;
    if (printer_armed) {
        printer_char(CHAR_FF);
        return;
    }
    print_string("[More]\r");
    read_key();
    print_string("      \r");
}
