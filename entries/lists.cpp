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


static void report_open_error(const char *name)
{
    print_string("Error opening output file '");
    print_string(name);
    print_string("'\n\n");
}

// A file that cannot be opened for reading may still be there (no read
// permission, say); the directory search finds it, so that it too is
// deleted only after the user agreed.
static int found_by_search(const char *name)
{
    dos_set_dta(&dta);
    return dos_find_first(name, DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN |
                                    DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE) == 0;
}

// Asks before an existing file is replaced.  1 to go on, 0 when the user
// keeps the file.
static int confirm_replace(const char *name)
{
    int handle = open_file(name, "r");
    if (handle < 0 && !found_by_search(name))
        return 1;
    print_string("\aOutput file '");
    print_string(name);
    int answer = ask_key("' exists.  Delete (Y/N) --> ", "YN");
    if (handle >= 0)
        close_file(handle);
    if (answer == 'N') {
        print_string("No - omitted\n");
        return 0;
    }
    print_string("Yes\n");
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
static void report_write_error(const char *name, const char *temp, int device)
{
    print_string("\aError writing output file '");
    print_string(name);
    if (!device && delete_file(temp) == 0)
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
    if (std::strchr(name, '*') || std::strchr(name, '?')) {
        report_open_error(name);
        return;
    }
    int device = is_device_name(name);
    if (!device && !confirm_replace(name))
        return;

    // The list is written beside its name and takes it only when whole.
    char temp[DOS_PATH_SIZE + 16];
    int handle = create_temp_file(name, temp, (int)sizeof temp);
    if (handle < 0) {
        report_open_error(name);
        return;
    }
    int written = write_list(handle, prefix);
    // A list whose close fails may not be whole either.
    if (close_file(handle) < 0)
        written = 0;
    if (written && replace_file(temp, name) < 0)
        written = 0;
    if (!written)
        report_write_error(name, temp, device);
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
