// File handles: open, create, read, write, close, delete, rename, times,
// commit, and the devices NUL and PRN.  A host entry is only ever reached
// through the DOS name that designates it, and a name the program makes
// never lands on an entry that holds another name.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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
    name_source name;            // the file opened for reading, or none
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
    char host[256];
    name_source from;            // what a temporary file is a copy of
};

static open_slot handles[HANDLE_LIMIT];
static unfinished_file unfinished[NOTE_LIMIT];

void files_remove_unfinished(void)
{
    for (int i = 0; i < NOTE_LIMIT; i++) {
        if (unfinished[i].active) {
            unfinished[i].active = 0;
            unlinkat(unfinished[i].dirfd, unfinished[i].host, 0);
            close(unfinished[i].dirfd);
        }
    }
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

static void forget_unfinished(int i)
{
    if (i < 0)
        return;
    unfinished[i].active = 0;
    close(unfinished[i].dirfd);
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
static int file_place(const char *path, int *dirfd, char name[13],
                      int bad_name)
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
            result = open_regular(dirfd, names_host(dir, id), flags);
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
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGQUIT);
    sigprocmask(SIG_BLOCK, &ending, saved);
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
// alone while it is written.  The descriptor, with its host name in host.
static int make_temporary(int dirfd, char *host, size_t size)
{
    static unsigned counter;
    for (int tries = 0; tries < 100; tries++) {
        snprintf(host, size, ".quelm-%ld-%u.tmp", (long)getpid(), ++counter);
        int fd = openat(dirfd, host,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW |
                            O_CLOEXEC | O_NOCTTY,
                        0600);
        if (fd >= 0 || errno != EEXIST)
            return fd >= 0 ? fd : errno_to_dos(errno);
    }
    return -DOS_ERR_ACCESS_DENIED;
}

static int create_temp_in(name_dir *dir, int dirfd, const char *name,
                          const char *dos, char *temp, size_t size)
{
    char host[256];
    int state;
    int r = replaceable(dir, dirfd, dos, nullptr, host, sizeof host, &state);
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
    int fd = make_temporary(dirfd, temp_host, sizeof temp_host);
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

int dos_copy_mode(int from, int to)
{
    open_slot *source = handle_of(from);
    open_slot *copy = handle_of(to);
    if (!source || !copy)
        return -DOS_ERR_INVALID_HANDLE;
    if (source->kind != HANDLE_FILE || copy->kind != HANDLE_FILE ||
        copy->note < 0 || !unfinished[copy->note].temporary)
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
    if (unfinished[note].mode >= 0 &&
        fchmodat(dirfd, temp_host, (mode_t)unfinished[note].mode, 0) != 0)
        return -DOS_ERR_ACCESS_DENIED;
    int fresh = names_fresh(dir, dirfd);
    // One step: until here the old file is whole; after it, the new one
    // is there under its name.
    int moved = state == 1
                    ? renameat(dirfd, temp_host, dirfd, host)
                    : rename_no_replace(dirfd, temp_host, dirfd, host, 0);
    if (moved != 0)
        return errno == ENOENT ? -DOS_ERR_FILE_NOT_FOUND
                               : -DOS_ERR_ACCESS_DENIED;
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
// up to `moved`, and the program's reads and writes only count what it has
// done; with need_bytes the reads are real and the writes wait in
// write_behind to go out in large pieces.  Either way the files are, once
// the pair ends, exactly as the program's own reads and writes would have
// left them.
struct copy_pair {
    int in;                      // handles, -1 with no pair
    int out;
    int need_bytes;
    long long read_at;           // the program's place in in
    long long written;           // the program's place in out
    long long moved;             // the kernel copied up to here
    long long chunk;             // bytes the kernel copies at a time
    unsigned pending;            // bytes waiting in write_behind
};

static copy_pair pair = {-1, -1, 0, 0, 0, 0, 0, 0};
static unsigned char write_behind[BEHIND_SIZE];
host_copy_refusal files_copy_refusal = {0, 0};

// What a failed write answers: the short count 0 when the disk took no
// more, as a full disk, a quota and the file size limit do, else an error.
static int write_failure(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG ? 0
                                                    : -DOS_ERR_ACCESS_DENIED;
}

// Writes the bytes waiting behind.  A failure stays with the handle, which
// answers it to every later write, to its commit and to its close, so
// that the program hears of it before it takes the copy for done.
static int flush_behind(open_slot *f)
{
    unsigned done = 0;
    while (done < pair.pending && !f->write_error) {
        ssize_t n = write(f->fd, write_behind + done, pair.pending - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            f->write_error = n < 0 ? errno : ENOSPC;
        else
            done += (unsigned)n;
    }
    pair.pending = 0;
    return f->write_error ? -1 : 0;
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
        (void)flush_behind(copy);
        return;
    }
    if (pair.moved > pair.written && ftruncate(copy->fd, pair.written) != 0 &&
        !copy->write_error)
        copy->write_error = errno;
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

// One chunk copied by the kernel from offset at of in to the same offset
// of out.  The chunks are as large as the disk takes in a few hundredths
// of a second, so that the program polls the keys between its blocks
// about as often as it would copying them itself.
static ssize_t kernel_copy(int in, int out, long long at)
{
    if (files_copy_refusal.error && at >= files_copy_refusal.refuse_from) {
        errno = files_copy_refusal.error;
        return -1;
    }
    off_t from = (off_t)at;
    off_t to = (off_t)at;
    long long start = now_ms();
    ssize_t n = copy_file_range(in, &from, out, &to, (size_t)pair.chunk, 0);
    long long took = now_ms() - start;
    if (took < COPY_CHUNK_QUICK_MS && pair.chunk < COPY_CHUNK_MOST)
        pair.chunk *= 2;
    else if (took > COPY_CHUNK_SLOW_MS && pair.chunk > COPY_CHUNK_LEAST)
        pair.chunk /= 2;
    return n;
}

// The kernel copies the source to the copy up to need at least.  Where it
// stops short (the end of the source, another file system, a full disk, a
// read error) the pair ends, and the program's own reads and writes go on
// from where it is and meet what the kernel met, at the same place.
static void move_ahead(long long need)
{
    while (pair.in >= 0 && pair.moved < need) {
        ssize_t n = kernel_copy(handles[pair.in].fd, handles[pair.out].fd,
                                pair.moved);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            end_pair();
        else
            pair.moved += n;
    }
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
    if (!need_bytes &&
        (fstat(copy->fd, &st) != 0 || st.st_size != written ||
         fstat(source->fd, &from) != 0 ||
         from.st_size - read_at < COPY_CHUNK_LEAST))
        return 0;
    pair.in = in;
    pair.out = out;
    pair.need_bytes = need_bytes != 0;
    pair.read_at = pair.written = pair.moved = read_at;
    pair.chunk = COPY_CHUNK_FIRST;
    pair.pending = 0;
    return 0;
}

// A read of the pair's source without need_bytes: the kernel has the
// bytes copied, and the program's buffer is left alone.  The count, or -1
// when the program reads on its own again.
static int read_counted(unsigned count)
{
    move_ahead(pair.read_at + count);
    if (pair.in < 0)
        return -1;
    pair.read_at += count;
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
        if (pair.pending == BEHIND_SIZE && flush_behind(f) < 0)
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
    times[1].tv_sec = dos_time_from_words(f->time, f->date);
    times[1].tv_nsec = 0;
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
    if (handle == pair.in && !pair.need_bytes) {
        int n = read_counted(count);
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

int dos_delete(const char *name)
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
    if (id >= 0) {
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (info.attributes & DOS_ATTR_READ_ONLY))
            result = -DOS_ERR_ACCESS_DENIED;
        else if (unlinkat(dirfd, names_host(dir, id), 0) == 0) {
            forget_unfinished(unfinished_entry(dirfd, names_host(dir, id)));
            result = 0;
        }
        else
            result = errno_to_dos(errno);
    }
    close(dirfd);
    return result;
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

static int rename_between(int old_dirfd, const char *old_dos, int new_dirfd,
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
