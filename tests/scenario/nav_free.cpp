// F: the free space of a drive, named in every way the destination prompt
// takes it.
#include "nav_support.h"
#include "fileops/fileops.h"

using namespace nav_support;

namespace {

// Drives A, C and D are mapped, B is not; C is the default drive.  A has
// 40,000 free clusters of 32 K and stands in A:\WORK.
class NavFree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_drive('A');
        fake_add_drive('D');
        fake_mkdir("A:\\WORK");
        fake_set_current_dir('A', "WORK");
        fake_set_free_clusters('A', 40000);
        fake_set_free_clusters('C', 3);
        fake_set_free_clusters('D', 0);
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\MAIN.C", "main");
        ASSERT_EQ(1, boot("C:\\SRC\\*.*"));
    }

    std::string free_space_of(const std::string &answer)
    {
        fake_type_on_wait(answer + "\r");
        EXPECT_EQ(-1, fake_call([] { show_free_space(); }));
        EXPECT_EQ(0u, fake_keys_left());
        return fake_console();
    }

    static std::string prompt(const std::string &answer)
    {
        return "F]ree space on drive ->" + typed(answer);
    }

    static std::string line(const char *path, const char *figures)
    {
        return lfcr(std::string("\nFree space on drive '") + path + "' is " +
                  figures + "\n\n");
    }
};

TEST_F(NavFree, ShowsTheCompletedPathAndBothFigures)
{
    struct free_case {
        const char *answer;
        const char *path;
        const char *figures;
    } cases[] = {
        {"A", "A:\\WORK\\", "1310720000 bytes (1280000K)"},
        {"a:", "A:\\WORK\\", "1310720000 bytes (1280000K)"},
        {"A:V", "A:\\WORK\\", "1310720000 bytes (1280000K)"},
        {"a:\\", "A:\\", "1310720000 bytes (1280000K)"},
        {"\\", "C:\\", "98304 bytes (96K)"},
        {"SUB", "C:\\SUB\\", "98304 bytes (96K)"},
        {"  d : ", "D:\\", "0 bytes (0K)"},
    };
    for (const free_case &c : cases) {
        SCOPED_TRACE(c.answer);
        fake_clear_output();
        int64_t before = free_space;
        EXPECT_EQ(prompt(c.answer) + line(c.path, c.figures),
                  free_space_of(c.answer));
        EXPECT_EQ(before, free_space);
    }
}

// A disk with more free than 65535 clusters of 32 K shows all of it, not
// 2147450880 bytes (2097120K).
TEST_F(NavFree, LargeFreeSpaceIsShownWhole)
{
    struct {
        int64_t bytes;
        const char *figures;
    } cases[] = {
        {2147483648LL, "2147483648 bytes (2097152K)"},           // 2 GiB exactly
        {(4LL << 30) + 1, "4294967297 bytes (4194305K)"},        // not 1 byte
        {79000000000LL, "79000000000 bytes (77148438K)"},
        {5LL << 40, "5497558138880 bytes (5368709120K)"},       // 5 TiB
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.figures);
        fake_set_free_bytes('A', c.bytes);
        fake_clear_output();
        EXPECT_EQ(prompt("A") + line("A:\\WORK\\", c.figures), free_space_of("A"));
    }
}

TEST_F(NavFree, DriveWithoutMediumShowsUnknownSpace)
{
    EXPECT_EQ(prompt("B") + line("B:\\", "-1 bytes (0K)"), free_space_of("B"));
}

TEST_F(NavFree, EmptyAnswerOrUnknownDrivePrintsNothingMore)
{
    for (const char *answer : {"", "   ", "E", "E:", "Q:\\X"}) {
        SCOPED_TRACE(answer);
        fake_clear_output();
        EXPECT_EQ(prompt(answer), free_space_of(answer));
    }
}

}  // namespace
