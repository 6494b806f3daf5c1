// Start-up through the whole program on the fake DOS: the options, the
// completions of the file specification, the refusals and the exit codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "fake/fake_dos.h"
#include "support/params.h"
#include "support/records.h"

namespace {

std::string invalid_message(const std::string &filespec)
{
    return "File name string '" + filespec + "' is not a valid file string\n\r";
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { make_machine(); }

    // Drives C and D, both in a subdirectory; C is the default drive.
    static void make_machine(void)
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_drive('D');
        fake_set_default_drive('C');
        fake_add_file("C:\\ROOT.TXT", "root");
        fake_add_file("C:\\SRC\\FOO.C", "f");
        fake_add_file("C:\\SRC\\BAR.C", "b");
        fake_add_file("C:\\SRC\\MAKEFILE", "m");
        fake_add_file("C:\\SRC\\FOO.H", "h");
        fake_set_current_dir('C', "SRC");
        fake_add_file("D:\\X.DAT", "x");
        fake_add_file("D:\\WORK\\A.C", "a");
        fake_set_current_dir('D', "WORK");
    }

    int run(const std::vector<const char *> &args)
    {
        return fake_run(args.data(), (int)args.size());
    }

    std::string names() { return support::names_in_order(); }

    // The status header as show_header prints it for the catalogue now
    // loaded.
    static std::string header(int16_t show_page)
    {
        fake_clear_output();
        EXPECT_EQ(-1, fake_call([&] { show_header(' ', show_page); }));
        return fake_console();
    }
};

TEST_F(Startup, NoArgumentsCataloguesTheCurrentDirectorySortedByName)
{
    EXPECT_EQ(run({}), 130);   // the key script ran out
    EXPECT_STREQ(file_spec, "*.*");
    EXPECT_STREQ(drive_letters, "ABCD");
    EXPECT_STREQ(current_drive, "C:");
    EXPECT_STREQ(startup_drive, "C:");
    EXPECT_STREQ(current_path, "C:\\SRC\\");
    EXPECT_EQ(names(), "BAR.C FOO.C FOO.H MAKEFILE.");
    EXPECT_EQ(menu_display, 1);
    EXPECT_EQ(path_display, 1);
    EXPECT_EQ(ctrlz_processing, 1);
    EXPECT_EQ(sort_order, 'n');
    EXPECT_EQ(dos_version, 5);
}

TEST_F(Startup, RootCurrentDirectoryGetsOneBackslash)
{
    fake_set_current_dir('C', "");
    EXPECT_EQ(run({}), 130);
    EXPECT_STREQ(current_path, "C:\\");
    EXPECT_EQ(names(), "ROOT.TXT");
}

TEST_F(Startup, XEndsWithZeroAndReleasesTheCatalogue)
{
    fake_type_on_wait("x");
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

TEST_F(Startup, SortOptionOrdersTheFirstCatalogue)
{
    EXPECT_EQ(run({"--n"}), 130);
    EXPECT_EQ(names(), "MAKEFILE. FOO.H FOO.C BAR.C");
}

// ---- options ---------------------------------------------------------------

struct option_case {
    std::vector<const char *> args;
    int menu, path, ctrlz;
    char order;
    const char *filespec;   // file_spec after start-up
};

const option_case option_cases[] = {
    {{"-?"}, 0, 1, 1, 'n', "*.*"},
    {{"-/"}, 0, 1, 1, 'n', "*.*"},
    {{"-?", "-/"}, 1, 1, 1, 'n', "*.*"},     // a toggle twice is no change
    {{"-p"}, 1, 0, 1, 'n', "*.*"},
    {{"-p", "-p"}, 1, 1, 1, 'n', "*.*"},
    {{"-P", "-z"}, 1, 0, 0, 'n', "*.*"},
    {{"-Zq"}, 1, 1, 0, 'n', "*.*"},           // letters after the deciding one are ignored
    {{"-e"}, 1, 1, 1, 'e', "*.*"},
    {{"-D"}, 1, 1, 1, 'd', "*.*"},
    {{"-d", "--s"}, 1, 1, 1, 'S', "*.*"},     // the last sort option wins
    {{"--E"}, 1, 1, 1, 'E', "*.*"},
    {{"--dxyz", "-s"}, 1, 1, 1, 's', "*.*"},
    {{"*.C", "-e"}, 1, 1, 1, 'e', "*.C"},    // before or after the file specification alike
    {{"-e", "*.C"}, 1, 1, 1, 'e', "*.C"},
    {{"*.H", "*.C"}, 1, 1, 1, 'n', "*.H"},   // the second positional is ignored
    {{"-p\t*.C -d"}, 1, 0, 1, 'd', "*.C"},   // the tail splits at blanks and tabs
    // not options: positional arguments, so the file specification
    {{"-x.c", "*.C"}, 1, 1, 1, 'n', "-x.c"},
    {{"--x.c"}, 1, 1, 1, 'n', "--x.c"},
    {{"---n.c"}, 1, 1, 1, 'n', "---n.c"},
    {{"-", "-d"}, 1, 1, 1, 'd', "C:\\SRC\\????????.???"},   // a lone '-' is a directory name
    {{"/s"}, 1, 1, 1, 'n', "C:\\SRC\\????????.???"},   // a DOS-style switch too
};

class StartupOptions : public Startup, public ::testing::WithParamInterface<option_case> {};

TEST_P(StartupOptions, SetTheSettings)
{
    const option_case &c = GetParam();
    EXPECT_EQ(run(c.args), 130);
    EXPECT_EQ(menu_display, c.menu);
    EXPECT_EQ(path_display, c.path);
    EXPECT_EQ(ctrlz_processing, c.ctrlz);
    EXPECT_EQ(sort_order, c.order);
    EXPECT_STREQ(file_spec, c.filespec);
}

void PrintTo(const option_case &c, std::ostream *os)
{
    for (const char *a : c.args)
        *os << '"' << a << "\" ";
}

INSTANTIATE_TEST_SUITE_P(Table, StartupOptions, ::testing::ValuesIn(option_cases));

TEST_F(Startup, MenuOptionLeavesTheMainMenuOut)
{
    EXPECT_EQ(run({}), 130);
    std::string with_menu = fake_console();
    make_machine();
    EXPECT_EQ(run({"-?"}), 130);
    std::string without_menu = fake_console();
    EXPECT_LT(without_menu.size(), with_menu.size());
}

// Start-up prints the header with the menu flag as the options left it,
// and the first entry follows at once.
struct menu_case {
    const char *name;
    std::vector<const char *> args;
    int16_t menu;
};

const menu_case menu_cases[] = {
    {"NoOption", {}, 1},
    {"Query", {"-?"}, 0},
    {"Slash", {"-/"}, 0},
    {"QueryThenSlash", {"-?", "-/"}, 1},
};

class StartupHeader : public Startup, public ::testing::WithParamInterface<menu_case> {};

TEST_P(StartupHeader, PrintsTheHeaderWithTheMenuAsTheOptionsLeftIt)
{
    const menu_case &c = GetParam();
    EXPECT_EQ(130, run(c.args));
    std::string console = fake_console();
    std::string expected = header(c.menu);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, console.substr(0, expected.size()));
    EXPECT_EQ("  1. C:BAR     .C  ", console.substr(expected.size(), 19));
    EXPECT_NE(header(0), header(1));
}

INSTANTIATE_TEST_SUITE_P(Options, StartupHeader, ::testing::ValuesIn(menu_cases),
                         support::by_name());

// ---- completions -----------------------------------------------------------

struct completion_case {
    const char *arg;
    const char *filespec;
    const char *path;
    const char *names;
};

const completion_case completion_cases[] = {
    {"d", "d:*.*", "D:\\WORK\\", "A.C"},
    {"D", "D:*.*", "D:\\WORK\\", "A.C"},
    {"D:", "D:*.*", "D:\\WORK\\", "A.C"},
    {"c", "c:*.*", "C:\\SRC\\", "BAR.C FOO.C FOO.H MAKEFILE."},
    {"D:\\", "D:\\*.*", "D:\\", "X.DAT"},      // three characters: left to the load
    // A letter beyond the last drive stays a name, without a '.': a
    // directory, which does not exist.
    {"e", "C:\\SRC\\????????.???", "C:\\SRC\\", "BAR.C FOO.C FOO.H MAKEFILE."},
};

class StartupCompletion : public Startup,
                          public ::testing::WithParamInterface<completion_case> {};

TEST_P(StartupCompletion, CompletesDriveLetters)
{
    const completion_case &c = GetParam();
    EXPECT_EQ(run({c.arg}), 130);
    EXPECT_STREQ(file_spec, c.filespec);
    EXPECT_STREQ(current_path, c.path);
    EXPECT_EQ(names(), c.names);
}

INSTANTIATE_TEST_SUITE_P(Table, StartupCompletion, ::testing::ValuesIn(completion_cases));

// ---- refusals ---------------------------------------------------------------------

struct refusal_case {
    std::string arg;
    std::string shown;   // the file specification in the message
};

const refusal_case refusal_cases[] = {
    {"E:", "E:*.*"},              // beyond the last drive, completed first
    {"z:", "z:*.*"},
    {"Q:FOO.C", "Q:FOO.C"},
    {"Q:FOO", "Q:FOO\\*.*"},      // as the load left it
    {"FOO\x01.C", "FOO^A.C"},     // a control byte is shown, not sent
    {"\x1b[2J\x9b.C", "^[[2J\\x9B.C"},
    {std::string(78, '*') + ".C", std::string(78, '*') + ".C"},   // 80 characters
    {std::string(300, 'A'), std::string(300, 'A')},
};

class StartupRefusal : public Startup, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(StartupRefusal, EndsWithTheInvalidMessageAndCodeOne)
{
    const refusal_case &c = GetParam();
    EXPECT_EQ(run({c.arg.c_str()}), 1);
    EXPECT_EQ(fake_console(), invalid_message(c.shown));
    EXPECT_EQ(fake_printer(), "");
}

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << '"' << c.arg.substr(0, 20) << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, StartupRefusal, ::testing::ValuesIn(refusal_cases));

TEST_F(Startup, SpecificationOf79CharactersIsTaken)
{
    std::string filespec = std::string(77, '*') + ".C";
    EXPECT_EQ(run({filespec.c_str()}), 130);
    EXPECT_EQ(std::string(file_spec), filespec);
    EXPECT_EQ(names(), "BAR.C FOO.C");
}

TEST_F(Startup, DosOneIsRefused)
{
    fake_set_version(1, 0);
    EXPECT_EQ(run({}), 1);
    // DOS 1 has no handle writes: the text goes character by character.
    EXPECT_EQ(fake_console(), "Requires DOS 2.0 or greater\r\n");
}

// DOS 1.x does not know the version request and answers 0.
TEST_F(Startup, VersionZeroIsRefusedAsDosOne)
{
    fake_set_version(0, 0);
    EXPECT_EQ(1, run({}));
    EXPECT_EQ("Requires DOS 2.0 or greater\r\n", fake_console());
    EXPECT_EQ(0, fake_blocks_in_use());
}

TEST_F(Startup, DosTwoRuns)
{
    fake_set_version(2, 11);
    EXPECT_EQ(run({}), 130);
    EXPECT_EQ(dos_version, 2);
}

TEST_F(Startup, NoMatchingFileIsNoError)
{
    EXPECT_EQ(run({"*.XYZ"}), 130);
    EXPECT_EQ(entry_count, 0);
    EXPECT_EQ(fake_console().find("is not a valid"), std::string::npos);
}

TEST_F(Startup, CurrentDirectoryTooDeepForCurrentPathIsRefused)
{
    // 63 characters below the root, as deep as DOS goes: with "C:\" and the
    // closing '\' that is one more than current_path holds.
    const char deepest[] = "D1234567\\D2234567\\D3234567\\D4234567\\D5234567\\D6234567\\ABCDEFG\\X";
    ASSERT_EQ(std::strlen(deepest), 63u);
    fake_add_file((std::string("C:\\") + deepest + "\\IN.C").c_str(), "");
    fake_set_current_dir('C', deepest);
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(fake_console(), invalid_message("*.*"));
}

TEST_F(Startup, SortCommandStoresTheNewOrderAndReSorts)
{
    fake_add_file("C:\\SRC\\BIG.DAT", "0123456789");
    fake_add_file("C:\\SRC\\EMPTY.DAT", "");
    fake_type_on_wait("s-s\r");
    EXPECT_EQ(run({}), 130);
    EXPECT_EQ(sort_order, 'S');
    EXPECT_NE(fake_console().find("S]ort order -> "), std::string::npos);
    ASSERT_EQ(entry_count, 6);
    EXPECT_STREQ(entry_table[0]->name, "BIG     .DAT");
    EXPECT_STREQ(entry_table[5]->name, "EMPTY   .DAT");
}

TEST_F(Startup, DrivesBeyondFifteenAreNotCatalogued)
{
    // drive_letters holds fifteen letters, A to O.
    fake_add_drive('P');
    fake_add_file("P:\\P.TXT", "");
    EXPECT_EQ(run({"P:"}), 1);
    EXPECT_STREQ(drive_letters, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(fake_console(), invalid_message("P:*.*"));
}

}  // namespace
