// STUB: placeholder until this part is built.
#include "control/control.h"

void settings_menu(void) {}
