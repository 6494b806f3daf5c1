// The printer: PRN and LPT1 written to the sink of QUELM_PRINTER.
#pragma once

#include <cstddef>

void printer_setup(const char *sink);
void printer_write(const void *data, size_t length);
void printer_flush(void);
void printer_close(void);
// printer_close for an ending program (1): nothing waits on the command.
void printer_finish(int ending);
// The length of a regular file, as fstat answered for it as it was just
// opened (file; own is what lstat answered for its entry host), when it is
// the printer sink's own file, else -1: a handle that reads the listing
// being printed reads only what was there when it was opened, or it would
// read its own output for ever.  The open sink is known by its descriptor;
// a sink not open yet is looked at only for a name that could reach it.
struct stat;
long long printer_sink_length(const char *host, const struct stat *own,
                              const struct stat *file);
