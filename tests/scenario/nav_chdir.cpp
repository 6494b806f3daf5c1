// Z: changing a drive's current directory, and the reload that follows
// when the catalogued drive is concerned.
#include "catalogue/catalogue_test.h"
#include "nav_support.h"

using namespace nav_support;

namespace {

// Drives A, C and D are mapped and B is not; C is the default drive.
class NavChdir : public ::testing::Test {
protected:
    // The directories hold different files, so the names in the catalogue tell which directory was
    // really loaded.
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_drive('A');
        fake_add_drive('D');
        fake_add_file("C:\\ROOT.C", "r");
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\MAIN.C", "main");
        fake_add_file("C:\\SRC\\NOTES.TXT", "notes");
        fake_mkdir("C:\\SRC\\LIB");
        fake_add_file("C:\\SRC\\LIB\\LIB.C", "lib");
        fake_mkdir("C:\\DOC");
        fake_add_file("C:\\DOC\\GUIDE.TXT", "guide");
        fake_mkdir("D:\\WORK");
        fake_add_file("D:\\WORK\\D1.C", "d1");
    }

    // Types answer for Z; answers change_directory's result.  On 1 the
    // catalogue is read again the way the command loop does it.
    int chdir_and_reload(const std::string &answer)
    {
        // -2 is no answer of change_directory, so a call that ends before the assignment cannot
        // pass for 0 or 1.
        int result = -2;
        fake_type_on_wait(answer + "\r");
        EXPECT_EQ(-1, fake_call([&] {
            result = change_directory(file_spec);
            if (result == 1) {
                // The old records are given back before the load makes new ones; otherwise their
                // blocks would still be counted below.
                free_catalogue();
                if (load_catalogue(file_spec))
                    sort_catalogue();
                else
                    entry_count = 0;
            }
        }));
        EXPECT_EQ(0u, fake_keys_left());
        // Each entry holds one block, so a record leaked by the reload, or a count left over after
        // a failed load, shows up here.
        EXPECT_EQ(entry_count, fake_blocks_in_use());
        return result;
    }

    // The question and the echo of the answer, which come before whatever the command reports.
    static std::string prompt(const std::string &answer)
    {
        return "Z] Change directory -> " + typed(answer);
    }
};

TEST_F(NavChdir, EmptyAnswerDoesNothing)
{
    ASSERT_EQ(1, boot());
    // 0 tells the loop not to reload. With an empty answer the console must show the question and
    // nothing more.
    EXPECT_EQ(0, chdir_and_reload(""));
    EXPECT_EQ(prompt(""), fake_console());
    EXPECT_EQ("", fake_current_dir('C'));
}

// A missing directory, a file, a path out of the drive, a drive without a
// medium, a drive that does not exist at all.
struct refused_case {
    const char *name;
    // Typed without the Return, which chdir_and_reload adds.
    const char *answer;
};

// Some of these names do exist, ROOT.C and \SRC\MAIN.C, but as files. Drive B is tried with and
// without a root directory, as the two forms are different paths.
const refused_case refused_cases[] = {
    {"MissingDirectory", "NOPE"},
    {"BelowAMissingDirectory", "C:\\NOPE\\DEEPER"},
    {"File", "ROOT.C"},
    {"ParentOfTheRoot", ".."},
    {"ParentOfTheRootOfC", "C:\\.."},
    {"RootOfADriveWithoutMedium", "B:\\"},
    {"DriveWithoutMedium", "B:"},
    {"DriveThatDoesNotExist", "E:\\"},
    {"FileByItsPath", "\\SRC\\MAIN.C"},
};

class NavChdirRefused : public NavChdir, public ::testing::WithParamInterface<refused_case> {};

TEST_P(NavChdirRefused, DirectoryDosCannotUseIsReportedAndNothingChanges)
{
    const char *answer = GetParam().answer;
    ASSERT_EQ(1, boot());
    // 0 is also the answer for an empty line or a change on another drive, so only the message
    // checked next proves the refusal.
    EXPECT_EQ(0, chdir_and_reload(answer));
    EXPECT_EQ(prompt(answer) + lfcr("Illegal CHDIR command; no change made\n"),
              fake_console());
    EXPECT_EQ("", fake_current_dir('C'));
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.C\n", catalogue_names());
}

INSTANTIATE_TEST_SUITE_P(Answers, NavChdirRefused, ::testing::ValuesIn(refused_cases),
                         support::by_name());

TEST_F(NavChdir, TooDeepADirectoryIsRefused)
{
    // DOS holds at most 63 characters of current directory.
    std::string dos = "C:";
    // Each round makes one level below the last, since a directory needs its parent. Eight levels
    // of a backslash and 8 letters make 72 characters, or 71 without the leading backslash, which
    // is over the limit; seven levels would give 62 and still fit.
    for (int i = 0; i < 8; i++) {
        dos += "\\" + std::string(8, (char)('A' + i));
        fake_mkdir(dos.c_str());
    }
    ASSERT_EQ(1, boot());
    // Dropping "C:" leaves a path from the root of the default drive.
    std::string answer = dos.substr(2);
    EXPECT_EQ(0, chdir_and_reload(answer));
    EXPECT_EQ(prompt(answer) + lfcr("Illegal CHDIR command; no change made\n"),
              fake_console());
}

TEST_F(NavChdir, SpecificationWithoutDirectoryFollowsTheChange)
{
    ASSERT_EQ(1, boot());
    // The answer is typed in lower case, but the message and the current directory show it in
    // upper case.
    EXPECT_EQ(1, chdir_and_reload("src"));
    EXPECT_EQ(prompt("src") + lfcr("Subdirectory changed: SRC\n\n"),
              fake_console());
    EXPECT_EQ("SRC", fake_current_dir('C'));
    EXPECT_STREQ("C:\\SRC\\", current_path);
    // Only current_path moves. The specification stays as given, so the next change can be
    // followed in the same way.
    EXPECT_STREQ("*.*", file_spec);
    EXPECT_EQ(1, chdir_and_reload("LIB"));
    EXPECT_EQ("LIB.C\n", catalogue_names());
    EXPECT_STREQ("C:\\SRC\\LIB\\", current_path);

    // And back up, twice, each change followed.
    EXPECT_EQ(1, chdir_and_reload("..\\..\\DOC"));
    EXPECT_STREQ("C:\\DOC\\", current_path);
    EXPECT_EQ("GUIDE.TXT\n", catalogue_names());
    EXPECT_EQ(1, chdir_and_reload("C:\\"));
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.C\n", catalogue_names());
}

struct pattern_case {
    const char *name;
    const char *filespec;
};

// None of these names a directory, which is what lets the catalogue follow; a drive letter alone
// does not tie it to a place.
const pattern_case pattern_cases[] = {
    {"Pattern", "*.TXT"},
    {"LowerCaseDriveAndPattern", "c:*.TXT"},
    {"DriveAndPattern", "C:*.TXT"},
};

class NavChdirPattern : public NavChdir, public ::testing::WithParamInterface<pattern_case> {};

TEST_P(NavChdirPattern, PatternAndDriveFormsFollowTooAndKeepThePattern)
{
    const char *filespec = GetParam().filespec;
    ASSERT_EQ(1, boot(filespec));
    EXPECT_EQ(1, chdir_and_reload("C:SRC"));
    EXPECT_STREQ(filespec, file_spec);
    EXPECT_STREQ("C:\\SRC\\", current_path);
    // SRC also holds MAIN.C, so its absence shows that the pattern was applied again in the new
    // directory.
    EXPECT_EQ("NOTES.TXT\n", catalogue_names());
}

INSTANTIATE_TEST_SUITE_P(Specifications, NavChdirPattern, ::testing::ValuesIn(pattern_cases),
                         support::by_name());

TEST_F(NavChdir, AbsoluteDirectoryIsKept)
{
    ASSERT_EQ(1, boot("C:\\DOC\\*.*"));
    // The answer is still 1, because the catalogued drive changed. The reload then reads C:\DOC
    // again, as the specification names it from the root.
    EXPECT_EQ(1, chdir_and_reload("SRC"));
    EXPECT_EQ("SRC", fake_current_dir('C'));
    EXPECT_STREQ("C:\\DOC\\", current_path);
    EXPECT_EQ("GUIDE.TXT\n", catalogue_names());
}

TEST_F(NavChdir, RelativeDirectoryFollowsThroughTheLoad)
{
    // A second LIB, below the root, holds a different file. The same specification finds OLD.C
    // before the change and LIB.C after it.
    fake_mkdir("C:\\LIB");
    fake_add_file("C:\\LIB\\OLD.C", "old");
    ASSERT_EQ(1, boot("LIB\\*.C"));
    ASSERT_EQ("OLD.C\n", catalogue_names());
    EXPECT_EQ(1, chdir_and_reload("SRC"));
    EXPECT_STREQ("C:\\SRC\\LIB\\", current_path);
    EXPECT_EQ("LIB.C\n", catalogue_names());
}

TEST_F(NavChdir, DotDotFromASubdirectoryOfTheDefaultDrive)
{
    fake_set_current_dir('C', "SRC");
    ASSERT_EQ(1, boot());
    ASSERT_STREQ("C:\\SRC\\", current_path);
    int result = -2;
    fake_type_on_wait("..\r");
    // Called without the reload, so the path checked below is the one change_directory itself has
    // set.
    EXPECT_EQ(-1, fake_call([&] { result = change_directory(file_spec); }));
    EXPECT_EQ(1, result);
    EXPECT_EQ("Z] Change directory -> ..\r\r\n" +
                  lfcr("Subdirectory changed: ..\n\n"),
              fake_console());
    EXPECT_EQ("", fake_current_dir('C'));
    // The file specification names no directory, so the catalogue follows.
    EXPECT_STREQ("C:\\", current_path);
}

// Z follows the file specification the loop hands it, whatever the one
// the program started with says.
TEST_F(NavChdir, TheCallersSpecificationDecidesWhetherThePathFollows)
{
    ASSERT_EQ(1, boot("C:\\DOC\\*.*"));
    ASSERT_STREQ("C:\\DOC\\", current_path);
    int result = -2;
    fake_type_on_wait("SRC\r");
    // file_spec names C:\DOC, but the argument names no directory, so the path follows to SRC and
    // file_spec is left alone.
    EXPECT_EQ(-1, fake_call([&] { result = change_directory("*.*"); }));
    EXPECT_EQ(1, result);
    EXPECT_STREQ("C:\\SRC\\", current_path);
    EXPECT_STREQ("C:\\DOC\\*.*", file_spec);

    std::snprintf(file_spec, sizeof file_spec, "*.*");
    fake_type_on_wait("LIB\r");
    EXPECT_EQ(-1, fake_call([&] { result = change_directory("C:\\DOC\\*.*"); }));
    EXPECT_EQ(1, result);
    EXPECT_EQ("SRC\\LIB", fake_current_dir('C'));
    EXPECT_STREQ("C:\\SRC\\", current_path);
    EXPECT_EQ(0u, fake_keys_left());
}

TEST_F(NavChdir, OtherDrivesChangeWithoutAReload)
{
    ASSERT_EQ(1, boot());
    // The change succeeds and is reported, yet the answer is 0, since the catalogue on C is not
    // affected.
    EXPECT_EQ(0, chdir_and_reload("d:\\work"));
    EXPECT_EQ(prompt("d:\\work") + lfcr("Subdirectory changed: D:\\WORK\n\n"),
              fake_console());
    EXPECT_EQ("WORK", fake_current_dir('D'));
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.C\n", catalogue_names());
}

TEST_F(NavChdir, WithoutDriveItConcernsTheDefaultDrive)
{
    // The catalogue is on D; a line without a drive changes C, the
    // default drive, and the catalogue stays.
    ASSERT_EQ(1, boot("D:\\WORK\\*.*"));
    ASSERT_STREQ("D:", current_drive);
    EXPECT_EQ(0, chdir_and_reload("SRC"));
    EXPECT_EQ("SRC", fake_current_dir('C'));
    EXPECT_STREQ("D:\\WORK\\", current_path);
    EXPECT_EQ("D1.C\n", catalogue_names());

    // With the catalogued drive named, it reloads.
    EXPECT_EQ(1, chdir_and_reload("D:\\"));
    EXPECT_EQ("", fake_current_dir('D'));
    EXPECT_EQ("D1.C\n", catalogue_names());
}

TEST_F(NavChdir, CataloguedDirectoryRemovedSinceTheLoadIsLeftBehind)
{
    ASSERT_EQ(1, boot());
    // The directory shown has gone; the change of directory moves the
    // catalogue to where the user went.
    std::snprintf(current_path, sizeof current_path, "C:\\GONE\\");
    fake_clear_output();
    EXPECT_EQ(1, chdir_and_reload("DOC"));
    EXPECT_EQ(prompt("DOC") + lfcr("Subdirectory changed: DOC\n\n"),
              fake_console());
    EXPECT_STREQ("C:\\DOC\\", current_path);
    EXPECT_EQ("GUIDE.TXT\n", catalogue_names());
}

TEST(NavFollow, OnlyADirectorylessSpecificationOfTheCataloguedDriveMoves)
{
    fake_reset();
    fake_add_drive('C');
    fake_add_drive('D');
    fake_mkdir("C:\\SRC");
    ASSERT_EQ(1, boot());
    // The current directory is set on the fake directly, so follow_directory_change is tested
    // without the question or the messages of Z.
    fake_set_current_dir('C', "SRC");
    // "C:\*.*" counts as naming a directory, the root, and so does not move. The D: forms name
    // none, but they belong to a drive other than the catalogued one.
    struct follow_case {
        const char *filespec;
        int moved;
    } cases[] = {
        {"*.*", 1}, {"FOO.C", 1}, {"c:*.C", 1}, {"C:\\*.*", 0},
        {"SRC\\*.*", 0}, {"D:*.*", 0}, {"d:FOO.C", 0},
    };
    for (const follow_case &c : cases) {
        SCOPED_TRACE(c.filespec);
        std::snprintf(current_path, sizeof current_path, "C:\\");
        int moved = -1;
        EXPECT_EQ(-1, fake_call([&] { moved = follow_directory_change(c.filespec); }));
        EXPECT_EQ(c.moved, moved);
        EXPECT_STREQ(c.moved ? "C:\\SRC\\" : "C:\\", current_path);
    }
}

}  // namespace
