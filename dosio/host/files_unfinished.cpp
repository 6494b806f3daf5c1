// The files the program made that are not finished yet, which an
// interrupted end deletes: a file made or emptied by dos_create while it
// is open, a temporary file of dos_create_temp until it takes its place.
// A temporary made without a name has nothing to delete: closing the
// last descriptor of it, as the end of the process does, frees it.
// The signal handler reads the notes, so every change to a note that
// names an entry is made with the ending signals held; the note of a file
// without a name gives the handler nothing to delete, and is only made
// whole before it is active.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/host/files_internal.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_terminal.h"

unfinished_file unfinished[NOTE_LIMIT];

// Whether the entry host of dirfd is the inode dev, ino itself: not a link
// to it, nor another file that took its name.  Async-signal safe.
int entry_is(int dirfd, const char *host, dev_t dev, ino_t ino)
{
    struct stat st;
    return fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == dev && st.st_ino == ino;
}

// Whether the entry of note i is still the file the program made there.
// Another program that may write the directory can put its own entry under
// a temporary's name; that one is never the program's to delete or place.
int own_entry(int i)
{
    return !unfinished[i].temporary ||
           entry_is(unfinished[i].dirfd, unfinished[i].host, unfinished[i].dev,
                    unfinished[i].ino);
}

// The ending signals are held meanwhile, so that a handler never meets a
// note that is no longer active but whose file is still there.
void files_remove_unfinished(void)
{
    sigset_t saved;
    hold_signals(&saved);
    for (int i = 0; i < NOTE_LIMIT; i++) {
        if (unfinished[i].active) {
            unfinished[i].active = 0;
            if (unfinished[i].host[0] && own_entry(i))
                unlinkat(unfinished[i].dirfd, unfinished[i].host, 0);
            if (unfinished[i].file_fd >= 0)
                close(unfinished[i].file_fd);
            unfinished[i].file_fd = -1;
            if (unfinished[i].dirfd >= 0)
                close(unfinished[i].dirfd);
        }
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// The unfinished file that is the entry host of the directory dirfd, or
// -1.  Kept in step when the program deletes or renames the entry, so that
// the clean-up never reaches a file that later took its name.
// The note matching key in the directory dirfd, or -1; the directory is
// looked at only once a note's key matches.
static int note_in_dir(int dirfd, int (*matches)(int, const char *),
                       const char *key)
{
    dev_t dev;
    ino_t ino;
    int known = 0;
    for (int i = 0; i < NOTE_LIMIT; i++) {
        if (!unfinished[i].active || !matches(i, key))
            continue;
        if (!known && !host_dir_id(dirfd, &dev, &ino))
            return -1;
        known = 1;
        if (unfinished[i].dir_dev == dev && unfinished[i].dir_ino == ino)
            return i;
    }
    return -1;
}

static int host_is(int i, const char *host)
{
    return strcmp(unfinished[i].host, host) == 0;
}

static int unnamed_dos_is(int i, const char *dos)
{
    return unfinished[i].file_fd >= 0 && strcmp(unfinished[i].dos, dos) == 0;
}

int unfinished_entry(int dirfd, const char *host)
{
    return note_in_dir(dirfd, host_is, host);
}

int unnamed_temporary(int dirfd, const char *dos)
{
    return note_in_dir(dirfd, unnamed_dos_is, dos);
}

void reopen_path(int fd, char *out, size_t size)
{
    snprintf(out, size, "/proc/self/fd/%d", fd);
}

int note_directory(int i, int dirfd)
{
    return host_dir_id(dirfd, &unfinished[i].dir_dev, &unfinished[i].dir_ino);
}

// The note of the temporary file that is the entry host of dirfd, or -1.
int temporary_entry(int dirfd, const char *host)
{
    int i = unfinished_entry(dirfd, host);
    return i >= 0 && unfinished[i].temporary ? i : -1;
}

void forget_unfinished(int i)
{
    if (i < 0)
        return;
    unfinished[i].active = 0;
    if (unfinished[i].dirfd >= 0)
        close(unfinished[i].dirfd);
    unfinished[i].dirfd = -1;
    if (unfinished[i].file_fd >= 0)
        close(unfinished[i].file_fd);
    unfinished[i].file_fd = -1;
    // A handle still open on the file (one placed before it was closed)
    // must not reach the note once another file has taken it.
    for (int h = 0; h < HANDLE_LIMIT; h++)
        if (handles[h].note == i)
            handles[h].note = -1;
}

// A free note, or -1 when every note is taken: looked for before a file
// is touched, so that a file is never made without one.
int free_note(void)
{
    for (int i = 0; i < NOTE_LIMIT; i++)
        if (!unfinished[i].active)
            return i;
    return -1;
}

// Notes a file just made in dirfd, which the note then owns.  Called with
// the ending signals held, but for a file without a name (host ""), which
// leaves the clean-up nothing to delete: the note is whole before it is
// active, so that a handler never meets one half made.
void note_unfinished(int i, int dirfd, const char *host,
                            int temporary)
{
    unfinished[i].dirfd = dirfd;
    unfinished[i].temporary = temporary;
    unfinished[i].mode = -1;
    unfinished[i].mode_set = 0;
    unfinished[i].old.found = 0;
    unfinished[i].from.host[0] = '\0';
    unfinished[i].file_fd = -1;
    unfinished[i].dos[0] = '\0';
    snprintf(unfinished[i].host, sizeof unfinished[i].host, "%s", host);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unfinished[i].active = 1;
}

// The ending signals wait while a created file is being made and noted,
// so that none can end the program between the two and leave it behind.
void hold_signals(sigset_t *saved)
{
    sigset_t held;
    host_held_signals(&held);
    sigprocmask(SIG_BLOCK, &held, saved);
}

int same_dir(int a, int b)
{
    dev_t dev_a, dev_b;
    ino_t ino_a, ino_b;
    return host_dir_id(a, &dev_a, &ino_a) && host_dir_id(b, &dev_b, &ino_b) &&
           dev_a == dev_b && ino_a == ino_b;
}

// An open file made by the program goes on being unfinished under its new
// name.  The ending signals wait meanwhile, so that the clean-up never
// sees the new directory with the old name.
void move_unfinished(int i, int dirfd, const char *host)
{
    int moved_dir = i >= 0 ? fcntl(dirfd, F_DUPFD_CLOEXEC, 0) : -1;
    dev_t dev;
    ino_t ino;
    if (moved_dir >= 0 && !host_dir_id(dirfd, &dev, &ino)) {
        close(moved_dir);
        moved_dir = -1;
    }
    if (moved_dir < 0) {
        forget_unfinished(i);
        return;
    }
    sigset_t saved;
    hold_signals(&saved);
    unfinished[i].active = 0;
    if (unfinished[i].dirfd >= 0)
        close(unfinished[i].dirfd);
    unfinished[i].dirfd = moved_dir;
    unfinished[i].dir_dev = dev;
    unfinished[i].dir_ino = ino;
    memcpy(unfinished[i].host, host, strlen(host) + 1);
    unfinished[i].active = 1;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}
