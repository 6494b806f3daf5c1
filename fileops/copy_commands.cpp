// STUB: placeholder until this part is built.
#include "fileops/fileops.h"

int copy_current(int index, int ask_overwrite, char prefix) { (void)index; (void)ask_overwrite; (void)prefix; return 0; }
int mass_copy(int ask_overwrite) { (void)ask_overwrite; return 0; }
int read_target_directory(const char *prompt, char *buffer, int *verify) { (void)prompt; (void)buffer; (void)verify; return 0; }
int strip_verify_suffix(char *text) { (void)text; return 0; }
