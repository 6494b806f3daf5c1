// The commands after which the loop takes up a new catalogue or a new order:
// Z with its reload, L, and S.  They run on real catalogue loads of the
// fake disk.
#include <gtest/gtest.h>

#include "loop_support.h"
#include "support/params.h"

using namespace control_test;

namespace {

class Reload : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        fake_mkdir("C:\\SUB");
        fake_add_file("C:\\ALPHA.TXT", std::string(100, 'a'));
        fake_add_file("C:\\BETA.TXT", std::string(3000, 'b'));
        fake_add_file("C:\\SUB\\INNER.C", std::string(10, 'c'));
        ASSERT_EQ(load_catalogue(file_spec), 1);
        sort_catalogue();
        ASSERT_EQ(entry_count, 2);
    }

    std::string session(const std::string &keys) { return loop_session(keys); }
};

std::string header_now(void)
{
    fake_clear_output();
    show_header(' ', menu_display);
    std::string out = fake_console();
    fake_clear_output();
    return out;
}

}  // namespace

TEST_F(Reload, ChangedDirectoryReloadsWithFreshTags)
{
    // Whichever directory the reload finds, its records are fresh: untagged,
    // with the totals back at 0 and the cursor on the first entry.
    std::string out = session("t zSUB\rx");
    EXPECT_EQ(fake_current_dir('C'), "SUB");
    EXPECT_GT(entry_count, 0);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(tagged_k, 0);
    for (int i = 0; i < entry_count; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_NONE);
    std::string header = header_now();
    size_t at = out.find(lfcr("Subdirectory changed: SUB\n\n"));
    ASSERT_NE(at, std::string::npos) << out;
    // The header follows the change, then the first entry and its prompt.
    std::string rest = out.substr(at + lfcr("Subdirectory changed: SUB\n\n").size());
    EXPECT_EQ(rest.substr(0, header.size()), header);
    EXPECT_EQ(rest.substr(header.size(), 7), "  1. C:");
    EXPECT_EQ(rest.substr(header.size()), prompt_at(0) + lfcr("X] eXit\n"));
}

TEST_F(Reload, ReloadThatFailsLeavesAnEmptyCatalogue)
{
    int blocks = fake_blocks_in_use();
    std::snprintf(file_spec, sizeof file_spec, "Q:*.*");   // no longer valid
    std::string out = session("tzSUB\rtx");
    EXPECT_EQ(entry_count, 0);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(fake_blocks_in_use(), blocks - 2);    // both records freed
    const std::string tail = lfcr("Subdirectory changed: SUB\n\n") + no_files_prompt +
                             "T" + lfcr("] No file to act on\n") + no_files_prompt +
                             lfcr("X] eXit\n");
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(Reload, ChdirRefusedOrOnAnotherDriveKeepsEverything)
{
    fake_add_drive('D');
    fake_mkdir("D:\\ELSE");
    std::string out = session(" tzNOWHERE\rzD:ELSE\rx");
    EXPECT_NE(out.find(lfcr("Illegal CHDIR command; no change made\n")), std::string::npos);
    EXPECT_EQ(fake_current_dir('D'), "ELSE");
    EXPECT_EQ(tagged_bytes, 3000);
    // After the tag the cursor wrapped to the first entry; another drive's
    // change does not touch the catalogue, which is shown again as it was.
    EXPECT_NE(out.find(lfcr("Subdirectory changed: D:ELSE\n\n") + prompt_at(0) +
                       lfcr("X] eXit\n")),
              std::string::npos);
}

TEST_F(Reload, EmptyLogAnswerChangesNothing)
{
    std::string out = session(" tl\rx");
    EXPECT_NE(out.find("L]og in drive and files -> \r\r\n" + prompt_at(0)), std::string::npos);
    EXPECT_EQ(tagged_bytes, 3000);
    EXPECT_EQ(entry_table[1]->tag, TAG_TAGGED);
}

TEST_F(Reload, LogNewSpecResetsTagsAndCursor)
{
    session(" t lSUB\r x");
    EXPECT_EQ(entry_count, 1);
    EXPECT_STREQ(entry_table[0]->name, "INNER   .C  ");
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(direction, 'f');
}

TEST_F(Reload, SortStartsOverAtTheFirstEntry)
{
    std::string out = session(" bs-s\rx");
    EXPECT_EQ(sort_order, 'S');
    EXPECT_STREQ(entry_table[0]->name, "BETA    .TXT");
    // After the sort the first entry (now BETA) is shown with no banner.
    const std::string tail = "  1. C:BETA    .TXT";
    size_t at = out.rfind("S]ort order -> ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find("-------------", at), std::string::npos);
    EXPECT_NE(out.find(tail, at), std::string::npos);
    EXPECT_EQ(direction, 'f');
}

namespace {

// S with every shape of answer, from the second entry.
struct sort_case {
    const char *name;
    std::string answer;
    char order;          // sort_order afterwards
    bool restarted;      // cursor back on the first entry
};

const sort_case sort_cases[] = {
    {"Empty", "\r", 'n', false},                // nothing changes
    {"Extension", "e\r", 'e', true},
    {"ExtensionInUpperCase", "E\r", 'e', true},
    {"InvertedDate", "-d\r", 'D', true},
    {"InvertedSizeInUpperCase", "-S\r", 'S', true},
    {"RefusedThenEmpty", "q\r\r", 'n', false},   // refused, asked again, then empty
    {"RefusedThenSize", "q\rs\r", 's', true},
    {"DashAloneThenEmpty", "-\r\r", 'n', false},
    {"BlanksThenEmpty", "  \r\r", 'n', false},
};

class ReloadSort : public Reload, public ::testing::WithParamInterface<sort_case> {};

}  // namespace

TEST_P(ReloadSort, SortAnswersOfEveryShape)
{
    const sort_case &c = GetParam();
    sort_order = 'n';
    std::string out = session(" s" + c.answer + "x");
    EXPECT_EQ(sort_order, c.order);
    size_t last = out.rfind("[ ]\b\b");
    ASSERT_NE(last, std::string::npos);
    std::string shown = out.substr(last - 40, 7);
    EXPECT_EQ(shown, c.restarted ? "  1. C:" : "  2. C:");
}

INSTANTIATE_TEST_SUITE_P(Answers, ReloadSort, ::testing::ValuesIn(sort_cases),
                         support::by_name());

TEST_F(Reload, SortAfterBackingUpTurnsForwardWithoutABanner)
{
    std::string out = session("bs-s\r x");
    size_t at = out.rfind("S]ort order -> ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.find("-------------", at), std::string::npos);
}
