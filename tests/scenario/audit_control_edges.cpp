// Sessions through the whole command loop for what crosses the parts of
// program control: '@' reaching a listing through a prefix and a header
// inside the settings menu, the direction after a mass copy, and A after
// a mass copy has marked its files.
#include <gtest/gtest.h>

#include "loop_support.h"

using namespace control_test;

namespace {

// The files of C:\ in name order: ALPHA.TXT (100 bytes), BETA.C (2048),
// GAMMA.DAT (3000); drive D is an empty disk to copy to.
class AuditControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        fake_add_drive('D');
        std::memcpy(drive_letters, "ABCD", 5);
        fake_add_file("C:\\ALPHA.TXT", std::string(100, 'a'));
        fake_add_file("C:\\BETA.C", std::string(2048, 'b'));
        fake_add_file("C:\\GAMMA.DAT", std::string(3000, 'g'));
        ASSERT_EQ(load_catalogue(file_spec), 1);
        sort_catalogue();
        ASSERT_EQ(entry_count, 3);
    }

    std::string session(const std::string &keys) { return loop_session(keys); }

    // Every file has the date fake_add_file gives, 0x5A21.
    std::string line(int i) { return line_of(i, "01-Jan-2025"); }
};

}  // namespace

TEST_F(AuditControl, AtThenMinusQListsTaggedFilesOnThePrinterToo)
{
    std::string out = session(" t@-qx");
    // The heading reaches the console only; the entry line and the closing
    // newlines reach both; the prompts and echoes reach neither printer.
    const std::string listed = line(1) + crlf + lfcr("\n\n");
    EXPECT_NE(out.find("@ ]\b\b- ]\b\b" + lfcr("Q] List tagged files\n\n") + listed),
              std::string::npos)
        << out;
    EXPECT_EQ(fake_printer(), listed);
    EXPECT_EQ(printer_armed, 0);
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(AuditControl, AtBeforeEqualsSendsTheMenusHeaderToThePrinter)
{
    fake_clear_output();
    show_header('=', 1);
    const std::string header = fake_console();
    std::string out = session("@=?qx");
    EXPECT_EQ(out, line(0) + "[ ]\b\b" + "@ ]\b\b" + lfcr("=] Goto setting menu\n\n") +
                       menu_prompt + lfcr("?\n") + header + menu_prompt +
                       lfcr("Q] exit settings menu\n\n") + line(0) + "[ ]\b\b" +
                       exit_echo);
    EXPECT_EQ(fake_printer(), header);
}

TEST_F(AuditControl, MassCopyTurnsForwardWithoutABanner)
{
    // An empty destination abandons the copy, yet the direction is forward
    // again: the next B announces going backwards once more.
    std::string out = session("bm\rbx");
    EXPECT_EQ(out, line(0) + "[ ]\b\b" + lfcr("B]ack\n") + crlf + backwards +
                       line(2) + "[ ]\b\b" + lfcr("M]ass copy: to -> ") + "\r" + crlf +
                       line(2) + "[ ]\b\b" + lfcr("B]ack\n") + backwards + line(1) +
                       "[ ]\b\b" + exit_echo);
    EXPECT_EQ(direction, 'b');
}

TEST_F(AuditControl, AgainAfterAMassCopyRestoresTheTotals)
{
    // Tag all three, copy them to D:, then A turns every '#' back into '*'
    // with the totals growing line by line to where they were before.
    session("tttmD:\rx");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_COPIED);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(tagged_k, 0);
    SetUp();
    std::string out = session("tttmD:\rax");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_TAGGED);
    EXPECT_EQ(tagged_bytes, 5148);
    EXPECT_EQ(tagged_k, 6);
    EXPECT_EQ(fake_file_data("D:\\BETA.C"), std::string(2048, 'b'));

    // Right after the copy the entry shows '#' and the totals are empty.
    size_t again = out.find(lfcr("A]gain\n"));
    ASSERT_NE(again, std::string::npos) << out;
    std::string before = out.substr(again - 45, 45);
    EXPECT_EQ(before, line(0).substr(0, 38) + "#:[ ]\b\b");

    std::string expected = lfcr("A]gain\n") + crlf;
    const char *totals[3] = {
        "T]agged      1K (    100 bytes) total\n",
        "T]agged      3K (   2148 bytes) total\n",
        "T]agged      6K (   5148 bytes) total\n",
    };
    for (int i = 0; i < 3; i++)
        expected += line(i).substr(0, 38) + "#:[" + lfcr(totals[i]);
    expected += crlf + line(0) + "[ ]\b\b" + exit_echo;
    EXPECT_EQ(out.substr(again), expected);
}
