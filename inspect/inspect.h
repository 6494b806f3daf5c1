// File inspection: the CRC, the text viewer, the hex dump.
#pragma once

#include <cstdint>

// The heap buffer of one copy or one CRC computation.
enum { FILE_BUFFER_SIZE = 20480 };

uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc);
int crc_current(int index);
void crc_list(char prefix);

void view_file(int index, char prefix);
void hex_dump(int index, char prefix);
