// STUB: placeholder until this part is built.
#include "fileops/fileops.h"

int delete_current(int16_t *cursor) { (void)cursor; return 0; }
int erase_files(int16_t *cursor) { (void)cursor; return 0; }
