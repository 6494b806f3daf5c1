// The names the run has given, between the name tables (name_table.cpp)
// and the run's aliases and exact names (names.cpp).
#pragma once

struct name_dir;

// The alias host needs in dir: its own when dir has not given that name to
// another entry, else a new one.  1, or 0 without memory.
int alias_for_entry(name_dir *dir, const char *host, char dos[13]);
// Notes that the run gave dos to host as an exact name; the first spelling
// stays.  Not needed for the exact names of a first read that the tables
// keep in read order (names_first_exact).  1, or 0 without memory.
int names_exact_note(const char *dos, const char *host);
// Notes a pairing the layer made itself (a create, a rename): an exact
// name, or an alias that then belongs to host for the run.  1, or 0
// without memory.
int names_note_made(const char *host, const char *dos);
void names_forget_run(void);
// The host name of the first directory read (in the order of the first
// reads that listed entries) whose first read gave dos as an exact name,
// or nullptr.  Names given later are not looked at: the run notes them.
const char *names_first_exact(const char *dos);
