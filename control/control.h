// Program control: start-up and the program settings, the command loop,
// the status header and help pages, the settings menu.
#pragma once

#include <cstdint>

// ---- settings owned by start-up ------------------------------------------

extern int16_t printer_armed;
extern int16_t menu_display;
extern int16_t path_display;
extern int16_t ctrlz_processing;
extern char sort_order;
extern int16_t dos_version;
extern char drive_letters[16];
extern char current_drive[3];
extern char startup_drive[3];
extern char file_spec[80];
// console_output and printer_echo live with the output layer (dosio.h).

enum { FILE_SPEC_SIZE = 80 };

// The program: argc/argv as the system gives them.  Ends through dos_exit.
[[noreturn]] void quelm_main(int argc, char **argv);
void set_default_settings(void);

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
