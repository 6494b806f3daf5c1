// STUB: placeholder until this part is built.
#include "inspect/inspect.h"

void hex_dump(int index, char prefix) { (void)index; (void)prefix; }
