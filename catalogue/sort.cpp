// STUB: placeholder until this part is built.
#include "catalogue/catalogue.h"

int compare_entries(const void *a, const void *b) { (void)a; (void)b; return 0; }
void sort_catalogue(void) {}
int ask_sort_order(void) { return 0; }
