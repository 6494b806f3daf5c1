// The inner parts of the Linux host, shared between its files and exposed
// to the host tests.  Nothing above dosio/host/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <ctime>
#include <sys/stat.h>

#include "dosio/dos_chars.h"

enum {
    HOST_DRIVES = 15,            // A to O
    HOST_PATH_MAX = 4096,
    HOST_MAX_DEPTH = 64,         // components of one DOS path
    HOST_CWD_MAX = 63,           // characters of a current directory
    HOST_DEFAULT_HEAP = 655360,
};

// ---- settings ------------------------------------------------------------

struct host_settings {
    int mapped[HOST_DRIVES];
    char root[HOST_DRIVES][HOST_PATH_MAX];   // real path of each drive
    char printer[HOST_PATH_MAX];
    int version_major;
    int version_minor;
    unsigned long long heap;
};

// Parses the four settings (nullptr or "" for an unset one) into *out.  1
// when all are usable, else 0 with one line (no newline) naming the
// variable and the fault in error.
int settings_parse(const char *drives, const char *printer,
                   const char *version, const char *heap,
                   host_settings *out, char *error, size_t error_size);

// Applies parsed settings: drive table, default drive and current
// directories, heap limit, DOS version, printer sink; forgets every name
// table and search.  Used by host_start and by the tests.
void host_apply(const host_settings *settings);

// Parse and apply in one step; 1 done, 0 with the error line.
int host_configure(const char *drives, const char *printer,
                   const char *version, const char *heap,
                   char *error, size_t error_size);

// ---- drives and paths ----------------------------------------------------

struct host_drive {
    int mapped;
    char root[HOST_PATH_MAX];
    char cwd[HOST_CWD_MAX + 1];      // DOS path below the root, "" at root
};

extern host_drive host_drives[HOST_DRIVES];
extern int host_drive_count;         // highest mapped letter - 'A' + 1
extern int host_default_drive;       // 0 = A
extern int host_version;             // AL major, AH minor

// One DOS path taken apart: the drive and the DOS names from its root, with
// '.' and '..' resolved.
struct dos_path {
    int drive;
    int count;
    int broken;                  // a directory component is malformed
    int has_name;                // the text itself ends in a name
    char name[HOST_MAX_DEPTH][13];
};

// Normalises one path component: blanks dropped, upper case, the name cut
// to 8 and the extension to 3 characters as DOS does.  Answers 1 for a
// valid name (wildcards allowed when wild is set), 0 otherwise.
int dos_component(const char *text, size_t length, char out[13], int wild);

// Takes a DOS path apart.  0 or -error (15 bad drive, 3 bad path).  The
// last component may hold wildcards when wild is set; *last_valid says
// whether it is a well-formed name (a directory component never may be
// malformed).
int parse_dos_path(const char *path, dos_path *out, int wild,
                   int *last_valid);

// Opens the host directory of the first `depth` components of path.  The
// descriptor, or -error (3 when a component is missing or no directory).
int open_dos_dir(const dos_path *path, int depth);

void drives_setup(const host_settings *settings);

// ---- names ---------------------------------------------------------------

// The exact DOS name of a host name, when it is a valid 8.3 name once
// upper-cased; 1 and out filled, else 0.
int exact_dos_name(const char *host, char out[13]);
// The alias of a host name with number n (LONGFI~1.TEX).
void alias_dos_name(const char *host, unsigned n, char out[13]);
// The host name the program gives a DOS name it creates: lower case, no
// trailing '.'.
void host_name_for(const char *dos, char *out, size_t size);
// A host name as the console may show it: printable ASCII as it is, valid
// UTF-8 as it is when the locale is UTF-8 (its C1 controls excepted),
// every other byte as \xNN.  Cut to fit size, never in an escape.
void host_name_shown(const char *host, char *out, size_t size);

struct name_dir;

// The name table of the directory open as dirfd (kept for the life of the
// process), or nullptr when it cannot be made.  Its entries are numbered
// from 0; -1 stands for none.
name_dir *names_for_dir(int dirfd);
// Reads the directory again, unless its times say it has not changed
// since the last read, and names every entry not yet named.  1, or 0 when
// the directory cannot be read.
int names_refresh(name_dir *dir, int dirfd);
// 1 when the directory's times are those of the last look at it.
int names_fresh(const name_dir *dir, int dirfd);
// After a change the layer made itself (with the table kept in step), the
// directory's new times stand for what the table holds.
void names_restamp(name_dir *dir, int dirfd);
int names_by_dos(const name_dir *dir, const char *dos);
int names_by_host(const name_dir *dir, const char *host);
// The host name of an entry (valid until the table next changes) and its
// DOS name.
const char *names_host(const name_dir *dir, int id);
void names_dos(const name_dir *dir, int id, char out[13]);
int names_count(const name_dir *dir);
// 1 when the last read listed the entry and it has a DOS name.
int names_listed(const name_dir *dir, int id);
// Records a pairing the program made itself (create, rename).
int names_add(name_dir *dir, const char *host, const char *dos);
// Names a host entry the layer made itself, as a directory read would.
int names_add_new(name_dir *dir, const char *host);
// Finds a DOS name, reading the directory again when it is not known or
// its host entry is gone (and the directory changed).  *present: the host
// entry exists now.
int names_lookup(name_dir *dir, int dirfd, const char *dos, int *present);
// The number of the last read of the directory.
unsigned names_generation(const name_dir *dir);
void names_forget_all(void);

// The run's aliases (names.cpp).  The host name an alias was made for in
// this run, or nullptr when dos is no alias of the run.
const char *names_alias_host(const char *dos);
// The alias host needs in dir: its own when dir has not given that name to
// another entry, else a new one.  1, or 0 without memory.
int alias_for_entry(name_dir *dir, const char *host, char dos[13]);
// The exact names of the run: the host name an exact name was first given
// for (any spelling of its letters is the same DOS name), or nullptr when
// the run has not given dos as an exact name.
const char *names_exact_host(const char *dos);
// Notes that the run gave dos to host as an exact name; the first spelling
// stays.  1, or 0 without memory.
int names_exact_note(const char *dos, const char *host);
// Notes a pairing the layer made itself (a create, a rename): an exact
// name, or an alias that then belongs to host for the run.  1, or 0
// without memory.
int names_note_made(const char *host, const char *dos);
void names_forget_run(void);
unsigned hash_text(const char *text);

// ---- attributes and times ------------------------------------------------

struct host_entry_info {
    int attributes;
    long long size;
    time_t mtime;
};

// Looks at one host entry of a directory; 1 when it exists (a dangling
// link exists, as a system entry), else 0.
int host_entry_info_of(int dirfd, const char *host, host_entry_info *info);

void dos_time_words(time_t when, uint16_t *time, uint16_t *date);
time_t dos_time_from_words(uint16_t time, uint16_t date);
unsigned free_clusters_from_bytes(unsigned long long bytes);

// 11-character form of a name or pattern ('*' filled with '?').
void wild_form(const char *name, char out[11]);
int wild_match(const char pattern[11], const char name[11]);

void find_forget_all(void);

// An entry host of the directory dirfd that is a copy a killed run left
// under its temporary name (".quelm-PID-N.tmp", a regular file of the
// user's, PID no longer running) is removed: 1 then, else 0.  A directory
// read calls it for each name that begins with '.'.
int host_leftover_removed(int dirfd, const char *host);
// 1 when host is of the form of the program's temporary files, which no
// search shows, whoever made them.
int host_temporary_name(const char *host);

// ---- files ---------------------------------------------------------------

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
// For the tests: the kernel's copy between the files of dos_copy_pair
// fails with error (EXDEV, EIO, ...) from offset refuse_from on, as a file
// system that refuses it or a failing medium would.  error 0, as it starts,
// leaves the kernel alone.
struct host_copy_refusal {
    long long refuse_from;
    int error;
};
extern host_copy_refusal files_copy_refusal;
// For the tests: 1 makes the kernel refuse to exchange two entries (EINVAL),
// as a file system without the exchange does, so that a replacement takes
// its other way.  0 as it starts.
extern int files_exchange_refused;

// ---- trash (trash.cpp) ------------------------------------------------------

// Reads QUELM_TRASH (nullptr or "" when unset): "on" sends what dos_discard
// is given to the trash, "off" has it unlinked.  1, or 0 with one line (no
// newline) naming the variable and the fault in error.
int trash_configure(const char *value, char *error, size_t size);
int trash_enabled(void);

// ---- console, printer, keys, terminal ------------------------------------

void console_write(const void *data, size_t length);
void console_flush(void);
// Writes a message of the layer (its text ending the line) on a line of its
// own; a line it breaks into is begun again after it.
void console_write_own_line(const char *text, size_t length);
// Writes the current line again from its start, as the program wrote it
// since its last LF, and flushes: after a stop the screen shows where the
// program stands.
void console_show_line_again(void);
// QUELM_PROGRESS: 1 (on, as it starts) lets dos_progress_wanted answer 1
// on a terminal, 0 (off) never.
extern int host_progress_setting;
// Reads QUELM_PROGRESS (nullptr or "" when unset: on) into *on; 1 when it
// is usable, else 0 with the line naming the variable and the fault.
int settings_parse_progress(const char *value, int *on, char *error,
                            size_t error_size);

void printer_setup(const char *sink);
void printer_write(const void *data, size_t length);
void printer_flush(void);
void printer_close(void);
// printer_close for an ending program (1): nothing waits on the command.
void printer_finish(int ending);
// The length of the regular file open as fd when it is the printer sink's
// own file, else -1: a handle that reads the listing being printed reads
// only what was there when it was opened, or it would read its own
// output for ever.
long long printer_sink_length(int fd);

// Escape sequence after ESC at s[0]: the scan code (>0) with *used bytes;
// 0 for a whole unknown sequence of *used bytes; -1 when more bytes are
// needed; -2 when the ESC starts no sequence (a lone ESC, *used = 1).
int escape_sequence(const unsigned char *s, int n, int *used);

void terminal_setup(void);
// Reads what has been typed, without waiting: a ctrl-C among it, or the end
// of input, ends the program; other keys stay queued.
void terminal_check_break(void);
// A step of long work of the host (a file read or written, a piece of a
// kernel copy): once the work has gone on for about 50 ms since the
// program last looked at the input, the input is looked at as
// terminal_check_break does, and again every 50 ms or so.
void terminal_watch_break(void);
// The signals whose default action ends the process and that come from
// outside it (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, XCPU,
// IO, PWR, the real-time ones), which the terminal catches.
void host_ending_signals(sigset_t *set);
// What the file services hold while a file is made and noted: the ending
// signals and the crash signals that may as well be sent from outside
// (ABRT, SYS, TRAP), so that no handler meets a file it does not know of.
void host_held_signals(sigset_t *set);
// 1 while standard input may bring keys that there is room for: a wait
// beside the printer watches it only then, or it would wake at once for
// ever after the end of input.
int terminal_input_watchable(void);
void terminal_restore(void);
// Ends the program after ctrl-C, the end of input or a dead console:
// unfinished files deleted, terminal restored.
[[noreturn]] void host_abnormal_end(int code, int show_ctrl_c);

// ---- heap ----------------------------------------------------------------

void heap_set_limit(unsigned long long bytes);
unsigned long long heap_in_use(void);

// ---- the parts of files.cpp that dos_move (move.cpp) uses ---------------

// Takes a file's path apart: its directory open in *dirfd and its DOS
// name.  0, 1 for a device (nothing left open), or -error; bad_name is the
// error of a malformed file name.
int file_place(const char *path, int *dirfd, char name[13], int bad_name);
// Renames the entry old_dos of the directory open as old_dirfd to new_dos
// of new_dirfd, never replacing, the new host name made as a rename makes
// it (a hidden one refused); a directory only within its own directory.
// 0, or -error (17 across file systems).
int rename_between(int old_dirfd, const char *old_dos, int new_dirfd,
                   const char *new_dos);
