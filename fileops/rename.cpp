// Renaming within the catalogued directory: R for the current file (the
// typed name may hold wildcards that keep the old name's characters), and
// the wildcard rename over the whole catalogue.  DOS never lets a rename
// replace an existing file; a refusal is reported and the entry kept.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "fileops/fileops.h"

static void store_name(file_entry *entry, const char *padded)
{
    std::memcpy(entry->name, padded, PADDED_NAME_SIZE);
}

// Asks for a name until a valid one is typed.  0 for an empty answer.
static int ask_padded_name(const char *prompt, char *padded)
{
    for (;;) {
        char text[DOS_PATH_SIZE];
        print_string(prompt);
        read_line(text, DOS_PATH_SIZE);
        upcase_string(text);
        if (text[0] == '\0')
            return 0;
        if (normalise_name(text, padded))
            return 1;
        print_string("\aIllegal file name given: ");
        print_string(text);
        print_char('\n');
    }
}

static void rename_one(file_entry *entry, const char *old_name,
                       const char *new_name)
{
    // 66 + 12 characters always fit a path buffer.
    char old_path[DOS_PATH_SIZE];
    char new_path[DOS_PATH_SIZE];
    (void)padded_path(old_path, current_path, old_name, KEEP_BLANKS);
    (void)padded_path(new_path, current_path, new_name, KEEP_BLANKS);
    if (rename_file(old_path, new_path) < 0) {
        print_string("Error in renaming\n");
        return;
    }
    print_string("Done\n");
    store_name(entry, new_name);
}

static int rename_matching(void)
{
    char pattern[PADDED_NAME_SIZE];
    char template_name[PADDED_NAME_SIZE];
    if (!ask_padded_name("Rename files matching wildcard -> ", pattern))
        return 0;
    if (!ask_padded_name("Rename files to                -> ", template_name))
        return 0;

    for (int i = 0; i < entry_count; i++) {
        file_entry *entry = entry_table[i];
        char old_name[PADDED_NAME_SIZE];
        std::memcpy(old_name, entry->name, PADDED_NAME_SIZE);
        old_name[PADDED_NAME_SIZE - 1] = '\0';

        // A name matches when the pattern's wildcards give it back unchanged.
        char probe[PADDED_NAME_SIZE];
        if (!apply_template(pattern, old_name, probe) ||
            std::strcmp(probe, old_name) != 0)
            continue;
        char new_name[PADDED_NAME_SIZE];
        if (!apply_template(template_name, old_name, new_name))
            continue;

        print_string("Rename '");
        print_string(old_name);
        print_string("' to '");
        print_string(new_name);
        switch (ask_key("' (Y/N/A) -> ", "YNA")) {
        case 'A':
            print_string("ABORT <== Aborting renaming\n");
            return 1;
        case 'Y':
            print_string("Yes  ");
            rename_one(entry, old_name, new_name);
            break;
        default:
            print_string("No\n");
            break;
        }
    }
    return 1;
}

int rename_current(int index)
{
    char text[DOS_PATH_SIZE];
    print_string("R]ename to or * -> ");
    read_line(text, DOS_PATH_SIZE);
    if (text[0] == '\0')
        return 0;
    if (std::strcmp(text, "*") == 0)
        return rename_matching();
    if (index < 0 || index >= entry_count) {
        print_string("No file to rename\n");
        return 0;
    }
    file_entry *entry = entry_table[index];

    char template_name[PADDED_NAME_SIZE];
    if (!normalise_name(text, template_name))
        return 0;
    char new_name[PADDED_NAME_SIZE];
    if (!apply_template(template_name, entry->name, new_name))
        return 0;

    // 66 + 12 characters always fit a path buffer.
    char new_path[DOS_PATH_SIZE];
    char old_path[DOS_PATH_SIZE];
    (void)padded_path(new_path, current_path, new_name, KEEP_BLANKS);
    upcase_string(new_path);
    (void)padded_path(old_path, current_path, entry->name, KEEP_BLANKS);

    if (rename_file(old_path, new_path) < 0) {
        print_string("\aError renaming '");
        print_string(old_path);
        print_string("' to '");
        print_string(new_path);
        print_string("'\n");
        return 0;
    }
    print_string("File '");
    print_string(old_path);
    print_string("' renamed to '");
    print_string(new_path);
    print_string("'\n");

    // The file now has its new name, so the entry must too, or it would
    // name a file that is gone.  Should the parser fail (no heap), the name
    // built above is the same padded name once upper-cased.
    char stored[PADDED_NAME_SIZE];
    if (!normalise_name(new_path, stored)) {
        std::memcpy(stored, new_name, PADDED_NAME_SIZE);
        upcase_string(stored);
    }
    store_name(entry, stored);
    return 1;
}

int rename_command(command_args *args)
{
    rename_current(*args->cursor);
    return 0;
}
