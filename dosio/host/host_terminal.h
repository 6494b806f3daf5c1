// The terminal: keys, ctrl-C and the end of input, the ending signals.
#pragma once

#include <csignal>

// Escape sequence after ESC at s[0]: the scan code (>0) with *used bytes;
// 0 for a whole unknown sequence of *used bytes; -1 when more bytes are
// needed; -2 when the ESC starts no sequence (a lone ESC, *used = 1).
int escape_sequence(const unsigned char *s, int n, int *used);

void terminal_setup(void);
// Reads what has been typed, without waiting: a ctrl-C among it, or the end
// of input, ends the program; other keys stay queued.
void terminal_check_break(void);
// A step of long work of the host (a file read or written, a piece of a
// kernel copy): once the work has gone on for about 50 ms since the
// program last looked at the input, the input is looked at as
// terminal_check_break does, and again every 50 ms or so.
void terminal_watch_break(void);
// The signals whose default action ends the process and that come from
// outside it (HUP, INT, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, XCPU,
// IO, PWR, the real-time ones), which the terminal catches.
void host_ending_signals(sigset_t *set);
// What the file services hold while a file is made and noted: the ending
// signals and the crash signals that may as well be sent from outside
// (ABRT, SYS, TRAP), so that no handler meets a file it does not know of.
void host_held_signals(sigset_t *set);
// 1 while standard input may bring keys that there is room for: a wait
// beside the printer watches it only then, or it would wake at once for
// ever after the end of input.
int terminal_input_watchable(void);
void terminal_restore(void);
// Ends the program after ctrl-C, the end of input or a dead console:
// unfinished files deleted, terminal restored.
[[noreturn]] void host_abnormal_end(int code, int show_ctrl_c);
