// The copy commands: C (current file into a directory), -C (current file
// to a new name), M and P (every tagged file into a directory, replacing
// silently or asking), and the typed destination shared with F.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"

// Paths live in DOS path buffers: 79 characters and the NUL.
enum { PATH_MAX_LENGTH = DOS_PATH_SIZE - 1 };

void report_too_long(void)
{
    print_string("\aPath too long (more than 79 characters)\n");
}

int join_path(char *out, int size, const char *directory, const char *name)
{
    size_t first = std::strlen(directory);
    size_t second = std::strlen(name);
    if (size <= 0 || first + second + 1 > (size_t)size) {
        if (size > 0)
            out[0] = '\0';
        return 0;
    }
    std::memmove(out, directory, first);
    std::memcpy(out + first, name, second + 1);
    return 1;
}

// A catalogued file as the copy commands name it, in directory: the padded
// name with its blanks, and in upper case, as a typed directory is.
int copy_path(char *out, const char *directory, const file_entry *entry)
{
    if (!padded_path(out, directory, entry->name, KEEP_BLANKS))
        return 0;
    upcase_string(out);
    return 1;
}

int strip_verify_suffix(char *text)
{
    size_t length = std::strlen(text);
    if (length < 2)
        return 0;
    if (text[length - 1] != 'V' && text[length - 1] != 'v')
        return 0;
    if (text[length - 2] != ':')
        return 0;
    text[length - 2] = '\0';
    // B:V was a drive letter and its colon: keep the colon.
    if (length == 3) {
        text[1] = ':';
        text[2] = '\0';
    }
    return 1;
}

// Puts the catalogued drive in front of a text that names none.
static int prefix_current_drive(char *buffer)
{
    size_t length = std::strlen(buffer);
    if (length + 2 > PATH_MAX_LENGTH)
        return 0;
    std::memmove(buffer + 2, buffer, length + 1);
    buffer[0] = current_drive[0];
    buffer[1] = current_drive[1];
    return 1;
}

// Replaces "X:rest" by the drive's DOS current directory, '\' and rest.
static int expand_relative(char *buffer)
{
    char rest[DOS_PATH_SIZE];
    size_t rest_length = std::strlen(buffer + 2);
    std::memcpy(rest, buffer + 2, rest_length + 1);

    char directory[CURRENT_PATH_SIZE + 1];
    get_current_dir(buffer[0] - 0x40, directory);
    add_backslash(directory);
    if (std::strlen(directory) + rest_length > PATH_MAX_LENGTH)
        return 0;
    return join_path(buffer, DOS_PATH_SIZE, directory, rest);
}

int read_target_directory(const char *prompt, char *buffer, int *verify)
{
    print_string(prompt);
    read_line(buffer, DOS_PATH_SIZE);
    upcase_string(buffer);
    strip_blanks(buffer);
    if (buffer[0] == '\0')
        return 0;

    if (std::strcmp(buffer, "\\") == 0) {
        // The root of the catalogued drive.
        buffer[0] = current_drive[0];
        buffer[1] = ':';
        buffer[2] = '\\';
        buffer[3] = '\0';
    } else if (buffer[1] == '\0') {
        // A drive letter alone.
        buffer[1] = ':';
        buffer[2] = '\0';
    }
    *verify = strip_verify_suffix(buffer);

    if (buffer[1] != ':' && !prefix_current_drive(buffer)) {
        report_too_long();
        return 0;
    }
    // The drive is checked before its current directory is asked for: a
    // letter that is no drive has none.
    if (buffer[0] == '\0' || std::strchr(drive_letters, buffer[0]) == nullptr)
        return 0;
    if (buffer[2] != '\\' && !expand_relative(buffer)) {
        report_too_long();
        return 0;
    }
    size_t length = std::strlen(buffer);
    if (buffer[length - 1] != '\\' && length + 1 > PATH_MAX_LENGTH) {
        report_too_long();
        return 0;
    }
    add_backslash(buffer);
    return 1;
}

static int no_current_entry(int index)
{
    if (index >= 0 && index < entry_count)
        return 0;
    print_string("No file to copy\n");
    return 1;
}

// The -C destination: a typed name, which may carry a directory and the
// verify suffix.  1 with the path in destination, 0 to end the command.
static int read_new_name(char *destination, int *verify)
{
    print_string("to file -> ");
    read_line(destination, DOS_PATH_SIZE);
    upcase_string(destination);
    if (destination[0] == '\0')
        return 0;
    *verify = strip_verify_suffix(destination);
    // A text the parser rejects is tried as typed; DOS judges it.
    (void)normalise_spec(destination, destination);
    // One new name for one file: a wildcard names none.
    if (std::strchr(destination, '?') != nullptr)
        return 0;
    return 1;
}

int copy_current(int index, int ask_overwrite, char prefix)
{
    if (no_current_entry(index))
        return 0;
    const file_entry *entry = entry_table[index];

    char source[DOS_PATH_SIZE];
    if (!copy_path(source, current_path, entry)) {
        report_too_long();
        return 0;
    }

    char destination[DOS_PATH_SIZE];
    int verify = 0;
    if (prefix == '-') {
        if (!read_new_name(destination, &verify))
            return 0;
    } else {
        if (!read_target_directory("to drive -> ", destination, &verify))
            return 0;
        char directory[DOS_PATH_SIZE];
        std::memcpy(directory, destination, std::strlen(destination) + 1);
        if (!copy_path(destination, directory, entry)) {
            report_too_long();
            return 0;
        }
    }

    if (copy_onto_itself(source, destination))
        return 0;
    int result = copy_file(source, destination, ask_overwrite, verify);
    print_char('\n');
    return result;
}

// M and P deal with a tagged file by copying it (or by the user's choice
// not to replace the old one): it becomes '#' and leaves the totals.
static void mark_copied(file_entry *entry)
{
    entry->tag = TAG_COPIED;
    take_from_totals(entry);
}

int read_mass_destination(char *directory, int *verify)
{
    *verify = 0;
    if (!read_target_directory("to -> ", directory, verify))
        return 0;
    if (copy_onto_itself(directory, current_path))
        return 0;
    // Every padded name has the same length, so one check covers them all.
    if (std::strlen(directory) + PADDED_NAME_SIZE - 1 > PATH_MAX_LENGTH) {
        report_too_long();
        return 0;
    }
    return 1;
}

int tagged_paths(const file_entry *entry, const char *directory, char *source,
                 char *destination)
{
    if (copy_path(source, current_path, entry) &&
        copy_path(destination, directory, entry))
        return 1;
    report_too_long();
    return 0;
}

int mass_copy(int ask_overwrite)
{
    char directory[DOS_PATH_SIZE];
    int verify;
    if (!read_mass_destination(directory, &verify))
        return 0;

    for (int i = 0; i < entry_count; i++) {
        file_entry *entry = entry_table[i];
        if (entry->tag != TAG_TAGGED)
            continue;
        char source[DOS_PATH_SIZE];
        char destination[DOS_PATH_SIZE];
        if (!tagged_paths(entry, directory, source, destination))
            return 0;
        // The first file that is not dealt with ends the command; it and
        // the later ones stay tagged for another try.
        if (!copy_file(source, destination, ask_overwrite, verify))
            return 0;
        mark_copied(entry);
    }
    print_char('\n');
    return 1;
}

// ---- the copy keys ---------------------------------------------------------

// C asks before it replaces a file; -C copies to a typed new name.
int copy_command(command_args *args)
{
    print_string("C]opy ");
    copy_current(*args->cursor, 1, args->prefix);
    return 0;
}

// M and P turn the direction forward, whether they copied or not; so does
// -M, the move, which may take entries out of the catalogue.
int mass_copy_command(command_args *args)
{
    if (args->prefix == '-') {
        print_string("M]ove tagged files: ");
        move_tagged(args->cursor);
        return THEN_FORWARD;
    }
    print_string("M]ass copy: ");
    mass_copy(0);
    return THEN_FORWARD;
}

int protected_copy_command(command_args *)
{
    print_string("P]rotected mass copy: ");
    mass_copy(1);
    return THEN_FORWARD;
}
