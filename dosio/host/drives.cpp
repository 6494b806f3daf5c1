// Drives: host directories as DOS drives, their current directories, and
// DOS paths resolved inside them.  A drive is closed: '..' is resolved on
// the DOS side and stops at the root, and every component is looked up by
// its DOS name, so no host name reaches the host that the directory did not
// list itself.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "dosio/dos_chars.h"
#include "dosio/dos.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_settings.h"

enum { HOST_CWD_MAX = 63 };          // characters of a current directory

struct host_drive {
    int mapped;
    char root[HOST_PATH_MAX];
    char cwd[HOST_CWD_MAX + 1];      // DOS path below the root, "" at root
};

static host_drive host_drives[HOST_DRIVES];
static int host_drive_count;         // highest mapped letter - 'A' + 1
static int host_default_drive;       // 0 = A
static int host_version = 5;         // AL major, AH minor

// Copies one field (name or extension) of a component, dropping blanks and
// upper-casing; 0 when a character is not allowed.
static int copy_field(const char *text, size_t length, char *out,
                      size_t *out_length, size_t keep, int wild)
{
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        int c = (unsigned char)text[i];
        if (c == ' ')
            continue;
        c = dos_upper(c);
        if (!dos_name_char(c) && !(wild && (c == '?' || c == '*')))
            return 0;
        if (n < keep)            // DOS cuts long fields silently
            out[n++] = (char)c;
    }
    *out_length = n;
    return 1;
}

// Normalises one path component: blanks dropped, upper case, the name cut
// to 8 and the extension to 3 characters as DOS does.  Answers 1 for a
// valid name (wildcards allowed when wild is set), 0 otherwise.
static int dos_component(const char *text, size_t length, char out[13],
                         int wild)
{
    char squeezed[4];
    size_t s = 0;
    for (size_t i = 0; i < length && s < sizeof squeezed; i++)
        if (text[i] != ' ')
            squeezed[s++] = text[i];
    if ((s == 1 && squeezed[0] == '.') ||
        (s == 2 && squeezed[0] == '.' && squeezed[1] == '.')) {
        memcpy(out, squeezed, s);
        out[s] = '\0';
        return 1;
    }
    const char *dot = (const char *)memchr(text, '.', length);
    size_t name_length = dot ? (size_t)(dot - text) : length;
    if (dot && memchr(dot + 1, '.', length - name_length - 1))
        return 0;
    size_t n = 0, e = 0;
    if (!copy_field(text, name_length, out, &n, 8, wild) || n == 0)
        return 0;
    if (dot) {
        char ext[3];
        if (!copy_field(dot + 1, length - name_length - 1, ext, &e, 3, wild))
            return 0;
        if (e > 0) {
            out[n++] = '.';
            memcpy(out + n, ext, e);
            n += e;
        }
    }
    out[n] = '\0';
    return 1;
}

static int drive_usable(int drive)
{
    return drive >= 0 && drive < host_drive_count &&
           host_drives[drive].mapped;
}

static int is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Pushes one component; '.' and '..' act at once.
static int push_component(dos_path *out, const char *name)
{
    if (strcmp(name, ".") == 0)
        return 0;
    if (strcmp(name, "..") == 0) {
        if (out->count == 0)
            return -DOS_ERR_PATH_NOT_FOUND;     // the drive is closed
        out->count--;
        return 0;
    }
    if (out->count >= HOST_MAX_DEPTH)
        return -DOS_ERR_PATH_NOT_FOUND;
    size_t length = strlen(name);
    memcpy(out->name[out->count], name, length + 1);
    out->count++;
    return 0;
}

static int push_current_dir(dos_path *out)
{
    const char *p = host_drives[out->drive].cwd;
    while (*p) {
        const char *end = strchr(p, '\\');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        char name[13];
        if (length > 12)
            return -DOS_ERR_PATH_NOT_FOUND;
        memcpy(name, p, length);
        name[length] = '\0';
        int r = push_component(out, name);
        if (r < 0)
            return r;
        p += length;
        if (*p)
            p++;
    }
    return 0;
}

int parse_dos_path(const char *path, dos_path *out, int wild,
                   int *last_valid)
{
    *last_valid = 1;
    out->count = 0;
    out->broken = 0;
    out->has_name = 0;
    out->drive = host_default_drive;
    const char *p = path;
    while (*p == ' ')
        p++;
    if (p[0] != '\0' && p[1] == ':') {
        int letter = dos_upper((unsigned char)p[0]);
        if (letter < 'A' || letter > 'Z')
            return -DOS_ERR_INVALID_DRIVE;
        out->drive = letter - 'A';
        p += 2;
    }
    if (!drive_usable(out->drive))
        return -DOS_ERR_INVALID_DRIVE;
    if (is_separator(*p)) {
        p++;
    } else {
        int r = push_current_dir(out);
        if (r < 0)
            return r;
    }
    while (*p) {
        const char *end = p;
        while (*end && !is_separator(*end))
            end++;
        int last = (*end == '\0');
        char name[13];
        int ok = dos_component(p, (size_t)(end - p), name, wild && last);
        if (ok && !last && (strchr(name, '?') || strchr(name, '*')))
            ok = 0;
        if (!ok && !last) {
            // Kept as a mark rather than refused here, so that a search
            // can tell a missing directory from a path leaving the drive.
            out->broken = 1;
            p = end + 1;
            continue;
        }
        if (!ok) {
            *last_valid = 0;
            if (out->count >= HOST_MAX_DEPTH)
                return -DOS_ERR_PATH_NOT_FOUND;
            out->name[out->count++][0] = '\0';
            out->has_name = 1;
            break;
        }
        int r = push_component(out, name);
        if (r < 0)
            return r;
        if (last) {
            out->has_name = name[0] != '.';
            break;
        }
        p = end + 1;
    }
    return 0;
}

// ---- directories held open ------------------------------------------------
//
// A command that works through many files (M, E) reaches the same one or
// two directories for every file, several times each.  Walking a path from
// the drive's root each time costs an open, a look-up and a close per
// component, so the directories last reached stay open here, and a path
// that reaches one again is answered with its descriptor after one look:
// the host path of the directory (the drive's root and the host names that
// the path's DOS names stand for, which never change in a run) must still
// lead to that same directory.  When it does not (a directory renamed,
// removed or put in place of another meanwhile), the path is walked again
// as before.
//
// The descriptors belong to this table.  One that leaves it (pushed out by
// newer ones, or found no longer at its place) stays open for a while
// longer, in a ring of its own: the caller that was given it may still be
// working with it, and no service holds more than a few at once.  All of
// them are closed whenever the program waits for a key, so that a
// directory is held only while a command works in it: a medium the
// program is not working on can be unmounted.  A held directory keeps its name table
// too, once asked for, and what fstat answered as it was reached, so that
// the steps of one command (is the destination the source, is it there,
// the copy made beside it, its placing) find both without asking again.

enum { HELD_DIRS = 8, RETIRED_DIRS = 8, HELD_KEY_SIZE = HOST_MAX_DEPTH * 13 };

struct held_dir {
    int open;                    // 0: a free place
    int fd;
    int drive;
    int checkable;               // host holds the whole host path
    unsigned long long used;     // when it was last answered
    unsigned checked_look;       // the look that found it at its place,
    unsigned checked_rechecks;   // ... with host_look_rechecks then
    struct stat st;              // as it was reached (checkable only)
    name_dir *table;             // nullptr until it is asked for
    char key[HELD_KEY_SIZE];     // the DOS names, each followed by '\\'
    char host[HOST_PATH_MAX];
};

static held_dir held_dirs[HELD_DIRS];
static int retired_dirs[RETIRED_DIRS];
static int retired_count;
static int next_retired;
static unsigned long long held_clock;

// The descriptor leaves the table; the one that left RETIRED_DIRS times
// before is closed now.
static void retire_dir(held_dir *h)
{
    if (!h->open)
        return;
    h->open = 0;
    if (retired_count == RETIRED_DIRS)
        close(retired_dirs[next_retired]);
    else
        retired_count++;
    retired_dirs[next_retired] = h->fd;
    next_retired = (next_retired + 1) % RETIRED_DIRS;
}

void drives_let_go(void)
{
    for (int i = 0; i < HELD_DIRS; i++)
        retire_dir(&held_dirs[i]);
    for (int i = 0; i < retired_count; i++)
        close(retired_dirs[i]);
    retired_count = next_retired = 0;
}

// The key of the first depth components of path: each DOS name and a
// backslash.
// 0 when it does not fit.
static int held_key(const dos_path *path, int depth, char *key, size_t size)
{
    size_t n = 0;
    for (int i = 0; i < depth; i++) {
        size_t length = strlen(path->name[i]);
        if (n + length + 2 > size)
            return 0;
        memcpy(key + n, path->name[i], length);
        n += length;
        key[n++] = '\\';
    }
    key[n] = '\0';
    return 1;
}

static held_dir *held_find(int drive, const char *key)
{
    for (int i = 0; i < HELD_DIRS; i++)
        if (held_dirs[i].open && held_dirs[i].drive == drive &&
            strcmp(held_dirs[i].key, key) == 0)
            return &held_dirs[i];
    return nullptr;
}

// Whether a held directory is still the one its host path leads to.  One
// look at the host asks once: a directory put elsewhere by another program
// after that is as if it had moved after the service.  The layer's own
// taking away or moving of an entry (which may be a directory on the
// path) has it asked again.
static int still_there(held_dir *h)
{
    unsigned look = host_look_current();
    if (look != 0 && h->checked_look == look &&
        h->checked_rechecks == host_look_rechecks)
        return 1;
    struct stat st;
    int there = h->checkable && stat(h->host, &st) == 0 &&
                S_ISDIR(st.st_mode) && st.st_dev == h->st.st_dev &&
                st.st_ino == h->st.st_ino;
    h->checked_look = there ? look : 0;
    h->checked_rechecks = host_look_rechecks;
    return there;
}

// A place for a new directory: a free one, else the one answered longest
// ago, whose descriptor is retired.
static held_dir *held_place(void)
{
    held_dir *oldest = &held_dirs[0];
    for (int i = 0; i < HELD_DIRS; i++) {
        if (!held_dirs[i].open)
            return &held_dirs[i];
        if (held_dirs[i].used < oldest->used)
            oldest = &held_dirs[i];
    }
    retire_dir(oldest);
    return oldest;
}

// Appends '/' and name to the host path in h; a path too long for it
// cannot be checked, and its directory is walked to again next time.
static void host_path_add(held_dir *h, const char *name)
{
    size_t n = strlen(h->host);
    size_t length = strlen(name);
    if (!h->checkable || n + length + 2 > sizeof h->host) {
        h->checkable = 0;
        return;
    }
    if (n == 0 || h->host[n - 1] != '/')
        h->host[n++] = '/';
    memcpy(h->host + n, name, length + 1);
}

// Walks from the drive's root to the first depth components, each looked
// up by its DOS name; the host path taken goes into h.  The descriptor,
// or -error.
static int walk_dos_dir(const dos_path *path, int depth, held_dir *h)
{
    const char *root = host_drives[path->drive].root;
    snprintf(h->host, sizeof h->host, "%s", root);
    h->checkable = strlen(root) < sizeof h->host;
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -DOS_ERR_PATH_NOT_FOUND;
    for (int i = 0; i < depth; i++) {
        name_dir *dir = names_for_dir(fd);
        int present = 0;
        int id = dir ? names_lookup(dir, fd, path->name[i], &present) : -1;
        int next = -1;
        if (id >= 0 && present && !is_device_name(path->name[i])) {
            next = openat(fd, names_host(dir, id),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            host_path_add(h, names_host(dir, id));
        }
        close(fd);
        if (next < 0)
            return -DOS_ERR_PATH_NOT_FOUND;
        fd = next;
    }
    return fd;
}

int open_dos_dir(const dos_path *path, int depth)
{
    if (path->broken)
        return -DOS_ERR_PATH_NOT_FOUND;
    char key[HELD_KEY_SIZE];
    int keyed = held_key(path, depth, key, sizeof key);
    held_dir *h = keyed ? held_find(path->drive, key) : nullptr;
    if (h && still_there(h)) {
        h->used = ++held_clock;
        return h->fd;
    }
    if (h)
        retire_dir(h);
    h = held_place();
    int fd = walk_dos_dir(path, depth, h);
    if (fd < 0)
        return fd;
    h->checkable = h->checkable && keyed && fstat(fd, &h->st) == 0;
    h->open = 1;
    h->fd = fd;
    h->drive = path->drive;
    h->used = ++held_clock;
    h->table = nullptr;
    // Just walked to: at its place for the rest of this look.
    h->checked_look = h->checkable ? host_look_current() : 0;
    h->checked_rechecks = host_look_rechecks;
    snprintf(h->key, sizeof h->key, "%s", keyed ? key : "");
    return fd;
}

static held_dir *held_of(int fd)
{
    for (int i = 0; i < HELD_DIRS; i++)
        if (held_dirs[i].open && held_dirs[i].fd == fd)
            return &held_dirs[i];
    return nullptr;
}

int host_dir_stat(int fd, struct stat *st)
{
    held_dir *h = held_of(fd);
    if (h && h->checkable) {
        *st = h->st;
        return 1;
    }
    return fstat(fd, st) == 0;
}

int host_dir_id(int fd, dev_t *dev, ino_t *ino)
{
    struct stat st;
    if (!host_dir_stat(fd, &st))
        return 0;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return 1;
}

name_dir *table_of_dir(int fd)
{
    held_dir *h = held_of(fd);
    if (h && h->table)
        return h->table;
    name_dir *dir = names_for_dir(fd);
    if (h)
        h->table = dir;
    return dir;
}

int dos_select_drive(int drive)
{
    if (drive_usable(drive))
        host_default_drive = drive;
    return host_drive_count;
}

int dos_get_drive(void)
{
    return host_default_drive;
}

int dos_get_version(void)
{
    return host_version;
}

int dos_chdir(const char *path)
{
    host_look look;
    dos_path parsed;
    int last_valid;
    int r = parse_dos_path(path, &parsed, 0, &last_valid);
    if (r < 0)
        return r;
    if (!last_valid)
        return -DOS_ERR_PATH_NOT_FOUND;
    int fd = open_dos_dir(&parsed, parsed.count);
    if (fd < 0)
        return fd;
    char cwd[HOST_CWD_MAX + 1];
    size_t n = 0;
    for (int i = 0; i < parsed.count; i++) {
        size_t length = strlen(parsed.name[i]);
        if (n + (i > 0) + length > HOST_CWD_MAX)
            return -DOS_ERR_PATH_NOT_FOUND;
        if (i > 0)
            cwd[n++] = '\\';
        memcpy(cwd + n, parsed.name[i], length);
        n += length;
    }
    cwd[n] = '\0';
    memcpy(host_drives[parsed.drive].cwd, cwd, n + 1);
    return 0;
}

int dos_get_current_dir(int drive, char *area)
{
    host_look look;
    int index = drive == 0 ? host_default_drive : drive - 1;
    area[0] = '\0';
    if (index < 0 || index >= host_drive_count)
        return -DOS_ERR_INVALID_DRIVE;
    if (!host_drives[index].mapped)
        return 0;                // a drive without medium shows its root
    size_t length = strlen(host_drives[index].cwd);
    memcpy(area, host_drives[index].cwd, length + 1);
    return 0;
}

unsigned free_clusters_from_bytes(unsigned long long bytes)
{
    unsigned long long clusters = bytes / 32768;
    return clusters > 65535 ? 65535u : (unsigned)clusters;
}

// The bytes free for the user on a drive (index 0 = A): the blocks an
// unprivileged write may still take, not those kept back for root.  1, or
// 0 for a drive without a medium or a file system that does not answer.
static int free_bytes_of(int index, unsigned long long *bytes)
{
    *bytes = 0;
    if (!drive_usable(index))
        return 0;
    struct statvfs vfs;
    if (statvfs(host_drives[index].root, &vfs) != 0)
        return 0;
    *bytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
    return 1;
}

void dos_free_space(int drive, unsigned *sectors_per_cluster,
                    unsigned *free_clusters, unsigned *bytes_per_sector)
{
    int index = drive == 0 ? host_default_drive : drive - 1;
    unsigned long long bytes;
    *sectors_per_cluster = 0xFFFF;
    *free_clusters = 0;
    *bytes_per_sector = 0;
    if (!free_bytes_of(index, &bytes))
        return;
    *sectors_per_cluster = 64;
    *bytes_per_sector = 512;
    *free_clusters = free_clusters_from_bytes(bytes);
}

int dos_free_bytes(int drive, int64_t *bytes)
{
    int index = drive == 0 ? host_default_drive : drive - 1;
    unsigned long long free;
    *bytes = 0;
    if (!free_bytes_of(index, &free))
        return -DOS_ERR_INVALID_DRIVE;
    // Beyond 8 EiB the figure would turn negative; no medium is that large,
    // but a file system may answer anything.
    *bytes = free > (unsigned long long)INT64_MAX ? INT64_MAX : (int64_t)free;
    return 0;
}

// The DOS path of a host directory below a drive root, or 0 when a
// component has no DOS name or the path is too deep for DOS.
static int dos_path_of(int drive, const char *below, char *out)
{
    int fd = open(host_drives[drive].root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t n = 0;
    out[0] = '\0';
    const char *p = below;
    while (*p) {
        while (*p == '/')
            p++;
        if (!*p)
            break;
        const char *end = strchr(p, '/');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        char host[256];
        if (length >= sizeof host) {
            close(fd);
            return 0;
        }
        memcpy(host, p, length);
        host[length] = '\0';
        name_dir *dir = names_for_dir(fd);
        int id = -1;
        if (dir && names_refresh(dir, fd))
            id = names_by_host(dir, host);
        char dos[13];
        if (id >= 0)
            names_dos(dir, id, dos);
        int next = id >= 0 ? openat(fd, host, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
        close(fd);
        if (next < 0)
            return 0;
        fd = next;
        size_t dos_length = strlen(dos);
        if (n + (n > 0) + dos_length > HOST_CWD_MAX) {
            close(fd);
            return 0;
        }
        if (n > 0)
            out[n++] = '\\';
        memcpy(out + n, dos, dos_length + 1);
        n += dos_length;
        p += length;
    }
    close(fd);
    return 1;
}

// The default drive holds the working directory (the longest such drive
// directory wins); otherwise the lowest mapped letter at its root.
static void choose_default_drive(void)
{
    host_default_drive = 0;
    for (int d = HOST_DRIVES - 1; d >= 0; d--)
        if (host_drives[d].mapped)
            host_default_drive = d;
    char cwd[HOST_PATH_MAX];
    if (realpath(".", cwd) == nullptr)
        return;
    int best = -1;
    size_t best_length = 0;
    for (int d = 0; d < HOST_DRIVES; d++) {
        if (!host_drives[d].mapped)
            continue;
        const char *root = host_drives[d].root;
        size_t length = strlen(root);
        if (strcmp(root, "/") == 0)
            length = 0;
        if (strncmp(cwd, root, length) != 0 ||
            (cwd[length] != '\0' && cwd[length] != '/'))
            continue;
        if (best < 0 || length > best_length) {
            best = d;
            best_length = length;
        }
    }
    if (best < 0)
        return;
    char dos[HOST_CWD_MAX + 1];
    if (dos_path_of(best, cwd + best_length, dos)) {
        host_default_drive = best;
        memcpy(host_drives[best].cwd, dos, strlen(dos) + 1);
    }
}

void drives_setup(const host_settings *settings)
{
    drives_let_go();
    // A drive past the last one mapped before is unmapped already, with
    // no paths: it is written only when it is mapped now, so that a start
    // touches the pages of its own drives alone.
    int before = host_drive_count;
    host_drive_count = 0;
    for (int d = 0; d < HOST_DRIVES; d++) {
        if (d >= before && !settings->mapped[d])
            continue;
        host_drives[d].mapped = settings->mapped[d];
        host_drives[d].cwd[0] = '\0';
        host_drives[d].root[0] = '\0';
        if (settings->mapped[d]) {
            memcpy(host_drives[d].root, settings->root[d],
                   strlen(settings->root[d]) + 1);
            host_drive_count = d + 1;
        }
    }
    host_version = (settings->version_major & 0xFF) |
                   ((settings->version_minor & 0xFF) << 8);
    choose_default_drive();
}
