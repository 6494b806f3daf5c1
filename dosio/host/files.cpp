// File handles: open, create, read, write, close, delete, rename, times,
// commit, and the devices NUL and PRN.  A host entry is only ever reached
// through the DOS name that designates it, and a name the program makes
// never lands on an entry that holds another name.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_internal.h"

enum { HANDLE_FIRST = 5, HANDLE_LIMIT = 40, DOS_ERR_TOO_MANY_FILES = 4 };

enum handle_kind { HANDLE_FREE, HANDLE_FILE, HANDLE_NUL, HANDLE_PRN };

struct open_slot {
    int kind;
    int fd;
    int time_pending;            // set at close, after the last write
    uint16_t time;
    uint16_t date;
    long long read_limit;        // reads end here (the printer's file), or -1
};

// A file made or emptied by dos_create while it is open: on an
// interrupted end it is deleted, so that a copy cut short leaves nothing
// under the destination's name.  Read by the signal handler.
struct unfinished_file {
    volatile sig_atomic_t active;
    int dirfd;
    char host[256];
};

static open_slot handles[HANDLE_LIMIT];
static unfinished_file unfinished[HANDLE_LIMIT];

void files_remove_unfinished(void)
{
    for (int h = 0; h < HANDLE_LIMIT; h++) {
        if (unfinished[h].active) {
            unfinished[h].active = 0;
            unlinkat(unfinished[h].dirfd, unfinished[h].host, 0);
            close(unfinished[h].dirfd);
        }
    }
}

static int same_dir(int a, int b);

// The unfinished file that is the entry host of the directory dirfd, or
// -1.  Kept in step when the program deletes or renames the entry, so that
// the clean-up never reaches a file that later took its name.
static int unfinished_entry(int dirfd, const char *host)
{
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++)
        if (unfinished[h].active && strcmp(unfinished[h].host, host) == 0 &&
            same_dir(unfinished[h].dirfd, dirfd))
            return h;
    return -1;
}

static void forget_unfinished(int h)
{
    if (h < 0)
        return;
    unfinished[h].active = 0;
    close(unfinished[h].dirfd);
}

static int new_handle(int kind, int fd)
{
    for (int h = HANDLE_FIRST; h < HANDLE_LIMIT; h++) {
        if (handles[h].kind == HANDLE_FREE) {
            handles[h].kind = kind;
            handles[h].fd = fd;
            handles[h].time_pending = 0;
            handles[h].read_limit = -1;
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
    name_dir *dir = names_for_dir(dirfd);
    int present = 0;
    const name_record *record =
        dir ? names_lookup(dir, dirfd, dos, &present) : nullptr;
    host_entry_info info;
    if (record && present && host_entry_info_of(dirfd, record->host, &info)) {
        int access = mode & 3;
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (access != 0 && (info.attributes & DOS_ATTR_READ_ONLY))) {
            result = -DOS_ERR_ACCESS_DENIED;
        } else {
            int flags = access == 0 ? O_RDONLY
                                    : access == 1 ? O_WRONLY : O_RDWR;
            result = open_regular(dirfd, record->host, flags);
            if (result >= 0)
                result = new_handle(HANDLE_FILE, result);
            if (result >= 0 && access != 1)
                handles[result].read_limit =
                    printer_sink_length(handles[result].fd);
        }
    }
    close(dirfd);
    return result;
}

// Creates or empties the file that DOS name dos designates in dir.  The
// descriptor and the host name used, or -error.
static int create_in(name_dir *dir, int dirfd, const char *dos, char *host,
                     size_t host_size)
{
    int present = 0;
    const name_record *record = names_lookup(dir, dirfd, dos, &present);
    if (record && present) {
        host_entry_info info;
        if (!host_entry_info_of(dirfd, record->host, &info) ||
            !(info.attributes & DOS_ATTR_ARCHIVE) ||
            (info.attributes & DOS_ATTR_READ_ONLY))
            return -DOS_ERR_ACCESS_DENIED;
        snprintf(host, host_size, "%s", record->host);
        int fd = open_regular(dirfd, host, O_WRONLY);
        if (fd >= 0 && ftruncate(fd, 0) != 0) {
            close(fd);
            return -DOS_ERR_ACCESS_DENIED;
        }
        return fd;
    }
    if (record) {
        // A stale name keeps its host name: the entry comes back as itself.
        snprintf(host, host_size, "%s", record->host);
    } else {
        host_name_for(dos, host, host_size);
        if (names_by_host(dir, host) || names_case_twin(dir, dirfd, host))
            return -DOS_ERR_ACCESS_DENIED;
    }
    int fd = open_regular(dirfd, host, O_WRONLY | O_CREAT | O_EXCL);
    if (fd == -DOS_ERR_FILE_NOT_FOUND)
        fd = -DOS_ERR_PATH_NOT_FOUND;
    if (fd >= 0 && !record && !names_add(dir, host, dos)) {
        close(fd);
        unlinkat(dirfd, host, 0);
        return -DOS_ERR_ACCESS_DENIED;
    }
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

static int create_noted(name_dir *dir, int dirfd, const char *dos)
{
    // The handle is taken before the file is touched: with none free, an
    // existing file must not be emptied, nor a new one made and left.
    int h = new_handle(HANDLE_FILE, -1);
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
    unfinished[h].dirfd = dirfd;
    memcpy(unfinished[h].host, host, strlen(host) + 1);
    unfinished[h].active = 1;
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
    int result = 0;
    if (f->kind == HANDLE_FILE) {
        if (f->time_pending)
            apply_time(f);
        if (unfinished[handle].active) {
            unfinished[handle].active = 0;
            close(unfinished[handle].dirfd);
        }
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
    name_dir *dir = names_for_dir(dirfd);
    int present = 0;
    const name_record *record =
        dir ? names_lookup(dir, dirfd, dos, &present) : nullptr;
    host_entry_info info;
    if (record && present && host_entry_info_of(dirfd, record->host, &info)) {
        if (!(info.attributes & DOS_ATTR_ARCHIVE) ||
            (info.attributes & DOS_ATTR_READ_ONLY))
            result = -DOS_ERR_ACCESS_DENIED;
        else if (unlinkat(dirfd, record->host, 0) == 0) {
            forget_unfinished(unfinished_entry(dirfd, record->host));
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
    const name_record *old_record =
        names_lookup(old_dir, old_dirfd, old_dos, &present);
    host_entry_info info;
    if (!old_record || !present ||
        !host_entry_info_of(old_dirfd, old_record->host, &info))
        return -DOS_ERR_FILE_NOT_FOUND;
    int is_directory = (info.attributes & DOS_ATTR_DIRECTORY) != 0;
    if (info.attributes & DOS_ATTR_SYSTEM)
        return -DOS_ERR_ACCESS_DENIED;
    // DOS renames a directory only in place.
    if (is_directory && !same_dir(old_dirfd, new_dirfd))
        return -DOS_ERR_ACCESS_DENIED;
    char old_host[256];
    snprintf(old_host, sizeof old_host, "%s", old_record->host);

    const name_record *new_record =
        names_lookup(new_dir, new_dirfd, new_dos, &present);
    if (new_record && present)
        return -DOS_ERR_ACCESS_DENIED;       // never replaces
    char new_host[256];
    if (new_record) {
        snprintf(new_host, sizeof new_host, "%s", new_record->host);
    } else {
        host_name_for(new_dos, new_host, sizeof new_host);
        if (names_by_host(new_dir, new_host) ||
            names_case_twin(new_dir, new_dirfd, new_host))
            return -DOS_ERR_ACCESS_DENIED;
    }
    if (rename_no_replace(old_dirfd, old_host, new_dirfd, new_host,
                          is_directory) != 0)
        return errno == EXDEV ? -DOS_ERR_NOT_SAME_DEVICE
                              : errno == ENOENT ? -DOS_ERR_FILE_NOT_FOUND
                                                : -DOS_ERR_ACCESS_DENIED;
    if (!new_record)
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
    if (fsync(f->fd) != 0)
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
    name_dir *dir = names_for_dir(fd);
    int present = 0;
    const name_record *record =
        dir ? names_lookup(dir, fd, dos, &present) : nullptr;
    int ok = record && present && fstatat(fd, record->host, st, 0) == 0;
    close(fd);
    return ok;
}

int dos_same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat_dos_path(a, &sa) && stat_dos_path(b, &sb) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
