// -M of the real binary on real directories: a move on one file system is
// a rename that keeps the file itself, a move to another file system (a
// small tmpfs) a verified copy and a delete; an existing destination is
// asked about; what was not moved stays in the catalogue, tagged.
#include <sys/time.h>
#include <utime.h>

#include "e2e_fileops_session.h"

using namespace fileops_e2e;

namespace {

class MoveFiles : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("src");
        make_dir("dst");
    }

    std::vector<std::string> env(void)
    {
        return {"QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst"),
                "QUELM_PRINTER=" + path("printer.out"), "QUELM_HEAP=655360"};
    }

    // -M into what is typed, answering questions with answers.
    static std::string move(Session &s, const std::string &typed, const std::string &answers = "")
    {
        s.send("-m");
        std::string out = s.wait_for("to -> ");
        s.send(typed + "\r");
        for (char a : answers) {
            out += s.wait_for("Delete (Y/N) --> ");
            s.send(std::string(1, a));
        }
        return out + s.wait_for(PROMPT);
    }

    static ino_t inode_of(const std::string &p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

// Files big.dat, ReadMe.txt (tagged) and keep.txt (not) in src, sorted
// BIG, KEEP, README; the session tags the first and the third.
void tag_first_and_third(Session &s)
{
    s.wait_for(PROMPT);
    s.command("t");
    s.command(" ");
    s.command("t");
}

}  // namespace

TEST_F(MoveFiles, OneFileSystemRenamesAnotherCopies)
{
    for (bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "tmpfs" : "one file system");
        if (tmpfs && !mount_tmpfs("dst", "1m"))
            GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
        std::string data = pattern_bytes(3 * 20480 + 5, 7);
        make_file("src/big.dat", data, 0640);
        make_file("src/keep.txt", "keep");
        make_file("src/ReadMe.txt", "read me");
        struct utimbuf when = {1588748890, 1588748890};
        ASSERT_EQ(0, utime(path("src/big.dat").c_str(), &when));
        ino_t inode = inode_of(path("src/big.dat"));

        Session s(path("src"), env());
        tag_first_and_third(s);
        std::string out = move(s, "D:\\");
        EXPECT_EQ(0u, out.find("- ]\b\bM]ove tagged files: to -> ")) << out;
        const char *tail = tmpfs ? ":  Verifying  Done\n\r" : ":   Done\n\r";
        EXPECT_NE(std::string::npos,
                  out.find("Copying C:\\BIG     .DAT        -> D:\\BIG     .DAT        " +
                           std::string(tail)))
            << out;
        EXPECT_NE(std::string::npos, out.find("-> D:\\README  .TXT        " + std::string(tail)))
            << out;
        // Only KEEP.TXT is left, untagged: -Q lists nothing.
        out = s.command("-q");
        EXPECT_EQ(std::string::npos, out.find("BIG")) << out;
        EXPECT_EQ(std::string::npos, out.find("README")) << out;
        out = s.command("+q");
        EXPECT_NE(std::string::npos, out.find("KEEP")) << out;
        EXPECT_EQ(0, s.finish());

        EXPECT_EQ("keep.txt\n", listing("src"));
        EXPECT_EQ("ReadMe.txt\nbig.dat\n", listing("dst"));
        EXPECT_TRUE(data == data_of("dst/big.dat"));
        EXPECT_EQ("read me", data_of("dst/ReadMe.txt"));
        struct stat st;
        ASSERT_EQ(0, stat(path("dst/big.dat").c_str(), &st));
        EXPECT_EQ(1588748890, st.st_mtime);
        EXPECT_EQ(0640u, st.st_mode & 07777);
        if (!tmpfs) {
            EXPECT_EQ(inode, st.st_ino);   // the file itself, not a copy
        }
        ASSERT_TRUE(support::remove_tree(path("src")));
        make_dir("src");
        if (!tmpfs) {
            ASSERT_TRUE(support::remove_tree(path("dst")));
            make_dir("dst");
        }
    }
}

// An existing destination, on one file system and on another: N keeps
// both files and the tag, Y replaces the old one, A stops with the rest
// tagged; -Q then lists exactly what is left.
TEST_F(MoveFiles, AnExistingDestinationIsAskedAbout)
{
    for (bool tmpfs : {false, true}) {
        SCOPED_TRACE(tmpfs ? "tmpfs" : "one file system");
        if (tmpfs && !mount_tmpfs("dst", "1m"))
            GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            make_file(std::string("src/") + name, std::string("new ") + name);
            if (name[0] != 'd')
                make_file(std::string("dst/") + name, std::string("old ") + name);
        }
        Session s(path("src"), env());
        s.wait_for(PROMPT);
        for (int i = 0; i < 4; i++)
            s.command("t");
        std::string out = move(s, "D:\\", "nya");
        EXPECT_NE(std::string::npos, out.find("No - move omitted\n\r")) << out;
        EXPECT_NE(std::string::npos, out.find("ABORT  <== Aborting move\n\r")) << out;
        out = s.command("-q");
        EXPECT_NE(std::string::npos, out.find("A       .TXT")) << out;
        EXPECT_EQ(std::string::npos, out.find("B       .TXT")) << out;
        EXPECT_NE(std::string::npos, out.find("C       .TXT")) << out;
        EXPECT_NE(std::string::npos, out.find("D       .TXT")) << out;
        EXPECT_EQ(0, s.finish());

        EXPECT_EQ("new a.txt", data_of("src/a.txt"));
        EXPECT_EQ("old a.txt", data_of("dst/a.txt"));
        EXPECT_FALSE(exists("src/b.txt"));
        EXPECT_EQ("new b.txt", data_of("dst/b.txt"));
        EXPECT_EQ("new c.txt", data_of("src/c.txt"));
        EXPECT_EQ("old c.txt", data_of("dst/c.txt"));
        EXPECT_EQ("new d.txt", data_of("src/d.txt"));
        EXPECT_FALSE(exists("dst/d.txt"));
        EXPECT_EQ("a.txt\nc.txt\nd.txt\n", listing("src"));
        EXPECT_EQ("a.txt\nb.txt\nc.txt\n", listing("dst"));
        ASSERT_TRUE(support::remove_tree(path("src")));
        make_dir("src");
        if (!tmpfs) {
            ASSERT_TRUE(support::remove_tree(path("dst")));
            make_dir("dst");
        }
    }
}

// A move onto a full tmpfs fails its copy: the source stays, tagged, and
// the destination holds no partial file.
TEST_F(MoveFiles, AFullDiskKeepsTheSource)
{
    if (!mount_tmpfs("dst", "256k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    std::string data = pattern_bytes(1 << 20, 3);
    make_file("src/big.dat", data);
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    s.command("t");
    std::string out = move(s, "D:\\");
    EXPECT_NE(std::string::npos, out.find("  I/O Error occurred\n\r")) << out;
    out = s.command("-q");
    EXPECT_NE(std::string::npos, out.find("BIG     .DAT")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_TRUE(data == data_of("src/big.dat"));
    EXPECT_EQ("", listing("dst"));
}

// A key typed with the destination stops the move onto another file system
// before or during the first copy: nothing is moved, nothing is left
// behind, and both files stay tagged.
TEST_F(MoveFiles, AKeyStopsTheMove)
{
    if (!mount_tmpfs("dst", "16m"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    std::string data = pattern_bytes(4 << 20, 7);
    make_file("src/big.dat", data);
    make_file("src/more.dat", "more");
    Session s(path("src"), env());
    s.wait_for(PROMPT);
    s.command("t");
    s.command("t");
    s.send("-m");
    s.wait_for("to -> ");
    // The q waits in the keyboard buffer when the move polls the keys.
    std::string out = s.command("D:\\\rq");
    EXPECT_NE(std::string::npos, out.find(" : Copy aborted\n\r")) << out;
    EXPECT_EQ(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ(std::string::npos, out.find("Illegal command")) << out;   // the key was taken
    out = s.command("-q");
    EXPECT_NE(std::string::npos, out.find("BIG     .DAT")) << out;
    EXPECT_NE(std::string::npos, out.find("MORE    .DAT")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_TRUE(data == data_of("src/big.dat"));
    EXPECT_EQ("more", data_of("src/more.dat"));
    EXPECT_EQ("", listing("dst"));
}
