// Tag marks and the totals: T, U, A, W, -W and the removal of a deleted
// entry, with the totals checked against the marks after each step.
#include <gtest/gtest.h>

#include "loop_support.h"

using namespace control_test;

namespace {

// Drives the tagging functions against a four-record catalogue and compares the printed text, the
// marks and the running totals with figures worked out from the record sizes. SetUp rebuilds that
// catalogue for each test, so slots 0 to 3 start as ALPHA, BETA, GAMMA and DELTA, and the tests
// address records by those slots. The marks live in entry_table while the totals are separate
// globals, which is why tests may plant a mark directly without moving a total. Console text
// accumulates until it is cleared, so exact comparisons clear it first.
class Tags : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        add_record("ALPHA   .TXT", 100);     // 1K
        add_record("BETA    .C  ", 2048);    // 2K
        add_record("GAMMA   .   ", 0);       // 0K
        add_record("DELTA   .C  ", 5000);    // 5K
    }

    // Recounts both totals from the records, counting only those marked TAG_TAGGED; a '#' mark
    // adds nothing. It holds only where the totals were not planted by hand.
    void expect_invariant(void)
    {
        EXPECT_EQ(tagged_bytes, sum_tagged_bytes());
        EXPECT_EQ(tagged_k, sum_tagged_k());
    }

    // The answer and its Enter must be queued before the call, because wildcard_tag reads them
    // while it runs. Returns only what this call printed.
    std::string wildcard(char prefix, const std::string &answer)
    {
        fake_clear_output();
        fake_type_on_wait(answer + "\r");
        EXPECT_EQ(fake_call([prefix] { wildcard_tag(prefix); }), -1);
        return fake_console();
    }
};

}  // namespace

TEST_F(Tags, TotalsLineLayout)
{
    // GAMMA has 0 bytes: tagging and untagging it leave the totals as set
    // here, and the line shows them as they are.
    tagged_k = 12;
    tagged_bytes = 12000;
    fake_clear_output();
    tag_entry(TAG_TAGGED, 2);
    EXPECT_EQ(fake_console(), lfcr("T]agged     12K (  12000 bytes) total\n"));

    // Wider figures are printed whole.
    tagged_k = 123456;
    // 123456 * 1024. Six digits overrun the four-column K field and nine overrun the seven-column
    // byte field, so this shows that neither is cut.
    tagged_bytes = 126418944;
    fake_clear_output();
    tag_entry(TAG_NONE, 2);
    EXPECT_EQ(fake_console(), lfcr("U]ntagged 123456K (126418944 bytes) total\n"));
}

TEST_F(Tags, TagUntagKeepsTheTotals)
{
    // The rows run in order on one catalogue, so each expected line carries the earlier ones: 100
    // + 5000 gives 5100 bytes and 1K + 5K gives 6K, then untagging ALPHA leaves 5000 and 5K.
    struct Step {
        char mark;
        int index;
        const char *printed;
    } steps[] = {
        {TAG_TAGGED, 0, "T]agged      1K (    100 bytes) total\n"},
        {TAG_TAGGED, 0, "T]agged      1K (    100 bytes) total\n"},  // once only
        {TAG_TAGGED, 3, "T]agged      6K (   5100 bytes) total\n"},
        {TAG_NONE, 0, "U]ntagged    5K (   5000 bytes) total\n"},
        {TAG_NONE, 0, "U]ntagged    5K (   5000 bytes) total\n"},   // not tagged
        {TAG_NONE, 2, "U]ntagged    5K (   5000 bytes) total\n"},
        {TAG_NONE, 3, "U]ntagged    0K (      0 bytes) total\n"},
    };
    for (const Step &s : steps) {
        fake_clear_output();
        tag_entry(s.mark, s.index);
        EXPECT_EQ(fake_console(), lfcr(s.printed));
        EXPECT_EQ(entry_table[s.index]->tag, s.mark);
        expect_invariant();
    }
}

TEST_F(Tags, CopiedMarkCountsAsUntagged)
{
    // Set directly, since going through tag_entry would print a line.
    entry_table[1]->tag = TAG_COPIED;
    fake_clear_output();
    tag_entry(TAG_NONE, 1);      // '#' to blank: the totals do not move
    EXPECT_EQ(fake_console(), lfcr("U]ntagged    0K (      0 bytes) total\n"));
    entry_table[1]->tag = TAG_COPIED;
    tag_entry(TAG_TAGGED, 1);    // '#' to '*': the sizes are added
    EXPECT_EQ(tagged_bytes, 2048);
    expect_invariant();
}

TEST_F(Tags, NoRecordNoChange)
{
    // One before the first slot, one past the last of the four, and a slot far beyond them.
    for (int index : {-1, 4, 383}) {
        fake_clear_output();
        tag_entry(TAG_TAGGED, index);
        EXPECT_EQ(fake_console(), "");
        EXPECT_EQ(tagged_bytes, 0);
    }
}

TEST_F(Tags, AgainRetagsTheCopiedEntries)
{
    // GAMMA is tagged already, so it must be missing from the listing below; at 0 bytes it leaves
    // the totals starting from zero.
    tag_entry(TAG_TAGGED, 2);
    entry_table[0]->tag = TAG_COPIED;
    entry_table[3]->tag = TAG_COPIED;
    fake_clear_output();
    retag_copied();
    // Entries are numbered from 1, so slot 3 shows as 4. Each line still shows '#', as it is
    // printed before the mark changes.
    EXPECT_EQ(fake_console(),
              crlf +
              "  1. C:ALPHA   .TXT 01-Jan-2025     1K#:[" +
              lfcr("T]agged      1K (    100 bytes) total\n") +
              "  4. C:DELTA   .C   01-Jan-2025     5K#:[" +
              lfcr("T]agged      6K (   5100 bytes) total\n") + crlf);
    EXPECT_EQ(entry_table[0]->tag, TAG_TAGGED);
    EXPECT_EQ(entry_table[3]->tag, TAG_TAGGED);
    expect_invariant();

    // Nothing left to re-tag: only the two newlines.
    fake_clear_output();
    retag_copied();
    EXPECT_EQ(fake_console(), crlf + crlf);
}

TEST_F(Tags, WildcardTagsMatchingEntriesNotYetTagged)
{
    tag_entry(TAG_TAGGED, 3);         // DELTA.C already tagged: skipped
    entry_table[1]->tag = TAG_COPIED; // BETA.C marked '#': takes part
    std::string out = wildcard(' ', "*.c");
    // The running total includes DELTA (5000 + 2048 = 7048, 5K + 2K = 7K), while the closing
    // summary counts only what this command tagged.
    EXPECT_EQ(out,
              lfcr("W]ildcard matching ->") + "*.c\r" + crlf +
              "  2. C:BETA    .C   01-Jan-2025     2K#:" +
              lfcr("Tagging       7K (   7048 bytes) total\n") +
              lfcr("\n\t1 files tagged, using 2048 bytes (2K)\n") + crlf);
    EXPECT_EQ(entry_table[1]->tag, TAG_TAGGED);
    expect_invariant();
}

TEST_F(Tags, WildcardStarDotStarAndItsInverse)
{
    // The '-' prefix picks the entries that do not match. *.* matches even GAMMA, which has no
    // extension, so nothing is left to tag.
    std::string out = wildcard('-', "*.*");
    EXPECT_NE(out.find(lfcr("\nNo files tagged\n") + crlf), std::string::npos);
    EXPECT_EQ(tagged_bytes, 0);

    wildcard(' ', "*.*");
    for (int i = 0; i < entry_count; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_TAGGED);
    EXPECT_EQ(tagged_bytes, 100 + 2048 + 0 + 5000);
    expect_invariant();
}

TEST_F(Tags, WildcardNotMatching)
{
    std::string out = wildcard('-', "*.c");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind(lfcr("W]ildcard not matching -> "), 0), 0u);
    // ALPHA and GAMMA are the two: 100 + 0 bytes, 1K + 0K.
    EXPECT_NE(out.find(lfcr("\n\t2 files tagged, using 100 bytes (1K)\n")),
              std::string::npos);
    EXPECT_EQ(entry_table[0]->tag, TAG_TAGGED);
    EXPECT_EQ(entry_table[1]->tag, TAG_NONE);
    EXPECT_EQ(entry_table[2]->tag, TAG_TAGGED);
    expect_invariant();
}

TEST_F(Tags, WildcardRefusalsChangeNothing)
{
    std::string out = wildcard(' ', "");
    EXPECT_EQ(out, "W]ildcard matching ->\r" + crlf);  // the line's own echo

    out = wildcard(' ', "Q:A.C");      // no drive Q
    EXPECT_NE(out.find(lfcr("\aIllegal file name string\n")), std::string::npos);
    for (int i = 0; i < entry_count; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_NONE);
    EXPECT_EQ(tagged_bytes, 0);
}

TEST_F(Tags, RemoveEntryClosesTheGap)
{
    tag_entry(TAG_TAGGED, 1);
    tag_entry(TAG_TAGGED, 3);
    entry_table[2]->tag = TAG_COPIED;
    int blocks = fake_blocks_in_use();
    // Kept to show that the later slots move down as pointers, with the record itself staying
    // where it is.
    file_entry *delta = entry_table[3];

    int16_t index = 1;                // a tagged entry: the totals drop
    remove_entry(&index);
    EXPECT_EQ(entry_count, 3);
    // Unchanged, because GAMMA has moved into the slot that BETA left.
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(entry_table[1]->name, "GAMMA   .   ");
    EXPECT_EQ(entry_table[2], delta);
    EXPECT_EQ(fake_blocks_in_use(), blocks - 1);
    expect_invariant();

    index = 1;                        // a '#' entry: the totals stay
    remove_entry(&index);
    EXPECT_EQ(tagged_bytes, 5000);
    expect_invariant();

    // DELTA now sits in slot 1. Removing it leaves no entry there, so the index cannot stay.
    index = 1;                        // the last one: back to the first
    remove_entry(&index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(entry_count, 1);
    EXPECT_EQ(tagged_bytes, 0);
    expect_invariant();

    index = 0;
    remove_entry(&index);
    EXPECT_EQ(entry_count, 0);
    EXPECT_EQ(index, 0);

    remove_entry(&index);             // nothing left: nothing happens
    EXPECT_EQ(entry_count, 0);
}
