// STUB: placeholder until this part is built.
#include "control/control.h"

void command_loop(char *spec) { (void)spec; }
void direction_banner(void) {}
void advance_cursor(int16_t *cursor) { (void)cursor; }
void reset_tags(int16_t *cursor) { *cursor = 0; }
char last_command = ' ';
char direction = 'f';
