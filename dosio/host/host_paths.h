// DOS paths resolved on the host's drives (drives.cpp).
#pragma once

#include <cstddef>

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

// Opens the host directory of the first `depth` components of path.  The
// descriptor, or -error (3 when a component is missing or no directory).
int open_dos_dir(const dos_path *path, int depth);

// open_dos_dir, for the steps of a command: the directory is held open
// (at most four of them) until the program next waits for a key, the
// layer renames a directory or the drives are set up again.  The
// descriptor is the layer's: it is given back with let_go_dir, never
// closed, and is valid until then.
int hold_dos_dir(const dos_path *path, int depth);
// The name table of a directory open as fd; a held one keeps its own.
struct name_dir;
name_dir *table_of_dir(int fd);
// Closes a directory descriptor unless it is held.
void let_go_dir(int fd);
// Closes the held directories: their paths are looked up again.
void drop_held_dirs(void);

void drives_setup(const host_settings *settings);

// The clusters of 32 KiB that bytes fill, at most 65535, as 36h reports.
unsigned free_clusters_from_bytes(unsigned long long bytes);
