// STUB: placeholder until this part is built.
#include "entries/entries.h"

void list_entries(char prefix) { (void)prefix; }
void output_list(char prefix) { (void)prefix; }
