// The command loop: shows the current entry with its "[ ]" prompt, reads
// one key, checks it against the prefix in force and dispatches it.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"

// The command loop's state: the entry it is on, the last key it
// dispatched, and the direction its banner last announced.  Only the loop
// uses them, so no header exports them; they keep external linkage so that
// the tests can look at them between two keys.
int16_t loop_cursor = 0;
char last_command = ' ';
char direction = 'f';

static const char minus_keys[] = "?/chnoqvw";
static const char plus_keys[] = "?/noq";
static const char tilde_keys[] = "?/";
static const char forward_keys[] = " \rtu";
static const char jump_orders[] = "nNeE";

// strchr finds the terminating NUL too; a NUL key is in no set.
static int in_set(int key, const char *set)
{
    return key != 0 && std::strchr(set, key) != nullptr;
}

static int upper_key(int key)
{
    return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}

// A refused or unknown key is shown where its echo would go; control
// codes would move the screen cursor, so they show as a blank.
static void echo_key(int key)
{
    print_char(key < 0x20 ? ' ' : upper_key(key));
}

static int prefix_allows(char prefix, int key)
{
    switch (prefix) {
    case '-':
        return in_set(key, minus_keys);
    case '+':
        return in_set(key, plus_keys);
    case '~':
        return in_set(key, tilde_keys);
    default:
        return 1;
    }
}

// The keys after which the loop reads the next key at once, keeping the
// prompt, the prefix and the printer arming.
static int keeps_reading(int key)
{
    return key == '-' || key == '+' || key == '~' || key == '@' ||
           key == KEY_CTRL_Q || key == KEY_CTRL_S || key == KEY_DEL;
}

// The commands that act on the current entry.  With no entry they are
// answered by the loop, so that no operation is handed an index that
// names no record.
static int needs_entry(int key, char prefix)
{
    switch (key) {
    case 'c': case 'd': case 'h': case 'i': case 'r':
    case 't': case 'u': case 'v':
        return 1;
    case 'n':
        return prefix == ' ';
    default:
        return 0;
    }
}

static void advance_cursor(int16_t *cursor)
{
    ++*cursor;
    if (*cursor >= entry_count) {
        print_char('\n');
        *cursor = 0;
    }
}

static void reset_tags(int16_t *cursor)
{
    tagged_bytes = 0;
    tagged_k = 0;
    *cursor = 0;
    direction = 'f';
}

static void direction_banner(void)
{
    if (direction == 'f' && last_command == 'b') {
        direction = 'b';
        print_string("     -------------Backwards------------\n");
    } else if (direction != 'f' &&
               in_set((unsigned char)last_command, forward_keys)) {
        direction = 'f';
        print_string("     -------------Forewards------------\n");
    }
}

static void show_info(int16_t cursor)
{
    const file_entry *e = entry_table[cursor];
    print_string("I]nfo: ");
    print_decimal_64(e->size, 7, ' ');
    print_string(" bytes  Time = ");
    print_time(e->time);
    // An alias hides the file's real name: show what it stands for.
    char path[FILE_SPEC_SIZE];
    char host[HOST_NAME_SHOWN];
    if (entry_file_name(cursor, path, sizeof path) &&
        dos_host_name(path, host, sizeof host)) {
        print_string("  Name = '");
        print_string(host);
        print_char('\'');
    }
    print_char('\n');
}

static void step_back(int16_t *cursor)
{
    --*cursor;
    print_string("B]ack\n");
    if (*cursor < 0) {
        print_char('\n');
        *cursor = (int16_t)(entry_count - 1);
    }
}

// Z: when the catalogued drive's directory changed, the catalogue is read
// again from the same specification.  A load that fails leaves it empty.
static void reload_after_chdir(char *filespec, int16_t *cursor)
{
    if (!change_directory(filespec))
        return;
    reload_catalogue(filespec);
    reset_tags(cursor);
}

static void prefixed_or_illegal(int key, char prefix, void (*command)(char))
{
    if (prefix == ' ') {
        print_char(upper_key(key));
        print_string("] Illegal command\n");
        return;
    }
    command(prefix);
}

// Runs the action of one key that passed the prefix check.  Answers the
// new state of the done flag.
static int dispatch(int key, char *prefix, int16_t *cursor, char *filespec)
{
    if (entry_count == 0 && needs_entry(key, *prefix)) {
        print_char(upper_key(key));
        print_string("] No file to act on\n");
        return 0;
    }
    switch (key) {
    case KEY_CTRL_Q:
    case KEY_CTRL_S:
    case KEY_DEL:
        break;
    case '-':
    case '+':
    case '~':
        print_char(key);
        print_string(" ]\b\b");
        *prefix = (char)key;
        break;
    case '@':
        print_string("@ ]\b\b");
        printer_armed = 1;
        break;
    case ' ':
    case KEY_CR:
        print_char('\n');
        advance_cursor(cursor);
        break;
    case '=':
        print_string("=] Goto setting menu\n\n");
        settings_menu();
        break;
    case '?':
    case '/':
        print_string("?\n");
        show_header(*prefix, 1);
        break;
    case 'a':
        print_string("A]gain\n");
        retag_copied();
        break;
    case 'b':
        step_back(cursor);
        break;
    case 'c':
        print_string("C]opy ");
        copy_current(*cursor, 1, *prefix);
        break;
    case 'd':
        print_string("D]elete file? ");
        delete_current(cursor);
        break;
    case 'e':
        print_string("E]rase files\n");
        erase_files(cursor);
        direction = 'f';
        break;
    case 'f':
        show_free_space();
        break;
    case 'h':
        hex_dump(*cursor, *prefix);
        break;
    case 'i':
        show_info(*cursor);
        break;
    case 'j':
        if (in_set((unsigned char)sort_order, jump_orders))
            jump_to_name(cursor);
        else
            print_string("J]ump only works in name, ext order\n");
        break;
    case 'l':
        if (log_new_spec(filespec))
            reset_tags(cursor);
        break;
    case 'm':
        print_string("M]ass copy: ");
        mass_copy(0);
        direction = 'f';
        break;
    case 'n':
        if (*prefix == ' ') {
            print_string("N] CRC = ");
            crc_current(*cursor);
            advance_cursor(cursor);
        } else {
            crc_list(*prefix);
        }
        break;
    case 'o':
        prefixed_or_illegal(key, *prefix, output_list);
        break;
    case 'p':
        print_string("P]rotected mass copy: ");
        mass_copy(1);
        direction = 'f';
        break;
    case 'q':
        prefixed_or_illegal(key, *prefix, list_entries);
        break;
    case 'r':
        rename_current(*cursor);
        break;
    case 's':
        if (ask_sort_order()) {
            sort_catalogue();
            *cursor = 0;
            direction = 'f';
        }
        break;
    case 't':
        tag_entry(TAG_TAGGED, *cursor);
        advance_cursor(cursor);
        break;
    case 'u':
        tag_entry(TAG_NONE, *cursor);
        advance_cursor(cursor);
        break;
    case 'v':
        view_file(*cursor, *prefix);
        break;
    case 'w':
        wildcard_tag(*prefix);
        break;
    case 'x':
        print_string("X] eXit\n");
        return 1;
    case 'z':
        reload_after_chdir(filespec, cursor);
        break;
    default:
        echo_key(key);
        print_string("] Illegal command\n");
        break;
    }
    return 0;
}

// Whatever a command did to the catalogue, the cursor names an entry, or
// is 0 when there is none: B or J on an empty catalogue would leave -1.
static void keep_cursor_in_range(int16_t *cursor)
{
    if (*cursor < 0 || *cursor >= entry_count)
        *cursor = 0;
}

static void show_prompt(int16_t cursor)
{
    printer_armed = 0;
    printer_echo = 0;
    direction_banner();
    if (entry_count == 0)
        print_string("No files. ");
    else
        show_entry(cursor);
    print_string("[ ]\b\b");
}

void command_loop(char *filespec)
{
    int done = 0;
    char prefix = ' ';

    reset_tags(&loop_cursor);
    last_command = ' ';
    while (!done) {
        show_prompt(loop_cursor);
        prefix = ' ';
        for (;;) {
            int key = dos_lower(read_key());
            if (!prefix_allows(prefix, key)) {
                echo_key(key);
                print_string("] \aIllegal option with switch\n");
                break;
            }
            if (key == KEY_BS)
                key = 'b';
            last_command = (char)key;
            done = dispatch(key, &prefix, &loop_cursor, filespec);
            keep_cursor_in_range(&loop_cursor);
            if (!keeps_reading(key))
                break;
        }
    }
}
