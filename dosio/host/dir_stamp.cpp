// The times of a directory as a name table last read it.
#include <ctime>
#include <sys/stat.h>

#include "dosio/host/host_dir_stamp.h"
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"

int dir_times_blind = 0;
#endif

static int same_time(const struct timespec *a, const struct timespec *b)
{
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

// The directory's times now; 0 when it cannot be looked at.
static int dir_times(int dirfd, struct timespec *mtime, struct timespec *ctime)
{
    struct stat st;
    if (fstat(dirfd, &st) != 0)
        return 0;
    *mtime = st.st_mtim;
    *ctime = st.st_ctim;
    return 1;
}

int stamp_fresh(const dir_stamp *stamp, int dirfd)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (dir_times_blind)
        return stamp->stamped;
#endif
    struct timespec mtime, ctime;
    return stamp->stamped && dir_times(dirfd, &mtime, &ctime) &&
           same_time(&mtime, &stamp->mtime) && same_time(&ctime, &stamp->ctime);
}

void stamp_now(dir_stamp *stamp, int dirfd)
{
    stamp->stamped = dir_times(dirfd, &stamp->mtime, &stamp->ctime);
}

int stamp_before_read(int dirfd, dir_stamp *taken, struct timespec *now)
{
    if (!dir_times(dirfd, &taken->mtime, &taken->ctime))
        return 0;
    clock_gettime(CLOCK_REALTIME, now);
    return 1;
}

// A time within a clock tick of the read may be followed by a change that
// leaves it as it is, so such a read is not trusted to stand for the
// directory: the next look reads it again.  A file system whose times have
// no fraction of a second (FAT keeps two seconds) is given two seconds for
// its tick.
int stamp_settled(const dir_stamp *taken, const struct timespec *now)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (dir_times_blind)
        return 0;                // times that cannot tell vouch for nothing
#endif
    const struct timespec *mtime = &taken->mtime;
    const struct timespec *ctime = &taken->ctime;
    int coarse = mtime->tv_nsec == 0 && ctime->tv_nsec == 0;
    long long tick_ns = coarse ? 2000LL * 1000 * 1000 : 20LL * 1000 * 1000;
    long long changed = (long long)mtime->tv_sec * 1000000000LL + mtime->tv_nsec;
    long long changed_c = (long long)ctime->tv_sec * 1000000000LL + ctime->tv_nsec;
    long long read_at = (long long)now->tv_sec * 1000000000LL + now->tv_nsec;
    return changed < read_at - tick_ns && changed_c < read_at - tick_ns;
}

// A watched directory needs no such wait: its watch reports every change
// made after it was added.
void stamp_read(dir_stamp *stamp, const dir_stamp *taken,
                const struct timespec *now, int watched)
{
    stamp->mtime = taken->mtime;
    stamp->ctime = taken->ctime;
    stamp->stamped = watched || stamp_settled(taken, now);
}
