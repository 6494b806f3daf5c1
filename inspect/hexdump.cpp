// H and -H: the current file in hexadecimal and ASCII, sixteen bytes a
// line and 256 under each column header.  Addresses start at 100h, where a
// program loaded from the file would begin.
#include "dosio/dosio.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"

enum { DUMP_BUFFER_SIZE = 4096 };
enum { DUMP_START = 0x100, BLOCKS_PER_PRINTED_PAGE = 3 };

static const char dump_header[] =
    " Addr  0- 1- 2- 3- 4- 5- 6- 7-"
    " 8- 9- A- B- C- D- E- F-"
    "   <<<ASCII DUMP>>>\n";

static const char hex_digits[] = "0123456789ABCDEF";

struct dump_state {
    char prefix;
    uint64_t address;   // of the next byte; wide enough for any file
    int shown;          // a byte has been shown
    int blocks;         // blocks since the last printed form feed
    int prompted;       // a "[More]" prompt has read a key
    char ascii[16];     // the ASCII part of the line being built
};

// The address as print_hex_long gives it in width 5 with fill '0': five
// digits at least, more once the address needs them.
static void dump_address(uint64_t address)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = hex_digits[address & 15];
        address >>= 4;
    } while (address && n < (int)sizeof digits);
    batch_room(24);
    for (int i = n; i < 5; i++)
        batch_buffer[batch_length++] = '0';
    while (n > 0)
        batch_buffer[batch_length++] = digits[--n];
    batch_buffer[batch_length++] = ':';
    batch_buffer[batch_length++] = ' ';
}

static void dump_ascii_part(const dump_state *d)
{
    batch_room(18);
    batch_buffer[batch_length++] = ' ';
    batch_buffer[batch_length++] = '=';
    for (int i = 0; i < 16; i++)
        batch_buffer[batch_length++] = d->ascii[i];
}

// Every 256 bytes: an empty line and the column header.  -H breaks the page
// first: a prompt on the screen, a form feed every third block on paper.
static void dump_block_start(dump_state *d)
{
    if (d->shown && d->prefix == '-') {
        if (printer_armed) {
            if (++d->blocks == BLOCKS_PER_PRINTED_PAGE) {
                batch_form_feed();
                d->blocks = 0;
            }
        } else {
            batch_more_prompt();
            d->prompted = 1;
        }
    }
    batch_char('\n');
    batch_string(dump_header);
}

static void dump_byte(dump_state *d, unsigned byte)
{
    int col = (int)(d->address & 15);
    if (col == 0 && d->shown) {
        dump_ascii_part(d);
        batch_char('\n');
    }
    if ((d->address & 0xFF) == 0)
        dump_block_start(d);
    if (col == 0)
        dump_address(d->address);
    batch_room(3);
    batch_buffer[batch_length++] = hex_digits[byte >> 4];
    batch_buffer[batch_length++] = hex_digits[byte & 15];
    batch_buffer[batch_length++] = ' ';
    // The hex columns show all eight bits, the ASCII part only seven, and
    // no control code reaches the screen.
    unsigned ch = byte & 0x7F;
    d->ascii[col] = (ch < 0x20 || ch == 0x7F) ? '.' : (char)ch;
    d->address++;
    d->shown = 1;
}

// The last line is finished with gaps for the columns it lacks.  With no
// byte shown there is no line to finish.
static void dump_finish(dump_state *d)
{
    if (d->shown) {
        int last = (int)((d->address - 1) & 15);
        for (int col = last + 1; col < 16; col++) {
            d->ascii[col] = ' ';
            batch_string("   ");
        }
        dump_ascii_part(d);
    }
    batch_string("\n\n");
}

// Dumps the whole file; 0 when a read failed on the way.
static int dump_blocks(dump_state *d, int handle, unsigned char *buffer)
{
    for (;;) {
        int n = read_file(handle, buffer, DUMP_BUFFER_SIZE);
        if (n == 0)
            return 1;
        if (n < 0)
            return 0;
        int idle = 0;
        for (int i = 0; i < n; i++) {
            dump_byte(d, buffer[i]);
            if (d->prompted) {
                // DOS's word on idle polls held only until a key was read.
                d->prompted = 0;
                idle = 0;
            }
            // Polled after every byte: a stop ends the dump after the byte
            // just shown.
            if (batch_poll(&idle))
                return 1;
        }
    }
}

void hex_dump(int index, char prefix)
{
    unsigned char *buffer;
    int handle = begin_display(index, prefix, "H]ex dump",
                               " any other key to pause/continue\n",
                               DUMP_BUFFER_SIZE, &buffer);
    if (handle < 0)
        return;
    dump_state d = {};
    d.prefix = prefix;
    d.address = DUMP_START;

    int read_ok = dump_blocks(&d, handle, buffer);

    dos_release(buffer);
    close_file(handle);
    dump_finish(&d);
    end_display(read_ok);
}
