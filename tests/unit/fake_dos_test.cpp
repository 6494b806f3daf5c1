// The fake DOS itself, where a wrong fake would hide program faults:
// wildcard searches, paths, the never-replacing rename, the failure
// switches, the key modes, the heap and the exit guard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dos.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"
#include "control/control_test.h"

namespace {

class FakeDos : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
    }
};

// Every name that a search finds, in the order found, joined by blanks.
std::string search(const char *filespec, int attributes)
{
    dos_find_data block;
    dos_set_dta(&block);
    std::string out;
    int r = dos_find_first(filespec, attributes);
    while (r == 0) {
        if (!out.empty())
            out += ' ';
        out += block.name;
        r = dos_find_next();
    }
    if (r != -DOS_ERR_NO_MORE_FILES)
        out += "<" + std::to_string(-r) + ">";
    return out;
}

TEST_F(FakeDos, WildcardsMatchTheElevenCharacterForms)
{
    for (const char *name : {"C:\\A.C", "C:\\AB.C", "C:\\ABC", "C:\\ABC.H",
                             "C:\\B.TXT", "C:\\READ.ME", "C:\\ABCDEFGH.XYZ"})
        fake_add_file(name, "x");
    struct {
        const char *filespec;
        const char *found;
    } cases[] = {
        {"C:\\*.*", "A.C AB.C ABC ABC.H ABCDEFGH.XYZ B.TXT READ.ME"},
        {"C:\\*.C", "A.C AB.C"},
        {"C:\\?.C", "A.C"},               // '?' matches the blank of "A       "
        {"C:\\??.C", "A.C AB.C"},
        {"C:\\A*.*", "A.C AB.C ABC ABC.H ABCDEFGH.XYZ"},
        {"C:\\A*", "ABC"},                // no extension: only the blank one
        {"C:\\ABC.*", "ABC ABC.H"},
        {"C:\\abc.h", "ABC.H"},           // case is ignored
        {"C:\\ABC     .H  ", "ABC.H"},    // blanks are 8.3 fill
        {"C:\\*B*.C", "A.C AB.C"},        // '*' fills its field: the B after it is lost
        {"C:\\?B*.C", "AB.C"},
        {"C:\\ABCDEFGHIJ.XYZW", "ABCDEFGH.XYZ"},  // fields cut to their widths
        {"C:\\*.TX", ""},
        {"C:\\NOWHERE\\*.*", "<2>"},
        {"C:\\..\\*.*", "<3>"},
        {"D:*.*", "<15>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(search(c.filespec, 0x21), c.found) << c.filespec;
}

TEST_F(FakeDos, SearchMaskHidesHiddenSystemAndDirectories)
{
    fake_add_file("C:\\PLAIN", "1");
    fake_add_file("C:\\RO", "1", 0x5A21, 0x6000, 0x21);
    fake_add_file("C:\\HID", "1", 0x5A21, 0x6000, 0x22);
    fake_add_file("C:\\SYS", "1", 0x5A21, 0x6000, 0x24);
    fake_mkdir("C:\\DIR");
    EXPECT_EQ(search("C:\\*.*", 0x21), "PLAIN RO");
    EXPECT_EQ(search("C:\\*.*", 0x00), "PLAIN RO");
    EXPECT_EQ(search("C:\\*.*", 0x10), "DIR PLAIN RO");
    EXPECT_EQ(search("C:\\*.*", 0x16), "DIR HID PLAIN RO SYS");
}

TEST_F(FakeDos, SearchReportsSizeDateTimeAndAttribute)
{
    fake_add_file("C:\\SRC\\FOO.C", std::string(1500, 'a'), 0x1234, 0x5678, 0x21);
    dos_find_data block;
    dos_set_dta(&block);
    ASSERT_EQ(dos_find_first("C:\\SRC\\*.*", 0x21), 0);
    EXPECT_STREQ(block.name, "FOO.C");
    EXPECT_EQ(block.size, 1500);
    EXPECT_EQ(block.date, 0x1234);
    EXPECT_EQ(block.time, 0x5678);
    EXPECT_EQ(block.attribute, 0x21);
    EXPECT_EQ(dos_find_next(), -DOS_ERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_next(), -DOS_ERR_NO_MORE_FILES);
}

TEST_F(FakeDos, PathsResolveAgainstEachDrivesCurrentDirectory)
{
    fake_add_drive('E');
    fake_add_file("C:\\SRC\\SUB\\X.C", "c");
    fake_add_file("E:\\DOC\\Y.TXT", "e");
    fake_set_current_dir('C', "SRC");
    fake_set_current_dir('E', "DOC");
    EXPECT_EQ(search("SUB\\*.*", 0x21), "X.C");
    EXPECT_EQ(search("sub/x.c", 0x21), "X.C");
    EXPECT_EQ(search(".\\SUB\\..\\SUB\\*.*", 0x21), "X.C");
    EXPECT_EQ(search("E:*.*", 0x21), "Y.TXT");
    EXPECT_EQ(search("E:..\\DOC\\*.*", 0x21), "Y.TXT");
    EXPECT_EQ(search("\\SRC\\SUB\\*.*", 0x21), "X.C");

    EXPECT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(fake_current_dir('C'), "SRC\\SUB");
    EXPECT_EQ(dos_chdir("..\\.."), 0);
    EXPECT_EQ(fake_current_dir('C'), "");
    EXPECT_EQ(dos_chdir(".."), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("NOWHERE"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("\\SRC\\SUB\\X.C"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_chdir("D:\\"), -DOS_ERR_INVALID_DRIVE);   // below E, no medium
    EXPECT_EQ(dos_chdir("E:\\"), 0);
    EXPECT_EQ(fake_current_dir('E'), "");
    EXPECT_EQ(fake_current_dir('C'), "");

    char area[64];
    ASSERT_EQ(dos_chdir("C:\\SRC\\SUB"), 0);
    ASSERT_EQ(dos_get_current_dir(3, area), 0);
    EXPECT_STREQ(area, "SRC\\SUB");
    ASSERT_EQ(dos_get_current_dir(4, area), 0);   // no medium: its root
    EXPECT_STREQ(area, "");
    EXPECT_EQ(dos_get_current_dir(6, area), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_select_drive(2), 5);
    EXPECT_EQ(dos_get_drive(), 2);
}

TEST_F(FakeDos, CurrentDirectoryNeverPassesSixtyThreeCharacters)
{
    // Seven levels of eight letters and a separator each: 62 characters.
    std::string path = "C:";
    for (int i = 0; i < 7; i++)
        path += "\\DIRNAME" + std::to_string(i);
    fake_mkdir((path + "\\ABCDEFGH").c_str());
    EXPECT_EQ(dos_chdir(path.c_str()), 0);
    EXPECT_EQ(fake_current_dir('C').size(), 62u);
    EXPECT_EQ(dos_chdir("ABCDEFGH"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(fake_current_dir('C').size(), 62u);
}

TEST_F(FakeDos, RenameNeverReplaces)
{
    fake_add_drive('D');
    fake_add_file("C:\\A.TXT", "a");
    fake_add_file("C:\\B.TXT", "b");
    fake_add_file("C:\\SUB\\C.TXT", "c");
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "c:\\a.txt"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\SUB"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\PRN"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "D:\\A.TXT"), -DOS_ERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_rename("C:\\NONE.TXT", "C:\\N.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("C:\\NODIR\\A.TXT", "C:\\N.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\NODIR\\A.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(fake_listing(), "C:\\A.TXT\nC:\\B.TXT\nC:\\SUB\\C.TXT\n");
    EXPECT_EQ(fake_file_data("C:\\B.TXT"), "b");

    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\SUB\\NEW    .T  "), 0);
    EXPECT_EQ(fake_listing(), "C:\\B.TXT\nC:\\SUB\\C.TXT\nC:\\SUB\\NEW.T\n");
    EXPECT_EQ(fake_file_data("C:\\SUB\\NEW.T"), "a");
}

TEST_F(FakeDos, DeleteRefusesReadOnlyDirectoriesAndDevices)
{
    fake_add_file("C:\\RO.TXT", "r", 0x5A21, 0x6000, 0x21);
    fake_add_file("C:\\RW.TXT", "w");
    fake_mkdir("C:\\DIR");
    EXPECT_EQ(dos_delete("C:\\RO.TXT"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\DIR"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\NUL"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\NONE"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("C:\\NODIR\\RW.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_delete("C:\\RW.TXT"), 0);
    EXPECT_EQ(fake_listing(), "C:\\RO.TXT\n");
}

TEST_F(FakeDos, HandlesReadWriteCreateAndTimes)
{
    fake_add_file("C:\\IN.TXT", "hello world", 0x1111, 0x2222);
    int in = dos_open("C:\\IN.TXT", 0);
    ASSERT_GE(in, 5);
    char buffer[8];
    EXPECT_EQ(dos_read(in, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(dos_read(in, buffer, 8), 6);
    EXPECT_EQ(dos_read(in, buffer, 8), 0);
    EXPECT_EQ(dos_write(in, "x", 1), -DOS_ERR_ACCESS_DENIED);
    uint16_t time = 0, date = 0;
    EXPECT_EQ(dos_get_file_time(in, &time, &date), 0);
    EXPECT_EQ(date, 0x1111);
    EXPECT_EQ(time, 0x2222);

    int out = dos_create("C:\\OUT.TXT", 0);
    ASSERT_GE(out, 5);
    EXPECT_NE(out, in);
    EXPECT_EQ(fake_open_handles(), 2);
    EXPECT_EQ(dos_write(out, "abc", 3), 3);
    EXPECT_EQ(dos_write(out, "de", 2), 2);
    EXPECT_EQ(dos_set_file_time(out, time, date), 0);
    EXPECT_EQ(dos_commit_file(out), 0);
    EXPECT_EQ(dos_close(out), 0);
    EXPECT_EQ(dos_close(in), 0);
    EXPECT_EQ(dos_close(in), -DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(fake_open_handles(), 0);
    EXPECT_EQ(fake_file_data("C:\\OUT.TXT"), "abcde");
    EXPECT_EQ(fake_file_date("C:\\OUT.TXT"), 0x1111);
    EXPECT_EQ(fake_file_time("C:\\OUT.TXT"), 0x2222);
    EXPECT_EQ(fake_file_attributes("C:\\OUT.TXT"), 0x20);

    // A create empties what is there; a written file without a time set
    // carries the clock's time, not the one it had.
    out = dos_create("C:\\IN.TXT", 0);
    ASSERT_GE(out, 5);
    EXPECT_EQ(fake_file_data("C:\\IN.TXT"), "");
    EXPECT_EQ(dos_write(out, "z", 1), 1);
    dos_close(out);
    EXPECT_NE(fake_file_date("C:\\IN.TXT"), 0x1111);

    EXPECT_EQ(dos_open("C:\\NONE", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\NODIR\\X", 0), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_create("C:\\NODIR\\X", 0), -DOS_ERR_PATH_NOT_FOUND);
    fake_mkdir("C:\\DIR");
    EXPECT_EQ(dos_open("C:\\DIR", 0), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_create("C:\\DIR", 0), -DOS_ERR_ACCESS_DENIED);
    fake_add_file("C:\\RO", "keep", 0x5A21, 0x6000, 0x21);
    EXPECT_EQ(dos_create("C:\\RO", 0), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(fake_file_data("C:\\RO"), "keep");
}

TEST_F(FakeDos, FifteenFilesAtOnceAsUnderDos)
{
    fake_add_file("C:\\A", "a");
    int handles[15];
    for (int &h : handles) {
        h = dos_open("C:\\A", 0);
        EXPECT_GE(h, 5);
    }
    EXPECT_EQ(dos_open("C:\\A", 0), -4);
    EXPECT_EQ(fake_open_handles(), 15);
    dos_close(handles[3]);
    EXPECT_EQ(dos_open("C:\\A", 0), handles[3]);   // the lowest free one
}

TEST_F(FakeDos, DevicesNulAndPrinter)
{
    fake_mkdir("C:\\SUB");
    int nul = dos_create("C:\\SUB\\NUL.TXT", 0);
    ASSERT_GE(nul, 5);
    EXPECT_EQ(dos_write(nul, "gone", 4), 4);
    dos_close(nul);
    nul = dos_open("nul", 0);
    char c;
    EXPECT_EQ(dos_read(nul, &c, 1), 0);
    dos_close(nul);
    int prn = dos_create("LPT1", 0);
    EXPECT_EQ(dos_write(prn, "to paper", 8), 8);
    dos_close(prn);
    prn = dos_open("PRN", 0);
    EXPECT_EQ(dos_read(prn, &c, 1), -DOS_ERR_ACCESS_DENIED);
    dos_close(prn);
    dos_write(DOS_STDPRN, "!", 1);
    dos_printer_out('?');
    EXPECT_EQ(fake_printer(), "to paper!?");
    EXPECT_EQ(fake_listing(), "");
    EXPECT_EQ(search("C:\\SUB\\*.*", 0x37), "");
}

TEST_F(FakeDos, FreeSpaceAndDrives)
{
    fake_add_drive('E');
    fake_set_free_clusters('E', 10);
    unsigned spc = 0, clusters = 0, bps = 0;
    dos_free_space(5, &spc, &clusters, &bps);
    EXPECT_EQ(spc, 64u);
    EXPECT_EQ(clusters, 10u);
    EXPECT_EQ(bps, 512u);
    dos_free_space(4, &spc, &clusters, &bps);
    EXPECT_EQ(spc, 0xFFFFu);
    dos_free_space(9, &spc, &clusters, &bps);
    EXPECT_EQ(spc, 0xFFFFu);
    EXPECT_EQ(dos_get_drive(), 2);   // the first drive added
    EXPECT_EQ(dos_select_drive(dos_get_drive()), 5);
}

// The free bytes: the clusters' worth as 36h counts them (at most 65535),
// or a byte count set for the drive, which 36h tells in whole clusters.
TEST_F(FakeDos, FreeBytesFollowTheClustersOrTheSetCount)
{
    fake_add_drive('E');
    struct {
        unsigned clusters;       // 0: the bytes are set instead
        int64_t set_bytes;
        int64_t bytes;
        unsigned counted;        // the clusters 36h answers
    } cases[] = {
        {10, 0, 327680, 10},
        {65535, 0, 2147450880, 65535},
        {70000, 0, 2147450880, 65535},            // the 16-bit count caps
        {0, 79000000000LL, 79000000000LL, 65535},
        {0, 100000, 100000, 3},
        {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        if (c.clusters)
            fake_set_free_clusters('E', c.clusters);
        else
            fake_set_free_bytes('E', c.set_bytes);
        int64_t bytes = -1;
        EXPECT_EQ(dos_free_bytes(5, &bytes), 0);
        EXPECT_EQ(bytes, c.bytes) << c.clusters << " " << c.set_bytes;
        unsigned spc = 0, clusters = 0, bps = 0;
        dos_free_space(5, &spc, &clusters, &bps);
        EXPECT_EQ(clusters, c.counted) << c.clusters << " " << c.set_bytes;
    }
    int64_t bytes = -1;
    EXPECT_EQ(dos_free_bytes(4, &bytes), -DOS_ERR_INVALID_DRIVE);   // D: no medium
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(dos_free_bytes(9, &bytes), -DOS_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos_free_bytes(0, &bytes), 0);        // the default drive, C:
    EXPECT_EQ(bytes, 2048 * 32768);
}

// A size set for a file is what the directory gives, until the file is
// written or made again.
TEST_F(FakeDos, SetFileSizeIsTheDirectorysUntilTheFileChanges)
{
    fake_add_file("C:\\BIG.DAT", "abc");
    fake_set_file_size("C:\\BIG.DAT", 5LL << 30);
    dos_find_data block;
    dos_set_dta(&block);
    ASSERT_EQ(dos_find_first("C:\\BIG.DAT", 0x21), 0);
    EXPECT_EQ(block.size, 5LL << 30);
    EXPECT_EQ(fake_file_data("C:\\BIG.DAT"), "abc");    // the data stays
    int h = dos_open("C:\\BIG.DAT", 2);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "d", 1), 1);
    dos_close(h);
    ASSERT_EQ(dos_find_first("C:\\BIG.DAT", 0x21), 0);
    EXPECT_EQ(block.size, 3);
    fake_set_file_size("C:\\BIG.DAT", 4LL << 30);
    h = dos_create("C:\\BIG.DAT", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    ASSERT_EQ(dos_find_first("C:\\BIG.DAT", 0x21), 0);
    EXPECT_EQ(block.size, 0);
}

// Holes of a file marked sparse: whole blocks of zeros at multiples of
// FAKE_HOLE_BLOCK, skipped and passed to a paired copy in whole blocks
// only; a file not marked has none.
TEST_F(FakeDos, SparseFilesHaveHolesWhereTheirAlignedBlocksAreZero)
{
    const unsigned block = 2 * FAKE_HOLE_BLOCK;
    std::string data = std::string(3 * block, '\0') + "x" + std::string(5 * block, '\0');
    fake_add_file("C:\\PLAIN.DAT", data);
    fake_add_file("C:\\HOLES.DAT", data);
    fake_set_sparse("C:\\HOLES.DAT");
    int plain = dos_open("C:\\PLAIN.DAT", 0);
    EXPECT_EQ(dos_skip_hole(plain, block, 1 << 30), 0);
    dos_close(plain);

    int h = dos_open("C:\\HOLES.DAT", 0);
    EXPECT_EQ(dos_skip_hole(h, block, 2 * block + 1), 2 * block) << "at most most";
    EXPECT_EQ(dos_skip_hole(h, block, 1 << 30), block);
    EXPECT_EQ(dos_skip_hole(h, block, 1 << 30), 0) << "data";
    char buffer[block];
    EXPECT_EQ(dos_read(h, buffer, block), (int)block);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(dos_skip_hole(h, block, 1 << 30), 4 * block) << "to the last byte";
    EXPECT_EQ(dos_skip_hole(h, FAKE_HOLE_BLOCK + 1, 1 << 30), 0) << "not whole hole blocks";
    dos_close(h);

    // A pair passes holes alone, and the copy has holes of its own.
    int in = dos_open("C:\\HOLES.DAT", 0);
    int out = dos_create("C:\\COPY.DAT", 0);
    EXPECT_EQ(dos_copy_pass(in, out, block, 1 << 30), 0) << "no pair";
    ASSERT_EQ(dos_copy_source(in, out, 1), 0);
    EXPECT_EQ(dos_skip_hole(in, block, 1 << 30), 0) << "a handle of the pair";
    EXPECT_EQ(dos_copy_pass(in, out, block, 1 << 30), 3 * block);
    EXPECT_EQ(dos_copy_pass(in, out, block, 1 << 30), 0) << "data";
    EXPECT_EQ(dos_read(in, buffer, block), (int)block);
    EXPECT_EQ(dos_write(out, buffer, block), (int)block);
    EXPECT_EQ(dos_copy_pass(in, out, block, 1 << 30), 4 * block);
    EXPECT_EQ(dos_copy_pass(in, out, block, 1 << 30), 0) << "the last byte";
    EXPECT_EQ(dos_read(in, buffer, block), 1);
    EXPECT_EQ(dos_write(out, buffer, 1), 1);
    dos_close(in);
    dos_close(out);
    EXPECT_TRUE(fake_file_data("C:\\COPY.DAT") == data);
    int copy = dos_open("C:\\COPY.DAT", 0);
    EXPECT_EQ(dos_skip_hole(copy, block, 1 << 30), 3 * block);
    dos_close(copy);
}

// Holes read as zeros; dos_next_data walks them from any place, moving the
// place past the zeros, and a write drops them.
TEST_F(FakeDos, HolesAreToldOfUntilTheFileIsWritten)
{
    fake_add_file("C:\\SPARSE.DAT", std::string(100, 'x'));
    fake_set_holes("C:\\SPARSE.DAT", {{0, 10}, {40, 20}, {90, 50}});
    EXPECT_EQ(fake_file_data("C:\\SPARSE.DAT"),
              std::string(10, '\0') + std::string(30, 'x') + std::string(20, '\0') +
                  std::string(30, 'x') + std::string(10, '\0'));
    int h = dos_open("C:\\SPARSE.DAT", 0);
    ASSERT_GE(h, 0);
    struct step { int read_before; int64_t zeros, data; };
    const step steps[] = {
        {0, 10, 30},    // the hole at the start, then data
        {5, 0, 25},     // in data: what is left of it
        {25, 20, 30},   // at a hole
        {30, 10, 0},    // at the hole that reaches the end
    };
    char buffer[64];
    for (const step &s : steps) {
        if (s.read_before) {
            ASSERT_EQ(dos_read(h, buffer, (unsigned)s.read_before), s.read_before);
        }
        int64_t zeros = -1, data = -1;
        ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
        EXPECT_EQ(zeros, s.zeros) << "after " << s.read_before;
        EXPECT_EQ(data, s.data) << "after " << s.read_before;
    }
    EXPECT_EQ(dos_read(h, buffer, 1), 0);
    int64_t zeros = -1, data = -1;
    ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);    // at the end
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(data, INT64_MAX);
    dos_close(h);
    // Into the last hole: only zeros to the end.
    h = dos_open("C:\\SPARSE.DAT", 0);
    ASSERT_EQ(dos_read(h, buffer, 64), 64);
    ASSERT_EQ(dos_read(h, buffer, 28), 28);
    ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
    EXPECT_EQ(zeros, 8);
    EXPECT_EQ(data, 0);
    EXPECT_EQ(dos_read(h, buffer, 1), 0);
    dos_close(h);
    EXPECT_EQ(fake_bytes_read(), 5 + 25 + 30 + 64 + 28);

    h = dos_open("C:\\SPARSE.DAT", 2);
    ASSERT_EQ(dos_write(h, "y", 1), 1);
    dos_close(h);
    h = dos_open("C:\\SPARSE.DAT", 0);
    ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(data, INT64_MAX);
    dos_close(h);
    EXPECT_EQ(dos_next_data(h, &zeros, &data), -DOS_ERR_INVALID_HANDLE);
}

TEST_F(FakeDos, FailureSwitchesFailOnceAfterTheSkips)
{
    fake_add_file("C:\\A", "abcdef");
    fake_fail(FAKE_OPEN, 1, 4);
    int h = dos_open("C:\\A", 0);
    EXPECT_GE(h, 5);
    dos_close(h);
    EXPECT_EQ(dos_open("C:\\A", 0), -4);
    h = dos_open("C:\\A", 0);
    EXPECT_GE(h, 5);

    fake_fail(FAKE_READ);
    char buffer[8];
    EXPECT_EQ(dos_read(h, buffer, 8), -5);
    EXPECT_EQ(dos_read(h, buffer, 8), 6);
    dos_close(h);

    h = dos_create("C:\\B", 0);
    fake_fail(FAKE_SHORT_WRITE);
    EXPECT_EQ(dos_write(h, "12345678", 8), 4);
    EXPECT_EQ(dos_write(h, "12345678", 8), 8);
    fake_fail(FAKE_WRITE, 0, 29);
    EXPECT_EQ(dos_write(h, "x", 1), -29);
    // Console writes never trip the file switches.
    fake_fail(FAKE_WRITE);
    EXPECT_EQ(dos_write(DOS_STDOUT, "ok", 2), 2);
    EXPECT_EQ(dos_write(h, "x", 1), -5);
    fake_fail(FAKE_COMMIT);
    EXPECT_EQ(dos_commit_file(h), -5);
    EXPECT_EQ(dos_commit_file(h), 0);
    dos_close(h);
    EXPECT_EQ(fake_file_data("C:\\B"), "123412345678");

    fake_fail(FAKE_CREATE);
    EXPECT_EQ(dos_create("C:\\B", 0), -5);
    EXPECT_EQ(fake_file_data("C:\\B"), "123412345678");   // not emptied
    fake_fail(FAKE_DELETE);
    EXPECT_EQ(dos_delete("C:\\B"), -5);
    EXPECT_TRUE(fake_exists("C:\\B"));
    fake_fail(FAKE_RENAME);
    EXPECT_EQ(dos_rename("C:\\B", "C:\\C"), -5);
    EXPECT_TRUE(fake_exists("C:\\B"));
    fake_fail(FAKE_FIND, 1, 18);
    EXPECT_EQ(search("C:\\*.*", 0x21), "A");
    fake_fail(FAKE_ALLOC);
    EXPECT_EQ(dos_allocate(10), nullptr);
    void *p = dos_allocate(10);
    EXPECT_NE(p, nullptr);
    dos_release(p);
}

// A damaged write answers the whole count, as a good one does, and stores
// the block damaged; the next write follows on after what was stored.
TEST_F(FakeDos, BadWritesStoreTheBlockDamaged)
{
    struct Case {
        fake_op op;
        std::string stored;      // of "ABCDEF" then "gh"
    } cases[] = {
        {FAKE_BAD_WRITE, std::string("\x14" "BCDEFgh")},   // 'A' ^ 55h
        {FAKE_FLIP_BIT, "ABCEEFgh"},                       // 'D' ^ 1
        {FAKE_LOSE_BYTE, "BCDEFgh"},
        {FAKE_EXTRA_ZERO, std::string("\0ABCDEFgh", 9)},
        {FAKE_CUT_WRITE, "ABCgh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        int h = dos_create("C:\\B", 0);
        fake_fail(c.op);
        EXPECT_EQ(dos_write(h, "ABCDEF", 6), 6);
        EXPECT_EQ(dos_write(h, "gh", 2), 2);
        EXPECT_FALSE(fake_fail_pending(c.op));
        dos_close(h);
        EXPECT_EQ(c.stored, fake_file_data("C:\\B"));
    }
}

// The twin keeps the CRC of the file from its start, wherever the block
// falls in it, and still differs from what was written.
TEST_F(FakeDos, CrcTwinKeepsTheCrcAndChangesTheBytes)
{
    std::string first(100, '\0');
    for (size_t i = 0; i < first.size(); i++)
        first[i] = (char)(i * 37 + 11);
    for (int skip = 0; skip <= 1; skip++) {
        SCOPED_TRACE(skip);
        int h = dos_create("C:\\B", 0);
        fake_fail(FAKE_CRC_TWIN, skip);
        EXPECT_EQ(dos_write(h, first.data(), (unsigned)first.size()), 100);
        EXPECT_EQ(dos_write(h, "zyxwvu", 6), 6);
        dos_close(h);
        std::string want = first + "zyxwvu";
        std::string got = fake_file_data("C:\\B");
        ASSERT_EQ(want.size(), got.size());
        EXPECT_NE(want, got);
        EXPECT_EQ(crc_update((const unsigned char *)want.data(), (int)want.size(), 0),
                  crc_update((const unsigned char *)got.data(), (int)got.size(), 0));
    }
}

TEST_F(FakeDos, HeapCountsBytesAgainstTheLimit)
{
    fake_set_heap_limit(1000);
    void *a = dos_allocate(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dos_allocate(401), nullptr);
    void *b = dos_allocate(400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fake_heap_in_use(), 1000u);
    EXPECT_EQ(fake_blocks_in_use(), 2);
    dos_release(a);
    EXPECT_EQ(fake_heap_in_use(), 400u);
    // Blocks still held are released by the next reset.
    fake_reset();
    EXPECT_EQ(fake_heap_in_use(), 0u);
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

TEST_F(FakeDos, KeyModes)
{
    fake_type_ahead("a");
    fake_type_on_wait("b");
    fake_type_after_polls(2, "cd");
    EXPECT_EQ(fake_keys_left(), 4u);
    EXPECT_NE(dos_input_status(), 0);    // a is in the buffer
    EXPECT_EQ(dos_key_no_echo(), 'a');
    EXPECT_EQ(dos_input_status(), 0);    // b waits for a key read
    EXPECT_EQ(dos_input_status(), 0);
    EXPECT_EQ(dos_key_no_echo(), 'b');
    EXPECT_EQ(dos_input_status(), 0);    // c after two empty polls
    EXPECT_EQ(dos_input_status(), 0);
    EXPECT_NE(dos_input_status(), 0);
    EXPECT_NE(dos_input_status(), 0);    // polling does not take it
    EXPECT_EQ(dos_key_no_echo(), 'c');
    EXPECT_NE(dos_input_status(), 0);    // d came with c
    EXPECT_EQ(dos_key_no_echo(), 'd');
    EXPECT_EQ(fake_keys_left(), 0u);
    EXPECT_EQ(dos_input_status(), 0);
}

TEST_F(FakeDos, AKeyReadTakesKeysTypedAfterPollsAtOnce)
{
    fake_type_after_polls(5, "x");
    EXPECT_EQ(dos_key_no_echo(), 'x');
}

TEST_F(FakeDos, EndOfInputAndCtrlCEndTheProgram)
{
    EXPECT_EQ(fake_call([] { dos_key_no_echo(); }), 130);
    EXPECT_EQ(fake_console(), "");

    fake_type_ahead("\x03");
    EXPECT_EQ(fake_call([] { dos_key_no_echo(); }), 130);
    EXPECT_EQ(fake_console(), "^C\r\n");

    fake_clear_output();
    fake_type_ahead("ab\x03");
    EXPECT_EQ(fake_call([] {
                  char line[10] = {8};
                  dos_line_input(line);
              }),
              130);
    EXPECT_EQ(fake_console(), "ab^C\r\n");

    fake_clear_output();
    fake_type_ahead("\x03");
    EXPECT_EQ(fake_call([] { dos_input_status(); }), 130);
    EXPECT_EQ(fake_console(), "^C\r\n");

    EXPECT_EQ(fake_call([] { dos_exit(7); }), 7);
    EXPECT_EQ(fake_call([] {}), -1);
    // Nested guards: the inner exit ends only the inner call.
    int inner = 0;
    EXPECT_EQ(fake_call([&inner] {
                  inner = fake_call([] { dos_exit(3); });
                  dos_exit(4);
              }),
              4);
    EXPECT_EQ(inner, 3);
}

TEST_F(FakeDos, LineInputEchoesToTheConsole)
{
    fake_type_on_wait("ab\bc\r");
    char line[10] = {8};
    dos_line_input(line);
    EXPECT_EQ(line[1], 2);
    EXPECT_EQ(std::string(line + 2, 3), "ac\r");
    EXPECT_EQ(fake_console(), "ab\b \bc\r");
}

TEST_F(FakeDos, SameFile)
{
    fake_add_file("C:\\SRC\\A.C", "a");
    fake_add_file("C:\\SRC\\B.C", "b");
    fake_set_current_dir('C', "SRC");
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "a.c"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "..\\SRC\\.\\A     .C"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "C:\\SRC\\B.C"), 0);
    EXPECT_EQ(dos_same_file("C:\\SRC\\", "C:\\SRC"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\NONE", "C:\\SRC\\NONE"), 0);
}

TEST_F(FakeDos, RunPassesTheCommandLine)
{
    fake_add_file("C:\\A.TXT", "a");
    // Split at blanks, options in order, the first positional argument as
    // the file specification; the invalid one ends the run before any key.
    EXPECT_EQ(fake_run_line("  -p -p  --d Q: ignored "), 1);
    EXPECT_EQ(fake_console(), "File name string 'Q:*.*' is not a valid file string\n\r");
    EXPECT_EQ(sort_order, 'D');
    EXPECT_EQ(path_display, 1);

    fake_reset();
    fake_add_drive('C');
    const char *args[] = {"-?", "X:*.*"};
    EXPECT_EQ(fake_run(args, 2), 1);
    EXPECT_EQ(menu_display, 0);
    EXPECT_EQ(fake_console(), "File name string 'X:*.*' is not a valid file string\n\r");
}

TEST_F(FakeDos, EndOfInputEndsARun)
{
    fake_add_file("C:\\A.TXT", "a");
    EXPECT_EQ(fake_run_line(""), 130);
    EXPECT_NE(fake_console().find("  1. C:A       .TXT "), std::string::npos);
}

TEST_F(FakeDos, ResetPutsTheProgramBackToAFreshStart)
{
    fake_add_file("C:\\A.TXT", "a");
    fake_type_on_wait("t");   // tag the entry, then the input ends
    EXPECT_EQ(fake_run_line("-p -z -s -?"), 130);
    EXPECT_EQ(entry_count, 1);
    EXPECT_GT(fake_blocks_in_use(), 0);
    printer_echo = 1;
    printer_armed = 1;
    console_output = 0;
    dos_version = 1;
    batch_length = 7;
    int prompts = 0;
    fake_on_prompt([&prompts] { prompts++; });
    loop_cursor = 3;
    last_command = 'q';
    direction = 'b';

    fake_reset();
    EXPECT_EQ(fake_blocks_in_use(), 0);
    EXPECT_EQ(entry_count, 0);
    EXPECT_EQ(entry_table[0], nullptr);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(tagged_k, 0);
    EXPECT_EQ(printer_echo, 0);
    EXPECT_EQ(printer_armed, 0);
    EXPECT_EQ(console_output, 1);
    EXPECT_EQ(menu_display, 1);
    EXPECT_EQ(path_display, 1);
    EXPECT_EQ(ctrlz_processing, 1);
    EXPECT_EQ(sort_order, 'n');
    EXPECT_EQ(dos_version, 5);
    EXPECT_EQ(batch_length, 0);
    EXPECT_EQ(loop_cursor, 0);
    EXPECT_EQ(last_command, ' ');
    EXPECT_EQ(direction, 'f');
    EXPECT_STREQ(current_path, "");
    EXPECT_EQ(fake_listing(), "");
    EXPECT_EQ(fake_keys_left(), 0u);
    EXPECT_EQ(fake_console(), "");
    // The prompt hook is gone with the rest.
    fake_add_drive('C');
    fake_add_file("C:\\A.TXT", "a");
    EXPECT_EQ(fake_run_line(""), 130);
    EXPECT_EQ(prompts, 0);
}

// The prompt hook runs at the loop's prompt and after a prefix, once for
// every key the loop handles and once before the first, and not at the
// settings menu's prompt or a question's.
TEST_F(FakeDos, PromptHookRunsWhereTheLoopWaitsForAKey)
{
    fake_add_file("C:\\A.TXT", "a");
    std::string seen;          // last_command at each call
    fake_on_prompt([&seen] { seen += last_command; });
    // '-', a key it refuses, '@', the settings menu (a toggle, then back),
    // D answered N, ctrl/Q, X.
    fake_type_on_wait("-z@=mqdn\x11x");
    EXPECT_EQ(fake_run_line(""), 0);
    EXPECT_EQ(seen, " --@=d\x11");
    EXPECT_EQ(fake_keys_left(), 0u);
    EXPECT_TRUE(fake_exists("C:\\A.TXT"));

    // The last key's check comes at the wait that finds no more keys.
    fake_reset();
    fake_add_drive('C');
    fake_add_file("C:\\A.TXT", "a");
    fake_add_file("C:\\B.TXT", "b");
    seen.clear();
    std::vector<int16_t> cursors;
    fake_on_prompt([&cursors] { cursors.push_back(loop_cursor); });
    fake_type_on_wait(" ");
    EXPECT_EQ(fake_run_line(""), 130);
    EXPECT_EQ(cursors, (std::vector<int16_t>{0, 1}));
}

} // namespace

// The progress switches: off and a still clock after a reset, the clock
// moved by file reads alone, and the console shown as of its last flush.
TEST_F(FakeDos, ProgressClockAndShownConsole)
{
    EXPECT_EQ(dos_progress_wanted(), 0);
    fake_set_progress_wanted(1);
    EXPECT_EQ(dos_progress_wanted(), 1);
    unsigned long long start = dos_clock_ms();
    EXPECT_EQ(dos_clock_ms(), start);
    fake_advance_clock(2000);
    EXPECT_EQ(dos_clock_ms(), start + 2000);

    fake_add_file("C:\\A.TXT", std::string(30000, 'a'));
    fake_clock_per_read(250);
    int h = dos_open("C:\\A.TXT", 0);
    ASSERT_GE(h, 0);
    char buffer[20480];
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 20480);
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 9520);
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(dos_clock_ms(), start + 2750);
    dos_write(DOS_STDOUT, "ab", 2);
    EXPECT_EQ(dos_write(h, "x", 1), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_clock_ms(), start + 2750);   // only reads move it
    dos_close(h);

    EXPECT_EQ(fake_console_shown(), "");
    dos_console_flush();
    dos_write(DOS_STDOUT, "cd", 2);
    EXPECT_EQ(fake_console_shown(), "ab");
    EXPECT_EQ(dos_input_status(), 0);      // a poll sends the console too
    EXPECT_EQ(fake_console_shown(), "abcd");

    fake_reset();
    EXPECT_EQ(dos_progress_wanted(), 0);
    EXPECT_EQ(dos_clock_ms(), start);
    EXPECT_EQ(fake_console_shown(), "");
}
