// The names the run has given, between the name tables (name_table.cpp)
// and the run's aliases and exact names (names.cpp).
#pragma once

struct name_dir;

// The alias host needs in dir: its own when dir has not given that name to
// another entry, else a new one.  1, or 0 without memory.
int alias_for_entry(name_dir *dir, const char *host, char dos[13]);
// Notes that the run gave dos to host as an exact name; the first spelling
// stays.  1, or 0 without memory.
int names_exact_note(const char *dos, const char *host);
// Notes a pairing the layer made itself (a create, a rename): an exact
// name, or an alias that then belongs to host for the run.  1, or 0
// without memory.
int names_note_made(const char *host, const char *dos);
void names_forget_run(void);
