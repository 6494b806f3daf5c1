// The inner parts of the file services, shared by the files that make
// them up: the handle table (files_handles.cpp), the unfinished files that
// an interrupted end deletes (files_unfinished.cpp), the host names a new
// file takes (files_targets.cpp), create and replace (files_create.cpp),
// the copies the host moves itself (files_copy.cpp), delete and rename
// (files_rename.cpp).  Nothing outside these files includes this.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/stat.h>

struct host_entry_info;
struct name_dir;

enum { HANDLE_FIRST = 5, HANDLE_LIMIT = 40, DOS_ERR_TOO_MANY_FILES = 4 };
enum { NOTE_LIMIT = 2 * HANDLE_LIMIT };

enum handle_kind { HANDLE_FREE, HANDLE_FILE, HANDLE_NUL, HANDLE_PRN };

// A file's names, where a new name is made from it: the file a copy reads,
// the file a rename moves.  An empty host name stands for none.
struct name_source {
    char host[256];
    char dos[13];
};

struct open_slot {
    int kind;
    int fd;
    int note;                    // its unfinished file, or -1
    int time_pending;            // set at close, after the last write
    int time_stale;              // written since the time was set
    int access;                  // O_RDONLY, O_WRONLY or O_RDWR
    // What fstat answered as the file was opened or made, while the
    // program has neither read, written nor set its time since: the
    // handle is then at offset 0 and the file as the program left it.
    int st_fresh;
    struct stat st;
    uint16_t time;
    uint16_t date;
    long long read_limit;        // reads end here (the printer's file), or -1
    int write_error;             // errno of a write the host made for the
                                 // program (a paired copy) that failed, or 0
    // The file this one is a copy of (dos_copy_source): its modification
    // time to the nanosecond and the DOS words of that time.  A copy given
    // exactly those words takes the source's own time instead, which the
    // words would cut to two seconds and could shift by an hour.
    int source_known;
    struct timespec source_mtime;
    uint16_t source_time;
    uint16_t source_date;
    int exact_time;              // the time pending is source_mtime
    name_source name;            // the file opened for reading, or none
};

// The identity of a directory entry itself (a link's own, not its
// target's), or none.
struct entry_id {
    int found;
    dev_t dev;
    ino_t ino;
};

// A file the program made that is not finished yet: one made or emptied by
// dos_create while it is open, or a temporary file of dos_create_temp until
// it takes its place or is deleted.  On an interrupted end it is deleted,
// so that a copy cut short leaves nothing behind.  Read by the signal
// handler.
struct unfinished_file {
    volatile sig_atomic_t active;
    int dirfd;                   // its own, or -1 for a file without a name
    dev_t dir_dev;               // the directory's own identity, so that
    ino_t dir_ino;               // finding a note asks the host nothing
    int temporary;
    int mode;                    // a temporary file's bits when it is placed
    int mode_set;                // ... given through its handle already
    dev_t dev;                   // a temporary file's own inode, as made:
    ino_t ino;                   // only this entry is ever placed or deleted
    entry_id old;                // the one entry it may replace
    // A temporary file made without a name (O_TMPFILE): held open here,
    // so that it lives on once its handle is closed, and known by the DOS
    // name it was given, which no entry has.  -1 for a named file, whose
    // entry is host.
    int file_fd;
    char dos[13];
    char host[256];
    name_source from;            // what a temporary file is a copy of
};

extern open_slot handles[HANDLE_LIMIT];
extern unfinished_file unfinished[NOTE_LIMIT];

// ---- the handle table (files_handles.cpp) ---------------------------------

// A free handle of the kind given, holding fd, or -4 (fd closed) when
// every handle is taken.
int new_handle(int kind, int fd);
// The slot of an open handle, or nullptr.
open_slot *handle_of(int h);
// A handle on the device that dos names.
int device_handle(const char *dos);
int errno_to_dos(int e);
// Opens a host entry and makes sure it is a regular file, what fstat
// answered for it into *st.  The descriptor, or -error.
int open_regular(int dirfd, const char *host, int flags, struct stat *st);
// The handle's file as fstat answered for it just now: the one it was
// opened with while that still holds, else asked again.  0 or -1.
int handle_stat(open_slot *f, struct stat *st);
// The entry that dos designates in the directory open as dirfd, when it
// is there now: its number, with its table in *dir and what lstat
// answered for it in *own; -1 otherwise.
int present_entry(int dirfd, const char *dos, name_dir **dir,
                  struct stat *own);
void name_source_of(name_source *out, const char *host, const char *dos);

// ---- unfinished files (files_unfinished.cpp) ------------------------------

// Whether the entry host of dirfd is the inode dev, ino itself.
// Async-signal safe.
int entry_is(int dirfd, const char *host, dev_t dev, ino_t ino);
// Whether the entry of note i is still the file the program made there.
int own_entry(int i);
// The unfinished file that is the entry host of the directory dirfd, or -1.
int unfinished_entry(int dirfd, const char *host);
// The note of the temporary file that is the entry host of dirfd, or -1.
int temporary_entry(int dirfd, const char *host);
// The note of the unnamed temporary file that DOS name dos stands for in
// the directory dirfd, or -1.
int unnamed_temporary(int dirfd, const char *dos);
// The path through which the file open as fd is reached again, linked or
// reopened ("/proc/self/fd/N").
void reopen_path(int fd, char *out, size_t size);
// Note i (or none, at -1) no longer stands for a file to delete.
void forget_unfinished(int i);
// A free note, or -1 when every note is taken.
int free_note(void);
// Notes a file just made in dirfd, which the note then owns; the
// directory's identity is noted already (note_directory).  Called with
// the ending signals held.
void note_unfinished(int i, int dirfd, const char *host, int temporary);
// The identity of the directory open as dirfd, for note i, not yet active.
// 1, or 0 when it cannot be told.
int note_directory(int i, int dirfd);
// The unfinished file of note i, renamed, is host in the directory dirfd
// from now on, or, without a descriptor of that directory, is forgotten.
void move_unfinished(int i, int dirfd, const char *host);
// Holds the ending signals, the mask before in *saved.
void hold_signals(sigset_t *saved);
// Whether two directory descriptors are one directory.
int same_dir(int a, int b);

// ---- target names (files_targets.cpp) -------------------------------------

// The host name that DOS name dos reaches in dir when the program creates
// it, replaces it or renames to it; from is the file the new one is made
// from, or nullptr.  *state: 1 the entry exists, 0 it is known but gone,
// -1 a new pairing to note.  0 or -error.
int target_host(name_dir *dir, int dirfd, const char *dos,
                const name_source *from, char *host, size_t host_size,
                int *state);
// target_host, and the entry it reaches, when it exists, a regular file
// the user may replace.  0 or -error.
int replaceable(name_dir *dir, int dirfd, const char *dos,
                const name_source *from, char *host, size_t host_size,
                int *state);

// ---- create and replace (files_create.cpp) --------------------------------

// A temporary file takes its bits through its handle.  0 or -1.
int give_mode(open_slot *f);
// What a copy learns of the file it is a copy of: that file's time, and
// for a temporary file its bits and its names (dos_copy_source).  0 or
// -error.
int note_copy_source(open_slot *source, open_slot *copy);

// ---- copies the host moves (files_copy.cpp) -------------------------------

// What a failed write answers: the short count 0 for a full disk, a quota
// or the file size limit, else -5.
int write_failure(int e);
// Any other use of a handle of the pair ends it.
void leave_pair(int handle);
// A read or a write of the pair's handles: 1 with *answer the count or
// -error it answers, or 0 when the handle reads or writes on its own.
int paired_read(int handle, open_slot *f, void *buffer, unsigned count,
                int *answer);
int paired_write(int handle, open_slot *f, const void *buffer,
                 unsigned count, int *answer);

// ---- delete and rename (files_rename.cpp) ---------------------------------

// Moves an entry to a host name that must not exist.  0, or -1 with errno.
int rename_no_replace(int from_dir, const char *from, int to_dir,
                      const char *to, int is_directory);
