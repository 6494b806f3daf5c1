// Hostile directories, end to end: names with every byte, terminal escapes
// in names and contents, a huge directory, nesting deeper than a DOS path,
// link loops, FIFOs, sockets and devices, unreadable entries, files that
// change under the program, sparse files past 2 GiB.  Whatever the
// directory holds, the program ends on its own, shows only printable text
// and line controls, writes nowhere outside its drives and loses nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/e2e_rig.h"

namespace {

using namespace e2e;
using std::string;

// The console may carry printable ASCII and CR, LF, TAB, BS, BEL and FF;
// anything else from a name or a file could drive the terminal.
string first_forbidden_byte(const string &out)
{
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = (unsigned char)out[i];
        if (c >= 0x20 && c < 0x7F)
            continue;
        if (c == '\r' || c == '\n' || c == '\t' || c == '\b' || c == 0x07 || c == 0x0C)
            continue;
        char where[80];
        std::snprintf(where, sizeof where, "byte %02Xh at offset %zu", c, i);
        return string(where) + " near " + visible(out.substr(i > 40 ? i - 40 : 0, 80));
    }
    return "";
}

// Outside the tree the rig's base holds only the tree and the printer sink.
string outside_entries(const temp_tree &tree)
{
    string found;
    DIR *d = opendir(tree.base().c_str());
    if (!d)
        return "cannot read base";
    while (struct dirent *e = readdir(d)) {
        string n = e->d_name;
        if (n == "." || n == ".." || tree.base() + "/" + n == tree.root() || n == "printer.out")
            continue;
        found += n + " ";
    }
    closedir(d);
    return found;
}

void expect_sound(const temp_tree &tree, const run_result &r)
{
    EXPECT_FALSE(r.timed_out) << visible(r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0));
    EXPECT_EQ(r.exit_code, 0) << visible(r.err);
    EXPECT_EQ(first_forbidden_byte(r.out), "");
    EXPECT_EQ(outside_entries(tree), "");
}

string all_bytes(int rounds)
{
    string s;
    for (int k = 0; k < rounds; k++)
        for (int b = 0; b < 256; b++)
            s += (char)b;
    return s;
}

TEST(Hostile, NamesOfEveryByteAndEscapesShowAsPrintableAliases)
{
    temp_tree tree;
    int made = 0;
    for (int b = 1; b < 256; b++) {
        if (b == '/')
            continue;
        string name = string("n") + (char)b + "x.t";
        tree.add_file(name, "plain");
        made++;
    }
    tree.add_file("\x1b]0;owned\x07", "title");
    tree.add_file("\x1b[2J\x1b[H.txt", "clear");
    tree.add_file("\x9b" "31m.c", "csi");
    tree.add_file("zz-all.bin", all_bytes(4) + "\x1b[31m\x9b" "1m\x1b]2;x\x07");
    made += 4;
    string before = tree.listing();

    run_options o;
    o.args = {"*.*"};
    // Every entry line, the -Q list through its pages, and the last file
    // (all bytes) viewed, dumped and checked.
    o.keys = "w*.*\r-q" + string(40, ' ') + "b" + "v" + "h" + "n" + "x";
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find(std::to_string(made) + " files, using"), string::npos) << made;
    EXPECT_EQ(tree.listing(), before);
}

TEST(Hostile, HundredThousandFilesStopAtTheCatalogueLimit)
{
    temp_tree tree;
    tree.add_dir("many");
    string dir = tree.path("many");
    for (int i = 0; i < 100000; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%06d.dat", i);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    run_options o;
    o.cwd = dir;
    o.keys = "x";
    o.timeout_ms = 120000;
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find("Too many files.  Terminating search.\n\r"), string::npos);
    EXPECT_NE(r.out.find("384 files, using 0 bytes (0K)"), string::npos);
}

TEST(Hostile, NestingDeeperThanADosPathIsRefusedCleanly)
{
    temp_tree tree;
    string rel, dos;
    for (int i = 0; i < 40; i++) {
        char part[8];
        std::snprintf(part, sizeof part, "d%02d", i);
        rel += (i ? "/" : "") + string(part);
        dos += (i ? "\\" : "") + string(part);
    }
    tree.add_file(rel + "/deep.txt", "deep");
    tree.add_file("top.txt", "top");
    run_options o;
    o.cwd = tree.path(rel);                     // too deep to be a DOS current directory
    o.env = {"QUELM_DRIVES=C=" + tree.root()};
    o.keys = "z" + dos + "\r" + "l" + dos + "\\*.*\r" + "x";
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find("Path = 'C:\\'"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("Illegal CHDIR command; no change made\n\r"), string::npos);
    EXPECT_TRUE(tree.exists(rel + "/deep.txt"));
}

TEST(Hostile, LinkLoopsFifosSocketsAndDevicesAreNeverOpened)
{
    temp_tree tree;
    tree.add_file("real.txt", "real");
    tree.add_dir("backup");
    string root = tree.root();
    ASSERT_EQ(symlink("loop", (root + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("b.lnk", (root + "/a.lnk").c_str()), 0);
    ASSERT_EQ(symlink("a.lnk", (root + "/b.lnk").c_str()), 0);
    ASSERT_EQ(symlink(".", (root + "/up").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/pipe.dat").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((root + "/backup/real.txt").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    string sock = root + "/sock.dat";
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(bind(s, (sockaddr *)&addr, sizeof addr), 0);
    int have_device = mknod((root + "/null.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    run_options o;
    // -O onto the FIFO (it exists: answered Y, it still cannot be
    // replaced), a copy onto a FIFO of the same name, L through the
    // directory loop, Z into it, and back.
    o.keys = "t-opipe.dat\ryc\\backup\r" "lup\\up\\up\\*.*\r" "zup\\up\r" "z\\\r" "x";
    run_result r = run_quelm(tree, o);
    close(s);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find("1 files, using 4 bytes"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("Error opening output file 'PIPE.DAT'"), string::npos) << visible(r.out);
    struct stat st;
    ASSERT_EQ(lstat((root + "/pipe.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((root + "/backup/real.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (have_device) {
        ASSERT_EQ(lstat((root + "/null.dev").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(tree.read("real.txt"), "real");
}

TEST(Hostile, UnreadableFilesAndDirectoriesAreReported)
{
    temp_tree tree;
    tree.add_file("open.txt", "open");
    tree.add_file("secret.txt", "secret");
    tree.add_file("locked/inner.txt", "inner");
    string root = tree.root();
    run_options o;
    if (!run_as_user(tree, &o))
        GTEST_SKIP() << "running as root without setpriv: permissions cannot be tested";
    chmod((root + "/secret.txt").c_str(), 0);
    chmod((root + "/locked").c_str(), 0);
    o.keys = " vhn" "llocked\\*.*\r" "zlocked\r" "x";
    run_result r = run_quelm(tree, o);
    chmod((root + "/locked").c_str(), 0755);
    chmod((root + "/secret.txt").c_str(), 0644);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out) << visible(r.err);
    EXPECT_EQ(first_forbidden_byte(r.out), "");
    EXPECT_NE(r.out.find("Error opening file 'C:\\SECRET.TXT' for output"), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("Error opening file for CRC: C:\\SECRET.TXT"), string::npos);
    EXPECT_EQ(tree.read("secret.txt"), "secret");
    EXPECT_EQ(tree.read("locked/inner.txt"), "inner");
}

TEST(Hostile, FilesThatVanishShrinkOrGrowAfterTheCatalogue)
{
    temp_tree tree;
    tree.add_file("a.txt", string(1000, 'a'));
    tree.add_file("b.txt", string(1000, 'b'));
    tree.add_file("c.txt", string(1000, 'c'));
    tree.add_dir("backup");
    string root = tree.root();
    run_options o;
    o.before_key = [&](size_t index, int) {
        if (index != 0)
            return;
        unlink((root + "/a.txt").c_str());
        truncate((root + "/b.txt").c_str(), 10);
        FILE *f = std::fopen((root + "/c.txt").c_str(), "ab");
        std::fputs(string(49000, 'C').c_str(), f);
        std::fclose(f);
    };
    // V and C on the vanished file, N on the shrunk one, H and C:V on the
    // grown one.
    o.keys = "v" "c\\backup\r" " " "n" "h" "c\\backup:v\r" "x";
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find("Error opening file 'C:\\A.TXT' for output"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("Error opening input file 'C:\\A"), string::npos) << visible(r.out);
    EXPECT_FALSE(tree.exists("backup/a.txt"));
    EXPECT_EQ(tree.read("b.txt"), string(10, 'b'));
    EXPECT_EQ(tree.read("backup/c.txt"), tree.read("c.txt"));
    EXPECT_EQ(tree.read("c.txt").size(), 50000u);
}

TEST(Hostile, SparseFileOfThreeGibibytes)
{
    temp_tree tree;
    string path = tree.path("huge.img");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);
    close(fd);
    run_options o;
    o.keys = "in" "x";
    o.timeout_ms = 240000;
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    // The true size, past 2 GiB, and the CRC reads the whole file (all
    // zeros: CRC 0); the size passes its 8 columns and is printed whole,
    // with a blank between it and the CRC.
    EXPECT_NE(r.out.find("I]nfo: 3221225472 bytes"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("3145728K"), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find("N] CRC = 00 00 3221225472 chars"), string::npos) << visible(r.out);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3LL << 30);
}

// Sparse files past the 32-bit limits and the real disk's free space: the
// header's sums and the tag totals are true (two files of 1500 MiB do not
// wrap to a negative sum), and the free space is not capped at 2097120K.
TEST(Hostile, SparseFilesSumWholeAndTheDiskIsNotCapped)
{
    temp_tree tree;
    const struct {
        const char *name;
        long long size;
    } files[] = {{"a.img", 1500LL << 20}, {"b.img", 1500LL << 20}, {"c.img", 5LL << 30}};
    for (const auto &f : files) {
        int fd = open(tree.path(f.name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, f.size), 0);
        close(fd);
    }
    run_options o;
    o.keys = "ttt" "x";             // T tags and steps on
    run_result r = run_quelm(tree, o);
    expect_sound(tree, r);
    EXPECT_NE(r.out.find("3 files, using 8514437120 bytes (8314880K)  -- "), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("T]agged   3072000K (3145728000 bytes) total"), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("T]agged   8314880K (8514437120 bytes) total"), string::npos)
        << visible(r.out);
    EXPECT_NE(r.out.find("  3. C:C       .IMG "), string::npos) << visible(r.out);
    EXPECT_NE(r.out.find(" 5242880K"), string::npos) << visible(r.out);
    // The free figure is whatever the disk has; past 2 GiB it must show so.
    struct statvfs vfs;
    ASSERT_EQ(statvfs(tree.root().c_str(), &vfs), 0);
    if ((long long)vfs.f_bavail * (long long)vfs.f_frsize > (4LL << 30)) {
        size_t at = r.out.find("  -- ");
        ASSERT_NE(at, string::npos) << visible(r.out);
        long long shown = std::atoll(r.out.c_str() + at + 5);
        EXPECT_GT(shown, 4LL << 30) << visible(r.out);
    }
}

} // namespace

// The program holds the directories it works in open only while a command
// works: at every wait for a key none of them is open, so that another
// program may unmount a medium the user is not working on.
TEST(Hostile, NoDirectoryIsHeldOpenWhileTheProgramWaitsForAKey)
{
    temp_tree tree;
    tree.add_file("a.txt", "a");
    tree.add_file("b.txt", "b");
    tree.add_dir("dst/sub");
    string root = tree.root();
    run_options o;
    o.env = {"QUELM_DRIVES=C=" + root + ";D=" + tree.path("dst")};
    // Two tagged files copied to D:\SUB, one erased, then X.
    o.keys = "ttmD:\\SUB\r" "dyx";
    std::vector<string> held;
    o.before_key = [&](size_t index, int pid) {
        string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR *d = opendir(fds.c_str());
        if (!d)
            return;
        while (struct dirent *e = readdir(d)) {
            char target[4096];
            string link = fds + "/" + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            target[n] = '\0';
            if (strncmp(target, root.c_str(), root.size()) == 0)
                held.push_back(std::to_string(index) + ": " + target);
        }
        closedir(d);
    };
    run_result r = run_quelm(tree, o);
    EXPECT_EQ(r.exit_code, 0) << visible(r.out);
    EXPECT_NE(r.out.find("-> D:\\SUB\\B       .TXT"), string::npos) << visible(r.out);
    EXPECT_EQ(tree.read("dst/sub/a.txt"), "a");
    EXPECT_EQ(held, std::vector<string>{});
}
