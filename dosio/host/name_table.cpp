// The name table of one host directory: every entry it ever listed, with
// the DOS name given to it, kept for the life of the process.
//
// The table is laid out for large directories: host names are stored once,
// end to end in one block; an entry is twelve bytes; one open-addressed
// index, keyed by the host name folded to upper case, finds an entry by its
// host name and, since an exact DOS name is its host name upper-cased, by
// its exact name too.  Only aliases keep their DOS names, in a table of
// their own.  A directory is read again only when its modification or
// change time says it has changed, so looking up an unknown name in a
// directory of 100,000 files does not read it every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos_chars.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_run_names.h"
#include "dosio/host/host_dir_stamp.h"
#include "dosio/host/host_hash.h"
#include "dosio/host/host_leftovers.h"
#include "dosio/host/host_paths.h"

enum { NAMED_EXACT = -1, NOT_NAMED = -2, TWIN = -3 };

struct name_slot {
    uint32_t host;               // offset of the host name in the pool
    uint32_t seen;               // the last read that listed it
    int32_t alias;               // its alias's number, or NAMED_EXACT
};

struct given_alias {
    char dos[13];
    uint8_t tag;                 // the top byte of dos's hash
    int32_t slot;                // whose it is
};

struct name_dir {
    dev_t dev;
    ino_t ino;
    char *pool;
    size_t pool_used;
    size_t pool_size;
    name_slot *slots;
    int count;
    int capacity;
    hash_index index;            // slot numbers by folded host name
    struct given_alias *aliases; // the aliases given here
    int alias_count;
    size_t alias_capacity;
    hash_index alias_index;      // alias numbers by DOS name
    unsigned generation;         // directory reads so far
    dir_stamp stamp;             // the times of the last read
    int first_count;             // the entries of its first read that
                                 // listed any, in read_order; 0 if none
};

static name_dir **dirs;
static int dir_count;
static int dir_capacity;

// The directories whose first read listed entries, in the order of those
// reads.  Their exact names from those reads are the run's without a copy
// (names_first_exact); only exact names given later go to the run's note.
static name_dir **read_order;
static int read_count;
static int read_capacity;

const char *names_host(const name_dir *dir, int id)
{
    return dir->pool + dir->slots[id].host;
}

void names_dos(const name_dir *dir, int id, char out[13])
{
    int alias = dir->slots[id].alias;
    if (alias >= 0) {
        memcpy(out, dir->aliases[alias].dos, 13);
        return;
    }
    fold_copy(names_host(dir, id), out, 13);
}

int names_count(const name_dir *dir)
{
    return dir->count;
}

int names_listed(const name_dir *dir, int id)
{
    return dir->slots[id].seen == dir->generation &&
           dir->slots[id].alias != NOT_NAMED;
}

// ---- the index ------------------------------------------------------------

// An index entry holds a slot number in its low 24 bits and the top byte
// of its key's hash above them, so that a probe looks at a host name only
// when the two hashes agree.
enum { SLOT_BITS = 24, SLOT_LIMIT = (1 << SLOT_BITS) - 1 };

static int32_t index_entry(uint32_t hash, int s)
{
    return (int32_t)(((hash >> SLOT_BITS) << SLOT_BITS) | (uint32_t)s);
}

static int index_slot(int32_t entry)
{
    return (int)((uint32_t)entry & SLOT_LIMIT);
}

static int same_tag(int32_t entry, uint32_t hash)
{
    return ((uint32_t)entry >> SLOT_BITS) == (hash >> SLOT_BITS);
}

static uint32_t entry_hash(int32_t entry, const void *dir)
{
    return fold_hash(names_host((const name_dir *)dir, index_slot(entry)));
}

// A probe that never stops before the chain's end, for a directory's first
// read: of every entry on the way, one whose name is equal but for case to
// the one being put is marked with it as a twin.
static int mark_twin(int32_t entry, uint32_t hash, const void *key,
                     const void *context)
{
    name_dir *dir = (name_dir *)context;
    const int *s = (const int *)key;
    int other = index_slot(entry);
    if (same_tag(entry, hash) &&
        fold_equal(names_host(dir, *s), names_host(dir, other)))
        dir->slots[*s].alias = dir->slots[other].alias = TWIN;
    return 0;
}

// Builds the index of a directory's first read at the size it needs,
// marking the entries whose names are equal but for case: only they need
// to be told apart before their exact names are given.
static int index_first_build(name_dir *dir)
{
    if (!hash_make(&dir->index, hash_size_for(&dir->index, 64,
                                              (uint64_t)dir->count)))
        return 0;
    for (int s = 0; s < dir->count; s++) {
        uint32_t hash = fold_hash(names_host(dir, s));
        uint32_t i = hash_probe(&dir->index, hash, mark_twin, &s, dir);
        hash_set(&dir->index, i, hash, index_entry(hash, s));
    }
    return 1;
}

// Every entry of the table, which is all in the index.
static void put_entries(hash_index *index, const void *context)
{
    const name_dir *dir = (const name_dir *)context;
    for (int s = 0; s < dir->count; s++) {
        uint32_t hash = fold_hash(names_host(dir, s));
        hash_put(index, hash, index_entry(hash, s));
    }
}

// Room for one entry more than the table has, at most 70% full.
static int index_fit_one_more(name_dir *dir)
{
    return hash_fit(&dir->index, 64, (uint64_t)dir->count + 1, put_entries,
                    dir);
}

static void index_put(name_dir *dir, int s)
{
    uint32_t hash = fold_hash(names_host(dir, s));
    hash_put(&dir->index, hash, index_entry(hash, s));
}

static int host_is(int32_t entry, uint32_t hash, const void *host,
                   const void *dir)
{
    return same_tag(entry, hash) &&
           strcmp(names_host((const name_dir *)dir, index_slot(entry)),
                  (const char *)host) == 0;
}

// A DOS name is upper case already, so folding it leaves it as it is.
static int exact_name_is(int32_t entry, uint32_t hash, const void *dos,
                         const void *context)
{
    const name_dir *dir = (const name_dir *)context;
    int s = index_slot(entry);
    return same_tag(entry, hash) && dir->slots[s].alias == NAMED_EXACT &&
           fold_equal(names_host(dir, s), (const char *)dos);
}

int names_by_host(const name_dir *dir, const char *host)
{
    int32_t entry = hash_find(&dir->index, fold_hash(host), host_is, host, dir);
    return entry == HASH_FREE ? -1 : index_slot(entry);
}

static int by_exact_name(const name_dir *dir, const char *dos)
{
    int32_t entry =
        hash_find(&dir->index, fold_hash(dos), exact_name_is, dos, dir);
    return entry == HASH_FREE ? -1 : index_slot(entry);
}

static int alias_is(int32_t a, uint32_t hash, const void *dos,
                    const void *dir)
{
    const given_alias *given = &((const name_dir *)dir)->aliases[a];
    return given->tag == hash >> 24 &&
           strcmp(given->dos, (const char *)dos) == 0;
}

static int by_alias(const name_dir *dir, const char *dos)
{
    int32_t a = hash_find(&dir->alias_index, fold_hash(dos), alias_is, dos, dir);
    return a == HASH_FREE ? -1 : dir->aliases[a].slot;
}

int names_by_dos(const name_dir *dir, const char *dos)
{
    int s = by_alias(dir, dos);
    return s >= 0 ? s : by_exact_name(dir, dos);
}

const char *names_first_exact(const char *dos)
{
    for (int i = 0; i < read_count; i++) {
        const name_dir *dir = read_order[i];
        int s = by_exact_name(dir, dos);
        if (s >= 0 && s < dir->first_count)
            return names_host(dir, s);
    }
    return nullptr;
}

// Puts a directory whose first read listed entries into read_order, so
// that the run finds the exact names of that read in its table.  1, or 0
// without memory.
static int read_order_add(name_dir *dir)
{
    if (read_count == read_capacity) {
        int capacity = read_capacity ? read_capacity * 2 : 16;
        name_dir **grown = (name_dir **)realloc(
            read_order, sizeof(name_dir *) * (size_t)capacity);
        if (!grown)
            return 0;
        read_order = grown;
        read_capacity = capacity;
    }
    read_order[read_count++] = dir;
    dir->first_count = dir->count;
    return 1;
}

// ---- entries --------------------------------------------------------------

static int grow(void **block, size_t *size, size_t need, size_t unit)
{
    if (need <= *size)
        return 1;
    size_t size_now = *size ? *size : 256;
    while (size_now < need)
        size_now *= 2;
    void *grown = realloc(*block, size_now * unit);
    if (!grown)
        return 0;
    *block = grown;
    *size = size_now;
    return 1;
}

// A new entry, not named yet and not in the index.  Its number, or -1.
static int append_entry(name_dir *dir, const char *host)
{
    size_t length = strlen(host) + 1;
    if (dir->count >= SLOT_LIMIT || dir->pool_used + length > 0xFFFFFFFFu)
        return -1;
    size_t capacity = (size_t)dir->capacity;
    if (!grow((void **)&dir->pool, &dir->pool_size, dir->pool_used + length, 1) ||
        !grow((void **)&dir->slots, &capacity, (size_t)dir->count + 1,
              sizeof(name_slot)))
        return -1;
    dir->capacity = (int)capacity;
    name_slot *slot = &dir->slots[dir->count];
    slot->host = (uint32_t)dir->pool_used;
    slot->seen = dir->generation;
    slot->alias = NOT_NAMED;
    memcpy(dir->pool + dir->pool_used, host, length);
    dir->pool_used += length;
    return dir->count++;
}

static void put_given_aliases(hash_index *index, const void *context)
{
    const name_dir *dir = (const name_dir *)context;
    for (int a = 0; a < dir->alias_count; a++)
        hash_put(index, fold_hash(dir->aliases[a].dos), a);
}

// Entry s takes dos, an alias, as its DOS name.  1, or 0 without memory.
static int give_alias(name_dir *dir, int s, const char *dos)
{
    if (!grow((void **)&dir->aliases, &dir->alias_capacity,
              (size_t)dir->alias_count + 1, sizeof(given_alias)) ||
        !hash_fit(&dir->alias_index, 16, (uint64_t)dir->alias_count + 1,
                  put_given_aliases, dir))
        return 0;
    int a = dir->alias_count++;
    memcpy(dir->aliases[a].dos, dos, strlen(dos) + 1);
    dir->aliases[a].slot = s;
    dir->slots[s].alias = a;
    uint32_t hash = fold_hash(dos);
    dir->aliases[a].tag = (uint8_t)(hash >> 24);
    hash_put(&dir->alias_index, hash, a);
    return 1;
}

// Entry s takes dos as its DOS name: its own upper-cased, or an alias.
static int give_name(name_dir *dir, int s, const char *dos)
{
    if (fold_equal(names_host(dir, s), dos)) {
        dir->slots[s].alias = NAMED_EXACT;
        return 1;
    }
    return give_alias(dir, s, dos);
}

static int slot_is(int32_t entry, uint32_t hash, const void *s,
                   const void *dir)
{
    (void)hash;
    (void)dir;
    return index_slot(entry) == *(const int *)s;
}

// Takes entry s out of the index, if it is there, its chain kept whole.
static void index_remove(name_dir *dir, int s)
{
    if (dir->index.size == 0)
        return;
    uint32_t i = hash_probe(&dir->index, fold_hash(names_host(dir, s)),
                            slot_is, &s, dir);
    if (dir->index.slots[i] != HASH_FREE)
        hash_remove_at(&dir->index, i, entry_hash, dir);
}

// Takes back the last entry, made for a pairing that could not be
// completed.
static void drop_last(name_dir *dir)
{
    int s = dir->count - 1;
    index_remove(dir, s);
    dir->count = s;
    dir->pool_used = dir->slots[s].host;
}

// A new entry in the table and its index, not named yet; -1 without room.
static int append_indexed(name_dir *dir, const char *host)
{
    if (!index_fit_one_more(dir))
        return -1;
    int s = append_entry(dir, host);
    if (s >= 0)
        index_put(dir, s);
    return s;
}

int names_add(name_dir *dir, const char *host, const char *dos)
{
    // The run learns the pairing first: should the table then fail, the
    // name stays reserved for this host name, which does no harm.
    if (!names_note_made(host, dos))
        return -1;
    int s = append_indexed(dir, host);
    if (s < 0)
        return -1;
    if (!give_name(dir, s, dos)) {
        drop_last(dir);
        return -1;
    }
    return s;
}

static int compare_hosts_of(const void *a, const void *b, void *dir)
{
    const name_dir *d = (const name_dir *)dir;
    return strcmp(names_host(d, *(const int *)a), names_host(d, *(const int *)b));
}

// Names the entries from `first` on, in byte order of their host names:
// first every one whose own name is free, so an alias never takes the
// exact name of a later entry (of two names equal but for case, the first
// in byte order), then the aliases.  An exact name that the run made an
// alias of for another host name is not free anywhere: one DOS name stands
// for one host name in the whole run.  The exact names go to the run's
// note unless this is a first read that read_order holds: those the run
// finds in the table itself, which costs a large first read nothing.
static void name_new_entries(name_dir *dir, int first, int first_read,
                             int note_exact)
{
    for (int s = first; s < dir->count; s++) {
        char dos[13];
        int twin = dir->slots[s].alias == TWIN;
        dir->slots[s].alias = NOT_NAMED;
        if (!exact_dos_name(names_host(dir, s), dos))
            continue;
        const char *alias_for = names_alias_host(dos);
        if (alias_for && strcmp(alias_for, names_host(dir, s)) != 0)
            continue;
        // A directory's first read holds no other names: an exact name is
        // free unless a twin in case takes it.
        if (first_read && !twin) {
            dir->slots[s].alias = NAMED_EXACT;
            continue;
        }
        int holder = names_by_dos(dir, dos);
        if (holder < 0) {
            dir->slots[s].alias = NAMED_EXACT;
        } else if (holder >= first &&
                   strcmp(names_host(dir, s), names_host(dir, holder)) < 0) {
            dir->slots[holder].alias = NOT_NAMED;    // a later name gives way
            dir->slots[s].alias = NAMED_EXACT;
        }
    }
    // The exact names are the run's before any alias is made, so that no
    // alias of this directory takes one.
    int waiting = 0;
    for (int s = first; s < dir->count; s++) {
        if (note_exact && dir->slots[s].alias == NAMED_EXACT) {
            char dos[13];
            names_dos(dir, s, dos);
            (void)names_exact_note(dos, names_host(dir, s));
        }
        waiting += dir->slots[s].alias == NOT_NAMED;
    }
    if (waiting == 0)
        return;
    int *order = (int *)malloc(sizeof(int) * (size_t)waiting);
    if (!order)
        return;
    int n = 0;
    for (int s = first; s < dir->count; s++)
        if (dir->slots[s].alias == NOT_NAMED)
            order[n++] = s;
    qsort_r(order, (size_t)n, sizeof(int), compare_hosts_of, dir);
    for (int i = 0; i < n; i++) {
        char dos[13];
        if (alias_for_entry(dir, names_host(dir, order[i]), dos))
            give_alias(dir, order[i], dos);
    }
    free(order);
}

int names_add_new(name_dir *dir, const char *host)
{
    int s = append_indexed(dir, host);
    if (s < 0)
        return -1;
    name_new_entries(dir, s, 0, 1);
    if (dir->slots[s].alias == NOT_NAMED) {
        drop_last(dir);
        return -1;
    }
    return s;
}

// ---- reading the directory -------------------------------------------------

name_dir *names_for_dir(int dirfd)
{
    struct stat st;
    if (!host_dir_id(dirfd, &st.st_dev, &st.st_ino))
        return nullptr;
    for (int i = 0; i < dir_count; i++)
        if (dirs[i]->dev == st.st_dev && dirs[i]->ino == st.st_ino)
            return dirs[i];
    if (dir_count == dir_capacity) {
        int capacity = dir_capacity ? dir_capacity * 2 : 16;
        name_dir **grown =
            (name_dir **)realloc(dirs, sizeof(name_dir *) * (size_t)capacity);
        if (!grown)
            return nullptr;
        dirs = grown;
        dir_capacity = capacity;
    }
    name_dir *dir = (name_dir *)calloc(1, sizeof(name_dir));
    if (!dir)
        return nullptr;
    dir->dev = st.st_dev;
    dir->ino = st.st_ino;
    dirs[dir_count++] = dir;
    return dir;
}

int names_fresh(const name_dir *dir, int dirfd)
{
    return stamp_fresh(&dir->stamp, dirfd);
}

void names_restamp(name_dir *dir, int dirfd)
{
    stamp_now(&dir->stamp, dirfd);
}

static int read_entries(name_dir *dir, int dirfd)
{
    // A descriptor of its own, so the reading position is not shared.
    int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *stream = fdopendir(fd);
    if (!stream) {
        close(fd);
        return 0;
    }
    dir->generation++;
    int first = dir->count;
    int known = dir->count > 0;  // a first read has nothing to look up
    struct dirent *entry;
    while ((entry = readdir(stream)) != nullptr) {
        const char *host = entry->d_name;
        if (host[0] == '.' && (host[1] == '\0' || (host[1] == '.' && host[2] == '\0')))
            continue;
        if (host[0] == '.' && host_leftover_removed(dirfd, host))
            continue;            // a killed run's copy, now gone
        if (known) {
            int s = names_by_host(dir, host);
            if (s >= 0) {
                dir->slots[s].seen = dir->generation;
                continue;
            }
        }
        if (known && !index_fit_one_more(dir))
            break;
        int s = append_entry(dir, host);
        if (s < 0)
            break;
        if (known)
            index_put(dir, s);
    }
    closedir(stream);
    // The index of a first read is built once, at the size it needs.
    if (!known && dir->count > 0 && !index_first_build(dir)) {
        dir->count = first;
        dir->pool_used = 0;
        return 0;
    }
    // Without room in read_order the exact names are noted one by one.
    int in_order = !known && dir->count > 0 && read_order_add(dir);
    name_new_entries(dir, first, !known, !in_order);
    return 1;
}

int names_refresh(name_dir *dir, int dirfd)
{
    if (names_fresh(dir, dirfd))
        return 1;
    dir_stamp taken;
    struct timespec now;
    if (!stamp_before_read(dirfd, &taken, &now) || !read_entries(dir, dirfd))
        return 0;
    stamp_read(&dir->stamp, &taken, &now);
    return 1;
}

unsigned names_generation(const name_dir *dir)
{
    return dir->generation;
}

static int host_present(int dirfd, const char *host, struct stat *st)
{
    return fstatat(dirfd, host, st, AT_SYMLINK_NOFOLLOW) == 0;
}

int names_lookup_stat(name_dir *dir, int dirfd, const char *dos, int *present,
                      struct stat *st)
{
    *present = 0;
    int s = names_by_dos(dir, dos);
    if (s >= 0 && host_present(dirfd, names_host(dir, s), st)) {
        *present = 1;
        return s;
    }
    if (!names_refresh(dir, dirfd))
        return -1;
    s = names_by_dos(dir, dos);
    if (s >= 0)
        *present = host_present(dirfd, names_host(dir, s), st);
    return s;
}

int names_lookup(name_dir *dir, int dirfd, const char *dos, int *present)
{
    struct stat st;
    return names_lookup_stat(dir, dirfd, dos, present, &st);
}

void names_forget_all(void)
{
    for (int i = 0; i < dir_count; i++) {
        name_dir *dir = dirs[i];
        free(dir->pool);
        free(dir->slots);
        hash_free(&dir->index);
        free(dir->aliases);
        hash_free(&dir->alias_index);
        free(dir);
    }
    free(dirs);
    dirs = nullptr;
    dir_count = dir_capacity = 0;
    free(read_order);
    read_order = nullptr;
    read_count = read_capacity = 0;
    names_forget_run();
}
