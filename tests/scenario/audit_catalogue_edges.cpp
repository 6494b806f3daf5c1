// Edge cases of start-up and the directory change pinned to the byte: the
// version that DOS 1 answers, the header that -? leaves without its menu,
// and Z with ".." from a subdirectory of the default drive.
#include "nav_support.h"

#include <vector>

using namespace nav_support;

namespace {

class AuditEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_file("C:\\ROOT.C", "root");
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\MAIN.C", "main");
        fake_set_current_dir('C', "SRC");
    }

    static int run(const std::vector<const char *> &args)
    {
        return fake_run(args.data(), (int)args.size());
    }

    // The status header as show_header prints it for the catalogue now
    // loaded.
    static std::string header(int16_t show_page)
    {
        fake_clear_output();
        EXPECT_EQ(-1, fake_call([&] { show_header(' ', show_page); }));
        return fake_console();
    }
};

// DOS 1.x does not know the version request and answers 0.
TEST_F(AuditEdges, VersionZeroIsRefusedAsDosOne)
{
    fake_set_version(0, 0);
    EXPECT_EQ(1, run({}));
    EXPECT_EQ("Requires DOS 2.0 or greater\r\n", fake_console());
    EXPECT_EQ(0, fake_blocks_in_use());
}

// Start-up prints the header with the menu flag as the options left it,
// and the first entry follows at once.
TEST_F(AuditEdges, MenuOptionPrintsTheHeaderWithoutTheMenu)
{
    struct {
        std::vector<const char *> args;
        int16_t menu;
    } cases[] = {{{}, 1}, {{"-?"}, 0}, {{"-/"}, 0}, {{"-?", "-/"}, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        SetUp();
        EXPECT_EQ(130, run(c.args));
        std::string console = fake_console();
        std::string expected = header(c.menu);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected, console.substr(0, expected.size()));
        EXPECT_EQ("  1. C:MAIN    .C  ",
                  console.substr(expected.size(), 19));
    }
    EXPECT_NE(header(0), header(1));
}

TEST_F(AuditEdges, ChdirDotDotFromASubdirectoryOfTheDefaultDrive)
{
    ASSERT_EQ(1, boot());
    ASSERT_STREQ("C:\\SRC\\", current_path);
    int result = -2;
    fake_type_on_wait("..\r");
    EXPECT_EQ(-1, fake_call([&] { result = change_directory(); }));
    EXPECT_EQ(1, result);
    EXPECT_EQ("Z] Change directory -> ..\r\r\n" +
                  lfcr("Subdirectory changed: ..\n\n"),
              fake_console());
    EXPECT_EQ("", fake_current_dir('C'));
    // The file specification names no directory, so the catalogue follows.
    EXPECT_STREQ("C:\\", current_path);
}

}  // namespace
