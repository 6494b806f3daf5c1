// What the viewer and the hex dump share: the start and end of a display
// of a catalogued file, and a batch of console text.
//
// The viewer and the hex dump show every byte of a file.  Sent one
// character or one small string at a time through the output layer that
// would be a chain of calls per byte; instead they collect the very bytes
// that print_char and print_string would have written and hand them to DOS
// in whole pieces.  The console and (while printer_echo is set) the printer
// receive exactly the same bytes as before, in the same order, as long as
// the batch is flushed before anything else reaches either device, the
// program waits for a key, or DOS gets a chance to end the program (a
// ctrl/C met at the key poll).
#pragma once

#include <cstdint>

#include "dosio/dosio.h"

// The start that the viewer and the hex dump share: the command's title
// line, the file opened, the key hint (ending in hint_end), the read buffer
// and the printer echo.  Answers the handle with *buffer set, or -1 after
// the message that says why not, with nothing left open or held.
int begin_display(int index, char prefix, const char *title,
                  const char *hint_end, int buffer_size,
                  unsigned char **buffer);
// Their common end, once the buffer is given back and the file closed:
// the batch written out, a failed read reported, the printer echo off.
void end_display(int read_ok);

// The file of a display, read in pieces of at most a buffer: data read
// into the buffer, or the zeros of a hole of a sparse file, counted but
// not read (the buffer is left as it was).  DOS is asked where data lies
// first at the start, then each time the reads have passed the data it
// told of.
struct display_file {
    int handle;
    int64_t data_left;      // bytes of data told of, not read yet
    int64_t zeros_left;     // bytes of a hole told of, not shown yet
};

inline display_file display_file_of(int handle)
{
    return display_file{handle, 0, 0};
}

// The next piece: its length, with *hole 1 for zeros not read, 0 for bytes
// read; 0 at the end of the file, -1 when a read failed.
int display_piece(display_file *f, unsigned char *buffer, int size,
                  int *hole);

// After a piece of a hole, the rest of that hole taken at once, for a
// display that shows nothing of zeros: the count taken.
inline int64_t display_rest_of_hole(display_file *f)
{
    int64_t rest = f->zeros_left;
    f->zeros_left = 0;
    return rest;
}

enum { BATCH_SIZE = 4096 };

extern char batch_buffer[BATCH_SIZE];
extern int batch_length;

// Writes the collected bytes to the console and, while printer_echo is set,
// to the printer; the batch is then empty.
void batch_flush(void);

// Makes room for n more bytes (n is at most a line's worth).
inline void batch_room(int n)
{
    if (batch_length > BATCH_SIZE - n)
        batch_flush();
}

// One byte as it stands.
inline void batch_byte(int c)
{
    batch_room(1);
    batch_buffer[batch_length++] = (char)c;
}

// As print_char: an LF goes out as CR LF.
inline void batch_char(int c)
{
    if (c == '\n') {
        batch_room(2);
        batch_buffer[batch_length++] = '\r';
        batch_buffer[batch_length++] = '\n';
        return;
    }
    batch_byte(c);
}

// As print_string: every LF is followed by a CR.
void batch_string(const char *text);

// The poll after each byte of a display, check_pause with the batch in
// mind: 1 when the user asked to stop.  Before DOS is asked at all the text
// so far goes out: DOS ends the program at a poll that meets ctrl/C (or,
// on the host, the end of the input), and what was shown up to that byte
// must not be lost with it.  So a paused display, too, shows everything up
// to the current byte.
//
// *idle holds the polls that DOS has said are sure to find no key; they are
// counted off here without a call.  The caller sets it to 0 whenever it has
// read a key by other means (a "[More]" prompt), since DOS's word holds only
// until then.
inline int batch_poll(int *idle)
{
    if (*idle > 0) {
        (*idle)--;
        return 0;
    }
    batch_flush();
    if (dos_input_status())
        return check_pause();
    *idle = dos_input_idle_polls();
    return 0;
}

// The "[More]" prompt of a screen page: shown after the text so far; any
// key goes on.
void batch_more_prompt(void);

// A form feed to the printer alone, after the text so far.
void batch_form_feed(void);
