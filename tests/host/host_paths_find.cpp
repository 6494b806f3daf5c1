// Path resolution, closed drives, drives without medium, current
// directories, and find first / find next.
#include <dirent.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/vfs.h>

#include "host_fixture.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_paths.h"

using HostPaths = HostDir;

TEST_F(HostPaths, DotDotStopsAtTheDriveRoot)
{
    make_dir("sub");
    make_file("sub/a.c", "a");
    EXPECT_EQ(dos_chdir("C:\\SUB"), 0);
    EXPECT_EQ(names("C:..\\SUB\\*.*"), std::vector<std::string>{"A.C"});
    const char *leaving[] = {"C:\\..\\x", "C:..\\..\\x", "C:\\SUB\\..\\..\\A.C",
                             "..\\..\\*.*"};
    for (const char *filespec : leaving) {
        dos_find_data dta;
        dos_set_dta(&dta);
        EXPECT_EQ(dos_find_first(filespec, 0x21), -DOS_ERR_PATH_NOT_FOUND) << filespec;
        EXPECT_EQ(dos_open(filespec, 0), -DOS_ERR_PATH_NOT_FOUND) << filespec;
        EXPECT_EQ(dos_create(filespec, 0), -DOS_ERR_PATH_NOT_FOUND) << filespec;
    }
    EXPECT_EQ(dos_chdir("C:\\.."), -DOS_ERR_PATH_NOT_FOUND);
    char area[64];
    EXPECT_EQ(dos_get_current_dir(3, area), 0);
    EXPECT_STREQ(area, "SUB");
}

TEST_F(HostPaths, CurrentDirectoriesAreDosNamesAndAtMost63Characters)
{
    make_dir("Long Directory Name");
    EXPECT_EQ(dos_chdir("C:\\LONGDI~1"), 0);
    char area[64];
    ASSERT_EQ(dos_get_current_dir(0, area), 0);
    EXPECT_STREQ(area, "LONGDI~1");
    std::string deep;
    std::string dos = "C:";
    for (int i = 0; i < 8; i++) {
        deep += (i ? "/" : "") + std::string("dddddddd");
        make_dir(deep);
        dos += "\\DDDDDDDD";
        // 7 levels are 62 characters below the root, 8 would be 71.
        EXPECT_EQ(dos_chdir(dos.c_str()), i < 7 ? 0 : -DOS_ERR_PATH_NOT_FOUND) << i;
    }
    ASSERT_EQ(dos_get_current_dir(3, area), 0);
    EXPECT_EQ(strlen(area), 62u);
    EXPECT_EQ(dos_chdir("C:\\NOSUCH"), -DOS_ERR_PATH_NOT_FOUND);
    make_file("plain");
    EXPECT_EQ(dos_chdir("C:\\PLAIN"), -DOS_ERR_PATH_NOT_FOUND);
}

TEST_F(HostPaths, DrivesWithoutMediumAnswerInvalidDrive)
{
    std::string e = root + "/e";
    make_dir("e");
    configure("C=" + root + ";E=" + e);
    EXPECT_EQ(dos_select_drive(2), 5);       // A to E
    unsigned spc, clusters, bps;
    dos_free_space(4, &spc, &clusters, &bps);    // D: no medium
    EXPECT_EQ(spc, 0xFFFFu);
    dos_free_space(7, &spc, &clusters, &bps);    // G: beyond the drives
    EXPECT_EQ(spc, 0xFFFFu);
    dos_free_space(3, &spc, &clusters, &bps);
    EXPECT_EQ(spc, 64u);
    EXPECT_EQ(bps, 512u);
    dos_find_data dta;
    dos_set_dta(&dta);
    EXPECT_EQ(dos_find_first("D:\\*.*", 0x21), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_open("D:X", 0), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_create("A:\\X", 0), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_chdir("D:\\"), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_open("Q:X", 0), -DOS_ERR_INVALID_DRIVE);
    char area[64] = "junk";
    EXPECT_EQ(dos_get_current_dir(4, area), 0);
    EXPECT_STREQ(area, "");
    EXPECT_EQ(dos_get_current_dir(9, area), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_rename("C:\\A", "E:\\B"), -DOS_ERR_NOT_SAME_DEVICE);
}

TEST_F(HostPaths, DefaultDriveIsTheOneHoldingTheWorkingDirectory)
{
    make_dir("inner");
    make_dir("inner/deeper dir");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(path("inner/deeper dir").c_str()), 0);
    configure("C=" + root + ";D=" + path("inner"));
    EXPECT_EQ(dos_get_drive(), 3);           // D: is the longer match
    char area[64];
    EXPECT_EQ(dos_get_current_dir(0, area), 0);
    EXPECT_STREQ(area, "DEEPER~1");
    EXPECT_EQ(dos_get_current_dir(3, area), 0);
    EXPECT_STREQ(area, "");
    ASSERT_EQ(chdir("/"), 0);
    configure("D=" + path("inner") + ";C=" + root);
    EXPECT_EQ(dos_get_drive(), 2);           // outside: the lowest letter
    ASSERT_EQ(chdir(saved), 0);
}

namespace {

// The bytes free for the user on the file system of dir, as statvfs tells.
long long statvfs_bytes(const std::string &dir)
{
    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) != 0)
        return -1;
    return (long long)vfs.f_bavail * (long long)vfs.f_frsize;
}

// dos_free_bytes of drive against statvfs of dir.  Other programs may be
// writing there meanwhile (the other tests of a parallel run do, for a
// while): a reading counts when statvfs gave the same figure before and
// after it, and a moving figure is waited out for up to a second.
void expect_free_bytes_of(int drive, const std::string &dir)
{
    for (int attempt = 0; attempt < 200; attempt++) {
        if (attempt > 0)
            usleep(5000);
        long long before = statvfs_bytes(dir);
        int64_t bytes = -7;
        int r = dos_free_bytes(drive, &bytes);
        long long after = statvfs_bytes(dir);
        ASSERT_EQ(r, 0) << dir;
        ASSERT_GE(before, 0) << dir;
        if (before != after)
            continue;
        EXPECT_EQ(bytes, before) << dir;
        return;
    }
    ADD_FAILURE() << "the free space of " << dir << " never held still";
}

}  // namespace

// The free bytes are whole, not 36h's 65535 clusters: a tmpfs of more than
// 2 GiB shows all of it.  The tmpfs of /dev/shm is the one to hand.
// The drives keep the directories they last reached open; a path reaches
// what is at its place now all the same, whatever another program did to
// the directories on the way since.
namespace {

std::string read_dos_file(const char *name)
{
    int h = dos_open(name, 0);
    if (h < 0)
        return "<" + std::to_string(-h) + ">";
    char buffer[64];
    int n = dos_read(h, buffer, sizeof buffer);
    dos_close(h);
    return n < 0 ? "<read>" : std::string(buffer, (size_t)n);
}

// The directories this process holds open (the listing's own among them,
// the same at every count).  Other descriptors, such as the one inotify
// instance of the name tables, keep no medium busy and are not counted.
int open_dir_fds(void)
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr) {
        struct stat st;
        if (e->d_name[0] != '.' &&
            fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            n++;
    }
    closedir(d);
    return n;
}

}  // namespace

TEST_F(HostPaths, APathReachesWhatIsAtItsPlaceNow)
{
    // Each change is another program's, by host path, below the root.
    struct Case {
        const char *what;
        bool (*change)(const std::string &root);
        const char *after;     // what C:\\SUB\\A.TXT then reads
    };
    static const Case cases[] = {
        {"left as it was", [](const std::string &) { return true; }, "old"},
        {"renamed away, another made in its place",
         [](const std::string &r) {
             return rename((r + "/sub").c_str(), (r + "/gone").c_str()) == 0 &&
                    mkdir((r + "/sub").c_str(), 0755) == 0 &&
                    support::write_whole_file(r + "/sub/a.txt", "new");
         },
         "new"},
        {"removed",
         [](const std::string &r) {
             return unlink((r + "/sub/a.txt").c_str()) == 0 &&
                    rmdir((r + "/sub").c_str()) == 0;
         },
         "<3>"},
        {"a link to it pointed elsewhere",
         [](const std::string &r) {
             return mkdir((r + "/other").c_str(), 0755) == 0 &&
                    support::write_whole_file(r + "/other/a.txt", "other") &&
                    rename((r + "/sub").c_str(), (r + "/real").c_str()) == 0 &&
                    symlink("other", (r + "/sub").c_str()) == 0;
         },
         "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(support::remove_tree(root));
        ASSERT_EQ(0, mkdir(root.c_str(), 0755));
        configure("C=" + root);
        make_dir("sub");
        make_file("sub/a.txt", "old");
        EXPECT_EQ("old", read_dos_file("C:\\SUB\\A.TXT"));
        ASSERT_TRUE(c.change(root));
        EXPECT_EQ(c.after, read_dos_file("C:\\SUB\\A.TXT"));
    }
}

TEST_F(HostPaths, ARootPutInPlaceOfTheDrivesIsReached)
{
    make_dir("d");
    make_file("d/a.txt", "old");
    configure("C=" + root + ";D=" + path("d"));
    EXPECT_EQ("old", read_dos_file("D:\\A.TXT"));
    ASSERT_EQ(0, rename(path("d").c_str(), path("was").c_str()));
    make_dir("d");
    make_file("d/a.txt", "new");
    EXPECT_EQ("new", read_dos_file("D:\\A.TXT"));
}

TEST_F(HostPaths, NoDirectoryStaysOpenOnceTheFilesAreClosed)
{
    make_dir("sub");
    make_file("sub/a.txt", "a");
    files_close_all();
    int before = open_dir_fds();
    EXPECT_EQ("a", read_dos_file("C:\\SUB\\A.TXT"));
    EXPECT_EQ(0, dos_delete("C:\\SUB\\A.TXT"));
    EXPECT_EQ(std::vector<std::string>{}, names("C:\\SUB\\*.*"));
    EXPECT_GT(open_dir_fds(), before);     // held for the next path
    files_close_all();
    EXPECT_EQ(before, open_dir_fds());
}

TEST_F(HostPaths, FreeBytesAreWhatStatvfsGivesTheUser)
{
    struct statfs fs;
    int tmpfs = statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC;
    std::string e = tmpfs ? std::string("/dev/shm") : root;
    configure("C=" + root + ";E=" + e);
    expect_free_bytes_of(3, root);
    expect_free_bytes_of(0, root);            // the default drive is C:
    expect_free_bytes_of(5, e);
    int64_t bytes = -7;
    EXPECT_EQ(dos_free_bytes(4, &bytes), -DOS_ERR_INVALID_DRIVE);   // D: no medium
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(dos_free_bytes(6, &bytes), -DOS_ERR_INVALID_DRIVE);   // F: beyond the drives
    if (!tmpfs)
        std::printf("no tmpfs at /dev/shm: E: stood on the test directory\n");
}

TEST(HostFreeSpace, ClustersOf32KCappedAt65535)
{
    const struct {
        unsigned long long bytes;
        unsigned clusters;
    } cases[] = {
        {0, 0}, {32767, 0}, {32768, 1}, {40000ULL * 32768 + 5, 40000},
        {65535ULL * 32768, 65535}, {1ULL << 40, 65535},
    };
    for (const auto &c : cases)
        EXPECT_EQ(free_clusters_from_bytes(c.bytes), c.clusters) << c.bytes;
}

TEST(HostWildcards, ElevenCharacterFormsMatchAsDosDoes)
{
    const struct {
        const char *pattern;
        const char *name;
        int match;
    } cases[] = {
        {"*.*", "FOO.C", 1},      {"*.*", "MAKEFILE", 1},
        {"*", "MAKEFILE", 1},     {"*", "FOO.C", 0},
        {"F*.C", "FOO.C", 1},     {"F*X.C", "FOO.C", 1},   // '*' ends the field
        {"?OO.?", "FOO.C", 1},    {"FOO?.C", "FOO.C", 1},  // '?' matches a blank
        {"FOO.", "FOO", 1},       {"FOO.", "FOO.C", 0},
        {"*.C*", "A.CPP", 1},     {"A.C", "A.CPP", 0},
        {"????????.???", "A", 1}, {"B*.*", "A.C", 0},
    };
    for (const auto &c : cases) {
        char p[11], n[11];
        wild_form(c.pattern, p);
        wild_form(c.name, n);
        EXPECT_EQ(wild_match(p, n), c.match) << c.pattern << " " << c.name;
    }
}

using HostFind = HostDir;

TEST_F(HostFind, MasksDecideWhichEntriesAreFound)
{
    make_file("plain.txt", "1234");
    make_file("locked.txt");
    ASSERT_EQ(chmod(path("locked.txt").c_str(), 0444), 0);
    make_file(".hidden");
    make_dir("subdir");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("plain.txt", path("link.txt").c_str()), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socket_path = path("sock");
    memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(s, (struct sockaddr *)&address, sizeof address), 0);
    close(s);
    make_file("nul", "not a device");
    make_file("prn.txt");

    EXPECT_EQ(search("*.*", 0x21),
              (std::vector<std::string>{"LINK.TXT:32", "LOCKED.TXT:33",
                                        "NUL~1:32", "PLAIN.TXT:32",
                                        "PRN~1.TXT:32"}));
    EXPECT_EQ(search("*.*", 0x37),
              (std::vector<std::string>{"HIDDEN~1:34", "DANGLING:4",
                                        "LINK.TXT:32", "LOCKED.TXT:33",
                                        "NUL~1:32", "PIPE:4", "PLAIN.TXT:32",
                                        "PRN~1.TXT:32", "SOCK:4",
                                        "SUBDIR:16"}));
    EXPECT_EQ(names("*.*", 0x31),
              (std::vector<std::string>{"LINK.TXT", "LOCKED.TXT", "NUL~1",
                                        "PLAIN.TXT", "PRN~1.TXT", "SUBDIR"}));
    // System entries are never opened, created over, deleted or renamed.
    for (const char *name : {"C:\\PIPE", "C:\\SOCK", "C:\\DANGLING"}) {
        EXPECT_EQ(dos_open(name, 0), -DOS_ERR_ACCESS_DENIED) << name;
        EXPECT_EQ(dos_create(name, 0), -DOS_ERR_ACCESS_DENIED) << name;
        EXPECT_EQ(dos_delete(name), -DOS_ERR_ACCESS_DENIED) << name;
        EXPECT_EQ(dos_rename(name, "C:\\OTHER"), -DOS_ERR_ACCESS_DENIED) << name;
    }
    EXPECT_TRUE(host_exists("pipe"));
    EXPECT_TRUE(host_exists("dangling"));
}

// A copy under way is written to a hidden temporary file: no search shows
// it, not even one that asks for hidden entries, nor one for its own name.
TEST_F(HostFind, NoSearchShowsATemporaryFile)
{
    make_file(".hidden");
    std::string temp = ".quelm-" + std::to_string((long)getpid()) + "-7.tmp";
    make_file(temp.c_str(), "a copy under way");
    EXPECT_EQ(search("*.*", 0x23), (std::vector<std::string>{"HIDDEN~1:34"}));
    EXPECT_EQ(search("QUELM-~1.TMP", 0x23), (std::vector<std::string>{}));
    EXPECT_TRUE(host_exists(temp.c_str()));
}

TEST_F(HostFind, ErrorCodesOfSearches)
{
    make_dir("sub");
    make_file("sub/a.c");
    dos_find_data dta;
    dos_set_dta(&dta);
    EXPECT_EQ(dos_find_first("C:\\NOSUCH\\*.*", 0x21), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\SUB\\A.C\\*.*", 0x21), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\BAD|DIR\\*.*", 0x21), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_find_first("C:\\SUB\\*.H", 0x21), -DOS_ERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first("C:\\*.*", 0x21), -DOS_ERR_NO_MORE_FILES);  // only a directory
    EXPECT_EQ(dos_find_first("C:\\..\\*.*", 0x21), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_find_first("P:\\*.*", 0x21), -DOS_ERR_INVALID_DRIVE);
    ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", 0x21), 0);
    EXPECT_STREQ(dta.name, "A.C");
    EXPECT_EQ(dos_find_next(), -DOS_ERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_next(), -DOS_ERR_NO_MORE_FILES);
}

TEST_F(HostFind, FindNextHandsOutTheListingOfFindFirst)
{
    for (const char *name : {"b.c", "a.c", "c.c", "D.C"})
        make_file(name);
    dos_find_data dta;
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("*.C", 0x21), 0);
    std::vector<std::string> found{dta.name};
    make_file("aa.c");                   // appears after the directory was read
    ASSERT_EQ(unlink(path("c.c").c_str()), 0);   // goes after it was read
    while (dos_find_next() == 0)
        found.push_back(dta.name);
    EXPECT_EQ(found, (std::vector<std::string>{"D.C", "A.C", "B.C", "C.C"}));
    EXPECT_EQ(names("*.C"), (std::vector<std::string>{"D.C", "A.C", "AA.C", "B.C"}));
}

TEST_F(HostFind, TwoSearchesRunSideBySide)
{
    make_file("a.c");
    make_file("b.c");
    make_file("x.h");
    dos_find_data outer, inner;
    dos_set_dta(&outer);
    ASSERT_EQ(dos_find_first("*.C", 0x21), 0);
    dos_set_dta(&inner);
    ASSERT_EQ(dos_find_first("*.H", 0x21), 0);
    EXPECT_EQ(dos_find_next(), -DOS_ERR_NO_MORE_FILES);
    dos_set_dta(&outer);
    ASSERT_EQ(dos_find_next(), 0);
    EXPECT_STREQ(outer.name, "B.C");
}

TEST_F(HostFind, SizesAndTimesInTheFindData)
{
    // Sparse files at and past the 32-bit limits give their true sizes:
    // nothing is capped at 7FFFFFFFh or wrapped at 4 GiB.
    struct {
        const char *name;
        long long size;
    } large[] = {
        {"edge", 2LL << 30},              // 2 GiB exactly
        {"big", 3LL << 30},
        {"wrap", 4LL << 30},              // 4 GiB exactly: 0 in 32 bits
        {"huge", 5LL << 30},
    };
    dos_find_data dta;
    dos_set_dta(&dta);
    for (const auto &c : large) {
        make_file(c.name);
        ASSERT_EQ(truncate(path(c.name).c_str(), c.size), 0) << c.name;
        ASSERT_EQ(dos_find_first(c.name, 0x21), 0) << c.name;
        EXPECT_EQ(dta.size, c.size) << c.name;
    }
    make_file("small", "12345");
    time_t when = local_time(2024, 7, 15, 13, 45, 31);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("small").c_str(), times, 0), 0);
    ASSERT_EQ(dos_find_first("SMALL", 0x21), 0);
    EXPECT_EQ(dta.size, 5);
    EXPECT_EQ(dta.date, ((2024 - 1980) << 9) | (7 << 5) | 15);
    EXPECT_EQ(dta.time, (13 << 11) | (45 << 5) | 15);
}

// A search told how many matches it will be asked for examines only those,
// yet hands out exactly what a full search would, even when asked for
// more: directories and hidden files between the matches, the limit
// falling on or between them.
class HostFindLimit : public HostFind, public ::testing::WithParamInterface<int> {};

TEST_P(HostFindLimit, HandsOutWhatAFullSearchWould)
{
    for (const char *name : {"a.c", "b.c", "c.c", "e.c", "g.c", "h.c", "z.c", ".d.c"})
        make_file(name);
    for (const char *name : {"b2.c", "d.c", "f.c"})
        make_dir(name);
    std::vector<std::string> full = names("*.C", 0x21);
    ASSERT_EQ(full, (std::vector<std::string>{"A.C", "B.C", "C.C", "E.C", "G.C", "H.C", "Z.C"}));
    dos_find_limit(GetParam());
    EXPECT_EQ(names("*.C", 0x21), full);
    dos_find_limit(GetParam());
    EXPECT_EQ(names("*.*", 0x37).size(), 11u);   // the limit is for one search only
}

INSTANTIATE_TEST_SUITE_P(Limits, HostFindLimit, ::testing::Values(1, 2, 3, 4, 7, 8, 100));

TEST_F(HostFind, ALimitedSearchStillHandsOutAFileDeletedAfterFindFirst)
{
    for (const char *name : {"a.c", "b.c", "c.c", "d.c"})
        make_file(name);
    dos_find_data dta;
    dos_set_dta(&dta);
    dos_find_limit(3);
    ASSERT_EQ(dos_find_first("*.C", 0x21), 0);
    std::vector<std::string> found{dta.name};
    ASSERT_EQ(unlink(path("b.c").c_str()), 0);
    while (dos_find_next() == 0)
        found.push_back(dta.name);
    EXPECT_EQ(found, (std::vector<std::string>{"A.C", "B.C", "C.C", "D.C"}));
}
