// Watches on the directories that name tables stand for: one inotify
// instance for the process, one watch per table's directory, so that a
// table may be trusted at once after a read and after a change the layer
// made itself, where the directory's times alone would have to wait out a
// clock tick (dir_watch.cpp).
#pragma once

enum watch_kind {
    WATCH_APPEARS,               // an entry appeared (created, moved in)
    WATCH_GOES,                  // an entry went (deleted, moved away)
    WATCH_UNEXPECTED,            // the directory changed otherwise than the
                                 // layer said it would change it
    WATCH_LOST,                  // the watch is gone: times rules from now on
    WATCH_ALL_STALE,             // events were lost: every table may be wrong
    WATCH_ALL_LOST,              // the instance is unusable: every watch gone
};

struct watch_event {
    int kind;
    int wd;                      // the watch, for the first four kinds
    const char *name;            // for WATCH_APPEARS and WATCH_GOES
};

// A watch on the directory open as dirfd, where inotify sees every change
// (a local file system): its number (at least 1), or -1 where the layer
// must keep to the directory's times.
int watch_add(int dirfd);
// The layer is about to see, or has just made, a change of its own in the
// directory of watch wd: an entry named host appears (1) or goes (0).
// Every event of a drain for a watch with changes expected must be one of
// them, and each of them must come, else the drain reports the watch as
// WATCH_UNEXPECTED.  0 when there is no room for one more until the next
// drain.
int watch_expect(int wd, const char *host, int appears);
// Hands every event waiting to visit, without blocking; the expected
// changes are settled and forgotten.
typedef void (*watch_visit)(const watch_event *event, void *context);
void watch_drain(watch_visit visit, void *context);
// 1 while the instance is open.
int watch_active(void);
// Closes the instance: every watch gone (a new run).
void watch_forget_all(void);
