// File handles: open, close, read, write, times, commit, and the devices
// NUL and PRN.  A host entry is only ever reached through the DOS name that
// designates it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/dos_chars.h"
#include "dosio/host/files_internal.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_printer.h"
#include "dosio/host/host_terminal.h"

open_slot handles[HANDLE_LIMIT];

int new_handle(int kind, int fd)
{
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++) {
        if (handles[h].kind == HANDLE_FREE) {
            handles[h].kind = kind;
            handles[h].fd = fd;
            handles[h].note = -1;
            handles[h].time_pending = 0;
            handles[h].time_stale = 0;
            handles[h].access = O_RDWR;
            handles[h].st_fresh = 0;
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

open_slot *handle_of(int h)
{
    if (h < HANDLE_FIRST || h >= HANDLE_LIMIT ||
        handles[h].kind == HANDLE_FREE)
        return nullptr;
    return &handles[h];
}

int device_handle(const char *dos)
{
    return new_handle(strncmp(dos, "NUL", 3) == 0 ? HANDLE_NUL : HANDLE_PRN,
                      -1);
}

// The parsing half of file_place: the path taken apart into *parsed, its
// file's DOS name into name.  0 or -error.
static int file_name_of(const char *path, dos_path *parsed, char name[13],
                        int bad_name)
{
    int last_valid;
    int r = parse_dos_path(path, parsed, 0, &last_valid);
    if (r < 0)
        return r;
    if (!parsed->has_name)
        return -DOS_ERR_ACCESS_DENIED;       // a directory
    if (!last_valid)
        return parsed->broken ? -DOS_ERR_PATH_NOT_FOUND : -bad_name;
    memcpy(name, parsed->name[parsed->count - 1], 13);
    return 0;
}

int file_place(const char *path, int *dirfd, char name[13], int bad_name)
{
    dos_path parsed;
    int r = file_name_of(path, &parsed, name, bad_name);
    if (r < 0)
        return r;
    int fd = open_dos_dir(&parsed, parsed.count - 1);
    if (fd < 0)
        return fd;
    if (is_device_name(name))
        return 1;
    *dirfd = fd;
    return 0;
}

int errno_to_dos(int e)
{
    if (e == ENOENT)
        return -DOS_ERR_FILE_NOT_FOUND;
    if (e == EMFILE || e == ENFILE)
        return -DOS_ERR_TOO_MANY_FILES;
    return -DOS_ERR_ACCESS_DENIED;
}

// Opens a host entry and makes sure it is a regular file, whatever it has
// become since it was looked at.  It is opened without blocking (a FIFO
// put in its place must not stop the program); the flag stays, since it
// changes nothing for a regular file, whose reads and writes wait for the
// medium with it or without it.
int open_regular(int dirfd, const char *host, int flags, struct stat *st)
{
    int fd = openat(dirfd, host, flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                    0666);
    if (fd < 0)
        return errno_to_dos(errno);
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -DOS_ERR_ACCESS_DENIED;
    }
    return fd;
}

int handle_stat(open_slot *f, struct stat *st)
{
    if (f->st_fresh) {
        *st = f->st;
        return 0;
    }
    return fstat(f->fd, st) == 0 ? 0 : -1;
}

// open_regular, except that a temporary file of the program's is opened
// only as the file it made, never through a link or another file put under
// its name: a copy read back for its check must be the copy.
static int open_own(int dirfd, const char *host, int flags, struct stat *st)
{
    int note = temporary_entry(dirfd, host);
    int fd = open_regular(dirfd, host, note >= 0 ? flags | O_NOFOLLOW : flags,
                          st);
    if (fd >= 0 && note >= 0 && (st->st_dev != unfinished[note].dev ||
                                 st->st_ino != unfinished[note].ino)) {
        close(fd);
        return -DOS_ERR_ACCESS_DENIED;
    }
    return fd;
}

// The entry that dos designates in the directory open as dirfd, when it
// is there now: its number, with its table in *dir and what lstat
// answered for it in *own; -1 otherwise.
int present_entry(int dirfd, const char *dos, name_dir **dir,
                  struct stat *own)
{
    *dir = table_of_dir(dirfd);
    int present = 0;
    int id = *dir ? names_lookup_stat(*dir, dirfd, dos, &present, own) : -1;
    if (id < 0 || !present)
        return -1;
    return id;
}

void name_source_of(name_source *out, const char *host,
                           const char *dos)
{
    snprintf(out->host, sizeof out->host, "%s", host);
    memcpy(out->dos, dos, sizeof out->dos);
}

// The unnamed temporary file of note i opened again (a copy read back for
// its check): through the descriptor the note holds, so only that file.
static int open_unnamed(int i, const char *dos, int access)
{
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    char path[32];
    reopen_path(unfinished[i].file_fd, path, sizeof path);
    struct stat st;
    int fd = open(path, flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno_to_dos(errno);
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -DOS_ERR_ACCESS_DENIED;
    }
    int h = new_handle(HANDLE_FILE, fd);
    if (h < 0)
        return h;
    open_slot *f = &handles[h];
    name_source_of(&f->name, "", dos);
    f->access = flags;
    f->st = st;
    f->st_fresh = 1;
    return h;
}

int dos_open(const char *name, int mode)
{
    host_look look;
    int dirfd;
    char dos[13];
    int r = file_place(name, &dirfd, dos, DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return device_handle(dos);
    int unnamed = unnamed_temporary(dirfd, dos);
    if (unnamed >= 0)
        return open_unnamed(unnamed, dos, mode & 3);
    int result = -DOS_ERR_FILE_NOT_FOUND;
    name_dir *dir;
    host_entry_info info;
    struct stat own;
    int access = mode & 3;
    int id = present_entry(dirfd, dos, &dir, &own);
    // Reading needs no read-only bit, which the host must be asked about.
    if (id >= 0 && host_entry_info_from(dirfd, names_host(dir, id), &own,
                                        &info, access != 0)) {
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (access != 0 && (info.attributes & DOS_ATTR_READ_ONLY))) {
            result = -DOS_ERR_ACCESS_DENIED;
        } else {
            int flags = access == 0 ? O_RDONLY
                                    : access == 1 ? O_WRONLY : O_RDWR;
            struct stat st;
            result = open_own(dirfd, names_host(dir, id), flags, &st);
            if (result >= 0)
                result = new_handle(HANDLE_FILE, result);
            if (result >= 0) {
                open_slot *f = &handles[result];
                name_source_of(&f->name, names_host(dir, id), dos);
                f->access = flags;
                f->st = st;
                f->st_fresh = 1;
                if (access != 1)
                    f->read_limit =
                        printer_sink_length(names_host(dir, id), &own, &st);
            }
        }
    }
    return result;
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
    host_look look;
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
        // The time set stands unless a write came after it.
        if (f->time_pending && f->time_stale)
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
    drives_let_go();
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
    f->st_fresh = 0;
    int answer;
    if (paired_read(handle, f, buffer, count, &answer))
        return answer;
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
        // A regular file answers short where its end is (or where a
        // signal came): asking again now would only meet that end, which
        // the next read meets as well.
        if (done < count)
            break;
    }
    return (int)done;
}

// The file system tells where data lies (SEEK_DATA, SEEK_HOLE).  A hole
// reaching the end of the file has no data after it, and a file system
// that cannot tell (EINVAL) has data alone.  The printer's file, still
// being written, is read as data too.
int dos_next_data(int handle, int64_t *zeros, int64_t *data)
{
    *zeros = 0;
    *data = INT64_MAX;
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    if (f->kind != HANDLE_FILE || f->read_limit >= 0)
        return 0;
    leave_pair(handle);
    struct stat st;
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || fstat(f->fd, &st) != 0 || at >= st.st_size)
        return 0;
    off_t start = lseek(f->fd, at, SEEK_DATA);
    if (start < 0 && errno != ENXIO) {
        lseek(f->fd, at, SEEK_SET);
        return 0;
    }
    if (start < 0)
        start = st.st_size;
    off_t end = start < st.st_size ? lseek(f->fd, start, SEEK_HOLE) : start;
    if (lseek(f->fd, start, SEEK_SET) != start) {
        lseek(f->fd, at, SEEK_SET);
        return 0;
    }
    *zeros = (int64_t)(start - at);
    *data = end < 0 ? INT64_MAX : (int64_t)(end - start);
    return 0;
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
    f->st_fresh = 0;
    f->time_stale = 1;
    int answer;
    if (paired_write(handle, f, buffer, count, &answer))
        return answer;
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

int dos_get_file_time(int handle, uint16_t *time, uint16_t *date)
{
    open_slot *f = handle_of(handle);
    if (!f)
        return -DOS_ERR_INVALID_HANDLE;
    leave_pair(handle);
    struct stat st;
    time_t when = ::time(nullptr);
    if (f->kind == HANDLE_FILE) {
        if (handle_stat(f, &st) != 0)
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
    f->time_stale = 0;
    f->st_fresh = 0;
    apply_time(f);
    return 0;
}

int dos_commit_file(int handle)
{
    host_look look;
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
        return fd >= 0 && fstat(fd, st) == 0;
    }
    const char *dos = parsed.name[parsed.count - 1];
    if (is_device_name(dos))
        return 0;
    int fd = open_dos_dir(&parsed, parsed.count - 1);
    if (fd < 0)
        return 0;
    name_dir *dir;
    int id = present_entry(fd, dos, &dir, st);
    // Links are followed; the entry's own stat is the file's otherwise.
    return id >= 0 && (!S_ISLNK(st->st_mode) ||
                       fstatat(fd, names_host(dir, id), st, 0) == 0);
}

// b first: a copy asks about its destination, most often a file not
// there yet, and then the source need not be looked at.
int dos_same_file(const char *a, const char *b)
{
    host_look look;
    struct stat sa, sb;
    return stat_dos_path(b, &sb) && stat_dos_path(a, &sa) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The three services in one look: the destination's directory is checked
// and its watch drained once, so the answers are those of one moment.
void dos_output_facts_of(const char *source, const char *name, int attributes,
                         dos_output_facts *out)
{
    host_look look;
    memset(out, 0, sizeof *out);
    if (strchr(name, '*') || strchr(name, '?'))
        return;
    out->same = dos_same_file(source, name);
    if (out->same)
        return;
    static dos_find_data found;
    dos_set_dta(&found);
    out->hidden = dos_find_first(name, DOS_ATTR_HIDDEN) == 0 &&
                  (found.attribute & DOS_ATTR_HIDDEN) != 0;
    if (out->hidden)
        return;
    int opened = dos_open(name, 0);
    if (opened >= 0) {
        dos_get_file_time(opened, &out->time, &out->date);
        dos_close(opened);
        out->exists = 1;
        return;
    }
    // A file that cannot be opened for reading may still be there.
    if (opened == -DOS_ERR_FILE_NOT_FOUND || opened == -DOS_ERR_PATH_NOT_FOUND ||
        dos_find_first(name, attributes) < 0)
        return;
    out->exists = 1;
    out->date = found.date;
    out->time = found.time;
}

int dos_host_name(const char *path, char *out, size_t size)
{
    host_look look;
    if (size > 0)
        out[0] = '\0';
    int dirfd;
    char dos[13];
    if (file_place(path, &dirfd, dos, DOS_ERR_FILE_NOT_FOUND) != 0)
        return 0;
    name_dir *dir;
    struct stat own;
    int id = present_entry(dirfd, dos, &dir, &own);
    char exact[13];
    int shown = id >= 0 &&
                !(exact_dos_name(names_host(dir, id), exact) &&
                  strcmp(exact, dos) == 0);
    if (shown)
        host_name_shown(names_host(dir, id), out, size);
    return shown;
}
