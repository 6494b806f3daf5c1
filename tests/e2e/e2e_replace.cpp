// Replacing a file on real directories: a copy or list that fails, however
// it fails, leaves the old file byte for byte and no temporary file; a copy
// that succeeds is the whole new file; a copy is never more open than its
// source.
#include <sys/mount.h>

#include <algorithm>

#include "e2e_fileops_session.h"
#include "e2e_rig.h"
#include "support/open_files.h"

using namespace fileops_e2e;

namespace {

const std::string OLD = "the old backup, which must survive";

enum way { FULL_DISK, SIZE_LIMIT, KEY, SUCCESS };

struct ReplaceCase {
    const char *name;
    const char *command;         // "c", "-c", "m", "p" or "-o"
    way how;
};

class Replace : public TempTree, public ::testing::WithParamInterface<ReplaceCase> {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("src");
        make_dir("dst");
    }

    std::vector<std::string> env()
    {
        return {"QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst"),
                "QUELM_PRINTER=" + path("printer.out")};
    }

    // Runs one command onto dst's old file; answers its output.
    std::string run_command(Session &s, const ReplaceCase &c)
    {
        std::string stop = c.how == KEY ? "q" : "";
        std::string cmd = c.command;
        if (cmd == "m" || cmd == "p" || cmd == "-o")
            s.command("t");
        s.send(cmd);
        if (cmd == "c")
            s.wait_for("to drive -> ");
        else if (cmd == "-c")
            s.wait_for("to file -> ");
        else
            s.wait_for("to -> ");
        std::string typed = cmd == "-c" ? "D:\\BIG.DAT\r"
                            : cmd == "-o" ? "D:\\BIG.DAT\r"
                                          : "D:\\\r";
        if (cmd == "m")
            return s.command(typed + stop);
        s.send(typed);
        std::string out = s.wait_for("(Y/N) --> ");
        return out + s.command("y" + stop);
    }
};

TEST_P(Replace, TheOldFileSurvivesOrIsWhollyReplaced)
{
    const ReplaceCase &c = GetParam();
    if (c.how == FULL_DISK && !mount_tmpfs("dst", "256k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    std::string old = OLD + std::string(100 * 1024, '.');
    make_file("dst/big.dat", old);
    std::string data = pattern_bytes(c.how == KEY ? (8 << 20) : 300 * 1024, 3);
    make_file("src/big.dat", data);
    long limit = c.how == SIZE_LIMIT ? (std::string(c.command) == "-o" ? 8 : 200000) : 0;
    std::string out;
    {
        Session s(path("src"), env(), limit);
        s.wait_for(PROMPT);
        out = run_command(s, c);
        EXPECT_EQ(0, s.finish());
    }
    EXPECT_EQ("big.dat\n", listing("dst")) << out;   // nothing left beside it
    if (c.how == SUCCESS) {
        EXPECT_EQ(std::string(c.command) == "-o" ? "BIG.DAT\r\n" : data, data_of("dst/big.dat"));
        return;
    }
    EXPECT_TRUE(data_of("dst/big.dat") == old) << out;
    if (c.how == KEY)
        EXPECT_NE(std::string::npos, out.find("Copy aborted")) << out;
    else if (std::string(c.command) == "-o")
        EXPECT_NE(std::string::npos, out.find("incomplete list deleted")) << out;
    else
        EXPECT_NE(std::string::npos, out.find("I/O Error occurred")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Replace,
    ::testing::Values(ReplaceCase{"CFull", "c", FULL_DISK}, ReplaceCase{"NewNameFull", "-c", FULL_DISK},
                      ReplaceCase{"MFull", "m", FULL_DISK}, ReplaceCase{"PFull", "p", FULL_DISK},
                      ReplaceCase{"CLimit", "c", SIZE_LIMIT}, ReplaceCase{"MLimit", "m", SIZE_LIMIT},
                      ReplaceCase{"PLimit", "p", SIZE_LIMIT}, ReplaceCase{"ListLimit", "-o", SIZE_LIMIT},
                      ReplaceCase{"CKey", "c", KEY}, ReplaceCase{"MKey", "m", KEY},
                      ReplaceCase{"CDone", "c", SUCCESS}, ReplaceCase{"MDone", "m", SUCCESS},
                      ReplaceCase{"ListDone", "-o", SUCCESS}),
    [](const ::testing::TestParamInfo<ReplaceCase> &info) { return std::string(info.param.name); });

// Modes of copies under a umask: the source's read, write and execute bits
// less the umask, never a set-ID bit; a list file 0666 less the umask.
struct ModeCase {
    mode_t source;
    mode_t mask;
    mode_t copy;
};

class CopyMode : public TempTree, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CopyMode, IsNeverMoreOpenThanTheSource)
{
    const ModeCase &c = GetParam();
    make_dir("src");
    make_dir("dst");
    make_file("src/file.dat", "data", c.source);
    make_file("dst/file.dat", "old", 0666);   // a replaced file takes the copy's bits too
    mode_t saved = umask(c.mask);
    {
        Session s(path("src"), {"QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst")});
        umask(saved);
        s.wait_for(PROMPT);
        s.send("c");
        s.wait_for("to drive -> ");
        s.send("D:\\\r");
        s.wait_for("(Y/N) --> ");
        s.command("y");
        s.command("t");
        s.send("-o");
        s.wait_for("to -> ");
        s.command("D:\\LIST.TXT\r");
        EXPECT_EQ(0, s.finish());
    }
    struct stat st;
    ASSERT_EQ(0, stat(path("dst/file.dat").c_str(), &st));
    EXPECT_EQ(c.copy, st.st_mode & 07777);
    EXPECT_EQ("data", data_of("dst/file.dat"));
    ASSERT_EQ(0, stat(path("dst/list.txt").c_str(), &st));
    EXPECT_EQ(0666 & ~c.mask, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyMode,
                         ::testing::Values(ModeCase{0600, 022, 0600}, ModeCase{0640, 022, 0640},
                                           ModeCase{0750, 022, 0750}, ModeCase{04755, 022, 0755},
                                           ModeCase{0644, 077, 0600}, ModeCase{0750, 077, 0700},
                                           ModeCase{02775, 077, 0700}));

// Another program at work in the destination directory while a copy runs.
// The copy is held at its first console flush, its temporary file made and
// nothing written yet, while the other program acts; then it goes on.  It
// never replaces a file it did not check, nor touches anything that was put
// under its temporary's name.  Its temporary has no name where the file
// system allows it: another program's links under the hidden names the
// copy could take are then passed over, and the copy is placed.
enum meddle { APPEAR, SWAP_OLD, REMOVE_OLD, LINK_TEMP };

struct MeddleCase {
    const char *name;
    meddle how;
    bool verify;
};

void PrintTo(const MeddleCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::string THEIRS = "another program's file";
const std::string UNNAMED = "<unnamed>";
const std::string SECRET = "private bytes";

class MeddledCopy : public TempTree, public ::testing::WithParamInterface<MeddleCase> {
protected:
    // The host name of the copy's temporary file in dst, once it is there,
    // or UNNAMED for a file without a name that the program holds open.
    std::string wait_for_temporary(pid_t pid)
    {
        for (int tries = 0; tries < 30000; tries++) {
            std::string names = listing("dst");
            size_t at = names.find(".quelm-");
            if (at != std::string::npos)
                return names.substr(at, names.find('\n', at) - at);
            if (!support::files_open_without_entry(pid, path("dst")).empty())
                return UNNAMED;
            usleep(1000);
        }
        return "";
    }

    // Links to the private file under hidden names of the program's form,
    // the first ones it could take: their names.
    std::vector<std::string> link_hidden_names(pid_t pid)
    {
        std::vector<std::string> names;
        for (int n = 1; n <= 3; n++) {
            std::string name = ".quelm-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
            EXPECT_EQ(0, symlink(path("private/secret").c_str(), path("dst/" + name).c_str()));
            names.push_back(name);
        }
        return names;
    }

    void act(meddle how, const std::string &temp)
    {
        switch (how) {
        case APPEAR: {
            int fd = open(path("dst/big.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << "the copy was not held before it took the name";
            ASSERT_EQ((ssize_t)THEIRS.size(), write(fd, THEIRS.data(), THEIRS.size()));
            close(fd);
            break;
        }
        case SWAP_OLD:
            make_file("dst/theirs.new", THEIRS);
            ASSERT_EQ(0, rename(path("dst/theirs.new").c_str(), path("dst/big.dat").c_str()));
            break;
        case REMOVE_OLD:
            ASSERT_EQ(0, unlink(path("dst/big.dat").c_str()));
            break;
        case LINK_TEMP:
            ASSERT_EQ(0, rename(path("dst/" + temp).c_str(), path("private/moved").c_str()));
            ASSERT_EQ(0, symlink(path("private/secret").c_str(), path("dst/stranger").c_str()));
            ASSERT_EQ(0, rename(path("dst/stranger").c_str(), path("dst/" + temp).c_str()));
            break;
        }
    }
};

TEST_P(MeddledCopy, LeavesTheOtherProgramsFilesAsTheyAre)
{
    const MeddleCase &c = GetParam();
    bool old = c.how == SWAP_OLD || c.how == REMOVE_OLD;
    make_dir("src");
    make_dir("dst");
    make_dir("private");
    make_file("src/big.dat", pattern_bytes(16 << 20, 5), 0755);
    if (old)
        make_file("dst/big.dat", OLD);
    make_file("private/secret", SECRET, 0600);
    Session s(path("src"), {"QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst")});
    s.wait_for(PROMPT);
    s.send("c");
    s.wait_for("to drive -> ");
    std::string target = c.verify ? "D:\\:V" : "D:\\";
    s.send(target);
    s.wait_for(target);
    if (old) {
        s.send("\r");
        s.wait_for("(Y/N) --> ");
    }
    ASSERT_TRUE(s.hold_output());
    s.send(old ? "y" : "\r");
    std::string temp = wait_for_temporary(s.pid());
    ASSERT_FALSE(temp.empty());
    // Without a name there is nothing to link elsewhere: the other program
    // takes the names the copy could take instead, and the copy goes on.
    bool unnamed_passes = c.how == LINK_TEMP && temp == UNNAMED;
    std::vector<std::string> strangers;
    if (unnamed_passes)
        strangers = link_hidden_names(s.pid());
    else
        act(c.how, temp);
    std::string out = s.wait_for(PROMPT);
    EXPECT_EQ(0, s.finish());

    const char *failure = c.how == LINK_TEMP && c.verify ? "Error opening file for verify"
                                                         : "  I/O Error occurred";
    if (unnamed_passes) {
        EXPECT_NE(std::string::npos, out.find("Done")) << out;
    } else {
        EXPECT_NE(std::string::npos, out.find(failure)) << out;
        EXPECT_EQ(std::string::npos, out.find("Done")) << out;
    }
    bool theirs = c.how == APPEAR || c.how == SWAP_OLD;
    std::string now = data_of("dst/big.dat");
    if (now.size() > 100)
        now = "<" + std::to_string(now.size()) + " bytes>";   // the copy
    EXPECT_EQ(theirs ? THEIRS
                     : unnamed_passes ? "<" + std::to_string(16 << 20) + " bytes>" : "<missing>",
              now);
    struct stat st;
    ASSERT_EQ(0, stat(path("private/secret").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(SECRET, data_of("private/secret"));
    if (unnamed_passes) {
        // The copy in place; the stranger's links stay, still links.
        for (const std::string &name : strangers) {
            ASSERT_EQ(0, lstat(path("dst/" + name).c_str(), &st)) << name;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        }
        std::string all = listing("dst");
        EXPECT_EQ(strangers.size() + 1, (size_t)std::count(all.begin(), all.end(), '\n')) << all;
        EXPECT_NE(std::string::npos, all.find("big.dat\n")) << all;
        return;
    }
    // The copy is gone; a stranger's entry under its name stays.
    std::string left = c.how == LINK_TEMP ? temp + "\n" : "";
    EXPECT_EQ((theirs ? "big.dat\n" : "") + left, listing("dst"));
}

INSTANTIATE_TEST_SUITE_P(
    WhileCopying, MeddledCopy,
    ::testing::Values(MeddleCase{"DestinationAppears", APPEAR, false},
                      MeddleCase{"DestinationAppearsVerified", APPEAR, true},
                      MeddleCase{"OldFileSwapped", SWAP_OLD, false},
                      MeddleCase{"OldFileRemoved", REMOVE_OLD, false},
                      MeddleCase{"TemporaryLinkedElsewhere", LINK_TEMP, false},
                      MeddleCase{"TemporaryLinkedElsewhereVerified", LINK_TEMP, true}),
    [](const ::testing::TestParamInfo<MeddleCase> &info) { return std::string(info.param.name); });

}  // namespace

// A directory the user may not change, holding files the user may write: a
// copy into it is refused before anything is written, and neither the old
// file nor what a link there points to is emptied or written in place.
TEST(ReplaceLocked, ADirectoryThatTakesNoNewFileFailsTheCopy)
{
    e2e::temp_tree tree;
    const std::string &root = tree.root();
    tree.add_file("big.dat", std::string(50000, 'n'));
    tree.add_file("link.dat", "new link text");
    tree.add_file("target.dat", "what the link reaches");
    tree.add_file("ro/big.dat", "old big");
    ASSERT_EQ(0, symlink("../target.dat", (root + "/ro/link.dat").c_str()));
    e2e::run_options o;
    if (!e2e::run_as_user(tree, &o))
        GTEST_SKIP() << "running as root without setpriv: permissions cannot be tested";
    chmod((root + "/ro").c_str(), 0555);
    chmod((root + "/ro/big.dat").c_str(), 0666);
    chmod((root + "/target.dat").c_str(), 0666);
    o.keys = "cRO\ry" " cRO\ry" "x";
    e2e::run_result r = e2e::run_quelm(tree, o);
    chmod((root + "/ro").c_str(), 0755);
    EXPECT_EQ(0, r.exit_code) << e2e::visible(r.out);
    EXPECT_NE(std::string::npos, r.out.find("Error opening output file 'C:\\RO\\BIG     .DAT'"))
        << e2e::visible(r.out);
    EXPECT_NE(std::string::npos, r.out.find("Error opening output file 'C:\\RO\\LINK    .DAT'"))
        << e2e::visible(r.out);
    EXPECT_EQ("old big", tree.read("ro/big.dat"));
    EXPECT_EQ("what the link reaches", tree.read("target.dat"));
    EXPECT_EQ(std::string::npos, tree.listing().find(".quelm-"));
}

// The temporary copies that killed runs left: the program, run as nobody,
// removes its user's copy of a process that has ended, and keeps the copy
// whose process runs as another user (its number answers EPERM, not
// "no such process") and the copy that is another user's file.
TEST(ReplaceLeftovers, OnlyTheUsersCopiesOfEndedRunsGo)
{
    e2e::temp_tree tree;
    e2e::run_options o;
    if (!e2e::run_as_user(tree, &o) || geteuid() != 0)
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string dead = ".quelm-" + std::to_string(ended) + "-1.tmp";
    const std::string live = ".quelm-" + std::to_string(getpid()) + "-1.tmp";
    const std::string root_owned = ".quelm-" + std::to_string(ended) + "-2.tmp";
    for (const std::string &name : {dead, live, root_owned})
        tree.add_file(name, "partial copy");
    tree.add_file("keep.txt", "kept");
    for (const std::string &name : {dead, live})
        ASSERT_EQ(0, chown(tree.path(name).c_str(), 65534, 65534)) << name;
    o.keys = "x";
    e2e::run_result r = e2e::run_quelm(tree, o);
    EXPECT_EQ(0, r.exit_code) << e2e::visible(r.out);
    std::string listing = tree.listing();
    EXPECT_EQ(std::string::npos, listing.find(dead)) << listing;
    EXPECT_NE(std::string::npos, listing.find(live)) << listing;
    EXPECT_NE(std::string::npos, listing.find(root_owned)) << listing;
    EXPECT_NE(std::string::npos, listing.find("keep.txt")) << listing;
}
