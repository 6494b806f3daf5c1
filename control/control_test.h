// What control/ exports for the tests alone: the settings' defaults, which
// the fake DOS restores between tests, and the command loop's own state,
// which the tests look at between two keys, from the fake's prompt hook
// (fake_on_prompt), or once a session has ended.  Only tests include this
// header; the program keeps these to start-up and control/loop.cpp.
#pragma once

#include <cstdint>

#include "control/control.h"

// The program settings as they are before the options are read.
void set_default_settings(void);

extern int16_t loop_cursor;    // the entry the loop is on, 0 when there is none
extern char last_command;      // the last key the loop dispatched
extern char direction;         // 'f' or 'b': the way its banner last said
