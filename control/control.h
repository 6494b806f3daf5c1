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

void command_loop(char *filespec);

// ---- status header and help pages ------------------------------------------

void show_header(char page, int16_t show_page);

// ---- settings menu -------------------------------------------------------

void settings_menu(void);
