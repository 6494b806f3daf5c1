// The inotify instance that watches the directories of the name tables.
//
// A directory's times cannot tell a change of another program from one of
// the layer's own made in the same clock tick, so a table judged by them
// must be read again whenever the directory changed recently.  A watch,
// added before the table's first read, reports every entry that appears
// or goes.  The layer says beforehand (or right after, before it looks
// again) which changes it makes itself; a drain then holds, for each
// watch, either nothing but those changes, or something else, which makes
// the table read the directory again.  The kernel queues an event before
// the call that caused it returns, so a change of the layer's own is
// always in the queue by the time it is expected.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "dosio/host/host_dir_watch.h"
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"
#endif

#ifdef QUELM_HOST_TEST_HOOKS
int dir_watch_refused = 0;
#endif

enum {
    WATCH_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK,
    EXPECT_LIMIT = 32,           // a change of the layer makes at most a few
    NAME_BYTES = 256,
    LONGEST_EVENT = sizeof(struct inotify_event) + NAME_MAX + 1,
};

static int instance = -1;
static int instance_failed;      // once unusable, never opened again

struct expected_change {
    int wd;
    int appears;
    int seen;                    // matched by an event of this drain
    char host[NAME_BYTES];
};

static expected_change expected[EXPECT_LIMIT];
static int expected_count;

// File systems whose every change, by whichever process of this machine,
// inotify reports: a watched table is judged by its events alone.  A
// network or user-space file system (NFS, SMB, FUSE, 9p, ceph...) changes
// under other machines' hands unseen, and an overlay when its layers are
// changed beneath it, so they keep to the times.
static int local_file_system(int dirfd)
{
    static const unsigned long local_types[] = {
        0xEF53UL,                // ext2, ext3, ext4
        0x58465342UL,            // xfs
        0x9123683EUL,            // btrfs
        0x01021994UL,            // tmpfs
        0x858458F6UL,            // ramfs
        0xF2F52010UL,            // f2fs
    };
    struct statfs fs;
    if (fstatfs(dirfd, &fs) != 0)
        return 0;
    for (unsigned long type : local_types)
        if ((unsigned long)fs.f_type == type)
            return 1;
    return 0;
}

static int open_instance(void)
{
    if (instance >= 0 || instance_failed)
        return instance >= 0;
    instance = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    instance_failed = instance < 0;
    return instance >= 0;
}

int watch_add(int dirfd)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (dir_watch_refused)
        return -1;
#endif
    if (!local_file_system(dirfd) || !open_instance())
        return -1;
    // The watch is put on the directory the descriptor holds, never on a
    // path that another program could have pointed elsewhere meanwhile.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", dirfd);
    int wd = inotify_add_watch(instance, self, WATCH_EVENTS);
    return wd > 0 ? wd : -1;
}

int watch_expect(int wd, const char *host, int appears)
{
    size_t length = strlen(host);
    if (expected_count == EXPECT_LIMIT || length >= NAME_BYTES)
        return 0;
    expected_change *e = &expected[expected_count++];
    e->wd = wd;
    e->appears = appears;
    e->seen = 0;
    memcpy(e->host, host, length + 1);
    return 1;
}

int watch_active(void)
{
    return instance >= 0;
}

static int changes_expected(int wd)
{
    for (int i = 0; i < expected_count; i++)
        if (expected[i].wd == wd)
            return 1;
    return 0;
}

// Marks the expected change that the event is, if any.  1 when found.
static int match_expected(int wd, int appears, const char *host)
{
    for (int i = 0; i < expected_count; i++) {
        expected_change *e = &expected[i];
        if (!e->seen && e->wd == wd && e->appears == appears &&
            strcmp(e->host, host) == 0) {
            e->seen = 1;
            return 1;
        }
    }
    return 0;
}

static void report(watch_visit visit, void *context, int kind, int wd,
                   const char *name)
{
    watch_event event = {kind, wd, name};
    visit(&event, context);
}

// One event of the kernel.  A watch whose directory went or moved keeps
// to the times from now on: its events would no longer be those of the
// place the table stands for.
static void one_event(const struct inotify_event *e, watch_visit visit,
                      void *context)
{
    if (e->mask & IN_Q_OVERFLOW) {
        report(visit, context, WATCH_ALL_STALE, -1, nullptr);
        return;
    }
    if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        if (e->mask & IN_MOVE_SELF)
            inotify_rm_watch(instance, e->wd);
        report(visit, context, WATCH_LOST, e->wd, nullptr);
        return;
    }
    if (!(e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) ||
        e->len == 0)
        return;
    int appears = (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    if (!changes_expected(e->wd))
        report(visit, context, appears ? WATCH_APPEARS : WATCH_GOES, e->wd,
               e->name);
    else if (!match_expected(e->wd, appears, e->name))
        report(visit, context, WATCH_UNEXPECTED, e->wd, nullptr);
}

// The instance could not be read: it is closed, and every table keeps to
// the times for the rest of the run.
static void instance_lost(watch_visit visit, void *context)
{
    close(instance);
    instance = -1;
    instance_failed = 1;
    expected_count = 0;
    report(visit, context, WATCH_ALL_LOST, -1, nullptr);
}

void watch_drain(watch_visit visit, void *context)
{
    if (instance < 0) {
        expected_count = 0;
        return;
    }
    static char buffer[16 * 1024]
        __attribute__((aligned(__alignof__(struct inotify_event))));
    for (;;) {
        ssize_t n = read(instance, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            instance_lost(visit, context);
            return;
        }
        for (char *p = buffer; p < buffer + n;) {
            const struct inotify_event *e = (const struct inotify_event *)p;
            one_event(e, visit, context);
            p += sizeof(struct inotify_event) + e->len;
        }
        // A read hands over every queued event that fits: with room left
        // for the longest one, the queue was empty when it returned.  An
        // event queued after that is one the next drain reads, as if it
        // had come after this one; no second read is needed to see none.
        if ((size_t)n <= sizeof buffer - LONGEST_EVENT)
            break;
    }
    // A change the layer made that did not come is a fault of the layer's
    // own account: the table is read again rather than trusted.
    for (int i = 0; i < expected_count; i++)
        if (!expected[i].seen)
            report(visit, context, WATCH_UNEXPECTED, expected[i].wd, nullptr);
    expected_count = 0;
}

void watch_forget_all(void)
{
    if (instance >= 0)
        close(instance);
    instance = -1;
    instance_failed = 0;
    expected_count = 0;
}
