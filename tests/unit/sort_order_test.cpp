// The four catalogue orders, their inversions, the sort over entry_table
// and the S command's question.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "fake/fake_dos.h"
#include "support/records.h"
#include "support/text.h"

namespace {

using support::count_of;

// Checks how catalogue entries are ordered, from a single comparison up to the user's choice of
// order. The tests build records in a small fixed pool, then either compare two of them directly
// or put pointers to them in the global entry_table and sort that. The last group feeds typed
// answers to the order question and looks at the console text and the order left behind. The
// global sort_order links the three parts: the comparison reads it, so it must be set before
// comparing or sorting.
file_entry pool[8];

class SortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        std::memcpy(current_drive, "C:", 3);
        std::memcpy(current_path, "C:\\", 4);
        entry_count = 0;
        used = 0;
    }
    // The records are the test's own, not the heap's.
    void TearDown() override { entry_count = 0; }

    // Takes the next pool slot and fills it as a catalogue record, with the name in its padded
    // form. Nothing checks the index, so a test may make at most eight records before it sets used
    // back to 0.
    file_entry *make(const char *name, int64_t size = 0, uint16_t date = 0,
                     uint16_t time = 0)
    {
        file_entry *e = &pool[used++];
        std::memset(e, 0, sizeof *e);
        EXPECT_EQ(normalise_name(name, e->name), 1);
        e->size = size;
        e->date = date;
        e->time = time;
        e->tag = ' ';
        return e;
    }
    // Sets the global order first, since compare_entries takes no order argument, and passes the
    // addresses of the pointers, because the elements being sorted are pointers to records. The
    // order stays set afterwards.
    int compare(char order, file_entry *a, file_entry *b)
    {
        sort_order = order;
        return compare_entries(&a, &b);
    }
    void load(std::vector<file_entry *> entries)
    {
        entry_count = 0;
        for (file_entry *e : entries)
            entry_table[entry_count++] = e;
    }
    std::string order_of_names() { return support::names_in_order(); }
    // Index of the next free slot in pool. Setting it to 0 lets later records overwrite earlier
    // ones, so pointers from before must no longer be used.
    int used;
};

// ---- compare_entries ---------------------------------------------------------

TEST_F(SortTest, NameOrderIsBytewiseOverThePaddedName)
{
    struct {
        const char *first, *second;
    } cases[] = {
        {"A.C", "A-B.C"},    // the blank fill (20h) is below '-' (2Dh)
        {"1.C", "A.C"},      // digits before letters
        {"FOO", "FOO.C"},    // no extension first
        {"AB", "ABC"},
        {"AB", "AB!"},
        {"AB.Z", "ABC.A"},   // the name field decides before the extension
    };
    for (const auto &c : cases) {
        file_entry *a = make(c.first), *b = make(c.second);
        EXPECT_EQ(compare('n', a, b), -1) << c.first << " < " << c.second;
        EXPECT_EQ(compare('n', b, a), 1) << c.first << " < " << c.second;
        EXPECT_EQ(compare('N', a, b), 1) << c.first << " inverted";
        EXPECT_EQ(compare('n', a, a), 0);
        // Six pairs need twelve records and the pool holds eight, so each pair reuses the first
        // two slots.
        used = 0;
    }
}

TEST_F(SortTest, NameOrderComparesBytesAsUnsigned)
{
    file_entry *a = make("A"), *b = make("A");
    // The byte replaces a padding blank (20h). Read as signed it would be -63 and sort before the
    // blank; as unsigned it is 193 and sorts after it. It is stored after make, so normalise_name
    // never sees it.
    b->name[1] = (char)0xC1;     // a byte above 7Fh sorts after every ASCII one
    EXPECT_EQ(compare('n', a, b), -1);
    EXPECT_EQ(compare('n', b, a), 1);
}

TEST_F(SortTest, ExtensionOrderThenName)
{
    struct {
        const char *first, *second;
    } cases[] = {
        {"X.C", "A.COM"},    // C with its blanks is below COM
        {"Z", "A.C"},        // an empty extension first
        {"A.C", "B.C"},      // equal extensions: the names decide
        {"FOO.C", "FOOBAR.C"},
    };
    // In the first two pairs the names alone would give the opposite result (X after A, Z after
    // A), so they fail if the name is compared before the extension.
    for (const auto &c : cases) {
        file_entry *a = make(c.first), *b = make(c.second);
        EXPECT_EQ(compare('e', a, b), -1) << c.first << " < " << c.second;
        EXPECT_EQ(compare('e', b, a), 1) << c.first << " < " << c.second;
        EXPECT_EQ(compare('E', a, b), 1) << c.first << " inverted";
        used = 0;
    }
}

TEST_F(SortTest, SizeOrderHasNoSecondKey)
{
    // small and same share the size 10 but differ in name, so a result of 0 shows that the name is
    // not used to break the tie, in either direction.
    file_entry *small = make("Z.Z", 10), *big = make("A.A", 0x7FFFFFFF),
               *empty = make("M.M", 0), *same = make("B.B", 10);
    EXPECT_EQ(compare('s', small, big), -1);
    EXPECT_EQ(compare('s', big, empty), 1);      // no overflow at the top of the range
    EXPECT_EQ(compare('s', small, same), 0);
    EXPECT_EQ(compare('S', small, same), 0);
    EXPECT_EQ(compare('S', small, big), 1);
}

// Sizes past the 32-bit limits sort by their true sizes: 4 GiB is not 0,
// 5 GiB is not 1 GiB, 2 GiB is not negative.
TEST_F(SortTest, SizeOrderOfLargeFiles)
{
    const int64_t ascending[] = {
        0, 1, 1LL << 30, 2147483647, 2LL << 30, (2LL << 30) + 1, 4LL << 30,
        (4LL << 30) + 1, 5LL << 30, INT64_MAX,
    };
    const int n = (int)(sizeof ascending / sizeof ascending[0]);
    // Compares each size with its neighbour, ten sizes giving nine pairs. Cut to 32 bits, 4 GiB
    // would become 0 and wrongly sort before 2 GiB + 1.
    for (int i = 0; i + 1 < n; i++) {
        file_entry *a = make("A.A", ascending[i]), *b = make("B.B", ascending[i + 1]);
        EXPECT_EQ(compare('s', a, b), -1) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare('s', b, a), 1) << ascending[i + 1] << " > " << ascending[i];
        EXPECT_EQ(compare('S', a, b), 1) << ascending[i] << " inverted";
        used = 0;
    }
}

TEST_F(SortTest, DateOrderIsChronologicalToTheTwoSecondStep)
{
    // Words whose top bit is set must compare as unsigned numbers.
    const uint16_t d1990 = (10 << 9) | (5 << 5) | 1, d2050 = (70 << 9) | (1 << 5) | 1;
    // The hour starts at bit 11 and the low five bits count steps of two seconds, so the last
    // value is 23:00:02. 23 << 11 is 47104, which would be negative as a signed 16-bit number and
    // sort before 01:00.
    const uint16_t t0100 = 1 << 11, t2300 = 23 << 11, t2300_02 = (23 << 11) | 1;
    struct {
        uint16_t date_a, time_a, date_b, time_b;
        int expected;
    } cases[] = {
        {d1990, t2300, d2050, t0100, -1},
        {d1990, t0100, d1990, t2300, -1},    // same day: the time decides
        {d1990, t2300, d1990, t2300_02, -1},
        {d2050, t0100, d1990, t2300, 1},
        {d1990, t2300, d1990, t2300, 0},
    };
    for (const auto &c : cases) {
        file_entry *a = make("A", 0, c.date_a, c.time_a), *b = make("B", 0, c.date_b, c.time_b);
        EXPECT_EQ(compare('d', a, b), c.expected);
        EXPECT_EQ(compare('D', a, b), -c.expected);
        used = 0;
    }
}

TEST_F(SortTest, UnknownOrderIsReportedAndCountsAsEqual)
{
    file_entry *a = make("A"), *b = make("B");
    // Drops earlier output, so the exact match below sees the error message alone.
    fake_clear_output();
    EXPECT_EQ(compare('x', a, b), 0);
    EXPECT_EQ(fake_console(), "Error in sort order in compare 'x'\n\r");
}

// ---- sort_catalogue ------------------------------------------------------

TEST_F(SortTest, SortsThePointersInEveryOrder)
{
    // No two records tie in any order, so each expected list is the only right one and each
    // inverted list is its exact reverse. FOO and FOO.C share the date 100, leaving the times 4
    // and 5 to decide.
    file_entry *foo_c = make("FOO.C", 300, 100, 5), *a_com = make("A.COM", 10, 300, 1),
               *x_c = make("X.C", 2000, 200, 9), *foo = make("FOO", 1, 100, 4),
               *b_bak = make("B.BAK", 50, 50, 0);
    struct {
        char order;
        const char *result;
    } cases[] = {
        {'n', "A.COM B.BAK FOO. FOO.C X.C"},
        {'N', "X.C FOO.C FOO. B.BAK A.COM"},
        {'e', "FOO. B.BAK FOO.C X.C A.COM"},
        {'E', "A.COM X.C FOO.C B.BAK FOO."},
        {'s', "FOO. A.COM B.BAK FOO.C X.C"},
        {'S', "X.C FOO.C B.BAK A.COM FOO."},
        {'d', "B.BAK FOO. FOO.C X.C A.COM"},
        {'D', "A.COM X.C FOO.C FOO. B.BAK"},
    };
    for (const auto &c : cases) {
        // Reloads the same unsorted sequence, so no case starts from the result of the one before.
        load({foo_c, a_com, x_c, foo, b_bak});
        sort_order = c.order;
        sort_catalogue();
        EXPECT_EQ(order_of_names(), c.result) << c.order;
    }
    // The records themselves are not moved or changed.
    EXPECT_EQ(foo_c->size, 300);
    EXPECT_STREQ(foo_c->name, "FOO     .C  ");
}

TEST_F(SortTest, EmptyAndSingleCataloguesAreLeftAlone)
{
    sort_order = 'n';
    load({});
    sort_catalogue();
    EXPECT_EQ(entry_count, 0);
    file_entry *only = make("ONLY.ONE");
    load({only});
    sort_catalogue();
    // Stops the test here on a wrong count, before entry_table[0] is read.
    ASSERT_EQ(entry_count, 1);
    EXPECT_EQ(entry_table[0], only);
}

TEST_F(SortTest, FullCatalogueSorts)
{
    // The pool is too small for a full table, so this test has its own records. Their names stay
    // zeroed, as the size order looks at nothing else.
    static file_entry many[MAX_ENTRIES];
    entry_count = 0;
    for (int i = 0; i < MAX_ENTRIES; i++) {
        std::memset(&many[i], 0, sizeof many[i]);
        // 7919 has no factor in common with 384, so each size turns up exactly once: 0, 239, 94
        // and so on. After sorting, the size of each record must therefore equal its index.
        many[i].size = (i * 7919) % MAX_ENTRIES;    // a permutation of 0..383
        entry_table[entry_count++] = &many[i];
    }
    sort_order = 's';
    sort_catalogue();
    for (int i = 0; i < MAX_ENTRIES; i++)
        ASSERT_EQ(entry_table[i]->size, i);
}

// ---- ask_sort_order ---------------------------------------------------------

TEST_F(SortTest, AnswersSelectTheOrder)
{
    struct {
        const char *answer;
        char order;
    } cases[] = {
        {"n", 'n'}, {"name", 'n'}, {"N", 'n'}, {"NAME", 'n'}, {"e", 'e'},
        {"s", 's'}, {"d", 'd'}, {"-d", 'D'}, {"-DATE", 'D'}, {"-n", 'N'},
        {"-E", 'E'}, {"-s", 'S'}, {"sx-", 's'},
    };
    // The first letter decides, in either case, and a leading '-' selects the upper-case, inverted
    // order. What follows is ignored: "sx-" gives 's', not 'S'.
    for (const auto &c : cases) {
        fake_reset();
        sort_order = 'n';
        fake_type_on_wait(std::string(c.answer) + "\r");
        // Starts at a value that is neither 0 nor 1, so a result that was never assigned cannot
        // pass.
        int result = -1;
        EXPECT_EQ(fake_call([&] { result = ask_sort_order(); }), -1);
        EXPECT_EQ(result, 1) << c.answer;
        EXPECT_EQ(sort_order, c.order) << c.answer;
        EXPECT_EQ(fake_console().find("Choices"), std::string::npos) << c.answer;
    }
}

TEST_F(SortTest, EmptyAnswerKeepsTheOrder)
{
    sort_order = 'E';
    fake_type_on_wait("\r");
    int result = -1;
    EXPECT_EQ(fake_call([&] { result = ask_sort_order(); }), -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sort_order, 'E');
    // With a start position of 0, rfind matches only at the beginning, so the prompt must be the
    // first output.
    EXPECT_EQ(fake_console().rfind("S]ort order -> ", 0), 0u);
}

// Searched for as one string, so the code's output must match it to the character, including the
// order of \n and \r.
const char CHOICES[] =
    "\n\r\t\tChoices are:\n\r"
    "\t\t     [N]ame\n\r"
    "\t\t     [E]xtension\n\r"
    "\t\t     [S]ize\n\r"
    "\t\t  or [D]ate.\n\r"
    "\t\tPrefix with '-' for inverted order\n\r\n\r";

TEST_F(SortTest, OtherAnswersShowTheChoicesAndAskAgain)
{
    struct {
        const char *answers;   // lines, each ended by CR
        // How often the prompt appears. The last answer in each case is accepted, so the choices
        // are shown once less: "x", "q", "e" gives three prompts and two lists.
        int asked;
        int result;
        char order;
    } cases[] = {
        {"-\r" "n\r", 2, 1, 'n'},
        {"--n\r" "-s\r", 2, 1, 'S'},
        {"x\r" "q\r" "e\r", 3, 1, 'e'},
        {"1\r" "\r", 2, 0, 'd'},
        {" n\r" "\r", 2, 0, 'd'},
    };
    for (const auto &c : cases) {
        fake_reset();
        // No case selects 'd' by an answer, so finding it at the end shows that the refused
        // answers and the empty one left the order alone.
        sort_order = 'd';
        fake_type_on_wait(c.answers);
        int result = -1;
        EXPECT_EQ(fake_call([&] { result = ask_sort_order(); }), -1);
        EXPECT_EQ(result, c.result) << c.answers;
        EXPECT_EQ(sort_order, c.order) << c.answers;
        std::string console = fake_console();
        EXPECT_EQ(count_of(console, "S]ort order -> "), (size_t)c.asked) << c.answers;
        EXPECT_EQ(count_of(console, CHOICES), (size_t)c.asked - 1) << c.answers;
    }
}

}  // namespace
