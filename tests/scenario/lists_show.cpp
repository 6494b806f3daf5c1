// -Q and +Q: listings of the tagged or untagged entries, with screen pages,
// the printer echo after '@', and the stop key.
#include "nav_support.h"

using namespace nav_support;

namespace {

// Each test builds its own catalogue first, sets tags directly in entry_table, runs one listing
// and compares the console and the printer with text rebuilt from entry_line.
class ListsShow : public ::testing::Test {
protected:
    // A catalogue of count files F001.DAT ..., in name order.
    void make_catalogue(int count)
    {
        fake_reset();
        fake_add_drive('C');
        for (int i = 1; i <= count; i++) {
            char path[32];
            std::snprintf(path, sizeof path, "C:\\F%03d.DAT", i);
            // Index i in the catalogue is file number i + 1, and each size differs: F001.DAT has
            // 100 bytes, F050.DAT has 5000.
            fake_add_file(path, std::string((size_t)i * 100, 'x'));
        }
        ASSERT_EQ(1, boot());
        ASSERT_EQ(count, entry_count);
    }

    // Sets only the tag and leaves the running totals alone, so they do not match the marks here.
    static void mark(int index, char tag) { entry_table[index]->tag = tag; }

    // Runs the listing with the printer armed or not.
    static void list(char prefix, int armed = 0)
    {
        EXPECT_EQ(-1, fake_call([&] {
            printer_armed = (int16_t)armed;
            list_entries(prefix);
        }));
        // Armed or not, the listing has to hand back the echo switched off, or later console
        // output would reach the printer too.
        EXPECT_EQ(0, printer_echo);
    }

    static std::string heading(char prefix)
    {
        return lfcr(prefix == '+' ? "Q] List untagged files\n\n"
                                : "Q] List tagged files\n\n");
    }
};

TEST_F(ListsShow, NothingSelectedGivesTheHeadingAndClosingLines)
{
    make_catalogue(3);
    list('-');
    EXPECT_EQ(heading('-') + lfcr("\n\n"), fake_console());
    EXPECT_EQ("", fake_printer());
}

TEST_F(ListsShow, EmptyCatalogue)
{
    make_catalogue(0);
    list('+');
    EXPECT_EQ(heading('+') + lfcr("\n\n"), fake_console());
}

TEST_F(ListsShow, SelectsByMarkAndCopiedCountsAsUntagged)
{
    // Indexes 1 and 4 are tagged, so '-' must list F002 and F005, and '+' must list F001, F003 and
    // F004.
    make_catalogue(5);
    mark(1, TAG_TAGGED);
    mark(2, TAG_COPIED);
    mark(4, TAG_TAGGED);

    list('-');
    EXPECT_EQ(heading('-') + entry_line(1) + "\r\n" + entry_line(4) + "\r\n" +
                  lfcr("\n\n"),
              fake_console());

    fake_clear_output();
    list('+');
    EXPECT_EQ(heading('+') + entry_line(0) + "\r\n" + entry_line(2) + "\r\n" +
                  entry_line(3) + "\r\n" + lfcr("\n\n"),
              fake_console());
    // The lines show the marks: '*' in a tagged list, '#' or a blank in
    // the untagged one.
    EXPECT_EQ('*', entry_line(1)[38]);
    // The expected lines come from entry_line itself, so a wrong mark would match on both sides;
    // these fixed characters catch it.
    EXPECT_EQ('#', entry_line(2)[38]);
}

TEST_F(ListsShow, ScreenPagesStopAfterEveryTwentyTwoLines)
{
    make_catalogue(50);
    for (int i = 0; i < 50; i++)
        if (i % 5 != 0)
            mark(i, TAG_TAGGED);   // 40 tagged
    // One key is enough: 40 lines pause once after 22, and the remaining 18 do not fill a second
    // page.
    fake_type_on_wait("x");
    list('-');

    std::string expected = heading('-');
    int lines = 0;
    for (int i = 0; i < 50; i++) {
        if (i % 5 != 0) {
            expected += entry_line(i) + "\r\n";
            lines++;
        }
        // The 22nd tagged entry is index 27. Resetting the count there keeps the unselected index
        // 30 from adding a second pause.
        if (lines == 22) {
            expected += "[More]\r      \r";
            lines = 0;
        }
    }
    expected += lfcr("\n\n");
    EXPECT_EQ(expected, fake_console());
    EXPECT_EQ(0u, fake_keys_left());
    EXPECT_EQ("", fake_printer());
}

TEST_F(ListsShow, PrinterGetsTheLinesWithPageEjectsAndNoMorePrompt)
{
    make_catalogue(130);
    for (int i = 0; i < 130; i++)
        mark(i, TAG_TAGGED);
    list('-', 1);

    std::string lines;
    std::string printed;
    for (int i = 0; i < 130; i++) {
        lines += entry_line(i) + "\r\n";
        printed += entry_line(i) + "\r\n";
        // A form feed follows every 60 printed lines, here after F060 and F120; the last ten lines
        // get none.
        if (i == 59 || i == 119)
            printed += '\f';
    }
    // The heading stays on the console; the lines and the closing newlines
    // reach both.
    EXPECT_EQ(heading('-') + lines + lfcr("\n\n"), fake_console());
    EXPECT_EQ(printed + lfcr("\n\n"), fake_printer());
}

TEST_F(ListsShow, StopKeyEndsTheListingEarly)
{
    make_catalogue(40);
    for (int i = 0; i < 40; i++)
        mark(i, TAG_TAGGED);
    fake_type_after_polls(5, "\r");
    list('-');

    std::string out = fake_console();
    std::string head = heading('-');
    ASSERT_EQ(head, out.substr(0, head.size()));
    std::string closing = lfcr("\n\n");
    // Without this guard a short output would make the unsigned subtractions below wrap round.
    ASSERT_GE(out.size(), head.size() + closing.size());
    EXPECT_EQ(closing, out.substr(out.size() - closing.size()));
    std::string body = out.substr(head.size(),
                                  out.size() - head.size() - closing.size());
    std::string expected;
    int shown = 0;
    // The exact stopping point is left open: whole lines are added until they are as long as the
    // body, so a line cut in half or out of order fails the comparison.
    while (expected.size() < body.size() && shown < 40)
        expected += entry_line(shown++) + "\r\n";
    EXPECT_EQ(expected, body);
    EXPECT_GT(shown, 0);
    // Fewer than 22 lines means the key ended the listing itself and did not merely answer a page
    // prompt.
    EXPECT_LT(shown, 22);
    EXPECT_EQ(0u, fake_keys_left());
}

TEST_F(ListsShow, PollsAlsoBetweenUnselectedEntries)
{
    // Nothing is tagged, yet the listing still answers the stop key.
    make_catalogue(40);
    fake_type_after_polls(3, "\x1b");
    list('-');
    EXPECT_EQ(heading('-') + lfcr("\n\n"), fake_console());
    // The console text would be the same without any polling; only the consumed key proves that it
    // took place.
    EXPECT_EQ(0u, fake_keys_left());
}

}  // namespace
