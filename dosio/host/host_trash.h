// The trash that D and E may send files to (trash.cpp).
#pragma once

#include <cstddef>

// Reads QUELM_TRASH (nullptr or "" when unset): "on" sends what dos_discard
// is given to the trash, "off" has it unlinked.  1, or 0 with one line (no
// newline) naming the variable and the fault in error.
int trash_configure(const char *value, char *error, size_t size);
int trash_enabled(void);
