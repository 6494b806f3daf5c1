// The program's heap: the limit DOS would set on its memory.
#pragma once

enum { HOST_DEFAULT_HEAP = 655360 };

void heap_set_limit(unsigned long long bytes);
unsigned long long heap_in_use(void);
