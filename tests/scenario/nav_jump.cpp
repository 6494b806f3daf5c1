// J: the jump to a typed name, in the four orders that allow it, with every
// shape of answer.
#include "nav_support.h"

using namespace nav_support;

namespace {

class NavJump : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        for (const char *name : {"A.C", "AB.C", "ABC.H", "B.TXT", "FOO.C",
                                 "FOO.H", "ZED", "1.BAT"}) {
            std::string path = std::string("C:\\") + name;
            fake_add_file(path.c_str(), "x");
        }
        ASSERT_EQ(1, boot());
        ASSERT_EQ(8, entry_count);
    }

    // Sorts by order, types answer, and jumps from start.  Answers the
    // result; the cursor lands in *cursor.
    int jump(char order, const std::string &answer, int16_t *cursor)
    {
        int result = -2;
        fake_type_on_wait(answer + "\r");
        EXPECT_EQ(-1, fake_call([&] {
            sort_order = order;
            sort_catalogue();
            fake_clear_output();
            result = jump_to_name(cursor);
        }));
        return result;
    }
};

struct jump_case {
    char order;
    const char *answer;
    const char *landing;   // stripped name of the entry the cursor lands on
};

// Ascending orders find the first entry at or after the typed name, the
// inverted ones the first at or below it; '?' is an ordinary character.
const jump_case jump_cases[] = {
    {'n', "A", "A.C"},             // A and blanks sorts before A.C
    {'n', "a", "A.C"},             // the answer is upper-cased
    {'n', "0", "1.BAT"},           // before every name: the first entry
    {'n', "ZZZ", "ZED."},          // beyond every name: the last entry
    {'n', "ZED", "ZED."},          // an exact name
    {'n', "FOO", "FOO.C"},
    {'n', "foo.h", "FOO.H"},
    {'n', "FOO.D", "FOO.H"},
    {'n', "C:\\SRC\\FOO.H", "FOO.H"},   // the directory is dropped
    {'n', "D:FOO.H", "FOO.H"},     // so is a drive, valid or not catalogued
    {'n', "B*", "FOO.C"},          // B??????? sorts after B.TXT
    {'n', "*.*", "A.C"},           // '?' above the digits, below the letters
    {'n', ".C", "1.BAT"},          // a blank name sorts first
    {'n', "LONGFILENAME.TEXT", "ZED."},   // cut to LONGFILE.TEX
    {'n', "A.B.C", "A.C"},         // A.B: the part after the second dot goes
    {'n', " FOO", "1.BAT"},        // a leading blank sorts first
    {'N', "FOO", "B.TXT"},
    {'N', "ZZZ", "ZED."},
    {'N', "0", "1.BAT"},           // nothing at or below: the last entry
    {'e', "FOO.C", "FOO.C"},
    {'e', "B.C", "FOO.C"},
    {'e', "G.C", "ABC.H"},         // no later name with .C: the next extension
    {'e', "X", "ZED."},            // the blank extension comes first
    {'e', "Z.Z", "B.TXT"},
    {'E', "FOO.C", "FOO.C"},
    {'E', "A.A", "ZED."},
};

TEST_F(NavJump, LandsOnTheFirstEntryNotBeforeTheName)
{
    for (const jump_case &c : jump_cases) {
        SCOPED_TRACE(std::string("order ") + c.order + " answer '" +
                     c.answer + "'");
        int16_t cursor = 2;
        EXPECT_EQ(1, jump(c.order, c.answer, &cursor));
        EXPECT_EQ(index_of(c.landing), cursor);
        EXPECT_EQ("J]ump to -> " + typed(c.answer), fake_console());
    }
}

TEST_F(NavJump, EmptyAnswerLeavesTheCursor)
{
    int16_t cursor = 3;
    EXPECT_EQ(0, jump('n', "", &cursor));
    EXPECT_EQ(3, cursor);
    EXPECT_EQ("J]ump to -> " + typed(""), fake_console());
}

TEST_F(NavJump, InvalidNamesAreRefusedWithTheCursorKept)
{
    std::string deep = "C:\\";
    // 71 characters of directory, more than the 67 a directory holds.
    for (int i = 0; i < 7; i++)
        deep += "ABCDEFGH\\";
    deep += "ABCD\\" "X.C";
    for (const std::string &answer :
         {std::string("Q:FOO"), std::string("1:FOO"), std::string("A\x85"),
          std::string("FOO.\x9F"), deep}) {
        SCOPED_TRACE(answer);
        int16_t cursor = 4;
        EXPECT_EQ(0, jump('n', answer, &cursor));
        EXPECT_EQ(4, cursor);
        EXPECT_EQ("J]ump to -> " + typed(answer) +
                      lfcr("\aIllegal file name string\n"),
                  fake_console());
    }
}

TEST_F(NavJump, ChangesNothingButTheCursor)
{
    std::string before = catalogue_names();
    int16_t cursor = 0;
    EXPECT_EQ(1, jump('n', "FOO", &cursor));
    EXPECT_EQ(before, catalogue_names());
    EXPECT_EQ(8, entry_count);
    EXPECT_EQ(0u, fake_keys_left());
}

TEST(NavJumpEmpty, EmptyCatalogueKeepsTheCursorValid)
{
    fake_reset();
    fake_add_drive('C');
    ASSERT_EQ(1, boot());
    ASSERT_EQ(0, entry_count);
    int16_t cursor = 0;
    int result = -2;
    fake_type_on_wait("FOO\r");
    EXPECT_EQ(-1, fake_call([&] { result = jump_to_name(&cursor); }));
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, cursor);
    // The answer is still read, so that it is not taken for commands.
    EXPECT_EQ(0u, fake_keys_left());
    EXPECT_EQ("J]ump to -> " + typed("FOO"), fake_console());
}

}  // namespace
