// What the command loop and the commands of every folder agree on: what
// the loop hands the operation of a key and what the operation answers.
// The table of keys is in control/commands.cpp; each command's operation
// lives with the code it runs and is declared in that folder's header.
// This header depends on nothing, so any folder can include it.
#pragma once

#include <cstdint>

// The loop's state as one command sees it.
struct command_args {
    int key;            // the key, lower-cased (BS already read as 'b')
    int16_t *cursor;    // the current entry; an operation may move it
    char prefix;        // ' ', '-', '+' or '~'; a prefix key sets it
    char *filespec;     // the catalogue's file specification (L, Z)
};

// What the loop does once the operation has returned: any of these or'ed
// together, or 0 for nothing more.  The cursor and the stepping direction
// belong to the loop, so a command asks for these rather than doing them.
enum {
    THEN_ADVANCE = 1,     // step on to the next entry (space, T, U, N)
    THEN_FORWARD = 2,     // the direction is forward again, without a banner
    THEN_NEW_CATALOGUE = 4,   // tag totals 0, cursor 0, direction forward
    THEN_EXIT = 8,        // X: the loop returns
};

// The operation of one key: it prints the command's echo (its upper-case
// letter and ']', which fill the prompt's bracket pair) and the rest of
// its output, and answers THEN_ flags.
typedef int (*command_operation)(command_args *args);
