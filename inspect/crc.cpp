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
//
// Eight bytes at a time the high byte needs no step of its own.  Its top
// bit decides each fold, and a bit that the low byte passes up enters at the
// bottom and needs eight steps to reach the top: so the eight folds of a
// group depend on the high byte it starts with alone, as does what the
// folds' A0h leaves in it; the bits passed up land beside that by XOR.  A
// table by the starting high byte gives both, and the low byte alone is
// stepped: shift, add, XOR with the fold's 97h.

enum { CRC_GROUP = 8 };

struct crc_group_table {
    uint64_t low_fold[256];        // 97h or 0 for each step, step k in byte k
    unsigned char high_left[256];  // the high byte after the group
};

// The high byte's own eight steps, with nothing passed up from below.
static constexpr crc_group_table make_crc_group_table(void)
{
    crc_group_table t = {};
    for (unsigned start = 0; start < 256; start++) {
        unsigned high = start;
        for (int step = 0; step < CRC_GROUP; step++) {
            unsigned fold = (high & 0x80u) ? 0xFFu : 0u;
            t.low_fold[start] |= (uint64_t)(fold & 0x97u) << (8 * step);
            high = ((high << 1) ^ (fold & 0xA0u)) & 0xFFu;
        }
        t.high_left[start] = (unsigned char)high;
    }
    return t;
}

static constexpr crc_group_table crc_group = make_crc_group_table();

// One step of a group for the low byte: its top bit goes to passed, the
// first one highest, as the high byte receives them; then the shift, the
// add and the fold of step k.  Written out eight times rather than looped,
// so that even an unoptimised build (the sanitizer tests) keeps pace.
#define CRC_LOW_STEP(k)                                                    \
    passed = passed * 2 + (low & 0x80u);                                   \
    low = ((low << 1) + bytes[k]) ^ (unsigned)((fold >> (8 * (k))) & 0xFFu);

// The bytes of whole groups first, then the rest one at a time by the
// rule itself.
uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc)
{
    unsigned high = crc >> 8;
    unsigned low = crc & 0xFFu;
    int i = 0;
    for (; i + CRC_GROUP <= count; i += CRC_GROUP) {
        const unsigned char *bytes = buffer + i;
        uint64_t fold = crc_group.low_fold[high];
        unsigned passed = 0;
        CRC_LOW_STEP(0) CRC_LOW_STEP(1) CRC_LOW_STEP(2) CRC_LOW_STEP(3)
        CRC_LOW_STEP(4) CRC_LOW_STEP(5) CRC_LOW_STEP(6) CRC_LOW_STEP(7)
        high = (passed >> 7) ^ crc_group.high_left[high];
    }
    for (; i < count; i++) {
        unsigned fold = 0u - ((high >> 7) & 1u);
        high = (((high << 1) | ((low >> 7) & 1u)) ^ (fold & 0xA0u)) & 0xFFu;
        low = ((low << 1) + buffer[i]) ^ (fold & 0x97u);
    }
    return (uint16_t)((high << 8) | (low & 0xFFu));
}

#undef CRC_LOW_STEP

// The size in its eight columns right after the CRC.  A size of nine
// digits or more would fill the field and run into the CRC's last byte
// ("FD AC127015960"), so it gets a blank of its own in front.
static void print_size_field(int64_t size)
{
    if (size > 99999999 || size < -9999999)
        print_char(' ');
    print_decimal_64(size, 8, ' ');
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

    uint16_t crc = 0;
    int n;
    while ((n = read_file(handle, buffer, FILE_BUFFER_SIZE)) > 0)
        crc = crc_update(buffer, n, crc);
    close_file(handle);
    dos_release(buffer);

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
