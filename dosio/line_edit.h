// DOS buffered line input (service 0Ah) over any source of keys, so that the
// host layer and the test fake edit lines alike.
#pragma once

// buffer[0]: capacity with the CR.  Fills buffer[1] (count) and the text
// from buffer[2], ended by CR.  next_key gives translated keys (function
// keys as 00h and a scan code); echo shows one character.  lf_ends: LF ends
// the line as CR does (input from a pipe).  utf8: the echo lands on a
// terminal that shows a UTF-8 sequence as one character, so BS takes such
// a sequence back whole and the line stays what the screen shows.
void line_edit(char *buffer, int (*next_key)(void), void (*echo)(int c),
               int lf_ends, int utf8 = 0);
