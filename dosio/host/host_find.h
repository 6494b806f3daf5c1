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

void dos_time_words(time_t when, uint16_t *time, uint16_t *date);
time_t dos_time_from_words(uint16_t time, uint16_t date);

// 11-character form of a name or pattern ('*' filled with '?').
void wild_form(const char *name, char out[11]);
int wild_match(const char pattern[11], const char name[11]);

void find_forget_all(void);
