// Copies left behind by a run that could not clean up (SIGKILL, a power
// cut): a copy is written under a temporary name, ".quelm-PID-N.tmp" with
// the writer's process number, until it takes its place.  A later run that
// reads the directory removes such a file once no process of that number
// runs any more.  Everything here is conservative: a name that is not
// exactly of that form, an entry that is not a regular file of the user's
// own, or a number that may still be running (another user's process, a
// zombie not yet waited for) is left alone.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosio/host/host_leftovers.h"

enum {
    PID_DIGITS_MOST = 9,         // below INT_MAX, beyond any pid_max
    COUNTER_DIGITS_MOST = 10,    // an unsigned counter
};

static const char TEMP_HEAD[] = ".quelm-";
static const char TEMP_TAIL[] = ".tmp";

// A run of decimal digits without a leading zero, at most `most` of them,
// from *p on; its value, with *p moved past it, or -1.
static long long number_at(const char **p, int most)
{
    const char *s = *p;
    if (*s < '1' || *s > '9')
        return -1;
    long long value = 0;
    int n = 0;
    for (; *s >= '0' && *s <= '9'; s++, n++) {
        if (n == most)
            return -1;
        value = value * 10 + (*s - '0');
    }
    *p = s;
    return value;
}

// The process number in a name of the temporary form, or 0 for any other
// name.
static pid_t temporary_owner(const char *host)
{
    if (strncmp(host, TEMP_HEAD, sizeof TEMP_HEAD - 1) != 0)
        return 0;
    const char *p = host + sizeof TEMP_HEAD - 1;
    long long pid = number_at(&p, PID_DIGITS_MOST);
    if (pid <= 0 || *p != '-')
        return 0;
    p++;
    if (number_at(&p, COUNTER_DIGITS_MOST) < 0 || strcmp(p, TEMP_TAIL) != 0)
        return 0;
    return (pid_t)pid;
}

int host_temporary_name(const char *host)
{
    return temporary_owner(host) != 0;
}

int host_leftover_removed(int dirfd, const char *host)
{
    pid_t owner = temporary_owner(host);
    if (owner <= 0 || owner == getpid())
        return 0;
    struct stat st;
    if (fstatat(dirfd, host, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return 0;
    // Only "no such process" says that it is gone; EPERM is a live process
    // of another user.
    if (kill(owner, 0) == 0 || errno != ESRCH)
        return 0;
    return unlinkat(dirfd, host, 0) == 0;
}
