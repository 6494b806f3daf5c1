// The Linux host of the DOS services.
#pragma once

// Reads the QUELM_* settings, sets up the drives, the heap limit, the
// terminal and the signal handling.  A setting that cannot be used ends the
// program here (exit code 1, or 2 for a heap too small to start).
void host_start(void);

// Writes text to standard output as it stands and ends the program: exit
// code 0 when all of it was written, 1 otherwise.  For --help and
// --version, before host_start, so that no setting is read and the
// terminal is left alone.
[[noreturn]] void host_answer_and_exit(const char *text);
