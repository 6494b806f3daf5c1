// The batched console text of the viewer and the hex dump.
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "inspect/inspect_io.h"

// Display text gathers in one shared batch, which batch_flush sends to console and printer alike.
// The prompt, form feed and closing message bypass the batch, so each flushes it first to keep the
// output in order.
char batch_buffer[BATCH_SIZE];
int batch_length = 0;

void batch_flush(void)
{
    if (batch_length == 0)
        return;
    // print_char would skip the console without console_output; print_string
    // never looks.  The flag is never cleared, so both forms agree.
    if (console_output)
        dos_write(DOS_STDOUT, batch_buffer, (unsigned)batch_length);
    if (printer_echo)
        dos_write(DOS_STDPRN, batch_buffer, (unsigned)batch_length);
    // Emptied even when neither device took the bytes, since batch_room relies on a flush to make
    // room.
    batch_length = 0;
}

void batch_string(const char *text)
{
    for (; *text; text++) {
        batch_byte((unsigned char)*text);
        if (*text == '\n')
            batch_byte('\r');
    }
}

void batch_more_prompt(void)
{
    batch_flush();
    print_string("[More]\r");
    read_key();
    // Six blanks overwrite the six characters of the prompt, and the CR lets the next text start
    // at the left edge.
    print_string("      \r");
}

void batch_form_feed(void)
{
    batch_flush();
    printer_char(CHAR_FF);
}

int display_piece(display_file *f, unsigned char *buffer, int size,
                  int *hole)
{
    // Reads are not cut to data_left: with 100 left, a 4096-byte read leaves -3996, hence the test
    // for <= 0.
    if (f->zeros_left == 0 && f->data_left <= 0 &&
        dos_next_data(f->handle, &f->zeros_left, &f->data_left) < 0) {
        // When the query fails, everything onward counts as data, so plain reads carry on to the
        // end of the file.
        f->zeros_left = 0;
        f->data_left = INT64_MAX;
    }
    if (f->zeros_left > 0) {
        // A 10000-byte hole with size 4096 comes out as 4096, 4096 and 1808.
        int n = f->zeros_left < size ? (int)f->zeros_left : size;
        f->zeros_left -= n;
        *hole = 1;
        return n;
    }
    *hole = 0;
    int n = read_file(f->handle, buffer, size);
    if (n > 0)
        f->data_left -= n;
    return n;
}

int begin_display(int index, char prefix, const char *title,
                  const char *hint_end, int buffer_size,
                  unsigned char **buffer)
{
    char name[DOS_PATH_SIZE];

    print_string(title);
    if (prefix == '-')
        print_string(" with paging");
    print_char('\n');
    if (!entry_path(name, index, REMOVE_BLANKS)) {
        print_string("No file\n\n");
        return -1;
    }
    int handle = open_file(name, "r");
    if (handle < 0) {
        print_string("Error opening file '");
        print_string(name);
        print_string("' for output\n\n");
        return -1;
    }
    print_string("\nUse <CR> or <ESC> to abort,");
    print_string(hint_end);

    *buffer = (unsigned char *)dos_allocate((size_t)buffer_size);
    if (!*buffer) {
        print_string("Error allocating space\n");
        close_file(handle);
        return -1;
    }
    // Set after the last failure return, so a -1 leaves the echo unchanged.
    if (printer_armed)
        printer_echo = 1;
    return handle;
}

void end_display(int read_ok)
{
    // Flushed while the echo is still on, or the printer would miss the tail.
    batch_flush();
    // A failed read must not pass for the end of the file.
    if (!read_ok)
        print_string("I/O error\n");
    printer_echo = 0;
}
