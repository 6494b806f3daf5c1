// Program control: start-up and the program settings, the command loop,
// the status header and help pages, the settings menu.
//
// Results: an operation answers 1 when it was done and 0 when it failed or
// was abandoned, as everywhere in the program.
#pragma once

#include <cstdint>

#include "dosio/program.h"

// The program: argc/argv as the system gives them.  Ends through dos_exit.
[[noreturn]] void quelm_main(int argc, char **argv);
void set_default_settings(void);
// A drive letter alone, or with its colon, stands for all files of that
// drive: "b" becomes "b:" and then "b:*.*", within size bytes.
void complete_spec(char *text, int size);

// ---- L and the reload it shares with Z -----------------------------------

int log_new_spec(char *filespec);
// Frees the catalogue and loads filespec in its place, sorted and shown.
void reload_catalogue(char *filespec);

// ---- command loop ----------------------------------------------------------

extern char last_command;
extern char direction;

void command_loop(char *filespec);
void direction_banner(void);
void advance_cursor(int16_t *cursor);
void reset_tags(int16_t *cursor);
// Called after every key the loop has handled, with the cursor then in
// effect; null in the program.  Lets a test check the loop's invariants.
extern void (*loop_key_hook)(int16_t cursor);

// ---- status header and help pages ------------------------------------------

void show_header(char page, int16_t show_page);
void help_main_page(void);
void help_minus_page(void);
void help_plus_page(void);
void credits_page(void);
void help_settings_page(void);

// ---- settings menu -------------------------------------------------------

void settings_menu(void);
