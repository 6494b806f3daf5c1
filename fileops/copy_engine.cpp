// STUB: placeholder until this part is built.
#include "fileops/fileops.h"

int copy_file(const char *source, const char *destination, int ask_overwrite, int verify) { (void)source; (void)destination; (void)ask_overwrite; (void)verify; return 0; }
