// Erasing into the desktop's trash (QUELM_TRASH=on): a file the user
// erases is moved, by one rename on its own file system, into the
// freedesktop.org trash of that file system, with the .trashinfo record
// that lets the desktop's trash tools put it back where it was.
//
// The trash of a file is the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) when that lies on the file's file system, else
// $topdir/.Trash-$uid at the top of the file's file system.  A file that
// cannot go to the trash stays where it is and the erase fails: a copy
// followed by a delete could lose it, so it is never done.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_settings.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_terminal.h"
#include "dosio/host/host_trash.h"
#include "dosio/host/host_names.h"

enum {
    NAME_MAX_BYTES = 255,
    // Room left in a trash name for ".NNNN" and ".trashinfo".
    TRASH_BASE_MAX = NAME_MAX_BYTES - 5 - 10,
    MOST_TRIES = 9999,
};

static const char INFO_SUFFIX[] = ".trashinfo";

static int trash_on;

int trash_configure(const char *value, char *error, size_t size)
{
    if (value == nullptr || value[0] == '\0' || strcmp(value, "off") == 0) {
        trash_on = 0;
        return 1;
    }
    if (strcmp(value, "on") == 0) {
        trash_on = 1;
        return 1;
    }
    // The value shown with anything unprintable as '?', so that a strange
    // setting cannot send escapes to the terminal.
    char shown[64];
    size_t n = 0;
    for (; value[n] != '\0' && n + 1 < sizeof shown; n++) {
        unsigned char c = (unsigned char)value[n];
        shown[n] = (c >= 0x20 && c < 0x7F) ? (char)c : '?';
    }
    shown[n] = '\0';
    snprintf(error, size, "QUELM_TRASH: '%s' is neither on nor off", shown);
    return 0;
}

int trash_enabled(void)
{
    return trash_on;
}

// ---- paths -----------------------------------------------------------------

static int copy_text(char *out, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (length >= size)
        return 0;
    memcpy(out, text, length + 1);
    return 1;
}

// Cuts the last component off an absolute path ("/a/b" to "/a", "/a" to
// "/").  0 when the path is "/" already.
static int cut_last(char *path)
{
    char *slash = strrchr(path, '/');
    if (slash == nullptr || (slash == path && path[1] == '\0'))
        return 0;
    if (slash == path)
        path[1] = '\0';
    else
        *slash = '\0';
    return 1;
}

// The absolute path of the directory open as dirfd, checked to be that
// same directory still (the kernel marks a removed one, and a moved one
// would lead elsewhere).
static int dir_path_of(int dirfd, const struct stat *dir, char *out,
                       size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, out, size - 1);
    if (n <= 0 || (size_t)n >= size - 1 || out[0] != '/')
        return 0;
    out[n] = '\0';
    struct stat st;
    return stat(out, &st) == 0 && st.st_dev == dir->st_dev &&
           st.st_ino == dir->st_ino;
}

// Where the user's data lives: $XDG_DATA_HOME when it is absolute (a
// relative one is to be ignored), else $HOME/.local/share.
static int data_home(char *out, size_t size)
{
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return copy_text(out, size, xdg);
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        struct passwd *pw = getpwuid(geteuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return 0;
    int n = snprintf(out, size, "%s/.local/share", home);
    return n > 0 && (size_t)n < size;
}

// The file system of a path that need not exist yet: that of its nearest
// existing ancestor, where it would be made.
static int device_of_nearest(const char *path, dev_t *device)
{
    char at[HOST_PATH_MAX];
    if (!copy_text(at, sizeof at, path))
        return 0;
    for (;;) {
        struct stat st;
        if (stat(at, &st) == 0) {
            *device = st.st_dev;
            return 1;
        }
        if (!cut_last(at))
            return 0;
    }
}

// Makes the missing directories of an absolute path, mode 700 as the base
// directories of user data are made.  The user's own path: links on it
// are followed as everywhere else.
static int make_path(const char *path)
{
    char at[HOST_PATH_MAX];
    if (!copy_text(at, sizeof at, path))
        return 0;
    for (char *p = at + 1;; p++) {
        if (*p != '/' && *p != '\0')
            continue;
        char kept = *p;
        *p = '\0';
        if (mkdir(at, 0700) != 0 && errno != EEXIST)
            return 0;
        *p = kept;
        if (kept == '\0')
            return 1;
    }
}

// The top of the file system that the directory at path is on: the last
// directory going up whose parent is on another device (or "/").
static int top_dir(const char *path, dev_t device, char *out, size_t size)
{
    if (!copy_text(out, size, path))
        return 0;
    char parent[HOST_PATH_MAX];
    for (;;) {
        if (!copy_text(parent, sizeof parent, out) || !cut_last(parent))
            return 1;
        struct stat st;
        if (stat(parent, &st) != 0)
            return 0;
        if (st.st_dev != device)
            return 1;
        memcpy(out, parent, strlen(parent) + 1);
    }
}

// ---- trash directories -----------------------------------------------------

// Opens a trash directory below parent, making it (mode 700) when it is
// missing.  Never through a link: what is there must be a real directory
// of the user's own, else it is refused (-1).
static int open_trash_dir(int parent, const char *name)
{
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    struct stat looked;
    if (fstatat(parent, name, &looked, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(looked.st_mode) || looked.st_uid != geteuid())
        return -1;
    int fd = openat(parent, name,
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != looked.st_dev ||
        st.st_ino != looked.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

struct trash_dirs {
    int files;
    int info;
};

// The files/ and info/ of the trash directory open as trash, both on the
// given file system.
static int open_files_and_info(int trash, dev_t device, trash_dirs *out)
{
    out->files = open_trash_dir(trash, "files");
    out->info = out->files >= 0 ? open_trash_dir(trash, "info") : -1;
    struct stat st;
    if (out->info >= 0 && fstat(out->files, &st) == 0 &&
        st.st_dev == device)
        return 1;
    if (out->files >= 0)
        close(out->files);
    if (out->info >= 0)
        close(out->info);
    return 0;
}

// Opens the directory at path (which must be a real directory) and the
// trash directory `name` in it.
static int open_trash_in(const char *path, const char *name, dev_t device,
                         trash_dirs *out)
{
    int parent = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return 0;
    int trash = open_trash_dir(parent, name);
    close(parent);
    if (trash < 0)
        return 0;
    int ok = open_files_and_info(trash, device, out);
    close(trash);
    return ok;
}

// The trash for a file in the directory at dir_path on the given device:
// the home trash when it lies on that file system, else the file system's
// own .Trash-$uid.  A trash that cannot be made is no trash: the home
// trash of the file's file system is never passed over for another.
static int open_trash_for(const char *dir_path, dev_t device,
                          trash_dirs *out)
{
    char data[HOST_PATH_MAX];
    char home_trash[HOST_PATH_MAX];
    dev_t home_device;
    if (data_home(data, sizeof data) &&
        snprintf(home_trash, sizeof home_trash, "%s/Trash", data) <
            (int)sizeof home_trash &&
        device_of_nearest(home_trash, &home_device) &&
        home_device == device)
        return make_path(data) && open_trash_in(data, "Trash", device, out);

    char top[HOST_PATH_MAX];
    char name[32];
    snprintf(name, sizeof name, ".Trash-%u", (unsigned)geteuid());
    return top_dir(dir_path, device, top, sizeof top) &&
           open_trash_in(top, name, device, out);
}

// ---- the record and the move -----------------------------------------------

// RFC 2396 escaping of a path: unreserved characters and '/' as they are,
// every other byte as %XX.
static int percent_encode(const char *text, char *out, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        int keep = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                   (*p >= '0' && *p <= '9') || strchr("-_.!~*'()/", *p);
        if (n + (keep ? 1 : 3) >= size)
            return 0;
        if (keep) {
            out[n++] = (char)*p;
        } else {
            out[n++] = '%';
            out[n++] = hex[*p >> 4];
            out[n++] = hex[*p & 15];
        }
    }
    out[n] = '\0';
    return 1;
}

// The .trashinfo text of a file at path erased now.
static int info_text(const char *path, char *out, size_t size)
{
    static char encoded[3 * HOST_PATH_MAX + 1];
    if (!percent_encode(path, encoded, sizeof encoded))
        return -1;
    time_t now = time(nullptr);
    struct tm local;
    char date[32];
    if (localtime_r(&now, &local) == nullptr ||
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return -1;
    int n = snprintf(out, size, "[Trash Info]\nPath=%s\nDeletionDate=%s\n",
                     encoded, date);
    return n > 0 && (size_t)n < size ? n : -1;
}

// The name in the trash for try number `attempt`: the file's own name,
// then name.2, name.3, ..., its name cut (never inside a UTF-8 character)
// where the suffixes would not fit a file name.
static void trash_name(const char *host, int attempt, char *out, size_t size)
{
    size_t length = strlen(host);
    if (length > TRASH_BASE_MAX) {
        length = TRASH_BASE_MAX;
        while (length > 0 && ((unsigned char)host[length] & 0xC0) == 0x80)
            length--;
    }
    if (attempt == 1)
        snprintf(out, size, "%.*s", (int)length, host);
    else
        snprintf(out, size, "%.*s.%d", (int)length, host, attempt);
}

// Writes the record under the reserved info name; 1 done.
static int write_record(int fd, const char *text, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += (size_t)n;
    }
    return 1;
}

// Moves the entry into files/ under a name that must not exist there.
static int move_no_replace(int dirfd, const char *host, int files,
                           const char *name)
{
    if (renameat2(dirfd, host, files, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st;
    if (fstatat(files, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(dirfd, host, files, name);
}

enum { TRY_TAKEN = 1 };

// One try under one trash name: the record is made first, exclusively, so
// that the name is reserved, then the file is moved in.  0 done, TRY_TAKEN
// when the name is in use, else -error.
static int try_name(const trash_dirs *trash, int dirfd, const char *host,
                    const char *name, const char *record, size_t length)
{
    char info_name[NAME_MAX_BYTES + sizeof INFO_SUFFIX + 1];
    snprintf(info_name, sizeof info_name, "%s%s", name, INFO_SUFFIX);
    int fd = openat(trash->info, info_name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd < 0)
        return errno == EEXIST ? TRY_TAKEN : -DOS_ERR_ACCESS_DENIED;
    int written = write_record(fd, record, length);
    if (close(fd) != 0)
        written = 0;
    if (written && move_no_replace(dirfd, host, trash->files, name) == 0)
        return 0;
    int error = written ? errno : EIO;
    unlinkat(trash->info, info_name, 0);
    if (error == EEXIST)
        return TRY_TAKEN;
    return error == ENOENT ? -DOS_ERR_FILE_NOT_FOUND : -DOS_ERR_ACCESS_DENIED;
}

static int place_in_trash(const trash_dirs *trash, int dirfd,
                          const char *host, const char *path)
{
    static char record[3 * HOST_PATH_MAX + 128];
    int length = info_text(path, record, sizeof record);
    if (length < 0)
        return -DOS_ERR_ACCESS_DENIED;
    char name[NAME_MAX_BYTES + 1];
    for (int attempt = 1; attempt <= MOST_TRIES; attempt++) {
        trash_name(host, attempt, name, sizeof name);
        int r = try_name(trash, dirfd, host, name, record, (size_t)length);
        if (r != TRY_TAKEN)
            return r;
    }
    return -DOS_ERR_ACCESS_DENIED;
}

// Moves one entry of the directory dirfd into its trash; 0 or -error.
// The ending signals wait meanwhile, so that no record is left without its
// file by a signal between the two steps.
static int move_to_trash(int dirfd, const char *host)
{
    struct stat dir;
    char dir_path[HOST_PATH_MAX];
    char path[HOST_PATH_MAX];
    if (fstat(dirfd, &dir) != 0 ||
        !dir_path_of(dirfd, &dir, dir_path, sizeof dir_path))
        return -DOS_ERR_ACCESS_DENIED;
    int n = snprintf(path, sizeof path, "%s/%s",
                     strcmp(dir_path, "/") == 0 ? "" : dir_path, host);
    if (n <= 0 || (size_t)n >= sizeof path)
        return -DOS_ERR_ACCESS_DENIED;
    trash_dirs trash;
    if (!open_trash_for(dir_path, dir.st_dev, &trash))
        return -DOS_ERR_ACCESS_DENIED;
    sigset_t ending, before;
    host_ending_signals(&ending);
    sigprocmask(SIG_BLOCK, &ending, &before);
    int result = place_in_trash(&trash, dirfd, host, path);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    close(trash.files);
    close(trash.info);
    return result;
}

int dos_discard(const char *name)
{
    host_look look;
    if (!trash_on)
        return dos_delete(name);
    return host_delete_with(name, move_to_trash);
}
