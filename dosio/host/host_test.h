// Test seams of the host layer: faults the host tests make the kernel
// answer, as file systems and media do that a test machine may not have.
// Only the host tests include this.  The seams exist only in the host
// library the tests link (quelm_host_test, built with
// QUELM_HOST_TEST_HOOKS); the program's own host has none.
#pragma once

// The kernel's copy between the files of a paired copy (dos_copy_source)
// fails with error (EXDEV, EIO, ...) from offset refuse_from on, as a file
// system that refuses it or a failing medium would.  error 0, as it starts,
// leaves the kernel alone.
struct host_copy_refusal {
    long long refuse_from;
    int error;
};
extern host_copy_refusal files_copy_refusal;

// 1 leaves the bytes of a paired copy to the kernel's copy even where the
// host would copy them itself (ext2, ext3, ext4), so that the tests see
// the kernel's way on any file system.  0 as it starts.
extern int files_kernel_copies;

// 1 makes the kernel refuse to exchange two entries (EINVAL), as a file
// system without the exchange does, so that a replacement takes its other
// way.  0 as it starts.
extern int files_exchange_refused;

// 1 makes the kernel refuse a file without a name (O_TMPFILE), as a file
// system without one does, so that a copy is written under a hidden
// temporary name.  0 as it starts.
extern int files_unnamed_refused;

// 1 makes the kernel seem to refuse linking a file by its descriptor
// alone, as older kernels do for an unprivileged process: an unnamed
// temporary is then linked through /proc/self/fd.  0 as it starts.
extern int files_link_by_descriptor_refused;

// 1 refuses every directory watch, as a file system that inotify does not
// see into would, so that name tables keep to the directory's times.  0 as
// it starts.
extern int dir_watch_refused;

// 1 makes the times of every directory look unchanged, as those of a file
// system whose clock did not tick between two changes would, so that only
// a watch can tell that a directory changed.  0 as it starts.
extern int dir_times_blind;

// The directory listings the name tables have made so far, and 1 to look
// a name up by its spellings whatever the directory's size (which decides
// otherwise whether that is cheaper than the listing).  0 as it starts.
extern unsigned names_listings;
extern int names_probe_always;

// The most entries a directory's name table takes (16,777,215 as it
// starts), lowered so that a test reaches the limit with a few files.
extern int names_entry_limit;
