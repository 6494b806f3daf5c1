// The program's own layer over the DOS services: silent file helpers,
// console and printer output with number formatting, keys, lines, questions
// and paging.
//
// Results: the file helpers are silent, the caller tells the user, and they
// answer 0 for done and -1 for failed, or, where they give something back,
// the handle or byte count for done and -1 for failed; no DOS error code
// passes through them.  The keyboard answers the key read (read_key,
// ask_key), whether one is waiting (key_ready, nonzero) or whether the user
// asked to stop (check_pause, 1).
#pragma once

#include <cstdint>

#include "dosio/dos.h"
#include "dosio/program.h"

// ---- file helpers ------------------------------------------------------

int open_file(const char *name, const char *mode);   // handle or -1
// A new file to take name's place once it is whole (handle or -1), and
// the step that puts it there (0 or -1); temp receives its DOS path.
int create_temp_file(const char *name, char *temp, int size);
int replace_file(const char *temp, const char *name);
// 1 when name is a hidden file.  DOS never creates over one, so a command
// that would ask before replacing it refuses at once instead.
int is_hidden_file(const char *name);
int read_file(int handle, void *buffer, int count);  // bytes, 0 at end, -1
int write_file(int handle, const void *buffer, int count);  // count or -1
int close_file(int handle);                          // 0 or -1
void get_file_time(int handle, uint16_t *date, uint16_t *time);
void set_file_time(int handle, uint16_t date, uint16_t time);
int commit_file(int handle);                         // 0 or -1
int delete_file(const char *name);                   // 0 or -1
int rename_file(const char *old_name, const char *new_name);  // 0 or -1
void get_current_dir(int drive, char *buffer);       // drive 1 = A; 67 bytes
int get_dos_version(void);
int get_drive_count(void);

// The size a file's directory entry gives (a hidden or system file
// included), or 0 when no search finds it (a device, a wildcard).
int64_t listed_file_size(const char *name);

// ---- output ------------------------------------------------------------


enum { OUTPUT_BUFFER_SIZE = 510 };

void print_char(int c);
void printer_char(int c);
void print_string(const char *text);
void print_padded(const char *text, int width, int fill);
// print_string for text that came from outside (an argument): a control
// byte shows as ^X (7Fh as ^?), a byte from 80h as \xNN, so that none can
// reach the terminal as part of a control sequence.
void print_visible(const char *text);
void print_decimal(int16_t value, int width, int fill);
void print_decimal_long(int32_t value, int width, int fill);
// A 64-bit figure (file sizes, their totals, free space), sign and up to
// 19 digits (DECIMAL_TEXT_SIZE bytes with the NUL), right-aligned in width
// columns as print_decimal_long does, but never cut.
enum { DECIMAL_TEXT_SIZE = 21 };
void print_decimal_64(int64_t value, int width, int fill);
void print_hex_long(uint32_t value, int width, int fill);

// ---- keyboard ----------------------------------------------------------

enum {
    KEY_CTRL_Q = 0x11,
    KEY_CTRL_S = 0x13,
    KEY_BS = 0x08,
    KEY_CR = 0x0D,
    KEY_ESC = 0x1B,
    KEY_DEL = 0x7F,
    CHAR_BEL = 0x07,
    CHAR_FF = 0x0C,
};

enum { SCREEN_PAGE_LINES = 22, PRINTER_PAGE_LINES = 60 };

int read_key(void);
int key_ready(void);
// A typed line, its '/' already turned into '\'.
void read_line(char *buffer, int size);
void unify_separators(char *text);
int ask_key(const char *prompt, const char *allowed);
int check_pause(void);
// The page rule of the long listings: counter reached page_length?  Then
// reset it and eject a page (printer armed) or prompt "[More]".
void page_break(int *line_counter, int page_length);
int page_length_for_command(void);

// ---- progress ----------------------------------------------------------

// How far a long step over one file has come (a copy, its read-back, a
// CRC): on a terminal, once the step has run PROGRESS_DELAY_MS, its
// percentage (" 37%") follows the text already on the line, renewed at
// most every PROGRESS_EVERY_MS, and is erased with backspaces and blanks
// when the step ends, so the line reads as it would without it.  It goes
// to the console alone, never to the printer echo.
enum { PROGRESS_DELAY_MS = 2000, PROGRESS_EVERY_MS = 1000 };

struct progress_meter {
    int64_t total;               // bytes the step takes; 0: no figure
    int64_t done;
    unsigned long long due;      // the clock when a figure is next due
    int shown;                   // percentage on the screen, -1 none
};

// Begins a step of total bytes (0 when not known: no figure).  A step of
// known size sends the console's text first, so that what was printed
// before it is seen while it runs; one of unknown size (a copy where no
// figure is wanted, which polls the keyboard) leaves that to the next
// key poll, which sends it within moments, and a mass copy of small files
// does not write the console once for every file.
void progress_start(progress_meter *meter, int64_t total);
// bytes more are done; shows the figure when it is due.
void progress_step(progress_meter *meter, int bytes);
// The step is over: a figure on the screen is erased.
void progress_end(progress_meter *meter);
