// Create, and the safe replacement of a file: a new file made beside the
// old one that takes its place in one step, onto exactly the file that was
// checked as it began, with the bits, time and names of the file it is a
// copy of.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/dos_chars.h"
#include "dosio/host/files_internal.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_paths.h"
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"
#endif

// Creates or empties the file that DOS name dos designates in dir.  The
// descriptor and the host name used, or -error.
static int create_in(name_dir *dir, int dirfd, const char *dos, char *host,
                     size_t host_size)
{
    int state;
    int r = replaceable(dir, dirfd, dos, nullptr, host, host_size, &state);
    if (r < 0)
        return r;
    struct stat st;
    if (state == 1) {
        int fd = open_regular(dirfd, host, O_WRONLY, &st);
        if (fd >= 0 && ftruncate(fd, 0) != 0) {
            close(fd);
            return -DOS_ERR_ACCESS_DENIED;
        }
        return fd;
    }
    int fresh = names_change_begin(dir, dirfd);
    int fd = open_regular(dirfd, host, O_WRONLY | O_CREAT | O_EXCL, &st);
    if (fd == -DOS_ERR_FILE_NOT_FOUND)
        fd = -DOS_ERR_PATH_NOT_FOUND;
    if (fd >= 0 && state < 0 && names_add(dir, host, dos) < 0) {
        close(fd);
        unlinkat(dirfd, host, 0);
        return -DOS_ERR_ACCESS_DENIED;
    }
    if (fd >= 0) {
        names_entry_made(dir, host);
        names_change_done(dir, dirfd, fresh);
    }
    return fd;
}

// The handle and the note of a file about to be made, taken before it is
// touched: with none free, an existing file must not be emptied, nor a new
// one made and left.  The note keeps a descriptor of the directory of its
// own (the one the drives gave is theirs), in *note_dir, where its file
// has an entry to delete (keep_dir; else -1).  The handle (its file still
// to be set), or -error.
static int reserve_made_file(int dirfd, int *note, int *note_dir,
                             int keep_dir)
{
    *note = free_note();
    if (*note < 0)
        return -DOS_ERR_TOO_MANY_FILES;
    if (!note_directory(*note, dirfd))
        return -DOS_ERR_ACCESS_DENIED;
    *note_dir = keep_dir ? fcntl(dirfd, F_DUPFD_CLOEXEC, 0) : -1;
    if (keep_dir && *note_dir < 0)
        return -DOS_ERR_TOO_MANY_FILES;
    int h = new_handle(HANDLE_FILE, -1);
    if (h < 0 && keep_dir)
        close(*note_dir);
    return h;
}

static int create_noted(name_dir *dir, int dirfd, const char *dos)
{
    int note, note_dir;
    int h = reserve_made_file(dirfd, &note, &note_dir, 1);
    if (h < 0)
        return h;
    char host[256];
    int fd = create_in(dir, dirfd, dos, host, sizeof host);
    if (fd < 0) {
        handles[h].kind = HANDLE_FREE;
        close(note_dir);
        return fd;
    }
    handles[h].fd = fd;
    handles[h].access = O_WRONLY;
    forget_unfinished(unfinished_entry(dirfd, host));
    note_unfinished(note, note_dir, host, 0);
    handles[h].note = note;
    return h;
}

int dos_create(const char *name, int attribute)
{
    host_look look;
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
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return h;
}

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

// The host name of the program's next temporary file: hidden, and of the
// form that tells a later run whose it was (host_leftovers.h).
static void next_temporary_name(char *host, size_t size)
{
    static unsigned counter;
    static long pid;             // the process never forks to go on working
    if (pid == 0)
        pid = (long)getpid();
    snprintf(host, size, ".quelm-%ld-%u.tmp", pid, ++counter);
}

// Makes a new hidden file in dirfd, readable and writable by the user
// alone while it is written: a new entry of its own (O_EXCL never opens
// one that is there, a link included).  The descriptor, with its host name
// in host and its inode in *st, or -error.
static int make_temporary(int dirfd, char *host, size_t size, struct stat *st)
{
    for (int tries = 0; tries < 100; tries++) {
        next_temporary_name(host, size);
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

#ifdef QUELM_HOST_TEST_HOOKS
int files_unnamed_refused = 0;
int files_link_by_descriptor_refused = 0;
#endif

// Whether a file without a name can be given one later, through
// /proc/self/fd: asked once, of the first such file made.
static int proc_links_work(int fd, const struct stat *st)
{
    static int works = -1;
    if (works < 0) {
        char path[32];
        reopen_path(fd, path, sizeof path);
        struct stat seen;
        works = stat(path, &seen) == 0 && seen.st_dev == st->st_dev &&
                seen.st_ino == st->st_ino;
    }
    return works;
}

// Makes a new file in dirfd that no entry holds until it takes its place,
// readable and writable by the user alone: nothing of it can be left in
// the directory, however the program ends.  The descriptor, with its
// inode in *st; -1 where the file system (or the kernel, or a missing
// /proc) cannot, and a named temporary is made instead; or -error.
static int make_unnamed(int dirfd, struct stat *st)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (files_unnamed_refused)
        return -1;
#endif
    int fd = openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY,
                    0600);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ||
                       errno == ENOENT
                   ? -1
                   : errno_to_dos(errno);
    if (fstat(fd, st) != 0 || !proc_links_work(fd, st)) {
        close(fd);
        return -1;
    }
    return fd;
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

// The temporary's handle h and note, the file made and open as fd: the
// handle takes the descriptor, the note the directory's own.
static void hand_over(int h, int note, int note_dir, int fd,
                      const struct stat *made, const char *temp_host,
                      const entry_id *old)
{
    handles[h].fd = fd;
    handles[h].note = note;
    handles[h].access = O_WRONLY;
    handles[h].st = *made;
    handles[h].st_fresh = 1;
    note_unfinished(note, note_dir, temp_host, 1);
    unfinished[note].old = *old;
    unfinished[note].dev = made->st_dev;
    unfinished[note].ino = made->st_ino;
    unfinished[note].mode = (int)(0666 & ~creation_mask());
}

// A temporary file without a name, made as fd: the directory is not
// changed, so its table and watch have nothing to learn, and the note
// needs no descriptor of it.  Its DOS name is that of a hidden name
// reserved in the table, which no entry holds and no other entry can take
// in this run.  The handle, or -error.
static int unnamed_temp_in(name_dir *dir, const char *name, int h, int note,
                           int fd, const struct stat *made,
                           const entry_id *old, char *temp, size_t size)
{
    char would_be[64];
    next_temporary_name(would_be, sizeof would_be);
    int id = names_reserve(dir, would_be);
    char temp_dos[13];
    if (id >= 0)
        names_dos(dir, id, temp_dos);
    int kept = id >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (kept < 0 || !beside(name, temp_dos, temp, size)) {
        if (kept >= 0)
            close(kept);
        close(fd);
        handles[h].kind = HANDLE_FREE;
        return -DOS_ERR_ACCESS_DENIED;
    }
    hand_over(h, note, -1, fd, made, "", old);
    unfinished[note].file_fd = kept;
    memcpy(unfinished[note].dos, temp_dos, sizeof temp_dos);
    return h;
}

// A named temporary file, where no unnamed one can be made.
static int named_temp_in(name_dir *dir, int dirfd, const char *name, int h,
                         int note, const entry_id *old, char *temp,
                         size_t size)
{
    int note_dir = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (note_dir < 0) {
        handles[h].kind = HANDLE_FREE;
        return -DOS_ERR_TOO_MANY_FILES;
    }
    // A change of the layer's own, the table kept in step: when nobody
    // else changed the directory before it, the table still stands for it.
    int fresh = names_change_begin(dir, dirfd);
    int absent = !fresh && names_absent_known(dir, dirfd);
    char temp_host[256];
    struct stat made;
    int fd = make_temporary(dirfd, temp_host, sizeof temp_host, &made);
    int id = fd >= 0 ? names_add_new(dir, temp_host) : -1;
    if (id >= 0) {
        names_entry_made(dir, temp_host);
        names_change_done(dir, dirfd, fresh);
    }
    if (absent)
        names_absent_restamp(dir, dirfd);
    char temp_dos[13];
    if (id >= 0)
        names_dos(dir, id, temp_dos);
    if (id < 0 || !beside(name, temp_dos, temp, size)) {
        if (fd >= 0) {
            close(fd);
            if (unlinkat(dirfd, temp_host, 0) == 0 && id >= 0)
                names_entry_gone(dir, temp_host);
        }
        handles[h].kind = HANDLE_FREE;
        close(note_dir);
        return fd < 0 ? fd : -DOS_ERR_ACCESS_DENIED;
    }
    hand_over(h, note, note_dir, fd, &made, temp_host, old);
    return h;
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
    int note, note_dir;
    int h = reserve_made_file(dirfd, &note, &note_dir, 0);
    if (h < 0)
        return h;
    struct stat made;
    int fd = make_unnamed(dirfd, &made);
    if (fd >= 0)
        return unnamed_temp_in(dir, name, h, note, fd, &made, &old, temp,
                               size);
    if (fd < -1) {
        handles[h].kind = HANDLE_FREE;
        return fd;
    }
    // A named file must not be left behind by a signal between its making
    // and its note; a file without a name leaves nothing, so only this one
    // is made with the ending signals held.
    sigset_t saved;
    hold_signals(&saved);
    h = named_temp_in(dir, dirfd, name, h, note, &old, temp, size);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return h;
}

int dos_create_temp(const char *name, char *temp, size_t size)
{
    host_look look;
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
    name_dir *dir = table_of_dir(dirfd);
    return dir ? create_temp_in(dir, dirfd, name, dos, temp, size)
               : -DOS_ERR_PATH_NOT_FOUND;
}

// The copy remembers its source's modification time, so that the source's
// own date and time words set on it later stand for that time exactly.
static void note_source_time(open_slot *source, open_slot *copy)
{
    struct stat st;
    copy->source_known = handle_stat(source, &st) == 0;
    if (!copy->source_known)
        return;
    copy->source_mtime = st.st_mtim;
    dos_time_words(st.st_mtim.tv_sec, &copy->source_time, &copy->source_date);
}

int note_copy_source(open_slot *source, open_slot *copy)
{
    if (source->kind != HANDLE_FILE || copy->kind != HANDLE_FILE)
        return 0;
    note_source_time(source, copy);
    if (copy->note < 0 || !unfinished[copy->note].temporary)
        return 0;
    struct stat st;
    if (handle_stat(source, &st) != 0)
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
int give_mode(open_slot *f)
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

#ifdef QUELM_HOST_TEST_HOOKS
int files_exchange_refused = 0;
#endif

// The two entries trade places in one step, or the tests make the kernel
// refuse as a file system without the exchange does.
static int exchange_entries(int dirfd, const char *a, const char *b)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (files_exchange_refused) {
        errno = EINVAL;
        return -1;
    }
#endif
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
static int place_new(const unfinished_file *u, name_dir *dir, int dirfd,
                     const char *temp_host, const char *host, const char *dos,
                     int state)
{
    if (rename_no_replace(dirfd, temp_host, dirfd, host, 0) != 0)
        return placing_error();
    if (state < 0)
        names_add(dir, host, dos);   // the new pairing, its entry now there
    names_entry_gone(dir, temp_host);
    names_entry_made(dir, host);
    if (entry_is(dirfd, host, u->dev, u->ino))
        return 0;
    if (rename_no_replace(dirfd, host, dirfd, temp_host, 0) == 0) {
        names_entry_gone(dir, host);
        names_entry_made(dir, temp_host);
    }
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
static int place_over_old(const unfinished_file *u, name_dir *dir, int dirfd,
                          const char *temp_host, const char *host)
{
    if (!entry_is(dirfd, host, u->old.dev, u->old.ino))
        return -DOS_ERR_ACCESS_DENIED;
    if (exchange_entries(dirfd, temp_host, host) == 0) {
        names_entries_exchanged(dir, temp_host, host);
        if (entry_is(dirfd, host, u->dev, u->ino) &&
            entry_is(dirfd, temp_host, u->old.dev, u->old.ino)) {
            if (unlinkat(dirfd, temp_host, 0) == 0)
                names_entry_gone(dir, temp_host);
            return 0;
        }
        if (exchange_entries(dirfd, temp_host, host) == 0)
            names_entries_exchanged(dir, temp_host, host);
        return -DOS_ERR_ACCESS_DENIED;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return placing_error();
    if (!entry_is(dirfd, temp_host, u->dev, u->ino) ||
        !entry_is(dirfd, host, u->old.dev, u->old.ino))
        return -DOS_ERR_ACCESS_DENIED;
    if (renameat(dirfd, temp_host, dirfd, host) != 0)
        return placing_error();
    names_entry_gone(dir, temp_host);
    names_entry_made(dir, host);
    return 0;
}

// The temporary of note i takes host's place: only the entry the program
// made, and only onto what was found as the copy began (state as
// target_host answers now).  0 or -error.
static int place_temporary(int i, name_dir *dir, int dirfd,
                           const char *temp_host, const char *host,
                           const char *dos, int state)
{
    const unfinished_file *u = &unfinished[i];
    if (!entry_is(dirfd, temp_host, u->dev, u->ino))
        return -DOS_ERR_ACCESS_DENIED;
    if (!u->old.found)
        return state == 1 ? -DOS_ERR_ACCESS_DENIED
                          : place_new(u, dir, dirfd, temp_host, host, dos, state);
    if (state != 1)
        return -DOS_ERR_ACCESS_DENIED;   // the old file is gone
    return place_over_old(u, dir, dirfd, temp_host, host);
}

// Links the unnamed temporary of u under host, a name that must not exist.
// By the descriptor itself where the kernel lets this process do so (it
// needs no walk through /proc), else through /proc/self/fd, which links
// the same file; a refusal of the first way, once the second has worked,
// is remembered.  0, or -1 with errno (EEXIST: something holds that name).
static int link_unnamed(const unfinished_file *u, int dirfd, const char *host)
{
    static int by_descriptor_refused;
    int tried = !by_descriptor_refused;
#ifdef QUELM_HOST_TEST_HOOKS
    tried = tried && !files_link_by_descriptor_refused;
#endif
    if (tried) {
        if (linkat(u->file_fd, "", dirfd, host, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return -1;
    }
    char path[32];
    reopen_path(u->file_fd, path, sizeof path);
    int r = linkat(AT_FDCWD, path, dirfd, host, AT_SYMLINK_FOLLOW);
    if (r == 0 && tried)
        by_descriptor_refused = 1;
    return r;
}

// With no old destination found as the copy began, the unnamed temporary
// is linked under a name that nobody holds: the link never replaces what
// appeared there since.  A link made through the descriptor is of that
// file and no other, so the new entry needs no look: it is the copy.
static int link_new(const unfinished_file *u, name_dir *dir, int dirfd,
                    const char *host, const char *dos, int state)
{
    if (link_unnamed(u, dirfd, host) != 0)
        return placing_error();
    if (state < 0)
        names_add(dir, host, dos);   // the new pairing, its entry now there
    names_entry_made(dir, host);
    return 0;
}

// The unnamed temporary of note i linked under a hidden name of its own,
// for an exchange with the old destination: made exclusively, the next
// number taken while another entry holds one.  Noted as the temporary's
// entry meanwhile.  0 or -error.
static int link_hidden(int i, name_dir *dir, int dirfd)
{
    unfinished_file *u = &unfinished[i];
    char host[256];
    for (int tries = 0; tries < 100; tries++) {
        next_temporary_name(host, sizeof host);
        if (link_unnamed(u, dirfd, host) == 0) {
            if (names_add_new(dir, host) >= 0)
                names_entry_made(dir, host);
            memcpy(u->host, host, strlen(host) + 1);
            return 0;
        }
        if (errno != EEXIST)
            return placing_error();
    }
    return -DOS_ERR_ACCESS_DENIED;
}

// The unnamed temporary of note i takes host's place, on the terms of
// place_temporary.  Over an old file it takes a hidden name first, the
// exchange then made and looked at as for a named one; where the exchange
// fails, that name goes again, and the file is unnamed as before.
static int place_unnamed(int i, name_dir *dir, int dirfd, const char *host,
                         const char *dos, int state)
{
    unfinished_file *u = &unfinished[i];
    if (!u->old.found)
        return state == 1 ? -DOS_ERR_ACCESS_DENIED
                          : link_new(u, dir, dirfd, host, dos, state);
    if (state != 1)
        return -DOS_ERR_ACCESS_DENIED;   // the old file is gone
    int r = link_hidden(i, dir, dirfd);
    if (r < 0)
        return r;
    r = place_over_old(u, dir, dirfd, u->host, host);
    if (r < 0 && entry_is(dirfd, u->host, u->dev, u->ino) &&
        unlinkat(dirfd, u->host, 0) == 0)
        names_entry_gone(dir, u->host);
    u->host[0] = '\0';
    return r;
}

// The named temporary that DOS name temp_dos designates in dir: its note,
// with its host name in temp_host, or -error.
static int named_note(name_dir *dir, int dirfd, const char *temp_dos,
                      char *temp_host, size_t size)
{
    int present = 0;
    int temp = names_lookup(dir, dirfd, temp_dos, &present);
    if (temp < 0 || !present)
        return -DOS_ERR_FILE_NOT_FOUND;
    snprintf(temp_host, size, "%s", names_host(dir, temp));
    int note = unfinished_entry(dirfd, temp_host);
    if (note < 0 || !unfinished[note].temporary)
        return -DOS_ERR_ACCESS_DENIED;   // only a file made to be placed
    return note;
}

static int replace_in(name_dir *dir, int dirfd, const char *temp_dos,
                      const char *dos)
{
    char temp_host[256];
    int note = unnamed_temporary(dirfd, temp_dos);
    int unnamed = note >= 0;
    if (!unnamed)
        note = named_note(dir, dirfd, temp_dos, temp_host, sizeof temp_host);
    if (note < 0)
        return note;
    char host[256];
    int state;
    const name_source *from =
        unfinished[note].from.host[0] ? &unfinished[note].from : nullptr;
    int r = replaceable(dir, dirfd, dos, from, host, sizeof host, &state);
    if (r < 0)
        return r;
    if (mode_given(note) != 0)
        return -DOS_ERR_ACCESS_DENIED;
    int fresh = names_change_begin(dir, dirfd);
    // The ending signals wait while an entry of the temporary's is renamed,
    // exchanged or deleted, so that the clean-up never meets it half way.
    // Linking a file without a name under a new one is one step, and its
    // note names no entry for the clean-up to meet.
    int hold = !unnamed || unfinished[note].old.found;
    sigset_t saved;
    if (hold)
        hold_signals(&saved);
    // One step: until here the old file is whole; after it, the new one
    // is there under its name.
    r = unnamed ? place_unnamed(note, dir, dirfd, host, dos, state)
                : place_temporary(note, dir, dirfd, temp_host, host, dos, state);
    names_change_done(dir, dirfd, fresh);
    if (r == 0)
        forget_unfinished(note);
    if (hold)
        sigprocmask(SIG_SETMASK, &saved, nullptr);
    return r < 0 ? r : 0;
}

// Whether temp names a file of name's own DOS directory, as a temporary
// made beside its destination does: its DOS name then in temp_dos.
static int beside_same(const char *temp, const char *name, char temp_dos[13])
{
    dos_path a, b;
    int a_valid, b_valid;
    if (parse_dos_path(temp, &a, 0, &a_valid) < 0 ||
        parse_dos_path(name, &b, 0, &b_valid) < 0 || !a_valid ||
        !a.has_name || !b.has_name || a.broken || b.broken ||
        a.drive != b.drive || a.count != b.count)
        return 0;
    for (int i = 0; i + 1 < a.count; i++)
        if (strcmp(a.name[i], b.name[i]) != 0)
            return 0;
    memcpy(temp_dos, a.name[a.count - 1], 13);
    return 1;
}

int dos_replace(const char *temp, const char *name)
{
    host_look look;
    int temp_dirfd = -1, dirfd;
    char temp_dos[13], dos[13];
    // The directory is opened once when the temporary is beside its
    // destination, as every copy's is.
    int one_dir = beside_same(temp, name, temp_dos);
    int r = one_dir ? (is_device_name(temp_dos) ? 1 : 0)
                    : file_place(temp, &temp_dirfd, temp_dos,
                                 DOS_ERR_FILE_NOT_FOUND);
    if (r < 0)
        return r;
    if (r == 1)
        return 0;                // a device: the bytes are there already
    r = file_place(name, &dirfd, dos, DOS_ERR_PATH_NOT_FOUND);
    if (r != 0)
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    name_dir *dir = table_of_dir(dirfd);
    if (!dir)
        return -DOS_ERR_PATH_NOT_FOUND;
    if (!one_dir && !same_dir(temp_dirfd, dirfd))
        return -DOS_ERR_NOT_SAME_DEVICE;
    return replace_in(dir, dirfd, temp_dos, dos);
}
