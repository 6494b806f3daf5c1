// -M, the move: every tagged file into a typed directory, and out of the
// catalogue.  A move must never lose a file, so:
// - where DOS can move the file in one rename that never replaces (one
//   Linux file system), it does, and nothing is copied;
// - anywhere else the file is copied with a read-back check, whether or
//   not :V was typed, and its source is deleted only once that copy was
//   found right;
// - an existing destination is asked about first, and is replaced only by
//   such a checked copy, in one step;
// - an entry that was not moved (kept by an N, a failure, a stop) stays
//   tagged '*' and in the totals, so -Q lists what is left to do.
// A failure ends the command as it ends a mass copy; what was moved before
// it stays moved.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"

enum { MOVED, KEPT, STOPPED };

// The source of a checked copy is deleted outright: its bytes are at the
// destination, found right, so it is not a file the user threw away.  1
// when it is gone (also when it already was), 0 after E's message.
static int delete_source(const char *name)
{
    return file_gone_or_reported(dos_delete(name), name);
}

// The checked copy, then the source deleted: MOVED or STOPPED.  A source
// DOS will not delete stays, named in a message, and so does its entry.
static int copy_then_delete(int index, const char *source,
                            const char *destination)
{
    if (!copy_file(source, destination, 0, 1))
        return STOPPED;
    char name[DOS_PATH_SIZE];
    (void)entry_path(name, index, REMOVE_BLANKS);
    if (!delete_source(name)) {
        print_char('\n');
        return STOPPED;
    }
    return MOVED;
}

// An existing destination, asked about as P asks: Y replaces it by a
// checked copy, N leaves both files, A stops the command.
static int move_onto_old(int index, const char *source, const char *destination,
                         uint16_t date, uint16_t time)
{
    int answer = ask_to_replace(destination, ASK_ABOUT_COPY, date, time);
    if (answer == 'A') {
        print_string("ABORT  <== Aborting move\n");
        return STOPPED;
    }
    if (answer == 'N') {
        print_string("No - move omitted\n");
        return KEPT;
    }
    return copy_then_delete(index, source, destination);
}

// One tagged file: MOVED, KEPT or STOPPED.
static int move_one(int index, const char *source, const char *destination)
{
    if (copy_onto_itself(source, destination) ||
        refuse_wildcard_output(destination) ||
        refuse_hidden_output(destination))
        return STOPPED;
    uint16_t date = 0;
    uint16_t time = 0;
    if (output_exists(destination, SEARCH_ATTRIBUTES, &date, &time))
        return move_onto_old(index, source, destination, date, time);

    // A key stops the move between two renames as it stops a copy.
    if (key_ready()) {
        (void)read_key();
        print_copy_line(source, destination);
        print_string("Copy aborted\n");
        return STOPPED;
    }
    if (dos_move(source, destination) == 0) {
        print_copy_line(source, destination);
        print_string("  Done\n");
        return MOVED;
    }
    // A destination that appeared meanwhile is asked about; any other
    // refusal (another file system, a directory that cannot be written)
    // is the copy's to meet and report in its own words.
    if (output_exists(destination, SEARCH_ATTRIBUTES, &date, &time))
        return move_onto_old(index, source, destination, date, time);
    return copy_then_delete(index, source, destination);
}

// A moved entry leaves the catalogue as an erased one does; the cursor
// keeps to the entry it was on.
static void take_out(int16_t index, int16_t *cursor)
{
    int16_t removed = index;
    remove_entry(&removed);
    if (*cursor > index)
        (*cursor)--;
}

int move_tagged(int16_t *cursor)
{
    char directory[DOS_PATH_SIZE];
    int verify;
    if (!read_mass_destination(directory, &verify))
        return 0;

    int result = 1;
    for (int16_t i = 0; i < entry_count; i++) {
        file_entry *entry = entry_table[i];
        if (entry->tag != TAG_TAGGED)
            continue;
        char source[DOS_PATH_SIZE];
        char destination[DOS_PATH_SIZE];
        if (!tagged_paths(entry, directory, source, destination)) {
            result = 0;
            break;
        }
        int outcome = move_one(i, source, destination);
        if (outcome == STOPPED) {
            result = 0;
            break;
        }
        if (outcome == MOVED) {
            take_out(i, cursor);
            // The next entry has moved into this slot: look at it next.
            i--;
        }
    }
    if (*cursor < 0 || *cursor >= entry_count)
        *cursor = 0;
    if (result)
        print_char('\n');
    return result;
}
