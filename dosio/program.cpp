// The program-wide values, at their defaults; start-up sets them.
#include "dosio/program.h"

int16_t printer_armed = 0;
int16_t printer_echo = 0;
int16_t console_output = 1;
int16_t menu_display = 1;
int16_t path_display = 1;
int16_t ctrlz_processing = 1;
char sort_order = 'n';
int16_t dos_version = 5;
char drive_letters[16];
char current_drive[3];
char startup_drive[3];
char file_spec[DOS_PATH_SIZE];
