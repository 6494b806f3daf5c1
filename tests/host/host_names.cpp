// DOS names of host entries: exact names, aliases, case twins, bytes that
// DOS cannot show, and names that stay with their entries.
#include <algorithm>
#include <dirent.h>

#include "host_fixture.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_test.h"

struct name_case {
    const char *host;
    const char *dos;             // "" when the host name is no 8.3 name
};

TEST(HostNameRules, ExactNamesAreValid83NamesUpperCased)
{
    const name_case cases[] = {
        {"foo.c", "FOO.C"},       {"Makefile", "MAKEFILE"},
        {"A1!#$%&'.()-", "A1!#$%&'.()-"}, {"x@^_`{}~", "X@^_`{}~"},
        {"12345678.123", "12345678.123"}, {"123456789", ""},
        {"a.1234", ""},           {"foo.", ""},
        {".bashrc", ""},          {"a b.c", ""},
        {"a.b.c", ""},            {"a+b", ""},
        {"caf\xe9", ""},          {"tab\tx", ""},
        {"nul", ""},              {"PRN.TXT", ""},
        {"lpt1.doc", ""},         {"lpt2", "LPT2"},
    };
    for (const name_case &c : cases) {
        char dos[13] = "unchanged";
        int valid = exact_dos_name(c.host, dos);
        EXPECT_EQ(valid, c.dos[0] != '\0') << c.host;
        if (valid) {
            EXPECT_STREQ(dos, c.dos) << c.host;
        }
    }
}

TEST(HostNameRules, AliasesKeepWhatFitsBeforeTheNumber)
{
    struct alias_case {
        const char *host;
        unsigned n;
        const char *dos;
    } cases[] = {
        {"longfilename.text", 1, "LONGFI~1.TEX"},
        {"longfilename.text", 10, "LONGF~10.TEX"},
        {".bashrc", 1, "BASHRC~1"},
        {"a b.c d", 1, "AB~1.CD"},
        {"x.y.z.tar.gz", 2, "XYZTAR~2.GZ"},
        {"caf\xe9\xff.t\x01t", 1, "CAF__~1.T_T"},
        {"\x1b[31mred", 3, "__31MR~3"},
        {"foo.", 1, "FOO~1"},
        {"nul", 1, "NUL~1"},
        {"...", 1, "~1"},
    };
    for (const auto &c : cases) {
        char dos[13];
        alias_dos_name(c.host, c.n, dos);
        EXPECT_STREQ(dos, c.dos) << c.host;
    }
}

TEST(HostNameRules, CreatedNamesAreLowerCaseWithoutTrailingDot)
{
    const name_case cases[] = {
        {"FOO.C", "foo.c"}, {"README.", "readme"}, {"A~1.TXT", "a~1.txt"},
    };
    for (const name_case &c : cases) {
        char host[32];
        host_name_for(c.host, host, sizeof host);
        EXPECT_STREQ(host, c.dos);
    }
}

using HostNames = HostDir;

TEST_F(HostNames, DirectoryNamesFollowByteOrderAndAreUniqueAndPrintable)
{
    make_file("foo.c");
    make_file("Foo.C");                  // case twin: byte order first wins
    make_file("longfilename.text");
    make_file("longfilename.texas");
    make_file("LONGFI~1.TEX");           // its own exact name beats aliases
    make_file("caf\xe9.txt");
    make_file("\x1b]0;evil\x07");
    make_file(".profile");
    std::vector<std::string> expected = {
        "__0_EV~1", "PROFIL~1",
        "FOO.C", "LONGFI~1.TEX", "CAF_~1.TXT", "FOO~1.C",
        "LONGFI~2.TEX", "LONGFI~3.TEX",
    };
    // Byte order of the host names: "\x1b]0..." ".profile" "Foo.C"
    // "LONGFI~1.TEX" "caf\xe9.txt" "foo.c" "longfilename.texas"
    // "longfilename.text".
    EXPECT_EQ(names("*.*"), expected);
    for (const std::string &name : names("*.*"))
        for (char c : name)
            EXPECT_TRUE(c > 0x20 && c < 0x7F) << name;
}

TEST_F(HostNames, NamesStayWithTheirEntriesWhileOthersComeAndGo)
{
    make_file("foo.c", "first");
    make_file("longfilename.text", "long");
    ASSERT_EQ(names("*.*"), (std::vector<std::string>{"FOO.C", "LONGFI~1.TEX"}));

    // The entry goes; a different host name that would claim its DOS
    // name appears: it gets an alias, and the old name finds nothing.
    ASSERT_EQ(unlink(path("foo.c").c_str()), 0);
    ASSERT_EQ(unlink(path("longfilename.text").c_str()), 0);
    make_file("FOO.C", "intruder");
    make_file("longfilename.texture", "other");
    EXPECT_EQ(names("*.*"), (std::vector<std::string>{"FOO~1.C", "LONGFI~2.TEX"}));
    EXPECT_EQ(dos_open("C:\\FOO.C", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\LONGFI~1.TEX", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("C:\\FOO.C"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(host_data("FOO.C"), "intruder");

    // The same host name back is the same entry under its old name.
    make_file("foo.c", "again");
    int h = dos_open("C:\\FOO.C", 0);
    ASSERT_GE(h, 0);
    char buffer[16] = {};
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "again");
    dos_close(h);
}

TEST_F(HostNames, ANewEntryNeverTakesANameGivenBefore)
{
    make_file("a+b.txt");
    EXPECT_EQ(names("*.*"), std::vector<std::string>{"A_B~1.TXT"});
    make_file("a_b~1.txt");              // its exact name is taken
    EXPECT_EQ(names("*.*"), (std::vector<std::string>{"A_B~1.TXT", "A_B~1~1.TXT"}));
}

TEST_F(HostNames, LookupIgnoresCaseAndBlanksAndTakesEitherSeparator)
{
    make_dir("src");
    make_file("src/foo.c", "x");
    for (const char *filespec : {"C:\\SRC\\FOO.C", "c:/src/foo.c",
                             "C:\\SRC\\FOO     .C  ", "\\src\\.\\foo.c",
                             "C:SRC\\..\\SRC\\FOO.C"}) {
        int h = dos_open(filespec, 0);
        EXPECT_GE(h, 0) << filespec;
        dos_close(h);
    }
}

TEST_F(HostNames, AliasNumbersCountOnPastTenAndSkipTakenOnes)
{
    for (int i = 0; i < 12; i++)
        make_file("longfilename" + std::string(i < 10 ? "0" : "") +
                  std::to_string(i) + ".text");
    make_file("LONGF~10.TEX");           // an exact name: the alias skips it
    make_file("x+y.~ab");
    make_file("x+y.~cd");                // same name part, other extension
    std::vector<std::string> expected = {
        "LONGF~10.TEX", "LONGFI~1.TEX", "LONGFI~2.TEX", "LONGFI~3.TEX",
        "LONGFI~4.TEX", "LONGFI~5.TEX", "LONGFI~6.TEX", "LONGFI~7.TEX",
        "LONGFI~8.TEX", "LONGFI~9.TEX", "LONGF~11.TEX", "LONGF~12.TEX",
        "LONGF~13.TEX", "X_Y~1.~AB", "X_Y~1.~CD",
    };
    EXPECT_EQ(names("*.*"), expected);
    make_file("longfilename99.text");    // a later one: the next free number
    make_file("x+y.~ab2");
    expected.insert(expected.begin() + 13, "LONGF~14.TEX");
    expected.insert(expected.end() - 1, "X_Y~2.~AB");   // byte order
    EXPECT_EQ(names("*.*"), expected);
}

// Stems whose aliases are cut to the same names share those names: each
// stem's search goes on past every one another stem or an exact name has
// taken, in this directory and in a later one.
TEST_F(HostNames, StemsCutShortShareTheirNumbers)
{
    for (int i = 0; i < 30; i++)                // stems FILE00 to FILE02
        make_file("file 0" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                  ".c");
    make_file("file0~10.c");             // an exact name in the shared band
    std::vector<std::string> got = names("*.*");
    std::vector<std::string> want;
    for (int stem = 0; stem < 3; stem++)
        for (int n = 1; n <= 9; n++)
            want.push_back("FILE" + std::string("0") + std::to_string(stem) +
                           "~" + std::to_string(n) + ".C");
    for (int n = 10; n <= 13; n++)
        want.push_back("FILE0~" + std::to_string(n) + ".C");
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    make_file("sub/file 00x.c");         // stem FILE00, its last 11
    make_file("sub/file 01x.c");         // stem FILE01, its last 12
    EXPECT_EQ(names("SUB\\*.*"),
              (std::vector<std::string>{"FILE0~14.C", "FILE0~15.C"}));
}

// What a DOS name opens: the file's data, which the tests make its host
// name.
static std::string data_through(const std::string &dos)
{
    int h = dos_open(("C:\\" + dos).c_str(), 0);
    if (h < 0)
        return "<" + std::to_string(h) + ">";
    char buffer[300] = {};
    int n = dos_read(h, buffer, sizeof buffer - 1);
    dos_close(h);
    return n < 0 ? "<read>" : std::string(buffer, (size_t)n);
}

// A directory of many entries, some of them names of 255 bytes (so that
// 64 entries' names fill what an entry's offset can count), exact names,
// aliases and case twins: every DOS name a search lists reaches its own
// entry, and every entry is listed once.
TEST_F(HostNames, EveryEntryOfALargeDirectoryIsReachedByItsOwnName)
{
    std::vector<std::string> hosts;
    char name[260];
    for (int i = 0; i < 300; i++) {
        snprintf(name, sizeof name, "n%03d.c", i);
        hosts.push_back(name);
    }
    for (int i = 0; i < 150; i++) {
        snprintf(name, sizeof name, "long name %03d.text", i);
        hosts.push_back(name);
    }
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "t%03d.c", i);
        hosts.push_back(name);
        snprintf(name, sizeof name, "T%03d.C", i);
        hosts.push_back(name);
    }
    for (int i = 0; i < 140; i++) {
        snprintf(name, sizeof name, "%s%03d", std::string(252, 'x').c_str(), i);
        hosts.push_back(name);
    }
    for (const std::string &host : hosts)
        make_file(host, host.substr(0, 250));
    std::vector<std::string> listed = names("*.*");
    ASSERT_EQ(listed.size(), hosts.size());
    std::vector<std::string> reached, expected;
    for (const std::string &dos : listed)
        reached.push_back(data_through(dos));
    for (const std::string &host : hosts)
        expected.push_back(host.substr(0, 250));
    std::sort(reached.begin(), reached.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reached, expected);

    struct { const char *dos, *host; } cases[] = {
        {"N000.C", "n000.c"},             {"N299.C", "n299.c"},
        {"LONGNA~1.TEX", "long name 000.text"},
        {"LONGN~10.TEX", "long name 009.text"},
        {"LONG~150.TEX", "long name 149.text"},
        {"T042.C", "T042.C"},             // byte order: the upper case first
        {"T042~1.C", "t042.c"},
        {"XXXXXX~1", "xxxxxxxxxx"},       // the 255-byte names, by their start
    };
    for (const auto &c : cases)
        EXPECT_EQ(data_through(c.dos).substr(0, strlen(c.host)), c.host) << c.dos;
}

// A table holds at most so many entries.  A directory with more is not
// read at all rather than in part, so no name in it passes for missing;
// once it has few enough again, it is read whole, under the same names.
TEST_F(HostNames, ADirectoryPastWhatATableHoldsIsNotReadInPart)
{
    struct limit_back {
        ~limit_back() { names_entry_limit = (1 << 24) - 1; }
    } restore;
    names_entry_limit = 20;
    for (int i = 0; i < 21; i++)
        make_file("f" + std::to_string(100 + i) + ".c");
    EXPECT_EQ(names("*.*"), std::vector<std::string>{});
    // One exact name is still found by its spellings, which need no
    // listing of the whole directory.
    int h = dos_open("C:\\F100.C", 0);
    EXPECT_GE(h, 0);
    dos_close(h);

    ASSERT_EQ(unlink(path("f120.c").c_str()), 0);
    std::vector<std::string> twenty = names("*.*");
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(twenty.front(), "F100.C");

    // A later read that finds more than the table takes fails too, and
    // the names given stay.
    make_file("long name.text");
    make_file("g.c");
    EXPECT_EQ(names("*.*"), std::vector<std::string>{});
    ASSERT_EQ(unlink(path("g.c").c_str()), 0);
    ASSERT_EQ(unlink(path("long name.text").c_str()), 0);
    EXPECT_EQ(names("*.*"), twenty);
}

// A directory is read again only when its times say it changed: a lookup
// of an unknown name in a directory nobody touched reads nothing, while a
// file another program made is found, even one made within a clock tick
// of the last read.
TEST_F(HostNames, ADirectoryIsReadAgainOnlyWhenItChanged)
{
    make_file("a.c");
    make_file("b.c");
    usleep(50 * 1000);                   // older than a clock tick
    ASSERT_EQ(names("*.*"), (std::vector<std::string>{"A.C", "B.C"}));
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    name_dir *dir = names_for_dir(fd);
    ASSERT_NE(dir, nullptr);
    unsigned reads = names_generation(dir);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(dos_open("C:\\NOPE.C", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(names_generation(dir), reads);
    make_file("c.c");                    // by someone else, at once
    int h = dos_open("C:\\C.C", 0);
    EXPECT_GE(h, 0);
    dos_close(h);
    make_file("d.c");                    // within a tick of that read
    h = dos_open("C:\\D.C", 0);
    EXPECT_GE(h, 0);
    dos_close(h);
    close(fd);
}

TEST_F(HostNames, TheLayersOwnChangesNeedNoReadingAgain)
{
    make_file("a.c", "data");
    usleep(50 * 1000);
    ASSERT_EQ(names("*.*"), std::vector<std::string>{"A.C"});
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    name_dir *dir = names_for_dir(fd);
    ASSERT_NE(dir, nullptr);
    unsigned reads = names_generation(dir);
    char temp[80];
    int h = dos_create_temp("C:\\B.C", temp, sizeof temp);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(dos_replace(temp, "C:\\B.C"), 0);
    EXPECT_EQ(dos_open("C:\\NEW.C", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(names_generation(dir), reads);
    EXPECT_TRUE(host_exists("b.c"));
    close(fd);
}

// ---- one DOS name, one host name, over two directories --------------------

// Drives C and D over the directories c and d, and the copy engine's
// calls: the source opened, a temporary beside the destination, the
// source's mode and names handed over, then the step into place.
class HostRunNames : public HostDir {
protected:
    void SetUp() override
    {
        HostDir::SetUp();
        fresh_drives();
    }

    // New c and d, and a new run: every name table forgotten.
    void fresh_drives()
    {
        ASSERT_TRUE(support::remove_tree(root));
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        make_dir("c");
        make_dir("d");
        configure("C=" + path("c") + ";D=" + path("d"));
    }

    // 0, or the error of the first service that refused.
    int copy(const std::string &from, const std::string &to)
    {
        int in = dos_open(from.c_str(), 0);
        if (in < 0)
            return in;
        char temp[96];
        int out = dos_create_temp(to.c_str(), temp, sizeof temp);
        if (out < 0) {
            dos_close(in);
            return out;
        }
        EXPECT_EQ(dos_copy_source(in, out, 0), 0);
        char buffer[64];
        int n = dos_read(in, buffer, sizeof buffer);
        EXPECT_EQ(dos_write(out, buffer, (unsigned)n), n);
        dos_close(in);
        dos_close(out);
        return dos_replace(temp, to.c_str());
    }

    // The one name a search of a directory finds, hidden ones included.
    std::string only_name(const char *filespec)
    {
        std::vector<std::string> found = names(filespec);
        EXPECT_EQ(found.size(), 1u) << filespec;
        return found.empty() ? "" : found[0];
    }

    // The entries of a directory in byte order, one a line.
    std::string listing(const std::string &dir)
    {
        std::vector<std::string> entries;
        DIR *d = opendir(path(dir).c_str());
        for (struct dirent *e; d && (e = readdir(d)) != nullptr;)
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                entries.push_back(e->d_name);
        if (d)
            closedir(d);
        std::sort(entries.begin(), entries.end());
        std::string out;
        for (const std::string &e : entries)
            out += e + "\n";
        return out;
    }
};

// A file whose own name looks like an alias, and the long name whose alias
// it looks like, in two directories: neither directory's DOS name ever
// reaches the other's file, whichever directory the run reads first.
TEST_F(HostRunNames, ALiteralAliasAndALongNameNeverShareADosName)
{
    struct pair_case {
        const char *literal;
        const char *long_name;
    } cases[] = {{"gitcon~1", ".gitconfig"}, {"report~1.doc", "report final.doc"}};
    for (const pair_case &c : cases) {
        for (int long_first = 0; long_first < 2; long_first++) {
            SCOPED_TRACE(std::string(c.literal) + (long_first ? " read second" : " read first"));
            fresh_drives();
            make_file(std::string("c/") + c.literal, "literal");
            make_file(std::string("d/") + c.long_name, "long");
            std::string long_dos, literal_dos;
            if (long_first) {
                long_dos = only_name("D:\\*.*");
                literal_dos = only_name("C:\\*.*");
            } else {
                literal_dos = only_name("C:\\*.*");
                long_dos = only_name("D:\\*.*");
            }
            EXPECT_NE(literal_dos, long_dos);
            // Under its own name, into the long name's directory.
            EXPECT_EQ(copy("C:\\" + literal_dos, "D:\\" + literal_dos), 0);
            EXPECT_EQ(host_data(std::string("d/") + c.long_name), "long");
            EXPECT_EQ(host_data(std::string("d/") + c.literal), "literal");
            // And the long name's DOS name, typed into the literal's
            // directory, makes no file there that it does not stand for.
            std::string dot = c.long_name[0] == '.' ? "" : c.long_name;
            int r = copy("D:\\" + long_dos, "C:\\" + long_dos);
            EXPECT_EQ(r, dot.empty() ? -DOS_ERR_ACCESS_DENIED : 0);
            EXPECT_EQ(host_data(std::string("c/") + c.literal), "literal");
            if (!dot.empty()) {
                EXPECT_EQ(host_data("c/" + dot), "long");
            }
        }
    }
}

TEST_F(HostRunNames, AnAliasSkipsTheExactNamesOfEveryDirectory)
{
    make_file("c/longfi~1.tex");
    make_file("d/longfilename.text");
    EXPECT_EQ(only_name("C:\\*.*"), "LONGFI~1.TEX");
    EXPECT_EQ(only_name("D:\\*.*"), "LONGFI~2.TEX");
    EXPECT_EQ(dos_open("D:\\LONGFI~1.TEX", 0), -DOS_ERR_FILE_NOT_FOUND);
}

// A hidden file is never reached or made through a DOS name by a create,
// a replacement or a rename; reading it stays as it was.
TEST_F(HostRunNames, NoCreateReplacementOrRenameReachesAHiddenName)
{
    make_file("d/.gitconfig", "settings");
    make_file("c/.bashrc", "shell");
    make_file("c/.profile", "profile");
    make_file("c/notes.txt", "notes");
    EXPECT_EQ(names("C:\\*.*"), (std::vector<std::string>{"BASHRC~1", "PROFIL~1", "NOTES.TXT"}));
    EXPECT_EQ(only_name("D:\\*.*"), "GITCON~1");
    char temp[96];
    // Over a hidden file, and making one that an alias of the run was
    // given to in another directory.
    for (const char *name : {"D:\\GITCON~1", "D:\\BASHRC~1", "D:\\PROFIL~1"}) {
        EXPECT_EQ(dos_create_temp(name, temp, sizeof temp), -DOS_ERR_ACCESS_DENIED) << name;
        EXPECT_EQ(dos_create(name, 0), -DOS_ERR_ACCESS_DENIED) << name;
        EXPECT_EQ(copy("C:\\NOTES.TXT", name), -DOS_ERR_ACCESS_DENIED) << name;
    }
    EXPECT_EQ(dos_rename("C:\\NOTES.TXT", "C:\\PROFIL~1"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\NOTES.TXT", "C:\\GITCON~1"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\BASHRC~1", "C:\\BASHRC.OLD"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(listing("c"), ".bashrc\n.profile\nnotes.txt\n");
    EXPECT_EQ(listing("d"), ".gitconfig\n");
    EXPECT_EQ(host_data("d/.gitconfig"), "settings");
    EXPECT_EQ(host_data("c/notes.txt"), "notes");
    int h = dos_open("D:\\GITCON~1", 0);
    EXPECT_GE(h, 0);
    dos_close(h);
}

TEST_F(HostRunNames, ACopyUnderItsOwnNameKeepsItsLinuxName)
{
    const std::vector<std::string> hosts = {"LICENSE", "Makefile", "README", "Setup.py",
                                            "chapter_one.text", "main.C"};
    for (const std::string &host : hosts)
        make_file("c/" + host, host);
    for (const std::string &dos : names("C:\\*.*"))
        EXPECT_EQ(copy("C:\\" + dos, "D:\\" + dos), 0) << dos;
    std::string expected;
    for (const std::string &host : hosts)
        expected += host + "\n";
    EXPECT_EQ(listing("d"), expected);
    for (const std::string &host : hosts)
        EXPECT_EQ(host_data("d/" + host), host);
}

// A rename, or a copy to a new name, keeps the parts of the Linux name that
// the new DOS name keeps; the new entry has the DOS name it was made
// through.
TEST_F(HostRunNames, RenamesAndCopiesToANewNameKeepWhatTheNewNameKeeps)
{
    struct kept_case {
        const char *host;
        const char *old_dos;
        const char *new_dos;
        int rename;
        const char *made;
    } cases[] = {
        {"chapter_one.text", "CHAPTE~1.TEX", "CHAPTE~1.BAK", 1, "chapter_one.bak"},
        {"stdio_ext.h", "STDIO_~1.H", "STDIO_~1.HDR", 1, "stdio_ext.hdr"},
        {"report final.h", "REPORT~1.H", "REPORT~1.HDR", 1, "report final.hdr"},
        {"report final.doc", "REPORT~1.DOC", "REPORT~1.TXT", 1, "report final.txt"},
        {"CONFIG.H", "CONFIG.H", "CONFIG.HDR", 1, "CONFIG.HDR"},
        {"notes.txt", "NOTES.TXT", "PLAN.TXT", 1, "plan.txt"},
        {"READ.ME", "READ.ME", "README", 1, "README"},
        {"Makefile", "MAKEFILE", "MAKEFILE.OLD", 0, "Makefile.old"},
        {"main.C", "MAIN.C", "START.C", 0, "start.C"},
        {"chapter_one.text", "CHAPTE~1.TEX", "CHAPTE~1.BAK", 0, "chapter_one.bak"},
    };
    for (const kept_case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " to " + c.new_dos);
        fresh_drives();
        make_file(std::string("c/") + c.host, "data");
        ASSERT_EQ(only_name("C:\\*.*"), c.old_dos);
        std::string from = std::string("C:\\") + c.old_dos;
        std::string to = std::string("C:\\") + c.new_dos;
        EXPECT_EQ(c.rename ? dos_rename(from.c_str(), to.c_str()) : copy(from, to), 0);
        EXPECT_EQ(host_data(std::string("c/") + c.made), "data");
        EXPECT_EQ(host_exists(std::string("c/") + c.host), !c.rename);
        std::vector<std::string> now = names("C:\\*.*");
        EXPECT_NE(std::find(now.begin(), now.end(), c.new_dos), now.end());
        int h = dos_open(to.c_str(), 0);
        EXPECT_GE(h, 0);
        dos_close(h);
    }
}

// Names equal but for case each land on their own name where none of them
// is, and on the entry there where one is.
TEST_F(HostRunNames, CaseTwinsEachLandOnTheirOwnName)
{
    make_file("c/NOTES.TXT", "upper");
    make_file("c/Notes.txt", "capital");
    make_file("c/notes.txt", "lower");
    std::vector<std::string> twins = names("C:\\*.*");
    EXPECT_EQ(twins, (std::vector<std::string>{"NOTES.TXT", "NOTES~1.TXT", "NOTES~2.TXT"}));
    for (const std::string &dos : twins)
        EXPECT_EQ(copy("C:\\" + dos, "D:\\" + dos), 0) << dos;
    EXPECT_EQ(listing("d"), "NOTES.TXT\nNotes.txt\nnotes.txt\n");
    EXPECT_EQ(host_data("d/NOTES.TXT"), "upper");
    EXPECT_EQ(host_data("d/Notes.txt"), "capital");
    EXPECT_EQ(host_data("d/notes.txt"), "lower");

    make_dir("e");
    make_file("e/notes.txt", "old");
    configure("C=" + path("c") + ";E=" + path("e"));
    EXPECT_EQ(names("C:\\*.*"), twins);
    EXPECT_EQ(copy("C:\\NOTES.TXT", "E:\\NOTES.TXT"), 0);
    EXPECT_EQ(host_data("e/notes.txt"), "upper");
    EXPECT_EQ(copy("C:\\NOTES~1.TXT", "E:\\NOTES~1.TXT"), 0);
    EXPECT_EQ(host_data("e/Notes.txt"), "capital");
    // notes.txt is there under another DOS name: never clobbered through
    // a name made for another.
    EXPECT_EQ(copy("C:\\NOTES~2.TXT", "E:\\NOTES~2.TXT"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(host_data("e/notes.txt"), "upper");
}

TEST_F(HostRunNames, AnExactNameOfTheRunMakesItsFirstSpelling)
{
    make_file("c/Foo.c", "x");
    EXPECT_EQ(only_name("C:\\*.*"), "FOO.C");
    int h = dos_create("D:\\FOO.C", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    h = dos_create("D:\\BAR.C", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(listing("d"), "Foo.c\nbar.c\n");
}

// The first spelling is the one the run saw first, whichever directory
// holds it: a name a directory gains after its first read comes after the
// names other directories listed before, and so does every name of a
// directory that was empty when first read.
TEST_F(HostRunNames, TheFirstSpellingIsTheOneSeenFirstInAnyDirectory)
{
    struct spelling_case {
        const char *c_at_first;  // what c holds when first read
        const char *c_later;     // what it gains after d is read
        const char *made;        // what a create of FOO.C in d/sub makes
    } cases[] = {
        {"FOO.C", nullptr, "FOO.C"},
        {"other.c", "FOO.C", "Foo.c"},
        {nullptr, "FOO.C", "Foo.c"},
    };
    for (const spelling_case &c : cases) {
        SCOPED_TRACE(std::string(c.c_at_first ? c.c_at_first : "empty") +
                     " then " + (c.c_later ? c.c_later : "nothing"));
        fresh_drives();
        make_dir("d/sub");
        make_file("d/Foo.c", "d");
        if (c.c_at_first)
            make_file(std::string("c/") + c.c_at_first, "c");
        names("C:\\*.*");
        EXPECT_EQ(names("D:\\*.*"),
                  (std::vector<std::string>{"FOO.C", "SUB"}));
        if (c.c_later) {
            make_file(std::string("c/") + c.c_later, "c");
            EXPECT_EQ(dos_open("C:\\NOPE.C", 0), -DOS_ERR_FILE_NOT_FOUND);
            std::vector<std::string> in_c = names("C:\\*.*");
            EXPECT_NE(std::find(in_c.begin(), in_c.end(), "FOO.C"), in_c.end());
        }
        int h = dos_create("D:\\SUB\\FOO.C", 0);
        ASSERT_GE(h, 0);
        dos_close(h);
        EXPECT_EQ(listing("d/sub"), std::string(c.made) + "\n");
    }
}
