// The commands that move within the catalogue or replace it: J jumps to a
// typed name, L logs in a new drive and file specification, Z changes a
// drive's current directory, F shows the free space of a drive.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "dosio/dosio.h"


// J.  The scan uses the sort comparison itself, so that in every name or
// extension order, ascending or inverted, the cursor lands on the first
// entry that does not sort before the typed name.
int jump_to_name(int16_t *cursor)
{
    char line[DOS_PATH_SIZE];

    print_string("J]ump to -> ");
    read_line(line, DOS_PATH_SIZE);
    upcase_string(line);
    if (line[0] == '\0')
        return 0;
    if (!normalise_name(line, line)) {
        print_string("\aIllegal file name string\n");
        return 0;
    }
    // Nothing to land on: the cursor is left alone rather than set to -1,
    // and the loop goes on showing "No files. ".
    if (entry_count <= 0)
        return 0;

    file_entry probe;
    std::memset(&probe, 0, sizeof probe);
    std::memcpy(probe.name, line, PADDED_NAME_SIZE);
    probe.name[PADDED_NAME_SIZE - 1] = '\0';
    file_entry *probe_slot = &probe;

    for (int16_t i = 0; i < entry_count; i++) {
        if (compare_entries(&probe_slot, &entry_table[i]) <= 0) {
            *cursor = i;
            return 1;
        }
    }
    *cursor = (int16_t)(entry_count - 1);
    return 1;
}

// A specification without a directory stands for the catalogued directory
// itself.  When the user moves the catalogued drive's current directory
// with Z, the catalogue follows: the catalogued directory becomes the new
// current directory, and the reload that follows searches there.  A
// specification that names a directory is left to mean what it says.
int follow_directory_change(const char *filespec)
{
    if (std::strchr(filespec, '\\'))
        return 0;
    int letter = filespec[0] != '\0' && filespec[1] == ':' ? dos_upper(filespec[0])
                                                  : current_drive[0];
    if (letter != current_drive[0] || letter < 'A' || letter > 'Z')
        return 0;

    char dir[CURRENT_PATH_SIZE];
    get_current_dir(letter - 'A' + 1, dir);
    dir[CURRENT_PATH_SIZE - 1] = '\0';
    size_t len = std::strlen(dir);
    if (len == 0)
        return 0;
    if (dir[len - 1] != '\\') {
        if (len + 1 >= CURRENT_PATH_SIZE)
            return 0;
        dir[len++] = '\\';
        dir[len] = '\0';
    }
    std::memcpy(current_path, dir, len + 1);
    return 1;
}

// Z.  Any error from DOS means no change was made; only a change of the
// catalogued drive's directory asks the loop for a reload of filespec,
// the file specification the catalogue was loaded from.
int change_directory(const char *filespec)
{
    char line[DOS_PATH_SIZE];

    print_string("Z] Change directory -> ");
    read_line(line, DOS_PATH_SIZE);
    upcase_string(line);
    if (line[0] == '\0')
        return 0;
    if (dos_chdir(line) < 0) {
        print_string("Illegal CHDIR command; no change made\n");
        return 0;
    }
    print_string("Subdirectory changed: ");
    print_string(line);
    print_string("\n\n");

    int concerned;
    if (line[1] == ':')
        concerned = line[0] == current_drive[0];
    else
        concerned = startup_drive[0] == current_drive[0];
    if (!concerned)
        return 0;
    follow_directory_change(filespec);
    return 1;
}

// The scan needs the catalogue in name or extension order.
int jump_command(command_args *args)
{
    static const char jump_orders[] = "nNeE";
    if (sort_order != '\0' && std::strchr(jump_orders, sort_order) != nullptr)
        jump_to_name(args->cursor);
    else
        print_string("J]ump only works in name, ext order\n");
    return 0;
}
