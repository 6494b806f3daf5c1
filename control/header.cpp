// STUB: placeholder until this part is built.
#include "control/control.h"

void show_header(char page, int16_t show_page) { (void)page; (void)show_page; }
