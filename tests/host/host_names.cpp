// DOS names of host entries: exact names, aliases, case twins, bytes that
// DOS cannot show, and names that stay with their entries.
#include "host_fixture.h"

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
