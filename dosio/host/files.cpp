// File handles: open, create, read, write, close, delete, rename, times,
// commit, and the devices NUL and PRN.  A host entry is only ever reached
// through the DOS name that designates it, and a name the program makes
// never lands on an entry that holds another name.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_internal.h"

enum { HANDLE_FIRST = 5, HANDLE_LIMIT = 40, DOS_ERR_TOO_MANY_FILES = 4 };
enum { NOTE_LIMIT = 2 * HANDLE_LIMIT };

enum handle_kind { HANDLE_FREE, HANDLE_FILE, HANDLE_NUL, HANDLE_PRN };

// A file's names, where a new name is made from it: the file a copy reads,
// the file a rename moves.  An empty host name stands for none.
struct name_source {
    char host[256];
    char dos[13];
};

struct open_slot {
    int kind;
    int fd;
    int note;                    // its unfinished file, or -1
    int time_pending;            // set at close, after the last write
    uint16_t time;
    uint16_t date;
    long long read_limit;        // reads end here (the printer's file), or -1
    int write_error;             // errno of a write the host made for the
                                 // program (dos_copy_pair) that failed, or 0
    // The file this one is a copy of (dos_copy_mode): its modification
    // time to the nanosecond and the DOS words of that time.  A copy given
    // exactly those words takes the source's own time instead, which the
    // words would cut to two seconds and could shift by an hour.
    int source_known;
    struct timespec source_mtime;
    uint16_t source_time;
    uint16_t source_date;
    int exact_time;              // the time pending is source_mtime
    name_source name;            // the file opened for reading, or none
};

// The identity of a directory entry itself (a link's own, not its
// target's), or none.
struct entry_id {
    int found;
    dev_t dev;
    ino_t ino;
};

// A file the program made that is not finished yet: one made or emptied by
// dos_create while it is open, or a temporary file of dos_create_temp until
// it takes its place or is deleted.  On an interrupted end it is deleted,
// so that a copy cut short leaves nothing behind.  Read by the signal
// handler.
struct unfinished_file {
    volatile sig_atomic_t active;
    int dirfd;
    int temporary;
    int mode;                    // a temporary file's bits when it is placed
    int mode_set;                // ... given through its handle already
    dev_t dev;                   // a temporary file's own inode, as made:
    ino_t ino;                   // only this entry is ever placed or deleted
    entry_id old;                // the one entry it may replace
    char host[256];
    name_source from;            // what a temporary file is a copy of
};

static open_slot handles[HANDLE_LIMIT];
static unfinished_file unfinished[NOTE_LIMIT];

// Whether the entry host of dirfd is the inode dev, ino itself: not a link
// to it, nor another file that took its name.  Async-signal safe.
static int entry_is(int dirfd, const char *host, dev_t dev, ino_t ino)
{
    struct stat st;
    return fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == dev && st.st_ino == ino;
}

// Whether the entry of note i is still the file the program made there.
// Another program that may write the directory can put its own entry under
// a temporary's name; that one is never the program's to delete or place.
static int own_entry(int i)
{
    return !unfinished[i].temporary ||
           entry_is(unfinished[i].dirfd, unfinished[i].host, unfinished[i].dev,
                    unfinished[i].ino);
}

static void hold_signals(sigset_t *saved);

// The ending signals are held meanwhile, so that a handler never meets a
// note that is no longer active but whose file is still there.
void files_remove_unfinished(void)
{
    sigset_t saved;
    hold_signals(&saved);
    for (int i = 0; i < NOTE_LIMIT; i++) {
        if (unfinished[i].active) {
            unfinished[i].active = 0;
            if (own_entry(i))
                unlinkat(unfinished[i].dirfd, unfinished[i].host, 0);
            close(unfinished[i].dirfd);
        }
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

static int same_dir(int a, int b);

// The unfinished file that is the entry host of the directory dirfd, or
// -1.  Kept in step when the program deletes or renames the entry, so that
// the clean-up never reaches a file that later took its name.
static int unfinished_entry(int dirfd, const char *host)
{
    for (int i = 0; i < NOTE_LIMIT; i++)
        if (unfinished[i].active && strcmp(unfinished[i].host, host) == 0 &&
            same_dir(unfinished[i].dirfd, dirfd))
            return i;
    return -1;
}

// The note of the temporary file that is the entry host of dirfd, or -1.
static int temporary_entry(int dirfd, const char *host)
{
    int i = unfinished_entry(dirfd, host);
    return i >= 0 && unfinished[i].temporary ? i : -1;
}

static void forget_unfinished(int i)
{
    if (i < 0)
        return;
    unfinished[i].active = 0;
    close(unfinished[i].dirfd);
    // A handle still open on the file (one placed before it was closed)
    // must not reach the note once another file has taken it.
    for (int h = 0; h < HANDLE_LIMIT; h++)
        if (handles[h].note == i)
            handles[h].note = -1;
}

// A free note, or -1 when every note is taken: looked for before a file
// is touched, so that a file is never made without one.
static int free_note(void)
{
    for (int i = 0; i < NOTE_LIMIT; i++)
        if (!unfinished[i].active)
            return i;
    return -1;
}

// Notes a file just made in dirfd, which the note then owns.  Called with
// the ending signals held.
static void note_unfinished(int i, int dirfd, const char *host,
                            int temporary)
{
    unfinished[i].dirfd = dirfd;
    unfinished[i].temporary = temporary;
    unfinished[i].mode = -1;
    unfinished[i].mode_set = 0;
    unfinished[i].old.found = 0;
    unfinished[i].from.host[0] = '\0';
    snprintf(unfinished[i].host, sizeof unfinished[i].host, "%s", host);
    unfinished[i].active = 1;
}

static int new_handle(int kind, int fd)
{
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++) {
        if (handles[h].kind == HANDLE_FREE) {
            handles[h].kind = kind;
            handles[h].fd = fd;
            handles[h].note = -1;
            handles[h].time_pending = 0;
            handles[h].read_limit = -1;
            handles[h].write_error = 0;
            handles[h].source_known = 0;
            handles[h].exact_time = 0;
            handles[h].name.host[0] = '\0';
            return h;
        }
    }
    if (fd >= 0)
        close(fd);
    return -DOS_ERR_TOO_MANY_FILES;
}

static open_slot *handle_of(int h)
{
    if (h < HANDLE_FIRST || h >= HANDLE_LIMIT ||
        handles[h].kind == HANDLE_FREE)
        return nullptr;
    return &handles[h];
}

static int device_handle(const char *dos)
{
    return new_handle(strncmp(dos, "NUL", 3) == 0 ? HANDLE_NUL : HANDLE_PRN,
                      -1);
}

// Takes a file's path apart: its directory open in *dirfd and its DOS name.
// Answers 0, 1 for a device (nothing left open), or -error.  bad_name is
// the error of a malformed file name.  A device is there only in a
// directory that exists, as in DOS, where DIR\NUL tells whether DIR is one.
int file_place(const char *path, int *dirfd, char name[13], int bad_name)
{
    dos_path parsed;
    int last_valid;
    int r = parse_dos_path(path, &parsed, 0, &last_valid);
    if (r < 0)
        return r;
    if (!parsed.has_name)
        return -DOS_ERR_ACCESS_DENIED;       // a directory
    if (!last_valid)
        return parsed.broken ? -DOS_ERR_PATH_NOT_FOUND : -bad_name;
    memcpy(name, parsed.name[parsed.count - 1], 13);
    int fd = open_dos_dir(&parsed, parsed.count - 1);
    if (fd < 0)
        return fd;
    if (is_device_name(name)) {
        close(fd);
        return 1;
    }
    *dirfd = fd;
    return 0;
}

static int errno_to_dos(int e)
{
    if (e == ENOENT)
        return -DOS_ERR_FILE_NOT_FOUND;
    if (e == EMFILE || e == ENFILE)
        return -DOS_ERR_TOO_MANY_FILES;
    return -DOS_ERR_ACCESS_DENIED;
}

// Opens a host entry and makes sure it is a regular file, whatever it has
// become since it was looked at.
static int open_regular(int dirfd, const char *host, int flags)
{
    int fd = openat(dirfd, host, flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                    0666);
    if (fd < 0)
        return errno_to_dos(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -DOS_ERR_ACCESS_DENIED;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether the file open as fd is the temporary file of note i itself.
static int is_temporary_file(int fd, int i)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == unfinished[i].dev &&
           st.st_ino == unfinished[i].ino;
}

// open_regular, except that a temporary file of the program's is opened
// only as the file it made, never through a link or another file put under
// its name: a copy read back for its check must be the copy.
static int open_own(int dirfd, const char *host, int flags)
{
    int note = temporary_entry(dirfd, host);
    int fd = open_regular(dirfd, host, note >= 0 ? flags | O_NOFOLLOW : flags);
    if (fd >= 0 && note >= 0 && !is_temporary_file(fd, note)) {
        close(fd);
        return -DOS_ERR_ACCESS_DENIED;
    }
    return fd;
}

// The entry that dos designates in the directory open as dirfd, when it
// is there now: its number, with its table in *dir and, when info is
// given, its attributes; -1 otherwise.
static int present_entry(int dirfd, const char *dos, name_dir **dir,
                         host_entry_info *info)
{
    *dir = names_for_dir(dirfd);
    int present = 0;
    int id = *dir ? names_lookup(*dir, dirfd, dos, &present) : -1;
    if (id < 0 || !present)
        return -1;
    if (info && !host_entry_info_of(dirfd, names_host(*dir, id), info))
        return -1;
    return id;
}

static void name_source_of(name_source *out, const char *host,
                           const char *dos)
{
    snprintf(out->host, sizeof out->host, "%s", host);
    memcpy(out->dos, dos, sizeof out->dos);
}

int dos_open(const char *name, int mode)
{
    int dirfd;
    char dos[13];
    int r = file_place(name, &dirfd, dos, DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return device_handle(dos);
    int result = -DOS_ERR_FILE_NOT_FOUND;
    name_dir *dir;
    host_entry_info info;
    int id = present_entry(dirfd, dos, &dir, &info);
    if (id >= 0) {
        int access = mode & 3;
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (access != 0 && (info.attributes & DOS_ATTR_READ_ONLY))) {
            result = -DOS_ERR_ACCESS_DENIED;
        } else {
            int flags = access == 0 ? O_RDONLY
                                    : access == 1 ? O_WRONLY : O_RDWR;
            result = open_own(dirfd, names_host(dir, id), flags);
            if (result >= 0)
                result = new_handle(HANDLE_FILE, result);
            if (result >= 0)
                name_source_of(&handles[result].name, names_host(dir, id), dos);
            if (result >= 0 && access != 1)
                handles[result].read_limit =
                    printer_sink_length(handles[result].fd);
        }
    }
    close(dirfd);
    return result;
}

// host's own exact name is dos.
static int exact_name_is(const char *host, const char *dos)
{
    char exact[13];
    return exact_dos_name(host, exact) && strcmp(exact, dos) == 0;
}

// The length of the name part of a DOS name.
static size_t name_part_length(const char *dos)
{
    const char *dot = strchr(dos, '.');
    return dot ? (size_t)(dot - dos) : strlen(dos);
}

// length characters of text into out, as they are or in lower case.
static void part_in_case(const char *text, size_t length, int as_is,
                         char *out, size_t size)
{
    size_t n = 0;
    for (; n < length && n + 1 < size; n++)
        out[n] = as_is ? text[n] : (char)dos_lower((unsigned char)text[n]);
    out[n] = '\0';
}

// The host name that a rename, or a copy to a new name, makes through dos
// from the file from: the parts of its Linux name that the new DOS name
// keeps (the stem when the name part stays, the extension when the
// extension does), and for a part that changes the new DOS name's, in
// lower case, or in upper case when the old host name has no lower-case
// letter, as a user who writes names in capitals would want.  0, or -error
// when the name does not fit.
static int kept_parts(const name_source *from, const char *dos, char *host,
                      size_t host_size)
{
    const char *old_host = from->host;
    const char *host_dot = strrchr(old_host, '.');
    if (host_dot == old_host)
        host_dot = nullptr;          // a leading '.' starts no extension
    size_t stem_length = host_dot ? (size_t)(host_dot - old_host)
                                  : strlen(old_host);
    size_t old_part = name_part_length(from->dos);
    size_t new_part = name_part_length(dos);
    int upper = 1;
    for (const char *p = old_host; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            upper = 0;
    char stem[256];
    char extension[256];
    if (old_part == new_part && memcmp(from->dos, dos, new_part) == 0)
        part_in_case(old_host, stem_length, 1, stem, sizeof stem);
    else
        part_in_case(dos, new_part, upper, stem, sizeof stem);
    if (strcmp(from->dos + old_part, dos + new_part) == 0)
        snprintf(extension, sizeof extension, "%s", host_dot ? host_dot : "");
    else
        part_in_case(dos + new_part, strlen(dos + new_part), upper, extension,
                     sizeof extension);
    int n = snprintf(host, host_size, "%s%s", stem, extension);
    return n > 0 && (size_t)n < host_size ? 0 : -DOS_ERR_ACCESS_DENIED;
}

// The host name a DOS name that designates no entry makes, so that Linux
// names survive: an alias of the run makes the host name it was made for;
// a copy under its source's DOS name makes the source's host name; a copy
// to a new name or a rename keeps what it can of the source's; an exact
// name of the run makes the spelling first given it; anything else is
// made in lower case.  One DOS name stands for one host name in the whole
// run, so a kept name that is not the letters of an exact name the run
// has given yields to that name's spelling.  0 or -error.
static int new_host_name(const char *dos, const name_source *from,
                         char *host, size_t host_size)
{
    const char *made_for = names_alias_host(dos);
    const char *seen = names_exact_host(dos);
    if (made_for) {
        snprintf(host, host_size, "%s", made_for);
    } else if (from && strcmp(dos, from->dos) == 0) {
        snprintf(host, host_size, "%s", from->host);
    } else if (from) {
        int r = kept_parts(from, dos, host, host_size);
        if (r < 0)
            return r;
    }
    if ((!made_for && !from) ||
        (from && !made_for && seen && !exact_name_is(host, dos))) {
        if (seen)
            snprintf(host, host_size, "%s", seen);
        else
            host_name_for(dos, host, host_size);
    }
    return 0;
}

// The host name that DOS name dos reaches in dir when the program creates
// it, replaces it or renames to it; from is the file the new one is made
// from, or nullptr.  An entry it designates is the one meant; a name it
// designates no longer comes back as itself; any other name is made as
// new_host_name says.  Never a host entry that holds another DOS name, an
// entry reached through an alias made for another host name, or a hidden
// host name: DOS never creates over a hidden file, and the dot files of a
// Linux user are not the program's to write.  *state: 1 the entry exists,
// 0 it is known but gone, -1 a new pairing to note.  0 or -error.
static int target_host(name_dir *dir, int dirfd, const char *dos,
                       const name_source *from, char *host, size_t host_size,
                       int *state)
{
    int present = 0;
    int id = names_lookup(dir, dirfd, dos, &present);
    const char *made_for = names_alias_host(dos);
    if (id >= 0) {
        if (made_for && strcmp(made_for, names_host(dir, id)) != 0)
            return -DOS_ERR_ACCESS_DENIED;
        snprintf(host, host_size, "%s", names_host(dir, id));
        *state = present;
        return host[0] == '.' ? -DOS_ERR_ACCESS_DENIED : 0;
    }
    int r = new_host_name(dos, from, host, host_size);
    if (r < 0)
        return r;
    if (host[0] == '.' || names_by_host(dir, host) >= 0)
        return -DOS_ERR_ACCESS_DENIED;
    *state = -1;
    return 0;
}

// The checks of a create, without touching anything: the host name that
// dos reaches in dir, which must be a regular file the user may replace
// when it exists.  0 or -error.
static int replaceable(name_dir *dir, int dirfd, const char *dos,
                       const name_source *from, char *host, size_t host_size,
                       int *state)
{
    int r = target_host(dir, dirfd, dos, from, host, host_size, state);
    if (r < 0 || *state != 1)
        return r;
    host_entry_info info;
    if (!host_entry_info_of(dirfd, host, &info) ||
        !(info.attributes & DOS_ATTR_ARCHIVE) ||
        (info.attributes & DOS_ATTR_READ_ONLY))
        return -DOS_ERR_ACCESS_DENIED;
    return 0;
}

// Creates or empties the file that DOS name dos designates in dir.  The
// descriptor and the host name used, or -error.
static int create_in(name_dir *dir, int dirfd, const char *dos, char *host,
                     size_t host_size)
{
    int state;
    int r = replaceable(dir, dirfd, dos, nullptr, host, host_size, &state);
    if (r < 0)
        return r;
    if (state == 1) {
        int fd = open_regular(dirfd, host, O_WRONLY);
        if (fd >= 0 && ftruncate(fd, 0) != 0) {
            close(fd);
            return -DOS_ERR_ACCESS_DENIED;
        }
        return fd;
    }
    int fresh = names_fresh(dir, dirfd);
    int fd = open_regular(dirfd, host, O_WRONLY | O_CREAT | O_EXCL);
    if (fd == -DOS_ERR_FILE_NOT_FOUND)
        fd = -DOS_ERR_PATH_NOT_FOUND;
    if (fd >= 0 && state < 0 && names_add(dir, host, dos) < 0) {
        close(fd);
        unlinkat(dirfd, host, 0);
        return -DOS_ERR_ACCESS_DENIED;
    }
    if (fd >= 0 && fresh)
        names_restamp(dir, dirfd);
    return fd;
}

// The ending signals wait while a created file is being made and noted,
// so that none can end the program between the two and leave it behind.
static void hold_signals(sigset_t *saved)
{
    sigset_t held;
    host_held_signals(&held);
    sigprocmask(SIG_BLOCK, &held, saved);
}

// The handle and the note of a file about to be made, taken before it is
// touched: with none free, an existing file must not be emptied, nor a new
// one made and left.  The handle (its file still to be set), or -error.
static int reserve_made_file(int *note)
{
    *note = free_note();
    if (*note < 0)
        return -DOS_ERR_TOO_MANY_FILES;
    return new_handle(HANDLE_FILE, -1);
}

static int create_noted(name_dir *dir, int dirfd, const char *dos)
{
    int note;
    int h = reserve_made_file(&note);
    if (h < 0)
        return h;
    char host[256];
    int fd = create_in(dir, dirfd, dos, host, sizeof host);
    if (fd < 0) {
        handles[h].kind = HANDLE_FREE;
        return fd;
    }
    handles[h].fd = fd;
    forget_unfinished(unfinished_entry(dirfd, host));
    note_unfinished(note, dirfd, host, 0);
    handles[h].note = note;
    return h;
}

int dos_create(const char *name, int attribute)
{
    (void)attribute;
    int dirfd;
    char dos[13];
    int r = file_place(name, &dirfd, dos, DOS_ERR_PATH_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return device_handle(dos);
    name_dir *dir = names_for_dir(dirfd);
    sigset_t saved;
    hold_signals(&saved);
    int h = dir ? create_noted(dir, dirfd, dos) : -DOS_ERR_PATH_NOT_FOUND;
    if (h < 0)
        close(dirfd);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return h;
}

// ---- replacing a file safely ---------------------------------------------

static int rename_no_replace(int from_dir, const char *from, int to_dir,
                             const char *to, int is_directory);

static mode_t creation_mask(void)
{
    static mode_t mask = (mode_t)-1;
    if (mask == (mode_t)-1) {
        mask = umask(022);
        umask(mask);
    }
    return mask;
}

// The DOS path of name's directory ("D:\\SUB\\", "D:" or "") followed by
// leaf, into out.  0 when it does not fit.
static int beside(const char *name, const char *leaf, char *out, size_t size)
{
    size_t keep = strlen(name);
    while (keep > 0 && name[keep - 1] != '\\' && name[keep - 1] != '/' &&
           name[keep - 1] != ':')
        keep--;
    int n = snprintf(out, size, "%.*s%s", (int)keep, name, leaf);
    return n >= 0 && (size_t)n < size;
}

// Makes a new hidden file in dirfd, readable and writable by the user
// alone while it is written: a new entry of its own (O_EXCL never opens
// one that is there, a link included).  The descriptor, with its host name
// in host and its inode in *st, or -error.
static int make_temporary(int dirfd, char *host, size_t size, struct stat *st)
{
    static unsigned counter;
    for (int tries = 0; tries < 100; tries++) {
        snprintf(host, size, ".quelm-%ld-%u.tmp", (long)getpid(), ++counter);
        int fd = openat(dirfd, host,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW |
                            O_CLOEXEC | O_NOCTTY,
                        0600);
        if (fd >= 0 && fstat(fd, st) != 0) {
            close(fd);
            unlinkat(dirfd, host, 0);
            return -DOS_ERR_ACCESS_DENIED;
        }
        if (fd >= 0 || errno != EEXIST)
            return fd >= 0 ? fd : errno_to_dos(errno);
    }
    return -DOS_ERR_ACCESS_DENIED;
}

// The old destination that a temporary file may replace, as it stands now
// (after the question, where one was asked): the entry itself, or none
// when there is none.  0, or -error when it cannot be told.
static int identify_old(int dirfd, const char *host, int state, entry_id *old)
{
    old->found = 0;
    if (state != 1)
        return 0;
    struct stat st;
    if (fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -DOS_ERR_ACCESS_DENIED;
    old->found = 1;
    old->dev = st.st_dev;
    old->ino = st.st_ino;
    return 0;
}

static int create_temp_in(name_dir *dir, int dirfd, const char *name,
                          const char *dos, char *temp, size_t size)
{
    char host[256];
    int state;
    int r = replaceable(dir, dirfd, dos, nullptr, host, sizeof host, &state);
    entry_id old;
    if (r == 0)
        r = identify_old(dirfd, host, state, &old);
    if (r < 0)
        return r;
    int note;
    int h = reserve_made_file(&note);
    if (h < 0)
        return h;
    // A change of the layer's own, the table kept in step: when nobody
    // else changed the directory before it, the table still stands for it.
    int fresh = names_fresh(dir, dirfd);
    char temp_host[256];
    struct stat made;
    int fd = make_temporary(dirfd, temp_host, sizeof temp_host, &made);
    int id = fd >= 0 ? names_add_new(dir, temp_host) : -1;
    if (fresh)
        names_restamp(dir, dirfd);
    char temp_dos[13];
    if (id >= 0)
        names_dos(dir, id, temp_dos);
    if (id < 0 || !beside(name, temp_dos, temp, size)) {
        if (fd >= 0) {
            close(fd);
            unlinkat(dirfd, temp_host, 0);
        }
        handles[h].kind = HANDLE_FREE;
        return fd < 0 ? fd : -DOS_ERR_ACCESS_DENIED;
    }
    handles[h].fd = fd;
    handles[h].note = note;
    note_unfinished(note, dirfd, temp_host, 1);
    unfinished[note].old = old;
    unfinished[note].dev = made.st_dev;
    unfinished[note].ino = made.st_ino;
    unfinished[note].mode = (int)(0666 & ~creation_mask());
    return h;
}

int dos_create_temp(const char *name, char *temp, size_t size)
{
    if (size > 0)
        temp[0] = '\0';
    int dirfd;
    char dos[13];
    int r = file_place(name, &dirfd, dos, DOS_ERR_PATH_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1) {
        // A device takes the bytes as they come; there is nothing to put
        // in place afterwards.
        snprintf(temp, size, "%s", name);
        return device_handle(dos);
    }
    name_dir *dir = names_for_dir(dirfd);
    sigset_t saved;
    hold_signals(&saved);
    int h = dir ? create_temp_in(dir, dirfd, name, dos, temp, size)
                : -DOS_ERR_PATH_NOT_FOUND;
    if (h < 0)
        close(dirfd);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return h;
}

// The copy remembers its source's modification time, so that the source's
// own date and time words set on it later stand for that time exactly.
static void note_source_time(const open_slot *source, open_slot *copy)
{
    struct stat st;
    copy->source_known = fstat(source->fd, &st) == 0;
    if (!copy->source_known)
        return;
    copy->source_mtime = st.st_mtim;
    dos_time_words(st.st_mtim.tv_sec, &copy->source_time, &copy->source_date);
}

int dos_copy_mode(int from, int to)
{
    open_slot *source = handle_of(from);
    open_slot *copy = handle_of(to);
    if (!source || !copy)
        return -DOS_ERR_INVALID_HANDLE;
    if (source->kind != HANDLE_FILE || copy->kind != HANDLE_FILE)
        return 0;
    note_source_time(source, copy);
    if (copy->note < 0 || !unfinished[copy->note].temporary)
        return 0;
    struct stat st;
    if (fstat(source->fd, &st) != 0)
        return -DOS_ERR_ACCESS_DENIED;
    // Read, write and execute bits only: a set-ID bit is never carried.
    unfinished[copy->note].mode = (int)(st.st_mode & 0777 & ~creation_mask());
    // A copy under its source's DOS name lands on its source's host name.
    unfinished[copy->note].from = source->name;
    return 0;
}

// A temporary file takes its bits through its handle, as it is closed or
// placed: never by name, which another program that may write the
// directory could have pointed at a file of someone else's.  0 or -1.
static int give_mode(open_slot *f)
{
    if (f->kind != HANDLE_FILE || f->note < 0 ||
        !unfinished[f->note].temporary)
        return 0;
    unfinished_file *u = &unfinished[f->note];
    if (u->mode < 0 || u->mode_set)
        return 0;
    if (fchmod(f->fd, (mode_t)u->mode) != 0)
        return -1;
    u->mode_set = 1;
    return 0;
}

// The bits of the temporary file of note i given, through its handle when
// it is still open.  0 or -1.
static int mode_given(int i)
{
    if (unfinished[i].mode < 0 || unfinished[i].mode_set)
        return 0;
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++)
        if (handles[h].kind == HANDLE_FILE && handles[h].note == i)
            return give_mode(&handles[h]);
    return -1;
}

static int exchange_entries(int dirfd, const char *a, const char *b)
{
    if (files_exchange_refused) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(dirfd, a, dirfd, b, RENAME_EXCHANGE);
}

static int placing_error(void)
{
    return errno == ENOENT ? -DOS_ERR_FILE_NOT_FOUND : -DOS_ERR_ACCESS_DENIED;
}

// With no old destination found as the copy began, the temporary takes a
// name that nobody holds, and never replaces what appeared there since.
// Should another entry have slipped under the temporary's own name in the
// moment after it was looked at, that entry goes back where it was.
static int place_new(const unfinished_file *u, int dirfd, const char *temp_host,
                     const char *host)
{
    if (rename_no_replace(dirfd, temp_host, dirfd, host, 0) != 0)
        return placing_error();
    if (entry_is(dirfd, host, u->dev, u->ino))
        return 0;
    (void)rename_no_replace(dirfd, host, dirfd, temp_host, 0);
    return -DOS_ERR_ACCESS_DENIED;
}

// The temporary replaces the old destination that was checked, and nothing
// else.  The two entries trade places in one step, and the trade is looked
// at: when the two traded were not the temporary and the old file (another
// program swapped one of them meanwhile), it is traded back and nothing
// has changed; else the old file, now under the temporary's name, is
// deleted.  Where the file system cannot trade (EINVAL), the same look is
// made just before a plain rename: another program that swaps the
// destination in the moment between the two would lose its file, a window
// the kernel gives no way to close there.
static int place_over_old(const unfinished_file *u, int dirfd,
                          const char *temp_host, const char *host)
{
    if (!entry_is(dirfd, host, u->old.dev, u->old.ino))
        return -DOS_ERR_ACCESS_DENIED;
    if (exchange_entries(dirfd, temp_host, host) == 0) {
        if (entry_is(dirfd, host, u->dev, u->ino) &&
            entry_is(dirfd, temp_host, u->old.dev, u->old.ino)) {
            unlinkat(dirfd, temp_host, 0);
            return 0;
        }
        (void)exchange_entries(dirfd, temp_host, host);
        return -DOS_ERR_ACCESS_DENIED;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return placing_error();
    if (!entry_is(dirfd, temp_host, u->dev, u->ino) ||
        !entry_is(dirfd, host, u->old.dev, u->old.ino))
        return -DOS_ERR_ACCESS_DENIED;
    return renameat(dirfd, temp_host, dirfd, host) == 0 ? 0 : placing_error();
}

// The temporary of note i takes host's place: only the entry the program
// made, and only onto what was found as the copy began (state as
// target_host answers now).  0 or -error.
static int place_temporary(int i, int dirfd, const char *temp_host,
                           const char *host, int state)
{
    const unfinished_file *u = &unfinished[i];
    if (!entry_is(dirfd, temp_host, u->dev, u->ino))
        return -DOS_ERR_ACCESS_DENIED;
    if (!u->old.found)
        return state == 1 ? -DOS_ERR_ACCESS_DENIED
                          : place_new(u, dirfd, temp_host, host);
    if (state != 1)
        return -DOS_ERR_ACCESS_DENIED;   // the old file is gone
    return place_over_old(u, dirfd, temp_host, host);
}

static int replace_in(name_dir *dir, int dirfd, const char *temp_dos,
                      const char *dos)
{
    int present = 0;
    int temp = names_lookup(dir, dirfd, temp_dos, &present);
    if (temp < 0 || !present)
        return -DOS_ERR_FILE_NOT_FOUND;
    char temp_host[256];
    snprintf(temp_host, sizeof temp_host, "%s", names_host(dir, temp));
    int note = unfinished_entry(dirfd, temp_host);
    if (note < 0 || !unfinished[note].temporary)
        return -DOS_ERR_ACCESS_DENIED;   // only a file made to be placed
    char host[256];
    int state;
    const name_source *from =
        unfinished[note].from.host[0] ? &unfinished[note].from : nullptr;
    int r = replaceable(dir, dirfd, dos, from, host, sizeof host, &state);
    if (r < 0)
        return r;
    if (mode_given(note) != 0)
        return -DOS_ERR_ACCESS_DENIED;
    int fresh = names_fresh(dir, dirfd);
    // One step: until here the old file is whole; after it, the new one
    // is there under its name.
    r = place_temporary(note, dirfd, temp_host, host, state);
    if (r < 0)
        return r;
    if (state < 0)
        names_add(dir, host, dos);
    if (fresh)
        names_restamp(dir, dirfd);
    forget_unfinished(note);
    return 0;
}

int dos_replace(const char *temp, const char *name)
{
    int temp_dirfd, dirfd;
    char temp_dos[13], dos[13];
    int r = file_place(temp, &temp_dirfd, temp_dos, DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return 0;                // a device: the bytes are there already
    r = file_place(name, &dirfd, dos, DOS_ERR_PATH_NOT_FOUND);
    if (r != 0) {
        close(temp_dirfd);
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    }
    name_dir *dir = names_for_dir(dirfd);
    sigset_t saved;
    hold_signals(&saved);
    if (!dir)
        r = -DOS_ERR_PATH_NOT_FOUND;
    else if (!same_dir(temp_dirfd, dirfd))
        r = -DOS_ERR_NOT_SAME_DEVICE;
    else
        r = replace_in(dir, dirfd, temp_dos, dos);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    close(temp_dirfd);
    close(dirfd);
    return r;
}

// ---- copies the host moves itself (dos_copy_pair) ------------------------

enum {
    COPY_CHUNK_FIRST = 1 << 20,  // one copy by the kernel, as it starts
    COPY_CHUNK_MOST = 8 << 20,   // ... on a fast disk
    COPY_CHUNK_LEAST = 128 << 10,    // ... on a slow one
    COPY_CHUNK_QUICK_MS = 12,    // a chunk that took less grows
    COPY_CHUNK_SLOW_MS = 50,     // one that took more shrinks
    BEHIND_SIZE = 1 << 20,       // one write behind
};

// The one pair of handles whose bytes go unchanged from in to out at the
// same offsets.  Without need_bytes the kernel copies ahead of the program,
// up to `moved` (the host itself, in large pieces, where the kernel will
// not copy between the two), and the program's reads and writes only
// count what it has done; with need_bytes the reads are real and the
// writes wait in write_behind to go out in large pieces.  Either way the
// files are, once the pair ends, exactly as the program's own reads and
// writes would have left them.
//
// Holes stay holes: where the source holds a hole, the bytes of the copy
// are not written at all (the kernel is not asked to copy them, the bytes
// behind are seeked over), and the copy gets its full length by ftruncate
// as the pair ends.  A sparse disk image thus takes no more room copied
// than it did before.
struct copy_pair {
    int in;                      // handles, -1 with no pair
    int out;
    int need_bytes;
    int sparse;                  // holes may be left in the copy: it had
                                 // no bytes past its place as it began
    int source_ended;            // the kernel met the source's end at moved
    int host_copies;             // the kernel refused: the host copies
    long long read_at;           // the program's place in in
    long long written;           // the program's place in out
    long long moved;             // the kernel copied up to here
    long long chunk;             // bytes the kernel copies at a time
    long long extent;            // the copy's length, holes not made yet
    long long flushed;           // where write_behind goes in the copy
    long long size_limit;        // the file size limit, or LLONG_MAX
    long long known_from;        // with need_bytes: from here on, the
    long long data_start;        // source has a hole up to data_start,
    long long data_end;          // then data up to data_end
    unsigned pending;            // bytes waiting in write_behind
};

static copy_pair pair = {-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static unsigned char write_behind[BEHIND_SIZE];
host_copy_refusal files_copy_refusal = {0, 0};
int files_exchange_refused = 0;

// What a failed write answers: the short count 0 when the disk took no
// more, as a full disk, a quota and the file size limit do, else an error.
static int write_failure(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG ? 0
                                                    : -DOS_ERR_ACCESS_DENIED;
}

// Where the data of the file open as fd lies from offset at on, as its
// file system tells: *start its first byte (at itself when at is in data,
// the end of the file when only a hole follows), *end the first byte of
// the hole after it.  A file system that cannot tell has only data.  The
// file's own place is kept: the program may be reading it.
static void data_region(int fd, long long at, long long *start,
                        long long *end)
{
    off_t place = lseek(fd, 0, SEEK_CUR);
    off_t found = lseek(fd, (off_t)at, SEEK_DATA);
    struct stat st;
    if (found < 0 && errno == ENXIO) {
        *start = fstat(fd, &st) == 0 && st.st_size > at ? st.st_size : at;
        *end = *start;
    } else if (found < 0) {
        *start = at;
        *end = LLONG_MAX;
    } else {
        off_t hole = lseek(fd, found, SEEK_HOLE);
        *start = found;
        *end = hole < 0 ? LLONG_MAX : hole;
    }
    if (place >= 0)
        lseek(fd, place, SEEK_SET);
}

static int all_zero(const unsigned char *p, size_t n)
{
    // Each byte equal to the next, and the first one zero.
    return n == 0 || (p[0] == 0 && memcmp(p, p + 1, n - 1) == 0);
}

// How many of the take bytes waiting behind from done on go to the copy
// as written bytes (> 0), or as a hole seeked over (< 0): a hole where the
// source has one and the program wrote the zeros read from it.
static long long behind_piece(int source_fd, unsigned done, unsigned take)
{
    if (!pair.sparse)
        return take;
    long long at = pair.flushed + done;
    long long start, end;
    data_region(source_fd, at, &start, &end);
    if (start > at) {
        long long hole = start - at < take ? start - at : take;
        return all_zero(write_behind + done, (size_t)hole) ? -hole : hole;
    }
    return end > at && end - at < take ? end - at : take;
}

// Writes the bytes waiting behind.  A failure stays with the handle, which
// answers it to every later write, to its commit and to its close, so
// that the program hears of it before it takes the copy for done.
static int flush_behind(open_slot *f, int source_fd)
{
    unsigned done = 0;
    while (done < pair.pending && !f->write_error) {
        long long piece = behind_piece(source_fd, done, pair.pending - done);
        if (piece < 0 && lseek(f->fd, -piece, SEEK_CUR) >= 0) {
            done += (unsigned)-piece;
            continue;
        }
        if (piece < 0)
            piece = -piece;      // the copy cannot skip: written after all
        ssize_t n = write(f->fd, write_behind + done, (size_t)piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f->write_error = n < 0 ? errno : ENOSPC;
        } else {
            done += (unsigned)n;
            if (pair.flushed + done > pair.extent)
                pair.extent = pair.flushed + done;
        }
    }
    pair.flushed += pair.pending;
    pair.pending = 0;
    return f->write_error ? -1 : 0;
}

// The copy made as long as the program's writes have made it, where the
// last of them went into a hole that the host left unwritten.
static void set_length(open_slot *copy, long long length)
{
    if (pair.extent != length && !copy->write_error &&
        ftruncate(copy->fd, (off_t)length) != 0)
        copy->write_error = errno;
}

// Brings both files to where the program's own reads and writes would
// have left them, and forgets the pair: the bytes behind written, those
// the kernel copied beyond the program's writes cut off again.
static void end_pair(void)
{
    if (pair.in < 0)
        return;
    open_slot *source = &handles[pair.in];
    open_slot *copy = &handles[pair.out];
    pair.in = pair.out = -1;
    if (pair.need_bytes) {
        if (flush_behind(copy, source->fd) == 0 && pair.extent < pair.flushed)
            set_length(copy, pair.flushed);
        return;
    }
    // Bytes the kernel copied past the program's writes are cut off; a
    // hole the program wrote last is made.
    set_length(copy, pair.written);
    lseek(source->fd, pair.read_at, SEEK_SET);
    lseek(copy->fd, pair.written, SEEK_SET);
}

// Any other use of a handle of the pair (a close, a commit, a time) ends it.
static void leave_pair(int handle)
{
    if (handle >= 0 && (handle == pair.in || handle == pair.out))
        end_pair();
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// What the kernel answers to a copy between in and out, or what the tests
// make it answer.
static ssize_t copy_call(int in, int out, long long at, size_t length)
{
    if (files_copy_refusal.error && at >= files_copy_refusal.refuse_from) {
        errno = files_copy_refusal.error;
        return -1;
    }
    off_t from = (off_t)at;
    off_t to = (off_t)at;
    return copy_file_range(in, &from, out, &to, length, 0);
}

// Errors by which the kernel refuses to copy between two files at all
// (another file system, one without the call), as opposed to a read
// error or a full disk met while copying.
static int copy_refused(int e)
{
    return e == EXDEV || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL;
}

// The host's own copy of a chunk, where the kernel refuses, through the
// buffer that a copy without need_bytes has no use for: a read error and
// a full disk answer as they would to the kernel's copy.
static ssize_t host_copy(int in, int out, long long at, size_t length)
{
    if (length > BEHIND_SIZE)
        length = BEHIND_SIZE;
    ssize_t n = pread(in, write_behind, length, (off_t)at);
    if (n <= 0)
        return n;
    ssize_t w = pwrite(out, write_behind, (size_t)n, (off_t)at);
    if (w == 0)
        errno = ENOSPC;
    return w > 0 ? w : -1;
}

// One chunk copied from offset at of in to the same offset of out, by the
// kernel, or by the host where the kernel refuses (another file system),
// so that holes are kept there too.  The chunks are as large as the disk
// takes in a few hundredths of a second, so that the program polls the
// keys between its blocks about as often as it would copying them itself.
static ssize_t kernel_copy(int in, int out, long long at, long long most)
{
    long long start = now_ms();
    size_t length = (size_t)(most < pair.chunk ? most : pair.chunk);
    ssize_t n = -1;
    if (!pair.host_copies) {
        n = copy_call(in, out, at, length);
        pair.host_copies = n < 0 && copy_refused(errno);
    }
    if (pair.host_copies)
        n = host_copy(in, out, at, length);
    long long took = now_ms() - start;
    if (took < COPY_CHUNK_QUICK_MS && pair.chunk < COPY_CHUNK_MOST)
        pair.chunk *= 2;
    else if (took > COPY_CHUNK_SLOW_MS && pair.chunk > COPY_CHUNK_LEAST)
        pair.chunk /= 2;
    return n;
}

// The kernel copies the source to the copy up to need at least.  Where it
// stops short (a full disk, a read error) the pair ends, and the program's
// own reads and writes go on from where it is and meet what the kernel
// met, at the same place.  The end of the source is noted instead: the
// program's reads up to it are counted still, so that its last block, a
// hole's zeros perhaps, is not written out.
//
// The kernel copies only the source's data: a hole is passed at once (not
// past the file size limit, where the program's own write must meet it),
// and a copy of data stops where the next hole begins, since the kernel
// may write a hole's zeros out in full.
static void move_ahead(long long need)
{
    while (pair.in >= 0 && !pair.source_ended && pair.moved < need) {
        terminal_watch_break();
        int in = handles[pair.in].fd;
        long long start, end;
        data_region(in, pair.moved, &start, &end);
        if (start > pair.moved && pair.moved < pair.size_limit) {
            pair.moved = start < pair.size_limit ? start : pair.size_limit;
            continue;
        }
        long long most = end > pair.moved ? end - pair.moved : pair.chunk;
        ssize_t n = kernel_copy(in, handles[pair.out].fd, pair.moved, most);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            pair.source_ended = 1;
        } else if (n < 0) {
            end_pair();
        } else {
            pair.moved += n;
            if (pair.moved > pair.extent)
                pair.extent = pair.moved;
        }
    }
}

static long long file_size_limit(void)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > LLONG_MAX)
        return LLONG_MAX;
    return (long long)limit.rlim_cur;
}

// A file open as fd for access (O_RDONLY or O_WRONLY; O_RDWR serves both),
// at offset *at.
static int usable_for(int fd, int access, off_t *at)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_ACCMODE) != access &&
                      (flags & O_ACCMODE) != O_RDWR))
        return 0;
    *at = lseek(fd, 0, SEEK_CUR);
    return *at >= 0;
}

int dos_copy_pair(int in, int out, int need_bytes)
{
    open_slot *source = handle_of(in);
    open_slot *copy = handle_of(out);
    if (!source || !copy)
        return -DOS_ERR_INVALID_HANDLE;
    end_pair();
    off_t read_at, written;
    if (in == out || source->kind != HANDLE_FILE ||
        copy->kind != HANDLE_FILE || source->read_limit >= 0 ||
        !usable_for(source->fd, O_RDONLY, &read_at) ||
        !usable_for(copy->fd, O_WRONLY, &written) || read_at != written)
        return 0;
    // The kernel copies ahead only onto the end of the copy, so that what
    // it copied beyond the program's writes can be cut off again, and only
    // from a source of some size: a small file takes the program fewer
    // calls than the kernel's copy and its end would.
    struct stat st, from;
    int at_end = fstat(copy->fd, &st) == 0 && st.st_size == written;
    if (!need_bytes &&
        (!at_end || fstat(source->fd, &from) != 0 ||
         from.st_size - read_at < COPY_CHUNK_LEAST))
        return 0;
    pair.in = in;
    pair.out = out;
    pair.need_bytes = need_bytes != 0;
    // A hole is left only past the copy's end, where nothing is lost by
    // not writing its zeros.
    pair.sparse = at_end;
    pair.read_at = pair.written = pair.moved = read_at;
    pair.extent = pair.flushed = read_at;
    pair.size_limit = file_size_limit();
    pair.chunk = COPY_CHUNK_FIRST;
    pair.pending = 0;
    pair.source_ended = 0;
    pair.host_copies = 0;
    pair.known_from = pair.data_start = pair.data_end = -1;
    return 0;
}

// A read of the pair's source without need_bytes: the kernel has the
// bytes copied, and the program's buffer is left alone.  Short where the
// kernel met the end of the source, as a read there is.  The count, or -1
// when the program reads on its own again: at the end itself, so that the
// program meets it (or what the source has gained since) for real.
static int read_counted(unsigned count)
{
    move_ahead(pair.read_at + count);
    if (pair.in < 0)
        return -1;
    if (pair.moved - pair.read_at < (long long)count) {
        count = (unsigned)(pair.moved - pair.read_at);
        if (count == 0) {
            end_pair();
            return -1;
        }
    }
    pair.read_at += count;
    return (int)count;
}

// A read of the pair's source with need_bytes that lies wholly in a hole of
// the source: its zeros given without asking the kernel, which would fill
// pages of its cache with them first.  The count, or -1 for a real read
// (data, the end of the file, or the place unknown).  The region found is
// kept, so that a file of data alone is asked about once.
static int read_hole(open_slot *f, void *buffer, unsigned count)
{
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || count == 0)
        return -1;
    if (at < pair.known_from || at >= pair.data_end) {
        pair.known_from = at;
        data_region(f->fd, at, &pair.data_start, &pair.data_end);
    }
    if (pair.data_start - at < (long long)count)
        return -1;
    if (lseek(f->fd, at + (off_t)count, SEEK_SET) < 0)
        return -1;
    memset(buffer, 0, count);
    return (int)count;
}

// A write to the pair's copy.  The count, or -1 when the program writes on
// its own again.
static int write_paired(open_slot *f, const void *buffer, unsigned count)
{
    if (!pair.need_bytes) {
        // The bytes just read are in place already.
        if (pair.written + count > pair.read_at) {
            end_pair();
            return -1;
        }
        pair.written += count;
        return (int)count;
    }
    if (f->write_error)
        return write_failure(f->write_error);
    unsigned done = 0;
    while (done < count) {
        if (pair.pending == BEHIND_SIZE &&
            flush_behind(f, handles[pair.in].fd) < 0)
            return write_failure(f->write_error);
        unsigned take = BEHIND_SIZE - pair.pending;
        if (take > count - done)
            take = count - done;
        memcpy(write_behind + pair.pending, (const char *)buffer + done, take);
        pair.pending += take;
        done += take;
    }
    pair.written += count;
    return (int)count;
}

static void apply_time(open_slot *f)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    if (f->exact_time) {
        times[1] = f->source_mtime;
    } else {
        times[1].tv_sec = dos_time_from_words(f->time, f->date);
        times[1].tv_nsec = 0;
    }
    futimens(f->fd, times);
}

int dos_close(int handle)
{
    if (handle >= 0 && handle < HANDLE_FIRST)
        return 0;
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    leave_pair(handle);
    int result = 0;
    if (f->kind == HANDLE_FILE) {
        if (f->write_error)
            result = -DOS_ERR_ACCESS_DENIED;
        if (f->time_pending)
            apply_time(f);
        if (give_mode(f) != 0)
            result = -DOS_ERR_ACCESS_DENIED;
        // A temporary file stays unfinished until it takes its place.
        if (f->note >= 0 && !unfinished[f->note].temporary)
            forget_unfinished(f->note);
        if (close(f->fd) != 0 && errno != EINTR)
            result = -DOS_ERR_ACCESS_DENIED;
    }
    f->kind = HANDLE_FREE;
    f->fd = -1;
    return result;
}

void files_close_all(void)
{
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++)
        if (handles[h].kind != HANDLE_FREE)
            dos_close(h);
}

// count cut to what is left before the handle's read limit.
static unsigned within_limit(const open_slot *f, unsigned count)
{
    if (f->read_limit < 0)
        return count;
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    long long left = at < 0 ? 0 : f->read_limit - (long long)at;
    if (left <= 0)
        return 0;
    return (long long)count > left ? (unsigned)left : count;
}

int dos_read(int handle, void *buffer, unsigned count)
{
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    if (f->kind == HANDLE_NUL)
        return 0;
    if (f->kind == HANDLE_PRN)
        return -DOS_ERR_ACCESS_DENIED;
    // A whole file read with no key poll between (a CRC, a read-back) must
    // still end at ctrl-C.
    terminal_watch_break();
    if (handle == pair.in) {
        int n = pair.need_bytes ? read_hole(f, buffer, count)
                                : read_counted(count);
        if (n >= 0)
            return n;
    }
    count = within_limit(f, count);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = read(f->fd, (char *)buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? (int)done : -DOS_ERR_ACCESS_DENIED;
        if (n == 0)
            break;
        done += (unsigned)n;
    }
    return (int)done;
}

int dos_write(int handle, const void *buffer, unsigned count)
{
    if (handle == DOS_STDOUT || handle == DOS_STDERR) {
        console_write(buffer, count);
        return (int)count;
    }
    if (handle == DOS_STDPRN) {
        printer_write(buffer, count);
        return (int)count;
    }
    if (handle == 3)             // AUX: nothing attached
        return (int)count;
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    if (f->kind == HANDLE_NUL)
        return (int)count;
    if (f->kind == HANDLE_PRN) {
        printer_write(buffer, count);
        return (int)count;
    }
    terminal_watch_break();
    if (handle == pair.out) {
        int n = write_paired(f, buffer, count);
        if (n >= 0 || pair.out == handle)
            return n;
    }
    if (f->write_error)
        return write_failure(f->write_error);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = write(f->fd, (const char *)buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A full disk, a quota or the file size limit: the short count.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG ||
                done > 0)
                break;
            return -DOS_ERR_ACCESS_DENIED;
        }
        done += (unsigned)n;
    }
    return (int)done;
}

static int unlink_entry(int dirfd, const char *host)
{
    return unlinkat(dirfd, host, 0) == 0 ? 0 : errno_to_dos(errno);
}

int host_delete_with(const char *name, host_entry_remover remove)
{
    int dirfd;
    char dos[13];
    int r = file_place(name, &dirfd, dos, DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return -DOS_ERR_ACCESS_DENIED;
    int result = -DOS_ERR_FILE_NOT_FOUND;
    name_dir *dir;
    host_entry_info info;
    int id = present_entry(dirfd, dos, &dir, &info);
    int note = id >= 0 ? temporary_entry(dirfd, names_host(dir, id)) : -1;
    if (id >= 0) {
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (info.attributes & DOS_ATTR_READ_ONLY))
            result = -DOS_ERR_ACCESS_DENIED;
        else if (note >= 0 && !own_entry(note)) {
            // Another program's entry under the name of a temporary file:
            // not the program's to delete, and nothing of its own is left
            // there to clean up.  (A swap in the moment between this look
            // and the unlink below is not seen.)
            forget_unfinished(note);
            result = -DOS_ERR_ACCESS_DENIED;
        }
        else if ((result = remove(dirfd, names_host(dir, id))) == 0)
            forget_unfinished(unfinished_entry(dirfd, names_host(dir, id)));
    }
    close(dirfd);
    return result;
}

int dos_delete(const char *name)
{
    return host_delete_with(name, unlink_entry);
}

// Moves an entry to a host name that must not exist: the kernel refuses
// atomically where it can, else a hard link does (regular files), else a
// look just before.
static int rename_no_replace(int from_dir, const char *from, int to_dir,
                             const char *to, int is_directory)
{
    if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (!is_directory) {
        if (linkat(from_dir, from, to_dir, to, 0) != 0)
            return -1;
        unlinkat(from_dir, from, 0);
        return 0;
    }
    struct stat st;
    if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_dir, from, to_dir, to);
}

static int same_dir(int a, int b)
{
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int rename_between(int old_dirfd, const char *old_dos, int new_dirfd,
                   const char *new_dos)
{
    name_dir *old_dir = names_for_dir(old_dirfd);
    name_dir *new_dir = names_for_dir(new_dirfd);
    if (!old_dir || !new_dir)
        return -DOS_ERR_PATH_NOT_FOUND;
    int present = 0;
    int old_id = names_lookup(old_dir, old_dirfd, old_dos, &present);
    host_entry_info info;
    if (old_id < 0 || !present ||
        !host_entry_info_of(old_dirfd, names_host(old_dir, old_id), &info))
        return -DOS_ERR_FILE_NOT_FOUND;
    int is_directory = (info.attributes & DOS_ATTR_DIRECTORY) != 0;
    if (info.attributes & (DOS_ATTR_SYSTEM | DOS_ATTR_HIDDEN))
        return -DOS_ERR_ACCESS_DENIED;
    // DOS renames a directory only in place.
    if (is_directory && !same_dir(old_dirfd, new_dirfd))
        return -DOS_ERR_ACCESS_DENIED;
    char old_host[256];
    snprintf(old_host, sizeof old_host, "%s", names_host(old_dir, old_id));

    // The new name keeps what it can of the old one.
    name_source from;
    name_source_of(&from, old_host, old_dos);
    char new_host[256];
    int state;
    int r = target_host(new_dir, new_dirfd, new_dos, &from, new_host,
                        sizeof new_host, &state);
    if (r < 0)
        return r;
    if (state == 1)
        return -DOS_ERR_ACCESS_DENIED;       // never replaces
    if (rename_no_replace(old_dirfd, old_host, new_dirfd, new_host,
                          is_directory) != 0)
        return errno == EXDEV ? -DOS_ERR_NOT_SAME_DEVICE
                              : errno == ENOENT ? -DOS_ERR_FILE_NOT_FOUND
                                                : -DOS_ERR_ACCESS_DENIED;
    if (state < 0)
        names_add(new_dir, new_host, new_dos);
    int h = unfinished_entry(old_dirfd, old_host);
    int moved_dir = h >= 0 ? fcntl(new_dirfd, F_DUPFD_CLOEXEC, 0) : -1;
    if (moved_dir >= 0) {
        // An open file made by the program goes on being unfinished under
        // its new name.  The ending signals wait meanwhile, so that the
        // clean-up never sees the new directory with the old name.
        sigset_t saved;
        hold_signals(&saved);
        unfinished[h].active = 0;
        close(unfinished[h].dirfd);
        unfinished[h].dirfd = moved_dir;
        memcpy(unfinished[h].host, new_host, strlen(new_host) + 1);
        unfinished[h].active = 1;
        sigprocmask(SIG_SETMASK, &saved, nullptr);
    } else {
        forget_unfinished(h);
    }
    return 0;
}

int dos_rename(const char *old_name, const char *new_name)
{
    dos_path a, b;
    int valid_a, valid_b;
    int r = parse_dos_path(old_name, &a, 0, &valid_a);
    if (r < 0)
        return r;
    r = parse_dos_path(new_name, &b, 0, &valid_b);
    if (r < 0)
        return r;
    if (a.drive != b.drive)
        return -DOS_ERR_NOT_SAME_DEVICE;
    int old_dirfd, new_dirfd;
    char old_dos[13], new_dos[13];
    r = file_place(old_name, &old_dirfd, old_dos, DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return -DOS_ERR_ACCESS_DENIED;
    r = file_place(new_name, &new_dirfd, new_dos, DOS_ERR_PATH_NOT_FOUND);
    if (r != 0) {
        close(old_dirfd);
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    }
    r = rename_between(old_dirfd, old_dos, new_dirfd, new_dos);
    close(old_dirfd);
    close(new_dirfd);
    return r;
}

int dos_get_file_time(int handle, uint16_t *time, uint16_t *date)
{
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    leave_pair(handle);
    struct stat st;
    time_t when = ::time(nullptr);
    if (f->kind == HANDLE_FILE) {
        if (fstat(f->fd, &st) != 0)
            return -DOS_ERR_ACCESS_DENIED;
        when = st.st_mtime;
    }
    dos_time_words(when, time, date);
    return 0;
}

int dos_set_file_time(int handle, uint16_t time, uint16_t date)
{
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    leave_pair(handle);
    if (f->kind != HANDLE_FILE)
        return 0;
    f->time = time;
    f->date = date;
    f->exact_time = f->source_known && time == f->source_time &&
                    date == f->source_date;
    f->time_pending = 1;
    apply_time(f);
    return 0;
}

int dos_commit_file(int handle)
{
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    if (f->kind == HANDLE_PRN)
        printer_flush();
    if (f->kind != HANDLE_FILE)
        return 0;
    leave_pair(handle);
    if (f->write_error || fsync(f->fd) != 0)
        return -DOS_ERR_ACCESS_DENIED;
    // Dropping the cached pages makes a read-back read the medium.
    posix_fadvise(f->fd, 0, 0, POSIX_FADV_DONTNEED);
    return 0;
}

// The host entry a DOS path reaches, following links; 1 when there is one.
static int stat_dos_path(const char *path, struct stat *st)
{
    dos_path parsed;
    int last_valid;
    if (parse_dos_path(path, &parsed, 0, &last_valid) < 0 || !last_valid)
        return 0;
    if (!parsed.has_name) {
        int fd = open_dos_dir(&parsed, parsed.count);
        if (fd < 0)
            return 0;
        int ok = fstat(fd, st) == 0;
        close(fd);
        return ok;
    }
    const char *dos = parsed.name[parsed.count - 1];
    if (is_device_name(dos))
        return 0;
    int fd = open_dos_dir(&parsed, parsed.count - 1);
    if (fd < 0)
        return 0;
    name_dir *dir;
    int id = present_entry(fd, dos, &dir, nullptr);
    int ok = id >= 0 && fstatat(fd, names_host(dir, id), st, 0) == 0;
    close(fd);
    return ok;
}

int dos_same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat_dos_path(a, &sa) && stat_dos_path(b, &sb) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int dos_host_name(const char *path, char *out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    int dirfd;
    char dos[13];
    if (file_place(path, &dirfd, dos, DOS_ERR_FILE_NOT_FOUND) != 0)
        return 0;
    name_dir *dir;
    int id = present_entry(dirfd, dos, &dir, nullptr);
    char exact[13];
    int shown = id >= 0 &&
                !(exact_dos_name(names_host(dir, id), exact) &&
                  strcmp(exact, dos) == 0);
    if (shown)
        host_name_shown(names_host(dir, id), out, size);
    close(dirfd);
    return shown;
}
