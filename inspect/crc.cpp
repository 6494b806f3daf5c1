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
// The two bytes are kept apart, so that the add needs no masking and the
// two halves advance side by side; only the low eight bits of each are
// meaningful, whatever the shifts leave above them.
uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc)
{
    unsigned high = crc >> 8;
    unsigned low = crc & 0xFFu;
    for (int i = 0; i < count; i++) {
        unsigned fold = 0u - ((high >> 7) & 1u);
        high = ((high << 1) | ((low >> 7) & 1u)) ^ (fold & 0xA0u);
        low = ((low << 1) + buffer[i]) ^ (fold & 0x97u);
    }
    return (uint16_t)(((high & 0xFFu) << 8) | (low & 0xFFu));
}

// The size in its eight columns right after the CRC.  A size of nine
// digits or more would fill the field and run into the CRC's last byte
// ("FD AC127015960"), so it gets a blank of its own in front.
static void print_size_field(int32_t size)
{
    if (size > 99999999 || size < -9999999)
        print_char(' ');
    print_decimal_long(size, 8, ' ');
}

// The CRC of the entry's file and its catalogued size, after the caller's
// "N] CRC = " or list line.  The buffer is taken only while the file is
// read, so a failure on any step leaves nothing open or held.
int crc_current(int index)
{
    char name[ENTRY_FILE_NAME_SIZE];
    if (!entry_file_name(index, name, sizeof name)) {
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
