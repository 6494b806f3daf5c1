// V and -V: the current file shown as text.  A filter, not an editor: one
// pass front to back that keeps printable characters and line ends and
// drops every other control code, so nothing in the file can steer the
// terminal.
#include <cstdint>

#include "dosio/dosio.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"

enum { VIEW_BUFFER_SIZE = 4096 };

enum { CH_TAB = 0x09, CH_LF = 0x0A, CH_FF = 0x0C, CH_CR = 0x0D,
       CH_SO = 0x0E, CH_CTRL_Z = 0x1A };

// What the display is doing between two bytes.
struct view_state {
    char prefix;
    int page_length;
    int lines;          // line ends since the last page break
    int previous;       // the last byte handled, bit 7 cleared
    int prompted;       // a "[More]" prompt has read a key
};

static void new_line(view_state *v)
{
    v->lines++;
    batch_char('\n');
}

// What a byte does once bit 7 is cleared: shown (printable and TAB, which
// DOS expands on the console), dropped (every other control code and DEL),
// or handled on its own (line ends, form feed, ctrl/Z).  Looked up rather
// than tested so that the common bytes take no branch.
enum { VIEW_DROP = 0, VIEW_SHOW = 1, VIEW_SPECIAL = 2 };

struct view_class_table {
    unsigned char of[128];
};

static constexpr view_class_table make_view_classes(void)
{
    view_class_table t = {};
    for (int ch = 0; ch < 128; ch++) {
        if ((ch >= 0x20 && ch <= 0x7E) || ch == CH_TAB)
            t.of[ch] = VIEW_SHOW;
        else if (ch == CH_LF || ch == CH_FF || ch == CH_CR || ch == CH_SO ||
                 ch == CH_CTRL_Z)
            t.of[ch] = VIEW_SPECIAL;
        else
            t.of[ch] = VIEW_DROP;
    }
    return t;
}

static constexpr view_class_table view_class = make_view_classes();

// Pages count line ends.  Only -V stops at them; V just starts counting
// again.
static void view_page(view_state *v)
{
    if (v->lines < v->page_length)
        return;
    v->lines = 0;
    if (v->prefix != '-')
        return;
    if (printer_armed) {
        batch_form_feed();
    } else {
        batch_more_prompt();
        v->prompted = 1;
    }
}

// A line end, a form feed or a ctrl/Z; 0 when it ends the display.
static int special_byte(view_state *v, int ch)
{
    switch (ch) {
    case CH_FF:
        // A form feed ejects the printed page; the screen has no pages.
        if (printer_armed) {
            v->lines = 0;
            batch_form_feed();
        }
        break;
    case CH_LF:
        // CR LF is one line end, a lone LF is one too.
        if (v->previous != CH_CR)
            new_line(v);
        break;
    case CH_CR:
    case CH_SO:
        new_line(v);
        break;
    case CH_CTRL_Z:
        if (ctrlz_processing)
            return 0;
        break;
    }
    v->previous = ch;
    // Only these bytes move the line counter, so only they can end a page.
    view_page(v);
    return 1;
}

// One block of the file; 0 when the display is to end.
//
// The common byte is shown or dropped without a call: it is stored either
// way and counted only when shown.  The batch's length is kept in a local
// while the loop runs, so that it is not written to memory and read back
// for every byte (the poll is a call, which the compiler must assume can
// see the global); it goes back before anything else touches the batch.
static int view_block(view_state *v, const unsigned char *bytes, int n)
{
    int length = batch_length;
    int previous = v->previous;
    int idle = 0;
    for (int i = 0; i < n; i++) {
        int ch = bytes[i] & 0x7F;
        int what = view_class.of[ch];
        if (what == VIEW_SPECIAL) [[unlikely]] {
            batch_length = length;
            v->previous = previous;
            if (!special_byte(v, ch))
                return 0;
            length = batch_length;
            previous = v->previous;
            if (v->prompted) {
                // DOS's word on idle polls held only until a key was read.
                v->prompted = 0;
                idle = 0;
            }
        } else {
            if (length >= BATCH_SIZE) [[unlikely]] {
                batch_length = length;
                batch_flush();
                length = 0;
            }
            batch_buffer[length] = (char)ch;
            length += what;
            previous = ch;
        }
        // The keyboard is polled after every byte, so the user can stop or
        // pause in mid-line.
        if (idle > 0) {
            idle--;
            continue;
        }
        batch_length = length;
        v->previous = previous;
        if (batch_poll(&idle))
            return 0;
        length = batch_length;
    }
    batch_length = length;
    v->previous = previous;
    return 1;
}

// Shows the whole file; 0 when a read failed on the way.
static int view_blocks(view_state *v, int handle, unsigned char *buffer)
{
    for (;;) {
        int n = read_file(handle, buffer, VIEW_BUFFER_SIZE);
        if (n == 0)
            return 1;
        if (n < 0)
            return 0;
        if (!view_block(v, buffer, n))
            return 1;
    }
}

void view_file(int index, char prefix)
{
    unsigned char *buffer;
    int handle = begin_display(index, prefix, "V]iew",
                               " any other key to pause/continue\n\n",
                               VIEW_BUFFER_SIZE, &buffer);
    if (handle < 0)
        return;
    view_state v = { prefix, page_length_for_command(), 0, 0, 0 };

    int read_ok = view_blocks(&v, handle, buffer);

    dos_release(buffer);
    close_file(handle);
    batch_string("\n\n");
    end_display(read_ok);
}
