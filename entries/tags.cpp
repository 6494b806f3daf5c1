// STUB: placeholder until this part is built.
#include "entries/entries.h"

int32_t tagged_bytes;
int32_t tagged_k;
void tag_entry(char mark, int index) { (void)mark; (void)index; }
void print_totals(const char *label) { (void)label; }
void retag_copied(void) {}
void wildcard_tag(char prefix) { (void)prefix; }
void remove_entry(int16_t *index) { (void)index; }
