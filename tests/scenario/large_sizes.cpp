// Files past the 32-bit limits and a disk of more than 2 GiB free, through
// the whole program on the fake DOS: the entry line, I, T and U, W, -Q and
// +Q, and the header show the true sizes, totals and free space, whole,
// widening a line where a figure outgrows its field.  The small file's
// line stays as it always was.
#include "nav_support.h"
#include "fileops/fileops.h"

using namespace nav_support;

namespace {

// One catalogued file with the exact text expected for it. The expected strings are written out in
// full rather than computed, so a formatting error can't cancel itself out.
struct large_file {
    const char *path;
    int64_t size;
    const char *line;        // its entry line, in name order
    const char *info;        // what I prints for it
};

// Sizes in K round up: 2 GiB is 2097152K, one byte more is 2097153K, and 5 bytes are 1K. The LL
// suffixes make the shifts 64-bit, since 2 << 30 would overflow a 32-bit int. The rows must stay
// in name order, because their index is also used as the index into entry_table.
const large_file files[] = {
    {"C:\\A1500.DAT", 1500LL << 20, "  1. C:A1500   .DAT 01-Jan-2025 1536000K",
     "I]nfo: 1572864000 bytes  Time = 12:00"},
    {"C:\\B2GIB.DAT", 2LL << 30, "  2. C:B2GIB   .DAT 01-Jan-2025 2097152K",
     "I]nfo: 2147483648 bytes  Time = 12:00"},
    {"C:\\C2GIBP1.DAT", (2LL << 30) + 1, "  3. C:C2GIBP1 .DAT 01-Jan-2025 2097153K",
     "I]nfo: 2147483649 bytes  Time = 12:00"},
    {"C:\\D4GIB.DAT", 4LL << 30, "  4. C:D4GIB   .DAT 01-Jan-2025 4194304K",
     "I]nfo: 4294967296 bytes  Time = 12:00"},
    {"C:\\E5GIB.DAT", 5LL << 30, "  5. C:E5GIB   .DAT 01-Jan-2025 5242880K",
     "I]nfo: 5368709120 bytes  Time = 12:00"},
    {"C:\\SMALL.TXT", 5, "  6. C:SMALL   .TXT 01-Jan-2025     1K",
     "I]nfo:       5 bytes  Time = 12:00"},
};
const int FILE_COUNT = (int)(sizeof files / sizeof files[0]);

// Each test starts from a freshly booted catalogue of these files with nothing tagged.
class LargeSizes : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        for (const large_file &f : files) {
            // Every file really holds the five bytes of "small"; for the others only the reported
            // size is raised, so no gigabytes are stored.
            fake_add_file(f.path, "small");
            if (f.size != 5)
                fake_set_file_size(f.path, f.size);
        }
        // Deliberately not a multiple of 1024: 79000000000 / 1024 is 77148437.5, which must show
        // as 77148438K.
        fake_set_free_bytes('C', 79000000000LL);
        ASSERT_EQ(1, boot("C:*.*"));
        ASSERT_EQ(FILE_COUNT, entry_count);
    }

    // The entry line as displayed: the table text, the mark character (blank when untagged) and a
    // colon.
    static std::string line(int i, char tag = ' ')
    {
        return std::string(files[i].line) + tag + ":";
    }

    // Compares the running totals with sums taken afresh from the marks, so drift between the two
    // is caught.
    static void expect_totals_match_the_marks(void)
    {
        EXPECT_EQ(tagged_bytes, support::sum_tagged_bytes());
        EXPECT_EQ(tagged_k, support::sum_tagged_k());
    }
};

}  // namespace

TEST_F(LargeSizes, EntryLinesAndInfoShowTheTrueSizes)
{
    std::string keys, expected;
    for (int i = 0; i < FILE_COUNT; i++) {
        // The two backspaces leave the cursor on the blank between the brackets.
        std::string prompt = line(i) + "[ ]\b\b";
        keys += i + 1 < FILE_COUNT ? "i " : "ix";
        expected += prompt + files[i].info + "\r\n" + prompt;
        expected += i + 1 < FILE_COUNT ? std::string("\r\n") : lfcr("X] eXit\n");
    }
    fake_type_on_wait(keys);
    EXPECT_EQ(-1, fake_call([] { command_loop(file_spec); }));
    EXPECT_EQ(expected, fake_console());
}

TEST_F(LargeSizes, TagAndUntagKeepTrueTotals)
{
    // The steps build on each other, so their order matters: 1536000K + 2097152K = 3633152K after
    // the second. Untagging runs in a different order and must come back to exactly zero.
    struct {
        char mark;
        int index;
        const char *printed;
    } steps[] = {
        {TAG_TAGGED, 0, "T]agged   1536000K (1572864000 bytes) total\n"},
        {TAG_TAGGED, 1, "T]agged   3633152K (3720347648 bytes) total\n"},      // past 2 GiB
        {TAG_TAGGED, 3, "T]agged   7827456K (8015314944 bytes) total\n"},      // past 4 GiB
        {TAG_TAGGED, 4, "T]agged   13070336K (13384024064 bytes) total\n"},
        {TAG_TAGGED, 5, "T]agged   13070337K (13384024069 bytes) total\n"},
        {TAG_NONE, 1, "U]ntagged 10973185K (11236540421 bytes) total\n"},
        {TAG_NONE, 0, "U]ntagged 9437185K (9663676421 bytes) total\n"},
        {TAG_NONE, 3, "U]ntagged 5242881K (5368709125 bytes) total\n"},
        {TAG_NONE, 4, "U]ntagged    1K (      5 bytes) total\n"},   // as it always was
        {TAG_NONE, 5, "U]ntagged    0K (      0 bytes) total\n"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.printed);
        fake_clear_output();
        tag_entry(s.mark, s.index);
        EXPECT_EQ(lfcr(s.printed), fake_console());
        expect_totals_match_the_marks();
    }
}

TEST_F(LargeSizes, WildcardSumsTheLargeFilesWhole)
{
    const char *const totals[] = {
        "1536000K (1572864000 bytes)", "3633152K (3720347648 bytes)",
        "5730305K (5867831297 bytes)", "9924609K (10162798593 bytes)",
        "15167489K (15531507713 bytes)",
    };
    std::string expected = "W]ildcard matching ->" + typed("*.DAT");
    // The first five entries are the .DAT files; SMALL.TXT sorts last and must not match.
    for (int i = 0; i < 5; i++)
        expected += line(i) + lfcr(std::string("Tagging    ") + totals[i] + " total\n");
    expected += lfcr("\n\t5 files tagged, using 15531507713 bytes (15167489K)\n") + "\r\n";
    fake_type_on_wait("*.DAT\r");
    EXPECT_EQ(-1, fake_call([] { wildcard_tag(' '); }));
    EXPECT_EQ(expected, fake_console());
    expect_totals_match_the_marks();
}

TEST_F(LargeSizes, ListsShowTheWideLines)
{
    // The marks are set directly, bypassing tag_entry, so the running totals don't follow them and
    // aren't checked here.
    entry_table[1]->tag = TAG_TAGGED;
    entry_table[4]->tag = TAG_TAGGED;
    struct {
        char prefix;
        std::string text;
    } cases[] = {
        {'-', lfcr("Q] List tagged files\n\n") + line(1, '*') + "\r\n" + line(4, '*') +
                  "\r\n" + lfcr("\n\n")},
        {'+', lfcr("Q] List untagged files\n\n") + line(0) + "\r\n" + line(2) + "\r\n" +
                  line(3) + "\r\n" + line(5) + "\r\n" + lfcr("\n\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        fake_clear_output();
        char prefix = c.prefix;
        EXPECT_EQ(-1, fake_call([prefix] { list_entries(prefix); }));
        EXPECT_EQ(c.text, fake_console());
    }
}

TEST_F(LargeSizes, HeaderTotalsAndFreeSpaceAreWhole)
{
    fake_clear_output();
    EXPECT_EQ(-1, fake_call([] { show_header(' ', 0); }));
    std::string out = fake_console();
    // The K total adds the sizes already rounded per file: C2GIBP1 and SMALL each round up, giving
    // 15167490K, where rounding the byte total once would give 15167489K. The header prints more
    // than this line, so it is searched for.
    EXPECT_NE(std::string::npos,
              out.find(lfcr("\n\t6 files, using 15531507718 bytes (15167490K)  -- "
                            "79000000000 bytes free (77148438K)\n")))
        << out;
    EXPECT_EQ(79000000000LL, free_space);
}

TEST_F(LargeSizes, FreeSpaceCommandShowsTheWholeDisk)
{
    fake_type_on_wait("C\r");
    EXPECT_EQ(-1, fake_call([] { show_free_space(); }));
    EXPECT_EQ("F]ree space on drive ->" + typed("C") +
                  lfcr("\nFree space on drive 'C:\\' is 79000000000 bytes (77148438K)\n\n"),
              fake_console());
}
