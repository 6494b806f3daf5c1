// File inspection: the CRC, the text viewer, the hex dump.
//
// Results: crc_current answers 1 when the CRC was shown and 0 when it
// could not be taken (it has said why); the viewer and the hex dump tell
// the user themselves and answer nothing.  begin_display (inspect_io.h)
// answers a handle or -1, as the file helpers do.  The *_command operations
// are the keys' operations of the command table and answer THEN_ flags
// (dosio/command.h).
#pragma once

#include <cstdint>

#include "dosio/command.h"

// The heap buffer of one copy or one CRC computation.
enum { FILE_BUFFER_SIZE = 20480 };

uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc);
// The CRC after count zero bytes (a hole of a sparse file), as crc_update
// would give it over them, in at most 63 steps whatever the count.
uint16_t crc_zeros(int64_t count, uint16_t crc);
int crc_current(int index);
void crc_list(char prefix);

void view_file(int index, char prefix);
void hex_dump(int index, char prefix);

// N (the CRC of the current file, then a step on), -N and +N (the CRC
// list), V and H.
int crc_command(command_args *args);
int view_command(command_args *args);
int hex_dump_command(command_args *args);
