// L: logging in a new drive or file specification, with every form of
// specification, bad drives, missing directories and over-long paths.
#include "nav_support.h"

using namespace nav_support;

namespace {

// Drives A, C and D are mapped, B lies between them without a medium, so
// drive_letters is "ABCD".  C is the default drive, at its root.
class NavLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_drive('A');
        fake_add_drive('D');
        fake_add_file("C:\\ROOT.C", "r");
        fake_add_file("C:\\ROOT.TXT", "rt");
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\MAIN.C", "main");
        fake_add_file("C:\\SRC\\UTIL.C", "util");
        fake_add_file("C:\\SRC\\NOTES.TXT", "notes");
        fake_mkdir("C:\\DOC");
        fake_add_file("D:\\DROOT.TXT", "d");
        fake_mkdir("D:\\WORK");
        fake_add_file("D:\\WORK\\D1.C", "d1");
        fake_set_current_dir('D', "WORK");
        fake_add_file("A:\\A1.TXT", "a");
        ASSERT_EQ(1, boot());
        ASSERT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
    }

    // Types answer for L and answers log_new_spec's result.
    int log(const std::string &answer)
    {
        int result = -2;
        fake_type_on_wait(answer + "\r");
        EXPECT_EQ(-1, fake_call([&] { result = log_new_spec(file_spec); }));
        EXPECT_EQ(0u, fake_keys_left());
        // Every record is the catalogue's: nothing leaked, no parse
        // record left behind.
        EXPECT_EQ(entry_count, fake_blocks_in_use());
        return result;
    }

    static std::string prompt(const std::string &answer)
    {
        return "L]og in drive and files -> " + typed(answer);
    }

    // The console after the prompt and the echo of the answer.
    static std::string after_prompt(const std::string &answer)
    {
        std::string out = fake_console();
        std::string head = prompt(answer);
        EXPECT_EQ(head, out.substr(0, head.size()));
        return out.size() > head.size() ? out.substr(head.size()) : "";
    }

    static void expect_start(const std::string &expected, const std::string &text)
    {
        EXPECT_EQ(expected, text.substr(0, expected.size()));
    }
};

struct log_case {
    const char *name;
    const char *answer;
    const char *spec_after;   // file_spec after the load
    const char *path;         // current_path after the load
    const char *names;        // the new catalogue
};

const log_case log_cases[] = {
    // Another drive's letter: all files of its DOS current directory.
    {"OtherDriveLetter", "d", "d:*.*", "D:\\WORK\\", "D1.C\n"},
    {"OtherDriveWithColon", "D:", "D:*.*", "D:\\WORK\\", "D1.C\n"},
    {"DriveAAtItsRoot", "a:", "a:*.*", "A:\\", "A1.TXT\n"},
    // A directory without a dot gains a backslash and *.*.
    {"DirectoryWithoutBackslash", "C:\\SRC", "C:\\SRC\\*.*", "C:\\SRC\\",
     "MAIN.C\nNOTES.TXT\nUTIL.C\n"},
    {"DirectoryWithBackslash", "c:\\src\\", "c:\\src\\*.*", "C:\\SRC\\",
     "MAIN.C\nNOTES.TXT\nUTIL.C\n"},
    {"DirectoryAndPattern", "C:\\SRC\\*.C", "C:\\SRC\\*.C", "C:\\SRC\\", "MAIN.C\nUTIL.C\n"},
    // Relative to the drive's DOS current directory (the root).
    {"RelativeDirectory", "SRC\\*.TXT", "SRC\\*.TXT", "C:\\SRC\\", "NOTES.TXT\n"},
    {"ParentOfTheDrivesDirectory", "D:..\\*.TXT", "D:..\\*.TXT", "D:\\WORK\\..\\",
     "DROOT.TXT\n"},
    {"PatternAlone", "ROOT.*", "ROOT.*", "C:\\", "ROOT.C\nROOT.TXT\n"},
};

class NavLogForms : public NavLog, public ::testing::WithParamInterface<log_case> {};

TEST_P(NavLogForms, EveryFormOfSpecificationReplacesTheCatalogue)
{
    const log_case &c = GetParam();
    EXPECT_EQ(1, log(c.answer));
    EXPECT_STREQ(c.spec_after, file_spec);
    EXPECT_STREQ(c.path, current_path);
    EXPECT_EQ(c.names, catalogue_names());
    // The new catalogue is announced by the status header.
    EXPECT_NE(std::string::npos, after_prompt(c.answer).find(" files, using "));
}

INSTANTIATE_TEST_SUITE_P(Answers, NavLogForms, ::testing::ValuesIn(log_cases),
                         support::by_name());

TEST_F(NavLog, CataloguedDriveLetterKeepsTheCataloguedDirectory)
{
    ASSERT_EQ(1, log("C:\\SRC\\*.C"));
    // The DOS current directory of C is still the root; the letter alone
    // means the catalogued directory.
    EXPECT_EQ(1, log("c"));
    EXPECT_STREQ("C:\\SRC\\", current_path);
    EXPECT_EQ("MAIN.C\nNOTES.TXT\nUTIL.C\n", catalogue_names());
}

TEST_F(NavLog, PatternAloneKeepsTheCataloguedDirectory)
{
    ASSERT_EQ(1, log("C:\\SRC\\*.*"));
    EXPECT_EQ(1, log("*.TXT"));
    EXPECT_STREQ("C:\\SRC\\", current_path);
    EXPECT_EQ("NOTES.TXT\n", catalogue_names());
}

TEST_F(NavLog, EmptyAnswerChangesNothing)
{
    EXPECT_EQ(0, log(""));
    EXPECT_EQ(prompt(""), fake_console());
    EXPECT_STREQ("*.*", file_spec);
    EXPECT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
}

struct invalid_case {
    const char *name;
    std::string answer;
};

// 71 characters of directory, more than the 67 a directory holds.
std::string too_deep(void)
{
    std::string deep = "C:\\";
    for (int i = 0; i < 7; i++)
        deep += "ABCDEFGH\\";
    return deep + "ABCD\\" "*.*";
}

const invalid_case invalid_cases[] = {
    {"DriveBeyondP", "Q:*.*"},
    {"DigitForADrive", "1:"},
    {"WildcardForADrive", "?:X"},
    {"HighByteInTheName", "*.\x81"},
    {"DirectoryTooDeep", too_deep()},
    // A name part without a dot is a directory: the load would add "\*.*"
    // and pass the 80-byte buffer.
    {"NoRoomForTheCompletion", "C:\\SRC\\" + std::string(70, 'N')},
};

class NavLogInvalid : public NavLog, public ::testing::WithParamInterface<invalid_case> {};

TEST_P(NavLogInvalid, InvalidSpecificationsKeepTheOldCatalogueSilently)
{
    const std::string &answer = GetParam().answer;
    EXPECT_EQ(0, log(answer));
    EXPECT_EQ(prompt(answer), fake_console());
    EXPECT_STREQ("*.*", file_spec);
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
}

INSTANTIATE_TEST_SUITE_P(Answers, NavLogInvalid, ::testing::ValuesIn(invalid_cases),
                         support::by_name());

// E and P pass the parser (A to P) but are not drives here.
struct answer_case {
    const char *name;
    const char *answer;
};

const answer_case outside_cases[] = {
    {"DriveE", "E:*.*"},
    {"DriveP", "p:"},
    {"DirectoryOnDriveE", "E:\\X\\*.C"},
};

class NavLogOutside : public NavLog, public ::testing::WithParamInterface<answer_case> {};

TEST_P(NavLogOutside, DriveOutsideTheDriveLettersEmptiesTheCatalogue)
{
    const char *answer = GetParam().answer;
    EXPECT_EQ(1, log(answer));
    EXPECT_EQ(prompt(answer), fake_console());
    EXPECT_EQ(0, entry_count);
    EXPECT_STREQ("C:", current_drive);
    EXPECT_STREQ("C:\\", current_path);
}

INSTANTIATE_TEST_SUITE_P(Answers, NavLogOutside, ::testing::ValuesIn(outside_cases),
                         support::by_name());

TEST_F(NavLog, SingleLetterBeyondTheDrivesIsAName)
{
    // "e" is no drive, so it is not completed: it names a directory E of
    // the catalogued directory, which does not exist.
    EXPECT_EQ(1, log("e"));
    expect_start(lfcr("Path 'C:\\E\\' does not exist or empty.\n"
                    "Using default directory on specified drive.\n"),
                 after_prompt("e"));
    EXPECT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
}

const answer_case no_medium_cases[] = {
    {"Letter", "b"},
    {"LetterAndColon", "B:"},
    {"Root", "B:\\*.*"},
    {"FileInADirectory", "B:\\SUB\\X.C"},
};

class NavLogNoMedium : public NavLog, public ::testing::WithParamInterface<answer_case> {};

TEST_P(NavLogNoMedium, DriveWithoutMediumGivesAnEmptyCatalogue)
{
    EXPECT_EQ(1, log(GetParam().answer));
    EXPECT_EQ(0, entry_count);
}

INSTANTIATE_TEST_SUITE_P(Answers, NavLogNoMedium, ::testing::ValuesIn(no_medium_cases),
                         support::by_name());

TEST_F(NavLog, MissingDirectoryFallsBackToTheDrivesCurrentDirectory)
{
    EXPECT_EQ(1, log("C:\\NOPE\\*.C"));
    expect_start(lfcr("Path 'C:\\NOPE\\' does not exist or empty.\n"
                    "Using default directory on specified drive.\n"),
                 after_prompt("C:\\NOPE\\*.C"));
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.C\n", catalogue_names());
}

TEST_F(NavLog, FallbackShowsHighBytesOfThePathByValue)
{
    // The typed line keeps its echo; the message names the bytes, since
    // from 80h they may be terminal controls (9Bh is CSI).
    EXPECT_EQ(1, log("\xc3\xa9\x9b\\*.C"));
    expect_start(lfcr("Path 'C:\\\\xC3\\xA9\\x9B\\' does not exist or empty.\n"
                    "Using default directory on specified drive.\n"),
                 after_prompt("\xc3\xa9\x9b\\*.C"));
    EXPECT_EQ("ROOT.C\n", catalogue_names());
}

TEST_F(NavLog, EmptyNamedDirectoryFallsBack)
{
    EXPECT_EQ(1, log("C:\\DOC\\*.*"));
    expect_start(lfcr("Path 'C:\\DOC\\' does not exist or empty.\n"),
                 after_prompt("C:\\DOC\\*.*"));
    EXPECT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
}

TEST_F(NavLog, CataloguedDirectoryRemovedSinceTheLoad)
{
    // The catalogue shows a directory that has gone since it was read; a
    // pattern alone searches it and falls back.
    std::snprintf(current_path, sizeof current_path, "C:\\GONE\\");
    EXPECT_EQ(1, log("*.TXT"));
    expect_start(lfcr("Path 'C:\\GONE\\' does not exist or empty.\n"),
                 after_prompt("*.TXT"));
    EXPECT_STREQ("C:\\", current_path);
    EXPECT_EQ("ROOT.TXT\n", catalogue_names());
}

TEST_F(NavLog, RelativeDirectoryTooDeepForThePathLeavesAValidState)
{
    // The current directory of C is deep enough that a relative directory
    // below it cannot be held in current_path.
    std::string dir;
    std::string host = "C:";
    for (int i = 0; i < 6; i++) {
        std::string part = std::string(8, (char)('A' + i));
        dir += (i ? "\\" : "") + part;
        host += "\\" + part;
        fake_mkdir(host.c_str());
    }
    fake_add_file((host + "\\IN.C").c_str(), "i");
    fake_set_current_dir('C', dir.c_str());
    int result = log("LONGNAME\\MORE\\*.*");
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_LT(std::strlen(current_path), (size_t)CURRENT_PATH_SIZE);
    EXPECT_EQ('\\', current_path[std::strlen(current_path) - 1]);
    EXPECT_LT(std::strlen(file_spec), (size_t)DOS_PATH_SIZE);
}

TEST_F(NavLog, LongestAnswerFitsTheSpecificationBuffer)
{
    // 77 characters, the most that a line holds: a directory string of 63
    // characters, and a name whose characters after the '*' are dropped.
    std::string answer = "C:\\SRC\\";
    for (int i = 0; i < 8; i++)
        answer += "..\\SRC\\";
    answer += "M*" + std::string(10, 'Z') + ".C";
    ASSERT_EQ(77u, answer.size());
    EXPECT_EQ(1, log(answer));
    EXPECT_EQ(answer, std::string(file_spec));
    EXPECT_EQ(63u, std::strlen(current_path));
    EXPECT_EQ("MAIN.C\n", catalogue_names());
}

// The first allocation is L's own check of the answer; the later ones are
// the load's parse record and its records.
struct heap_case {
    const char *name;
    int skip;   // allocations that succeed before the one that fails
};

const heap_case heap_cases[] = {
    {"FirstAllocation", 0},
    {"SecondAllocation", 1},
    {"ThirdAllocation", 2},
    {"FourthAllocation", 3},
};

class NavLogHeap : public NavLog, public ::testing::WithParamInterface<heap_case> {};

TEST_P(NavLogHeap, HeapRunningOutLeavesAConsistentCatalogue)
{
    const int skip = GetParam().skip;
    fake_fail(FAKE_ALLOC, skip);
    int result = log("C:\\SRC\\*.*");
    EXPECT_EQ(skip == 0 ? 0 : 1, result);
    EXPECT_LE(entry_count, 3);
    for (int i = 0; i < entry_count; i++)
        EXPECT_NE(nullptr, entry_table[i]);
}

INSTANTIATE_TEST_SUITE_P(Allocations, NavLogHeap, ::testing::ValuesIn(heap_cases),
                         support::by_name());

}  // namespace
