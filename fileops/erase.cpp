// Deleting files: D for the current file, E for all tagged or all untagged
// files in one pass.  An entry leaves the catalogue only when its file is
// gone; a file DOS refuses to delete is named in a message and stays.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"

int file_gone_or_reported(int result, const char *name)
{
    if (result >= 0 || result == -DOS_ERR_FILE_NOT_FOUND)
        return 1;
    print_string("\aError deleting file '");
    print_string(name);
    print_string("'");
    return 0;
}

// Deletes one file.  1 when it is gone (also when it already was), 0 with
// a message naming it when DOS refused.
static int delete_entry_file(const char *name)
{
    // The user's erase: the trash, when the setting says so.
    return file_gone_or_reported(dos_discard(name), name);
}

int delete_current(int16_t *cursor)
{
    if (*cursor < 0 || *cursor >= entry_count) {
        print_string("No file to delete\n");
        return 0;
    }
    if (ask_key("", "YN") == 'N') {
        print_string("No  -- deletion aborted\n");
        return 0;
    }
    char name[DOS_PATH_SIZE];
    (void)entry_path(name, *cursor, REMOVE_BLANKS);
    print_string("YES - Deleting file-");
    if (!delete_entry_file(name)) {
        print_char('\n');
        return 0;
    }
    print_string("done\n");
    remove_entry(cursor);
    if (*cursor == 0)
        print_char('\n');
    return 1;
}

// The two opening questions of E.  0 when the user aborted.
static int ask_erase_mode(int *tagged, int *query)
{
    int selection = ask_key("Erase Tagged or Untagged files --> ", "TUA");
    if (selection == 'A') {
        print_string("ABORT  <== Aborting erase function\n");
        return 0;
    }
    *tagged = selection == 'T';
    print_string(*tagged ? "Tagged\n" : "Untagged\n");

    int answer = ask_key("              Query for delete --> ", "YNA");
    if (answer == 'A') {
        print_string("ABORT  <== Abort erase function\n");
        return 0;
    }
    *query = answer == 'Y';
    print_string(*query ? "Yes\n" : "No\n");
    return 1;
}

enum { ERASE_KEEP, ERASE_DELETE, ERASE_STOP };

// What to do with entry i: asks when questions are on (R turns them off),
// and without questions lets a waiting key stop the pass.
static int erase_decision(int16_t i, int *query)
{
    if (*query) {
        print_string("Erase ");
        show_entry(i);
        switch (ask_key(" (Y/N/A/R) --> ", "YNAR")) {
        case 'Y':
            print_string("Yes  ");
            return ERASE_DELETE;
        case 'N':
            print_string("No   ");
            return ERASE_KEEP;
        case 'R':
            print_string("Rest ");
            *query = 0;
            return ERASE_DELETE;
        default:
            return ERASE_STOP;
        }
    }
    if (key_ready()) {
        (void)read_key();
        return ERASE_STOP;
    }
    show_entry(i);
    print_string(" -- ");
    return ERASE_DELETE;
}

int erase_files(int16_t *cursor)
{
    print_char('\n');
    int tagged;
    int query;
    if (!ask_erase_mode(&tagged, &query))
        return 0;
    print_char('\n');

    for (int16_t i = 0; i < entry_count; i++) {
        if ((entry_table[i]->tag == TAG_TAGGED) != (tagged != 0))
            continue;
        char name[DOS_PATH_SIZE];
        (void)entry_path(name, i, REMOVE_BLANKS);
        int decision = erase_decision(i, &query);
        if (decision == ERASE_STOP) {
            print_string("ABORT <== Aborting\n");
            break;
        }
        if (decision == ERASE_DELETE && delete_entry_file(name)) {
            // remove_entry resets an index that falls off the end; the loop
            // index must not be, so it gets a copy.
            int16_t removed = i;
            remove_entry(&removed);
            print_string("Deleted");
            if (*cursor > i)
                (*cursor)--;
            // The next entry has moved into this slot: look at it next.
            i--;
        }
        print_char('\n');
    }
    if (*cursor < 0 || *cursor >= entry_count)
        *cursor = 0;
    return 1;
}

int delete_command(command_args *args)
{
    print_string("D]elete file? ");
    delete_current(args->cursor);
    return 0;
}

int erase_command(command_args *args)
{
    print_string("E]rase files\n");
    erase_files(args->cursor);
    return THEN_FORWARD;
}
