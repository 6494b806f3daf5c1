// DOS paths resolved on the host's drives (drives.cpp).
#pragma once

#include <cstddef>
#include <sys/types.h>

enum { HOST_MAX_DEPTH = 64 };       // components of one DOS path

struct host_settings;

// One DOS path taken apart: the drive and the DOS names from its root, with
// '.' and '..' resolved.
struct dos_path {
    int drive;
    int count;
    int broken;                  // a directory component is malformed
    int has_name;                // the text itself ends in a name
    char name[HOST_MAX_DEPTH][13];
};

// Takes a DOS path apart.  0 or -error (15 bad drive, 3 bad path).  The
// last component may hold wildcards when wild is set; *last_valid says
// whether it is a well-formed name (a directory component never may be
// malformed).
int parse_dos_path(const char *path, dos_path *out, int wild,
                   int *last_valid);

// The host directory of the first `depth` components of path, open.  The
// descriptor belongs to the drives, which keep it open for the next path
// that reaches the same directory: the caller never closes it, and uses it
// only within the service it was given to (a file made there that must be
// noted takes a descriptor of its own).  The descriptor, or -error (3 when
// a component is missing or no directory).
int open_dos_dir(const dos_path *path, int depth);
// Closes every directory that open_dos_dir holds: when the program waits
// for a key, when the files are all closed, when the drives are set up.
void drives_let_go(void);
// The device and inode of the directory open as fd, without asking the
// host when it is one the drives hold.  1, or 0 when it cannot be told.
int host_dir_id(int fd, dev_t *dev, ino_t *ino);

// What fstat answered for the directory open as fd: as it was reached,
// when it is one the drives hold (its size may have grown since).  1, or
// 0 when it cannot be told.
struct stat;
int host_dir_stat(int fd, struct stat *st);
// The name table of a directory open as fd; a held one keeps its own.
struct name_dir;
name_dir *table_of_dir(int fd);

void drives_setup(const host_settings *settings);

// The clusters of 32 KiB that bytes fill, at most 65535, as 36h reports.
unsigned free_clusters_from_bytes(unsigned long long bytes);
