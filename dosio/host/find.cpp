// Find first / find next, the attributes and time words of host entries.
// Find first reads the directory once and keeps every match; find next
// only hands out what was kept, so a search sees one consistent listing
// even while the program creates or deletes files in that directory.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_internal.h"

int host_entry_info_of(int dirfd, const char *host, host_entry_info *info)
{
    struct stat st;
    if (fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    int hidden = host[0] == '.' ? DOS_ATTR_HIDDEN : 0;
    info->size = 0;
    info->mtime = st.st_mtime;
    if (S_ISLNK(st.st_mode) && fstatat(dirfd, host, &st, 0) != 0) {
        info->attributes = DOS_ATTR_SYSTEM | hidden;   // dangling link
        return 1;
    }
    info->mtime = st.st_mtime;
    if (S_ISDIR(st.st_mode)) {
        info->attributes = DOS_ATTR_DIRECTORY | hidden;
    } else if (S_ISREG(st.st_mode)) {
        info->attributes = DOS_ATTR_ARCHIVE | hidden;
        // A file without any write bit is read-only even to a user whom
        // the host would let write it anyway (root), as DOS would show it.
        if ((st.st_mode & 0222) == 0 || faccessat(dirfd, host, W_OK, 0) != 0)
            info->attributes |= DOS_ATTR_READ_ONLY;
        info->size = (long long)st.st_size;
    } else {
        info->attributes = DOS_ATTR_SYSTEM | hidden;
    }
    return 1;
}

void dos_time_words(time_t when, uint16_t *time, uint16_t *date)
{
    struct tm tm;
    if (localtime_r(&when, &tm) == nullptr) {
        *time = 0;
        *date = (1 << 5) | 1;
        return;
    }
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        year = 1980;
        tm.tm_mon = 0;
        tm.tm_mday = 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    } else if (year > 2107) {
        year = 2107;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    if (tm.tm_sec > 59)
        tm.tm_sec = 59;          // a leap second
    *date = (uint16_t)(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) |
                       tm.tm_mday);
    *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) |
                       (tm.tm_sec / 2));
}

time_t dos_time_from_words(uint16_t time, uint16_t date)
{
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

void wild_form(const char *name, char out[11])
{
    memset(out, ' ', 11);
    int i = 0;
    const char *p = name;
    for (; *p && *p != '.'; p++) {
        if (*p == '*') {
            for (; i < 8; i++)
                out[i] = '?';
            continue;
        }
        if (i < 8)
            out[i++] = *p;
    }
    if (*p == '.')
        p++;
    i = 8;
    for (; *p; p++) {
        if (*p == '*') {
            for (; i < 11; i++)
                out[i] = '?';
            continue;
        }
        if (i < 11)
            out[i++] = *p;
    }
}

int wild_match(const char pattern[11], const char name[11])
{
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i])
            return 0;
    return 1;
}

// ---- searches ------------------------------------------------------------

struct found_entry {
    unsigned char attribute;
    uint16_t time;
    uint16_t date;
    int32_t size;
    char name[13];
};

struct search_state {
    unsigned serial;             // 0: slot free
    found_entry *found;
    int count;
    int next;
};

enum { SEARCH_SLOTS = 8, DTA_MAGIC = 0x51 };

static search_state searches[SEARCH_SLOTS];
static unsigned search_serial;
static int next_slot;
static dos_find_data *dta;

void dos_set_dta(dos_find_data *block)
{
    dta = block;
}

static void end_search(search_state *s)
{
    free(s->found);
    s->found = nullptr;
    s->serial = 0;
    s->count = s->next = 0;
}

void find_forget_all(void)
{
    for (auto &s : searches)
        end_search(&s);
}

static void fill_dta(const found_entry *f)
{
    dta->attribute = f->attribute;
    dta->time = f->time;
    dta->date = f->date;
    dta->size = f->size;
    memcpy(dta->name, f->name, sizeof dta->name);
}

static int hand_out(int slot)
{
    search_state *s = &searches[slot];
    if (s->next >= s->count) {
        end_search(s);
        return -DOS_ERR_NO_MORE_FILES;
    }
    fill_dta(&s->found[s->next++]);
    return 0;
}

// Collects the entries of the directory open as fd that match pattern and
// mask, in byte order of their host names.
static int collect(int fd, const char pattern[11], int mask,
                   search_state *s)
{
    name_dir *dir = names_for_dir(fd);
    if (!dir || !names_refresh(dir, fd))
        return -DOS_ERR_FILE_NOT_FOUND;
    const name_record **records;
    int total = names_sorted(dir, &records);
    s->found = total > 0
                   ? (found_entry *)malloc(sizeof(found_entry) * (size_t)total)
                   : nullptr;
    s->count = s->next = 0;
    unsigned seen = names_generation(dir);
    for (int i = 0; i < total && s->found; i++) {
        const name_record *r = records[i];
        char form[11];
        host_entry_info info;
        if (r->seen != seen || is_device_name(r->dos))
            continue;
        wild_form(r->dos, form);
        if (!wild_match(pattern, form) ||
            !host_entry_info_of(fd, r->host, &info))
            continue;
        int special = info.attributes &
                      (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
        if ((special & ~mask) != 0)
            continue;
        found_entry *f = &s->found[s->count++];
        f->attribute = (unsigned char)info.attributes;
        dos_time_words(info.mtime, &f->time, &f->date);
        f->size = info.size > 0x7FFFFFFFLL ? 0x7FFFFFFF : (int32_t)info.size;
        memcpy(f->name, r->dos, sizeof f->name);
    }
    free(records);
    return 0;
}

int dos_find_first(const char *filespec, int attributes)
{
    if (!dta)
        return -DOS_ERR_NO_MORE_FILES;
    dos_path path;
    int last_valid;
    int r = parse_dos_path(filespec, &path, 1, &last_valid);
    if (r < 0)
        return r;
    if (!path.has_name)
        return -DOS_ERR_NO_MORE_FILES;
    int fd = open_dos_dir(&path, path.count - 1);
    if (fd < 0)
        return -DOS_ERR_FILE_NOT_FOUND;
    if (!last_valid) {
        close(fd);
        return -DOS_ERR_NO_MORE_FILES;
    }
    char pattern[11];
    wild_form(path.name[path.count - 1], pattern);
    int slot = next_slot;
    next_slot = (next_slot + 1) % SEARCH_SLOTS;
    search_state *s = &searches[slot];
    end_search(s);
    r = collect(fd, pattern, attributes, s);
    close(fd);
    if (r < 0) {
        end_search(s);
        return r;
    }
    if (++search_serial == 0)
        search_serial = 1;
    s->serial = search_serial;
    memset(dta->reserved, 0, sizeof dta->reserved);
    dta->reserved[0] = DTA_MAGIC;
    dta->reserved[1] = (unsigned char)slot;
    memcpy(dta->reserved + 2, &s->serial, sizeof s->serial);
    return hand_out(slot);
}

int dos_find_next(void)
{
    if (!dta || dta->reserved[0] != DTA_MAGIC ||
        dta->reserved[1] >= SEARCH_SLOTS)
        return -DOS_ERR_NO_MORE_FILES;
    int slot = dta->reserved[1];
    unsigned serial;
    memcpy(&serial, dta->reserved + 2, sizeof serial);
    if (searches[slot].serial == 0 || searches[slot].serial != serial)
        return -DOS_ERR_NO_MORE_FILES;
    return hand_out(slot);
}
