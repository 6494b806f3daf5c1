// Copies whose bytes the host moves itself (dos_copy_source): the kernel
// copying ahead, or the writes of a verified copy written behind.  Whatever
// way the bytes take, the program sees the counts of a plain copy, every
// failure reaches it, and the copy holds exactly what it wrote.
#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/vfs.h>

#include "host_fixture.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_test.h"
#include "fileops/copy_check.h"
#include "inspect/inspect.h"

namespace {

using support::pattern_bytes;

// The ways of a copy: no pair, a pair without or with need_bytes, and the
// same two with the host asked before every block to pass what it can
// (dos_copy_pass), as the copy engine asks it.
enum { BLOCK = 20480, PLAIN = -1, KERNEL = 0, BEHIND = 1, KERNEL_PASSING = 2,
       BEHIND_PASSING = 3 };
const size_t MIB = 1 << 20;
const long TMPFS_MAGIC_NUMBER = 0x01021994;

const char *way_name(int way)
{
    const char *names[] = {"plain", "kernel", "behind", "kernelPassing", "behindPassing"};
    return names[way + 1];
}

// What the program saw of one copy: every count its reads and writes
// answered, in order, then the results of the commit (a verified copy) and
// of the close of the copy.
std::string counts_of_plain_copy(size_t size)
{
    std::string calls;
    for (size_t at = 0; at < size; at += BLOCK) {
        size_t n = size - at < (size_t)BLOCK ? size - at : (size_t)BLOCK;
        calls += " r" + std::to_string(n) + " w" + std::to_string(n);
    }
    return calls + " r0";
}

class HostCopyPair : public HostDir {
protected:
    void TearDown() override
    {
        files_copy_refusal = {0, 0};
        files_kernel_copies = 0;
        files_close_all();
        for (const std::string &where : mounts)
            (void)!system(("umount '" + where + "' 2>/dev/null").c_str());
        HostDir::TearDown();
    }

    // The copy engine's loop, block by block from src to dst: the counts
    // seen, and the commit and close results after " |".  way PLAIN makes
    // no pair; stop_after ends the copy after that many blocks, as a key
    // does.  A verified copy (BEHIND) is committed before it is closed.
    // Each block that the host passes counts as the program's read and
    // write of it, so that a copy passing its blocks has the counts of a
    // plain copy too.
    std::string copy(int way, const char *src = "C:\\SRC.DAT",
                     const char *dst = "C:\\DST.DAT", int stop_after = -1)
    {
        int in = dos_open(src, 0);
        int out = dos_create(dst, 0);
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        bool passing = way >= KERNEL_PASSING;
        passed_blocks = 0;
        int need_bytes = passing ? way - KERNEL_PASSING : way;
        if (way != PLAIN) {
            EXPECT_EQ(dos_copy_source(in, out, need_bytes), 0);
        }
        std::vector<char> buffer(BLOCK);
        std::string calls;
        // No copy here has as many blocks: one that does never ends.
        const int most_blocks = 4096;
        for (int blocks = 0; blocks != stop_after && blocks < most_blocks; blocks++) {
            int left = (stop_after < 0 ? most_blocks : stop_after) - blocks;
            int64_t passed = passing ? dos_copy_pass(in, out, BLOCK, (int64_t)left * BLOCK) : 0;
            EXPECT_EQ(passed % BLOCK, 0);
            for (; passed > 0; passed -= BLOCK, blocks++, passed_blocks++)
                calls += " r" + std::to_string(BLOCK) + " w" + std::to_string(BLOCK);
            if (blocks == stop_after)
                break;
            int n = dos_read(in, buffer.data(), BLOCK);
            calls += " r" + std::to_string(n);
            if (n <= 0)
                break;
            int w = dos_write(out, buffer.data(), (unsigned)n);
            calls += " w" + std::to_string(w);
            if (w != n)
                break;
        }
        EXPECT_EQ(dos_close(in), 0);
        calls += " |";
        if (need_bytes == BEHIND)
            calls += " commit " + std::to_string(dos_commit_file(out));
        return calls + " close " + std::to_string(dos_close(out));
    }

    // A small tmpfs as drive D, or with ext4 a small ext4 file system in a
    // file of the test's directory, when this machine lets the tests mount
    // one.
    bool small_drive(const char *size, bool ext4 = false)
    {
        make_dir("small");
        std::string where = path("small");
        std::string image = path("small.img");
        std::string command =
            ext4 ? "truncate -s " + std::string(size) + " '" + image + "' && mkfs.ext4 -q -F '" +
                       image + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + where +
                       "' 2>/dev/null"
                 : "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + where +
                       "' 2>/dev/null";
        if (system(command.c_str()) != 0)
            return false;
        mounts.push_back(where);
        configure("C=" + root + ";D=" + where);
        return true;
    }

    std::vector<std::string> mounts;
    int passed_blocks = 0;       // of the last copy, that the host passed
};

const size_t SIZES[] = {
    0, 1, BLOCK - 1, BLOCK, BLOCK + 1,
    3 * MIB + 5,                 // past the kernel's first chunks
    8 * MIB,                     // its largest one
    8 * MIB + 1,
    17 * MIB + 3 * BLOCK + 9,    // neither chunks nor blocks come out even
};

// The size, the way, and 1 to leave the bytes to the kernel's copy where
// the host would copy them itself.
class PairedCopy : public HostCopyPair,
                   public ::testing::WithParamInterface<std::tuple<size_t, int, int>> {};

TEST_P(PairedCopy, HasTheCountsAndBytesOfAPlainCopy)
{
    size_t size = std::get<0>(GetParam());
    int way = std::get<1>(GetParam());
    files_kernel_copies = std::get<2>(GetParam());
    std::string data = pattern_bytes(size, (unsigned)size);
    make_file("src.dat", data);
    std::string ok = way == BEHIND ? " | commit 0 close 0" : " | close 0";
    EXPECT_EQ(copy(way), counts_of_plain_copy(size) + ok);
    EXPECT_TRUE(host_data("dst.dat") == data) << host_data("dst.dat").size();
    EXPECT_TRUE(host_data("src.dat") == data);
}

std::string paired_name(const ::testing::TestParamInfo<std::tuple<size_t, int, int>> &info)
{
    return std::to_string(std::get<0>(info.param)) + "_" + way_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PairedCopy,
    ::testing::Combine(::testing::ValuesIn(SIZES), ::testing::Values(KERNEL, BEHIND),
                       ::testing::Values(0)),
    paired_name);

INSTANTIATE_TEST_SUITE_P(
    KernelsOwnCopy, PairedCopy,
    ::testing::Combine(::testing::ValuesIn(SIZES), ::testing::Values(KERNEL), ::testing::Values(1)),
    paired_name);

// File systems that refuse the kernel's copy (the host copies in its
// place), or a read error or a full disk met part way (the program's own
// reads and writes meet it again): the copy goes on unchanged, whether the
// kernel or the host itself copies.
struct Refusal {
    const char *name;
    long long from;
    int error;
};

class RefusedCopy : public HostCopyPair, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCopy, GoesOnWithTheCountsAndBytesOfAPlainCopy)
{
    const Refusal &c = GetParam();
    size_t size = 17 * MIB + 3 * BLOCK + 9;
    std::string data = pattern_bytes(size, 5);
    make_file("src.dat", data);
    for (int kernel_copies : {1, 0}) {
        SCOPED_TRACE(kernel_copies ? "the kernel's copy" : "the host's own");
        files_kernel_copies = kernel_copies;
        files_copy_refusal = {c.from, c.error};
        EXPECT_EQ(copy(KERNEL), counts_of_plain_copy(size) + " | close 0");
        EXPECT_TRUE(host_data("dst.dat") == data) << host_data("dst.dat").size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedCopy,
    ::testing::Values(Refusal{"AnotherFileSystem", 0, EXDEV}, Refusal{"NotSupported", 0, EOPNOTSUPP},
                      Refusal{"NoSuchCall", 0, ENOSYS}, Refusal{"Invalid", 0, EINVAL},
                      Refusal{"ReadErrorAfterAChunk", 1, EIO},
                      Refusal{"FullPartWay", 9 * (long long)MIB, ENOSPC}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(HostCopyPair, TheKernelMovesTheBytesAndTheBufferIsLeftAlone)
{
    make_file("src.dat", pattern_bytes(8 * BLOCK, 9));
    int in = dos_open("C:\\SRC.DAT", 0);
    int out = dos_create("C:\\DST.DAT", 0);
    ASSERT_EQ(dos_copy_source(in, out, KERNEL), 0);
    std::vector<char> buffer(BLOCK, '#');
    ASSERT_EQ(dos_read(in, buffer.data(), BLOCK), BLOCK);
    // Where the kernel cannot copy within one directory's file system the
    // host reads for real, which is right too but not what this looks at.
    if (buffer[0] != '#') {
        dos_close(in);
        dos_close(out);
        GTEST_SKIP() << "this file system does not copy within the kernel";
    }
    EXPECT_EQ(std::vector<char>(BLOCK, '#'), buffer);
    EXPECT_EQ(dos_write(out, buffer.data(), BLOCK), BLOCK);
    dos_close(in);
    dos_close(out);
    EXPECT_EQ(host_data("dst.dat"), pattern_bytes(8 * BLOCK, 9).substr(0, BLOCK));
}

// A small file is copied by the program's own reads: the kernel's copy
// and its end would take more calls than the file's few blocks.
TEST_F(HostCopyPair, ASmallFileIsReadForReal)
{
    make_file("src.dat", pattern_bytes(6 * BLOCK, 9));
    int in = dos_open("C:\\SRC.DAT", 0);
    int out = dos_create("C:\\DST.DAT", 0);
    ASSERT_EQ(dos_copy_source(in, out, KERNEL), 0);
    std::vector<char> buffer(BLOCK, '#');
    ASSERT_EQ(dos_read(in, buffer.data(), BLOCK), BLOCK);
    EXPECT_EQ(buffer[0], pattern_bytes(1, 9)[0]);
    dos_close(in);
    dos_close(out);
}

// The room a file takes on the disk, in bytes.
long long room_of(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return (long long)st.st_blocks * 512;
}

// Its length rounded up to whole blocks of 64 KiB, more than any file
// system here takes for the bytes alone.
long long room_for(size_t length)
{
    const long long unit = 65536;
    return ((long long)length + unit - 1) / unit * unit;
}

// A copy stopped between blocks (a key) holds what the program wrote and
// no byte the kernel had copied ahead of it, and takes no more room than
// those bytes, whatever was reserved for the whole.
TEST_F(HostCopyPair, AStoppedCopyHoldsWhatTheProgramWrote)
{
    std::string data = pattern_bytes(12 * MIB, 3);
    make_file("src.dat", data);
    const int stops[] = {0, 3, 500};   // 500 blocks pass the first chunk
    for (int way : {KERNEL, BEHIND}) {
        for (int stop : stops) {
            SCOPED_TRACE(testing::Message() << way_name(way) << ", " << stop << " blocks");
            std::string calls = copy(way, "C:\\SRC.DAT", "C:\\DST.DAT", stop);
            EXPECT_EQ(calls.substr(calls.find(" |")),
                      way == BEHIND ? " | commit 0 close 0" : " | close 0");
            EXPECT_TRUE(host_data("dst.dat") == data.substr(0, (size_t)stop * BLOCK))
                << host_data("dst.dat").size();
            EXPECT_LE(room_of(path("dst.dat")), room_for((size_t)stop * BLOCK));
        }
    }
}

// Any other service on a handle of the pair ends it; the copy goes on right.
TEST_F(HostCopyPair, OtherServicesBetweenBlocksEndThePairCleanly)
{
    std::string data = pattern_bytes(10 * MIB + 77, 4);
    make_file("src.dat", data);
    const char *services[] = {"commit", "time", "pair again", "time of the source"};
    for (int way : {KERNEL, BEHIND}) {
        for (const char *service : services) {
            SCOPED_TRACE(testing::Message() << way_name(way) << ", " << service);
            int in = dos_open("C:\\SRC.DAT", 0);
            int out = dos_create("C:\\DST.DAT", 0);
            ASSERT_EQ(dos_copy_source(in, out, way), 0);
            std::vector<char> buffer(BLOCK);
            int n, blocks = 0;
            while ((n = dos_read(in, buffer.data(), BLOCK)) > 0) {
                ASSERT_EQ(dos_write(out, buffer.data(), (unsigned)n), n);
                if (++blocks != 3)
                    continue;
                uint16_t time = 0, date = 0;
                if (std::string(service) == "commit")
                    EXPECT_EQ(dos_commit_file(out), 0);
                else if (std::string(service) == "time")
                    EXPECT_EQ(dos_set_file_time(out, 0, (45 << 9) | (1 << 5) | 1), 0);
                else if (std::string(service) == "pair again")
                    EXPECT_EQ(dos_copy_source(in, out, way), 0);
                else
                    EXPECT_EQ(dos_get_file_time(in, &time, &date), 0);
            }
            EXPECT_EQ(n, 0);
            EXPECT_EQ(dos_close(in), 0);
            EXPECT_EQ(dos_close(out), 0);
            EXPECT_TRUE(host_data("dst.dat") == data) << host_data("dst.dat").size();
        }
    }
}

TEST_F(HostCopyPair, OnlyTwoFilesArePaired)
{
    std::string data = pattern_bytes(8 * BLOCK, 1);
    make_file("src.dat", data);
    int in = dos_open("C:\\SRC.DAT", 0);
    int nul = dos_create("C:\\NUL", 0);
    ASSERT_GE(in, 0);
    ASSERT_GE(nul, 0);
    EXPECT_EQ(dos_copy_source(in, nul, KERNEL), 0);       // a device: left as it is
    char buffer[8];
    EXPECT_EQ(dos_read(in, buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), data.substr(0, 8));
    EXPECT_EQ(dos_write(nul, buffer, 8), 8);
    EXPECT_EQ(dos_copy_source(in, 99, KERNEL), -DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(dos_copy_source(in, in, KERNEL), 0);         // one handle: nothing
    dos_close(in);
    dos_close(nul);
    // A copy that would write into a file with bytes past its place: the
    // kernel does not copy ahead there, so nothing it held is lost.
    make_file("dst.dat", "");
    int reader = dos_open("C:\\SRC.DAT", 0);
    int writer = dos_open("C:\\DST.DAT", 1);
    make_file("dst.dat", "0123456789");
    ASSERT_EQ(dos_copy_source(reader, writer, KERNEL), 0);
    EXPECT_EQ(dos_read(reader, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), data.substr(0, 2));   // read for real
    EXPECT_EQ(dos_write(writer, buffer, 2), 2);
    dos_close(reader);
    dos_close(writer);
    EXPECT_EQ(host_data("dst.dat"), data.substr(0, 2) + "23456789");
}

// The listing being printed is copied as it was when it was opened, not
// as it grows meanwhile.
TEST_F(HostCopyPair, ThePrintersFileIsCopiedAsItWasWhenOpened)
{
    std::string listing = pattern_bytes(7 * BLOCK + 100, 2);
    make_file("printer.out", listing);
    int in = dos_open("C:\\PRINTER.OUT", 0);
    int out = dos_create("C:\\DST.DAT", 0);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(dos_copy_source(in, out, KERNEL), 0);
    std::string more = pattern_bytes(5 * BLOCK, 3);
    int fd = open(path("printer.out").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, more.data(), more.size()), (ssize_t)more.size());
    close(fd);
    std::vector<char> buffer(BLOCK);
    std::string calls;
    int n;
    while ((n = dos_read(in, buffer.data(), BLOCK)) > 0)
        calls += " " + std::to_string(dos_write(out, buffer.data(), (unsigned)n));
    EXPECT_EQ(calls, " 20480 20480 20480 20480 20480 20480 20480 100");
    dos_close(in);
    dos_close(out);
    EXPECT_TRUE(host_data("dst.dat") == listing);
}

// A disk that takes no more: without a pair, the kernel's or the program's
// copy ends at the same short write; written behind, the failure comes by
// a later write, the commit or the close, but always before the copy is
// done, and never as success.
enum limit_kind { FILE_SIZE_LIMIT, FULL_FILE_SYSTEM, FULL_EXT4 };

class FullDisk : public HostCopyPair,
                 public ::testing::WithParamInterface<std::tuple<limit_kind, int>> {};

TEST_P(FullDisk, EndsTheCopyAtTheShortWrite)
{
    limit_kind kind = std::get<0>(GetParam());
    int way = std::get<1>(GetParam());
    const char *src = "C:\\SRC.DAT";
    const char *dst = "C:\\DST.DAT";
    std::string data = pattern_bytes(4 * MIB, 6);
    if (kind != FILE_SIZE_LIMIT) {
        // The source on the same small file system, so that the kernel may
        // copy between the two; on ext4 the host copies itself, and does
        // not reserve room that the disk does not have.
        if (!small_drive(kind == FULL_EXT4 ? "8m" : "2m", kind == FULL_EXT4))
            GTEST_SKIP() << "this machine does not let the tests mount a small file system";
        data = pattern_bytes(kind == FULL_EXT4 ? 4 * MIB : 1536 * 1024, 6);
        make_file("small/src.dat", data);
        src = "D:\\SRC.DAT";
        dst = "D:\\DST.DAT";
    } else {
        make_file("src.dat", data);
    }
    struct rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    void (*saved_signal)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_limit;
    if (kind == FILE_SIZE_LIMIT)
        limit.rlim_cur = 3 * MIB + 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    std::string plain = copy(PLAIN, src, dst);
    std::string paired = copy(way, src, dst);
    std::string left = kind != FILE_SIZE_LIMIT ? host_data("small/dst.dat") : host_data("dst.dat");

    setrlimit(RLIMIT_FSIZE, &saved_limit);
    signal(SIGXFSZ, saved_signal);
    ASSERT_NE(plain, counts_of_plain_copy(data.size()) + " | close 0");   // the disk was full
    if (way == KERNEL) {
        EXPECT_EQ(paired, plain);
        return;
    }
    std::string whole = counts_of_plain_copy(data.size());
    bool short_write = paired.compare(0, whole.size(), whole) != 0;
    bool told_at_the_end = paired.find(" | commit -5 close -5") != std::string::npos;
    EXPECT_TRUE(short_write || told_at_the_end) << paired;
    EXPECT_NE(std::string::npos, paired.find("close -5")) << paired;
    EXPECT_LT(left.size(), data.size());
}

std::string limit_name(const ::testing::TestParamInfo<std::tuple<limit_kind, int>> &info)
{
    const char *kinds[] = {"SizeLimit", "FullTmpfs", "FullExt4"};
    return std::string(kinds[std::get<0>(info.param)]) + "_" + way_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FullDisk,
    ::testing::Combine(::testing::Values(FILE_SIZE_LIMIT, FULL_FILE_SYSTEM, FULL_EXT4),
                       ::testing::Values(KERNEL, BEHIND)),
    limit_name);

// The commit of a copy written behind writes what waits first, so that the
// medium holds it all and the read-back finds none of it in the cache.
TEST_F(HostCopyPair, AVerifiedCopyIsReadBackFromTheMedium)
{
    struct statfs fs;
    ASSERT_EQ(statfs(root.c_str(), &fs), 0);
    if ((long)fs.f_type == TMPFS_MAGIC_NUMBER)
        GTEST_SKIP() << "a tmpfs keeps its files in memory only";
    std::string data = pattern_bytes(4 * MIB + 3 * BLOCK + 1, 8);
    make_file("src.dat", data);
    int in = dos_open("C:\\SRC.DAT", 0);
    int out = dos_create("C:\\DST.DAT", 0);
    ASSERT_EQ(dos_copy_source(in, out, BEHIND), 0);
    std::vector<char> buffer(BLOCK);
    int n;
    while ((n = dos_read(in, buffer.data(), BLOCK)) > 0)
        ASSERT_EQ(dos_write(out, buffer.data(), (unsigned)n), n);
    // Committed with the source still open: the commit itself writes what
    // waits behind.
    ASSERT_EQ(dos_commit_file(out), 0);
    dos_close(in);

    int fd = open(path("dst.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ((size_t)st.st_size, data.size());
    void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(((size_t)st.st_size + page - 1) / page);
    ASSERT_EQ(mincore(map, (size_t)st.st_size, resident.data()), 0);
    size_t cached = 0;
    for (unsigned char r : resident)
        cached += r & 1;
    munmap(map, (size_t)st.st_size);
    close(fd);
    EXPECT_EQ(cached, 0u) << "of " << resident.size() << " pages";
    EXPECT_EQ(dos_close(out), 0);
    EXPECT_TRUE(host_data("dst.dat") == data);
}


// ---- sparse files: holes stay holes ----------------------------------------

// One data region of a sparse file: bytes at an offset.
struct Region {
    long long at;
    size_t length;
};

struct SparseCase {
    const char *name;
    long long size;
    std::vector<Region> data;
    int stop_after;              // blocks, as a key stops the copy; -1 none
};

void PrintTo(const SparseCase &c, std::ostream *os)
{
    *os << c.name;
}

// The file systems that the sparse copies are made on: /tmp (ext4 here)
// and /dev/shm (a tmpfs).
const char *const FILE_SYSTEMS[] = {"/tmp", "/dev/shm"};

using SparseParam = std::tuple<SparseCase, int, const char *>;

class SparseCopy : public HostCopyPair, public ::testing::WithParamInterface<SparseParam> {
protected:
    void TearDown() override
    {
        if (!moved_root.empty()) {
            files_close_all();
            EXPECT_TRUE(support::remove_tree(moved_root));
            root = tmp_root;
        }
        HostCopyPair::TearDown();
    }

    // Drive C in a new directory under where from here on.
    void root_on(const std::string &where)
    {
        moved_root = support::make_temp_dir(where + "/quelm_host_");
        ASSERT_FALSE(moved_root.empty()) << where;
        tmp_root = root;
        root = moved_root;
        configure("C=" + root);
    }

    // A file of size bytes with only the regions written: its contents.
    std::string make_sparse(const std::string &host, const SparseCase &c)
    {
        std::string whole((size_t)c.size, '\0');
        int fd = open(path(host).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, c.size), 0);
        unsigned seed = 1;
        for (const Region &r : c.data) {
            std::string bytes = pattern_bytes(r.length, seed++);
            EXPECT_EQ(pwrite(fd, bytes.data(), r.length, r.at), (ssize_t)r.length);
            whole.replace((size_t)r.at, r.length, bytes);
        }
        close(fd);
        return whole;
    }

    struct stat stat_of(const std::string &host)
    {
        struct stat st = {};
        EXPECT_EQ(stat(path(host).c_str(), &st), 0) << host;
        return st;
    }

    // c copied by way: the counts and bytes of a plain copy, and no more
    // room taken than the source's.
    void expect_sparse_copy(const SparseCase &c, int way);

    // Whether the test's file system keeps holes: a file with one byte in
    // the middle of 16 MiB takes far less than 16 MiB.
    bool keeps_holes()
    {
        SparseCase probe = {"probe", 16 * (long long)MIB, {{8 * (long long)MIB, 1}}, -1};
        make_sparse("probe", probe);
        bool sparse = stat_of("probe").st_blocks * 512 < (long long)MIB;
        unlink(path("probe").c_str());
        return sparse;
    }

    std::string moved_root;
    std::string tmp_root;
};

TEST_P(SparseCopy, WritesOnlyTheDataAndHasTheCountsOfAPlainCopy)
{
    root_on(std::get<2>(GetParam()));
    if (!keeps_holes())
        GTEST_SKIP() << "this file system keeps no holes";
    expect_sparse_copy(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// Where the kernel will not copy between the two files (another file
// system), the host's own copy keeps the holes as well.
TEST_F(SparseCopy, KeepsTheHolesWhereTheKernelRefusesToCopy)
{
    if (!keeps_holes())
        GTEST_SKIP() << "this file system keeps no holes";
    SparseCase c = {"refused", 30 * (1LL << 20) + 77,
                    {{0, 65536}, {8LL << 20, 4096}, {(20LL << 20) + 4096, 3 * MIB + 5}}, -1};
    for (int error : {EXDEV, EOPNOTSUPP}) {
        for (int way : {KERNEL, KERNEL_PASSING}) {
            SCOPED_TRACE(testing::Message() << error << " " << way_name(way));
            files_kernel_copies = 1;     // not the host's own copy at once
            files_copy_refusal = {0, error};
            expect_sparse_copy(c, way);
        }
    }
}

void SparseCopy::expect_sparse_copy(const SparseCase &c, int way)
{
    std::string data = make_sparse("src.dat", c);
    std::string calls = copy(way, "C:\\SRC.DAT", "C:\\DST.DAT", c.stop_after);
    bool verified = way == BEHIND || way == BEHIND_PASSING;
    std::string ok = verified ? " | commit 0 close 0" : " | close 0";
    size_t copied = c.stop_after < 0 ? data.size() : (size_t)c.stop_after * BLOCK;
    if (c.stop_after < 0)
        EXPECT_EQ(calls, counts_of_plain_copy(data.size()) + ok);
    else
        EXPECT_EQ(calls.substr(calls.find(" |")), ok);
    // Every layout has a hole of many blocks, and the kernel's copy passes
    // data as well.
    if (way >= KERNEL_PASSING) {
        EXPECT_GT(passed_blocks, 0);
    }
    std::string copy_data = host_data("dst.dat");
    EXPECT_EQ(copy_data.size(), copied);
    EXPECT_TRUE(copy_data == data.substr(0, copied));
    // No more room than the source's, give or take a block per region.
    struct stat from = stat_of("src.dat"), to = stat_of("dst.dat");
    long long slack = (long long)c.data.size() * (from.st_blksize / 512);
    EXPECT_LE((long long)to.st_blocks, (long long)from.st_blocks + slack)
        << "source " << from.st_blocks << " blocks of 512 bytes";
}

// On ext4 the room of a copy is reserved as it is paired, for a source
// that holds data to its end and is not small; never for one with a hole,
// which must stay a hole.  Whole, the copy takes the source's room.
struct RoomCase {
    const char *name;
    SparseCase file;
    bool reserved;
};

const RoomCase ROOM_CASES[] = {
    {"DataToTheEnd", {"", 4 * (long long)MIB + 77, {{0, 4 * MIB + 77}}, -1}, true},
    {"Small", {"", 100 * 1024, {{0, 100 * 1024}}, -1}, false},
    {"DataThenHole", {"", 16 * (long long)MIB, {{0, MIB}}, -1}, false},
    {"HoleThenData", {"", 16 * (long long)MIB, {{15 * (long long)MIB, MIB}}, -1}, false},
};

bool on_ext4(const std::string &where)
{
    struct statfs fs;
    return statfs(where.c_str(), &fs) == 0 && (unsigned long)fs.f_type == 0xEF53UL;
}

TEST_F(SparseCopy, ReservesTheRoomOfDataAlone)
{
    if (!on_ext4(root))
        GTEST_SKIP() << "the room is reserved on ext4 alone";
    for (const RoomCase &c : ROOM_CASES) {
        for (int way : {KERNEL, BEHIND}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << way_name(way));
            std::string data = make_sparse("src.dat", c.file);
            int in = dos_open("C:\\SRC.DAT", 0);
            int out = dos_create("C:\\DST.DAT", 0);
            ASSERT_EQ(dos_copy_source(in, out, way), 0);
            if (c.reserved)
                EXPECT_GE(room_of(path("dst.dat")), (long long)data.size());
            else
                EXPECT_EQ(room_of(path("dst.dat")), 0);
            EXPECT_EQ(stat_of("dst.dat").st_size, 0);
            std::vector<char> buffer(BLOCK);
            int n;
            while ((n = dos_read(in, buffer.data(), BLOCK)) > 0)
                ASSERT_EQ(dos_write(out, buffer.data(), (unsigned)n), n);
            EXPECT_EQ(dos_close(in), 0);
            EXPECT_EQ(dos_close(out), 0);
            EXPECT_TRUE(host_data("dst.dat") == data);
            EXPECT_LE(room_of(path("dst.dat")), room_for((size_t)room_of(path("src.dat"))));
        }
    }
}

// A source cut short while it is copied: the copy ends shorter than its
// room was reserved for, and gives the rest back.
TEST_F(SparseCopy, GivesBackTheRoomASourceCutShortNoLongerNeeds)
{
    if (!on_ext4(root))
        GTEST_SKIP() << "the room is reserved on ext4 alone";
    for (int way : {KERNEL, BEHIND}) {
        SCOPED_TRACE(way_name(way));
        make_file("src.dat", pattern_bytes(8 * MIB, 7));
        int in = dos_open("C:\\SRC.DAT", 0);
        int out = dos_create("C:\\DST.DAT", 0);
        ASSERT_EQ(dos_copy_source(in, out, way), 0);
        std::vector<char> buffer(BLOCK);
        int n, blocks = 0;
        while ((n = dos_read(in, buffer.data(), BLOCK)) > 0) {
            ASSERT_EQ(dos_write(out, buffer.data(), (unsigned)n), n);
            if (++blocks == 10) {
                ASSERT_EQ(truncate(path("src.dat").c_str(), (off_t)MIB + 5), 0);
            }
        }
        EXPECT_EQ(dos_close(in), 0);
        EXPECT_EQ(dos_close(out), 0);
        size_t length = (size_t)stat_of("dst.dat").st_size;
        EXPECT_LT(length, 8 * MIB);
        EXPECT_LE(room_of(path("dst.dat")), room_for(length));
    }
}

const long long M = (long long)MIB;
const SparseCase SPARSE_CASES[] = {
    {"DataThenHole", 64 * M, {{0, MIB}}, -1},
    {"HoleThenData", 41 * M, {{40 * M, MIB}}, -1},
    {"OnlyAHole", 50 * M, {}, -1},
    {"Islands", 30 * M + 77, {{0, 65536}, {8 * M, 4096}, {20 * M + 4096, 3 * MIB + 5}}, -1},
    {"DataAtTheUnevenEnd", 12 * M + 3 * BLOCK + 9, {{12 * M, 3 * BLOCK + 9}}, -1},
    {"AcrossTheBuffersEdges", 9 * M + 11,
     {{BLOCK - 100, 300}, {5 * BLOCK + 4095, 2 * BLOCK + 3}, {4 * M - 1, 2}, {9 * M, 11}}, -1},
    {"DataInTheMiddle", 20 * M, {{7 * M + 5, 3 * BLOCK}}, -1},
    {"StoppedInAHole", 64 * M, {{0, MIB}, {60 * M, MIB}}, 1000},
    {"StoppedInData", 64 * M, {{0, MIB}, {10 * M, 4 * MIB}}, 600},
};

std::string sparse_name(const ::testing::TestParamInfo<SparseParam> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + way_name(std::get<1>(info.param)) +
           (std::string(std::get<2>(info.param)) == "/tmp" ? "_Tmp" : "_Shm");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SparseCopy,
    ::testing::Combine(::testing::ValuesIn(SPARSE_CASES),
                       ::testing::Values(KERNEL, BEHIND, KERNEL_PASSING, BEHIND_PASSING),
                       ::testing::ValuesIn(FILE_SYSTEMS)),
    sparse_name);

// A verified copy of a sparse file is read back over its holes, and holds
// up against its source's check; the same bytes with their holes' zeros
// written out hold up too; one byte changed inside a hole of the copy
// fails the check.
class SparseVerify : public SparseCopy {
protected:
    // The check of a file, read by the copy engine's rule: the bytes that
    // the host passed as holes in *holes.
    copy_check check_of(const char *dos, int64_t *holes)
    {
        copy_check check;
        check_start(&check);
        int h = dos_open(dos, 0);
        EXPECT_GE(h, 0) << dos;
        std::vector<unsigned char> buffer(FILE_BUFFER_SIZE);
        progress_meter meter = {};
        EXPECT_EQ(check_file(h, buffer.data(), &check, &meter), 0);
        // The holes passed, counted again by the same rule.
        *holes = 0;
        EXPECT_EQ(dos_close(h), 0);
        h = dos_open(dos, 0);
        int64_t n;
        int got = 1;
        while (got > 0) {
            while ((n = dos_skip_hole(h, FILE_BUFFER_SIZE, PASS_MOST)) > 0)
                *holes += n;
            got = dos_read(h, buffer.data(), FILE_BUFFER_SIZE);
        }
        EXPECT_EQ(dos_close(h), 0);
        return check;
    }
};

TEST_P(SparseVerify, IsReadBackOverItsHolesAndFailsForAByteInAHole)
{
    const SparseCase &c = std::get<0>(GetParam());
    root_on(std::get<2>(GetParam()));
    if (!keeps_holes())
        GTEST_SKIP() << "this file system keeps no holes";
    std::string data = make_sparse("src.dat", c);
    EXPECT_EQ(copy(BEHIND_PASSING), counts_of_plain_copy(data.size()) + " | commit 0 close 0");
    int64_t source_holes, copy_holes, full_holes;
    copy_check source = check_of("C:\\SRC.DAT", &source_holes);
    copy_check copied = check_of("C:\\DST.DAT", &copy_holes);
    EXPECT_EQ(source.length, data.size());
    EXPECT_TRUE(checks_agree(&source, &copied));
    EXPECT_GT(copy_holes, 0);
    EXPECT_EQ(copy_holes, source_holes);

    EXPECT_EQ(copy(PLAIN, "C:\\SRC.DAT", "C:\\FULL.DAT"),
              counts_of_plain_copy(data.size()) + " | close 0");
    copy_check full = check_of("C:\\FULL.DAT", &full_holes);
    EXPECT_EQ(full_holes, 0);    // its zeros were written: another hole map
    EXPECT_TRUE(checks_agree(&source, &full));

    // The middle of the longest run of zeros: a hole of both files.
    size_t best_at = 0, best_length = 0, at = 0;
    while (at < data.size()) {
        size_t start = data.find_first_of('\0', at);
        if (start == std::string::npos)
            break;
        size_t end = data.find_first_not_of('\0', start);
        end = end == std::string::npos ? data.size() : end;
        if (end - start > best_length) {
            best_at = start;
            best_length = end - start;
        }
        at = end;
    }
    ASSERT_GT(best_length, 2u * FILE_BUFFER_SIZE);
    int fd = open(path("dst.dat").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "\x01", 1, (off_t)(best_at + best_length / 2)), 1);
    close(fd);
    copy_check changed = check_of("C:\\DST.DAT", &copy_holes);
    EXPECT_FALSE(checks_agree(&source, &changed));
    EXPECT_EQ(changed.length, source.length);
}

std::vector<SparseCase> whole_copies(void)
{
    std::vector<SparseCase> cases;
    for (const SparseCase &c : SPARSE_CASES)
        if (c.stop_after < 0)
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SparseVerify,
    ::testing::Combine(::testing::ValuesIn(whole_copies()), ::testing::Values(BEHIND_PASSING),
                       ::testing::ValuesIn(FILE_SYSTEMS)),
    sparse_name);

// The host passes nothing where the program's own reads and writes must
// go on: no pair, a block read and not yet written, data where only a
// hole may pass, a copy with bytes past its place; and a hole is skipped
// in whole blocks only, on a plain file handle that no pair holds.
TEST_F(SparseCopy, PassesOnlyWhatMayPass)
{
    if (!keeps_holes())
        GTEST_SKIP() << "this file system keeps no holes";
    SparseCase c = {"hole then data", 8 * M + 100, {{6 * M + 5, 100}, {8 * M, 100}}, -1};
    make_sparse("src.dat", c);
    std::vector<char> buffer(BLOCK);
    for (int need_bytes : {KERNEL, BEHIND}) {
        SCOPED_TRACE(way_name(need_bytes));
        int in = dos_open("C:\\SRC.DAT", 0);
        int out = dos_create("C:\\DST.DAT", 0);
        EXPECT_EQ(dos_copy_pass(in, out, BLOCK, 64 * M), 0) << "no pair";
        ASSERT_EQ(dos_copy_source(in, out, need_bytes), 0);
        EXPECT_EQ(dos_copy_pass(out, in, BLOCK, 64 * M), 0) << "the pair the other way";
        EXPECT_EQ(dos_skip_hole(in, BLOCK, 64 * M), 0) << "a handle of the pair";
        ASSERT_EQ(dos_read(in, buffer.data(), BLOCK), BLOCK);
        EXPECT_EQ(dos_copy_pass(in, out, BLOCK, 64 * M), 0) << "a block read, not written";
        ASSERT_EQ(dos_write(out, buffer.data(), BLOCK), BLOCK);
        EXPECT_EQ(dos_copy_pass(in, out, 0, 64 * M), 0) << "no block";
        EXPECT_EQ(dos_copy_pass(in, out, BLOCK, BLOCK - 1), 0) << "less than a block";
        int64_t passed = dos_copy_pass(in, out, BLOCK, 5 * BLOCK + 7);
        EXPECT_EQ(passed, 5 * BLOCK) << "at most most";
        passed = dos_copy_pass(in, out, BLOCK, 64 * M);
        EXPECT_GT(passed, 0);
        EXPECT_EQ(passed % BLOCK, 0);
        if (need_bytes == BEHIND) {
            // Up to the data and no further: the block holding it is read.
            EXPECT_EQ(6 * BLOCK + passed, (6 * M + 5) / BLOCK * BLOCK);
            EXPECT_EQ(dos_copy_pass(in, out, BLOCK, 64 * M), 0) << "data";
        }
        EXPECT_EQ(dos_close(in), 0);
        EXPECT_EQ(dos_close(out), 0);
    }
    // A copy with bytes past its place keeps them: no hole goes there.
    make_file("dst.dat", std::string(8 * M, 'x'));
    int in = dos_open("C:\\SRC.DAT", 0);
    int out = dos_open("C:\\DST.DAT", 1);
    ASSERT_EQ(dos_copy_source(in, out, BEHIND), 0);
    EXPECT_EQ(dos_copy_pass(in, out, BLOCK, 64 * M), 0) << "bytes past the copy's place";
    EXPECT_EQ(dos_close(in), 0);
    EXPECT_EQ(dos_close(out), 0);

    int h = dos_open("C:\\SRC.DAT", 0);
    EXPECT_EQ(dos_skip_hole(h, BLOCK, 64 * M), (6 * M + 5) / BLOCK * BLOCK);
    EXPECT_EQ(dos_skip_hole(h, BLOCK, 64 * M), 0) << "data";
    EXPECT_EQ(dos_read(h, buffer.data(), BLOCK), BLOCK);
    EXPECT_EQ(dos_skip_hole(h, 3 * BLOCK, 64 * M), ((8 * M) / BLOCK - (6 * M + 5) / BLOCK - 1) /
                                                    3 * 3 * BLOCK) << "whole blocks of three";
    EXPECT_EQ(dos_close(h), 0);
    int nul = dos_open("C:\\NUL", 0);
    EXPECT_EQ(dos_skip_hole(nul, BLOCK, 64 * M), 0) << "a device";
    EXPECT_EQ(dos_close(nul), 0);
    EXPECT_EQ(dos_skip_hole(99, BLOCK, 64 * M), 0) << "no handle";
}

// A hole passed at once must not pass the file size limit either: the copy
// meets the limit with the short write the program's own writes would
// have met (a verified one hears of it by the close at the latest).
TEST_F(SparseCopy, MeetsTheFileSizeLimitInAHoleAsAPlainCopyDoes)
{
    if (!keeps_holes())
        GTEST_SKIP() << "this file system keeps no holes";
    SparseCase c = {"limit", 24 * M, {{0, MIB}, {20 * M, MIB}}, -1};
    std::string data = make_sparse("src.dat", c);
    struct rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    void (*saved_signal)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_limit;
    limit.rlim_cur = 5 * MIB + 5000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string plain = copy(PLAIN);
    std::string kernel = copy(KERNEL);
    std::string behind = copy(BEHIND);
    std::string kernel_passing = copy(KERNEL_PASSING);
    std::string behind_passing = copy(BEHIND_PASSING);
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    signal(SIGXFSZ, saved_signal);
    ASSERT_NE(plain.find(" r20480 w5000 |"), std::string::npos) << plain.substr(plain.size() - 60);
    EXPECT_EQ(kernel, plain);
    EXPECT_EQ(kernel_passing, plain);
    EXPECT_NE(behind.find("close -5"), std::string::npos) << behind.substr(behind.size() - 60);
    EXPECT_NE(behind_passing.find("close -5"), std::string::npos)
        << behind_passing.substr(behind_passing.size() - 60);
}

// ---- the copy's time -------------------------------------------------------

// A copy given its source's date and time words takes the source's own
// modification time, to the nanosecond; other words set the time they say.
class CopyTime : public HostCopyPair {
protected:
    // Copies SRC.DAT (of modification time when) to a temporary beside
    // DST.DAT, as the copy engine does, gives it the words, places it:
    // the copy's modification time.
    struct timespec copy_with_words(struct timespec when, const uint16_t *words)
    {
        make_file("src.dat", pattern_bytes(3 * BLOCK, 2));
        struct timespec times[2] = {when, when};
        EXPECT_EQ(utimensat(AT_FDCWD, path("src.dat").c_str(), times, 0), 0);
        int in = dos_open("C:\\SRC.DAT", 0);
        uint16_t time = 0, date = 0;
        EXPECT_EQ(dos_get_file_time(in, &time, &date), 0);
        char temp[80];
        int out = dos_create_temp("C:\\DST.DAT", temp, sizeof temp);
        EXPECT_GE(out, 0);
        EXPECT_EQ(dos_copy_source(in, out, 0), 0);
        std::vector<char> buffer(BLOCK);
        int n;
        while ((n = dos_read(in, buffer.data(), BLOCK)) > 0)
            EXPECT_EQ(dos_write(out, buffer.data(), (unsigned)n), n);
        EXPECT_EQ(dos_close(in), 0);
        if (words) {
            time = words[0];
            date = words[1];
        }
        EXPECT_EQ(dos_set_file_time(out, time, date), 0);
        EXPECT_EQ(dos_close(out), 0);
        EXPECT_EQ(dos_replace(temp, "C:\\DST.DAT"), 0);
        struct stat st = {};
        EXPECT_EQ(stat(path("dst.dat").c_str(), &st), 0);
        return st.st_mtim;
    }
};

TEST_F(CopyTime, TheSourcesWordsGiveTheSourcesTimeToTheNanosecond)
{
    struct Case {
        const char *name;
        struct timespec when;
    };
    const Case cases[] = {
        {"an odd second and nanoseconds", {local_time(2020, 5, 6, 10, 30, 1), 123456789}},
        {"before 1980", {86400 * 365, 5}},
        {"after 2107", {(time_t)5000000000LL, 999999999}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct timespec got = copy_with_words(c.when, nullptr);
        EXPECT_EQ(got.tv_sec, c.when.tv_sec);
        EXPECT_EQ(got.tv_nsec, c.when.tv_nsec);
    }
}

TEST_F(CopyTime, OtherWordsSetTheTimeTheySay)
{
    uint16_t words[2] = {(uint16_t)((9 << 11) | (15 << 5) | 4), (uint16_t)((41 << 9) | (3 << 5) | 2)};
    struct timespec got = copy_with_words({local_time(2020, 5, 6, 10, 30, 1), 123456789}, words);
    EXPECT_EQ(got.tv_sec, local_time(2021, 3, 2, 9, 15, 8));
    EXPECT_EQ(got.tv_nsec, 0);
    // A file that is no copy takes the words as before.
    int h = dos_create("C:\\PLAIN.DAT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_set_file_time(h, words[0], words[1]), 0);
    EXPECT_EQ(dos_close(h), 0);
    struct stat st;
    ASSERT_EQ(stat(path("plain.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, local_time(2021, 3, 2, 9, 15, 8));
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

// Where summer time ends, an hour of the clock comes twice.  A copy keeps
// which of the two its source was in; words alone give the earlier one,
// however mktime was called before.
class RepeatedHour : public CopyTime {
protected:
    void SetUp() override
    {
        CopyTime::SetUp();
        const char *tz = getenv("TZ");
        had_tz = tz != nullptr;
        saved_tz = tz ? tz : "";
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }

    void TearDown() override
    {
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        CopyTime::TearDown();
    }

    bool had_tz = false;
    std::string saved_tz;
};

TEST_F(RepeatedHour, TheCopyKeepsWhichOfTheTwoHoursItWas)
{
    // 25-Oct-2026 02:30:01 local: 00:30:01 UTC in summer time, 01:30:01
    // UTC an hour later in winter time.
    const time_t summer = 1792888201, winter = summer + 3600;
    struct tm a, b;
    localtime_r(&summer, &a);
    localtime_r(&winter, &b);
    if (a.tm_hour != 2 || b.tm_hour != 2 || a.tm_min != 30 || b.tm_min != 30)
        GTEST_SKIP() << "no zone information for Europe/Berlin";
    for (time_t when : {summer, winter}) {
        struct timespec got = copy_with_words({when, 123456789}, nullptr);
        EXPECT_EQ(got.tv_sec, when);
        EXPECT_EQ(got.tv_nsec, 123456789);
    }
    uint16_t time, date;
    dos_time_words(winter, &time, &date);
    const time_t primers[] = {local_time(2026, 7, 1, 12, 0, 0), local_time(2026, 12, 1, 12, 0, 0)};
    for (time_t primer : primers) {
        struct tm tm;
        localtime_r(&primer, &tm);
        tm.tm_isdst = -1;
        (void)mktime(&tm);       // mktime's guess follows its last call
        EXPECT_EQ(dos_time_from_words(time, date), summer - 1);
    }
}

}  // namespace
