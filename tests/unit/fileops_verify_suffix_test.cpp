// The verify suffix of a typed copy destination: a trailing colon and V.
#include <gtest/gtest.h>

#include <cstring>

#include "fileops/fileops.h"
#include "fileops/fileops_test.h"

// Checks two helpers for destination text. strip_verify_suffix shortens its argument in place and
// answers 1 if it cut something, while join_path builds into a buffer of given size and answers 0
// if the result does not fit.
TEST(FileopsVerifySuffix, CutsTheSuffixOnly)
{
    struct Case {
        const char *typed;
        int result;
        const char *left;
    } cases[] = {
        {"NEW.C:V", 1, "NEW.C"},
        {"new.c:v", 1, "new.c"},
        {"B:V", 1, "B:"},          // a drive letter keeps its colon
        {"B:v", 1, "B:"},
        {"A:SUB:V", 1, "A:SUB"},
        {"\\BACKUP:V", 1, "\\BACKUP"},
        {":V", 1, ""},
        {"V", 0, "V"},
        {"", 0, ""},
        {"B:", 0, "B:"},
        {"NEW.V", 0, "NEW.V"},
        {"NEW:X", 0, "NEW:X"},
        {"NEW.C:VV", 0, "NEW.C:VV"},
        {"A:V:V", 1, "A:V"},       // only one suffix is taken
    };
    for (const Case &c : cases) {
        char text[80];
        // The helper writes into its argument, so each literal is first copied to a writable
        // buffer.
        std::snprintf(text, sizeof text, "%s", c.typed);
        EXPECT_EQ(c.result, strip_verify_suffix(text)) << c.typed;
        EXPECT_STREQ(c.left, text) << c.typed;
    }
}

TEST(FileopsJoinPath, RefusesWhatDoesNotFit)
{
    char out[16];
    EXPECT_EQ(1, join_path(out, sizeof out, "C:\\A\\", "FOO.C"));
    EXPECT_STREQ("C:\\A\\FOO.C", out);
    EXPECT_EQ(1, join_path(out, sizeof out, "C:\\ABCDEFGH\\", "X.C"));   // 15 + NUL
    // One more character needs 17 bytes with the NUL, so the call is refused and the earlier path
    // is cleared from the buffer.
    EXPECT_EQ(0, join_path(out, sizeof out, "C:\\ABCDEFGH\\", "XY.C"));
    EXPECT_STREQ("", out);
}
