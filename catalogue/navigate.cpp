// STUB: placeholder until this part is built.
#include "catalogue/catalogue.h"

int jump_to_name(int16_t *cursor) { (void)cursor; return 0; }
int log_new_spec(char *spec) { (void)spec; return 0; }
int change_directory(void) { return 0; }
void show_free_space(void) {}
