// STUB: placeholder until this part is built.
#include "inspect/inspect.h"

void view_file(int index, char prefix) { (void)index; (void)prefix; }
