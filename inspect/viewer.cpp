// V and -V: the current file shown as text.  A filter, not an editor: one
// pass front to back that keeps printable characters and line ends and
// drops every other control code, so nothing in the file can steer the
// terminal.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen bytes at a time.  A chunk is the next bytes of a run, at most 16:
// their values with bit 7 cleared are stored at the output whole (the
// batch has room for that), and two masks tell what each byte is, bit i
// for byte i: shown, or a line end, form feed or ctrl/Z.  A byte in
// neither is dropped.  Bits beyond the chunk's length are clear.
enum { CHUNK = 16 };

struct chunk_masks {
    unsigned show;
    unsigned special;
};

// The chunk byte by byte, from the class table: for the last bytes of a
// block, where sixteen would read past its end, and for machines without
// SSE2.
static inline chunk_masks chunk_by_bytes(const unsigned char *p, int length,
                                         char *out)
{
    chunk_masks m = {0, 0};
    for (int i = 0; i < length; i++) {
        int ch = p[i] & 0x7F;
        out[i] = (char)ch;
        unsigned what = view_class.of[ch];
        m.show |= (unsigned)(what == VIEW_SHOW) << i;
        m.special |= (unsigned)(what == VIEW_SPECIAL) << i;
    }
    return m;
}

#if defined(__SSE2__)
// The same for sixteen bytes that can all be read, in a few vector
// operations; the bytes from length on only take part in the store.
static inline chunk_masks chunk_wide(const unsigned char *p, int length,
                                     char *out)
{
    const __m128i seven = _mm_set1_epi8(0x7F);
    __m128i x = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), seven);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
    // Bit 7 is clear, so the signed comparisons order the bytes as values.
    __m128i printable =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x1F)),
                      _mm_cmplt_epi8(x, _mm_set1_epi8(0x7F)));
    __m128i show =
        _mm_or_si128(printable, _mm_cmpeq_epi8(x, _mm_set1_epi8(CH_TAB)));
    unsigned in_chunk = (1u << length) - 1;
    chunk_masks m;
    m.show = (unsigned)_mm_movemask_epi8(show) & in_chunk;
    m.special = 0;
    if (m.show == in_chunk)
        return m;               // the common chunk of text: all shown
    __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(CH_LF)),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8(CH_FF))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(CH_CR)),
                                  _mm_cmpeq_epi8(x, _mm_set1_epi8(CH_SO))),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8(CH_CTRL_Z))));
    m.special = (unsigned)_mm_movemask_epi8(special) & in_chunk;
    return m;
}
#endif

static inline chunk_masks chunk_at(const unsigned char *p, int length,
                                   const unsigned char *block_end, char *out)
{
#if defined(__SSE2__)
    if (block_end - p >= CHUNK)
        return chunk_wide(p, length, out);
#else
    (void)block_end;
#endif
    return chunk_by_bytes(p, length, out);
}

// The first count bytes stored at out, less those whose bit in keep is
// clear, moved together; answers the new end.  No branch per byte: each
// is stored and counted only when kept.
static inline char *keep_bytes(char *out, unsigned keep, int count)
{
    char *to = out;
    for (int i = 0; i < count; i++) {
        *to = out[i];
        to += (keep >> i) & 1;
    }
    return to;
}

// A line end shown: CR LF, and the line counted, which may end a page.
// Answers the new end of the output.  Only a line end moves the counter
// up, so only after one can the counter have reached the page length.
static char *line_end(view_state *v, char *out)
{
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
    if (++v->lines < v->page_length) [[likely]]
        return out;
    batch_length = (int)(out - batch_buffer);
    view_page(v);
    return batch_buffer + batch_length;
}

// Bytes from..from+count-1 of the block of n bytes, with no poll between
// them and room in the batch for two bytes of output each and one chunk
// more.  Answers how many were handled: all of them, or fewer when a
// "[More]" prompt followed the last one, whose poll then has to ask DOS;
// -1 when the display is to end.
//
// The bytes go a chunk at a time: a chunk of text is shown whole, a chunk
// with dropped bytes is closed up without a branch per byte, and only a
// line end, a form feed or a ctrl/Z stops the chunk, to be handled on its
// own; the next chunk starts right after it.  The batch's length is kept
// in a pointer while the loop runs and goes back before anything else
// touches the batch.
static int view_run(view_state *v, const unsigned char *block, int n,
                    int from, int count)
{
    const unsigned char *p = block + from;
    const unsigned char *end = p + count;
    const unsigned char *block_end = block + n;
    char *out = batch_buffer + batch_length;
    while (p < end) {
        int length = end - p < CHUNK ? (int)(end - p) : CHUNK;
        chunk_masks m = chunk_at(p, length, block_end, out);
        if (m.show == 0xFFFFu) [[likely]] {
            p += CHUNK;
            out += CHUNK;
            continue;
        }
        // The bytes up to the first special one, or the whole chunk.
        int stop = std::countr_zero(m.special | (1u << length));
        unsigned before = (1u << stop) - 1;
        unsigned keep = m.show & before;
        out = keep == before ? out + stop : keep_bytes(out, keep, stop);
        p += stop;
        if (stop == length)
            continue;           // no special byte in the chunk
        int ch = *p & 0x7F;
        int previous = p > block ? p[-1] & 0x7F : v->previous;
        p++;
        if (ch == CH_LF && previous == CH_CR)
            continue;           // CR LF is one line end
        if (ch == CH_LF || ch == CH_CR || ch == CH_SO) {
            out = line_end(v, out);
        } else {
            batch_length = (int)(out - batch_buffer);
            if (!special_byte(v, ch, previous))
                return -1;
            out = batch_buffer + batch_length;
        }
        if (v->prompted)
            return (int)(p - (block + from));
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
        if (2 * run + CHUNK > BATCH_SIZE - batch_length)
            batch_flush();
        int handled = view_run(v, bytes, n, i, run);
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
