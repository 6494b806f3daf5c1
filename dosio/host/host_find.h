// Directory entries as DOS sees them: attributes, sizes and times, the
// wildcard match, the searches (find.cpp).
#pragma once

#include <cstdint>
#include <ctime>

struct host_entry_info {
    int attributes;
    long long size;
    time_t mtime;
};

// Looks at one host entry of a directory; 1 when it exists (a dangling
// link exists, as a system entry), else 0.
int host_entry_info_of(int dirfd, const char *host, host_entry_info *info);
// The same from what lstat answered for the entry just now (own); the
// read-only bit, which the host must be asked about, only when
// read_only_bit is set (a file opened for reading needs none).
struct stat;
int host_entry_info_from(int dirfd, const char *host, const struct stat *own,
                         host_entry_info *info, int read_only_bit);

void dos_time_words(time_t when, uint16_t *time, uint16_t *date);
time_t dos_time_from_words(uint16_t time, uint16_t date);

// 11-character form of a name or pattern ('*' filled with '?').
void wild_form(const char *name, char out[11]);
int wild_match(const char pattern[11], const char name[11]);

void find_forget_all(void);
