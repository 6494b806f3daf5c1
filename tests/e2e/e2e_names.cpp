// DOS names of the real binary on real directories: an alias stands for one
// host name in every directory, '/' separates paths everywhere, directories
// keep their 8.3 form, and I shows what an alias stands for.  Each case
// would reach, replace or delete the wrong host file if a rule slipped.
#include <algorithm>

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
    // D's own file is called chapte~1.tex; C's CHAPTE~1.TEX is the alias of
    // chapter_one.text, so D's file takes an alias of its own.  The copy
    // lands on chapter_one.text and D's file stays.
    make_file("c/chapter_one.text", "mine");
    make_file("d/chapte~1.tex", "theirs");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string out = ask(s, "c", "to drive -> ", "D:");
    EXPECT_EQ(std::string::npos, out.find("exists")) << out;
    EXPECT_NE(std::string::npos, out.find("Done")) << out;
    // Again, by P: now the question is about the copy itself.
    s.command("t");
    s.send("p");
    s.wait_for("to -> ");
    s.send("D:\r");
    out = s.wait_for("Delete (Y/N) --> ");
    out += s.command("y");
    EXPECT_EQ(0, s.finish());
    EXPECT_NE(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ("theirs", data_of("d/chapte~1.tex"));
    EXPECT_EQ("mine", data_of("d/chapter_one.text"));
    EXPECT_EQ("chapter_one.text\nchapte~1.tex\n", listing("d"));   // ls order
    EXPECT_EQ("mine", data_of("c/chapter_one.text"));
}

// A file literally called like an alias in C, the long name it looks like
// in D, read in either order: a mass copy of the literal lands on its own
// name and never on the long name's file.
struct LiteralCase {
    const char *what;
    const char *literal;
    const char *long_name;
    int long_first;              // D catalogued before C
};

class LiteralAlias : public Names, public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(LiteralAlias, MassCopyLandsOnTheLiteralName)
{
    const LiteralCase &c = GetParam();
    make_file(std::string("c/") + c.literal, "literal");
    make_file(std::string("d/") + c.long_name, "long");
    Session s(path(c.long_first ? "d" : "c"), env());
    s.wait_for(PROMPT);
    if (c.long_first)
        ask(s, "l", "files -> ", "C:\\*.*");
    s.command("t");
    std::string out = ask(s, "m", "to -> ", "D:");
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ(std::string::npos, out.find("exists")) << out;
    EXPECT_NE(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ("long", data_of(std::string("d/") + c.long_name));
    EXPECT_EQ("literal", data_of(std::string("d/") + c.literal));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, LiteralAlias,
    ::testing::Values(LiteralCase{"DotFileReadSecond", "gitcon~1", ".gitconfig", 0},
                      LiteralCase{"DotFileReadFirst", "gitcon~1", ".gitconfig", 1},
                      LiteralCase{"LongNameReadSecond", "report~1.doc", "report final.doc", 0},
                      LiteralCase{"LongNameReadFirst", "report~1.doc", "report final.doc", 1}),
    [](const ::testing::TestParamInfo<LiteralCase> &info) { return std::string(info.param.what); });

// A typed name never reaches or makes a hidden file: refused before any
// question, with the command's own message.
struct HiddenCase {
    const char *what;
    const char *hidden;          // the dot file, "c/..." or "d/..."
    const char *keys;            // the command
    const char *prompt;
    const char *answer;
    const char *refusal;
};

class HiddenTarget : public Names, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenTarget, IsRefusedUnasked)
{
    const HiddenCase &c = GetParam();
    make_file("c/notes.txt", "notes");
    make_file(c.hidden, "settings");
    std::string c_before = listing("c");
    std::string d_before = listing("d");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    if (c.hidden[0] == 'd') {
        // D read first, so that its dot file has its alias for the run.
        ask(s, "l", "files -> ", "D:\\*.*");
        ask(s, "l", "files -> ", "C:\\*.*");
    }
    s.command("t");
    std::string out = ask(s, c.keys, c.prompt, c.answer);
    EXPECT_EQ(0, s.finish());
    EXPECT_NE(std::string::npos, out.find(c.refusal)) << out;
    EXPECT_EQ(std::string::npos, out.find("exists")) << out;
    EXPECT_EQ("settings", data_of(c.hidden));
    EXPECT_EQ("notes", data_of("c/notes.txt"));
    EXPECT_EQ(c_before, listing("c"));
    EXPECT_EQ(d_before, listing("d"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HiddenTarget,
    ::testing::Values(
        HiddenCase{"CopyOverIt", "d/.gitconfig", "-c", "to file -> ", "D:\\GITCON~1",
                   "Error opening output file 'D:\\GITCON~1.   '"},
        HiddenCase{"CopyMakingIt", "c/.bashrc", "-c", "to file -> ", "D:\\BASHRC~1",
                   "Error opening output file 'D:\\BASHRC~1.   '"},
        HiddenCase{"ListOverIt", "d/.gitconfig", "-o", "to -> ", "D:\\GITCON~1",
                   "Error opening output file 'D:\\GITCON~1'"},
        HiddenCase{"RenameMakingIt", "c/.profile", "r", "* -> ", "PROFIL~1",
                   "Error renaming"},
        HiddenCase{"RenameMakingItElsewhere", "d/.profile", "r", "* -> ", "PROFIL~1",
                   "Error renaming"}),
    [](const ::testing::TestParamInfo<HiddenCase> &info) { return std::string(info.param.what); });

// Copies under their own names keep the Linux names, case twins included,
// by every copy command.
class OwnNames : public Names, public ::testing::WithParamInterface<const char *> {};

TEST_P(OwnNames, CopiesKeepLinuxNames)
{
    const std::vector<std::string> hosts = {"LICENSE", "Makefile",  "NOTES.TXT", "Notes.txt",
                                            "README",  "Setup.py",  "main.C",    "notes.txt"};
    std::string expected;
    for (const std::string &host : hosts) {
        make_file("c/" + host, host);
        expected += host + "\n";
    }
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    std::string key = GetParam();
    std::string out;
    for (size_t i = 0; i < hosts.size(); i++) {
        if (key == "c")
            out += ask(s, "c", "to drive -> ", "D:");
        s.command("t");                  // on to the next entry
    }
    if (key != "c")
        out = ask(s, key, "to -> ", "D:");
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ(std::string::npos, out.find("Error")) << out;
    EXPECT_EQ(expected, listing("d"));
    for (const std::string &host : hosts)
        EXPECT_EQ(host, data_of("d/" + host));
}

INSTANTIATE_TEST_SUITE_P(Commands, OwnNames, ::testing::Values("c", "m", "p"));

// A rename, or a copy to a typed name, keeps the parts of the Linux name
// that the new DOS name keeps.
TEST_F(Names, NewNamesKeepTheLinuxNamesParts)
{
    make_dir("c/one");
    make_dir("c/two");
    make_dir("c/three");
    make_file("c/one/chapter_one.text", "one");
    make_file("c/two/Makefile", "make");
    make_file("c/three/report final.h", "report");
    make_file("c/three/stdio_ext.h", "stdio");
    {
        Session s(path("c/one"), env());
        s.wait_for(PROMPT);
        std::string out = ask(s, "r", "* -> ", "*.BAK");
        EXPECT_NE(std::string::npos, out.find("renamed to")) << out;
        EXPECT_EQ(0, s.finish());
    }
    {
        Session s(path("c/two"), env());
        s.wait_for(PROMPT);
        std::string out = ask(s, "-c", "to file -> ", "MAKEFILE.OLD");
        EXPECT_NE(std::string::npos, out.find("Done")) << out;
        EXPECT_EQ(0, s.finish());
    }
    {
        Session s(path("c/three"), env());
        s.wait_for(PROMPT);
        s.send("r");
        s.wait_for("* -> ");
        s.send("*\r");
        s.wait_for("wildcard -> ");
        s.send("*.H\r");
        s.wait_for("to                -> ");
        s.send("*.HDR\r");
        s.wait_for("(Y/N/A) -> ");
        s.send("y");
        s.wait_for("(Y/N/A) -> ");
        s.command("y");
        EXPECT_EQ(0, s.finish());
    }
    EXPECT_EQ("chapter_one.bak\n", listing("c/one"));
    EXPECT_EQ("Makefile\nMakefile.old\n", listing("c/two"));
    EXPECT_EQ("report final.hdr\nstdio_ext.hdr\n", listing("c/three"));
    EXPECT_EQ("one", data_of("c/one/chapter_one.bak"));
    EXPECT_EQ("make", data_of("c/two/Makefile.old"));
    EXPECT_EQ("report", data_of("c/three/report final.hdr"));
    EXPECT_EQ("stdio", data_of("c/three/stdio_ext.hdr"));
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

// A copy into a directory of a few hundred files, large enough that its
// names are looked up by their spellings rather than by a listing: the
// copy reaches the entry of another case, the first of two twins, or makes
// a new file, as it would in a directory that was listed.
struct LargeCase {
    const char *what;
    std::vector<std::string> held;   // in D, each holding "old <name>"
    const char *source;              // the file in C, holding "new"
    bool asked;                      // "exists" and Y
    const char *replaced;            // the file in D that holds "new"
};

class LargeDirectory : public Names, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeDirectory, ACopyFindsWhatAListingWouldFind)
{
    const LargeCase &c = GetParam();
    for (int i = 0; i < 600; i++)
        make_file("d/" + std::to_string(100000 + i), "");
    for (const std::string &held : c.held)
        make_file("d/" + held, "old " + held);
    make_file(std::string("c/") + c.source, "new");
    Session s(path("c"), env());
    s.wait_for(PROMPT);
    s.send("c");
    s.wait_for("to drive -> ");
    std::string out;
    if (c.asked) {
        s.send("D:\\\r");
        s.wait_for("Delete (Y/N) --> ");
        out = s.command("y");
    } else {
        out = s.command("D:\\\r");
    }
    EXPECT_EQ(0, s.finish());
    EXPECT_NE(std::string::npos, out.find("Done")) << out;
    EXPECT_EQ("new", data_of(std::string("d/") + c.replaced));
    for (const std::string &held : c.held) {
        if (held != c.replaced) {
            EXPECT_EQ("old " + held, data_of("d/" + held));
        }
    }
    std::string after = listing("d");
    EXPECT_EQ(600 + c.held.size() + (c.asked ? 0 : 1),
              (size_t)std::count(after.begin(), after.end(), '\n'))
        << after;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, LargeDirectory,
    ::testing::Values(LargeCase{"AnotherCase", {"Ab1.T2"}, "ab1.t2", true, "Ab1.T2"},
                      LargeCase{"Twins", {"XY1.Z", "xy1.z"}, "xy1.z", true, "XY1.Z"},
                      LargeCase{"Free", {"Q1.Z2~"}, "q1.z2", false, "q1.z2"}),
    [](const ::testing::TestParamInfo<LargeCase> &info) { return std::string(info.param.what); });

}  // namespace
