// A person at a UTF-8 terminal: what the screen shows of a typed line is
// what the program takes.
#include "pty_fixture.h"

// A character typed as a UTF-8 sequence is one character on the screen;
// Backspace takes it back whole, so that after two Backspaces over "r" and
// that character the line is empty on the screen and in the program.
class PtyTypedUtf8 : public PtyProgram,
                     public ::testing::WithParamInterface<const char *> {};

TEST_P(PtyTypedUtf8, BackspaceTakesTheWholeCharacterBack)
{
    start(true);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("r");
    ASSERT_TRUE(wait_for("R]ename to or * -> "));
    size_t mark = output.size();
    std::string typed = std::string("r") + GetParam();
    type(typed);
    ASSERT_TRUE(wait_for(typed, mark));
    type("\x7f\x7f");
    ASSERT_TRUE(wait_for(typed + "\b \b\b \b", mark));
    type("new.c\r");
    ASSERT_TRUE(wait_for("renamed to '", mark));
    ASSERT_TRUE(wait_for("[ ]\b\b", mark));
    type("x");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(output.find("renamed to 'C:\\NEW     .C  '", mark), std::string::npos)
        << output.substr(mark);
    struct stat st;
    EXPECT_EQ(stat((dir + "/new.c").c_str(), &st), 0);
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Sequences, PtyTypedUtf8,
                         ::testing::Values("\xc3\xa9",            // e acute
                                           "\xe2\x82\xac",        // euro sign
                                           "\xf0\x9f\x98\x80"));  // an emoji
