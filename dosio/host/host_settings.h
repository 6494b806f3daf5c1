// The host's settings (QUELM_DRIVES, QUELM_PRINTER, QUELM_VERSION,
// QUELM_HEAP): parsed, applied at the start and by the tests.
#pragma once

#include <cstddef>

enum {
    HOST_DRIVES = 15,            // A to O
    HOST_PATH_MAX = 4096,
};

struct host_settings {
    int mapped[HOST_DRIVES];
    char root[HOST_DRIVES][HOST_PATH_MAX];   // real path of each mapped drive
    char printer[HOST_PATH_MAX];
    int version_major;
    int version_minor;
    unsigned long long heap;
};

// Parses the four settings (nullptr or "" for an unset one) into *out.  1
// when all are usable, else 0 with one line (no newline) naming the
// variable and the fault in error.
int settings_parse(const char *drives, const char *printer,
                   const char *version, const char *heap,
                   host_settings *out, char *error, size_t error_size);

// Applies parsed settings: drive table, default drive and current
// directories, heap limit, DOS version, printer sink; forgets every name
// table and search.  Used by host_start and by the tests.
void host_apply(const host_settings *settings);

// Parse and apply in one step; 1 done, 0 with the error line.
int host_configure(const char *drives, const char *printer,
                   const char *version, const char *heap,
                   char *error, size_t error_size);
