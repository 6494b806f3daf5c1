// Copies whose bytes the host moves itself (dos_copy_source): the kernel
// copying ahead of the program, or the writes of a verified copy written
// behind in large pieces, with the holes of a sparse source kept.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/files_internal.h"
#include "dosio/host/host_terminal.h"
#ifdef QUELM_HOST_TEST_HOOKS
#include "dosio/host/host_test.h"
#endif

enum {
    COPY_CHUNK_FIRST = 1 << 20,  // one copy by the kernel, as it starts
    COPY_CHUNK_MOST = 8 << 20,   // ... on a fast disk
    COPY_CHUNK_LEAST = 128 << 10,    // ... on a slow one
    COPY_CHUNK_QUICK_MS = 12,    // a chunk that took less grows
    COPY_CHUNK_SLOW_MS = 50,     // one that took more shrinks
    BEHIND_SIZE = 1 << 20,       // one write behind
    HOST_COPY_LEAST = 16 << 20,  // the least data the host copies itself
};

// ext2, ext3 and ext4, whose copies the host makes and reserves itself.
const unsigned long EXT_MAGIC = 0xEF53UL;

// The one pair of handles whose bytes go unchanged from in to out at the
// same offsets.  Without need_bytes the kernel copies ahead of the program,
// up to `moved` (the host itself, in large pieces, where the kernel will
// not copy between the two or the host's own copy is the faster: see
// take_own_way), and the program's reads and writes only
// count what it has done; with need_bytes the reads are real and the
// writes wait in write_behind to go out in large pieces.  Either way the
// files are, once the pair ends, exactly as the program's own reads and
// writes would have left them.
//
// Holes stay holes: where the source holds a hole, the bytes of the copy
// are not written at all (the kernel is not asked to copy them, the bytes
// behind are seeked over), and the copy gets its full length by ftruncate
// as the pair ends; room is reserved ahead only for a source without a
// hole.  A sparse disk image thus takes no more room copied than it did
// before.
struct copy_pair {
    int in;                      // handles, -1 with no pair
    int out;
    int need_bytes;
    int sparse;                  // holes may be left in the copy: it had
                                 // no bytes past its place as it began
    int source_ended;            // the kernel met the source's end at moved
    int host_copies;             // the host copies (the kernel refused,
                                 // or the host's copy is the faster)
    long long read_at;           // the program's place in in
    long long written;           // the program's place in out
    long long moved;             // the kernel copied up to here
    long long chunk;             // bytes the kernel copies at a time
    long long extent;            // the copy's length, holes not made yet
    long long flushed;           // where write_behind goes in the copy
    long long size_limit;        // the file size limit, or LLONG_MAX
    long long known_from;        // with need_bytes: from here on, the
    long long data_start;        // source has a hole up to data_start,
    long long data_end;          // then data up to data_end
    long long data_from;         // the source is known to hold data from
    long long data_to;           // data_from up to data_to (none: equal)
    long long reserved;          // the copy's room is reserved up to here
    unsigned pending;            // bytes waiting in write_behind
};

static copy_pair pair = {-1, -1, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,  0,  0, 0, 0, 0, 0, 0, 0, 0};
static unsigned char write_behind[BEHIND_SIZE];
#ifdef QUELM_HOST_TEST_HOOKS
host_copy_refusal files_copy_refusal = {0, 0};
int files_kernel_copies = 0;
#endif

// What a failed write answers: the short count 0 when the disk took no
// more, as a full disk, a quota and the file size limit do, else an error.
int write_failure(int e)
{
    return e == ENOSPC || e == EDQUOT || e == EFBIG ? 0
                                                    : -DOS_ERR_ACCESS_DENIED;
}

// Where the data of the file open as fd lies from offset at on, as its
// file system tells: *start its first byte (at itself when at is in data,
// the end of the file when only a hole follows), *end the first byte of
// the hole after it.  A file system that cannot tell has only data.  The
// file's own place is kept: the program may be reading it.
static void data_region(int fd, long long at, long long *start,
                        long long *end)
{
    off_t place = lseek(fd, 0, SEEK_CUR);
    off_t found = lseek(fd, (off_t)at, SEEK_DATA);
    struct stat st;
    if (found < 0 && errno == ENXIO) {
        *start = fstat(fd, &st) == 0 && st.st_size > at ? st.st_size : at;
        *end = *start;
    } else if (found < 0) {
        *start = at;
        *end = LLONG_MAX;
    } else {
        off_t hole = lseek(fd, found, SEEK_HOLE);
        *start = found;
        *end = hole < 0 ? LLONG_MAX : hole;
    }
    if (place >= 0)
        lseek(fd, place, SEEK_SET);
}

// data_region, where the source's place at lies in data: once the source
// has answered that it holds data up to some place, it is not asked again
// before that place.  Only data is taken as known, never a hole: a hole
// that another program fills meanwhile is copied as data still, and a
// region that it empties is copied as its zeros, the same bytes.
static void data_ahead(int fd, long long at, long long *start,
                       long long *end)
{
    if (at >= pair.data_from && at < pair.data_to) {
        *start = at;
        *end = pair.data_to;
        return;
    }
    data_region(fd, at, start, end);
    if (*start == at && *end > at) {
        pair.data_from = at;
        pair.data_to = *end;
    }
}

static int all_zero(const unsigned char *p, size_t n)
{
    // Each byte equal to the next, and the first one zero.
    return n == 0 || (p[0] == 0 && memcmp(p, p + 1, n - 1) == 0);
}

// How many of the take bytes waiting behind from done on go to the copy
// as written bytes (> 0), or as a hole seeked over (< 0): a hole where the
// source has one and the program wrote the zeros read from it.
static long long behind_piece(int source_fd, unsigned done, unsigned take)
{
    if (!pair.sparse)
        return take;
    long long at = pair.flushed + done;
    long long start, end;
    data_ahead(source_fd, at, &start, &end);
    if (start > at) {
        long long hole = start - at < take ? start - at : take;
        return all_zero(write_behind + done, (size_t)hole) ? -hole : hole;
    }
    return end > at && end - at < take ? end - at : take;
}

// Writes the bytes waiting behind.  A failure stays with the handle, which
// answers it to every later write, to its commit and to its close, so
// that the program hears of it before it takes the copy for done.
static int flush_behind(open_slot *f, int source_fd)
{
    unsigned done = 0;
    while (done < pair.pending && !f->write_error) {
        long long piece = behind_piece(source_fd, done, pair.pending - done);
        if (piece < 0 && lseek(f->fd, -piece, SEEK_CUR) >= 0) {
            done += (unsigned)-piece;
            continue;
        }
        if (piece < 0)
            piece = -piece;      // the copy cannot skip: written after all
        ssize_t n = write(f->fd, write_behind + done, (size_t)piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f->write_error = n < 0 ? errno : ENOSPC;
        } else {
            done += (unsigned)n;
            if (pair.flushed + done > pair.extent)
                pair.extent = pair.flushed + done;
        }
    }
    pair.flushed += pair.pending;
    pair.pending = 0;
    return f->write_error ? -1 : 0;
}

// The copy made as long as the program's writes have made it, where the
// last of them went into a hole that the host left unwritten.
static void set_length(open_slot *copy, long long length)
{
    if (pair.extent != length && !copy->write_error &&
        ftruncate(copy->fd, (off_t)length) != 0)
        copy->write_error = errno;
}

// The room reserved for the copy past the length it has now (a copy cut
// short, a source that shrank) given back: the copy takes no more room
// than its bytes, as one written without a reservation.  Cutting the file
// at its own length frees the blocks past it.
static void give_back_room(open_slot *copy)
{
    struct stat st;
    if (pair.reserved > 0 && fstat(copy->fd, &st) == 0 &&
        st.st_size < pair.reserved)
        (void)!ftruncate(copy->fd, st.st_size);
    pair.reserved = 0;
}

// Brings both files to where the program's own reads and writes would
// have left them, and forgets the pair: the bytes behind written, those
// the kernel copied beyond the program's writes cut off again.
static void end_pair(void)
{
    if (pair.in < 0)
        return;
    open_slot *source = &handles[pair.in];
    open_slot *copy = &handles[pair.out];
    pair.in = pair.out = -1;
    if (pair.need_bytes) {
        if (flush_behind(copy, source->fd) == 0 && pair.extent < pair.flushed)
            set_length(copy, pair.flushed);
        give_back_room(copy);
        return;
    }
    // Bytes the kernel copied past the program's writes are cut off; a
    // hole the program wrote last is made.
    set_length(copy, pair.written);
    give_back_room(copy);
    lseek(source->fd, pair.read_at, SEEK_SET);
    lseek(copy->fd, pair.written, SEEK_SET);
}

// Any other use of a handle of the pair (a close, a commit, a time) ends it.
void leave_pair(int handle)
{
    if (handle >= 0 && (handle == pair.in || handle == pair.out))
        end_pair();
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// What the kernel answers to a copy between in and out, or what the tests
// make it answer.
static ssize_t copy_call(int in, int out, long long at, size_t length)
{
#ifdef QUELM_HOST_TEST_HOOKS
    if (files_copy_refusal.error && at >= files_copy_refusal.refuse_from) {
        errno = files_copy_refusal.error;
        return -1;
    }
#endif
    off_t from = (off_t)at;
    off_t to = (off_t)at;
    return copy_file_range(in, &from, out, &to, length, 0);
}

// Errors by which the kernel refuses to copy between two files at all
// (another file system, one without the call), as opposed to a read
// error or a full disk met while copying.
static int copy_refused(int e)
{
    return e == EXDEV || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL;
}

// One piece of the host's own copy, through the buffer that a copy
// without need_bytes has no use for: a read error and a full disk answer
// as they would to the kernel's copy.
static ssize_t host_piece(int in, int out, long long at, size_t length)
{
#ifdef QUELM_HOST_TEST_HOOKS
    // A failing medium fails the host's copy too; a refusal is the
    // kernel's alone.
    if (files_copy_refusal.error && !copy_refused(files_copy_refusal.error) &&
        at >= files_copy_refusal.refuse_from) {
        errno = files_copy_refusal.error;
        return -1;
    }
#endif
    ssize_t n = pread(in, write_behind, length, (off_t)at);
    if (n <= 0)
        return n;
    ssize_t w = pwrite(out, write_behind, (size_t)n, (off_t)at);
    if (w == 0)
        errno = ENOSPC;
    return w > 0 ? w : -1;
}

// The host's own copy of a chunk, a buffer's worth at a time: the bytes
// copied, or what the first piece answered.  A piece that stops short
// ends the chunk there; the next one meets what stopped it.
static ssize_t host_copy(int in, int out, long long at, size_t length)
{
    size_t done = 0;
    while (done < length) {
        size_t piece = length - done < BEHIND_SIZE ? length - done
                                                   : (size_t)BEHIND_SIZE;
        ssize_t n = host_piece(in, out, at + (long long)done, piece);
        if (n <= 0)
            return done > 0 ? (ssize_t)done : n;
        done += (size_t)n;
        if ((size_t)n < piece)
            break;
    }
    return (ssize_t)done;
}

// One chunk copied from offset at of in to the same offset of out, by the
// kernel, or by the host where the kernel refuses (another file system),
// so that holes are kept there too.  The chunks are as large as the disk
// takes in a few hundredths of a second, so that the program polls the
// keys between its blocks about as often as it would copying them itself.
static ssize_t kernel_copy(int in, int out, long long at, long long most)
{
    long long start = now_ms();
    size_t length = (size_t)(most < pair.chunk ? most : pair.chunk);
    ssize_t n = -1;
    if (!pair.host_copies) {
        n = copy_call(in, out, at, length);
        pair.host_copies = n < 0 && copy_refused(errno);
    }
    if (pair.host_copies)
        n = host_copy(in, out, at, length);
    long long took = now_ms() - start;
    if (took < COPY_CHUNK_QUICK_MS && pair.chunk < COPY_CHUNK_MOST)
        pair.chunk *= 2;
    else if (took > COPY_CHUNK_SLOW_MS && pair.chunk > COPY_CHUNK_LEAST)
        pair.chunk /= 2;
    return n;
}

// One step of the kernel's copy of the source, from where it has come:
// a hole passed at once (not past the file size limit, where the program's
// own write must meet it), or one chunk of data, which stops where the
// next hole begins, since the kernel may write a hole's zeros out in full.
// Where the kernel stops short (a full disk, a read error) the pair ends,
// and the program's own reads and writes go on from where it is and meet
// what the kernel met, at the same place.  The end of the source is noted
// instead: the program's reads up to it are counted still, so that its
// last block, a hole's zeros perhaps, is not written out.
static void move_step(void)
{
    terminal_watch_break();
    int in = handles[pair.in].fd;
    long long start, end;
    data_ahead(in, pair.moved, &start, &end);
    if (start > pair.moved && pair.moved < pair.size_limit) {
        pair.moved = start < pair.size_limit ? start : pair.size_limit;
        return;
    }
    long long most = end > pair.moved ? end - pair.moved : pair.chunk;
    ssize_t n = kernel_copy(in, handles[pair.out].fd, pair.moved, most);
    if (n < 0 && errno == EINTR)
        return;
    if (n == 0) {
        pair.source_ended = 1;
    } else if (n < 0) {
        end_pair();
    } else {
        pair.moved += n;
        if (pair.moved > pair.extent)
            pair.extent = pair.moved;
    }
}

// The kernel copies the source to the copy up to need at least, or until
// the pair ends or the source does.
static void move_ahead(long long need)
{
    while (pair.in >= 0 && !pair.source_ended && pair.moved < need)
        move_step();
}

static long long file_size_limit(void)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > LLONG_MAX)
        return LLONG_MAX;
    return (long long)limit.rlim_cur;
}

// A file open for access (O_RDONLY or O_WRONLY; O_RDWR serves both), at
// offset *at: as it was opened, while the program has not used it yet.
static int usable_for(const open_slot *f, int access, off_t *at)
{
    int flags = f->st_fresh ? f->access : fcntl(f->fd, F_GETFL);
    if (flags < 0 || ((flags & O_ACCMODE) != access &&
                      (flags & O_ACCMODE) != O_RDWR))
        return 0;
    *at = f->st_fresh ? 0 : lseek(f->fd, 0, SEEK_CUR);
    return *at >= 0;
}

// On ext2, ext3 and ext4, a source that holds data from the copy's place
// to its end has the copy's room reserved at once, and when it is large
// the host copies it itself.  The copy's blocks found in one call spare
// the file system reserving them block by block as the bytes come, a
// quarter of the copy's time there (Linux 6.18).  And the kernel's copy
// between two files moves the data through a pipe a page at a time, where
// the host's reads and writes of a megabyte took about two thirds of its
// time for 256 MiB; below HOST_COPY_LEAST the first touch of the host's
// buffer costs more than that saves.  Other file systems may share the
// source's blocks or copy on their server, so the kernel copies there,
// and a reservation would take room for nothing.  A hole must stay a
// hole, so a source with one is neither reserved nor copied by the host;
// and a disk without room to spare for the copy is not reserved either:
// it fills up as it always did, at the same byte.
static void take_own_way(open_slot *source, open_slot *copy, long long size)
{
    long long end = size < pair.size_limit ? size : pair.size_limit;
    long long length = end - pair.moved;
    struct statfs fs;
    if (length < COPY_CHUNK_LEAST || fstatfs(copy->fd, &fs) != 0 ||
        (unsigned long)fs.f_type != EXT_MAGIC)
        return;
    long long start, data_end;
    data_ahead(source->fd, pair.moved, &start, &data_end);
    pair.known_from = pair.moved;
    pair.data_start = start;
    pair.data_end = data_end;
    if (start != pair.moved || data_end < end)
        return;
    pair.host_copies = length >= HOST_COPY_LEAST;
#ifdef QUELM_HOST_TEST_HOOKS
    pair.host_copies = pair.host_copies && !files_kernel_copies;
#endif
    unsigned long long unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    unsigned long long room = (unsigned long long)fs.f_bavail * unit;
    unsigned long long wanted = (unsigned long long)length;
    if (wanted + wanted / 64 < room &&
        fallocate(copy->fd, FALLOC_FL_KEEP_SIZE, (off_t)pair.moved,
                  (off_t)length) == 0)
        pair.reserved = end;
}

// Pairs in and out, when the two can be paired.
static void start_pair(int in, open_slot *source, int out, open_slot *copy,
                       int need_bytes)
{
    end_pair();
    off_t read_at, written;
    if (in == out || source->kind != HANDLE_FILE ||
        copy->kind != HANDLE_FILE || source->read_limit >= 0 ||
        !usable_for(source, O_RDONLY, &read_at) ||
        !usable_for(copy, O_WRONLY, &written) || read_at != written)
        return;
    // The kernel copies ahead only onto the end of the copy, so that what
    // it copied beyond the program's writes can be cut off again, and only
    // from a source of some size: a small file takes the program fewer
    // calls than the kernel's copy and its end would.
    // Another program may have written a file the program opened, so its
    // length is asked now; a temporary file made just now is as it was
    // made, for the program alone.
    struct stat st, from;
    int made_here = copy->note >= 0 && unfinished[copy->note].temporary;
    int known = made_here ? handle_stat(copy, &st) : fstat(copy->fd, &st);
    int at_end = known == 0 && st.st_size == written;
    int sized = at_end && handle_stat(source, &from) == 0;
    if (!need_bytes && (!sized || from.st_size - read_at < COPY_CHUNK_LEAST))
        return;
    pair.in = in;
    pair.out = out;
    pair.need_bytes = need_bytes != 0;
    // A hole is left only past the copy's end, where nothing is lost by
    // not writing its zeros.
    pair.sparse = at_end;
    pair.read_at = pair.written = pair.moved = read_at;
    pair.extent = pair.flushed = read_at;
    pair.size_limit = file_size_limit();
    pair.chunk = COPY_CHUNK_FIRST;
    pair.pending = 0;
    pair.source_ended = 0;
    pair.host_copies = 0;
    pair.known_from = pair.data_start = pair.data_end = -1;
    pair.data_from = pair.data_to = 0;
    pair.reserved = 0;
    // Only a copy at its end, with nothing past it to keep, is reserved.
    if (sized)
        take_own_way(source, copy, (long long)from.st_size);
}

// A read of the pair's source without need_bytes: the kernel has the
// bytes copied, and the program's buffer is left alone.  Short where the
// kernel met the end of the source, as a read there is.  The count, or -1
// when the program reads on its own again: at the end itself, so that the
// program meets it (or what the source has gained since) for real.
static int read_counted(unsigned count)
{
    move_ahead(pair.read_at + count);
    if (pair.in < 0)
        return -1;
    if (pair.moved - pair.read_at < (long long)count) {
        count = (unsigned)(pair.moved - pair.read_at);
        if (count == 0) {
            end_pair();
            return -1;
        }
    }
    pair.read_at += count;
    return (int)count;
}

// A read of the pair's source with need_bytes that lies wholly in a hole of
// the source: its zeros given without asking the kernel, which would fill
// pages of its cache with them first.  The count, or -1 for a real read
// (data, the end of the file, or the place unknown).  The region found is
// kept, so that a file of data alone is asked about once.
static int read_hole(open_slot *f, void *buffer, unsigned count)
{
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || count == 0)
        return -1;
    if (at < pair.known_from || at >= pair.data_end) {
        pair.known_from = at;
        data_region(f->fd, at, &pair.data_start, &pair.data_end);
    }
    if (pair.data_start - at < (long long)count)
        return -1;
    if (lseek(f->fd, at + (off_t)count, SEEK_SET) < 0)
        return -1;
    memset(buffer, 0, count);
    return (int)count;
}

// A write to the pair's copy.  The count, or -1 when the program writes on
// its own again.
static int write_paired(open_slot *f, const void *buffer, unsigned count)
{
    if (!pair.need_bytes) {
        // The bytes just read are in place already.
        if (pair.written + count > pair.read_at) {
            end_pair();
            return -1;
        }
        pair.written += count;
        return (int)count;
    }
    if (f->write_error)
        return write_failure(f->write_error);
    unsigned done = 0;
    while (done < count) {
        if (pair.pending == BEHIND_SIZE &&
            flush_behind(f, handles[pair.in].fd) < 0)
            return write_failure(f->write_error);
        unsigned take = BEHIND_SIZE - pair.pending;
        if (take > count - done)
            take = count - done;
        memcpy(write_behind + pair.pending, (const char *)buffer + done, take);
        pair.pending += take;
        done += take;
    }
    pair.written += count;
    return (int)count;
}

int paired_read(int handle, open_slot *f, void *buffer, unsigned count,
                int *answer)
{
    if (handle != pair.in)
        return 0;
    *answer = pair.need_bytes ? read_hole(f, buffer, count)
                              : read_counted(count);
    return *answer >= 0;
}

// A write the pair gave up (-1) goes out as the program's own; a failure
// of the writes behind stays the pair's answer.
int paired_write(int handle, open_slot *f, const void *buffer,
                 unsigned count, int *answer)
{
    if (handle != pair.out)
        return 0;
    *answer = write_paired(f, buffer, count);
    return *answer >= 0 || pair.out == handle;
}

// The copy learns of its source first (its time, its bits and names), then
// the two are paired: one call, as the copy begins.
int dos_copy_source(int in, int out, int need_bytes)
{
    open_slot *source = handle_of(in);
    open_slot *copy = handle_of(out);
    if (!source || !copy)
        return -DOS_ERR_INVALID_HANDLE;
    int noted = note_copy_source(source, copy);
    start_pair(in, source, out, copy, need_bytes);
    return noted;
}

// The whole blocks of block bytes among n, at most most.
static long long whole_blocks(long long n, unsigned block, long long most)
{
    if (n > most)
        n = most;
    return n < (long long)block ? 0 : n - n % (long long)block;
}

// Without need_bytes: the bytes the kernel has copied past the program's
// place (one step more of its copy first, where less than a block is),
// counted as read and written, as the program's own blocks would be.
static long long pass_copied(unsigned block, long long most)
{
    if (pair.written != pair.read_at)
        return 0;
    if (pair.moved - pair.read_at < (long long)block && !pair.source_ended)
        move_step();
    if (pair.in < 0)
        return 0;
    long long n = whole_blocks(pair.moved - pair.read_at, block, most);
    pair.read_at += n;
    pair.written += n;
    return n;
}

// With need_bytes: a hole of the source from the program's place on,
// seeked over in both files once the bytes waiting behind are written; the
// copy gets its length as the pair ends.  Only where the copy may be left
// with holes, and not past the file size limit, which the program's own
// writes must meet.
static long long pass_hole(open_slot *source, open_slot *copy, unsigned block,
                           long long most)
{
    off_t at = lseek(source->fd, 0, SEEK_CUR);
    // The program has written every byte it read: the two places agree.
    if (!pair.sparse || copy->write_error || at < 0 || at != pair.written)
        return 0;
    if (at < pair.known_from || at >= pair.data_end) {
        pair.known_from = at;
        data_region(source->fd, at, &pair.data_start, &pair.data_end);
    }
    long long room = pair.size_limit - pair.written;
    long long n = whole_blocks(pair.data_start - at, block,
                               most < room ? most : room);
    if (n == 0 || (pair.pending > 0 && flush_behind(copy, source->fd) < 0))
        return 0;
    if (lseek(copy->fd, (off_t)(pair.flushed + n), SEEK_SET) < 0)
        return 0;
    if (lseek(source->fd, at + (off_t)n, SEEK_SET) < 0) {
        lseek(copy->fd, (off_t)pair.flushed, SEEK_SET);
        return 0;
    }
    pair.flushed += n;
    pair.written += n;
    return n;
}

int64_t dos_copy_pass(int in, int out, unsigned block, int64_t most)
{
    if (pair.in < 0 || in != pair.in || out != pair.out || block == 0 ||
        most <= 0)
        return 0;
    return pair.need_bytes
               ? pass_hole(&handles[pair.in], &handles[pair.out], block, most)
               : pass_copied(block, most);
}

int64_t dos_skip_hole(int handle, unsigned block, int64_t most)
{
    open_slot *f = handle_of(handle);
    if (!f || f->kind != HANDLE_FILE || f->read_limit >= 0 || block == 0 ||
        most <= 0 || handle == pair.in || handle == pair.out)
        return 0;
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at < 0)
        return 0;
    long long start, end;
    data_region(f->fd, at, &start, &end);
    long long n = whole_blocks(start - at, block, most);
    if (n > 0 && lseek(f->fd, at + (off_t)n, SEEK_SET) < 0)
        return 0;
    return n;
}
