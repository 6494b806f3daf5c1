// Loading the catalogue on the fake DOS: every form a specification takes,
// the fallback to the drive's current directory, the limits of the table,
// the buffers and the heap, and the records made from the find data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_test.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "fake/fake_dos.h"
#include "support/records.h"

namespace {

const std::string FALLBACK_TAIL = "' does not exist or empty.\n\r"
                                  "Using default directory on specified drive.\n\r";

std::string fallback_message(const std::string &path)
{
    return "Path '" + path + FALLBACK_TAIL;
}

// Drives C: and D: (A: and B: have no medium).  C: is the default drive,
// at C:\SRC; D: stands at D:\WORK.
class CatalogueLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_drive('D');
        fake_set_default_drive('C');
        fake_add_file("C:\\ROOT.TXT", "root");
        fake_add_file("C:\\SRC\\FOO.C", std::string(1025, 'f'), 0x5A21, 0x6000);
        fake_add_file("C:\\SRC\\BAR.C", "", 0x4C8F, 0x8A3C);
        fake_add_file("C:\\SRC\\MAKEFILE", std::string(1024, 'm'));
        fake_add_file("C:\\SRC\\FOO.H", "h");
        fake_add_file("C:\\SRC\\LIB\\UTIL.C", "u");
        fake_add_file("C:\\SRC\\LIB\\UTIL.H", "uh");
        fake_mkdir("C:\\DOCS");
        fake_set_current_dir('C', "SRC");
        fake_add_file("D:\\X.DAT", "x");
        fake_add_file("D:\\WORK\\A.C", "a");
        fake_set_current_dir('D', "WORK");
        fake_set_free_clusters('C', 40000);
        fake_set_free_clusters('D', 3);
        start_up();
    }
    void TearDown() override { release(); }

    // What start-up sets before its first load.
    void start_up()
    {
        ASSERT_EQ(fake_call([] {
                      int n = get_drive_count();
                      for (int i = 0; i < n; i++)
                          drive_letters[i] = (char)('A' + i);
                      drive_letters[n] = '\0';
                      std::memcpy(current_drive, "C:", 3);
                      std::memcpy(startup_drive, "C:", 3);
                      get_current_dir(3, current_path);
                      add_backslash(current_path);
                  }),
                  -1);
        ASSERT_STREQ(drive_letters, "ABCD");
        ASSERT_STREQ(current_path, "C:\\SRC\\");
    }

    void release()
    {
        fake_call([] { free_catalogue(); });
        entry_count = 0;
    }

    // Loads text as the L command would: the old records released first.
    int load(const std::string &text)
    {
        release();
        fake_clear_output();
        std::snprintf(filespec, sizeof filespec, "%s", text.c_str());
        int result = -2;
        EXPECT_EQ(fake_call([&] { result = load_catalogue(filespec); }), -1);
        return result;
    }

    // The catalogue's names, stripped, in name order.
    std::string names()
    {
        char saved = sort_order;
        sort_order = 'n';
        sort_catalogue();
        sort_order = saved;
        return support::names_in_order();
    }

    file_entry *entry(const char *padded)
    {
        for (int i = 0; i < entry_count; i++)
            if (std::strcmp(entry_table[i]->name, padded) == 0)
                return entry_table[i];
        return nullptr;
    }

    char filespec[DOS_PATH_SIZE];
};

// ---- every form of specification ----------------------------------------

struct load_case {
    const char *text;
    const char *rewritten;   // the buffer afterwards
    const char *drive;
    const char *path;
    const char *names;
    const char *message_path;   // nullptr: no fallback message
};

const load_case load_cases[] = {
    // no directory: the catalogued one
    {"*.*", "*.*", "C:", "C:\\SRC\\", "BAR.C FOO.C FOO.H MAKEFILE.", nullptr},
    {"*.c", "*.c", "C:", "C:\\SRC\\", "BAR.C FOO.C", nullptr},
    {"FOO.*", "FOO.*", "C:", "C:\\SRC\\", "FOO.C FOO.H", nullptr},
    {"MAKEFILE.", "MAKEFILE.", "C:", "C:\\SRC\\", "MAKEFILE.", nullptr},
    {"C:*.H", "C:*.H", "C:", "C:\\SRC\\", "FOO.H", nullptr},
    {"*.XYZ", "*.XYZ", "C:", "C:\\SRC\\", "", nullptr},      // no file here is no error
    // a directory without a name: gains "\*.*"
    {"C:\\SRC", "C:\\SRC\\*.*", "C:", "C:\\SRC\\", "BAR.C FOO.C FOO.H MAKEFILE.", nullptr},
    {"C:\\SRC\\", "C:\\SRC\\*.*", "C:", "C:\\SRC\\", "BAR.C FOO.C FOO.H MAKEFILE.", nullptr},
    {"\\", "\\*.*", "C:", "C:\\", "ROOT.TXT", nullptr},
    {"c:\\src\\lib", "c:\\src\\lib\\*.*", "C:", "C:\\SRC\\LIB\\", "UTIL.C UTIL.H", nullptr},
    {"D:", "D:\\*.*", "D:", "D:\\", "X.DAT", nullptr},
    // absolute directories
    {"C:\\*.*", "C:\\*.*", "C:", "C:\\", "ROOT.TXT", nullptr},
    {"C:\\*.XYZ", "C:\\*.XYZ", "C:", "C:\\", "", nullptr},   // a root may be empty
    {"\\SRC\\LIB\\*.H", "\\SRC\\LIB\\*.H", "C:", "C:\\SRC\\LIB\\", "UTIL.H", nullptr},
    {"D:\\WORK\\*.*", "D:\\WORK\\*.*", "D:", "D:\\WORK\\", "A.C", nullptr},
    // relative directories: below the drive's DOS current directory
    {"LIB", "LIB\\*.*", "C:", "C:\\SRC\\LIB\\", "UTIL.C UTIL.H", nullptr},
    {"LIB\\*.C", "LIB\\*.C", "C:", "C:\\SRC\\LIB\\", "UTIL.C", nullptr},
    {"C:LIB\\*.H", "C:LIB\\*.H", "C:", "C:\\SRC\\LIB\\", "UTIL.H", nullptr},
    {"..\\*.TXT", "..\\*.TXT", "C:", "C:\\SRC\\..\\", "ROOT.TXT", nullptr},
    // another drive without a directory: its current directory
    {"D:*.*", "D:*.*", "D:", "D:\\WORK\\", "A.C", nullptr},
    {"d:*.xyz", "d:*.xyz", "D:", "D:\\WORK\\", "", nullptr},
    // a named directory without a matching file, or none at all: the
    // drive's current directory with the same name pattern
    {"C:\\DOCS\\*.*", "C:\\SRC\\????????.???", "C:", "C:\\SRC\\",
     "BAR.C FOO.C FOO.H MAKEFILE.", "C:\\DOCS\\"},
    {"C:\\DOCS", "C:\\SRC\\????????.???", "C:", "C:\\SRC\\",
     "BAR.C FOO.C FOO.H MAKEFILE.", "C:\\DOCS\\"},
    {"\\SRC\\LIB\\*.XYZ", "C:\\SRC\\????????.XYZ", "C:", "C:\\SRC\\", "", "C:\\SRC\\LIB\\"},
    {"C:\\NOPE\\*.c", "C:\\SRC\\????????.C  ", "C:", "C:\\SRC\\", "BAR.C FOO.C", "C:\\NOPE\\"},
    {"D:\\NOPE\\*.C", "D:\\WORK\\????????.C  ", "D:", "D:\\WORK\\", "A.C", "D:\\NOPE\\"},
    {"D:NOPE\\*.*", "D:\\WORK\\????????.???", "D:", "D:\\WORK\\", "A.C", "D:\\WORK\\NOPE\\"},
    {"NOPE", "C:\\SRC\\????????.???", "C:", "C:\\SRC\\",
     "BAR.C FOO.C FOO.H MAKEFILE.", "C:\\SRC\\NOPE\\"},
    {"*", "C:\\SRC\\????????.???", "C:", "C:\\SRC\\",
     "BAR.C FOO.C FOO.H MAKEFILE.", "C:\\SRC\\*\\"},   // no '.': a directory
};

class LoadForms : public CatalogueLoad, public ::testing::WithParamInterface<load_case> {};

TEST_P(LoadForms, CataloguesTheDirectoryMeant)
{
    const load_case &c = GetParam();
    ASSERT_EQ(load(c.text), 1);
    EXPECT_STREQ(filespec, c.rewritten);
    EXPECT_STREQ(current_drive, c.drive);
    EXPECT_STREQ(current_path, c.path);
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(fake_console(), c.message_path ? fallback_message(c.message_path) : "");
}

void PrintTo(const load_case &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, LoadForms, ::testing::ValuesIn(load_cases));

TEST_F(CatalogueLoad, NoDirectoryMeansTheCataloguedOneNotTheDosCurrentOne)
{
    ASSERT_EQ(load("C:\\*.*"), 1);
    ASSERT_STREQ(current_path, "C:\\");
    // The drive letter of the catalogued drive alone, or no drive: still
    // the catalogued directory.
    ASSERT_EQ(load("C:*.*"), 1);
    EXPECT_STREQ(current_path, "C:\\");
    EXPECT_EQ(names(), "ROOT.TXT");
    ASSERT_EQ(load("*.*"), 1);
    EXPECT_STREQ(current_path, "C:\\");
    // A relative directory follows the DOS current directory instead.
    ASSERT_EQ(load("LIB\\*.*"), 1);
    EXPECT_STREQ(current_path, "C:\\SRC\\LIB\\");
}

TEST_F(CatalogueLoad, OtherDriveWithoutDirectoryIsItsCurrentDirectoryAfterAChange)
{
    fake_set_current_dir('D', "");
    ASSERT_EQ(load("D:*.*"), 1);
    EXPECT_STREQ(current_path, "D:\\");
    EXPECT_EQ(names(), "X.DAT");
}

// ---- what a load refuses, and what it then leaves alone ----------------

struct refusal {
    std::string text;
    std::string rewritten;
};

class LoadRefused : public CatalogueLoad, public ::testing::WithParamInterface<refusal> {};

TEST_P(LoadRefused, ChangesNothing)
{
    ASSERT_EQ(load("D:*.*"), 1);
    std::string path = current_path;
    int64_t space = free_space;
    int16_t count = entry_count;
    fake_clear_output();
    std::snprintf(filespec, sizeof filespec, "%s", GetParam().text.c_str());
    int result = -2;
    // The records stay: a refusal must not touch the table.
    EXPECT_EQ(fake_call([&] { result = load_catalogue(filespec); }), -1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(filespec), GetParam().rewritten);
    EXPECT_STREQ(current_drive, "D:");
    EXPECT_EQ(std::string(current_path), path);
    EXPECT_EQ(free_space, space);
    EXPECT_EQ(entry_count, count);
    EXPECT_EQ(fake_console(), "");
}

const std::string LONG_NAME_75 = "C:\\LONGDIRS" + std::string(64, 'X');   // 75 characters

const refusal refusals[] = {
    {"Q:*.*", "Q:*.*"},
    {"q:FOO", "q:FOO\\*.*"},                 // the addition stays, nothing else
    {"E:*.*", "E:*.*"},                      // beyond the last drive
    {"1:*.*", "1:*.*"},
    {"C:\\SRC\\BAD\x01.C", "C:\\SRC\\BAD\x01.C"},
    {"C:\\" + std::string(66, '\\') + "X.C", "C:\\" + std::string(66, '\\') + "X.C"},
    // "\*.*" would not fit the buffer
    {LONG_NAME_75 + "Y", LONG_NAME_75 + "Y"},
    {LONG_NAME_75 + "\\Y", LONG_NAME_75 + "\\Y"},
};

INSTANTIATE_TEST_SUITE_P(Table, LoadRefused, ::testing::ValuesIn(refusals));

TEST_F(CatalogueLoad, DirectoryAdditionFillingTheBufferExactlyIsTaken)
{
    fake_add_file("C:\\LONGDIRS\\IN.TXT", "");
    ASSERT_EQ(load(LONG_NAME_75), 1);
    EXPECT_EQ(std::string(filespec), LONG_NAME_75 + "\\*.*");
    EXPECT_EQ(std::strlen(filespec), (size_t)DOS_PATH_SIZE - 1);
    EXPECT_STREQ(current_path, "C:\\LONGDIRS\\");
    EXPECT_EQ(names(), "IN.TXT");
}

// Six components of eight characters: "C:\" and 53 more make 56.
const char DEEP[] = "D1234567\\D2234567\\D3234567\\D4234567\\D5234567\\D6234567";

TEST_F(CatalogueLoad, AbsolutePathOfExactly66CharactersIsTaken)
{
    fake_add_file((std::string("C:\\") + DEEP + "\\ABCDEFGH\\DEEP.TXT").c_str(), "");
    fake_set_current_dir('C', DEEP);
    ASSERT_EQ(load("ABCDEFGH"), 1);
    EXPECT_EQ(std::string(current_path), std::string("C:\\") + DEEP + "\\ABCDEFGH\\");
    EXPECT_EQ(std::strlen(current_path), 66u);
    EXPECT_EQ(names(), "DEEP.TXT");
}

TEST_F(CatalogueLoad, AbsolutePathLongerThanCurrentPathIsRefusedNotCut)
{
    fake_add_file((std::string("C:\\") + DEEP + "\\ABCDEFGH\\A\\DEEP.TXT").c_str(), "");
    fake_set_current_dir('C', DEEP);
    ASSERT_EQ(load("*.*"), 1);
    std::string before = current_path;
    EXPECT_EQ(load("ABCDEFGH\\A\\*.*"), 0);
    EXPECT_EQ(std::string(current_path), before);
    // A directory of 66 characters passes the parser, but current_path
    // cannot hold it with its closing '\'.
    std::string absolute = std::string("C:\\") + DEEP + "\\ABC\\DEFGH";
    EXPECT_EQ(absolute.size(), 66u);
    EXPECT_EQ(load(absolute), 0);
    EXPECT_EQ(std::string(current_path), before);
}

TEST_F(CatalogueLoad, FallbackIntoTheDeepestCurrentDirectoryFits)
{
    // 63 characters below the root: the most DOS keeps.
    std::string deepest = std::string(DEEP) + "\\ABCDEFG\\X";
    ASSERT_EQ(deepest.size(), 63u);
    fake_add_file(("C:\\" + deepest + "\\IN.C").c_str(), "");
    fake_set_current_dir('C', deepest.c_str());
    ASSERT_EQ(load("D:\\*.*"), 1);    // leave the deep directory first
    ASSERT_EQ(load("C:\\NOPE\\*.C"), 1);
    // The rewritten text is the deepest directory, '\' and a padded name:
    // 79 characters.  current_path cannot hold that directory and its
    // '\', so the fallback ends with an empty catalogue on that drive.
    EXPECT_EQ(std::string(filespec), "C:\\" + deepest + "\\????????.C  ");
    EXPECT_EQ(std::strlen(filespec), 79u);
    EXPECT_EQ(entry_count, 0);
    EXPECT_STREQ(current_drive, "C:");
    EXPECT_STREQ(current_path, "C:\\NOPE\\");
    EXPECT_EQ(fake_console(), fallback_message("C:\\NOPE\\"));
}

// ---- the fallback is taken once --------------------------------------------

TEST_F(CatalogueLoad, FallbackThatFailsAgainGivesAnEmptyCatalogue)
{
    // The drive's current directory is gone as well, so the fallback's
    // search fails too; it is not tried a third time.
    fake_set_current_dir('C', "GONE");
    ASSERT_EQ(load("C:\\NOPE\\*.*"), 1);
    EXPECT_EQ(entry_count, 0);
    EXPECT_EQ(fake_console(), fallback_message("C:\\NOPE\\"));
    EXPECT_STREQ(filespec, "C:\\GONE\\????????.???");
    EXPECT_STREQ(current_path, "C:\\GONE\\");
}

TEST_F(CatalogueLoad, FallbackReachesACurrentDirectoryWithAnExtension)
{
    // A directory keeps its 8.3 form: SOURCES.OLD is searched as itself,
    // not cut to SOURCES. beside it.
    fake_add_file("C:\\SOURCES.OLD\\KEEP.C", "");
    fake_add_file("C:\\SOURCES\\OTHER.C", "");
    fake_set_current_dir('C', "SOURCES.OLD");
    ASSERT_EQ(load("C:\\NOPE\\*.*"), 1);
    EXPECT_EQ(fake_console(), fallback_message("C:\\NOPE\\"));
    EXPECT_EQ(support::names_in_order(), "KEEP.C");
    EXPECT_STREQ(current_path, "C:\\SOURCES.OLD\\");
}

TEST_F(CatalogueLoad, DriveWithoutMediumIsAnEmptyCatalogueAfterOneMessage)
{
    ASSERT_EQ(load("A:*.*"), 1);
    EXPECT_EQ(entry_count, 0);
    EXPECT_STREQ(current_drive, "A:");
    EXPECT_STREQ(current_path, "A:\\");
    EXPECT_EQ(free_space, -1);
    EXPECT_EQ(fake_console(), fallback_message("A:\\"));
}

TEST_F(CatalogueLoad, FirstSearchFailingWithAnotherCodeCountsAsAMissingPath)
{
    fake_fail(FAKE_FIND, 0, DOS_ERR_PATH_NOT_FOUND);
    ASSERT_EQ(load("C:\\SRC\\LIB\\*.C"), 1);
    EXPECT_EQ(fake_console(), fallback_message("C:\\SRC\\LIB\\"));
    EXPECT_STREQ(current_path, "C:\\SRC\\");
    EXPECT_EQ(names(), "BAR.C FOO.C");
}

TEST_F(CatalogueLoad, FailingFindNextEndsTheCollectionWithoutARecord)
{
    fake_fail(FAKE_FIND, 2, DOS_ERR_ACCESS_DENIED);
    ASSERT_EQ(load("*.*"), 1);
    EXPECT_EQ(entry_count, 2);
    EXPECT_EQ(fake_blocks_in_use(), 2);
    EXPECT_EQ(fake_console(), "");
}

// ---- the table's limit -------------------------------------------------

TEST_F(CatalogueLoad, AtMost384Files)
{
    struct {
        int files;
        int kept;
        const char *message;
    } cases[] = {
        {383, 383, ""},
        {384, 384, ""},
        {385, 384, "Too many files.  Terminating search.\n\r"},
        {400, 384, "Too many files.  Terminating search.\n\r"},
    };
    for (const auto &c : cases) {
        char dir[16];
        std::snprintf(dir, sizeof dir, "C:\\M%d", c.files);
        for (int i = 0; i < c.files; i++) {
            char path[40];
            std::snprintf(path, sizeof path, "%s\\F%05d.DAT", dir, i);
            fake_add_file(path, "");
        }
        ASSERT_EQ(load(std::string(dir) + "\\*.*"), 1);
        EXPECT_EQ(entry_count, c.kept) << c.files;
        EXPECT_EQ(fake_console(), c.message) << c.files;
        EXPECT_EQ(fake_blocks_in_use(), c.kept) << c.files;
        // The first ones in directory order are kept.
        EXPECT_STREQ(entry_table[0]->name, "F00000  .DAT");
        EXPECT_STREQ(entry_table[c.kept - 1]->name,
                     (std::string("F") + (c.kept == 384 ? "00383" : "00382") + "  .DAT").c_str());
    }
}

// ---- heap exhaustion ---------------------------------------------------------

TEST_F(CatalogueLoad, HeapExhaustedWhileCollectingKeepsWhatWasFound)
{
    // The load parses the file specification first; then each file takes a
    // parse record for its name, released at once, and its own record.
    struct {
        int skip;
        int kept;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}};
    for (const auto &c : cases) {
        release();
        fake_fail(FAKE_ALLOC, c.skip);
        ASSERT_EQ(load("*.*"), 1);
        EXPECT_EQ(entry_count, c.kept) << c.skip;
        EXPECT_EQ(fake_blocks_in_use(), c.kept) << c.skip;
        for (int i = 0; i < entry_count; i++)
            EXPECT_NE(entry_table[i], nullptr);
        EXPECT_EQ(names(), std::string("BAR.C FOO.C").substr(0, c.kept == 0 ? 0 : c.kept == 1 ? 5 : 11));
        EXPECT_STREQ(current_path, "C:\\SRC\\");
        EXPECT_EQ(fake_console(), "Out of memory.  Terminating search.\n\r") << c.skip;
    }
}

TEST_F(CatalogueLoad, HeapExhaustedWhileParsingRefusesTheLoad)
{
    fake_fail(FAKE_ALLOC, 0);
    EXPECT_EQ(load("D:*.*"), 0);
    EXPECT_STREQ(current_drive, "C:");
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

// ---- the records -----------------------------------------------------------

TEST_F(CatalogueLoad, RecordsCarryTheFindData)
{
    fake_add_file("C:\\SRC\\RO.TXT", "12345", 0x1234, 0x5678, DOS_ATTR_READ_ONLY | DOS_ATTR_ARCHIVE);
    fake_add_file("C:\\SRC\\PLAIN.TXT", "", 0x2000, 0x0001, 0);
    fake_add_file("C:\\SRC\\HIDDEN.TXT", "", 0x2000, 0x0001, DOS_ATTR_HIDDEN);
    fake_add_file("C:\\SRC\\SYSTEM.TXT", "", 0x2000, 0x0001, DOS_ATTR_SYSTEM);
    ASSERT_EQ(load("*.*"), 1);
    EXPECT_EQ(names(), "BAR.C FOO.C FOO.H MAKEFILE. PLAIN.TXT RO.TXT");   // no LIB, no hidden
    file_entry *ro = entry("RO      .TXT");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->size, 5);
    EXPECT_EQ(ro->size_k, 1);
    EXPECT_EQ(ro->date, 0x1234);
    EXPECT_EQ(ro->time, 0x5678);
    EXPECT_EQ(ro->tag, ' ');
    EXPECT_EQ(ro->attributes, DOS_ATTR_READ_ONLY | DOS_ATTR_ARCHIVE);
    EXPECT_EQ(entry("PLAIN   .TXT")->attributes, 0);
    // The name field: padded name, NUL, nothing after it.
    const char expected[16] = "FOO     .C  \0\0";
    EXPECT_EQ(std::memcmp(entry("FOO     .C  ")->name, expected, 16), 0);
}

TEST_F(CatalogueLoad, SizesInWholeKRoundedUp)
{
    struct {
        int size;
        int k;
    } cases[] = {{0, 0}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}};
    for (const auto &c : cases) {
        char path[32];
        std::snprintf(path, sizeof path, "C:\\SIZES\\S%d.DAT", c.size);
        fake_add_file(path, std::string((size_t)c.size, 's'));
    }
    ASSERT_EQ(load("C:\\SIZES"), 1);
    for (const auto &c : cases) {
        char name[PADDED_NAME_SIZE];
        std::snprintf(name, sizeof name, "S%-7d.DAT", c.size);
        file_entry *e = entry(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->size, c.size);
        EXPECT_EQ(e->size_k, c.k) << c.size;
    }
}

// Sizes past the 32-bit limits, as the directory gives them, make records
// of their true sizes and K sizes: no cap at 7FFFFFFFh, no wrap at 4 GiB.
TEST_F(CatalogueLoad, LargeSizesFromTheDirectoryAreTrue)
{
    struct {
        const char *path;
        int64_t size;
        const char *padded;
        int64_t k;
    } cases[] = {
        {"C:\\BIG\\MIB1500.DAT", 1500LL << 20, "MIB1500 .DAT", 1536000},
        {"C:\\BIG\\EDGE.DAT", 2147483647, "EDGE    .DAT", 2097152},
        {"C:\\BIG\\GIB2.DAT", 2LL << 30, "GIB2    .DAT", 2097152},
        {"C:\\BIG\\GIB2PLUS.DAT", (2LL << 30) + 1, "GIB2PLUS.DAT", 2097153},
        {"C:\\BIG\\GIB4.DAT", 4LL << 30, "GIB4    .DAT", 4194304},
        {"C:\\BIG\\GIB4PLUS.DAT", (4LL << 30) + 1, "GIB4PLUS.DAT", 4194305},
        {"C:\\BIG\\GIB5.DAT", 5LL << 30, "GIB5    .DAT", 5242880},
    };
    for (const auto &c : cases) {
        fake_add_file(c.path, "x");
        fake_set_file_size(c.path, c.size);
    }
    ASSERT_EQ(load("C:\\BIG"), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.padded);
        file_entry *e = entry(c.padded);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->size, c.size);
        EXPECT_EQ(e->size_k, c.k);
    }
}

// Whole K rounded up over the whole range: nothing overflows at the top,
// and the -1 of an unknown free space stays 0K.
TEST(SizeInK, RoundsUpOverTheWholeRange)
{
    struct {
        int64_t bytes;
        int64_t k;
    } cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {-1, 0},
        {2147483647, 2097152}, {2147483648LL, 2097152},
        {4294967297LL, 4194305}, {79000000000LL, 77148438},
        {INT64_MAX, 9007199254740992LL}, {INT64_MAX - 1023, 9007199254740991LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(size_in_k(c.bytes), c.k) << c.bytes;
}

// Records made straight from find data that the fake cannot hold.
TEST_F(CatalogueLoad, AddEntryFromUnusualFindData)
{
    struct {
        const char name[13];
        int64_t size;
        const char *padded;
        int64_t k;
    } cases[] = {
        {"HUGE.BIN", 0x7FFFFFFF, "HUGE    .BIN", 2097152},   // no overflow near 2 GiB
        {"EXA.BIN", INT64_MAX, "EXA     .BIN", 9007199254740992LL},   // nor at the top
        {"A\x01" "B.C", 1, "A+B     .C  ", 1},            // control characters read as '+'
        {"\x1b[2J", 0, "+[2J    .   ", 0},
        {{'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', '.', 'E', 'X', 'T', 'X'}, 0, "LONGNAME.EXT", 0},
    };
    for (const auto &c : cases) {
        release();
        int result = -1;
        ASSERT_EQ(fake_call([&] {
                      std::memset(&dta, 0, sizeof dta);
                      std::memcpy(dta.name, c.name, sizeof dta.name);
                      dta.size = c.size;
                      result = add_entry();
                  }),
                  -1);
        ASSERT_EQ(result, 1);
        ASSERT_EQ(entry_count, 1);
        EXPECT_STREQ(entry_table[0]->name, c.padded);
        EXPECT_EQ(entry_table[0]->size_k, c.k);
    }
}

// ---- free space, find_file, free_catalogue -------------------------------

TEST_F(CatalogueLoad, FreeSpaceOfTheCataloguedDrive)
{
    ASSERT_EQ(load("*.*"), 1);
    EXPECT_EQ(free_space, 1310720000);   // 40,000 clusters of 64 sectors of 512 bytes
    ASSERT_EQ(load("D:*.*"), 1);
    EXPECT_EQ(free_space, 3 * 32768);
    int64_t bytes = 0;
    EXPECT_EQ(query_free_space(1, &bytes), 0);   // B: has no medium
    EXPECT_EQ(bytes, -1);
    EXPECT_EQ(query_free_space(4, &bytes), 0);   // nor has E:, which is not there
    EXPECT_EQ(bytes, -1);
    fake_set_free_clusters('C', 65535);
    EXPECT_EQ(query_free_space(2, &bytes), 1);
    EXPECT_EQ(bytes, 2147450880);
    fake_set_free_clusters('D', 0);              // a full disk is still known
    bytes = -1;
    EXPECT_EQ(query_free_space(3, &bytes), 1);
    EXPECT_EQ(bytes, 0);
}

// A disk far larger than 65535 clusters tells its free bytes whole, not
// 2147450880; the catalogue's load learns them so.
TEST_F(CatalogueLoad, FreeSpaceOfALargeDiskIsWhole)
{
    struct {
        int64_t set;
        int64_t shown;
    } cases[] = {
        {2147483648LL, 2147483648LL},       // 2 GiB exactly
        {79000000000LL, 79000000000LL},     // not a whole number of clusters
        {(4LL << 30) + 5, (4LL << 30) + 5},
        {0, 0},
    };
    for (const auto &c : cases) {
        fake_set_free_bytes('D', c.set);
        ASSERT_EQ(load("D:*.*"), 1);
        EXPECT_EQ(free_space, c.shown) << c.set;
        int64_t bytes = -1;
        EXPECT_EQ(query_free_space(3, &bytes), 1);
        EXPECT_EQ(bytes, c.shown);
    }
}

TEST_F(CatalogueLoad, FindFileSearchesWithItsOwnDataBlock)
{
    dos_find_data other;
    dos_set_dta(&other);
    EXPECT_EQ(find_file(FIND_FIRST, "C:\\SRC\\*.C"), 0);
    EXPECT_STREQ(dta.name, "BAR.C");
    dos_set_dta(&other);
    EXPECT_EQ(find_file(FIND_NEXT, "C:\\SRC\\*.C"), 0);
    EXPECT_STREQ(dta.name, "FOO.C");
    EXPECT_EQ(find_file(FIND_NEXT, "C:\\SRC\\*.C"), -DOS_ERR_NO_MORE_FILES);
    EXPECT_EQ(find_file(FIND_FIRST, "C:\\NOPE\\*.C"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(find_file(FIND_FIRST, "C:\\SRC\\LIB"), -DOS_ERR_NO_MORE_FILES);   // directories are not found
}

TEST_F(CatalogueLoad, FreeCatalogueReleasesEveryRecordAndKeepsTheCount)
{
    ASSERT_EQ(load("*.*"), 1);
    ASSERT_EQ(entry_count, 4);
    ASSERT_EQ(fake_call([] { free_catalogue(); }), -1);
    EXPECT_EQ(fake_blocks_in_use(), 0);
    EXPECT_EQ(entry_count, 4);
    entry_count = 0;
}

}  // namespace
