// The file services as the rest of the host sees them.
#pragma once

void files_close_all(void);
// Deletes every file made by dos_create that is still open.  Async-signal
// safe.
void files_remove_unfinished(void);
