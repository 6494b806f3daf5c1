// The QUELM_PROGRESS setting: read at the start, asked by the program
// through dos_progress_wanted.
#pragma once

#include <cstddef>

// 1 (on, as it starts) lets dos_progress_wanted answer 1 on a terminal, 0
// (off) never.
extern int host_progress_setting;
// Reads QUELM_PROGRESS (nullptr or "" when unset: on) into *on; 1 when it
// is usable, else 0 with the line naming the variable and the fault.
int settings_parse_progress(const char *value, int *on, char *error,
                            size_t error_size);
