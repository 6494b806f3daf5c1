// STUB: placeholder until this part is built.
#include "entries/entries.h"

void show_entry(int index) { (void)index; }
void print_date(uint16_t date) { (void)date; }
void print_time(uint16_t time) { (void)time; }
