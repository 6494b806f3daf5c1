// A fake DOS for in-process tests: in-memory drives and files, scripted
// keys, captured console and printer bytes, and one-shot failure switches.
// It defines every dos_* service of dosio/dos.h, so the program's code runs
// on it unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Choices of the fake where a real machine could differ:
// - Handles 5 to 19 are the files (DOS's 20 per process); the 16th open
//   file fails with error 4.  Handles still open when the program ends stay
//   open until fake_reset, so a test can see a leak with fake_open_handles.
// - A file that is created or written takes the clock's date and time
//   (15-Dec-2025 15:30), unless dos_set_file_time follows the last write.
// - Free space is what fake_set_free_clusters says (2048 clusters by
//   default, at most 65535 counted), or fake_set_free_bytes; writes do not
//   use it up.  A full disk is FAKE_SHORT_WRITE.
// - The keyboard has an Enter key: in line input CR ends the line and LF
//   is an ignored control character.
// - dos_release of a block that is not held aborts the test program.
// - dos_create_temp makes a hidden ~TMPnnnn.$$$ beside the destination
//   (FAKE_CREATE fails it too); dos_replace moves it over the destination
//   and clears its hidden bit, only onto the file that dos_create_temp
//   found there (or none): a destination that appeared, was deleted or
//   made anew since fails it with error 5, one written in place does not.
// - dos_copy_source pairs two files until either is closed; a copy of a
//   file with holes (fake_set_sparse) has holes too.  dos_copy_pass passes
//   whole blocks of holes alone, whatever need_bytes was, and
//   dos_skip_hole the holes of a file that has them.

// ---- the machine -----------------------------------------------------------

// Forget everything: no drives, no files, no keys, no output, no switches,
// DOS 5.0, heap limit 655360 with nothing allocated (blocks still held from
// an earlier run are released), program settings at their defaults and an
// empty catalogue.  Call at the start of every test.
void fake_reset(void);

// A drive with an empty root.  The drive count reported is the highest
// drive added; letters below it that were not added are drives without a
// medium.  The first drive added is the default drive until
// fake_set_default_drive says otherwise.
void fake_add_drive(char letter);
void fake_set_default_drive(char letter);
// Drives given one number share a file system, so that dos_move renames
// between them; a drive given none is a file system of its own (dos_move
// within it renames, to any other drive answers error 17).
void fake_set_file_system(char letter, int number);
void fake_set_free_clusters(char letter, unsigned clusters);   // 64 x 512 bytes each
// The free bytes themselves, for media larger than 36h can tell of:
// dos_free_bytes answers them whole, dos_free_space in clusters (at most
// 65535).  fake_set_free_clusters goes back to counting clusters.
void fake_set_free_bytes(char letter, int64_t bytes);
void fake_set_version(int major, int minor);
void fake_set_heap_limit(size_t bytes);
size_t fake_heap_in_use(void);
int fake_blocks_in_use(void);

// Paths are DOS paths with a drive: "C:\\SRC\\FOO.C".  Names are stored in
// upper case; lookups ignore case and blanks, as DOS does.
void fake_mkdir(const char *path);
void fake_add_file(const char *path, const std::string &data,
                   uint16_t date = 0x5A21, uint16_t time = 0x6000,
                   int attributes = 0x20);
void fake_set_current_dir(char letter, const char *dir);   // "SRC" or "" for the root
int fake_exists(const char *path);
std::string fake_file_data(const char *path);
uint16_t fake_file_date(const char *path);
uint16_t fake_file_time(const char *path);
int fake_file_attributes(const char *path);
// The size the directory gives for a file, in place of its data's: a file
// of gigabytes without holding them.  Reads still see the data; creating
// or writing the file makes its data's size count again.
void fake_set_file_size(const char *path, int64_t size);
// The file keeps holes: every FAKE_HOLE_BLOCK bytes at a multiple of it
// that are all zero are a hole, which dos_copy_pass and dos_skip_hole pass
// in whole blocks of a multiple of that size.
enum { FAKE_HOLE_BLOCK = 4096 };
void fake_set_sparse(const char *path);
// Makes ranges (start, length) of a file's data holes, as in a sparse
// file: their bytes become zeros, and dos_next_data tells of them; the
// rest of the file is data.  Without holes dos_next_data answers "all
// data".  Creating or writing the file drops them.
void fake_set_holes(const char *path,
                    const std::vector<std::pair<int64_t, int64_t>> &holes);
// The bytes that dos_read has given from files, and the dos_next_data
// calls on files, since the last reset: a hole counted, not read, is seen
// in the first.
int64_t fake_bytes_read(void);
int fake_next_data_calls(void);
// The host name behind an alias that dos_host_name answers for the file
// (shown as given); none by default.
void fake_set_host_name(const char *path, const char *host);
std::string fake_current_dir(char letter);
// Every file on every drive, one "PATH\n" line each, sorted: for checking
// that nothing else changed.
std::string fake_listing(void);
int fake_open_handles(void);

// ---- keys ------------------------------------------------------------------

// Keys typed ahead are in the keyboard buffer already: the key poll sees
// them.  Keys typed on wait are typed only when the program waits for a key
// (a key read or a line input): the poll does not see them before that.
// Keys typed after n polls become visible to the poll after n more polls of
// an empty buffer.  The script is one queue in the order given.  When it is
// used up, the next read is the end of input: the program ends as on a real
// console at end of input (exit code 130).
void fake_type_ahead(const std::string &keys);
void fake_type_on_wait(const std::string &keys);
void fake_type_after_polls(int polls, const std::string &keys);
size_t fake_keys_left(void);
// Lets dos_input_idle_polls hand over up to most polls that are sure to
// find no key (0, the default, hands over none), so that a display counts
// them off as it does on the host.  The polls handed over count as made,
// so the keys arrive at the same poll either way as long as the display
// counts off all of them before it asks again or reads a key.
void fake_grant_idle_polls(int most);

// Called each time the program waits for a key at the command loop's
// prompt, before the key is typed: a key read while the console ends with
// the prompt "[ ]\b\b" (the settings menu's own excepted) or with the echo
// of a prefix the prompt stays for ("- ]\b\b", "+ ]\b\b", "~ ]\b\b",
// "@ ]\b\b").  No shown text can end so: the viewer drops BS, and the hex
// dump and every name show none.  So it runs before the first key and
// after every key the loop has handled but the X that ends it, the last
// one too when the keys run out, with the loop's state
// (control/control_test.h) as the next key finds it.  Empty for none;
// fake_reset clears it.
void fake_on_prompt(const std::function<void()> &hook);

// Called each time dos_create_temp has made a temporary file, before it
// answers: a test can change the drives there (fake_add_file, the dos_*
// services), as another program would while the file is written.  Empty
// for none; fake_reset clears it.
void fake_on_temp_made(const std::function<void()> &hook);

// Every name that dos_discard (the user's erase) deleted since the last
// reset, "NAME\n" each as the program gave it.  The fake deletes what it is
// given as dos_delete does; deletes through dos_delete are not listed.
std::string fake_discarded(void);

// ---- output ----------------------------------------------------------------

std::string fake_console(void);    // every byte written to the console
std::string fake_printer(void);    // every byte sent to the printer
void fake_clear_output(void);
// dos_write calls to a predefined handle (1 console, 4 printer) since the
// last reset or fake_clear_output: strings go out in one call per device.
int fake_write_calls(int handle);

// What a person has seen of the console: its bytes up to the last time it
// was sent (dos_console_flush, a key read or line input, a key poll), as
// the host buffers it.
std::string fake_console_shown(void);

// ---- progress and the clock ------------------------------------------------

// dos_progress_wanted answers wanted (0 by default: the console is no
// terminal, as under every pipe-fed test).
void fake_set_progress_wanted(int wanted);
// The clock of dos_clock_ms starts at 1000000 ms and stands still unless
// moved: by hand, or by ms at each read of a file (0 by default), so that
// a copy or a CRC of n blocks takes n * ms.
void fake_advance_clock(unsigned long long ms);
void fake_clock_per_read(unsigned long long ms);
unsigned long long fake_clock(void);

// ---- failure switches --------------------------------------------------------

enum fake_op {
    FAKE_OPEN, FAKE_CREATE, FAKE_READ, FAKE_WRITE, FAKE_DELETE,
    FAKE_RENAME, FAKE_ALLOC, FAKE_SHORT_WRITE, FAKE_COMMIT, FAKE_FIND,
    FAKE_REPLACE, FAKE_BAD_WRITE, FAKE_CLOSE,
    FAKE_FLIP_BIT, FAKE_LOSE_BYTE, FAKE_EXTRA_ZERO, FAKE_CUT_WRITE,
    FAKE_CRC_TWIN, FAKE_MOVE, FAKE_OP_COUNT
};
// The bad writes report the whole count written but store the block
// damaged, as a medium that a verification finds wrong does:
// - FAKE_BAD_WRITE: its first byte changed (XOR 55h);
// - FAKE_FLIP_BIT: the lowest bit of its middle byte flipped;
// - FAKE_LOSE_BYTE: its first byte never stored, the file one byte shorter;
// - FAKE_EXTRA_ZERO: a zero byte stored in front of it, one byte longer;
// - FAKE_CUT_WRITE: its first half alone stored, the rest lost;
// - FAKE_CRC_TWIN: its first two bytes changed so that the program's CRC
//   of the file stays the same (a block of at least two bytes).
// A damaged write leaves the file position after what it stored, so
// later writes follow on from there.  FAKE_CLOSE fails the
// close of a file handle, which is closed all the same (data written
// behind that did not reach the medium).
// The call of op after `skip` successful ones fails once (a short write
// writes half the count); error is the DOS error code answered.
void fake_fail(fake_op op, int skip = 0, int error = 5);
// 1 while the switch of op is armed and has not fired yet.
int fake_fail_pending(fake_op op);

// ---- running program code ------------------------------------------------

// Runs the whole program with this command line ("quelm" is added as
// argv[0]) and answers its exit code.
int fake_run(const char *const *args, int count);
int fake_run_line(const std::string &command_tail);   // split at blanks
// Runs any piece of program code; answers -1 when it returned normally, or
// the exit code when it ended the program through dos_exit.
int fake_call(const std::function<void()> &code);
