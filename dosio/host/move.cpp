// Moving a file to another directory in one rename, when both places are
// on one Linux file system: nothing is copied, and the file keeps its
// bytes, times, permissions and hard links.  Unlike the DOS rename the two
// places may be on different drive letters; they may not be on different
// file systems, where the caller copies instead.
#include <cstring>

#include "dosio/dos.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_files.h"

// The entry dos of the directory open as dirfd is a plain file (not a
// directory), there now.  0, or -error.
static int movable_file(int dirfd, const char *dos)
{
    name_dir *dir = names_for_dir(dirfd);
    int present = 0;
    int id = dir ? names_lookup(dir, dirfd, dos, &present) : -1;
    host_entry_info info;
    if (id < 0 || !present || !host_entry_info_of(dirfd, names_host(dir, id), &info))
        return -DOS_ERR_FILE_NOT_FOUND;
    if (info.attributes & DOS_ATTR_DIRECTORY)
        return -DOS_ERR_ACCESS_DENIED;
    return 0;
}

int dos_move(const char *old_name, const char *new_name)
{
    host_look look;
    int old_dirfd, new_dirfd;
    char old_dos[13], new_dos[13];
    int r = file_place(old_name, &old_dirfd, old_dos, DOS_ERR_FILE_NOT_FOUND);
    if (r != 0)
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    r = file_place(new_name, &new_dirfd, new_dos, DOS_ERR_PATH_NOT_FOUND);
    if (r != 0)
        return r == 1 ? -DOS_ERR_ACCESS_DENIED : r;
    // The rename itself refuses hidden and system files, an existing
    // destination and a hidden host name, and answers 17 across file
    // systems.
    r = movable_file(old_dirfd, old_dos);
    if (r == 0)
        r = rename_between(old_dirfd, old_dos, new_dirfd, new_dos);
    return r;
}
