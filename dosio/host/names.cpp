// DOS names of host entries.  Every entry of a host directory gets one
// 8.3 name of printable ASCII, unique in its directory: its own name
// upper-cased when that is a valid 8.3 name nobody holds, else an alias
// NAME~N.EXT.  A pairing, once made, is kept for the life of the process
// and never given to another host name, so a stale DOS name can only miss,
// never reach a different file.
//
// Aliases belong to the run, not to one directory: a host name keeps the
// alias it was first given wherever it appears, and no alias is ever made
// for two host names.  So a file copied "under its own name" into another
// directory lands on the file of the same host name there, never on one
// that merely got the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dosio/dos_chars.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_run_names.h"

// The part of a host name its aliases are made of: at most the 6 name
// characters that an alias with one digit keeps, and the extension.  Names
// with one stem try the same aliases in the same order.
struct alias_stem {
    char key[12];
    unsigned last;
};

// The last alias number given per alias stem over the run, so that a
// directory of many similar names does not try every taken number again.
static alias_stem *stems;
static int stem_count;
static int stem_slots;

// Every alias made in this run and the host name it was made for.  A host
// name's first alias is its own in every directory; a later one stands
// only where a directory's exact name had taken the first.
struct run_alias {
    char *host;
    char dos[13];
    int first;                   // the host name's own alias
};

static run_alias *aliases;
static int alias_count;
static int alias_capacity;
static int *alias_by_dos;        // open-addressed indexes into aliases
static int *alias_by_host;       // first aliases only
static int alias_slots;

int exact_dos_name(const char *host, char out[13])
{
    // One pass: most names of a large directory are tested only here.
    size_t n = 0;
    long dot = -1;
    for (; host[n]; n++) {
        if (n >= 12)
            return 0;
        int c = (unsigned char)host[n];
        if (c == '.') {
            if (dot >= 0)
                return 0;
            dot = (long)n;
            out[n] = '.';
            continue;
        }
        c = dos_upper(c);
        if (!dos_name_char(c))
            return 0;
        out[n] = (char)c;
    }
    size_t name_length = dot >= 0 ? (size_t)dot : n;
    size_t ext_length = dot >= 0 ? n - name_length - 1 : 0;
    if (name_length < 1 || name_length > 8 || (dot >= 0 && ext_length < 1) ||
        ext_length > 3)
        return 0;
    out[n] = '\0';
    // A file called after a device could be listed but never reached, since
    // its name opens the device; it gets an alias instead.
    return (name_length != 3 && name_length != 4) || !is_device_name(out);
}

// One field of an alias: upper case, blanks and dots dropped, any other
// character outside the DOS set (bytes 80h-FFh too) made '_'.
static size_t alias_field(const char *text, size_t length, char *out,
                          size_t keep)
{
    size_t n = 0;
    for (size_t i = 0; i < length && n < keep; i++) {
        int c = (unsigned char)text[i];
        if (c == ' ' || c == '.')
            continue;
        c = dos_upper(c);
        out[n++] = dos_name_char(c) ? (char)c : '_';
    }
    return n;
}

// Whether the user's locale is UTF-8, from the variables that choose it.
static int locale_is_utf8(void)
{
    static int known = -1;
    if (known >= 0)
        return known;
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *value = "";
    for (const char *name : names) {
        const char *v = getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    known = strcasestr(value, "UTF-8") != nullptr ||
            strcasestr(value, "UTF8") != nullptr;
    return known;
}

// The length of the valid UTF-8 character at s that is no control, or 0.
static int utf8_shown_length(const unsigned char *s)
{
    int n;
    unsigned cp;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        n = 2;
        cp = s[0] & 0x1Fu;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        n = 3;
        cp = s[0] & 0x0Fu;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        n = 4;
        cp = s[0] & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp <= 0x9F)
        return 0;                // overlong, surrogate, or a C1 control
    return n;
}

void host_name_shown(const char *host, char *out, size_t size)
{
    if (size == 0)
        return;
    int utf8 = locale_is_utf8();
    size_t o = 0;
    const unsigned char *p = (const unsigned char *)host;
    while (*p) {
        int n = utf8 ? utf8_shown_length(p) : 0;
        if (*p >= 0x20 && *p < 0x7F)
            n = 1;
        if (n > 0) {
            if (o + (size_t)n >= size)
                break;
            memcpy(out + o, p, (size_t)n);
            o += (size_t)n;
            p += n;
            continue;
        }
        if (o + 4 >= size)
            break;
        static const char hex[] = "0123456789ABCDEF";
        out[o++] = '\\';
        out[o++] = 'x';
        out[o++] = hex[*p >> 4];
        out[o++] = hex[*p & 15];
        p++;
    }
    out[o] = '\0';
}

static void alias_stem_of(const char *host, char key[12])
{
    char first[13];
    alias_dos_name(host, 1, first);
    // FOO~1.C gives FOO.C: the stem of every FOO*~N.C.  The "~1" stands
    // just before the extension (an alias's name part holds no dot).
    char *dot = strchr(first, '.');
    size_t end = dot ? (size_t)(dot - first) : strlen(first);
    size_t n = end - 2;
    memcpy(key, first, n);
    memcpy(key + n, first + end, strlen(first + end) + 1);
}

static alias_stem *find_stem(const char *key)
{
    if (stem_count * 2 >= stem_slots) {
        int slots = stem_slots ? stem_slots * 2 : 64;
        alias_stem *grown =
            (alias_stem *)calloc((size_t)slots, sizeof(alias_stem));
        if (!grown)
            return nullptr;
        for (int i = 0; i < stem_slots; i++) {
            alias_stem *old = &stems[i];
            if (!old->key[0])
                continue;
            unsigned h = hash_text(old->key) & (unsigned)(slots - 1);
            while (grown[h].key[0])
                h = (h + 1) & (unsigned)(slots - 1);
            grown[h] = *old;
        }
        free(stems);
        stems = grown;
        stem_slots = slots;
    }
    unsigned h = hash_text(key) & (unsigned)(stem_slots - 1);
    while (stems[h].key[0] && strcmp(stems[h].key, key) != 0)
        h = (h + 1) & (unsigned)(stem_slots - 1);
    if (!stems[h].key[0]) {
        memcpy(stems[h].key, key, strlen(key) + 1);
        stems[h].last = 0;
        stem_count++;
    }
    return &stems[h];
}

void alias_dos_name(const char *host, unsigned n, char out[13])
{
    size_t length = strlen(host);
    const char *dot = strrchr(host, '.');
    if (dot == host)
        dot = nullptr;           // a leading '.' starts no extension
    size_t name_length = dot ? (size_t)(dot - host) : length;
    char suffix[12];
    int suffix_length = 1;
    suffix[0] = '~';
    char digits[12];
    int d = 0;
    do {
        digits[d++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0 && d < 7);
    while (d > 0)
        suffix[suffix_length++] = digits[--d];
    size_t keep = 8 - (size_t)suffix_length;
    size_t o = alias_field(host, name_length, out, keep);
    memcpy(out + o, suffix, (size_t)suffix_length);
    o += (size_t)suffix_length;
    if (dot) {
        char ext[3];
        size_t e = alias_field(dot + 1, length - name_length - 1, ext, 3);
        if (e > 0) {
            out[o++] = '.';
            memcpy(out + o, ext, e);
            o += e;
        }
    }
    out[o] = '\0';
}

void host_name_for(const char *dos, char *out, size_t size)
{
    size_t n = 0;
    for (; dos[n] && n + 1 < size; n++) {
        char c = dos[n];
        out[n] = (char)dos_lower(c);
    }
    if (n > 0 && out[n - 1] == '.')
        n--;
    out[n] = '\0';
}

unsigned hash_text(const char *text)
{
    unsigned h = 2166136261u;
    for (; *text; text++)
        h = (h ^ (unsigned char)*text) * 16777619u;
    // The tables index by the low bits, which the multiplications above
    // never fill from the high ones: mix them in.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

static void index_insert(int *index, int slots, const char *key, int value)
{
    unsigned i = hash_text(key) & (unsigned)(slots - 1);
    while (index[i] >= 0)
        i = (i + 1) & (unsigned)(slots - 1);
    index[i] = value;
}

// ---- the run's exact names ---------------------------------------------

// Every exact name given in this run, with the host name it was first
// given for: an alias never takes one (that DOS name stands for those
// letters in any case), and a name created through one is made in that
// spelling.  The host names lie end to end in one block; the index holds
// their offsets, keyed by the DOS name, which is the host name upper-cased.
static char *exact_pool;
static size_t exact_pool_used;
static size_t exact_pool_size;
static uint32_t *exact_index;    // offset + 1, or 0 for a free slot
static uint32_t *exact_hashes;   // the hash of each slot's DOS name
static uint32_t exact_slots;     // a power of two, or 0
static uint32_t exact_count;

// host upper-cased is dos.
static int folds_to(const char *host, const char *dos)
{
    for (; *host && *dos; host++, dos++)
        if (dos_upper((unsigned char)*host) != (unsigned char)*dos)
            return 0;
    return *host == *dos;
}

// The slot of dos (of that hash) in the index: where it is, or the free
// one to put it in.  A name is compared only where the hashes agree.
static uint32_t exact_slot(const char *dos, uint32_t hash)
{
    uint32_t mask = exact_slots - 1;
    uint32_t i = hash & mask;
    while (exact_index[i] != 0 &&
           (exact_hashes[i] != hash ||
            !folds_to(exact_pool + exact_index[i] - 1, dos)))
        i = (i + 1) & mask;
    return i;
}

const char *names_exact_host(const char *dos)
{
    if (exact_slots == 0)
        return nullptr;
    uint32_t at = exact_index[exact_slot(dos, hash_text(dos))];
    return at ? exact_pool + at - 1 : nullptr;
}

static int exact_index_grow(void)
{
    uint32_t slots = exact_slots ? exact_slots * 2 : 1024;
    uint32_t *index = (uint32_t *)calloc(slots, sizeof(uint32_t));
    uint32_t *hashes = (uint32_t *)malloc(sizeof(uint32_t) * slots);
    if (!index || !hashes) {
        free(index);
        free(hashes);
        return 0;
    }
    for (uint32_t i = 0; i < exact_slots; i++) {
        if (exact_index[i] == 0)
            continue;
        uint32_t j = exact_hashes[i] & (slots - 1);
        while (index[j] != 0)
            j = (j + 1) & (slots - 1);
        index[j] = exact_index[i];
        hashes[j] = exact_hashes[i];
    }
    free(exact_index);
    free(exact_hashes);
    exact_index = index;
    exact_hashes = hashes;
    exact_slots = slots;
    return 1;
}

int names_exact_note(const char *dos, const char *host)
{
    if ((uint64_t)(exact_count + 1) * 10 > (uint64_t)exact_slots * 7 &&
        !exact_index_grow())
        return 0;
    uint32_t hash = hash_text(dos);
    uint32_t i = exact_slot(dos, hash);
    if (exact_index[i] != 0)
        return 1;                // seen before: the first spelling stays
    size_t length = strlen(host) + 1;
    if (exact_pool_used + length >= 0xFFFFFFFFu)
        return 0;
    if (exact_pool_used + length > exact_pool_size) {
        size_t size = exact_pool_size ? exact_pool_size : 4096;
        while (size < exact_pool_used + length)
            size *= 2;
        char *grown = (char *)realloc(exact_pool, size);
        if (!grown)
            return 0;
        exact_pool = grown;
        exact_pool_size = size;
    }
    memcpy(exact_pool + exact_pool_used, host, length);
    exact_index[i] = (uint32_t)exact_pool_used + 1;
    exact_hashes[i] = hash;
    exact_pool_used += length;
    exact_count++;
    return 1;
}

// ---- the run's aliases -------------------------------------------------

static const run_alias *alias_lookup(const int *index, const char *key,
                                     int by_host)
{
    if (alias_slots == 0)
        return nullptr;
    unsigned i = hash_text(key) & (unsigned)(alias_slots - 1);
    for (; index[i] >= 0; i = (i + 1) & (unsigned)(alias_slots - 1)) {
        const run_alias *a = &aliases[index[i]];
        if (strcmp(by_host ? a->host : a->dos, key) == 0)
            return a;
    }
    return nullptr;
}

static int rebuild_alias_indexes(int slots)
{
    int *by_dos = (int *)malloc(sizeof(int) * (size_t)slots);
    int *by_host = (int *)malloc(sizeof(int) * (size_t)slots);
    if (!by_dos || !by_host) {
        free(by_dos);
        free(by_host);
        return 0;
    }
    for (int i = 0; i < slots; i++)
        by_dos[i] = by_host[i] = -1;
    for (int a = 0; a < alias_count; a++) {
        index_insert(by_dos, slots, aliases[a].dos, a);
        if (aliases[a].first)
            index_insert(by_host, slots, aliases[a].host, a);
    }
    free(alias_by_dos);
    free(alias_by_host);
    alias_by_dos = by_dos;
    alias_by_host = by_host;
    alias_slots = slots;
    return 1;
}

// Notes an alias made for host; first when it is the host name's own.
static int alias_note(const char *host, const char *dos, int first)
{
    if (alias_count == alias_capacity) {
        int capacity = alias_capacity ? alias_capacity * 2 : 16;
        run_alias *grown = (run_alias *)realloc(
            aliases, sizeof(run_alias) * (size_t)capacity);
        if (!grown)
            return 0;
        aliases = grown;
        alias_capacity = capacity;
    }
    char *copy = strdup(host);
    if (!copy)
        return 0;
    run_alias *a = &aliases[alias_count++];
    a->host = copy;
    memcpy(a->dos, dos, strlen(dos) + 1);
    a->first = first;
    if (alias_count * 2 > alias_slots) {
        if (!rebuild_alias_indexes(alias_slots ? alias_slots * 2 : 64)) {
            alias_count--;
            free(copy);
            return 0;
        }
    } else {
        index_insert(alias_by_dos, alias_slots, dos, alias_count - 1);
        if (first)
            index_insert(alias_by_host, alias_slots, host, alias_count - 1);
    }
    return 1;
}

const char *names_alias_host(const char *dos)
{
    const run_alias *a = alias_lookup(alias_by_dos, dos, 0);
    return a ? a->host : nullptr;
}

// The alias a host name needs in dir: its own when dir has not given that
// name to an exact entry, else a new one.  The search for a new number
// starts above the stem's last, since every number up to it was given or
// taken when that one was.
int alias_for_entry(name_dir *dir, const char *host, char dos[13])
{
    const run_alias *own = alias_lookup(alias_by_host, host, 1);
    if (own && names_by_dos(dir, own->dos) < 0) {
        memcpy(dos, own->dos, sizeof own->dos);
        return 1;
    }
    char key[12];
    alias_stem_of(host, key);
    alias_stem *stem = find_stem(key);
    unsigned n = stem ? stem->last + 1 : 1;
    for (; n < 10000000; n++) {
        alias_dos_name(host, n, dos);
        if (names_by_dos(dir, dos) < 0 && !names_alias_host(dos) &&
            !names_exact_host(dos))
            break;
    }
    if (!alias_note(host, dos, own == nullptr))
        return 0;
    if (stem)
        stem->last = n;
    return 1;
}

// The number of an alias-shaped name (the digits after the '~' that ends
// its name part), or 0.
static unsigned alias_number(const char *dos)
{
    const char *end = strchr(dos, '.');
    if (!end)
        end = dos + strlen(dos);
    const char *p = end;
    while (p > dos && p[-1] >= '0' && p[-1] <= '9')
        p--;
    if (p == end || p == dos || p[-1] != '~' || end - p > 7)
        return 0;
    unsigned n = 0;
    for (; p < end; p++)
        n = n * 10 + (unsigned)(*p - '0');
    return n;
}

int names_note_made(const char *host, const char *dos)
{
    if (folds_to(host, dos))
        return names_exact_note(dos, host);
    if (names_alias_host(dos))
        return 1;                // the run's alias for this very name
    int first = alias_lookup(alias_by_host, host, 1) == nullptr;
    if (!alias_note(host, dos, first))
        return 0;
    // A number the layer used is one the stem's counter never gives again.
    unsigned n = alias_number(dos);
    char shaped[13];
    if (n > 0) {
        alias_dos_name(host, n, shaped);
        if (strcmp(shaped, dos) == 0) {
            char key[12];
            alias_stem_of(host, key);
            alias_stem *stem = find_stem(key);
            if (stem && stem->last < n)
                stem->last = n;
        }
    }
    return 1;
}

void names_forget_run(void)
{
    for (int a = 0; a < alias_count; a++)
        free(aliases[a].host);
    free(aliases);
    free(alias_by_dos);
    free(alias_by_host);
    aliases = nullptr;
    alias_by_dos = alias_by_host = nullptr;
    alias_count = alias_capacity = alias_slots = 0;
    free(stems);
    stems = nullptr;
    stem_count = stem_slots = 0;
    free(exact_pool);
    free(exact_index);
    free(exact_hashes);
    exact_pool = nullptr;
    exact_index = nullptr;
    exact_hashes = nullptr;
    exact_pool_used = exact_pool_size = 0;
    exact_slots = exact_count = 0;
}
