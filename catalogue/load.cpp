// The catalogue: one heap record per file matching the file specification,
// reached through entry_table in display order, and the catalogued drive,
// directory and free space beside it.
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"

file_entry *entry_table[MAX_ENTRIES];
int16_t entry_count;
char current_path[CURRENT_PATH_SIZE];
int64_t free_space;
dos_find_data dta;

// Appends text to buffer (size bytes in all).  Answers 0, leaving the
// buffer as it was, when the result would not fit.
static int append_text(char *buffer, size_t size, const char *text)
{
    size_t have = std::strlen(buffer);
    size_t more = std::strlen(text);
    if (have + more + 1 > size)
        return 0;
    std::memcpy(buffer + have, text, more + 1);
    return 1;
}

static int append_backslash(char *buffer, size_t size)
{
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\\')
        return 1;
    return append_text(buffer, size, "\\");
}

int find_file(int service, const char *pattern)
{
    dos_set_dta(&dta);
    int r = service == FIND_FIRST ? dos_find_first(pattern, SEARCH_ATTRIBUTES)
                                  : dos_find_next();
    return r < 0 ? r : 0;
}

// The name DOS found, as a padded name.  A name that the parser rejects (a
// control character) still gets a record: each such character reads as
// '+', which no DOS name holds, so the record can never designate another
// file, and nothing unprintable reaches the screen.  Answers 0 when the
// heap cannot hold the parse record.
static int found_name(char *out)
{
    char text[sizeof dta.name + 1];
    std::memcpy(text, dta.name, sizeof dta.name);
    text[sizeof dta.name] = '\0';
    for (char *p = text; *p != '\0'; p++)
        if (((unsigned char)*p & 0x7F) < 0x20)
            *p = '+';
    // Nothing is left for the parser to reject: a failure is the heap.
    return normalise_name(text, out);
}

int add_entry(void)
{
    // The name first: its parse record is released before the record is
    // taken, and a failure leaves nothing behind.
    char name[PADDED_NAME_SIZE];
    if (!found_name(name))
        return 0;
    file_entry *entry = (file_entry *)dos_allocate(sizeof(file_entry));
    if (entry == nullptr)
        return 0;
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->name, name, sizeof name);
    entry->size = dta.size;
    entry->size_k = size_in_k(dta.size);
    entry->date = dta.date;
    entry->time = dta.time;
    entry->tag = TAG_NONE;
    entry->attributes = dta.attribute;
    entry_table[entry_count++] = entry;
    return 1;
}

void free_catalogue(void)
{
    for (int i = 0; i < entry_count; i++) {
        dos_release(entry_table[i]);
        entry_table[i] = nullptr;
    }
}

// The bytes themselves rather than 36h's clusters: a cluster count of 16
// bits cannot tell of a disk of more than 2 GiB, and every disk is larger.
int query_free_space(int drive_index, int64_t *result)
{
    int64_t bytes = 0;
    if (dos_free_bytes(drive_index + 1, &bytes) < 0) {
        *result = -1;
        return 0;
    }
    *result = bytes;
    return 1;
}

// The absolute form of a directory string into path (CURRENT_PATH_SIZE
// bytes), ending in '\'.  *known is set when the directory is one whose
// emptiness is no error: the drive's current directory or a root.  Answers
// 0 when the absolute form would be longer than current_path holds: a cut
// path would name another directory.
static int absolute_path(const char *dir, char *path, int *known)
{
    char drive = dir[0];
    path[0] = '\0';
    if (dir[2] == '\0') {
        get_current_dir(drive - 'A' + 1, path);
        *known = 1;
    } else if (dir[2] != '\\') {
        get_current_dir(drive - 'A' + 1, path);
        if (!append_backslash(path, CURRENT_PATH_SIZE) ||
            !append_text(path, CURRENT_PATH_SIZE, dir + 2))
            return 0;
    } else if (!append_text(path, CURRENT_PATH_SIZE, dir)) {
        return 0;
    }
    if (!append_backslash(path, CURRENT_PATH_SIZE))
        return 0;
    if (std::strlen(path) == 3)
        *known = 1;
    return 1;
}

// A directory specification gains "\*.*".  Answers 0, changing nothing,
// when that would not fit the buffer.
static int complete_directory(char *filespec)
{
    if (std::strchr(filespec, '.') != nullptr)
        return 1;
    char text[DOS_PATH_SIZE];
    std::memcpy(text, filespec, std::strlen(filespec) + 1);
    if (!append_backslash(text, sizeof text) ||
        !append_text(text, sizeof text, "*.*"))
        return 0;
    std::memcpy(filespec, text, std::strlen(text) + 1);
    return 1;
}

// Collects the files of a successful first search.
static void collect_entries(const char *pattern)
{
    int r = 0;
    while (r == 0) {
        if (entry_count >= MAX_ENTRIES) {
            print_string("Too many files.  Terminating search.\n");
            return;
        }
        // Heap exhausted: keep what was collected rather than lose it all.
        if (!add_entry()) {
            print_string("Out of memory.  Terminating search.\n");
            return;
        }
        r = find_file(FIND_NEXT, pattern);
    }
}

// The fallback specification: the drive's current directory and the same
// padded name, blanks and all.
static void fallback_spec(char *filespec, char drive, const char *padded_name)
{
    char text[DOS_PATH_SIZE];
    get_current_dir(drive - 'A' + 1, text);
    // The current directory holds at most 66 characters, so its '\' and
    // the twelve of the padded name always fit.
    if (append_backslash(text, sizeof text) &&
        append_text(text, sizeof text, padded_name))
        std::memcpy(filespec, text, std::strlen(text) + 1);
}

// A positive size is rounded up without adding first, so that no size
// overflows on the way; the only negative figure, the -1 of an unknown
// free space, keeps its 0K.
int64_t size_in_k(int64_t bytes)
{
    if (bytes > 0)
        return bytes / 1024 + (bytes % 1024 != 0);
    return (bytes + 1023) / 1024;
}

int load_catalogue(char *filespec)
{
    int dir_known = 0;
    int fallen_back = 0;
    for (;;) {
        if (!complete_directory(filespec))
            return fallen_back;
        if (std::strchr(filespec, '\\') == nullptr)
            dir_known = 1;

        char padded_name[PADDED_NAME_SIZE];
        char directory[DIRECTORY_STRING_MAX];
        // After a fallback the catalogue already belongs to the drive
        // named; a failure now leaves it empty rather than invalid.
        if (!split_spec(filespec, padded_name, directory))
            return fallen_back;
        char drive = directory[0];
        if (drive == '\0' || std::strchr(drive_letters, drive) == nullptr)
            return fallen_back;

        char path[CURRENT_PATH_SIZE];
        if (!absolute_path(directory, path, &dir_known))
            return fallen_back;

        current_drive[0] = drive;
        current_drive[1] = ':';
        current_drive[2] = '\0';
        std::memcpy(current_path, path, std::strlen(path) + 1);
        query_free_space(drive - 'A', &free_space);
        entry_count = 0;

        char pattern[DOS_PATH_SIZE];   // 66 path characters, 12 of the name
        (void)padded_path(pattern, current_path, padded_name, REMOVE_BLANKS);

        // The catalogue takes MAX_ENTRIES files and looks for one more.
        dos_find_limit(MAX_ENTRIES + 1);
        int r = find_file(FIND_FIRST, pattern);
        if (r == 0) {
            collect_entries(pattern);
            return 1;
        }
        // The fallback is taken once.  DOS versions differ in the codes
        // for a missing path (2 or 3), so every failure other than "no
        // file" counts as one; a second failure is an empty catalogue.
        if (fallen_back || (r == -DOS_ERR_NO_MORE_FILES && dir_known))
            return 1;
        // The path comes from the file specification as given (an argument
        // may carry terminal sequences); it is shown with its control
        // bytes made visible.
        print_string("Path '");
        print_visible(current_path);
        print_string("' does not exist or empty.\n");
        print_string("Using default directory on specified drive.\n");
        fallback_spec(filespec, drive, padded_name);
        dir_known = 1;
        fallen_back = 1;
    }
}

int padded_path(char *out, const char *directory, const char *padded,
                int blanks)
{
    // A padded name is read with a bound, so that a record without its NUL
    // cannot run into the next field.
    int n = std::snprintf(out, DOS_PATH_SIZE, "%s%.*s", directory,
                          (int)strnlen(padded, PADDED_NAME_SIZE - 1), padded);
    if (n < 0 || n >= DOS_PATH_SIZE) {
        out[0] = '\0';
        return 0;
    }
    if (blanks == REMOVE_BLANKS)
        strip_blanks(out);
    return 1;
}

int entry_path(char *out, int index, int blanks)
{
    out[0] = '\0';
    if (index < 0 || index >= entry_count || !entry_table[index])
        return 0;
    return padded_path(out, current_path, entry_table[index]->name, blanks);
}
