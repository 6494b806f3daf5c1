// The file services as the rest of the host sees them.
#pragma once

// Closes every handle, and lets go of the directories the drives hold.
void files_close_all(void);
// Takes a host entry out of the directory open as dirfd: 0, or -error.
typedef int (*host_entry_remover)(int dirfd, const char *host);
// dos_delete with its lookup and refusals (missing, read-only, system
// entries, devices, another program's temporary name), the entry then
// taken away by remove instead of an unlink.
int host_delete_with(const char *name, host_entry_remover remove);
// Deletes every file made by dos_create that is still open.  Async-signal
// safe.
void files_remove_unfinished(void);

// ---- the parts of the file services that dos_move (move.cpp) uses -------

// Takes a file's path apart: its directory open in *dirfd (the drives'
// descriptor, which the caller never closes: open_dos_dir) and its DOS
// name.  0, 1 for a device, or -error; bad_name is the error of a
// malformed file name.  A device is there only in a directory
// that exists, as in DOS, where DIR\NUL tells whether DIR is one.
int file_place(const char *path, int *dirfd, char name[13], int bad_name);
// Renames the entry old_dos of the directory open as old_dirfd to new_dos
// of new_dirfd, never replacing, the new host name made as a rename makes
// it (a hidden one refused); a directory only within its own directory.
// 0, or -error (17 across file systems).
int rename_between(int old_dirfd, const char *old_dos, int new_dirfd,
                   const char *new_dos);
