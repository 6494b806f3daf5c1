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

// A line end shown: CR LF, and the line counted, which may end a page.
// Answers the new end of the output.  Only a line end moves the counter
// up, so only after one can the counter have reached the page length.
static inline char *line_end(view_state *v, char *out)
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

// The byte at p of the block, on its own, its output stored at *out; 0
// when it ends the display.
static inline int one_byte(view_state *v, const unsigned char *block,
                           const unsigned char *p, char **out)
{
    int ch = *p & 0x7F;
    int what = view_class.of[ch];
    if (what != VIEW_SPECIAL) {
        **out = (char)ch;
        *out += what;
        return 1;
    }
    int previous = p > block ? p[-1] & 0x7F : v->previous;
    if (ch == CH_LF && previous == CH_CR)
        return 1;               // CR LF is one line end
    if (ch == CH_LF || ch == CH_CR || ch == CH_SO) {
        *out = line_end(v, *out);
        return 1;
    }
    batch_length = (int)(*out - batch_buffer);
    if (!special_byte(v, ch, previous))
        return 0;
    *out = batch_buffer + batch_length;
    return 1;
}

// A chunk is the next bytes of a run, at most sixteen, seen at once.  For
// each byte: a pair of bytes and how many of them it writes (none when
// dropped, the first when shown, both for a line end's CR LF).  As masks,
// bit i for byte i: the bytes shown as they are, the line ends, and the
// form feeds and ctrl/Zs, which are handled on their own.  An LF right
// after a CR writes nothing and is no line end.  Bits beyond the chunk's
// length are clear, and its pairs and counts there are not read.
enum { CHUNK = 16 };

struct view_chunk {
    unsigned show, line, alone;
    alignas(16) unsigned char pair[2 * CHUNK];
    alignas(16) unsigned char length[CHUNK];
};

// The chunk byte by byte, from the class table: for the last bytes of a
// block, where sixteen would read past its end, and for machines without
// SSE2.  previous: the byte before the chunk, bit 7 cleared.
static void chunk_by_bytes(view_chunk *c, const unsigned char *p, int length,
                           int previous)
{
    c->show = c->line = c->alone = 0;
    for (int i = 0; i < length; i++) {
        int ch = p[i] & 0x7F;
        unsigned what = view_class.of[ch];
        unsigned bit = 1u << i;
        c->pair[2 * i] = (unsigned char)ch;
        c->pair[2 * i + 1] = '\n';
        c->length[i] = 0;
        if (what == VIEW_SHOW) {
            c->show |= bit;
            c->length[i] = 1;
        } else if (what == VIEW_SPECIAL && ch != CH_FF && ch != CH_CTRL_Z) {
            if (ch != CH_LF || previous != CH_CR) {
                c->line |= bit;
                c->pair[2 * i] = CH_CR;
                c->length[i] = 2;
            }
        } else if (what == VIEW_SPECIAL) {
            c->alone |= bit;
        }
        previous = ch;
    }
}

#if defined(__SSE2__)
static inline __m128i seven_bits(const unsigned char *p)
{
    return _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
        _mm_set1_epi8(0x7F));
}

// Bytes shown as they are: printable or TAB.  Bit 7 is clear, so adding 1
// leaves 00h to 7Eh positive as signed bytes, one above themselves, and
// turns DEL into the least; above 20h they are the printable ones.
static inline __m128i shown_bytes(__m128i x)
{
    __m128i printable = _mm_cmpgt_epi8(_mm_add_epi8(x, _mm_set1_epi8(1)),
                                       _mm_set1_epi8(0x20));
    return _mm_or_si128(printable, _mm_cmpeq_epi8(x, _mm_set1_epi8(CH_TAB)));
}

static inline __m128i bytes_equal(__m128i x, int ch)
{
    return _mm_cmpeq_epi8(x, _mm_set1_epi8((char)ch));
}

// Sixteen bytes stored at out with bit 7 cleared: the mask of those shown.
static inline unsigned store_chunk(const unsigned char *p, char *out)
{
    __m128i x = seven_bits(p);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
    return (unsigned)_mm_movemask_epi8(shown_bytes(x));
}

// The same as chunk_by_bytes, for sixteen bytes that can all be read, in a
// few vector operations.
static void chunk_wide(view_chunk *c, const unsigned char *p, int length,
                       int previous)
{
    __m128i x = seven_bits(p);
    __m128i before = _mm_or_si128(_mm_slli_si128(x, 1),
                                  _mm_cvtsi32_si128(previous));
    __m128i show = shown_bytes(x);
    __m128i lf_after_cr = _mm_and_si128(bytes_equal(x, CH_LF),
                                        bytes_equal(before, CH_CR));
    __m128i ends = _mm_or_si128(
        _mm_or_si128(bytes_equal(x, CH_LF), bytes_equal(x, CH_CR)),
        bytes_equal(x, CH_SO));
    __m128i line = _mm_andnot_si128(lf_after_cr, ends);
    __m128i alone = _mm_or_si128(bytes_equal(x, CH_FF),
                                 bytes_equal(x, CH_CTRL_Z));
    __m128i first = _mm_or_si128(_mm_andnot_si128(line, x),
                                 _mm_and_si128(line, _mm_set1_epi8(CH_CR)));
    __m128i count = _mm_or_si128(_mm_and_si128(show, _mm_set1_epi8(1)),
                                 _mm_and_si128(line, _mm_set1_epi8(2)));
    unsigned in_chunk = (1u << length) - 1;
    c->show = (unsigned)_mm_movemask_epi8(show) & in_chunk;
    c->line = (unsigned)_mm_movemask_epi8(line) & in_chunk;
    c->alone = (unsigned)_mm_movemask_epi8(alone) & in_chunk;
    __m128i lf = _mm_set1_epi8(CH_LF);
    _mm_store_si128(reinterpret_cast<__m128i *>(c->pair),
                    _mm_unpacklo_epi8(first, lf));
    _mm_store_si128(reinterpret_cast<__m128i *>(c->pair + CHUNK),
                    _mm_unpackhi_epi8(first, lf));
    _mm_store_si128(reinterpret_cast<__m128i *>(c->length), count);
}
#endif

static inline void chunk_at(view_chunk *c, const unsigned char *p,
                            int length, const unsigned char *block_end,
                            int previous)
{
#if defined(__SSE2__)
    if (block_end - p >= CHUNK) {
        chunk_wide(c, p, length, previous);
        return;
    }
#else
    (void)block_end;
#endif
    chunk_by_bytes(c, p, length, previous);
}

// The first count bytes of the chunk written at out, without a branch per
// byte: each writes its pair and moves on by its count.  Answers the new
// end.
static inline char *write_chunk(const view_chunk *c, int count, char *out)
{
    if (count == CHUNK) {
        // The usual count, as a fixed number of steps.
        for (int i = 0; i < CHUNK; i++) {
            std::memcpy(out, c->pair + 2 * i, 2);
            out += c->length[i];
        }
        return out;
    }
    for (int i = 0; i < count; i++) {
        std::memcpy(out, c->pair + 2 * i, 2);
        out += c->length[i];
    }
    return out;
}

// The bits set in a chunk's mask.  Counted by halves rather than with
// std::popcount, which needs a call on the x86-64 baseline.
static inline int bits_set(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return (int)((mask + (mask >> 8)) & 0x1Fu);
}

// Bytes from..from+count-1 of the block of n bytes, with no poll between
// them and room in the batch for two bytes of output each and one chunk
// more.  Answers how many were handled: all of them, or fewer when a
// "[More]" prompt followed the last one, whose poll then has to ask DOS;
// -1 when the display is to end.
//
// Text goes sixteen printable bytes at a time, stored whole, and a chunk
// with a line end or two goes up to its first one, which is handled on
// its own.  A chunk with more bytes to drop or turn into line ends is
// written without a branch per byte, up to its first form feed or ctrl/Z,
// as long as its line ends cannot end a page; whatever is left goes one
// byte at a time.  The batch's length is kept in a pointer while the loop
// runs and goes back before anything else touches the batch.
static int view_run(view_state *v, const unsigned char *block, int n,
                    int from, int count)
{
    const unsigned char *p = block + from;
    const unsigned char *end = p + count;
    const unsigned char *block_end = block + n;
    char *out = batch_buffer + batch_length;
    while (p < end) {
#if defined(__SSE2__)
        if (end - p < CHUNK && block_end - p >= CHUNK) {
            // The last bytes of the run, all of them shown.
            unsigned want = (1u << (end - p)) - 1;
            if ((store_chunk(p, out) & want) == want) {
                out += end - p;
                break;
            }
        } else if (end - p >= CHUNK) {
            unsigned show;
            while ((show = store_chunk(p, out)) == 0xFFFFu) {
                p += CHUNK;
                out += CHUNK;
                if (end - p < CHUNK)
                    break;
            }
            if (show == 0xFFFFu)
                continue;
            unsigned odd = ~show & 0xFFFFu;
            unsigned odd_after_first = odd & (odd - 1);
            if ((odd_after_first & (odd_after_first - 1)) == 0) {
                int shown = std::countr_zero(odd);
                p += shown;
                out += shown;
                if (!one_byte(v, block, p++, &out))
                    return -1;
                if (v->prompted)
                    return (int)(p - (block + from));
                continue;
            }
        }
#endif
        int length = end - p < CHUNK ? (int)(end - p) : CHUNK;
        view_chunk c;
        chunk_at(&c, p, length, block_end, p > block ? p[-1] & 0x7F
                                                     : v->previous);
        int upto = std::countr_zero(c.alone | (1u << length));
        unsigned lines = c.line & ((1u << upto) - 1);
        int count_lines = bits_set(lines);
        int room = v->page_length - v->lines;      // at least 1
        if (count_lines >= room) {
            // The line end that fills the page goes on its own.
            for (int k = 1; k < room; k++)
                lines &= lines - 1;
            upto = std::countr_zero(lines);
            count_lines = room - 1;
        }
        out = write_chunk(&c, upto, out);
        v->lines += count_lines;
        p += upto;
        if (upto == length)
            continue;
        if (!one_byte(v, block, p++, &out))
            return -1;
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
        // Each byte writes two bytes at most, and a chunk is stored whole
        // where a few of its bytes are kept: a run leaves room for both.
        const int most = ((int)BATCH_SIZE - (int)CHUNK) / 2;
        if (run > most)
            run = most;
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
