// Find first / find next, the attributes and time words of host entries.
// Find first reads the directory once and keeps every match; find next
// only hands out what was kept, so a search sees one consistent listing
// even while the program creates or deletes files in that directory.  A
// caller that says beforehand how many matches it will ask for (the
// catalogue stops at 385) has only that many looked at: in a directory of
// 100,000 files the other matches are never examined.  A name without
// wildcards is looked up as a create or an open looks it up, which may
// need no listing at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_leftovers.h"

int host_entry_info_of(int dirfd, const char *host, host_entry_info *info)
{
    struct stat st;
    if (fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return host_entry_info_from(dirfd, host, &st, info, 1);
}

int host_entry_info_from(int dirfd, const char *host, const struct stat *own,
                         host_entry_info *info, int read_only_bit)
{
    struct stat st = *own;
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
        if (read_only_bit && ((st.st_mode & 0222) == 0 ||
                              faccessat(dirfd, host, W_OK, 0) != 0))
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

static struct tm tm_of_words(uint16_t time, uint16_t date, int isdst)
{
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = isdst;
    return tm;
}

// 1 when the host time when shows as the local time in want.
static int shows_as(time_t when, const struct tm *want)
{
    struct tm tm;
    return localtime_r(&when, &tm) != nullptr &&
           tm.tm_year == want->tm_year && tm.tm_mon == want->tm_mon &&
           tm.tm_mday == want->tm_mday && tm.tm_hour == want->tm_hour &&
           tm.tm_min == want->tm_min && tm.tm_sec == want->tm_sec;
}

// Words in the hour that comes twice when summer time ends stand for two
// host times.  mktime picks one of them by its own guess (which may follow
// its earlier calls), so both readings are tried and the earlier one that
// really shows as the words is taken, the same every time.  A time that
// never shows (the hour skipped in spring) is mktime's own answer.
time_t dos_time_from_words(uint16_t time, uint16_t date)
{
    struct tm want = tm_of_words(time, date, -1);
    struct tm guess = want;
    time_t best = mktime(&guess);
    int found = best != (time_t)-1 && shows_as(best, &want);
    for (int isdst = 0; isdst <= 1; isdst++) {
        struct tm tm = tm_of_words(time, date, isdst);
        time_t when = mktime(&tm);
        if (when != (time_t)-1 && shows_as(when, &want) &&
            (!found || when < best)) {
            best = when;
            found = 1;
        }
    }
    return best;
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
    int64_t size;
    char name[13];
};

struct search_state {
    unsigned serial;             // 0: slot free
    found_entry *found;
    int count;
    int next;
    // A search that examined only as many matches as it was told would be
    // asked for: where to go on should more be asked for after all.
    int more;
    dos_path path;
    char pattern[11];
    int mask;
    char last_host[256];
};

enum { SEARCH_SLOTS = 8, DTA_MAGIC = 0x51 };

static search_state searches[SEARCH_SLOTS];
static int find_limit;           // matches the next search is asked for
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
    s->more = 0;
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

void dos_find_limit(int entries)
{
    find_limit = entries > 0 ? entries : 0;
}

static int collect(int fd, search_state *s, int limit);

// The next matches of a search that stopped at its limit.
static int collect_more(search_state *s)
{
    int fd = open_dos_dir(&s->path, s->path.count - 1);
    if (fd < 0)
        return 0;
    int r = collect(fd, s, s->count > 0 ? s->count * 2 : 64);
    return r == 0 && s->count > 0;
}

static int hand_out(int slot)
{
    search_state *s = &searches[slot];
    if (s->next >= s->count && !(s->more && collect_more(s))) {
        end_search(s);
        return -DOS_ERR_NO_MORE_FILES;
    }
    fill_dta(&s->found[s->next++]);
    return 0;
}

// ---- choosing the matches ----------------------------------------------

struct candidates {
    const name_dir *dir;
    int *ids;
    int count;
    int capacity;                // at most this many are kept: the first
};

static int host_before(const candidates *c, int a, int b)
{
    return strcmp(names_host(c->dir, a), names_host(c->dir, b)) < 0;
}

// A max-heap on host names, so that the kept candidates are always the
// first `capacity` in byte order: a later one replaces the last kept.
static void sift_down(candidates *c, int i)
{
    for (;;) {
        int largest = i;
        int l = 2 * i + 1, r = l + 1;
        if (l < c->count && host_before(c, c->ids[largest], c->ids[l]))
            largest = l;
        if (r < c->count && host_before(c, c->ids[largest], c->ids[r]))
            largest = r;
        if (largest == i)
            return;
        int t = c->ids[i];
        c->ids[i] = c->ids[largest];
        c->ids[largest] = t;
        i = largest;
    }
}

static void sift_up(candidates *c, int i)
{
    while (i > 0 && host_before(c, c->ids[(i - 1) / 2], c->ids[i])) {
        int parent = (i - 1) / 2;
        int t = c->ids[i];
        c->ids[i] = c->ids[parent];
        c->ids[parent] = t;
        i = parent;
    }
}

static void offer(candidates *c, int id)
{
    if (c->count < c->capacity) {
        c->ids[c->count++] = id;
        sift_up(c, c->count - 1);
    } else if (host_before(c, id, c->ids[0])) {
        c->ids[0] = id;
        sift_down(c, 0);
    }
}

static int compare_hosts(const void *a, const void *b, void *dir)
{
    const name_dir *d = (const name_dir *)dir;
    return strcmp(names_host(d, *(const int *)a), names_host(d, *(const int *)b));
}

static int is_every_name(const char pattern[11])
{
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?')
            return 0;
    return 1;
}

// The one DOS name a pattern without wildcards stands for ("FOO.C").
static int single_name(const char pattern[11], char dos[13])
{
    int n = 0;
    for (int i = 0; i < 11; i++) {
        if (pattern[i] == '?')
            return 0;
        if (i == 8)
            dos[n++] = '.';
        if (pattern[i] != ' ')
            dos[n++] = pattern[i];
    }
    if (n > 0 && dos[n - 1] == '.')
        n--;
    dos[n] = '\0';
    return 1;
}

// Whether a search whose mask admits hidden entries or not shows host: a
// temporary file of a copy under way is shown by none.
static int shown_to_search(const char *host, int hidden_ok)
{
    return host[0] != '.' || (hidden_ok && !host_temporary_name(host));
}

// The listed entries whose DOS names match, after `after` in byte order of
// their host names (none: from the start), at most c->capacity of them,
// sorted.  Hidden entries are left out here when the mask leaves them out:
// their names tell.
static void choose(const name_dir *dir, const search_state *s, const char *after,
                   candidates *c)
{
    int every = is_every_name(s->pattern);
    int hidden_ok = (s->mask & DOS_ATTR_HIDDEN) != 0;
    int total = names_count(dir);
    for (int id = 0; id < total; id++) {
        if (!names_listed(dir, id))
            continue;
        const char *host = names_host(dir, id);
        if (!shown_to_search(host, hidden_ok) || (after && strcmp(host, after) <= 0))
            continue;
        if (!every) {
            char dos[13], form[11];
            names_dos(dir, id, dos);
            wild_form(dos, form);
            if (!wild_match(s->pattern, form))
                continue;
        }
        offer(c, id);
    }
    qsort_r(c->ids, (size_t)c->count, sizeof(int), compare_hosts, (void *)dir);
}

// Looks at one chosen entry: 1 with *f filled when the mask lets it in.
static int examine(int fd, const name_dir *dir, int id, int mask, found_entry *f)
{
    host_entry_info info;
    if (!host_entry_info_of(fd, names_host(dir, id), &info))
        return 0;
    int special = info.attributes &
                  (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    if ((special & ~mask) != 0)
        return 0;
    f->attribute = (unsigned char)info.attributes;
    dos_time_words(info.mtime, &f->time, &f->date);
    f->size = (int64_t)info.size;   // the true size, however large
    names_dos(dir, id, f->name);
    return 1;
}

// Collects, in byte order of their host names, the entries of the
// directory open as fd that match the search's pattern and mask, after the
// last one handed out.  With a limit (not 0), only that many are examined
// now, and s->more says whether others may follow; matches the mask turns
// away make room for later ones, in rounds that grow.  0 or -error.
// A name without wildcards is looked up (names_lookup), which reads the
// directory only where the name alone cannot tell: at most one match.
static int collect_one(int fd, name_dir *dir, search_state *s,
                       const char *dos)
{
    free(s->found);
    s->found = (found_entry *)malloc(sizeof(found_entry));
    s->count = s->next = 0;
    s->more = 0;
    if (!s->found)
        return 0;
    int present = 0;
    int id = names_lookup(dir, fd, dos, &present);
    if (id < 0 && present < 0)
        return -DOS_ERR_FILE_NOT_FOUND;  // a directory that cannot be read
    if (id < 0 || !present)
        return 0;
    const char *host = names_host(dir, id);
    if (shown_to_search(host, (s->mask & DOS_ATTR_HIDDEN) != 0) &&
        examine(fd, dir, id, s->mask, &s->found[0]))
        s->count = 1;
    snprintf(s->last_host, sizeof s->last_host, "%s", host);
    return 0;
}

static int collect(int fd, search_state *s, int limit)
{
    name_dir *dir = table_of_dir(fd);
    char one[13];
    if (dir && !s->last_host[0] && single_name(s->pattern, one))
        return collect_one(fd, dir, s, one);
    if (!dir || !names_refresh(dir, fd))
        return -DOS_ERR_FILE_NOT_FOUND;
    int total = names_count(dir);
    int want = limit > 0 && limit < total ? limit : total;
    free(s->found);
    s->found = want > 0 ? (found_entry *)malloc(sizeof(found_entry) * (size_t)want)
                        : nullptr;
    s->count = s->next = 0;
    s->more = 0;
    const char *after = s->last_host[0] ? s->last_host : nullptr;
    int round = want;
    while (s->found && s->count < want) {
        candidates c = {dir, (int *)malloc(sizeof(int) * (size_t)round), 0, round};
        if (!c.ids)
            break;
        choose(dir, s, after, &c);
        int i = 0;
        for (; i < c.count && s->count < want; i++) {
            if (examine(fd, dir, c.ids[i], s->mask, &s->found[s->count]))
                s->count++;
            snprintf(s->last_host, sizeof s->last_host, "%s", names_host(dir, c.ids[i]));
            after = s->last_host;
        }
        // Fewer than asked, or every entry there is: nothing is left
        // for a later batch (which would have to look again).
        int exhausted = (c.count < round || round >= total) && i == c.count;
        free(c.ids);
        if (exhausted) {
            s->more = 0;
            return 0;
        }
        s->more = 1;
        if (round < total / 2)
            round *= 2;
        else
            round = total;
    }
    return 0;
}

int dos_find_first(const char *filespec, int attributes)
{
    host_look look;
    int limit = find_limit;
    find_limit = 0;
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
    if (!last_valid)
        return -DOS_ERR_NO_MORE_FILES;
    int slot = next_slot;
    next_slot = (next_slot + 1) % SEARCH_SLOTS;
    search_state *s = &searches[slot];
    end_search(s);
    wild_form(path.name[path.count - 1], s->pattern);
    s->mask = attributes;
    s->path = path;
    s->last_host[0] = '\0';
    r = collect(fd, s, limit);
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
    host_look look;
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
