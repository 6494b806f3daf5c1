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
#include "dosio/host/host_hash.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_run_names.h"

// The part of a host name its aliases are made of: at most the 6 name
// characters that an alias with one digit keeps, and the extension.  Names
// with one stem try the same aliases in the same order.
struct alias_stem {
    char key[13];                // a stem, or a band (band_of)
    unsigned last;
};

// The last alias number given per alias stem over the run, so that a
// directory of many similar names does not try every taken number again.
static alias_stem *stems;
static int stem_count;
static int stem_capacity;
static hash_index stem_index;    // stem numbers by key

// Every alias made in this run and the host name it was made for.  A host
// name's first alias is its own in every directory; a later one stands
// only where a directory's exact name had taken the first.
struct run_alias {
    char *host;
    char dos[13];
    uint8_t dos_tag;             // the top byte of dos's hash
    int first;                   // the host name's own alias
    uint32_t host_hash;          // fold_hash of host: compared first, and
                                 // kept for the index's growth
};

static run_alias *aliases;
static int alias_count;
static int alias_capacity;
static hash_index alias_by_dos;  // alias numbers by DOS name
static hash_index alias_by_host; // ... by host name, first aliases only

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

static int stem_is(int32_t n, uint32_t hash, const void *key,
                   const void *context)
{
    (void)hash;
    (void)context;
    return strcmp(stems[n].key, (const char *)key) == 0;
}

static void put_stems(hash_index *index, const void *context)
{
    (void)context;
    for (int n = 0; n < stem_count; n++)
        hash_put(index, fold_hash(stems[n].key), n);
}

// The stem of key, a new one (last 0) when the run has none yet; nullptr
// without memory.
static alias_stem *find_stem(const char *key)
{
    uint32_t hash = fold_hash(key);
    int32_t n = hash_find(&stem_index, hash, stem_is, key, nullptr);
    if (n != HASH_FREE)
        return &stems[n];
    if (stem_count == stem_capacity) {
        int capacity = stem_capacity ? stem_capacity * 2 : 32;
        alias_stem *grown = (alias_stem *)realloc(
            stems, sizeof(alias_stem) * (size_t)capacity);
        if (!grown)
            return nullptr;
        stems = grown;
        stem_capacity = capacity;
    }
    if (!hash_fit(&stem_index, 64, (uint64_t)stem_count + 1, put_stems,
                  nullptr))
        return nullptr;
    alias_stem *stem = &stems[stem_count];
    memcpy(stem->key, key, strlen(key) + 1);
    stem->last = 0;
    hash_put(&stem_index, hash, stem_count++);
    return stem;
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

// ---- the run's exact names ---------------------------------------------

// Every exact name given in this run, with the host name it was first
// given for: an alias never takes one (that DOS name stands for those
// letters in any case), and a name created through one is made in that
// spelling.
//
// The exact names of a directory's first read stay in that directory's
// table, which is never emptied, and are found there (names_first_exact):
// copying them would double what a large directory costs.  Only an exact
// name given later (a later read, a create, a rename) is noted here, and
// only when the run has not given it yet, so the note holds names that
// were the first of their letters when noted and the first read that
// listed a name came before any note of it: the note is asked first.
// The host names lie end to end in one block; the index holds their
// offsets, keyed by the DOS name, which is the host name upper-cased, and
// keeps their hashes beside them.
static char *exact_pool;
static size_t exact_pool_used;
static size_t exact_pool_size;
static uint32_t exact_count;
static hash_index exact_index = {nullptr, 0, 1, nullptr};

// A DOS name is upper case already, so folding it leaves it as it is.
static int exact_is(int32_t at, uint32_t hash, const void *dos,
                    const void *context)
{
    (void)hash;
    (void)context;
    return fold_equal(exact_pool + at, (const char *)dos);
}

// The old index's offsets and hashes, as they lie.
static void put_exact_names(hash_index *index, const void *old)
{
    const hash_index *from = (const hash_index *)old;
    for (uint32_t i = 0; i < from->size; i++)
        if (from->slots[i] != HASH_FREE)
            hash_put(index, from->hashes[i], from->slots[i]);
}

const char *names_exact_host(const char *dos)
{
    int32_t at = hash_find(&exact_index, fold_hash(dos), exact_is, dos, nullptr);
    return at == HASH_FREE ? names_first_exact(dos) : exact_pool + at;
}

// Room in the pool for a host name of length bytes, at an offset that an
// index value holds.
static int exact_room(size_t length)
{
    if (exact_pool_used + length > INT32_MAX)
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
    return 1;
}

int names_exact_note(const char *dos, const char *host)
{
    if (names_exact_host(dos))
        return 1;                // seen before: the first spelling stays
    if (!hash_fit(&exact_index, 1024, (uint64_t)exact_count + 1,
                  put_exact_names, &exact_index))
        return 0;
    uint32_t hash = fold_hash(dos);
    uint32_t i = hash_probe(&exact_index, hash, exact_is, dos, nullptr);
    size_t length = strlen(host) + 1;
    if (!exact_room(length))
        return 0;
    memcpy(exact_pool + exact_pool_used, host, length);
    hash_set(&exact_index, i, hash, (int32_t)exact_pool_used);
    exact_pool_used += length;
    exact_count++;
    return 1;
}

// ---- the run's aliases -------------------------------------------------

static int alias_dos_is(int32_t a, uint32_t hash, const void *dos,
                       const void *context)
{
    (void)context;
    return aliases[a].dos_tag == hash >> 24 &&
           strcmp(aliases[a].dos, (const char *)dos) == 0;
}

static int alias_host_is(int32_t a, uint32_t hash, const void *host,
                         const void *context)
{
    (void)context;
    return aliases[a].host_hash == hash &&
           strcmp(aliases[a].host, (const char *)host) == 0;
}

static void put_aliases_by_dos(hash_index *index, const void *context)
{
    (void)context;
    for (int a = 0; a < alias_count; a++)
        hash_put(index, fold_hash(aliases[a].dos), a);
}

static void put_first_aliases(hash_index *index, const void *context)
{
    (void)context;
    for (int a = 0; a < alias_count; a++)
        if (aliases[a].first)
            hash_put(index, aliases[a].host_hash, a);
}

// The host name's own alias, or nullptr.
static const run_alias *first_alias_of(const char *host)
{
    int32_t a = hash_find(&alias_by_host, fold_hash(host), alias_host_is,
                          host, nullptr);
    return a == HASH_FREE ? nullptr : &aliases[a];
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
    // Both indexes are sized for every alias, first or not, so that they
    // grow together.
    uint64_t count = (uint64_t)alias_count + 1;
    if (!hash_fit(&alias_by_dos, 64, count, put_aliases_by_dos, nullptr) ||
        !hash_fit(&alias_by_host, 64, count, put_first_aliases, nullptr))
        return 0;
    char *copy = strdup(host);
    if (!copy)
        return 0;
    run_alias *a = &aliases[alias_count];
    a->host = copy;
    memcpy(a->dos, dos, strlen(dos) + 1);
    a->first = first;
    a->host_hash = fold_hash(host);
    uint32_t dos_hash = fold_hash(dos);
    a->dos_tag = (uint8_t)(dos_hash >> 24);
    hash_put(&alias_by_dos, dos_hash, alias_count);
    if (first)
        hash_put(&alias_by_host, a->host_hash, alias_count);
    alias_count++;
    return 1;
}

const char *names_alias_host(const char *dos)
{
    if (alias_count == 0)
        return nullptr;          // most runs make none: every name is asked
    int32_t a = hash_find(&alias_by_dos, fold_hash(dos), alias_dos_is, dos,
                          nullptr);
    return a == HASH_FREE ? nullptr : aliases[a].host;
}

// The numbers of one width that stems share once their aliases are cut
// short: FILE0~10.C to FILE0~99.C are the same names for the stems FILE00
// to FILE09.  An alias once given or taken stays so for the run, so what
// one stem's search found taken need not be tried again by the next: the
// band's record (kept beside the stems, under its alias with '#' for each
// digit, a key no stem has) holds the number up to which its names are
// all taken, counted from the first number of its width.
static unsigned band_low(unsigned n)
{
    unsigned low = 1;
    while (n / low >= 10)
        low *= 10;
    return low;
}

static alias_stem *band_of(const char *dos)
{
    char key[13];
    size_t i = 0;
    int in_number = 0;
    for (; dos[i]; i++) {
        if (dos[i] == '~')
            in_number = 1;
        else if (dos[i] == '.')
            in_number = 0;
        key[i] = in_number && dos[i] >= '0' && dos[i] <= '9' ? '#' : dos[i];
    }
    key[i] = '\0';
    return find_stem(key);
}

// The alias a host name needs in dir: its own when dir has not given that
// name to an exact entry, else a new one.  The search for a new number
// starts above the stem's last, since every number up to it was given or
// taken when that one was, and skips what its band knows to be taken.
int alias_for_entry(name_dir *dir, const char *host, char dos[13])
{
    const run_alias *own = first_alias_of(host);
    if (own && names_by_dos(dir, own->dos) < 0) {
        memcpy(dos, own->dos, sizeof own->dos);
        return 1;
    }
    char key[12];
    alias_stem_of(host, key);
    // By number: a band met below may grow the records and move them.
    alias_stem *found = find_stem(key);
    long stem = found ? found - stems : -1;
    unsigned n = found ? found->last + 1 : 1;
    alias_stem *band = nullptr;
    while (n < 10000000) {
        alias_dos_name(host, n, dos);
        // A one-digit alias keeps the whole stem: only this stem makes it.
        band = n >= 10 ? band_of(dos) : nullptr;
        if (band && band->last < band_low(n) - 1)
            band->last = band_low(n) - 1;
        if (band && band->last >= n) {
            n = band->last + 1;
            continue;
        }
        if (names_by_dos(dir, dos) < 0 && !names_alias_host(dos) &&
            !names_exact_host(dos))
            break;
        if (band && band->last == n - 1)
            band->last = n;
        n++;
    }
    if (!alias_note(host, dos, own == nullptr))
        return 0;
    if (band && band->last == n - 1)
        band->last = n;
    if (stem >= 0)
        stems[stem].last = n;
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
    if (fold_equal(host, dos))
        return names_exact_note(dos, host);
    if (names_alias_host(dos))
        return 1;                // the run's alias for this very name
    int first = first_alias_of(host) == nullptr;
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
    aliases = nullptr;
    alias_count = alias_capacity = 0;
    hash_free(&alias_by_dos);
    hash_free(&alias_by_host);
    free(stems);
    stems = nullptr;
    stem_count = stem_capacity = 0;
    hash_free(&stem_index);
    free(exact_pool);
    exact_pool = nullptr;
    exact_pool_used = exact_pool_size = 0;
    exact_count = 0;
    hash_free(&exact_index);
}
