// The Linux host of the DOS services.
#pragma once

// Reads the QUELM_* settings, sets up the drives, the heap limit, the
// terminal and the signal handling.  A setting that cannot be used ends the
// program here (exit code 1, or 2 for a heap too small to start).
void host_start(void);
