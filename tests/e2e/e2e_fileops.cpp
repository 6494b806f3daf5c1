// The file operations of the real binary on real directories: copies that
// keep bytes and times, copies refused because both names reach one file,
// full disks and stopped copies leaving no partial file, renames and
// deletes that DOS refuses.
#include <sys/time.h>
#include <utime.h>

#include "e2e_fileops_session.h"
#include "support/dates.h"

using namespace fileops_e2e;

namespace {

class Fileops : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("src");
        make_dir("dst");
    }

    // quelm started in src, which is drive C; more drives as given.
    std::vector<std::string> env(const std::string &more = "")
    {
        std::string drives = "QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst");
        if (!more.empty())
            drives += ";" + more;
        return {drives, "QUELM_PRINTER=" + path("printer.out"), "QUELM_HEAP=655360"};
    }

    // C on the first entry, to the destination typed.
    std::string copy_first(Session &s, const std::string &typed)
    {
        s.send("c");
        s.wait_for("to drive -> ");
        return s.command(typed + "\r");
    }
};

const char *const done = "  Done\n\r";

}  // namespace

TEST_F(Fileops, CopyKeepsBytesAndTime)
{
    std::string data = pattern_bytes(3 * 20480 + 5, 7);
    make_file("src/big.dat", data);
    struct utimbuf when = {1588748890, 1588748890};   // an even second
    ASSERT_EQ(0, utime(path("src/big.dat").c_str(), &when));

    Session s(path("src"), env());
    s.wait_for(PROMPT);
    std::string out = copy_first(s, "D:\\");
    EXPECT_NE(std::string::npos,
              out.find("Copying C:\\BIG     .DAT        -> D:\\BIG     .DAT        : " + std::string(done)))
        << out;
    out = copy_first(s, "D:\\SUB:V");   // no such directory
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\SUB\\BIG     .DAT'")) << out;
    make_dir("dst/sub");
    out = copy_first(s, "D:\\SUB:V");
    EXPECT_NE(std::string::npos, out.find(" Verifying  Done\n\r")) << out;
    EXPECT_EQ(0, s.finish());

    for (const char *copy : {"dst/big.dat", "dst/sub/big.dat"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(data, data_of(copy));
        struct stat st;
        ASSERT_EQ(0, stat(path(copy).c_str(), &st));
        EXPECT_EQ(1588748890, st.st_mtime);
    }
}

TEST_F(Fileops, NeverCopiesAFileOntoItself)
{
    make_dir("src/sub");
    make_file("src/big.dat", "precious");
    ASSERT_EQ(0, link(path("src/big.dat").c_str(), path("src/sub/twin.dat").c_str()));
    ASSERT_EQ(0, symlink(path("src").c_str(), path("link").c_str()));

    // E is the same directory as C, F reaches it through a link.
    Session s(path("src"), env("E=" + path("src") + ";F=" + path("link")));
    s.wait_for(PROMPT);
    for (const char *typed : {"E:\\", "F:\\", "C:\\SUB\\..", "E:."}) {
        SCOPED_TRACE(typed);
        std::string out = copy_first(s, typed);
        EXPECT_NE(std::string::npos, out.find("Can't copy a file to itself\n\r")) << out;
        EXPECT_EQ(std::string::npos, out.find("Copying")) << out;
    }
    // To a new name that is a hard link of the file.
    s.send("-c");
    s.wait_for("to file -> ");
    std::string out = s.command("SUB\\TWIN.DAT\r");
    EXPECT_NE(std::string::npos, out.find("Can't copy a file to itself\n\r")) << out;
    // A mass copy into the same directory under another letter.
    s.command("t");
    s.send("m");
    s.wait_for("to -> ");
    out = s.command("F:\r");
    EXPECT_NE(std::string::npos, out.find("Can't copy a file to itself\n\r")) << out;
    EXPECT_EQ(0, s.finish());

    EXPECT_EQ("precious", data_of("src/big.dat"));
    EXPECT_EQ("precious", data_of("src/sub/twin.dat"));
}

TEST_F(Fileops, ReadOnlyDestinationIsLeftAlone)
{
    make_file("src/big.dat", "new contents");
    make_file("dst/big.dat", "protected", 0444);
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    s.send("c");
    s.wait_for("to drive -> ");
    s.send("D:\\\r");
    s.wait_for("Delete (Y/N) --> ");
    std::string out = s.command("y");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\BIG     .DAT'")) << out;
    // M, which does not ask, is refused the same way.
    s.command("t");
    s.send("m");
    s.wait_for("to -> ");
    out = s.command("D:\\\r");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\BIG     .DAT'")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("protected", data_of("dst/big.dat"));
}

TEST_F(Fileops, FullDiskLeavesNoPartialFile)
{
    if (!mount_tmpfs("dst", "256k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    make_file("src/big.dat", pattern_bytes(1 << 20, 7));
    make_file("dst/old.dat", "old");
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    std::string out = copy_first(s, "D:\\");
    EXPECT_NE(std::string::npos, out.find("  I/O Error occurred\n\r")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("old.dat\n", listing("dst"));
}

TEST_F(Fileops, FileSizeLimitLeavesNoPartialFile)
{
    make_file("src/big.dat", pattern_bytes(300000, 7));
    Session s(path("src"), env(), 100000);
    s.wait_for(PROMPT);
    std::string out = copy_first(s, "D:\\");
    EXPECT_NE(std::string::npos, out.find("  I/O Error occurred\n\r")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("", listing("dst"));
}

// Large copies, moved by the kernel (C) or written behind (C:V), past the
// largest pieces of either (8 MiB, 1 MiB): the bytes and the time arrive
// whole.
TEST_F(Fileops, LargeCopiesArriveWhole)
{
    std::string data = pattern_bytes((9 << 20) + 3 * 20480 + 5, 11);
    make_file("src/big.dat", data);
    struct utimbuf when = {1588748890, 1588748890};
    ASSERT_EQ(0, utime(path("src/big.dat").c_str(), &when));
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    make_dir("dst/v");
    for (const char *typed : {"D:\\", "D:\\V:V"}) {
        SCOPED_TRACE(typed);
        std::string out = copy_first(s, typed);
        EXPECT_NE(std::string::npos, out.find(done)) << out;
    }
    EXPECT_EQ(0, s.finish());
    for (const char *copy : {"dst/big.dat", "dst/v/big.dat"}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(data == data_of(copy));
        struct stat st;
        ASSERT_EQ(0, stat(path(copy).c_str(), &st));
        EXPECT_EQ(1588748890, st.st_mtime);
    }
    EXPECT_EQ("big.dat\nv\n", listing("dst"));
}

// Good copies of what the CRC alone is blind to (zeros in front, nothing
// but zeros, an empty file), in single blocks, across block boundaries and
// past the pieces written behind: each one is read back and passes.
TEST_F(Fileops, VerifiedCopiesOfZerosRaiseNoFalseAlarm)
{
    const std::pair<const char *, std::string> files[] = {
        {"a.dat", std::string(3, '\0') + "abc"},
        {"b.dat", std::string(1, '\0')},
        {"c.dat", std::string(20480, '\0')},
        {"d.dat", std::string(2 * 20480 + 1, '\0')},
        {"e.dat", std::string((1 << 20) + 77, '\0') + pattern_bytes(3 * 20480, 5)},
        {"f.dat", ""},
    };
    for (const auto &f : files)
        make_file(std::string("src/") + f.first, f.second);
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    for (size_t i = 0; i < std::size(files); i++)
        s.command("t");
    s.send("m");
    s.wait_for("to -> ");
    std::string out = s.command("D:\\:V\r");
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ(std::string::npos, out.find("Verify error")) << out;
    size_t passed = 0;
    for (size_t at = 0; (at = out.find(" Verifying  Done\n\r", at)) != std::string::npos; at++)
        passed++;
    EXPECT_EQ(std::size(files), passed) << out;
    for (const auto &f : files)
        EXPECT_TRUE(f.second == data_of(std::string("dst/") + f.first)) << f.first;
}

// A sparse file copied by the kernel (C) or written behind (C:V) keeps
// its holes: the copy takes no more room than its source, give or take a
// block per data region, and holds the same bytes.
TEST_F(Fileops, SparseCopiesKeepTheirHoles)
{
    const long long size = 64LL << 20;
    struct Region {
        long long at;
        size_t length;
    };
    const Region regions[] = {{0, 2 << 20}, {40LL << 20, 1 << 20}, {size - 5000, 5000}};
    std::string data((size_t)size, '\0');
    int fd = open(path("src/disk.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, size));
    unsigned seed = 1;
    for (const Region &r : regions) {
        std::string bytes = pattern_bytes(r.length, seed++);
        ASSERT_EQ((ssize_t)r.length, pwrite(fd, bytes.data(), r.length, r.at));
        data.replace((size_t)r.at, r.length, bytes);
    }
    close(fd);
    struct stat from;
    ASSERT_EQ(0, stat(path("src/disk.img").c_str(), &from));
    if (from.st_blocks * 512 > 8LL << 20)
        GTEST_SKIP() << "this file system keeps no holes";

    Session s(path("src"), env());
    s.wait_for(PROMPT);
    make_dir("dst/v");
    for (const char *typed : {"D:\\", "D:\\V:V"}) {
        SCOPED_TRACE(typed);
        std::string out = copy_first(s, typed);
        EXPECT_NE(std::string::npos, out.find(done)) << out;
    }
    EXPECT_EQ(0, s.finish());
    long long slack = (long long)(sizeof regions / sizeof regions[0]) * (from.st_blksize / 512);
    for (const char *copy : {"dst/disk.img", "dst/v/disk.img"}) {
        SCOPED_TRACE(copy);
        EXPECT_TRUE(data == data_of(copy));
        struct stat st;
        ASSERT_EQ(0, stat(path(copy).c_str(), &st));
        EXPECT_LE((long long)st.st_blocks, (long long)from.st_blocks + slack)
            << "source " << from.st_blocks << " blocks of 512 bytes";
    }
}

// Every way of copying gives the copy its source's modification time to
// the nanosecond, as make and rsync compare it: C, C:V, -C onto an older
// file of another time, and M.
TEST_F(Fileops, CopiesKeepTheSourcesTimeToTheNanosecond)
{
    make_file("src/stamp.dat", pattern_bytes(5000, 3));
    struct tm tm = support::calendar(2020, 5, 6, 10, 30, 1);
    const struct timespec when = {mktime(&tm), 123456789};
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path("src/stamp.dat").c_str(), times, 0));
    make_file("dst/old.dat", "older");
    struct utimbuf old_time = {978307200, 978307200};   // 2001
    ASSERT_EQ(0, utime(path("dst/old.dat").c_str(), &old_time));
    make_dir("dst/v");
    make_dir("dst/m");

    Session s(path("src"), env());
    s.wait_for(PROMPT);
    for (const char *typed : {"D:\\", "D:\\V:V"}) {
        SCOPED_TRACE(typed);
        EXPECT_NE(std::string::npos, copy_first(s, typed).find(done));
    }
    s.send("-c");
    s.wait_for("to file -> ");
    s.send("D:\\OLD.DAT\r");
    s.wait_for("Delete (Y/N) --> ");
    EXPECT_NE(std::string::npos, s.command("y").find(done));
    s.command("t");
    s.send("m");
    s.wait_for("to -> ");
    EXPECT_NE(std::string::npos, s.command("D:\\M\r").find(done));
    EXPECT_EQ(0, s.finish());

    for (const char *copy : {"dst/stamp.dat", "dst/v/stamp.dat", "dst/old.dat", "dst/m/stamp.dat"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(pattern_bytes(5000, 3), data_of(copy));
        struct stat st;
        ASSERT_EQ(0, stat(path(copy).c_str(), &st));
        EXPECT_EQ(when.tv_sec, st.st_mtim.tv_sec);
        EXPECT_EQ(when.tv_nsec, st.st_mtim.tv_nsec);
    }
}

// A disk that takes no more, however the bytes go: by the kernel within one
// file system, by the host's own copy between two, written behind when
// verified.  The copy ends with an I/O error and leaves nothing behind.
struct FullCase {
    const char *name;
    const char *typed;           // the destination, ":V" to verify
    bool one_file_system;        // source and copy on one small tmpfs
    long size_limit;             // RLIMIT_FSIZE instead of a full disk
};

class FullCopy : public Fileops, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullCopy, EndsWithAnErrorAndLeavesNothing)
{
    const FullCase &c = GetParam();
    std::string src = "src", dst = "dst";
    if (c.size_limit == 0) {
        // Room for the source and a third of its copy, or for half the copy.
        if (!mount_tmpfs("dst", c.one_file_system ? "2m" : "768k"))
            GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
        if (c.one_file_system) {
            make_dir("dst/in");
            make_dir("dst/out");
            src = "dst/in";
            dst = "dst/out";
        }
    }
    make_file(src + "/big.dat", pattern_bytes(1536 * 1024, 5));
    make_file(dst + "/old.dat", "old");
    std::string out;
    {
        Session s(path(src), {"QUELM_DRIVES=C=" + path(src) + ";D=" + path(dst),
                              "QUELM_PRINTER=" + path("printer.out")},
                  c.size_limit);
        s.wait_for(PROMPT);
        out = copy_first(s, c.typed);
        EXPECT_EQ(0, s.finish());
    }
    EXPECT_NE(std::string::npos, out.find("  I/O Error occurred\n\r")) << out;
    EXPECT_EQ(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ("old.dat\n", listing(dst));
    EXPECT_TRUE(pattern_bytes(1536 * 1024, 5) == data_of(src + "/big.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FullCopy,
    ::testing::Values(FullCase{"KernelOneFileSystem", "D:\\", true, 0},
                      FullCase{"KernelOtherFileSystem", "D:\\", false, 0},
                      FullCase{"VerifiedOneFileSystem", "D:\\:V", true, 0},
                      FullCase{"VerifiedOtherFileSystem", "D:\\:V", false, 0},
                      FullCase{"VerifiedSizeLimit", "D:\\:V", false, 1 << 20}),
    [](const ::testing::TestParamInfo<FullCase> &info) { return std::string(info.param.name); });

// A file the kernel copies, and one large enough that the host copies it
// itself where it can (ext4).
TEST_F(Fileops, KeyStopsTheCopy)
{
    for (size_t size : {(size_t)4 << 20, (size_t)40 << 20}) {
        SCOPED_TRACE(size);
        make_file("src/big.dat", pattern_bytes(size, 7));
        Session s(path("src"), env());
        s.wait_for(PROMPT);
        s.send("c");
        s.wait_for("to drive -> ");
        // The q waits in the keyboard buffer when the copy polls the keys.
        std::string out = s.command("D:\\\rq");
        EXPECT_NE(std::string::npos, out.find(" : Copy aborted\n\r")) << out;
        EXPECT_EQ(std::string::npos, out.find("Illegal command")) << out;   // the key was taken
        EXPECT_EQ(0, s.finish());
        EXPECT_EQ("", listing("dst"));
    }
}

TEST_F(Fileops, SourceGoneSinceTheCatalogueWasRead)
{
    make_file("src/big.dat", "x");
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    ASSERT_EQ(0, unlink(path("src/big.dat").c_str()));
    std::string out = copy_first(s, "D:\\");
    EXPECT_NE(std::string::npos, out.find("Error opening input file 'C:\\BIG     .DAT'")) << out;
    // D of a file already gone takes it out of the catalogue.
    s.send("d");
    s.wait_for("D]elete file? ");
    out = s.command("y");
    EXPECT_NE(std::string::npos, out.find("YES - Deleting file-done\n\r")) << out;
    EXPECT_NE(std::string::npos, out.find("No files. ")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("", listing("dst"));
}

TEST_F(Fileops, RenameNeverReplaces)
{
    make_file("src/a.txt", "first");
    make_file("src/b.txt", "second");
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    s.send("r");
    s.wait_for("R]ename to or * -> ");
    std::string out = s.command("b.txt\r");
    EXPECT_NE(std::string::npos,
              out.find("\aError renaming 'C:\\A       .TXT' to 'C:\\B       .TXT'\n\r")) << out;
    s.send("r");
    s.wait_for("R]ename to or * -> ");
    out = s.command("*.OLD\r");
    EXPECT_NE(std::string::npos,
              out.find("File 'C:\\A       .TXT' renamed to 'C:\\A       .OLD'\n\r")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("first", data_of("src/a.old"));
    EXPECT_EQ("second", data_of("src/b.txt"));
    EXPECT_FALSE(exists("src/a.txt"));
}

TEST_F(Fileops, DeleteAndEraseOfReadOnlyFiles)
{
    make_file("src/a.dat", "a", 0444);
    make_file("src/b.dat", "b");
    make_file("src/c.dat", "c");
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    s.send("d");
    s.wait_for("D]elete file? ");
    std::string out = s.command("y");
    EXPECT_NE(std::string::npos,
              out.find("YES - Deleting file-\aError deleting file 'C:\\A.DAT'\r\n")) << out;
    // All three tagged and erased without questions: A stays, in the catalogue too.
    s.command("t");
    s.command("t");
    s.command("t");
    s.send("e");
    s.wait_for("Erase Tagged or Untagged files --> ");
    s.send("t");
    s.wait_for("Query for delete --> ");
    out = s.command("n");
    EXPECT_NE(std::string::npos, out.find(" -- \aError deleting file 'C:\\A.DAT'\r\n")) << out;
    EXPECT_NE(std::string::npos, out.find("  2. C:B       .DAT")) << out;
    EXPECT_NE(std::string::npos, out.find("  1. C:A       .DAT")) << out;   // the prompt after E
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("a.dat\n", listing("src"));
}

TEST_F(Fileops, HeapTooSmallForTheBufferTouchesNothing)
{
    make_file("src/big.dat", "new contents");
    make_file("dst/big.dat", "old contents");
    std::vector<std::string> small = env();
    small.back() = "QUELM_HEAP=16384";   // the catalogue fits, the 20480-byte buffer does not
    Session s(path("src"), small);
    s.wait_for(PROMPT);
    s.command("t");
    s.send("m");
    s.wait_for("to -> ");
    std::string out = s.command("D:\\\r");
    EXPECT_NE(std::string::npos, out.find("Error allocating space\n\r")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("old contents", data_of("dst/big.dat"));
}

TEST_F(Fileops, ReadOnlyDestinationDirectory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "directory permissions do not bind the super-user";
    make_file("src/big.dat", "x");
    ASSERT_EQ(0, chmod(path("dst").c_str(), 0555));
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    std::string out = copy_first(s, "D:\\");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\BIG     .DAT'")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("", listing("dst"));
}
