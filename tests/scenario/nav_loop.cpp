// The navigation and list commands through the whole program: the keys as
// the command loop dispatches them, the reloads and what follows them.
#include "nav_support.h"

using namespace nav_support;

namespace {

class NavLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_file("C:\\ROOT.C", "root file");
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\MAIN.C", "main");
        fake_add_file("C:\\SRC\\UTIL.C", "utility");
    }

    // Runs the program with no arguments on these keys; answers the
    // console.
    static std::string run(const std::string &keys)
    {
        fake_type_on_wait(keys);
        EXPECT_EQ(0, fake_run_line(""));
        EXPECT_EQ(0u, fake_keys_left());
        EXPECT_EQ(0, fake_blocks_in_use());
        return fake_console();
    }

    static bool contains(const std::string &text, const std::string &part)
    {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(NavLoop, ZFollowsTheNewDirectoryAndAnnouncesIt)
{
    std::string out = run("zsrc\rx");
    std::string changed = "Z] Change directory -> src\r\r\n" +
                          lfcr("Subdirectory changed: SRC\n\n");
    ASSERT_TRUE(contains(out, changed)) << out;
    std::string after = out.substr(out.find(changed) + changed.size());
    EXPECT_TRUE(contains(after, lfcr("\t\tPath = 'C:\\SRC\\'\n"))) << after;
    EXPECT_TRUE(contains(after, "  1. C:MAIN    .C  ")) << after;
    EXPECT_EQ("SRC", fake_current_dir('C'));
}

TEST_F(NavLoop, ZOnAMissingDirectoryKeepsTheCatalogue)
{
    std::string out = run("znope\rx");
    EXPECT_TRUE(contains(out, "Z] Change directory -> nope\r\r\n" +
                                  lfcr("Illegal CHDIR command; no change made\n") +
                                  "  1. C:ROOT    .C  "))
        << out;
}

TEST_F(NavLoop, LogInResetsTheTotals)
{
    // ROOT.C is tagged, then the catalogue is replaced: the next tag
    // counts MAIN.C alone.
    std::string out = run("tlsrc\\*.*\rtx");
    EXPECT_TRUE(contains(out, lfcr("T]agged      1K (      9 bytes) total\n")))
        << out;
    EXPECT_TRUE(contains(out, lfcr("T]agged      1K (      4 bytes) total\n")))
        << out;
    EXPECT_TRUE(contains(out, lfcr("\t\tPath = 'C:\\SRC\\'\n"))) << out;
}

TEST_F(NavLoop, JumpOnAnEmptyCatalogueReadsTheAnswerAndStaysPut)
{
    std::string out = run("l*.NONE\rjutil\rbj\rx");
    // After the empty catalogue, J still reads its answer (so that it is
    // not taken for commands), and so does a J after B.
    EXPECT_TRUE(contains(out, "J]ump to -> util\r\r\nNo files. [ ]\b\b")) << out;
    EXPECT_TRUE(contains(out, "No files. [ ]\b\bJ]ump to -> \r\r\nNo files. [ ]\b\bX]"))
        << out;
}

TEST_F(NavLoop, OutputListThroughThePrefix)
{
    fake_type_on_wait("t-olist.txt\rx");
    EXPECT_EQ(0, fake_run_line("C:\\SRC"));
    EXPECT_EQ("MAIN.C\r\n", fake_file_data("C:\\LIST.TXT"));
    EXPECT_TRUE(contains(fake_console(), "- ]\b\bO]utput tagged to -> list.txt\r\r\n"))
        << fake_console();
}

}  // namespace
