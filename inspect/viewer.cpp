// V and -V: the current file shown as text.  A filter, not an editor: one
// pass front to back that keeps printable characters and line ends and
// drops every other control code, so nothing in the file can steer the
// terminal.
#include <cstdint>
#include <cstring>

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
    int previous;       // the last byte of the previous block, bit 7 cleared
    int prompted;       // a "[More]" prompt has read a key
    int idle;           // polls that DOS has said will find no key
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

// A line end, a form feed or a ctrl/Z, after the byte previous; 0 when it
// ends the display.
static int special_byte(view_state *v, int ch, int previous)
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
        if (previous != CH_CR)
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
    // Only these bytes move the line counter, so only they can end a page.
    view_page(v);
    return 1;
}

// Eight bytes, bit 7 cleared, that are all printable (20h to 7Eh): seen
// whole, without a byte's own test.  Adding 60h sets a byte's top bit from
// 20h up, adding 01h only for 7Fh; no sum carries into the next byte.
static inline int all_printable(uint64_t seven_bits)
{
    const uint64_t ones = 0x0101010101010101u;
    uint64_t from_blank = seven_bits + 0x60 * ones;
    uint64_t is_del = seven_bits + 0x01 * ones;
    return (from_blank & ~is_del & 0x80 * ones) == 0x80 * ones;
}

// Bytes from..from+count-1 of the block, with no poll between them and
// room in the batch for two bytes of output each.  Answers how many were
// handled: all of them, or fewer when a "[More]" prompt followed the last
// one, whose poll then has to ask DOS; -1 when the display is to end.
//
// The common byte is shown or dropped without a call: it is stored either
// way and counted only when shown, eight printable bytes at once where
// they come in a row.  The batch's length is kept in a pointer while the
// loop runs and goes back before anything else touches the batch.
static int view_run(view_state *v, const unsigned char *block, int from,
                    int count)
{
    const uint64_t seven = 0x7F7F7F7F7F7F7F7Fu;
    const unsigned char *p = block + from;
    const unsigned char *end = p + count;
    char *out = batch_buffer + batch_length;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            word &= seven;
            if (all_printable(word)) {
                std::memcpy(out, &word, 8);
                out += 8;
                p += 8;
                continue;
            }
        }
        const unsigned char *stop = end - p > 8 ? p + 8 : end;
        for (; p < stop; p++) {
            int ch = *p & 0x7F;
            int what = view_class.of[ch];
            if (what != VIEW_SPECIAL) [[likely]] {
                *out = (char)ch;
                out += what;
                continue;
            }
            int previous = p > block ? p[-1] & 0x7F : v->previous;
            batch_length = (int)(out - batch_buffer);
            if (!special_byte(v, ch, previous))
                return -1;
            out = batch_buffer + batch_length;
            if (v->prompted)
                return (int)(p + 1 - (block + from));
        }
    }
    batch_length = (int)(out - batch_buffer);
    return count;
}

// One block of the file; 0 when the display is to end.
//
// The keyboard is polled after every byte, so the user can stop or pause
// in mid-line.  The polls that DOS has said will find no key are counted
// off a run of bytes at a time; the poll after the run asks DOS.
static int view_block(view_state *v, const unsigned char *bytes, int n)
{
    int i = 0;
    while (i < n) {
        int run = n - i;
        if (run > v->idle + 1)
            run = v->idle + 1;
        if (run > BATCH_SIZE / 2)
            run = BATCH_SIZE / 2;
        if (2 * run > BATCH_SIZE - batch_length)
            batch_flush();
        int handled = view_run(v, bytes, i, run);
        if (handled < 0)
            return 0;
        i += handled;
        // The polls after all but the last byte found no key.
        v->idle -= handled - 1;
        if (v->prompted) {
            // DOS's word on idle polls held only until a key was read.
            v->prompted = 0;
            v->idle = 0;
        }
        if (batch_poll(&v->idle))
            return 0;
    }
    v->previous = bytes[n - 1] & 0x7F;
    return 1;
}

// A hole: zero bytes, which show nothing and move no line counter, so only
// the previous character changes (a CR before the hole and an LF after it
// are two line ends).  Nothing is shown between its polls either, so one
// poll stands for all of them, however long the hole: a stop or a pause
// comes at the very point of the text where it would have come, and a
// poll looks at the keyboard at most once a millisecond anyway.  0 when
// the display is to end.
static int view_zeros(view_state *v)
{
    v->previous = 0;
    return !batch_poll(&v->idle);
}

// Shows the whole file; 0 when a read failed on the way.
static int view_blocks(view_state *v, int handle, unsigned char *buffer)
{
    display_file file = display_file_of(handle);
    for (;;) {
        int hole;
        int n = display_piece(&file, buffer, VIEW_BUFFER_SIZE, &hole);
        if (n == 0)
            return 1;
        if (n < 0)
            return 0;
        if (hole)
            display_rest_of_hole(&file);
        if (!(hole ? view_zeros(v) : view_block(v, buffer, n)))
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
    view_state v = { prefix, page_length_for_command(), 0, 0, 0, 0 };

    int read_ok = view_blocks(&v, handle, buffer);

    dos_release(buffer);
    close_file(handle);
    batch_string("\n\n");
    end_display(read_ok);
}

int view_command(command_args *args)
{
    view_file(*args->cursor, args->prefix);
    return 0;
}
