// STUB: placeholder until this part is built.
#include "fileops/fileops.h"

int rename_current(int index) { (void)index; return 0; }
int rename_matching(void) { return 0; }
