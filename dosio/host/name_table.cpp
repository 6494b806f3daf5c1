// The name table of one host directory: every entry it ever listed, with
// the DOS name given to it, kept for the life of the process.
//
// The table is laid out for large directories: host names are stored once,
// end to end in one block in the order of their entries; an entry itself
// is two bytes and a bit (see name_word); one open-addressed index, keyed
// by the host name folded to upper case, finds an entry by its host name
// and, since an exact DOS name is its host name upper-cased, by its exact
// name too.  Only aliases keep their DOS names, in a table of their own.  A directory is read again only when its modification or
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

// How an entry is named: its exact name, an alias (whose number the
// alias table finds by the entry), not yet, or not yet and a twin in case
// of another entry of the same read.
enum { NAMED_EXACT = -1, NOT_NAMED = -2, TWIN = -3, ALIASED = -4 };

// An entry's word: in its low 14 bits where its host name lies in the
// pool, counted from the name of the first entry of its group of 64
// (whose offset `groups` keeps); a host name takes at most 256 bytes with
// its end, so 63 of them take less than 2^14.  In its top two bits how it
// is named (-1 - the state above).
enum {
    GROUP_BITS = 6,
    OFFSET_BITS = 14,
    OFFSET_MASK = (1 << OFFSET_BITS) - 1,
    HOST_MAX = 256,              // bytes of a host name with its end
};
typedef uint16_t name_word;

struct given_alias {
    char dos[13];
    int32_t slot;                // whose it is
};

struct name_dir {
    dev_t dev;
    ino_t ino;
    char *pool;
    size_t pool_used;
    size_t pool_size;
    name_word *words;            // an entry's name offset and state
    size_t words_size;
    uint32_t *groups;            // the pool offset of every 64th entry
    size_t groups_size;
    uint64_t *listed;            // a bit an entry: the last read listed it
    size_t listed_size;
    int count;
    hash_index index;            // slot numbers by folded host name
    struct given_alias *aliases; // the aliases given here
    int alias_count;
    size_t alias_capacity;
    hash_index alias_index;      // alias numbers by DOS name
    hash_index alias_by_slot;    // ... by the entry they were given to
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

static size_t host_offset(const name_dir *dir, int id)
{
    return dir->groups[id >> GROUP_BITS] + (dir->words[id] & OFFSET_MASK);
}

const char *names_host(const name_dir *dir, int id)
{
    return dir->pool + host_offset(dir, id);
}

static int state_of(const name_dir *dir, int id)
{
    return -1 - (dir->words[id] >> OFFSET_BITS);
}

static void set_state(name_dir *dir, int id, int state)
{
    dir->words[id] = (name_word)((dir->words[id] & OFFSET_MASK) |
                                 ((-1 - state) << OFFSET_BITS));
}

static int is_listed(const name_dir *dir, int id)
{
    return (dir->listed[id >> 6] >> (id & 63)) & 1;
}

static void mark_listed(name_dir *dir, int id)
{
    dir->listed[id >> 6] |= (uint64_t)1 << (id & 63);
}

// An index entry holds a slot number in its low 24 bits and the top byte
// of its key's hash above them, so that a probe looks at a host name only
// when the two hashes agree.  The aliases' indexes hold alias numbers the
// same way: a probe reaches an alias only when its tag agrees.
enum { SLOT_BITS = 24, SLOT_LIMIT = (1 << SLOT_BITS) - 1 };

static int32_t index_entry(uint32_t hash, int s)
{
    return (int32_t)(((hash >> SLOT_BITS) << SLOT_BITS) | (uint32_t)s);
}

static int index_slot(int32_t entry)
{
    return (int)((uint32_t)entry & SLOT_LIMIT);
}

// The most entries a table takes: the highest slot number, all ones with
// a tag of all ones, would be HASH_FREE.  The host tests lower it.
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"
int names_entry_limit = SLOT_LIMIT;
static int entry_limit(void)
{
    return names_entry_limit;
}
#else
static int entry_limit(void)
{
    return SLOT_LIMIT;
}
#endif

static int same_tag(int32_t entry, uint32_t hash)
{
    return ((uint32_t)entry >> SLOT_BITS) == (hash >> SLOT_BITS);
}

// The hash of an entry's number, for the index of aliases by entry.
static uint32_t slot_hash(int s)
{
    uint32_t h = (uint32_t)s * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

static int alias_slot_is(int32_t entry, uint32_t hash, const void *s,
                         const void *dir)
{
    return same_tag(entry, hash) &&
           ((const name_dir *)dir)->aliases[index_slot(entry)].slot ==
               *(const int *)s;
}

// The number of the alias given to entry id, which has one.
static int alias_of(const name_dir *dir, int id)
{
    return index_slot(hash_find(&dir->alias_by_slot, slot_hash(id),
                                alias_slot_is, &id, dir));
}

void names_dos(const name_dir *dir, int id, char out[13])
{
    if (state_of(dir, id) == ALIASED) {
        memcpy(out, dir->aliases[alias_of(dir, id)].dos, 13);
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
    return is_listed(dir, id) && state_of(dir, id) != NOT_NAMED;
}

// ---- the index ------------------------------------------------------------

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
    {
        set_state(dir, *s, TWIN);
        set_state(dir, other, TWIN);
    }
    return 0;
}

// Builds the index of a directory's first read at the size it needs,
// marking the entries whose names are equal but for case: only they need
// to be told apart before their exact names are given.
//
// The slot where each probe starts is a miss of the cache in an index of a
// large directory, and the probes of a first read are most of its own
// work; so the hashes are taken AHEAD entries before they are put, and
// their slots fetched meanwhile.  The names are walked in the pool, where
// they lie in entry order.
enum { AHEAD = 16 };

static int index_first_build(name_dir *dir)
{
    if (!hash_make(&dir->index, hash_size_for(&dir->index, 64,
                                              (uint64_t)dir->count)))
        return 0;
    hash_index *index = &dir->index;
    uint32_t hashes[AHEAD] = {0};
    const char *next = dir->pool;
    int count = dir->count;
    for (int s = 0; s < count + AHEAD; s++) {
        // Entry s - AHEAD's hash is taken from the ring before entry s's
        // takes its place.
        uint32_t put_hash = hashes[s % AHEAD];
        if (s < count) {
            uint32_t hash = fold_hash(next);
            next += strlen(next) + 1;
            hashes[s % AHEAD] = hash;
            __builtin_prefetch(&index->slots[hash_start(index, hash)], 1);
        }
        int put = s - AHEAD;
        if (put < 0)
            continue;
        uint32_t i = hash_probe(index, put_hash, mark_twin, &put, dir);
        hash_set(index, i, put_hash, index_entry(put_hash, put));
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
    return same_tag(entry, hash) && state_of(dir, s) == NAMED_EXACT &&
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

static int alias_is(int32_t entry, uint32_t hash, const void *dos,
                    const void *dir)
{
    return same_tag(entry, hash) &&
           strcmp(((const name_dir *)dir)->aliases[index_slot(entry)].dos,
                  (const char *)dos) == 0;
}

static int by_alias(const name_dir *dir, const char *dos)
{
    int32_t entry =
        hash_find(&dir->alias_index, fold_hash(dos), alias_is, dos, dir);
    return entry == HASH_FREE ? -1 : dir->aliases[index_slot(entry)].slot;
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

// A new entry, listed, not named yet and not in the index.  Its number,
// or -1 without memory or past what the layout holds.
static int append_entry(name_dir *dir, const char *host)
{
    size_t length = strlen(host) + 1;
    int s = dir->count;
    if (length > HOST_MAX || s >= entry_limit() ||
        dir->pool_used + length > 0xFFFFFFFFu)
        return -1;
    size_t group = (size_t)s >> GROUP_BITS;
    if (!grow((void **)&dir->pool, &dir->pool_size, dir->pool_used + length, 1) ||
        !grow((void **)&dir->words, &dir->words_size, (size_t)s + 1,
              sizeof(name_word)) ||
        !grow((void **)&dir->groups, &dir->groups_size, group + 1,
              sizeof(uint32_t)) ||
        !grow((void **)&dir->listed, &dir->listed_size, ((size_t)s >> 6) + 1,
              sizeof(uint64_t)))
        return -1;
    if ((s & ((1 << GROUP_BITS) - 1)) == 0)
        dir->groups[group] = (uint32_t)dir->pool_used;
    if ((s & 63) == 0)
        dir->listed[s >> 6] = 0;
    dir->words[s] = (name_word)(dir->pool_used - dir->groups[group]);
    set_state(dir, s, NOT_NAMED);
    mark_listed(dir, s);
    memcpy(dir->pool + dir->pool_used, host, length);
    dir->pool_used += length;
    return dir->count++;
}

static void put_given_aliases(hash_index *index, const void *context)
{
    const name_dir *dir = (const name_dir *)context;
    for (int a = 0; a < dir->alias_count; a++) {
        uint32_t hash = fold_hash(dir->aliases[a].dos);
        hash_put(index, hash, index_entry(hash, a));
    }
}

static void put_aliases_by_slot(hash_index *index, const void *context)
{
    const name_dir *dir = (const name_dir *)context;
    for (int a = 0; a < dir->alias_count; a++) {
        uint32_t hash = slot_hash(dir->aliases[a].slot);
        hash_put(index, hash, index_entry(hash, a));
    }
}

// Entry s takes dos, an alias, as its DOS name.  1, or 0 without memory.
static int give_alias(name_dir *dir, int s, const char *dos)
{
    if (!grow((void **)&dir->aliases, &dir->alias_capacity,
              (size_t)dir->alias_count + 1, sizeof(given_alias)) ||
        !hash_fit(&dir->alias_index, 16, (uint64_t)dir->alias_count + 1,
                  put_given_aliases, dir) ||
        !hash_fit(&dir->alias_by_slot, 16, (uint64_t)dir->alias_count + 1,
                  put_aliases_by_slot, dir))
        return 0;
    int a = dir->alias_count++;
    memcpy(dir->aliases[a].dos, dos, strlen(dos) + 1);
    dir->aliases[a].slot = s;
    set_state(dir, s, ALIASED);
    uint32_t hash = fold_hash(dos);
    hash_put(&dir->alias_index, hash, index_entry(hash, a));
    hash = slot_hash(s);
    hash_put(&dir->alias_by_slot, hash, index_entry(hash, a));
    return 1;
}

// Entry s takes dos as its DOS name: its own upper-cased, or an alias.
static int give_name(name_dir *dir, int s, const char *dos)
{
    if (fold_equal(names_host(dir, s), dos)) {
        set_state(dir, s, NAMED_EXACT);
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
    dir->pool_used = host_offset(dir, s);
    dir->count = s;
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
        int twin = state_of(dir, s) == TWIN;
        set_state(dir, s, NOT_NAMED);
        if (!exact_dos_name(names_host(dir, s), dos))
            continue;
        const char *alias_for = names_alias_host(dos);
        if (alias_for && strcmp(alias_for, names_host(dir, s)) != 0)
            continue;
        // A directory's first read holds no other names: an exact name is
        // free unless a twin in case takes it.
        if (first_read && !twin) {
            set_state(dir, s, NAMED_EXACT);
            continue;
        }
        int holder = names_by_dos(dir, dos);
        if (holder < 0) {
            set_state(dir, s, NAMED_EXACT);
        } else if (holder >= first &&
                   strcmp(names_host(dir, s), names_host(dir, holder)) < 0) {
            set_state(dir, holder, NOT_NAMED);    // a later name gives way
            set_state(dir, s, NAMED_EXACT);
        }
    }
    // The exact names are the run's before any alias is made, so that no
    // alias of this directory takes one.
    int waiting = 0;
    for (int s = first; s < dir->count; s++) {
        if (note_exact && state_of(dir, s) == NAMED_EXACT) {
            char dos[13];
            names_dos(dir, s, dos);
            (void)names_exact_note(dos, names_host(dir, s));
        }
        waiting += state_of(dir, s) == NOT_NAMED;
    }
    if (waiting == 0)
        return;
    int *order = (int *)malloc(sizeof(int) * (size_t)waiting);
    if (!order)
        return;
    int n = 0;
    for (int s = first; s < dir->count; s++)
        if (state_of(dir, s) == NOT_NAMED)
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
    if (state_of(dir, s) == NOT_NAMED) {
        drop_last(dir);
        return -1;
    }
    return s;
}

// ---- reading the directory -------------------------------------------------

name_dir *names_for_dir(int dirfd)
{
    struct stat st;
    if (fstat(dirfd, &st) != 0)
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
    if (known)
        memset(dir->listed, 0, sizeof(uint64_t) * (((size_t)first + 63) >> 6));
    int complete = 1;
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
                mark_listed(dir, s);
                continue;
            }
        }
        int s = known && !index_fit_one_more(dir) ? -1 : append_entry(dir, host);
        if (s < 0) {
            complete = 0;        // no memory, or more entries than a table holds
            break;
        }
        if (known)
            index_put(dir, s);
    }
    closedir(stream);
    // The index of a first read is built once, at the size it needs.  A
    // first read that could not take every entry leaves the table empty:
    // a part of the directory must not pass for all of it.
    if (!known && (!complete || (dir->count > 0 && !index_first_build(dir)))) {
        dir->count = first;
        dir->pool_used = 0;
        return 0;
    }
    // Without room in read_order the exact names are noted one by one.
    int in_order = !known && dir->count > 0 && read_order_add(dir);
    // What a later read could take is named all the same (a table keeps
    // no entry unnamed), but the read reports that it is not all.
    name_new_entries(dir, first, !known, !in_order);
    return complete;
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

static int host_present(int dirfd, const char *host)
{
    struct stat st;
    return fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int names_lookup(name_dir *dir, int dirfd, const char *dos, int *present)
{
    *present = 0;
    int s = names_by_dos(dir, dos);
    if (s >= 0 && host_present(dirfd, names_host(dir, s))) {
        *present = 1;
        return s;
    }
    if (!names_refresh(dir, dirfd))
        return -1;
    s = names_by_dos(dir, dos);
    if (s >= 0)
        *present = host_present(dirfd, names_host(dir, s));
    return s;
}

void names_forget_all(void)
{
    for (int i = 0; i < dir_count; i++) {
        name_dir *dir = dirs[i];
        free(dir->pool);
        free(dir->words);
        free(dir->groups);
        free(dir->listed);
        hash_free(&dir->index);
        free(dir->aliases);
        hash_free(&dir->alias_index);
        hash_free(&dir->alias_by_slot);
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
