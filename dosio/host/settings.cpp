// The QUELM_* settings: drives, printer sink, DOS version, heap size,
// progress figures.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/host/host_settings.h"
#include "dosio/dos_chars.h"
#include "dosio/host/host_heap.h"
#include "dosio/host/host_progress.h"

// Copies text for an error line with anything unprintable shown as '?', so
// that a strange setting cannot send escapes to the terminal.
static void printable_copy(const char *text, size_t length, char *out,
                           size_t size)
{
    // One byte of out is kept back for the terminator, so a 64-byte buffer shows at most the first
    // 63 characters and longer text is cut without a sign. With size 0 nothing is written.
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < size; i++) {
        unsigned char c = (unsigned char)text[i];
        out[n++] = (c >= 0x20 && c < 0x7F) ? (char)c : '?';
    }
    if (size > 0)
        out[n] = '\0';
}

// Checks one LETTER=DIRECTORY entry and fills that drive's root and mapped flag. The entry is
// bounded by length, not by a terminator, since it may be followed by ';' and further entries. On
// failure error holds the message and the drive is not marked.
static int parse_drive_entry(const char *entry, size_t length,
                             host_settings *out, char *error, size_t size)
{
    char shown[256];
    printable_copy(entry, length, shown, sizeof shown);
    if (length < 2 || entry[1] != '=') {
        snprintf(error, size, "QUELM_DRIVES: '%s' is not LETTER=DIRECTORY",
                 shown);
        return 0;
    }
    int letter = dos_upper((unsigned char)entry[0]);
    if (letter < 'A' || letter > 'O') {
        snprintf(error, size,
                 "QUELM_DRIVES: drive letter '%c' is outside A to O",
                 (letter >= 0x20 && letter < 0x7F) ? letter : '?');
        return 0;
    }
    // Drives are indexed from 0 for A to 14 for O, so "D=/tmp" fills slot 3.
    int drive = letter - 'A';
    if (out->mapped[drive]) {
        snprintf(error, size, "QUELM_DRIVES: drive %c is given twice",
                 letter);
        return 0;
    }
    char dir[HOST_PATH_MAX];
    size_t dir_length = length - 2;
    // From here the messages quote the directory alone, no longer the whole entry.
    printable_copy(entry + 2, dir_length, shown, sizeof shown);
    if (dir_length == 0 || dir_length >= sizeof dir) {
        snprintf(error, size, "QUELM_DRIVES: drive %c has no usable directory",
                 letter);
        return 0;
    }
    // stat and realpath need a terminated string, which the entry inside the list is not.
    memcpy(dir, entry + 2, dir_length);
    dir[dir_length] = '\0';
    struct stat st;
    if (stat(dir, &st) == 0 && !S_ISDIR(st.st_mode)) {
        snprintf(error, size,
                 "QUELM_DRIVES: '%s' of drive %c is not a directory", shown,
                 letter);
        return 0;
    }
    // realpath stores an absolute path with links resolved, so a relative directory keeps its
    // meaning if the working directory changes later.
    if (stat(dir, &st) != 0 || realpath(dir, out->root[drive]) == nullptr) {
        snprintf(error, size,
                 "QUELM_DRIVES: directory '%s' of drive %c does not exist",
                 shown, letter);
        return 0;
    }
    // Marked last, so that a mapped drive has a complete root.
    out->mapped[drive] = 1;
    return 1;
}

static int parse_drives(const char *drives, host_settings *out, char *error,
                        size_t size)
{
    // An unset and an empty setting mean the same: the working directory becomes drive C, index 2.
    if (drives == nullptr || drives[0] == '\0') {
        if (realpath(".", out->root[2]) == nullptr) {
            snprintf(error, size,
                     "QUELM_DRIVES: the working directory cannot be used");
            return 0;
        }
        out->mapped[2] = 1;
        return 1;
    }
    int any = 0;
    const char *p = drives;
    while (*p) {
        const char *end = strchr(p, ';');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        // Empty entries are skipped, so "C=/a;;D=/b;" gives two drives. As ';' ends an entry, a
        // directory with ';' in its name cannot be given.
        if (length > 0) {
            if (!parse_drive_entry(p, length, out, error, size))
                return 0;
            any = 1;
        }
        p += length;
        if (*p == ';')
            p++;
    }
    // A setting such as ";;" is not empty but names no drive; it is refused and does not fall back
    // to the working directory.
    if (!any) {
        snprintf(error, size, "QUELM_DRIVES: no drive is given");
        return 0;
    }
    return 1;
}

// A decimal number of at most `limit`; 1 when text is digits only.
static int parse_number(const char *text, size_t length,
                        unsigned long long limit, unsigned long long *value)
{
    // Empty text is no number, which is what refuses the versions "5." and ".5". On failure value
    // is left untouched.
    if (length == 0)
        return 0;
    unsigned long long v = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        v = v * 10 + (unsigned)(text[i] - '0');
        // Checking after each digit keeps v at or below limit before the next multiplication, so
        // with the limits used here, 255 and 2 to the 48th, v cannot overflow however many digits
        // follow.
        if (v > limit)
            return 0;
    }
    *value = v;
    return 1;
}

static int parse_version(const char *version, host_settings *out,
                         char *error, size_t size)
{
    out->version_major = 5;
    out->version_minor = 0;
    if (version == nullptr || version[0] == '\0')
        return 1;
    // The split is at the first dot: "6.22" gives 6 and 22, "6" gives minor 0, and "6.2.1" fails
    // because "2.1" is not all digits.
    const char *dot = strchr(version, '.');
    size_t major_length = dot ? (size_t)(dot - version) : strlen(version);
    unsigned long long major = 0, minor = 0;
    int ok = parse_number(version, major_length, 255, &major);
    if (ok && dot)
        ok = parse_number(dot + 1, strlen(dot + 1), 255, &minor);
    if (!ok) {
        char shown[64];
        printable_copy(version, strlen(version), shown, sizeof shown);
        snprintf(error, size,
                 "QUELM_DOS_VERSION: '%s' is not major or major.minor", shown);
        return 0;
    }
    out->version_major = (int)major;
    out->version_minor = (int)minor;
    return 1;
}

static int parse_heap(const char *heap, host_settings *out, char *error,
                      size_t size)
{
    out->heap = HOST_DEFAULT_HEAP;
    if (heap == nullptr || heap[0] == '\0')
        return 1;
    // Small values pass here, even 0; host_start ends the program when the heap is under
    // SMALLEST_HEAP.
    if (!parse_number(heap, strlen(heap), 1ULL << 48, &out->heap)) {
        char shown[64];
        printable_copy(heap, strlen(heap), shown, sizeof shown);
        snprintf(error, size, "QUELM_HEAP: '%s' is not a number of bytes",
                 shown);
        return 0;
    }
    return 1;
}

static int parse_printer(const char *printer, host_settings *out,
                         char *error, size_t size)
{
    const char *sink = (printer && printer[0]) ? printer : "quelm.prn";
    size_t length = strlen(sink);
    // Too long a sink is refused, since a shortened one would name another file or command.
    if (length >= sizeof out->printer) {
        snprintf(error, size, "QUELM_PRINTER: the setting is too long");
        return 0;
    }
    if (sink[0] == '|' && sink[1] == '\0') {
        snprintf(error, size, "QUELM_PRINTER: '|' names no command");
        return 0;
    }
    memcpy(out->printer, sink, length + 1);
    return 1;
}

// Only the exact lower-case words count, so "ON" is an error; on is then left at 1.
int settings_parse_progress(const char *value, int *on, char *error,
                            size_t error_size)
{
    *on = 1;
    if (value == nullptr || value[0] == '\0' || strcmp(value, "on") == 0)
        return 1;
    if (strcmp(value, "off") == 0) {
        *on = 0;
        return 1;
    }
    char shown[64];
    printable_copy(value, strlen(value), shown, sizeof shown);
    snprintf(error, error_size, "QUELM_PROGRESS: '%s' is neither on nor off",
             shown);
    return 0;
}

// The parsers run in order and stop at the first failure, so error describes one setting and out
// may be only partly filled. Use out only when 1 is returned.
int settings_parse(const char *drives, const char *printer,
                   const char *version, const char *heap,
                   host_settings *out, char *error, size_t error_size)
{
    // Field by field: the drives' paths alone are some sixty kilobytes,
    // and clearing them would touch every page of them at each start.  A
    // path is set where its drive is mapped, and read nowhere else.
    memset(out->mapped, 0, sizeof out->mapped);
    out->printer[0] = '\0';
    out->version_major = out->version_minor = 0;
    out->heap = 0;
    if (error_size > 0)
        error[0] = '\0';
    return parse_drives(drives, out, error, error_size) &&
           parse_printer(printer, out, error, error_size) &&
           parse_version(version, out, error, error_size) &&
           parse_heap(heap, out, error, error_size);
}

int host_configure(const char *drives, const char *printer,
                   const char *version, const char *heap, char *error,
                   size_t error_size)
{
    // Static: the settings hold a path per drive, too much for the stack.
    static host_settings settings;
    if (!settings_parse(drives, printer, version, heap, &settings, error,
                        error_size))
        return 0;
    // Reached only when all four settings parsed, so a bad one leaves open files, drives and the
    // printer as they were.
    host_apply(&settings);
    return 1;
}
