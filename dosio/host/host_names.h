// The DOS names of host entries: the 8.3 name of a host name, the name
// table of each directory, the names the run has given.
#pragma once

#include <cstddef>

// The exact DOS name of a host name, when it is a valid 8.3 name once
// upper-cased; 1 and out filled, else 0.
int exact_dos_name(const char *host, char out[13]);
// The alias of a host name with number n (LONGFI~1.TEX).
void alias_dos_name(const char *host, unsigned n, char out[13]);
// The host name the program gives a DOS name it creates: lower case, no
// trailing '.'.
void host_name_for(const char *dos, char *out, size_t size);
// A host name as the console may show it: printable ASCII as it is, valid
// UTF-8 as it is when the locale is UTF-8 (its C1 controls excepted),
// every other byte as \xNN.  Cut to fit size, never in an escape.
void host_name_shown(const char *host, char *out, size_t size);

struct name_dir;

// The name table of the directory open as dirfd (kept for the life of the
// process), or nullptr when it cannot be made.  Its entries are numbered
// from 0; -1 stands for none.
name_dir *names_for_dir(int dirfd);
// Reads the directory again, unless its times say it has not changed
// since the last read, and names every entry not yet named.  1, or 0 when
// the directory cannot be read.
int names_refresh(name_dir *dir, int dirfd);
// 1 when the table still stands for the directory: nothing but the
// layer's own changes came from its watch (where it has one), and its
// times are those of the last look at it.  Called before a change of the
// layer's own, whose names_change_done it answers for.
int names_fresh(name_dir *dir, int dirfd);
// names_fresh for a change of the layer's own about to be made: a
// directory without a watch gets one first, so that another program's
// change just before the layer's own is reported and not hidden in the
// times the layer's change leaves.
int names_change_begin(name_dir *dir, int dirfd);
// A change the layer made itself, told as soon as each call that made it
// has succeeded, so that the table stays in step: an entry it made (a
// create, a rename or move to it), one it took away (a delete, a rename
// or move from it, a move to the trash), two it exchanged.  The entry
// must be in the table.
void names_entry_made(name_dir *dir, const char *host);
void names_entry_gone(name_dir *dir, const char *host);
void names_entries_exchanged(name_dir *dir, const char *a, const char *b);
// After the layer's own change, with the table kept in step: when the
// table stood for the directory before it (fresh, from names_fresh), it
// still does, unless the watch says another program changed it meanwhile.
void names_change_done(name_dir *dir, int dirfd, int fresh);
int names_by_dos(const name_dir *dir, const char *dos);
int names_by_host(const name_dir *dir, const char *host);
// The host name of an entry (valid until the table next changes) and its
// DOS name.
const char *names_host(const name_dir *dir, int id);
void names_dos(const name_dir *dir, int id, char out[13]);
int names_count(const name_dir *dir);
// 1 when the last read listed the entry and it has a DOS name.
int names_listed(const name_dir *dir, int id);
// Records a pairing the program made itself (create, rename).
int names_add(name_dir *dir, const char *host, const char *dos);
// Names a host entry the layer made itself, as a directory read would.
int names_add_new(name_dir *dir, const char *host);
// Names a host name that no entry holds, as names_add_new would if it
// were made, so that its DOS name stands for nothing else in the run: the
// name of a file the layer keeps without an entry.
int names_reserve(name_dir *dir, const char *host);
// Finds a DOS name, reading the directory again when it is not known or
// its host entry is gone (and the directory changed).  *present: the host
// entry exists now, or -1 (with -1 answered) when the directory could not
// be read.  A name the table does not hold is decided by looking
// up the host names that could hold it, where that is certain and cheaper
// than the listing; an entry found so is entered as a read would name it.
int names_lookup(name_dir *dir, int dirfd, const char *dos, int *present);
// names_lookup, and what lstat answered for the host entry when it is
// present, so that whoever looks at it next need not ask again.
struct stat;
int names_lookup_stat(name_dir *dir, int dirfd, const char *dos, int *present,
                      struct stat *st);
// 1 when a name found held by no entry without the listing still stands
// for dir: before a change of the layer's own that makes no entry of that
// name, so that names_absent_restamp, after it, keeps it standing.
int names_absent_known(const name_dir *dir, int dirfd);
void names_absent_restamp(name_dir *dir, int dirfd);
// A key is waited for: what was found without the listing is looked up
// again from now on.
void names_key_waited(void);
// The number of the last read of the directory.
unsigned names_generation(const name_dir *dir);
void names_forget_all(void);

// One look at the host: every dos_* service that consults name tables or
// held directories keeps one (a host_look on its stack) for its whole
// course.  Within it the watches are drained once and each held directory
// is checked against its path once: another program's change that lands
// after that is as if it had landed after the service, and the next
// service sees it.  Outside any look every question asks the host again.
struct host_look {
    host_look();
    ~host_look();
};
// The number of the look in course, 0 outside any.
unsigned host_look_current(void);
// The layer took an entry away or moved it (it may be a directory that is
// held): the held directories are checked again within this look.
void host_look_recheck(void);
extern unsigned host_look_rechecks;

// The run's aliases (names.cpp).  The host name an alias was made for in
// this run, or nullptr when dos is no alias of the run.
const char *names_alias_host(const char *dos);
// The exact names of the run: the host name an exact name was first given
// for (any spelling of its letters is the same DOS name), or nullptr when
// the run has not given dos as an exact name.
const char *names_exact_host(const char *dos);
