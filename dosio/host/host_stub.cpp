// STUB: placeholder until the host layer is built.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host.h"

// Answers the DOS calls with fixed results and keeps no state between them. Only console output,
// key input, exit and memory reach the system; calls that take a file name or path fail with a
// negative number, while close, commit and the file time calls report success.
void host_start(void) {}
void dos_char_out(int c) { char ch = (char)c; (void)!write(1, &ch, 1); }
void dos_printer_out(int c) { (void)c; }
// Waits for one byte; end of input or a read error ends the process instead of returning. Being
// unsigned, byte 0xFF comes back as 255, not -1.
int dos_key_no_echo(void) { unsigned char c; if (read(0, &c, 1) != 1) std::exit(130); return c; }
// Answers an empty line: length 0, then the carriage return. The buffer needs three bytes, and
// buffer[0] stays untouched.
void dos_line_input(char *buffer) { buffer[1] = 0; buffer[2] = '\r'; }
int dos_input_status(void) { return 0; }
int dos_select_drive(int drive) { (void)drive; return 3; }
int dos_get_drive(void) { return 2; }
void dos_set_dta(dos_find_data *dta) { (void)dta; }
int dos_get_version(void) { return 5; }
void dos_free_space(int drive, unsigned *spc, unsigned *fc, unsigned *bps) { (void)drive; *spc = 0xFFFF; *fc = 0; *bps = 0; }
int dos_chdir(const char *path) { (void)path; return -3; }
int dos_create(const char *name, int attribute) { (void)name; (void)attribute; return -5; }
int dos_open(const char *name, int mode) { (void)name; (void)mode; return -2; }
int dos_close(int handle) { (void)handle; return 0; }
int dos_read(int handle, void *buffer, unsigned count) { (void)handle; (void)buffer; (void)count; return -6; }
// Handle 1 passes on what write returns, possibly short or -1; other handles drop the bytes and
// report the full count.
int dos_write(int handle, const void *buffer, unsigned count) { if (handle == 1) return (int)write(1, buffer, count); return (int)count; }
int dos_delete(const char *name) { (void)name; return -2; }
int dos_get_current_dir(int drive, char *area) { (void)drive; area[0] = 0; return 0; }
void dos_exit(int code) { std::exit(code); }
int dos_find_first(const char *spec, int attributes) { (void)spec; (void)attributes; return -18; }
int dos_find_next(void) { return -18; }
int dos_rename(const char *o, const char *n) { (void)o; (void)n; return -5; }
int dos_get_file_time(int handle, uint16_t *time, uint16_t *date) { (void)handle; *time = 0; *date = 0; return 0; }
int dos_set_file_time(int handle, uint16_t time, uint16_t date) { (void)handle; (void)time; (void)date; return 0; }
int dos_commit_file(int handle) { (void)handle; return 0; }
void *dos_allocate(size_t bytes) { return std::malloc(bytes); }
void dos_release(void *block) { std::free(block); }
