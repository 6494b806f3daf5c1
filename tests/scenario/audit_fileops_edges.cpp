// File operations at their less travelled edges: the line end of the
// wildcard rename's complaint, the size shown for an old file the search
// does not list, a long source path, and what the copy engine leaves when
// it is given an empty new name.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

class AuditFileops : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }
    void TearDown() override { EXPECT_EQ(0, fake_open_handles()); }
};

}  // namespace

// The complaint ends its line as print_char does (CR LF), for the pattern
// and for the template alike; only the question that got the bad answer is
// asked again.
TEST_F(AuditFileops, IllegalNameInTheWildcardRenameEndsWithCrLf)
{
    add_source("FOO.C", "foo");
    EXPECT_EQ(0, run([] { return rename_current(0); }, "*\rq:x\r*.C\rr:y\r\r"));
    EXPECT_EQ("R]ename to or * -> " + typed("*") +
                  "Rename files matching wildcard -> " + typed("q:x") +
                  "\aIllegal file name given: Q:X" + crlf +
                  "Rename files matching wildcard -> " + typed("*.C") +
                  "Rename files to                -> " + typed("r:y") +
                  "\aIllegal file name given: R:Y" + crlf +
                  "Rename files to                -> " + typed(""),
              fake_console());
    EXPECT_EQ(padded("FOO.C"), entry_table[0]->name);
}

// An old file that opens but that the directory search does not find is
// still asked about, with a size of 0.
TEST_F(AuditFileops, QuestionShowsZeroWhenTheSearchFindsNothing)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "twelve bytes", 0x5A3F, 0x7B40);
    fake_fail(FAKE_FIND);
    const char *src = "C:\\SRC\\FOO     .C  ";
    const char *dst = "C:\\DST\\FOO     .C  ";
    EXPECT_EQ(1, run([&] { return copy_file(src, dst, 1, 0); }, "n"));
    EXPECT_EQ(lfcr("\a\nOutput file ") + dst + " (31-Jan-2025 15:26 0 bytes" +
                  lfcr(") exists.\n") + "Delete (Y/N) --> " + lfcr("No - copy omitted\n"),
              fake_console());
    EXPECT_EQ("twelve bytes", fake_file_data("C:\\DST\\FOO.C"));
}

// A source path of more than 22 characters moves the arrow to its own line
// even when the destination is short.
TEST_F(AuditFileops, LongSourcePathPutsTheArrowOnItsOwnLine)
{
    fake_mkdir("C:\\SRC\\DEE");
    fake_add_file("C:\\SRC\\DEE\\FOO.C", "abc");
    const char *src = "C:\\SRC\\DEE\\FOO     .C  ";   // 23 characters
    const char *dst = "D:\\FOO.C";
    ASSERT_EQ(23u, std::strlen(src));
    EXPECT_EQ(1, run([&] { return copy_file(src, dst, 0, 0); }));
    EXPECT_EQ("Copying " + std::string(src) + lfcr("\n     -> ") + pad(dst, 22) + " : " +
                  lfcr("  Done\n"),
              fake_console());
    EXPECT_EQ("abc", fake_file_data("D:\\FOO.C"));
}

// Exactly 22 characters on both sides still fits one line.
TEST_F(AuditFileops, PathsOfTwentyTwoKeepTheArrowOnTheLine)
{
    fake_mkdir("C:\\SRC\\DEEP");
    fake_mkdir("D:\\DEEP");
    fake_add_file("C:\\SRC\\DEEP\\FOO.C", "abc");
    const char *src = "C:\\SRC\\DEEP\\FOO.C     ";   // 22 characters
    const char *dst = "D:\\DEEP\\FOO     .C    ";   // 22 characters
    ASSERT_EQ(22u, std::strlen(src));
    ASSERT_EQ(22u, std::strlen(dst));
    EXPECT_EQ(1, run([&] { return copy_file(src, dst, 0, 0); }));
    EXPECT_EQ("Copying " + std::string(src) + " -> " + dst + " : " + lfcr("  Done\n"),
              fake_console());
}

// -C answered with only the verify suffix leaves a name of blanks: the
// catalogued directory itself.  Nothing there may be deleted or replaced.
TEST_F(AuditFileops, NewNameOfOnlyTheVerifySuffixTouchesNothing)
{
    add_source("FOO.C", "precious");
    add_source("BAR.C", "other");
    std::string before = fake_listing();
    EXPECT_EQ(0, run([] { return copy_current(0, 1, '-'); }, ":V\r"));
    EXPECT_EQ(before, fake_listing());
    EXPECT_EQ("precious", fake_file_data("C:\\SRC\\FOO.C"));
    EXPECT_EQ("other", fake_file_data("C:\\SRC\\BAR.C"));
}
