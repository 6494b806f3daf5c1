// STUB: placeholder until this part is built.
#include "inspect/inspect.h"

uint16_t crc_update(const unsigned char *buffer, int count, uint16_t crc) { (void)buffer; (void)count; return crc; }
int crc_current(int index) { (void)index; return 0; }
void crc_list(char prefix) { (void)prefix; }
