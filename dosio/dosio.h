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
