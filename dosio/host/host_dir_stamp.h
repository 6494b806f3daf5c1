// The times of a host directory as a name table last read it: while they
// stay as they were, the table still stands for the directory and it need
// not be read again (dir_stamp.cpp).
#pragma once

#include <ctime>

struct dir_stamp {
    int stamped;                 // mtime and ctime say what was read
    struct timespec mtime;
    struct timespec ctime;
};

// 1 when the directory open as dirfd has the stamp's times.
int stamp_fresh(const dir_stamp *stamp, int dirfd);
// The directory's times now stand for what its table holds (after a change
// the layer made itself, the table kept in step).
void stamp_now(dir_stamp *stamp, int dirfd);
// A read about to begin: the directory's times in *taken and the moment in
// *now.  0 when it cannot be looked at.
int stamp_before_read(int dirfd, dir_stamp *taken, struct timespec *now);
// 1 when the times taken before a read lie far enough before it that a
// change since would have moved them.
int stamp_settled(const dir_stamp *taken, const struct timespec *now);
// The read done: its times, taken before it, are the stamp, unless they lie
// so close to the read that a change may hide in them and the directory is
// not watched.
void stamp_read(dir_stamp *stamp, const dir_stamp *taken,
                const struct timespec *now, int watched);
