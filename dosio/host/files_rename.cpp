// Delete and rename.  A host entry is only ever reached through the DOS
// name that designates it, a rename never replaces, and an unfinished file
// the program made stays noted under its new name.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/files_internal.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_files.h"

static int unlink_entry(int dirfd, const char *host)
{
    return unlinkat(dirfd, host, 0) == 0 ? 0 : errno_to_dos(errno);
}

// Removes an entry of the table's directory, the table kept in step.
static int remove_entry(name_dir *dir, int dirfd, const char *host,
                        host_entry_remover remove)
{
    int fresh = names_change_begin(dir, dirfd);
    int result = remove(dirfd, host);
    if (result == 0) {
        forget_unfinished(unfinished_entry(dirfd, host));
        names_entry_gone(dir, host);
    }
    names_change_done(dir, dirfd, fresh);
    return result;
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
    // A temporary file without a name has no entry to remove: it goes
    // with the note that holds it open.
    int unnamed = unnamed_temporary(dirfd, dos);
    if (unnamed >= 0) {
        forget_unfinished(unnamed);
        return 0;
    }
    int result = -DOS_ERR_FILE_NOT_FOUND;
    name_dir *dir;
    host_entry_info info;
    struct stat own;
    int id = present_entry(dirfd, dos, &dir, &own);
    if (id >= 0 && !host_entry_info_from(dirfd, names_host(dir, id), &own,
                                         &info, 1))
        id = -1;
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
        else
            result = remove_entry(dir, dirfd, names_host(dir, id), remove);
    }
    return result;
}

int dos_delete(const char *name)
{
    host_look look;
    return host_delete_with(name, unlink_entry);
}

// Moves an entry to a host name that must not exist: the kernel refuses
// atomically where it can, else a hard link does (regular files), else a
// look just before.
int rename_no_replace(int from_dir, const char *from, int to_dir,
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

// Moves the entry old_host to new_host, which target_host gave with
// state, the tables of both directories kept in step.  0 or -error.
static int move_entry(name_dir *old_dir, int old_dirfd, const char *old_host,
                      name_dir *new_dir, int new_dirfd, const char *new_host,
                      const char *new_dos, int state, int is_directory)
{
    int one_dir = old_dir == new_dir;
    int old_fresh = names_change_begin(old_dir, old_dirfd);
    int new_fresh = one_dir ? old_fresh : names_change_begin(new_dir, new_dirfd);
    int r = rename_no_replace(old_dirfd, old_host, new_dirfd, new_host,
                              is_directory);
    int e = errno;
    if (r == 0) {
        if (state < 0)
            names_add(new_dir, new_host, new_dos);
        names_entry_gone(old_dir, old_host);
        names_entry_made(new_dir, new_host);
        move_unfinished(unfinished_entry(old_dirfd, old_host), new_dirfd,
                        new_host);
    }
    names_change_done(old_dir, old_dirfd, old_fresh);
    if (!one_dir)
        names_change_done(new_dir, new_dirfd, new_fresh);
    if (r == 0)
        return 0;
    return e == EXDEV ? -DOS_ERR_NOT_SAME_DEVICE
                      : e == ENOENT ? -DOS_ERR_FILE_NOT_FOUND
                                    : -DOS_ERR_ACCESS_DENIED;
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
    return move_entry(old_dir, old_dirfd, old_host, new_dir, new_dirfd,
                      new_host, new_dos, state, is_directory);
}

int dos_rename(const char *old_name, const char *new_name)
{
    host_look look;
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
    if (r != 0)
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    return rename_between(old_dirfd, old_dos, new_dirfd, new_dos);
}
