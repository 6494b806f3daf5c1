// The command loop's own state, which the program keeps inside
// control/loop.cpp (no header of the program exports it), declared for the
// tests that look at the loop from outside: between two keys, from the
// fake's prompt hook (fake_on_prompt), or once a session has ended.
#pragma once

#include <cstdint>

extern int16_t loop_cursor;    // the entry the loop is on, 0 when there is none
extern char last_command;      // the last key the loop dispatched
extern char direction;         // 'f' or 'b': the way its banner last said
