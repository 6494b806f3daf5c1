// The DOS services QUELM is written against.
//
// Everything above this file speaks DOS: drives and 8.3 names, handles,
// error codes, the find data block.  On Linux the services are supplied by
// dosio/host/ (a small emulation of MS-DOS 5 over host directories and the
// terminal); the test suite links a fake DOS in their place.
//
// Results: a negative value is minus the DOS error code; zero or more is
// success (a handle, a byte count, a drive count, 0).
#pragma once

#include <cstddef>
#include <cstdint>

// DOS error codes that callers look at.
enum {
    DOS_ERR_FILE_NOT_FOUND = 2,
    DOS_ERR_PATH_NOT_FOUND = 3,
    DOS_ERR_ACCESS_DENIED = 5,
    DOS_ERR_INVALID_HANDLE = 6,
    DOS_ERR_INVALID_DRIVE = 15,
    DOS_ERR_NOT_SAME_DEVICE = 17,
    DOS_ERR_NO_MORE_FILES = 18,
};

// Attribute bits.
enum {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// Predefined handles.
enum {
    DOS_STDIN = 0,
    DOS_STDOUT = 1,
    DOS_STDERR = 2,
    DOS_STDPRN = 4,
};

// The find data block of find first / find next.  The first 21 bytes belong
// to the search in progress; the rest describe the file found.  The size is
// the file's true size: DOS kept a 32-bit word here, but a Linux file may
// be larger than 4 GiB, and a size cut or wrapped would make every figure
// the program shows from it wrong.  It is signed, as the host's file sizes
// and offsets are, so that sizes, their differences and the totals made of
// them are figured in one kind of number.
struct dos_find_data {
    unsigned char reserved[21];
    unsigned char attribute;
    uint16_t time;
    uint16_t date;
    int64_t size;
    char name[13];
};

// 02h, 05h: one character to the console / the printer.
void dos_char_out(int c);
void dos_printer_out(int c);
// 08h: the next key, 0..255, waiting for it, without echo.
int dos_key_no_echo(void);
// 0Ah: buffered line input.  buffer[0] holds the capacity (CR included);
// on return buffer[1] holds the count and the text follows from buffer[2],
// ended by CR.
void dos_line_input(char *buffer);
// 0Bh: non-zero while a key waits; never blocks.
int dos_input_status(void);
// Not a DOS service: the number of polls after the last one that are sure
// to answer "no key" without looking at the keyboard (a poll looks at most
// once a millisecond), handed over to the caller, who may count them off
// itself instead of calling dos_input_status for each: a display that
// polls after every byte saves a call per byte.  0 when every poll looks.
// Valid only until the program next reads a key.
int dos_input_idle_polls(void);
// 0Eh: select a drive (0 = A); answers the number of logical drives.
int dos_select_drive(int drive);
// 19h: the default drive, 0 = A.
int dos_get_drive(void);
// 1Ah: the block that find first / find next fill.
void dos_set_dta(dos_find_data *dta);
// 30h: AL major version (0 for 1.x), AH minor version.
int dos_get_version(void);
// 36h: free space of drive (0 = default, 1 = A).  *sectors_per_cluster is
// FFFFh for an invalid drive.
void dos_free_space(int drive, unsigned *sectors_per_cluster,
                    unsigned *free_clusters, unsigned *bytes_per_sector);
// Not a DOS service: the bytes of drive (0 = default, 1 = A) that are free
// for the user, whole, into *bytes.  36h answers in 16-bit cluster counts
// and so cannot tell of more than 2 GiB; this answers what the medium
// really holds.  0, or -15 (with *bytes 0) for a drive without a medium
// (or one whose medium does not answer).
int dos_free_bytes(int drive, int64_t *bytes);
// 3Bh: change a drive's current directory; 0 or -error.
int dos_chdir(const char *path);
// 3Ch: create or empty a file; handle or -error.
int dos_create(const char *name, int attribute);
// 3Dh: open a file (mode 0: read); handle or -error.
int dos_open(const char *name, int mode);
// 3Eh: close a handle; 0 or -error.
int dos_close(int handle);
// 3Fh, 40h: bytes moved (a short count when a disk is full) or -error.
int dos_read(int handle, void *buffer, unsigned count);
int dos_write(int handle, const void *buffer, unsigned count);
// Not a DOS service: the holes of a file open for reading, which read as
// zero bytes, so that a reader can count them instead of reading them.
// From the handle's place: *zeros the bytes of a hole that come first (0
// when data is there), *data the bytes of data after them up to the next
// hole or the end of the file (0 when a hole reaches the end); the place
// moves past the zeros, to the data.  A handle whose holes the host cannot
// tell (a device, a file system without holes, a place at or past the
// end) answers 0 zeros and INT64_MAX bytes of data and stays where it is;
// the reads still find the end.  0 or -error.
int dos_next_data(int handle, int64_t *zeros, int64_t *data);
// 41h: delete a file; 0 or -error.
int dos_delete(const char *name);
// Not a DOS service: the user erases this file (D, E).  With QUELM_TRASH=on
// it is moved into the desktop's trash on its own file system, from where
// trash tools can bring it back, else it is deleted as dos_delete does.
// dos_delete's refusals come first; a file that cannot go to the trash
// stays and the answer is an error (5).  The program's own clean-ups
// (temporaries, unfinished lists) use dos_delete.  0 or -error.
int dos_discard(const char *name);
// 47h: a drive's current directory (1 = A) into a 64-byte area: the path
// below the root, no drive, no leading '\'; 0 or -error.
int dos_get_current_dir(int drive, char *area);
// 4Ch: end the program.
[[noreturn]] void dos_exit(int code);
// 4Eh, 4Fh: directory search into the block given to dos_set_dta; 0 or -error.
int dos_find_first(const char *filespec, int attributes);
int dos_find_next(void);
// Not a DOS service: the next find first will be followed by at most
// entries - 1 find nexts, so the host need examine only that many matches
// (0: no limit).  What is handed out is what a full search would give.
void dos_find_limit(int entries);
// 56h: rename within a drive; never replaces; 0 or -error.
int dos_rename(const char *old_name, const char *new_name);
// Not a DOS service: a file moved to another directory in one rename,
// which may cross drive letters but never Linux file systems (error 17
// then, for the caller to copy instead) and never replaces (error 5 when
// new_name designates any entry).  The new host name is made as a rename
// makes it: under the file's own DOS name it keeps the file's Linux name;
// a hidden host name is refused (5), as is a hidden, system or directory
// entry.  The file keeps its bytes, times, permissions and links.  0 or
// -error.
int dos_move(const char *old_name, const char *new_name);
// 5700h, 5701h: a file's time and date words; 0 or -error.  A copy given
// its source's words (dos_copy_source) takes the source's own time, which
// words cannot hold to the second.
int dos_get_file_time(int handle, uint16_t *time, uint16_t *date);
int dos_set_file_time(int handle, uint16_t time, uint16_t date);
// 68h: commit a file's data to the medium, so that a read-back sees what is
// really stored there and not the cache; 0 or -error.
int dos_commit_file(int handle);
// Not DOS services: a file replaced in one step, so that a copy that fails
// never loses the file it was to replace.
// dos_create_temp checks that name could be created (as dos_create would:
// its directory exists, an old file of that name is no read-only file and
// is the one the name was made for) without touching it, notes which file
// that old one is (or that there is none), and makes a new file beside it
// that no search shows, for the program alone (where the host can, one no
// directory entry holds until it is placed); its DOS path goes to temp.
// Opening or deleting temp reaches that file only: another entry put under
// its name is refused (error 5).  A device name opens the device, and temp
// is the name itself.  Handle or -error.
int dos_create_temp(const char *name, char *temp, size_t size);
// Not a DOS service: the file open as out is a copy of the file open as in,
// said once, as the copy begins (right after dos_create_temp or dos_create
// made it).  What the host learns of in:
// - A temporary file takes in's permission bits, less the umask (never a
//   set-ID bit), as it is closed; without this call it gets those of a
//   new file.  A new file it becomes is named after in, as the host names
//   files: under in's own DOS name it keeps in's host name.
// - out takes in's own time when it is given in's date and time words
//   (dos_set_file_time), which words cannot hold to the second.
// - What the program reads from in goes unchanged to out, at the same
//   offsets, each write the bytes of the reads before it, until either
//   handle is closed (or committed, or its time asked or set), so that the
//   host may move the bytes in its own way.  need_bytes 0: the program
//   does not look at what it reads, and the host may leave its buffer
//   alone, the kernel copying ahead in large pieces; the counts of every
//   read and write, the end of the file, a read error and the short write
//   of a full disk stay as the program would have seen them.  need_bytes
//   1: the reads are real, and the writes may be written behind in large
//   pieces; a failure among them is answered by a later write, the commit
//   or the close.  Either way a hole of in stays a hole in a copy that had
//   no bytes past its place.  Devices and files the host cannot pair are
//   left as they are.
// Whether out would be in itself is the caller's to ask before (by path,
// dos_same_file), since a copy onto itself must be refused before it is
// made.  0 or -error.
int dos_copy_source(int in, int out, int need_bytes);
// Not a DOS service: with in and out paired by dos_copy_source, whole
// blocks of block bytes that the program would read from in and write to
// out next, up to most bytes, moved at once without its buffer: with
// need_bytes 0, bytes the host has copied already (after at most one more
// piece of its own copy, so that the program polls its keys as often as it
// would between blocks); with need_bytes 1, only a hole of in, zeros by
// the file system's definition, which stays a hole in a copy that had no
// bytes past its place.  Both places move on, and the copy's length, the
// end of in and every failure stay as that many reads and writes would
// have left them; the program reads and writes the last piece of a block
// itself.  The bytes passed (a multiple of block), 0 where the program
// reads and writes on its own next.
int64_t dos_copy_pass(int in, int out, unsigned block, int64_t most);
// Not a DOS service: whole blocks of block bytes, up to most, from the
// place of the file open as handle on that its file system holds as a hole
// (zeros, read from no medium), passed as reads of them would pass them.
// The bytes passed (a multiple of block), 0 where data or the end follows,
// where the file system cannot tell, for a device and for a handle paired
// by dos_copy_source.
int64_t dos_skip_hole(int handle, unsigned block, int64_t most);
// The finished temporary file takes name's place in one step, replacing the
// old file that dos_create_temp found there and nothing else; until then
// the old file stays as it was.  A destination that changed meanwhile (a
// file that appeared, an old one gone or swapped for another) is left as
// it is and the call fails, as it does when the temporary's name no longer
// holds the file made.  0 or -error (the checks of dos_create_temp, made
// again); after a failure the temporary is still there, for the caller to
// delete.
int dos_replace(const char *temp, const char *name);
// Whether two DOS paths name one and the same file (or directory), however
// they reach it: another drive letter over the same directory, '.' or '..'
// in the path, a link.  1 same; 0 different, or unknown when either path
// does not resolve.  The copy commands use it so that a file is never
// copied onto itself.
int dos_same_file(const char *a, const char *b);
// Not a DOS service: what a copy must know of its destination name before
// it makes anything, asked of the host in one service where DOS would be
// asked three times: each answer is what that service would give now.
// same: name reaches the same file as source (dos_same_file); hidden: a
// search for name with the hidden attribute finds a hidden file (then
// nothing more is asked); exists: name holds a file, opened for reading,
// or, where the open is refused for another reason than a missing file or
// path, found by a search with attributes; date and time are that file's.
// Only same is asked when it holds.  A name with a wildcard is none of
// them (the caller refuses it first).  The search block given to
// dos_set_dta is the host's own afterwards: set one before the next
// search.
struct dos_output_facts {
    int same;
    int hidden;
    int exists;
    uint16_t date;
    uint16_t time;
};
void dos_output_facts_of(const char *source, const char *name, int attributes,
                         dos_output_facts *out);
// Not a DOS service: the host's own name of the file a DOS path reaches,
// when its DOS name is an alias, made fit for the console (no control
// bytes; UTF-8 as it is under a UTF-8 locale, any other byte outside
// printable ASCII as \xNN).  1 with out filled, 0 when the DOS name is the
// file's own or reaches nothing.
int dos_host_name(const char *path, char *out, size_t size);
enum { HOST_NAME_SHOWN = 4 * 255 + 1 };   // room for any name shown
// Not DOS services: what a figure of how far long work has come needs.
// dos_progress_wanted: 1 when such figures are wanted, the console being a
// person's terminal (QUELM_PROGRESS not off); 0 on a pipe or a file, whose
// reader gets the program's text and nothing else.
int dos_progress_wanted(void);
// A clock in milliseconds from some fixed moment, never going back.
unsigned long long dos_clock_ms(void);
// The console's text written so far reaches the screen now.  DOS writes it
// at once; a host that buffers it sends it before any long step, so that a
// person sees what the program is doing while it does it.
void dos_console_flush(void);
// 48h, 49h: memory from the program's heap.  nullptr when the block would
// pass the heap limit.
void *dos_allocate(size_t bytes);
void dos_release(void *block);
