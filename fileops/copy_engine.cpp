// The copy engine: one file to a new path through one heap buffer, with the
// source's date and time carried over, an optional question before an
// existing file is replaced, and an optional read-back check by CRC.
//
// What the engine promises the user:
// - a file is never copied onto itself, whatever names reach it;
// - an existing destination is removed only once the copy can start (the
//   source is open, the buffer is held, the question was answered Y);
// - a copy cut short (a key, a read or write failure, a full disk) leaves
//   nothing under the destination's name;
// - a verified copy was read back from the medium, not from the cache.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"
#include "inspect/inspect.h"

enum { IO_FAILED = -1 };

static int has_wildcard(const char *path)
{
    return std::strchr(path, '*') != nullptr || std::strchr(path, '?') != nullptr;
}

static void print_quoted(const char *text, const char *path, const char *tail)
{
    print_string(text);
    print_string(path);
    print_string(tail);
}

// Finds out whether the destination exists, and its date and time.  A file
// that cannot be opened for reading may still exist (it may be write-only),
// so the directory is asked as well: the question must not be skipped just
// because the file could not be read.
static int destination_exists(const char *destination, uint16_t *date,
                              uint16_t *time)
{
    int handle = open_file(destination, "r");
    if (handle >= 0) {
        get_file_time(handle, date, time);
        close_file(handle);
        return 1;
    }
    if (find_file(FIND_FIRST, destination) == 0) {
        *date = dta.date;
        *time = dta.time;
        return 1;
    }
    return 0;
}

// The overwrite question.  Answers 'Y' when the copy may go on (also when
// there is nothing to replace), 'N' or 'A' as the user answered.
static int ask_before_replacing(const char *destination)
{
    uint16_t date = 0;
    uint16_t time = 0;
    if (!destination_exists(destination, &date, &time))
        return 'Y';
    print_string("\a\nOutput file ");
    print_padded(destination, 18, ' ');
    print_string(" (");
    print_date(date);
    print_string(" ");
    print_time(time);
    // The size comes from the directory; a search that finds nothing (a
    // hidden file, say) shows 0.
    dta.size = 0;
    (void)find_file(FIND_FIRST, destination);
    print_string(" ");
    print_decimal_long(dta.size, 0, ' ');
    print_string(" bytes");
    print_string(") exists.\n");
    int answer = ask_key("Delete (Y/N) --> ", "YNA");
    if (answer == 'Y')
        print_string("Yes\n");
    return answer;
}

static void print_progress(const char *source, const char *destination)
{
    print_string("Copying ");
    print_padded(source, 22, ' ');
    if (std::strlen(source) > 22 || std::strlen(destination) > 22)
        print_string("\n     -> ");
    else
        print_string(" -> ");
    print_padded(destination, 22, ' ');
    print_string(" : ");
}

// Reads the whole file back and answers its CRC, or IO_FAILED through
// *last when a read fails.  Keys are left alone: they belong to whoever
// reads next.
static uint16_t crc_of_file(int handle, unsigned char *buffer, int *last)
{
    uint16_t crc = 0;
    int length;
    while ((length = read_file(handle, buffer, FILE_BUFFER_SIZE)) > 0)
        crc = crc_update(buffer, length, crc);
    *last = length;
    return crc;
}

int copy_file(const char *source, const char *destination, int ask_overwrite,
              int verify)
{
    int input = open_file(source, "r");
    if (input < 0) {
        print_quoted("Error opening input file '", source, "'\n\n");
        return 0;
    }
    uint16_t date;
    uint16_t time;
    get_file_time(input, &date, &time);

    // Nothing may be deleted or created before we know the destination is
    // another file: deleting it would delete the source.
    if (std::strcmp(source, destination) == 0 ||
        dos_same_file(source, destination)) {
        close_file(input);
        print_string("Can't copy a file to itself\n");
        return 0;
    }
    // A wildcard would let the delete below reach files nobody named.
    if (has_wildcard(destination)) {
        close_file(input);
        print_quoted("Error opening output file '", destination, "'\n\n");
        return 0;
    }

    if (ask_overwrite) {
        int answer = ask_before_replacing(destination);
        if (answer == 'A') {
            close_file(input);
            print_string("ABORT  <== Aborting copy\n");
            return 0;
        }
        if (answer == 'N') {
            close_file(input);
            print_string("No - copy omitted\n");
            return 1;
        }
    }

    // The buffer is taken before the destination is touched, so that a
    // heap too small to copy leaves the old destination as it was and no
    // empty file behind.
    unsigned char *buffer = (unsigned char *)dos_allocate(FILE_BUFFER_SIZE);
    if (buffer == nullptr) {
        close_file(input);
        print_string("Error allocating space\n");
        return 0;
    }

    // The old file goes first: the create then makes a fresh file rather
    // than emptying one.  A refusal (a read-only file) shows at the create.
    (void)delete_file(destination);
    int output = open_file(destination, "w");
    if (output < 0) {
        close_file(input);
        dos_release(buffer);
        print_quoted("Error opening output file '", destination, "'\n\n");
        return 0;
    }

    print_progress(source, destination);

    // The source CRC is only needed to check the copy.
    uint16_t source_crc = 0;
    int length = read_file(input, buffer, FILE_BUFFER_SIZE);
    while (length != 0 && length != IO_FAILED) {
        if (key_ready()) {
            (void)read_key();
            close_file(output);
            close_file(input);
            (void)delete_file(destination);
            print_string("Copy aborted\n");
            dos_release(buffer);
            return 0;
        }
        if (verify)
            source_crc = crc_update(buffer, length, source_crc);
        if (write_file(output, buffer, length) < 0) {
            length = IO_FAILED;
            break;
        }
        length = read_file(input, buffer, FILE_BUFFER_SIZE);
    }

    close_file(input);
    set_file_time(output, date, time);
    // The read-back must see what the medium holds, so the data is
    // committed (and the cached copy dropped) before the file is read again.
    if (verify && length != IO_FAILED && commit_file(output) < 0)
        length = IO_FAILED;
    close_file(output);

    if (verify && length != IO_FAILED) {
        print_string(" Verifying");
        int check = open_file(destination, "r");
        if (check < 0) {
            print_quoted("\nError opening file for verify '", destination,
                         "'\n\n");
            dos_release(buffer);
            return 0;
        }
        uint16_t copy_crc = crc_of_file(check, buffer, &length);
        close_file(check);
        if (length != IO_FAILED && copy_crc != source_crc) {
            print_string("\a  Verify error\n");
            dos_release(buffer);
            return 0;
        }
    }

    dos_release(buffer);
    if (length == IO_FAILED) {
        print_string("  I/O Error occurred\n");
        (void)delete_file(destination);
        return 0;
    }
    print_string("  Done\n");
    return 1;
}
