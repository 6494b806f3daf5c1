// dos_move on real directories: one rename across drive letters that
// keeps the file itself (its Linux name, inode, links, mode and time),
// never replaces, refuses what a rename refuses, and answers 17 between
// two file systems.
#include <sys/stat.h>
#include <utime.h>

#include "host_fixture.h"

namespace {

class HostMove : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        make_dir("a");
        make_dir("b");
        configure("C=" + path("a") + ";D=" + path("b"));
    }

    void TearDown() override
    {
        // The layer lets go of the directories it worked in before the
        // next key, as the program would be waiting for one now.
        files_close_all();
        for (const std::string &m : mounts) {
            std::string command = "umount '" + m + "' 2>/dev/null";
            (void)!system(command.c_str());
        }
        HostDir::TearDown();
    }

    bool mount_tmpfs(const std::string &host)
    {
        std::string command = "mount -t tmpfs -o size=64k tmpfs '" + path(host) + "' 2>/dev/null";
        if (system(command.c_str()) != 0)
            return false;
        mounts.push_back(path(host));
        return true;
    }

    std::vector<std::string> mounts;
};

}  // namespace

TEST_F(HostMove, RenamesAcrossDrivesKeepingTheFile)
{
    make_file("a/ReadMe.txt", "read me");
    ASSERT_EQ(0, chmod(path("a/ReadMe.txt").c_str(), 0640));
    ASSERT_EQ(0, link(path("a/ReadMe.txt").c_str(), path("twin").c_str()));
    struct utimbuf when = {1588748891, 1588748891};    // an odd second
    ASSERT_EQ(0, utime(path("a/ReadMe.txt").c_str(), &when));
    struct stat before;
    ASSERT_EQ(0, stat(path("a/ReadMe.txt").c_str(), &before));

    ASSERT_EQ(0, dos_move("C:\\README.TXT", "D:\\README.TXT"));
    EXPECT_FALSE(host_exists("a/ReadMe.txt"));
    struct stat after;
    ASSERT_EQ(0, stat(path("b/ReadMe.txt").c_str(), &after));   // its Linux name
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(2u, (unsigned)after.st_nlink);
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(1588748891, after.st_mtime);
    EXPECT_EQ(names("D:\\*.*"), (std::vector<std::string>{"README.TXT"}));
    EXPECT_EQ(dos_open("C:\\README.TXT", 0), -DOS_ERR_FILE_NOT_FOUND);

    // Under another DOS name it is named as a rename names it.
    ASSERT_EQ(0, dos_move("D:\\README.TXT", "C:\\NOTES.TXT"));
    EXPECT_EQ("read me", host_data("a/notes.txt"));
}

TEST_F(HostMove, RefusesWhatARenameRefuses)
{
    make_file("a/one.txt", "one");
    make_file("b/one.txt", "other");
    make_file("b/TWO.TXT", "two");
    make_dir("a/sub");
    const struct {
        const char *from;
        const char *to;
        int result;
    } cases[] = {
        {"C:\\ONE.TXT", "D:\\ONE.TXT", -5},      // never replaces
        {"C:\\ONE.TXT", "D:\\two.txt", -5},      // in any case
        {"C:\\ONE.TXT", "C:\\ONE.TXT", -5},      // itself
        {"C:\\SUB", "D:\\SUB", -5},              // a directory
        {"C:\\NUL", "D:\\X", -5},                // a device
        {"C:\\ONE.TXT", "D:\\PRN", -5},
        {"C:\\NONE.TXT", "D:\\NONE.TXT", -2},
        {"C:\\ONE.TXT", "D:\\NODIR\\ONE.TXT", -3},
        {"C:\\ONE.TXT", "E:\\ONE.TXT", -15},     // no such drive
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, dos_move(c.from, c.to)) << c.from << " " << c.to;
    // A hidden file (a Linux dot file) is not the program's to move.
    make_file("a/.secret", "s");
    std::vector<std::string> hidden = names("C:\\*.*", DOS_ATTR_HIDDEN);
    int tried = 0;
    for (const std::string &name : hidden) {
        if (name == "ONE.TXT" || name == "SUB")
            continue;
        tried++;
        EXPECT_EQ(-5, dos_move(("C:\\" + name).c_str(), ("D:\\" + name).c_str())) << name;
    }
    EXPECT_EQ(1, tried);
    EXPECT_EQ("s", host_data("a/.secret"));
    EXPECT_EQ("one", host_data("a/one.txt"));
    EXPECT_EQ("other", host_data("b/one.txt"));
    EXPECT_EQ("two", host_data("b/TWO.TXT"));
    EXPECT_TRUE(host_exists("a/sub"));
}

TEST_F(HostMove, AnotherFileSystemIsNotTheSameDevice)
{
    if (!mount_tmpfs("b"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    make_file("a/one.txt", "one");
    EXPECT_EQ(-DOS_ERR_NOT_SAME_DEVICE, dos_move("C:\\ONE.TXT", "D:\\ONE.TXT"));
    EXPECT_EQ("one", host_data("a/one.txt"));
    EXPECT_FALSE(host_exists("b/one.txt"));
}
