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
    const char *answer;
    const char *spec_after;   // file_spec after the load
    const char *path;         // current_path after the load
    const char *names;        // the new catalogue
};

TEST_F(NavLog, EveryFormOfSpecificationReplacesTheCatalogue)
{
    const log_case cases[] = {
        // Another drive's letter: all files of its DOS current directory.
        {"d", "d:*.*", "D:\\WORK\\", "D1.C\n"},
        {"D:", "D:*.*", "D:\\WORK\\", "D1.C\n"},
        {"a:", "a:*.*", "A:\\", "A1.TXT\n"},
        // A directory without a dot gains a backslash and *.*.
        {"C:\\SRC", "C:\\SRC\\*.*", "C:\\SRC\\", "MAIN.C\nNOTES.TXT\nUTIL.C\n"},
        {"c:\\src\\", "c:\\src\\*.*", "C:\\SRC\\", "MAIN.C\nNOTES.TXT\nUTIL.C\n"},
        {"C:\\SRC\\*.C", "C:\\SRC\\*.C", "C:\\SRC\\", "MAIN.C\nUTIL.C\n"},
        // Relative to the drive's DOS current directory (the root).
        {"SRC\\*.TXT", "SRC\\*.TXT", "C:\\SRC\\", "NOTES.TXT\n"},
        {"D:..\\*.TXT", "D:..\\*.TXT", "D:\\WORK\\..\\", "DROOT.TXT\n"},
        {"ROOT.*", "ROOT.*", "C:\\", "ROOT.C\nROOT.TXT\n"},
    };
    for (const log_case &c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        EXPECT_EQ(1, log(c.answer));
        EXPECT_STREQ(c.spec_after, file_spec);
        EXPECT_STREQ(c.path, current_path);
        EXPECT_EQ(c.names, catalogue_names());
        // The new catalogue is announced by the status header.
        EXPECT_NE(std::string::npos, after_prompt(c.answer).find(" files, using "));
    }
}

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

TEST_F(NavLog, InvalidSpecificationsKeepTheOldCatalogueSilently)
{
    std::string deep = "C:\\";
    // 71 characters of directory, more than the 67 a directory holds.
    for (int i = 0; i < 7; i++)
        deep += "ABCDEFGH\\";
    deep += "ABCD\\" "*.*";
    // A name part without a dot is a directory: the load would add "\*.*"
    // and pass the 80-byte buffer.
    std::string no_room = "C:\\SRC\\" + std::string(70, 'N');
    for (const std::string &answer :
         {std::string("Q:*.*"), std::string("1:"), std::string("?:X"),
          std::string("*.\x81"), deep, no_room}) {
        SCOPED_TRACE(answer);
        SetUp();
        EXPECT_EQ(0, log(answer));
        EXPECT_EQ(prompt(answer), fake_console());
        EXPECT_STREQ("*.*", file_spec);
        EXPECT_STREQ("C:\\", current_path);
        EXPECT_EQ("ROOT.C\nROOT.TXT\n", catalogue_names());
    }
}

TEST_F(NavLog, DriveOutsideTheDriveLettersEmptiesTheCatalogue)
{
    // E and P pass the parser (A to P) but are not drives here.
    for (const char *answer : {"E:*.*", "p:", "E:\\X\\*.C"}) {
        SCOPED_TRACE(answer);
        SetUp();
        EXPECT_EQ(1, log(answer));
        EXPECT_EQ(prompt(answer), fake_console());
        EXPECT_EQ(0, entry_count);
        EXPECT_STREQ("C:", current_drive);
        EXPECT_STREQ("C:\\", current_path);
    }
}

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

TEST_F(NavLog, DriveWithoutMediumGivesAnEmptyCatalogue)
{
    for (const char *answer : {"b", "B:", "B:\\*.*", "B:\\SUB\\X.C"}) {
        SCOPED_TRACE(answer);
        SetUp();
        EXPECT_EQ(1, log(answer));
        EXPECT_EQ(0, entry_count);
    }
}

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
    EXPECT_LT(std::strlen(file_spec), (size_t)FILE_SPEC_SIZE);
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

}  // namespace

namespace {

TEST_F(NavLog, HeapRunningOutLeavesAConsistentCatalogue)
{
    // The first allocation is L's own check of the answer; the later ones
    // are the load's parse record and its records.
    for (int skip : {0, 1, 2, 3}) {
        SCOPED_TRACE(skip);
        SetUp();
        fake_fail(FAKE_ALLOC, skip);
        int result = log("C:\\SRC\\*.*");
        EXPECT_EQ(skip == 0 ? 0 : 1, result);
        EXPECT_LE(entry_count, 3);
        for (int i = 0; i < entry_count; i++)
            EXPECT_NE(nullptr, entry_table[i]);
    }
}

}  // namespace
