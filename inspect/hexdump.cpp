// H and -H: the current file in hexadecimal and ASCII, sixteen bytes a
// line and 256 under each column header.  Addresses start at 100h, where a
// program loaded from the file would begin.
#include <cstring>

#include "dosio/dosio.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"

enum { DUMP_BUFFER_SIZE = 4096 };
enum { DUMP_START = 0x100, BLOCKS_PER_PRINTED_PAGE = 3 };

static const char dump_header[] =
    " Addr  0- 1- 2- 3- 4- 5- 6- 7-"
    " 8- 9- A- B- C- D- E- F-"
    "   <<<ASCII DUMP>>>\n";

static constexpr char hex_digits[] = "0123456789ABCDEF";

struct dump_state {
    char prefix;
    uint64_t address;   // of the next byte; wide enough for any file
    int shown;          // a byte has been shown
    int blocks;         // blocks since the last printed form feed
    int prompted;       // a "[More]" prompt has read a key
    int idle;           // polls that DOS has said will find no key
    char ascii[16];     // the ASCII part of the line being built
};

// Each byte's two hex digits and blank, and its character in the ASCII
// part: the hex columns show all eight bits, the ASCII part only seven,
// and no control code reaches the screen.
struct dump_tables {
    char hex[256][3];
    char ascii[256];
};

static constexpr dump_tables make_dump_tables(void)
{
    dump_tables t = {};
    for (int b = 0; b < 256; b++) {
        t.hex[b][0] = hex_digits[b >> 4];
        t.hex[b][1] = hex_digits[b & 15];
        t.hex[b][2] = ' ';
        int ch = b & 0x7F;
        t.ascii[b] = (ch < 0x20 || ch == 0x7F) ? '.' : (char)ch;
    }
    return t;
}

static constexpr dump_tables dump_table = make_dump_tables();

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

// Everything that comes before the byte at the address: the end of the
// line before, and every 256 bytes the start of a block.
static void dump_line_start(dump_state *d)
{
    if (d->shown) {
        dump_ascii_part(d);
        batch_char('\n');
    }
    if ((d->address & 0xFF) == 0)
        dump_block_start(d);
    dump_address(d->address);
}

static void dump_byte(dump_state *d, unsigned byte)
{
    int col = (int)(d->address & 15);
    if (col == 0)
        dump_line_start(d);
    batch_room(3);
    std::memcpy(batch_buffer + batch_length, dump_table.hex[byte], 3);
    batch_length += 3;
    d->ascii[col] = dump_table.ascii[byte];
    d->address++;
    d->shown = 1;
}

// Sixteen bytes from the start of a line, as sixteen dump_byte would show
// them; never at a page break, which may read a key.
static void dump_line(dump_state *d, const unsigned char *bytes)
{
    dump_line_start(d);
    batch_room(48);
    char *out = batch_buffer + batch_length;
    for (int col = 0; col < 16; col++) {
        std::memcpy(out + 3 * col, dump_table.hex[bytes[col]], 3);
        d->ascii[col] = dump_table.ascii[bytes[col]];
    }
    batch_length += 48;
    d->address += 16;
    d->shown = 1;
}

// -H breaks the page before the first byte of every block but the first.
static int page_break_before(const dump_state *d)
{
    return d->prefix == '-' && d->shown && (d->address & 0xFF) == 0;
}

// Shows count bytes with no poll between them: whole lines at once where
// they start a line and no page break comes before them.  Answers how many
// were shown: all, or fewer when a "[More]" prompt came before the last
// one, whose poll then has to ask DOS.
static int dump_run(dump_state *d, const unsigned char *bytes, int count)
{
    int done = 0;
    while (done < count) {
        if ((d->address & 15) == 0 && count - done >= 16 &&
            !page_break_before(d)) {
            dump_line(d, bytes + done);
            done += 16;
            continue;
        }
        dump_byte(d, bytes[done++]);
        if (d->prompted)
            break;
    }
    return done;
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
//
// The keyboard is polled after every byte: a stop ends the dump after the
// byte just shown.  The polls that DOS has said will find no key are
// counted off a run of bytes at a time; the poll after the run asks DOS.
// A hole of a sparse file is shown as the zeros it reads as, every line of
// them, polled as any bytes are; only the read is spared.
static int dump_blocks(dump_state *d, int handle, unsigned char *buffer)
{
    display_file file = display_file_of(handle);
    for (;;) {
        int hole;
        int n = display_piece(&file, buffer, DUMP_BUFFER_SIZE, &hole);
        if (n == 0)
            return 1;
        if (n < 0)
            return 0;
        if (hole)
            std::memset(buffer, 0, (size_t)n);
        int i = 0;
        while (i < n) {
            int run = n - i;
            if (run > d->idle + 1)
                run = d->idle + 1;
            int shown = dump_run(d, buffer + i, run);
            i += shown;
            // The polls after all but the last byte found no key.
            d->idle -= shown - 1;
            if (d->prompted) {
                // DOS's word on idle polls held only until a key was read.
                d->prompted = 0;
                d->idle = 0;
            }
            if (batch_poll(&d->idle))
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

int hex_dump_command(command_args *args)
{
    hex_dump(*args->cursor, args->prefix);
    return 0;
}
