// The name table of one host directory: every entry it ever listed, with
// the DOS name given to it, kept for the life of the process.
//
// The table is laid out for large directories: host names are stored once,
// end to end in one block in the order of their entries; an entry itself
// is two bytes and a bit (see name_word); one open-addressed index, keyed
// by the host name folded to upper case, finds an entry by its host name
// and, since an exact DOS name is its host name upper-cased, by its exact
// name too.  Only aliases keep their DOS names, in a table of their own.
// A directory is read again only when its watch (where it has one) or its
// modification or change time says it has changed, so looking up an
// unknown name in a directory of 100,000 files does not read it every
// time.
#include <cerrno>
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
#include "dosio/host/host_dir_watch.h"
#include "dosio/host/host_hash.h"
#include "dosio/host/host_leftovers.h"
#include "dosio/host/host_paths.h"
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"
#endif

// How an entry is named: its exact name, an alias (whose number the
// alias table finds by the entry), not yet, or not yet and a twin in case
// of another entry of the same read.
enum { NAMED_EXACT = -1, NOT_NAMED = -2, TWIN = -3, ALIASED = -4 };
enum { WD_UNTRIED = 0, WD_NONE = -1, WD_MOST = 1 << 20 };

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
    int wd;                      // its watch; WD_UNTRIED until a read finds
                                 // the directory just changed, WD_NONE
                                 // where one could not be had
    int first_count;             // the entries of its first read that
                                 // listed any, in read_order; 0 if none
    int ever_listed;             // a read has listed entries
    long long bytes;             // the directory's size when last met
    long long probed;            // spellings looked up since the last read
    // A name found held by no entry without the listing, and the
    // directory's times when that was found: it holds while they stay
    // and no key was waited for since.
    char absent[13];
    dir_stamp absent_stamp;
    unsigned absent_epoch;
    unsigned times_look;         // the look its times were found fresh in
    unsigned read_look;          // the look it was last read in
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

// The tables by the number of their watch.
static name_dir **watched;
static int watched_capacity;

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

static void clear_listed(name_dir *dir, int id)
{
    dir->listed[id >> 6] &= ~((uint64_t)1 << (id & 63));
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

// Marks entry s a twin, unless it has its name already.
static void mark_unnamed_twin(name_dir *dir, int s)
{
    int state = state_of(dir, s);
    if (state == NOT_NAMED || state == TWIN)
        set_state(dir, s, TWIN);
}

// A probe that never stops before the chain's end, for a directory's first
// read: of every entry on the way, one whose name is equal but for case to
// the one being put is marked with it as a twin.  An entry that was named
// before the read (one the layer made or looked up by its name alone)
// keeps its name: the twin then gives way to it.
static int mark_twin(int32_t entry, uint32_t hash, const void *key,
                     const void *context)
{
    name_dir *dir = (name_dir *)context;
    const int *s = (const int *)key;
    int other = index_slot(entry);
    if (same_tag(entry, hash) &&
        fold_equal(names_host(dir, *s), names_host(dir, other))) {
        mark_unnamed_twin(dir, *s);
        mark_unnamed_twin(dir, other);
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

static void mark_stale(name_dir *dir)
{
    dir->stamp.stamped = 0;
    dir->read_look = 0;
}

// A pairing that cannot be recorded leaves the table without an entry
// that may be there: the directory is read at the next look.
int names_add(name_dir *dir, const char *host, const char *dos)
{
    // The run learns the pairing first: should the table then fail, the
    // name stays reserved for this host name, which does no harm.
    int s = names_note_made(host, dos) ? append_indexed(dir, host) : -1;
    if (s >= 0 && !give_name(dir, s, dos)) {
        drop_last(dir);
        s = -1;
    }
    if (s < 0)
        mark_stale(dir);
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
        // A directory's first read holds no other names but those given
        // before it, which a twin in case meets: an exact name is free
        // unless such a twin takes it.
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
    if (s >= 0) {
        name_new_entries(dir, s, 0, 1);
        if (state_of(dir, s) == NOT_NAMED) {
            drop_last(dir);
            s = -1;
        }
    }
    if (s < 0)
        mark_stale(dir);
    return s;
}

int names_reserve(name_dir *dir, const char *host)
{
    int s = names_add_new(dir, host);
    if (s >= 0)
        clear_listed(dir, s);    // named, but no entry holds it
    return s;
}

// ---- reading the directory -------------------------------------------------

name_dir *names_for_dir(int dirfd)
{
    struct stat st;
    if (!host_dir_stat(dirfd, &st))
        return nullptr;
    for (int i = 0; i < dir_count; i++)
        if (dirs[i]->dev == st.st_dev && dirs[i]->ino == st.st_ino) {
            dirs[i]->bytes = (long long)st.st_size;
            return dirs[i];
        }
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
    dir->bytes = (long long)st.st_size;
    dirs[dir_count++] = dir;
    return dir;
}

// ---- the watches -----------------------------------------------------------

static name_dir *dir_of_watch(int wd)
{
    return wd > 0 && wd < watched_capacity ? watched[wd] : nullptr;
}

static void unwatch(name_dir *dir)
{
    if (dir_of_watch(dir->wd) == dir)
        watched[dir->wd] = nullptr;
    dir->wd = WD_NONE;
}

// A watch for a table about to be read, so that every change after that
// read is reported.  Without one the table keeps to the directory's times.
static void watch_before_read(name_dir *dir, int dirfd)
{
    if (dir->wd != WD_UNTRIED)
        return;
    dir->wd = WD_NONE;
    int wd = watch_add(dirfd);
    if (wd <= 0 || wd >= WD_MOST)
        return;
    if (wd >= watched_capacity) {
        int capacity = watched_capacity ? watched_capacity : 16;
        while (capacity <= wd)
            capacity *= 2;
        name_dir **grown = (name_dir **)realloc(
            watched, sizeof(name_dir *) * (size_t)capacity);
        if (!grown)
            return;
        memset(grown + watched_capacity, 0,
               sizeof(name_dir *) * (size_t)(capacity - watched_capacity));
        watched = grown;
        watched_capacity = capacity;
    }
    // A number the kernel hands out again is that of a watch it dropped,
    // whose table keeps to the times already.
    if (watched[wd])
        unwatch(watched[wd]);
    watched[wd] = dir;
    dir->wd = wd;
}

// What the table believes of an entry: listed by the last read, or made
// by the layer since, and not taken away by it.
static int believed_present(const name_dir *dir, const char *host)
{
    int s = names_by_host(dir, host);
    return s >= 0 && is_listed(dir, s);
}

// One event of a drain.  An entry that appears or goes while the layer
// changes nothing there is weighed against the table: where the table
// already says so (a read that listed it, or not, after the event), it
// still stands; otherwise the directory is read at the next look.
static void on_watch_event(const watch_event *e, void *context)
{
    (void)context;
    if (e->kind == WATCH_ALL_STALE || e->kind == WATCH_ALL_LOST) {
        for (int i = 0; i < dir_count; i++) {
            mark_stale(dirs[i]);
            if (e->kind == WATCH_ALL_LOST && dirs[i]->wd != WD_UNTRIED)
                unwatch(dirs[i]);
        }
        return;
    }
    name_dir *dir = dir_of_watch(e->wd);
    if (!dir)
        return;
    if (e->kind == WATCH_LOST) {
        unwatch(dir);
        mark_stale(dir);
    } else if (e->kind == WATCH_UNEXPECTED ||
               believed_present(dir, e->name) != (e->kind == WATCH_APPEARS)) {
        mark_stale(dir);
    }
}

// ---- looks --------------------------------------------------------------

static unsigned look_number;     // the last look begun
static int look_depth;           // looks in course (a service may call one)
static unsigned drained_in;      // the look whose drain was made
unsigned host_look_rechecks;     // counts host_look_recheck calls

host_look::host_look()
{
    if (look_depth++ == 0 && ++look_number == 0)
        look_number = 1;         // 0 stands for no look
}

host_look::~host_look()
{
    look_depth--;
}

unsigned host_look_current(void)
{
    return look_depth > 0 ? look_number : 0;
}

void host_look_recheck(void)
{
    host_look_rechecks++;
}

// Within one look the queue is read once: what the layer itself changes
// after that is expected and is matched by the next look's drain, and a
// change of another program's is weighed there as it would have been here.
static void drain_watches(void)
{
    unsigned look = host_look_current();
    if (look != 0 && drained_in == look)
        return;
    drained_in = look;
    if (watch_active())
        watch_drain(on_watch_event, nullptr);
}

// A change of the layer's own in a watched directory: the event it makes
// is expected.  Without room to expect it, its event will come unexpected:
// the table is read again rather than trusted.
static void expect(name_dir *dir, const char *host, int appears)
{
    if (dir->wd > 0 && !watch_expect(dir->wd, host, appears))
        mark_stale(dir);
}

void names_entry_made(name_dir *dir, const char *host)
{
    int s = names_by_host(dir, host);
    expect(dir, host, 1);
    if (s >= 0)
        mark_listed(dir, s);
    else
        mark_stale(dir);         // an entry the table does not hold
}

void names_entry_gone(name_dir *dir, const char *host)
{
    host_look_recheck();
    int s = names_by_host(dir, host);
    if (s >= 0)
        clear_listed(dir, s);
    expect(dir, host, 0);
}

void names_entries_exchanged(name_dir *dir, const char *a, const char *b)
{
    host_look_recheck();
    // The kernel reports an exchange as a moved away and b moved in, then
    // b moved away and a moved in; both are there as before.
    expect(dir, a, 0);
    expect(dir, b, 1);
    expect(dir, b, 0);
    expect(dir, a, 1);
}

// A watched directory (on a local file system, or it would have no watch)
// is judged by its events alone: every entry that appears or goes there is
// reported, so its times could only say what the drain said already.
//
// Without a watch the times decide, once a look: like an event drained
// once, a change of another program within the look counts as landing
// after it, and the layer's own changes re-stamp as they go.
int names_fresh(name_dir *dir, int dirfd)
{
    drain_watches();
    unsigned look = host_look_current();
    // A table read in this look stands for the rest of it, trusted or
    // not: what changes meanwhile counts as changed after the look.
    if (look != 0 && dir->read_look == look)
        return 1;
    if (dir->wd > 0)
        return dir->stamp.stamped;
    if (look != 0 && dir->times_look == look && dir->stamp.stamped)
        return 1;
    int fresh = stamp_fresh(&dir->stamp, dirfd);
    dir->times_look = fresh ? look : 0;
    return fresh;
}

// Times cannot tell a change of another program's that lands between
// the look and the layer's own change from the layer's change itself: the
// times the change leaves would hide it.  So a directory the layer is
// about to change is watched from here on; its table stands for it if its
// times are still those of its last look once the watch is there.
int names_change_begin(name_dir *dir, int dirfd)
{
    // A table not trusted already has nothing to lose to the times.
    if (dir->wd == WD_UNTRIED && dir->stamp.stamped) {
        watch_before_read(dir, dirfd);
        if (dir->wd > 0 && !stamp_fresh(&dir->stamp, dirfd))
            mark_stale(dir);
    }
    return names_fresh(dir, dirfd);
}

// The times are taken before the watch is drained: a change of another
// program's after the layer's own is then either in the drain or in the
// times of the next look.  A watched directory keeps no times; the events
// its change made are matched by the next drain.
void names_change_done(name_dir *dir, int dirfd, int fresh)
{
    if (!fresh || !dir->stamp.stamped)
        return;
    if (dir->wd <= 0)
        stamp_now(&dir->stamp, dirfd);
    drain_watches();
}

#ifdef QUELM_HOST_TEST_HOOKS
unsigned names_listings = 0;
int names_probe_always = 0;
#endif

// A directory's first read may meet entries that the table holds already:
// the ones the layer made there, or looked up by their names alone, before
// the directory was ever listed.  They keep their names, and the read
// names the others around them as a first read does.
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
#ifdef QUELM_HOST_TEST_HOOKS
    names_listings++;
#endif
    int known = dir->ever_listed;           // a later read looks names up
    int named_before = dir->count > 0;   // ... and so does a first one
                                         // that meets entries named before
    dir->generation++;
    dir->probed = 0;             // the listing answers for the spellings now
    int first = dir->count;
    size_t first_pool = dir->pool_used;
    if (named_before)
        memset(dir->listed, 0, sizeof(uint64_t) * (((size_t)first + 63) >> 6));
    int complete = 1;
    struct dirent *entry;
    while ((entry = readdir(stream)) != nullptr) {
        const char *host = entry->d_name;
        if (host[0] == '.' && (host[1] == '\0' || (host[1] == '.' && host[2] == '\0')))
            continue;
        if (host[0] == '.' && host_leftover_removed(dirfd, host))
            continue;            // a killed run's copy, now gone
        if (named_before) {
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
    // first read that could not take every entry leaves the table as it
    // was before it: a part of the directory must not pass for all of it.
    if (!known && (!complete || (dir->count > first && !index_first_build(dir)))) {
        dir->count = first;
        dir->pool_used = first_pool;
        return 0;
    }
    // Without room in read_order the exact names are noted one by one.
    int in_order = !known && dir->count > first && read_order_add(dir);
    // What a later read could take is named all the same (a table keeps
    // no entry unnamed), but the read reports that it is not all.
    name_new_entries(dir, first, !known, !in_order);
    if (dir->count > first)
        dir->ever_listed = 1;
    return complete;
}

int names_refresh(name_dir *dir, int dirfd)
{
    if (names_fresh(dir, dirfd))
        return 1;
    dir_stamp taken;
    struct timespec now;
    if (!stamp_before_read(dirfd, &taken, &now))
        return 0;
    // Times that lie a tick behind the read vouch for it, and the table
    // keeps to them.  A directory changed just now is watched from before
    // its read when it is read again, so that its table is not read again
    // at every look while the changes are recent.  A watch costs its
    // instance's teardown when the run ends (the kernel waits for a grace
    // period there, 10-20 ms in about a third of the exits on a machine
    // measured), which a run that never needed one should not pay: the
    // names a table holds serve without it (a name given stays given), a
    // name it lacks is mostly decided by its spellings, and only a
    // listing, or a name the spellings cannot decide, reads it again.
    if (dir->wd == WD_UNTRIED && !stamp_settled(&taken, &now) &&
        dir->generation > 0) {
        watch_before_read(dir, dirfd);
        if (dir->wd > 0 && !stamp_before_read(dirfd, &taken, &now))
            return 0;
    }
    if (!read_entries(dir, dirfd))
        return 0;
    stamp_read(&dir->stamp, &taken, &now, dir->wd > 0);
    dir->read_look = host_look_current();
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

// ---- one name without the listing ------------------------------------
//
// Whether a DOS name designates an entry of a directory the table cannot
// answer for (never read, or changed since) is, for most names, a question
// of a few host names, not of the whole directory.  A name without '~'
// that no alias of the run stands for can only be held by an entry whose
// exact name it is: a spelling of its letters in some case (FOO.C is
// held by foo.c, Foo.C, FOO.c, ...; a trailing '.' or a leading one makes
// no exact name).  Every spelling is looked up.  None there: the name
// designates no entry.  One there, and not in the table yet: a read would
// give it that exact name, since twins in case are what could take it
// from it, and there are none; it is entered in the table with it, as a
// read would name it, and a later read keeps it.  Anything else (twins, a
// name with '~', an alias of the run, a spelling the table holds under
// another name, a look-up that fails) is left to the read.  A name found
// held by nothing is remembered while the directory's times stay as they
// were and no key has been waited for, so that the steps of one command
// ask once.

enum {
    PROBE_LETTERS_MOST = 11,     // 2048 spellings, an 8.3 name of letters
    // Looking up a name that is not there costs about what listing some
    // sixteen entries costs, and a directory's size gives at least one
    // entry for every 32 bytes on the common file systems: the spellings
    // are looked up only where that is the cheaper way.
    PROBE_BYTES_PER_SPELLING = 16 * 32,
};

static unsigned absent_epoch = 1;

void names_key_waited(void)
{
    absent_epoch++;
}

// The positions of the letters of dos, which a spelling may change; their
// number, or -1 when the name cannot be decided by its spellings.
static int spelling_letters(const char *dos, int at[PROBE_LETTERS_MOST])
{
    char exact[13];
    if (strchr(dos, '~') || names_alias_host(dos) ||
        !exact_dos_name(dos, exact) || strcmp(exact, dos) != 0)
        return -1;
    int n = 0;
    for (int i = 0; dos[i]; i++) {
        if (dos[i] >= 'A' && dos[i] <= 'Z') {
            if (n == PROBE_LETTERS_MOST)
                return -1;
            at[n++] = i;
        }
    }
    return n;
}

// The spellings looked up in a directory since it was last read count
// against what one listing costs: a command that asks for name after name
// there (a mass copy into it) spends on probes at most what one read
// would cost, then the directory is read and its table answers.  A
// directory's size is a poor measure of its entries (an emptied one keeps
// its blocks), so it is the sum that counts, never one name alone.
static int probe_worth(const name_dir *dir, int letters)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (names_probe_always)
        return 1;
#endif
    long long spellings = dir->probed + ((long long)1 << letters);
    return spellings * PROBE_BYTES_PER_SPELLING <= dir->bytes;
}

// Looks up every spelling of dos: the number there (0, 1, or 2 for two or
// more), the one found in host and what lstat answered for it in *own; -1
// when a look-up fails otherwise.
static int probe_spellings(int dirfd, const char *dos, const int *at,
                           int letters, char host[13], struct stat *own)
{
    int found = 0;
    for (unsigned mask = 0; mask < (1u << letters); mask++) {
        char spelling[13];
        memcpy(spelling, dos, strlen(dos) + 1);
        for (int i = 0; i < letters; i++)
            if (mask & (1u << i))
                spelling[at[i]] = (char)dos_lower((unsigned char)dos[at[i]]);
        struct stat st;
        if (fstatat(dirfd, spelling, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return -1;
            continue;
        }
        if (++found > 1)
            return 2;
        memcpy(host, spelling, sizeof spelling);
        *own = st;
    }
    return found;
}

static int absent_known(const name_dir *dir, int dirfd, const char *dos)
{
    return dir->absent_epoch == absent_epoch &&
           strcmp(dir->absent, dos) == 0 &&
           stamp_fresh(&dir->absent_stamp, dirfd);
}

// Decides, without the listing, the entry that dos designates in dir,
// which the table does not hold: 1 with *id the entry (there now, what
// lstat answered for it in *own) or -1 for none; 0 when only a read can
// tell.
static int decide_unlisted(name_dir *dir, int dirfd, const char *dos, int *id,
                           struct stat *own)
{
    int at[PROBE_LETTERS_MOST];
    int letters = spelling_letters(dos, at);
    if (letters < 0 || !probe_worth(dir, letters))
        return 0;
    *id = -1;
    if (absent_known(dir, dirfd, dos))
        return 1;
    dir->probed += (long long)1 << letters;
    dir_stamp before;
    stamp_now(&before, dirfd);
    char host[13];
    int found = probe_spellings(dirfd, dos, at, letters, host, own);
    if (found == 0) {
        memcpy(dir->absent, dos, strlen(dos) + 1);
        dir->absent_stamp = before;
        dir->absent_epoch = absent_epoch;
        return 1;
    }
    if (found != 1 || names_by_host(dir, host) >= 0)
        return 0;
    *id = names_add(dir, host, dos);
    return *id >= 0;
}

int names_absent_known(const name_dir *dir, int dirfd)
{
    return dir->absent[0] && absent_known(dir, dirfd, dir->absent);
}

void names_absent_restamp(name_dir *dir, int dirfd)
{
    stamp_now(&dir->absent_stamp, dirfd);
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
    if (s < 0 && !names_fresh(dir, dirfd) &&
        decide_unlisted(dir, dirfd, dos, &s, st)) {
        *present = s >= 0;
        return s;
    }
    if (!names_refresh(dir, dirfd)) {
        *present = -1;
        return -1;
    }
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
    // The directories the drives hold keep their tables: they go too.
    drives_let_go();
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
    free(watched);
    watched = nullptr;
    watched_capacity = 0;
    watch_forget_all();
    names_forget_run();
}
