// The program's 16-bit checksum of a file's contents (its "CRC"), the N
// command for the current file, and -N / +N for every tagged or untagged
// file as a paged list.
#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"

// Per byte: shift left within 16 bits, add the byte into the low byte alone
// (its carry is lost), and fold in A097h when a set bit fell off the top.
// Copies verified with this rule must keep comparing equal with the files
// checked by N, so the rule never changes.
//
// The two bytes are kept apart, so that the add needs no masking: only the
// low eight bits of low are meaningful, whatever the shifts leave above.
// Each step of the low byte is then a shift-and-add and an XOR with the
// fold's 97h or 0, and that chain is what the time of a CRC is made of; the
// rest has to keep out of its way.
//
// The high byte's top bit decides each fold, and a bit that the low byte
// passes up enters the high byte at the bottom and needs eight steps to
// reach the top.  So, four bytes at a time, the folds of four steps depend
// on the top half of the high byte alone, and so does what the folds' A0h
// leaves in that top half; the four bits passed up meanwhile fill its
// bottom half.  The top half four steps on is therefore the bottom half
// now (the bits passed up by the four steps before) with the folds' trace
// laid over it by XOR: known a whole four steps before its folds are
// needed, so that their lookup runs beside the low byte's chain instead of
// holding it up.  A table by the top half gives the four folds' 97h and
// the trace.

enum { CRC_GROUP = 4 };

struct crc_quad {
    uint32_t low_fold;      // 97h or 0 for each step, step k in byte k
    uint32_t top_trace;     // the top half four steps on, nothing below it
};

struct crc_quad_table {
    crc_quad of[16];
};

// The high byte's own four steps from each top half, with nothing passed
// up from below.
static constexpr crc_quad_table make_crc_quad_table(void)
{
    crc_quad_table t = {};
    for (unsigned top = 0; top < 16; top++) {
        unsigned high = top << 4;
        for (int step = 0; step < CRC_GROUP; step++) {
            unsigned fold = (high & 0x80u) ? 0xFFu : 0u;
            t.of[top].low_fold |= (uint32_t)(fold & 0x97u) << (8 * step);
            high = ((high << 1) ^ (fold & 0xA0u)) & 0xFFu;
        }
        t.of[top].top_trace = high >> 4;
    }
    return t;
}

static constexpr crc_quad_table crc_quads = make_crc_quad_table();

// One step of a group for the low byte: its top bit goes to passed, the
// first one highest, as the high byte receives them; then the shift, the
// add and the fold of step k (the XOR also sets bits above the low byte,
// which mean nothing).  Written out four times rather than looped, so that
// even an unoptimised build (the sanitizer tests) keeps pace.
#define CRC_LOW_STEP(k)                                                    \
    passed = passed * 2 + (low & 0x80u);                                   \
    low = ((low << 1) + bytes[k]) ^ (fold >> (8 * (k)));

// The bytes of whole groups first, then the rest one at a time by the
// rule itself.  Between groups the high byte is held as its two halves:
// top, whose folds the group takes, and below, the bits passed up by the
// group before, which become the next top.
uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc)
{
    unsigned top = crc >> 12;
    unsigned below = (crc >> 8) & 0x0Fu;
    unsigned low = crc & 0xFFu;
    int i = 0;
    for (; i + CRC_GROUP <= count; i += CRC_GROUP) {
        const unsigned char *bytes = buffer + i;
        crc_quad quad = crc_quads.of[top];
        uint32_t fold = quad.low_fold;
        unsigned passed = 0;
        CRC_LOW_STEP(0) CRC_LOW_STEP(1) CRC_LOW_STEP(2) CRC_LOW_STEP(3)
        top = below ^ quad.top_trace;
        below = passed >> 7;
    }
    unsigned high = (top << 4) | below;
    for (; i < count; i++) {
        unsigned fold = 0u - ((high >> 7) & 1u);
        high = (((high << 1) | ((low >> 7) & 1u)) ^ (fold & 0xA0u)) & 0xFFu;
        low = ((low << 1) + buffer[i]) ^ (fold & 0x97u);
    }
    return (uint16_t)((high << 8) | (low & 0xFFu));
}

#undef CRC_LOW_STEP

// Over a zero byte the add does nothing, and what is left of a step (the
// shift and the fold) is linear over GF(2): each bit of the CRC after it
// is the XOR of some bits before.  So a run of zero bytes, a hole of a
// sparse file, is one linear map, a power of the one step's map, and its
// powers of two are kept ready: a run of any length is a product of at
// most 63 of them, one for each set bit of its length.
struct crc_linear_map {
    uint16_t image[16];     // where each bit goes
};

struct crc_zero_powers {
    crc_linear_map of[63];  // 2^k zero bytes
};

static constexpr uint16_t apply_map(const crc_linear_map &map, uint16_t crc)
{
    uint16_t result = 0;
    for (int bit = 0; bit < 16; bit++)
        if (crc & (1u << bit))
            result ^= map.image[bit];
    return result;
}

static constexpr crc_zero_powers make_crc_zero_powers(void)
{
    crc_zero_powers t = {};
    for (int bit = 0; bit < 16; bit++) {
        unsigned crc = 1u << bit;
        unsigned folded = (crc << 1) ^ ((crc & 0x8000u) ? 0xA097u : 0u);
        t.of[0].image[bit] = (uint16_t)folded;
    }
    for (int k = 1; k < 63; k++)
        for (int bit = 0; bit < 16; bit++)
            t.of[k].image[bit] =
                apply_map(t.of[k - 1], t.of[k - 1].image[bit]);
    return t;
}

static constexpr crc_zero_powers crc_zero_steps = make_crc_zero_powers();

uint16_t crc_zeros(int64_t count, uint16_t crc)
{
    for (int k = 0; k < 63 && count > 0; k++, count >>= 1)
        if (count & 1)
            crc = apply_map(crc_zero_steps.of[k], crc);
    return crc;
}

// The size in its eight columns right after the CRC.  A size of nine
// digits or more would fill the field and run into the CRC's last byte
// ("FD AC127015960"), so it gets a blank of its own in front.
static void print_size_field(int64_t size)
{
    if (size > 99999999 || size < -9999999)
        print_char(' ');
    print_decimal_64(size, 8, ' ');
}

// The progress of bytes that were counted rather than read: a hole may
// hold more of them than one step of the meter takes.
static void progress_over(progress_meter *meter, int64_t bytes)
{
    const int most = 1 << 30;
    for (; bytes > most; bytes -= most)
        progress_step(meter, most);
    progress_step(meter, (int)bytes);
}

// The CRC of the file open as handle from its place on, in whole buffers.
// The data is read; a hole of a sparse file, which reads as zeros, is
// taken in one step instead, wherever DOS tells of one: first at the
// start, then each time the reads have passed the data it told of.  *last
// is the last read's answer: 0 at the end, -1 after a failure.
static uint16_t crc_of_file(int handle, unsigned char *buffer,
                            progress_meter *meter, int *last)
{
    uint16_t crc = 0;
    int64_t data_left = 0;
    int n;
    for (;;) {
        if (data_left <= 0) {
            int64_t zeros;
            if (dos_next_data(handle, &zeros, &data_left) < 0) {
                zeros = 0;
                data_left = INT64_MAX;
            }
            crc = crc_zeros(zeros, crc);
            progress_over(meter, zeros);
        }
        n = read_file(handle, buffer, FILE_BUFFER_SIZE);
        if (n <= 0)
            break;
        crc = crc_update(buffer, n, crc);
        progress_step(meter, n);
        data_left -= n;
    }
    *last = n;
    return crc;
}

// The CRC of the entry's file and its catalogued size, after the caller's
// "N] CRC = " or list line.  The buffer is taken only while the file is
// read, so a failure on any step leaves nothing open or held.
int crc_current(int index)
{
    char name[DOS_PATH_SIZE];
    if (!entry_path(name, index, REMOVE_BLANKS)) {
        print_string("No file\n");
        return 0;
    }
    upcase_string(name);

    int handle = open_file(name, "r");
    if (handle < 0) {
        print_string("\nError opening file for CRC: ");
        print_string(name);
        print_string("\n\n");
        return 0;
    }
    unsigned char *buffer = (unsigned char *)dos_allocate(FILE_BUFFER_SIZE);
    if (!buffer) {
        print_string("Error allocating space\n");
        close_file(handle);
        return 0;
    }

    // The catalogue's size is the figure's total: a file that changed
    // since only makes the figure less exact.
    progress_meter meter;
    progress_start(&meter, entry_table[index]->size);
    int n;
    uint16_t crc = crc_of_file(handle, buffer, &meter, &n);
    close_file(handle);
    dos_release(buffer);
    progress_end(&meter);

    if (n < 0) {
        print_string("I/O error\n");
        return 0;
    }
    print_hex_long(crc >> 8, 2, '0');
    print_char(' ');
    print_hex_long(crc & 0xFF, 2, '0');
    print_size_field(entry_table[index]->size);
    print_string(" chars\n");
    return 1;
}

// A '#' entry is not tagged: it belongs to the untagged list.
void crc_list(char prefix)
{
    print_string("N] CRC for ");
    if (prefix == '+')
        print_string("un");
    print_string("tagged files\n\n");

    // The heading stays on the screen; the list itself is what gets printed.
    if (printer_armed)
        printer_echo = 1;
    int page_length = page_length_for_command();
    int lines = 0;

    for (int i = 0; i < entry_count; i++) {
        if (entry_table[i] && is_selected(entry_table[i], prefix)) {
            show_entry(i);
            print_string(" CRC = ");
            crc_current(i);
            // One line per entry, whatever crc_current had to say.
            lines++;
        }
        if (check_pause())
            break;
        page_break(&lines, page_length);
    }
    print_string("\n\n");
}

// N alone takes the current file's CRC and steps on; with a prefix it
// lists the tagged or untagged files'.
int crc_command(command_args *args)
{
    if (args->prefix != ' ') {
        crc_list(args->prefix);
        return 0;
    }
    print_string("N] CRC = ");
    crc_current(*args->cursor);
    return THEN_ADVANCE;
}
