// The console: what the program writes to the screen.
#pragma once

#include <cstddef>

void console_write(const void *data, size_t length);
void console_flush(void);
// Writes a message of the layer (its text ending the line) on a line of its
// own; a line it breaks into is begun again after it.
void console_write_own_line(const char *text, size_t length);
// Writes the current line again from its start, as the program wrote it
// since its last LF, and flushes: after a stop the screen shows where the
// program stands.
void console_show_line_again(void);
