// DOS names of the real binary on real directories: an alias stands for one
// host name in every directory, '/' separates paths everywhere, directories
// keep their 8.3 form, and I shows what an alias stands for.  Each case
// would reach, replace or delete the wrong host file if a rule slipped.
#include "e2e_fileops_session.h"
#include "e2e_rig.h"

using namespace fileops_e2e;

namespace {

class Names : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("c");
        make_dir("d");
    }

    std::vector<std::string> env(const std::string &extra = "")
    {
        std::vector<std::string> e = {"QUELM_DRIVES=C=" + path("c") + ";D=" + path("d"),
                                      "QUELM_PRINTER=" + path("printer.out"), "LC_ALL=",
                                      "LC_CTYPE="};
        if (!extra.empty())
            e.push_back(extra);
        return e;
    }

    void delete_current(Session &s)
    {
        s.send("d");
        s.wait_for("file? ");
        s.command("y");
    }

    std::string ask(Session &s, const std::string &key, const std::string &prompt,
                    const std::string &answer)
    {
        s.send(key);
        s.wait_for(prompt);
        return s.command(answer + "\r");
    }
};

// The backup mirror: D holds an older chapter_two.text; C both chapters.
class Mirror : public Names, public ::testing::WithParamInterface<const char *> {};

TEST_P(Mirror, MassCopyLandsOnTheFileOfTheSameHostName)
{
    make_file("c/chapter_one.text", "chapter one, new");
    make_file("c/chapter_two.text", "chapter two, new");
    make_file("d/chapter_two.text", "chapter two, old");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    s.command("t");
    s.command("t");
    std::string out = ask(s, "m", "to -> ", GetParam());
    EXPECT_EQ(0, s.finish());
    EXPECT_NE(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ("chapter one, new", data_of("d/chapter_one.text"));
    EXPECT_EQ("chapter two, new", data_of("d/chapter_two.text"));
    EXPECT_EQ("chapter_one.text\nchapter_two.text\n", listing("d"));
}

INSTANTIATE_TEST_SUITE_P(Plain, Mirror, ::testing::Values("D:", "D:\\:V"));

// bashrc_backup and .bashrc make the same first alias; the hidden file in
// the destination is never what a copy reaches.
class DotFile : public Names, public ::testing::WithParamInterface<const char *> {};

TEST_P(DotFile, CopyNeverReachesAHiddenFile)
{
    make_file("c/bashrc_backup", "my notes");
    make_file("d/.bashrc", "secret settings");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string key = GetParam();
    if (key != "c")
        s.command("t");
    std::string out = ask(s, key, "to", "D:");
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ(std::string::npos, out.find("exists")) << out;   // nothing to ask about
    EXPECT_EQ("secret settings", data_of("d/.bashrc"));
    EXPECT_EQ("my notes", data_of("d/bashrc_backup"));
}

INSTANTIATE_TEST_SUITE_P(Commands, DotFile, ::testing::Values("c", "m", "p"));

TEST_F(Names, AnExactNameThatLooksLikeAnAliasIsNeverClobbered)
{
    // D's own file is called chapte~1.tex; C's CHAPTE~1.TEX is an alias of
    // chapter_one.text.  The copy is refused and both files stay.
    make_file("c/chapter_one.text", "mine");
    make_file("d/chapte~1.tex", "theirs");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    // C asks about D's CHAPTE~1.TEX, the name D shows for its own file;
    // the Yes does not let the copy reach it.
    s.send("c");
    s.wait_for("to drive -> ");
    s.send("D:\r");
    std::string out = s.wait_for("Delete (Y/N) --> ");
    out += s.command("y");
    s.command("t");
    out += ask(s, "m", "to -> ", "D:");
    EXPECT_EQ(0, s.finish());
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\CHAPTE~1.TEX'")) << out;
    EXPECT_EQ("theirs", data_of("d/chapte~1.tex"));
    EXPECT_EQ("chapte~1.tex\n", listing("d"));
    EXPECT_EQ("mine", data_of("c/chapter_one.text"));
}

// memo.txt at the root and in sub: '/' names sub wherever a path is read.
class Slash : public Names {
protected:
    void SetUp() override
    {
        Names::SetUp();
        make_dir("c/sub");
        make_file("c/memo.txt", "root memo");
        make_file("c/sub/memo.txt", "sub memo");
    }

    void expect_sub_catalogued(Session &s, const std::string &header)
    {
        EXPECT_NE(std::string::npos, header.find("Path = 'C:\\SUB\\'")) << header;
        std::string view = s.command("v");
        EXPECT_NE(std::string::npos, view.find("sub memo")) << view;
        delete_current(s);
        EXPECT_EQ("root memo", data_of("c/memo.txt"));
        EXPECT_FALSE(exists("c/sub/memo.txt"));
    }
};

TEST_F(Slash, InTheSpecificationOfL)
{
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string header = ask(s, "l", "files -> ", "sub/*.*");
    expect_sub_catalogued(s, header);
    EXPECT_EQ(0, s.finish());
}

TEST(SlashArgument, NamesTheSameDirectoryAsABackslash)
{
    e2e::temp_tree tree;
    tree.add_file("memo.txt", "root memo");
    tree.add_file("sub/memo.txt", "sub memo");
    e2e::run_options o;
    o.args = {"sub/*.*"};
    o.keys = "vdyx";
    e2e::run_result r = e2e::run_quelm(tree, o);
    EXPECT_EQ(0, r.exit_code) << e2e::visible(r.out);
    EXPECT_NE(std::string::npos, r.out.find("Path = 'C:\\SUB\\'")) << e2e::visible(r.out);
    EXPECT_NE(std::string::npos, r.out.find("sub memo")) << e2e::visible(r.out);
    EXPECT_EQ("root memo", tree.read("memo.txt"));
    EXPECT_FALSE(tree.exists("sub/memo.txt"));
}

TEST_F(Slash, InATypedDestinationAndANewName)
{
    make_dir("d/deep");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string out = ask(s, "c", "to drive -> ", "D:/deep");
    EXPECT_NE(std::string::npos, out.find("D:\\DEEP\\MEMO    .TXT")) << out;
    EXPECT_EQ("root memo", data_of("d/deep/memo.txt"));
    // R keeps the file in its directory; the entry shows the plain name.
    out = ask(s, "r", "* -> ", "SUB/MOVE.TXT");
    EXPECT_EQ(std::string::npos, out.find("C:SUB")) << out;
    EXPECT_NE(std::string::npos, out.find("C:MOVE    .TXT")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("root memo", data_of("c/move.txt"));
    EXPECT_EQ("sub memo", data_of("c/sub/memo.txt"));
}

TEST_F(Names, ADirectoryWithAnExtensionIsItself)
{
    make_dir("c/project");
    make_dir("c/project.old");
    make_dir("c/backup.24");
    make_file("c/project/keep.txt", "current work");
    make_file("c/project.old/old.txt", "old work");
    make_file("c/backup.24/b.txt", "backup");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string header = ask(s, "l", "files -> ", "PROJECT.OLD\\*.*");
    EXPECT_NE(std::string::npos, header.find("Path = 'C:\\PROJECT.OLD\\'")) << header;
    EXPECT_NE(std::string::npos, header.find("C:OLD     .TXT")) << header;
    delete_current(s);
    header = ask(s, "l", "files -> ", "backup.24/*.*");
    EXPECT_NE(std::string::npos, header.find("C:B       .TXT")) << header;
    EXPECT_EQ(0, s.finish());
    EXPECT_FALSE(exists("c/project.old/old.txt"));
    EXPECT_EQ("current work", data_of("c/project/keep.txt"));
}

// I shows the host name behind an alias, and never a control byte.
struct HostNameCase {
    const char *what;
    const char *host;
    const char *locale;
    const char *shown;           // nullptr: an exact name, nothing added
};

class InfoName : public Names, public ::testing::WithParamInterface<HostNameCase> {};

TEST_P(InfoName, ShowsWhatAnAliasStandsFor)
{
    const HostNameCase &c = GetParam();
    make_file(std::string("c/") + c.host, "12345");
    Session s(path("c"), env(std::string("LANG=") + c.locale));
    s.wait_for(PROMPT);
    std::string out = s.command("i");
    EXPECT_EQ(0, s.finish());
    std::string line = "I]nfo:       5 bytes  Time = ";
    size_t at = out.find(line);
    ASSERT_NE(std::string::npos, at) << out;
    std::string rest = out.substr(at + line.size() + 5);
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    if (c.shown)
        EXPECT_EQ(std::string("  Name = '") + c.shown + "'", rest) << e2e::visible(rest);
    else
        EXPECT_EQ("", rest);
    for (char ch : out)
        EXPECT_TRUE((unsigned char)ch != 0x1b && (unsigned char)ch != 0x9b);
}

INSTANTIATE_TEST_SUITE_P(
    Names, InfoName,
    ::testing::Values(HostNameCase{"exact", "notes.txt", "C", nullptr},
                      HostNameCase{"long", "debconf.conf", "C", "debconf.conf"},
                      HostNameCase{"escape", "\x1b[2Jx.txt", "C", "\\x1B[2Jx.txt"},
                      HostNameCase{"csi", "a\xc2\x9b" "b.txt", "C.UTF-8", "a\\xC2\\x9Bb.txt"},
                      HostNameCase{"utf8", "caf\xc3\xa9.txt", "C.UTF-8", "caf\xc3\xa9.txt"},
                      HostNameCase{"utf8inC", "caf\xc3\xa9.txt", "C", "caf\\xC3\\xA9.txt"},
                      HostNameCase{"badutf8", "caf\xe9.txt", "C.UTF-8", "caf\\xE9.txt"}),
    [](const ::testing::TestParamInfo<HostNameCase> &info) { return std::string(info.param.what); });

}  // namespace
