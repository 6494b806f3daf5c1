// The values the whole program shares: its settings and the state of the
// catalogue's drive.  Start-up sets them; every layer may read them.  This
// header depends on nothing and declares nothing else, so any folder can
// include it without looking up at the code that runs the program.
#pragma once

#include <cstdint>

// Every DOS path the program builds or reads in, the file specification
// and every typed line among them: 79 characters and the NUL.
enum { DOS_PATH_SIZE = 80 };

extern int16_t printer_armed;     // '@' given for the command in progress
extern int16_t printer_echo;      // that command is echoing to the printer
extern int16_t console_output;
extern int16_t menu_display;
extern int16_t path_display;
extern int16_t ctrlz_processing;
extern char sort_order;
extern int16_t dos_version;
extern char drive_letters[16];
extern char current_drive[3];
extern char startup_drive[3];
extern char file_spec[DOS_PATH_SIZE];
