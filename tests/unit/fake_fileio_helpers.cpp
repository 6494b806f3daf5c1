// The silent file helpers over the DOS services: -1 for every failure,
// wildcard names refused before DOS sees them, dates and times passed in
// the helpers' own order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dosio/dosio.h"
#include "fake/fake_dos.h"

namespace {

using std::string;

// Runs the file helpers against a fake DOS and checks two things for each call: the answer the
// helper gives and the state the fake holds afterwards. The fixture resets that shared state
// before each test, so every test starts from drive C and one ten-byte file. A failure armed with
// fake_fail hits a following call of its kind, so it is armed directly before the call it is meant
// for.
class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_add_file("C:\\SRC\\IN.TXT", "0123456789", 0x5A21, 0x6000);
    }
};

TEST_F(FileHelpers, WildcardNamesAreRefusedForEveryMode)
{
    // A mode with w would create a file, so the listing is compared before and after to show that
    // the refusal left nothing on the disk.
    const string before = fake_listing();
    for (const char *name : {"C:\\SRC\\*.TXT", "C:\\SRC\\IN.?XT", "C:\\SRC\\?", "*"}) {
        for (const char *mode : {"r", "w", "W", "rb", "wb"}) {
            EXPECT_EQ(open_file(name, mode), -1) << name << " " << mode;
        }
    }
    EXPECT_EQ(fake_listing(), before);
    EXPECT_EQ(fake_open_handles(), 0);
}

TEST_F(FileHelpers, ModeWithWCreatesAndEmpties)
{
    for (const char *mode : {"w", "W", "wb", "rw"}) {
        // The old contents are put back for each mode; otherwise later rounds would find a file
        // that the first round had already emptied.
        fake_add_file("C:\\SRC\\OUT.TXT", "old contents");
        int h = open_file("C:\\SRC\\OUT.TXT", mode);
        // DOS gives every program handles 0 to 4 as standard devices, so 5 is the lowest handle a
        // newly opened file can get.
        ASSERT_GE(h, 5) << mode;
        EXPECT_EQ(fake_file_data("C:\\SRC\\OUT.TXT"), "") << mode;
        close_file(h);
    }
    int h = open_file("C:\\SRC\\NEW.TXT", "w");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "abc", 3), 3);
    close_file(h);
    EXPECT_EQ(fake_file_data("C:\\SRC\\NEW.TXT"), "abc");
    EXPECT_EQ(fake_file_attributes("C:\\SRC\\NEW.TXT"), 0x20);
    EXPECT_EQ(fake_open_handles(), 0);
}

TEST_F(FileHelpers, OtherModesOpenForReading)
{
    int h = open_file("C:\\SRC\\IN.TXT", "r");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "x", 1), -1);   // read-only handle
    char buffer[16];
    EXPECT_EQ(read_file(h, buffer, 4), 4);
    // Four of the ten bytes are gone, so asking for 16 gives the last 6. A short read is a
    // success, and 0 then marks the end of the file.
    EXPECT_EQ(read_file(h, buffer, 16), 6);
    EXPECT_EQ(string(buffer, 6), "456789");
    EXPECT_EQ(read_file(h, buffer, 16), 0);
    close_file(h);
    EXPECT_EQ(fake_file_data("C:\\SRC\\IN.TXT"), "0123456789");
}

TEST_F(FileHelpers, OpenFailuresAnswerMinusOne)
{
    EXPECT_EQ(open_file("C:\\SRC\\NONE", "r"), -1);
    EXPECT_EQ(open_file("C:\\NODIR\\X", "r"), -1);
    EXPECT_EQ(open_file("C:\\NODIR\\X", "w"), -1);
    EXPECT_EQ(open_file("C:\\SRC", "r"), -1);
    EXPECT_EQ(open_file("Q:\\X", "r"), -1);
    fake_fail(FAKE_OPEN, 0, 4);
    // The file exists and opens in other tests, so -1 here comes from the armed failure.
    EXPECT_EQ(open_file("C:\\SRC\\IN.TXT", "r"), -1);
    fake_fail(FAKE_CREATE);
    EXPECT_EQ(open_file("C:\\SRC\\OUT", "w"), -1);
    EXPECT_FALSE(fake_exists("C:\\SRC\\OUT"));
}

TEST_F(FileHelpers, ReadAndWriteFailures)
{
    int in = open_file("C:\\SRC\\IN.TXT", "r");
    int out = open_file("C:\\SRC\\OUT.TXT", "w");
    char buffer[16];
    fake_fail(FAKE_READ);
    EXPECT_EQ(read_file(in, buffer, 16), -1);
    EXPECT_EQ(read_file(99, buffer, 16), -1);
    fake_fail(FAKE_WRITE);
    EXPECT_EQ(write_file(out, "abcd", 4), -1);
    // A short write (full disk) is a failure too, not a smaller success.
    fake_fail(FAKE_SHORT_WRITE);
    EXPECT_EQ(write_file(out, "abcd", 4), -1);
    EXPECT_EQ(write_file(out, "ef", 2), 2);
    // Zero bytes written equals zero requested, so this must not be mistaken for a short write.
    EXPECT_EQ(write_file(out, "", 0), 0);
    EXPECT_EQ(write_file(99, "x", 1), -1);
    close_file(in);
    close_file(out);
    // The short write answered -1 but still left ab in the file, and ef follows it. The write that
    // failed outright left nothing.
    EXPECT_EQ(fake_file_data("C:\\SRC\\OUT.TXT"), "abef");
}

TEST_F(FileHelpers, TimesPassInTheHelpersOrder)
{
    // Date and time get different values so that a swap of the two would show.
    fake_add_file("C:\\SRC\\T", "t", 0x1357, 0x2468);
    int in = open_file("C:\\SRC\\T", "r");
    uint16_t date = 0, time = 0;
    get_file_time(in, &date, &time);
    EXPECT_EQ(date, 0x1357);
    EXPECT_EQ(time, 0x2468);

    int out = open_file("C:\\SRC\\COPY", "w");
    write_file(out, "t", 1);
    // The stamp is set through the open handle, so it must come before close_file, and after the
    // write so that the write cannot replace it.
    set_file_time(out, date, time);
    close_file(out);
    close_file(in);
    EXPECT_EQ(fake_file_date("C:\\SRC\\COPY"), 0x1357);
    EXPECT_EQ(fake_file_time("C:\\SRC\\COPY"), 0x2468);

    // A bad handle reads as zero words, not as stale ones.
    date = 0xFFFF;
    time = 0xFFFF;
    get_file_time(99, &date, &time);
    EXPECT_EQ(date, 0);
    EXPECT_EQ(time, 0);
}

TEST_F(FileHelpers, CommitDeleteRename)
{
    int out = open_file("C:\\SRC\\OUT", "w");
    EXPECT_EQ(commit_file(out), 0);
    fake_fail(FAKE_COMMIT);
    EXPECT_EQ(commit_file(out), -1);
    EXPECT_EQ(commit_file(99), -1);
    close_file(out);

    EXPECT_EQ(rename_file("C:\\SRC\\OUT", "C:\\SRC\\IN.TXT"), -1);   // never replaces
    // This success also shows that the refused rename left the source in place.
    EXPECT_EQ(rename_file("C:\\SRC\\OUT", "C:\\SRC\\MOVED"), 0);
    EXPECT_EQ(rename_file("C:\\SRC\\OUT", "C:\\SRC\\AGAIN"), -1);
    EXPECT_EQ(delete_file("C:\\SRC\\MOVED"), 0);
    EXPECT_EQ(delete_file("C:\\SRC\\MOVED"), -1);
    // Attribute 0x21 includes the DOS read-only bit, which makes the delete fail.
    fake_add_file("C:\\SRC\\RO", "r", 0x5A21, 0x6000, 0x21);
    EXPECT_EQ(delete_file("C:\\SRC\\RO"), -1);
    EXPECT_EQ(fake_listing(), "C:\\SRC\\IN.TXT\nC:\\SRC\\RO\n");
}

TEST_F(FileHelpers, CurrentDirectoryAsAFullPath)
{
    fake_add_drive('E');
    fake_mkdir("C:\\SRC\\SUB");
    // 67 bytes hold the longest answer: 3 for the drive and root, 63 for the path and 1 for the
    // NUL.
    char buffer[67];
    // Drives count from 1 here, so 3 is C, 4 is D and 8 is H.
    get_current_dir(3, buffer);
    EXPECT_STREQ(buffer, "C:\\");
    fake_set_current_dir('C', "SRC\\SUB");
    get_current_dir(3, buffer);
    EXPECT_STREQ(buffer, "C:\\SRC\\SUB");
    get_current_dir(4, buffer);   // no medium: the root
    EXPECT_STREQ(buffer, "D:\\");
    get_current_dir(8, buffer);   // no such drive: the root as well
    EXPECT_STREQ(buffer, "H:\\");
}

TEST_F(FileHelpers, CurrentDirectoryOfSixtyThreeCharactersFits)
{
    // Six levels of eight letters and one of nine: 63 with the separators.
    string path = "C:";
    string below;
    for (int i = 0; i < 6; i++) {
        path += "\\DIRNAME" + std::to_string(i);
        // DOS keeps the current directory without a leading separator, so the first level is added
        // bare.
        below += (i ? "\\DIRNAME" : "DIRNAME") + std::to_string(i);
    }
    path += "\\ABCDEFG.X";
    below += "\\ABCDEFG.X";
    ASSERT_EQ(below.size(), 63u);
    fake_mkdir(path.c_str());
    fake_set_current_dir('C', below.c_str());
    char buffer[68];
    std::memset(buffer, 'Z', sizeof buffer);
    get_current_dir(3, buffer);
    EXPECT_EQ(string(buffer), "C:\\" + below);
    // The text and its NUL fill bytes 0 to 66, so byte 67 must still hold the Z from the memset.
    EXPECT_EQ(buffer[67], 'Z');
}

TEST_F(FileHelpers, DosVersion)
{
    // Only the major number comes back, and 0 is reported as 1 because DOS before 2.0 answers the
    // version call with 0.
    struct {
        int major, minor, seen;
    } cases[] = {
        {5, 0, 5}, {2, 11, 2}, {3, 30, 3}, {1, 25, 1}, {0, 0, 1}, {10, 0, 10},
    };
    for (const auto &c : cases) {
        fake_set_version(c.major, c.minor);
        EXPECT_EQ(get_dos_version(), c.seen) << c.major << "." << c.minor;
    }
}

TEST_F(FileHelpers, DriveCountKeepsTheDefaultDrive)
{
    fake_add_drive('E');
    // Two drives were added, yet the answer is 5: the letters A to E are counted, gaps included.
    EXPECT_EQ(get_drive_count(), 5);
    // This call counts from 0, so 2 is C, the drive that get_current_dir knows as 3.
    EXPECT_EQ(dos_get_drive(), 2);
}

} // namespace
