// Program control: start-up and the program settings, the command table
// and the command loop, the status header and help pages, the settings
// menu.
//
// Results: an operation answers 1 when it was done and 0 when it failed or
// was abandoned, as everywhere in the program.  The *_command operations
// are the keys' operations of the command table and answer THEN_ flags
// (dosio/command.h).
#pragma once

#include <cstdint>

#include "dosio/command.h"
#include "dosio/program.h"

// The program: argc/argv as the system gives them.  Ends through dos_exit.
[[noreturn]] void quelm_main(int argc, char **argv);
// The text that --help or --version asks for, when it is the one argument;
// null otherwise.  Asked before the host starts, so that neither a setting
// nor the terminal is touched and a broken setting cannot hide the help.
const char *command_line_answer(int argc, char **argv);
// The version shown in the banner, on the credits page and by --version.
extern const char quelm_version[];
// A drive letter alone, or with its colon, stands for all files of that
// drive: "b" becomes "b:" and then "b:*.*", within size bytes.
void complete_spec(char *text, int size);

// ---- L and the reload it shares with Z -----------------------------------

int log_new_spec(char *filespec);
// Frees the catalogue and loads filespec in its place, sorted and shown.
void reload_catalogue(char *filespec);

// ---- command loop and the command table -----------------------------------

void command_loop(char *filespec);

// One key of the command table (control/commands.cpp).
struct command_row {
    int key;                     // lower-cased
    const char *prefixes;        // the prefixes it takes, ' ' for none
    const char *entry_prefixes;  // those with which it acts on the current entry
    int reads_on;                // the loop reads the next key at once
    command_operation operation; // null: nothing to do
};

// The row of a key, or null for a key that is no command.
const command_row *find_command(int key);

// The keys of the loop itself: the prefixes, '@', space and CR, B, X.
int prefix_command(command_args *args);
int printer_command(command_args *args);
int step_command(command_args *args);
int back_command(command_args *args);
int exit_command(command_args *args);
// L and Z, which replace the catalogue.
int log_command(command_args *args);
int change_dir_command(command_args *args);
// ?, / and =.
int help_command(command_args *args);
int settings_command(command_args *args);

// ---- status header and help pages ------------------------------------------

void show_header(char page, int16_t show_page);

// ---- settings menu -------------------------------------------------------

void settings_menu(void);
