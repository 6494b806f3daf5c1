// -Q and +Q list the tagged or untagged entries; -O and +O write their
// names to a text file, one name and CR LF per line, nothing else.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

// '-' selects the tagged entries, '+' all others: a '#' entry has been
// dealt with by a mass copy and counts as untagged.
int is_selected(const file_entry *entry, char prefix)
{
    if (prefix == '+')
        return entry->tag != TAG_TAGGED;
    return entry->tag == TAG_TAGGED;
}

static void print_heading(const char *start, char prefix, const char *end)
{
    print_string(start);
    if (prefix == '+')
        print_string("un");
    print_string(end);
}

void list_entries(char prefix)
{
    print_heading("Q] List ", prefix, "tagged files\n\n");

    // The heading stays on the console; the entry lines and the closing
    // newlines reach the printer too.
    if (printer_armed)
        printer_echo = 1;
    int page_length = page_length_for_command();
    int lines = 0;

    for (int i = 0; i < entry_count; i++) {
        if (is_selected(entry_table[i], prefix)) {
            show_entry(i);
            print_char('\n');
            lines++;
        }
        if (check_pause())
            break;
        page_break(&lines, page_length);
    }
    print_string("\n\n");
    printer_echo = 0;
}


// Asks before an existing file is replaced.  A file that cannot be opened
// for reading may still be there (no read permission, say, or hidden); the
// directory search finds it, so that it too is replaced only after the
// user agreed.  1 to go on, 0 when the user keeps the file.
static int confirm_replace(const char *name)
{
    uint16_t date = 0;
    uint16_t time = 0;
    if (!output_exists(name, DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN |
                                 DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE,
                       &date, &time))
        return 1;
    if (ask_to_replace(name, ASK_ABOUT_LIST, date, time) == 'N') {
        print_string("No - omitted\n");
        return 0;
    }
    return 1;
}

// One line per selected entry: the padded name without its blanks, CR LF.
// 0 as soon as a write fails.
static int write_list(int handle, char prefix)
{
    static const char line_end[2] = {'\r', '\n'};

    for (int i = 0; i < entry_count; i++) {
        if (!is_selected(entry_table[i], prefix))
            continue;
        char name[DOS_PATH_SIZE];
        (void)padded_path(name, "", entry_table[i]->name, REMOVE_BLANKS);
        int len = (int)std::strlen(name);
        if (write_file(handle, name, len) < 0)
            return 0;
        if (write_file(handle, line_end, 2) < 0)
            return 0;
    }
    return 1;
}

// A list cut short by a full disk would look complete to whoever reads it
// next, so it is deleted (an old list of that name stays as it was), and
// the user is told either way.
static void report_write_error(replacement *list, int device)
{
    print_string("\aError writing output file '");
    print_string(list->name);
    if (!device && drop_replacement(list) == 0)
        print_string("' - incomplete list deleted\n\n");
    else
        print_string("' - the list is incomplete\n\n");
}

void output_list(char prefix)
{
    char name[DOS_PATH_SIZE];

    print_heading("O]utput ", prefix, "tagged to -> ");
    read_line(name, DOS_PATH_SIZE);
    strip_blanks(name);
    upcase_string(name);
    if (name[0] == '\0')
        return;

    // A wildcard name cannot be created, nor stand for other files.
    if (refuse_wildcard_output(name))
        return;
    int device = is_device_name(name);
    // A hidden file cannot be created over: no question about it.
    if (!device && refuse_hidden_output(name))
        return;
    if (!device && !confirm_replace(name))
        return;

    // The list is written beside its name and takes it only when whole.
    replacement list;
    if (start_replacement(&list, name) < 0)
        return;
    int written = write_list(list.handle, prefix);
    // A list whose close fails may not be whole either.
    if (close_file(list.handle) < 0)
        written = 0;
    if (written && !place_replacement(&list))
        written = 0;
    if (!written)
        report_write_error(&list, device);
}

int list_command(command_args *args)
{
    list_entries(args->prefix);
    return 0;
}

int output_command(command_args *args)
{
    output_list(args->prefix);
    return 0;
}
