// Copies whose bytes the host moves itself (dos_copy_pair): the kernel
// copying ahead, or the writes of a verified copy written behind.  Whatever
// way the bytes take, the program sees the counts of a plain copy, every
// failure reaches it, and the copy holds exactly what it wrote.
#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/vfs.h>

#include "host_fixture.h"

namespace {

using support::pattern_bytes;

enum { BLOCK = 20480, PLAIN = -1, KERNEL = 0, BEHIND = 1 };
const size_t MIB = 1 << 20;
const long TMPFS_MAGIC_NUMBER = 0x01021994;

const char *way_name(int way)
{
    return way == PLAIN ? "plain" : way == KERNEL ? "kernel" : "behind";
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
        files_close_all();
        for (const std::string &where : mounts)
            (void)!system(("umount '" + where + "' 2>/dev/null").c_str());
        HostDir::TearDown();
    }

    // The copy engine's loop, block by block from src to dst: the counts
    // seen, and the commit and close results after " |".  way PLAIN makes
    // no pair; stop_after ends the copy after that many blocks, as a key
    // does.  A verified copy (BEHIND) is committed before it is closed.
    std::string copy(int way, const char *src = "C:\\SRC.DAT",
                     const char *dst = "C:\\DST.DAT", int stop_after = -1)
    {
        int in = dos_open(src, 0);
        int out = dos_create(dst, 0);
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        if (way != PLAIN) {
            EXPECT_EQ(dos_copy_pair(in, out, way), 0);
        }
        std::vector<char> buffer(BLOCK);
        std::string calls;
        // No copy here has as many blocks: one that does never ends.
        for (int blocks = 0; blocks != stop_after && blocks < 4096; blocks++) {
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
        if (way == BEHIND)
            calls += " commit " + std::to_string(dos_commit_file(out));
        return calls + " close " + std::to_string(dos_close(out));
    }

    // A small tmpfs as drive D, when this machine lets the tests mount one.
    bool small_drive(const char *size)
    {
        make_dir("small");
        std::string where = path("small");
        std::string command = "mount -t tmpfs -o size=" + std::string(size) +
                              " tmpfs '" + where + "' 2>/dev/null";
        if (system(command.c_str()) != 0)
            return false;
        mounts.push_back(where);
        configure("C=" + root + ";D=" + where);
        return true;
    }

    std::vector<std::string> mounts;
};

const size_t SIZES[] = {
    0, 1, BLOCK - 1, BLOCK, BLOCK + 1,
    3 * MIB + 5,                 // past the kernel's first chunks
    8 * MIB,                     // its largest one
    8 * MIB + 1,
    17 * MIB + 3 * BLOCK + 9,    // neither chunks nor blocks come out even
};

class PairedCopy : public HostCopyPair,
                   public ::testing::WithParamInterface<std::tuple<size_t, int>> {};

TEST_P(PairedCopy, HasTheCountsAndBytesOfAPlainCopy)
{
    size_t size = std::get<0>(GetParam());
    int way = std::get<1>(GetParam());
    std::string data = pattern_bytes(size, (unsigned)size);
    make_file("src.dat", data);
    std::string ok = way == BEHIND ? " | commit 0 close 0" : " | close 0";
    EXPECT_EQ(copy(way), counts_of_plain_copy(size) + ok);
    EXPECT_TRUE(host_data("dst.dat") == data) << host_data("dst.dat").size();
    EXPECT_TRUE(host_data("src.dat") == data);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PairedCopy,
    ::testing::Combine(::testing::ValuesIn(SIZES), ::testing::Values(KERNEL, BEHIND)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, int>> &info) {
        return std::to_string(std::get<0>(info.param)) + "_" + way_name(std::get<1>(info.param));
    });

// File systems that refuse the kernel's copy, from the start or part way:
// the copy goes on through the program's own reads and writes, unchanged.
struct Refusal {
    const char *name;
    long long from;
    int error;
};

class RefusedCopy : public HostCopyPair, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCopy, GoesOnThroughPlainReadsAndWrites)
{
    const Refusal &c = GetParam();
    size_t size = 17 * MIB + 3 * BLOCK + 9;
    std::string data = pattern_bytes(size, 5);
    make_file("src.dat", data);
    files_copy_refusal = {c.from, c.error};
    EXPECT_EQ(copy(KERNEL), counts_of_plain_copy(size) + " | close 0");
    EXPECT_TRUE(host_data("dst.dat") == data) << host_data("dst.dat").size();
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
    ASSERT_EQ(dos_copy_pair(in, out, KERNEL), 0);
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
    ASSERT_EQ(dos_copy_pair(in, out, KERNEL), 0);
    std::vector<char> buffer(BLOCK, '#');
    ASSERT_EQ(dos_read(in, buffer.data(), BLOCK), BLOCK);
    EXPECT_EQ(buffer[0], pattern_bytes(1, 9)[0]);
    dos_close(in);
    dos_close(out);
}

// A copy stopped between blocks (a key) holds what the program wrote and
// no byte the kernel had copied ahead of it.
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
            ASSERT_EQ(dos_copy_pair(in, out, way), 0);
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
                    EXPECT_EQ(dos_copy_pair(in, out, way), 0);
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
    EXPECT_EQ(dos_copy_pair(in, nul, KERNEL), 0);       // a device: left as it is
    char buffer[8];
    EXPECT_EQ(dos_read(in, buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), data.substr(0, 8));
    EXPECT_EQ(dos_write(nul, buffer, 8), 8);
    EXPECT_EQ(dos_copy_pair(in, 99, KERNEL), -DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(dos_copy_pair(in, in, KERNEL), 0);         // one handle: nothing
    dos_close(in);
    dos_close(nul);
    // A copy that would write into a file with bytes past its place: the
    // kernel does not copy ahead there, so nothing it held is lost.
    make_file("dst.dat", "");
    int reader = dos_open("C:\\SRC.DAT", 0);
    int writer = dos_open("C:\\DST.DAT", 1);
    make_file("dst.dat", "0123456789");
    ASSERT_EQ(dos_copy_pair(reader, writer, KERNEL), 0);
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
    ASSERT_EQ(dos_copy_pair(in, out, KERNEL), 0);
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
enum limit_kind { FILE_SIZE_LIMIT, FULL_FILE_SYSTEM };

class FullDisk : public HostCopyPair,
                 public ::testing::WithParamInterface<std::tuple<limit_kind, int>> {};

TEST_P(FullDisk, EndsTheCopyAtTheShortWrite)
{
    limit_kind kind = std::get<0>(GetParam());
    int way = std::get<1>(GetParam());
    const char *src = "C:\\SRC.DAT";
    const char *dst = "C:\\DST.DAT";
    std::string data = pattern_bytes(4 * MIB, 6);
    if (kind == FULL_FILE_SYSTEM) {
        // The source on the same small file system, so that the kernel may
        // copy between the two.
        if (!small_drive("2m"))
            GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
        data = pattern_bytes(1536 * 1024, 6);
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
    std::string left = kind == FULL_FILE_SYSTEM ? host_data("small/dst.dat") : host_data("dst.dat");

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

INSTANTIATE_TEST_SUITE_P(
    Limits, FullDisk,
    ::testing::Combine(::testing::Values(FILE_SIZE_LIMIT, FULL_FILE_SYSTEM),
                       ::testing::Values(KERNEL, BEHIND)),
    [](const ::testing::TestParamInfo<std::tuple<limit_kind, int>> &info) {
        return std::string(std::get<0>(info.param) == FILE_SIZE_LIMIT ? "SizeLimit" : "FullTmpfs") +
               "_" + way_name(std::get<1>(info.param));
    });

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
    ASSERT_EQ(dos_copy_pair(in, out, BEHIND), 0);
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

}  // namespace
