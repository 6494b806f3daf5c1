// The command loop: shows the current entry with its "[ ]" prompt, reads
// one key, checks it against the prefix in force and runs the operation of
// its row in the command table (control/commands.cpp).  The loop prints
// no command's echo; it answers only the keys that reach no operation.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

// The command loop's state: the entry it is on, the last key it
// dispatched, and the direction its banner last announced.  Only the loop
// uses them; control/control_test.h declares them for the tests, which
// look at them between two keys.
int16_t loop_cursor = 0;
char last_command = ' ';
char direction = 'f';

static const char forward_keys[] = " \rtu";

// strchr finds the terminating NUL too; a NUL key is in no set.
static int in_set(int key, const char *set)
{
    return key != 0 && std::strchr(set, key) != nullptr;
}

static int upper_key(int key)
{
    return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}

// A key that reaches no operation is shown where its echo would go,
// followed by why; control codes would move the screen cursor, so they
// show as a blank.
static void refuse_key(int key, const char *why)
{
    print_char(key < 0x20 ? ' ' : upper_key(key));
    print_string(why);
}

// After a prefix only the keys whose row takes it are allowed; without
// one every key is, the unknown ones to be answered as illegal.
static int prefix_allows(const command_row *row, char prefix)
{
    if (prefix == ' ')
        return 1;
    return row != nullptr && in_set((unsigned char)prefix, row->prefixes);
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

// ---- the loop's own keys ---------------------------------------------------

int prefix_command(command_args *args)
{
    print_char(args->key);
    print_string(" ]\b\b");
    args->prefix = (char)args->key;
    return 0;
}

int printer_command(command_args *)
{
    print_string("@ ]\b\b");
    printer_armed = 1;
    return 0;
}

int step_command(command_args *)
{
    print_char('\n');
    return THEN_ADVANCE;
}

int back_command(command_args *args)
{
    int16_t *cursor = args->cursor;
    --*cursor;
    print_string("B]ack\n");
    if (*cursor < 0) {
        print_char('\n');
        *cursor = (int16_t)(entry_count - 1);
    }
    return 0;
}

int exit_command(command_args *)
{
    print_string("X] eXit\n");
    return THEN_EXIT;
}

// ---- one key ---------------------------------------------------------------

// Runs the operation of a key that passed the prefix check, or answers the
// key itself.  Answers the operation's THEN_ flags.
static int dispatch(const command_row *row, command_args *args)
{
    if (row == nullptr || !in_set((unsigned char)args->prefix, row->prefixes)) {
        refuse_key(args->key, "] Illegal command\n");
        return 0;
    }
    // With no entry the commands that act on the current one are answered
    // here, so that no operation is handed an index that names no record.
    if (entry_count == 0 && in_set((unsigned char)args->prefix, row->entry_prefixes)) {
        refuse_key(args->key, "] No file to act on\n");
        return 0;
    }
    return row->operation != nullptr ? row->operation(args) : 0;
}

// What the loop does after a command, as the command asked.
static void after_command(int then, int16_t *cursor)
{
    if (then & THEN_ADVANCE)
        advance_cursor(cursor);
    if (then & THEN_FORWARD)
        direction = 'f';
    if (then & THEN_NEW_CATALOGUE)
        reset_tags(cursor);
    // Whatever a command did to the catalogue, the cursor names an entry,
    // or is 0 when there is none: B or J on an empty catalogue leave -1.
    if (*cursor < 0 || *cursor >= entry_count)
        *cursor = 0;
}

// The keys of one command: read until one that does not keep the prompt.
// Answers 1 after X.
static int read_command(command_args *args)
{
    for (;;) {
        int key = dos_lower(read_key());
        const command_row *row = find_command(key);
        if (!prefix_allows(row, args->prefix)) {
            refuse_key(key, "] \aIllegal option with switch\n");
            return 0;
        }
        // BS is B, and is remembered as B, so that the banner sees it.
        if (key == KEY_BS) {
            key = 'b';
            row = find_command(key);
        }
        last_command = (char)key;
        args->key = key;
        int then = dispatch(row, args);
        after_command(then, args->cursor);
        if (then & THEN_EXIT)
            return 1;
        if (row == nullptr || !row->reads_on)
            return 0;
    }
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
    command_args args = {' ', &loop_cursor, ' ', filespec};
    int done = 0;

    reset_tags(&loop_cursor);
    last_command = ' ';
    while (!done) {
        show_prompt(loop_cursor);
        args.prefix = ' ';
        done = read_command(&args);
    }
}
