// The copy engine on the fake DOS: what reaches the disk, what the user
// reads, and what is left after every kind of failure.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

const char *const SRC = "C:\\SRC\\FOO     .C  ";
const char *const DST = "C:\\DST\\FOO     .C  ";

std::string question(const std::string &dst, const char *when, long size)
{
    return lfcr("\a\nOutput file ") + pad(dst, 18) + " (" + when + " " +
           std::to_string(size) + " bytes" + lfcr(") exists.\n") +
           "Delete (Y/N) --> ";
}

class CopyEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        blocks_before = fake_blocks_in_use();
    }

    void TearDown() override
    {
        // Every handle closed and the buffer given back, on every path.
        EXPECT_EQ(0, fake_open_handles());
        EXPECT_EQ(blocks_before, fake_blocks_in_use());
    }

    int copy(int ask, int verify, const std::string &keys = "",
             const char *src = SRC, const char *dst = DST)
    {
        return run([&] { return copy_file(src, dst, ask, verify); }, keys);
    }

    int blocks_before = 0;
};

}  // namespace

TEST_F(CopyEngine, CopiesBytesDateAndTime)
{
    // Block boundaries: empty, one byte short of, exactly, and past one
    // buffer, and several buffers.
    const size_t sizes[] = {0, 1, 20479, 20480, 20481, 3 * 20480 + 7};
    for (size_t size : sizes) {
        for (int verify = 0; verify <= 1; verify++) {
            SCOPED_TRACE(testing::Message() << size << " bytes, verify " << verify);
            fresh_machine();
            std::string data = pattern_bytes(size, (unsigned)size);
            fake_add_file("C:\\SRC\\FOO.C", data, 0x4B3C, 0x7A1E);
            EXPECT_EQ(1, copy(0, verify));
            EXPECT_EQ(data, fake_file_data("C:\\DST\\FOO.C"));
            EXPECT_EQ(0x4B3C, fake_file_date("C:\\DST\\FOO.C"));
            EXPECT_EQ(0x7A1E, fake_file_time("C:\\DST\\FOO.C"));
            EXPECT_EQ(data, fake_file_data("C:\\SRC\\FOO.C"));
            std::string done = verify ? " Verifying  Done\n" : "  Done\n";
            EXPECT_EQ(progress(SRC, DST) + lfcr(done), fake_console());
        }
    }
}

TEST_F(CopyEngine, LongPathsPutTheArrowOnItsOwnLine)
{
    fake_mkdir("C:\\DST\\LONGER");
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    const char *dst = "C:\\DST\\LONGER\\FOO     .C  ";   // 26 characters
    EXPECT_EQ(1, copy(0, 0, "", SRC, dst));
    EXPECT_EQ("Copying " + pad(SRC, 22) + lfcr("\n     -> ") + dst + " : " + lfcr("  Done\n"),
              fake_console());
    EXPECT_EQ("abc", fake_file_data("C:\\DST\\LONGER\\FOO.C"));
}

// A source path of more than 22 characters moves the arrow to its own line
// even when the destination is short.
TEST_F(CopyEngine, LongSourcePathPutsTheArrowOnItsOwnLine)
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
TEST_F(CopyEngine, PathsOfTwentyTwoKeepTheArrowOnTheLine)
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

TEST_F(CopyEngine, OverwriteQuestion)
{
    struct Case {
        std::string keys;
        int result;
        const char *answer;
        bool replaced;
    } cases[] = {
        {"y", 1, "Yes\n", true},
        {"n", 1, "No - copy omitted\n", false},
        {"a", 0, "ABORT  <== Aborting copy\n", false},
        {"qY", 1, "\aYes\n", true},           // other keys only ring the bell
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", "new contents");
        fake_add_file("C:\\DST\\FOO.C", "old!", 0x5A3F, 0x7B40);   // 31-Jan-2025 15:26
        EXPECT_EQ(c.result, copy(1, 0, c.keys));
        std::string expected = question(DST, "31-Jan-2025 15:26", 4) + lfcr(c.answer);
        if (c.replaced)
            expected += progress(SRC, DST) + lfcr("  Done\n");
        EXPECT_EQ(expected, fake_console());
        EXPECT_EQ(c.replaced ? "new contents" : "old!", fake_file_data("C:\\DST\\FOO.C"));
        EXPECT_EQ(0u, fake_keys_left());
    }
}

TEST_F(CopyEngine, NoQuestionWithoutAnExistingFileOrWithoutAsking)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    EXPECT_EQ(1, copy(1, 0));
    EXPECT_EQ(progress(SRC, DST) + lfcr("  Done\n"), fake_console());

    // M replaces silently.
    fake_add_file("C:\\SRC\\FOO.C", "replacement");
    EXPECT_EQ(1, copy(0, 0));
    EXPECT_EQ(progress(SRC, DST) + lfcr("  Done\n"), fake_console());
    EXPECT_EQ("replacement", fake_file_data("C:\\DST\\FOO.C"));
}

TEST_F(CopyEngine, QuestionShowsSizeZeroForAnEmptyFile)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    fake_add_file("C:\\DST\\FOO.C", "");
    EXPECT_EQ(1, copy(1, 0, "n"));
    EXPECT_EQ(question(DST, "01-Jan-2025 12:00", 0) + lfcr("No - copy omitted\n"),
              fake_console());
}

// The old file's size as the directory gives it, whole, however large.
TEST_F(CopyEngine, QuestionShowsTheTrueSizeOfALargeFile)
{
    for (long long size : {1500LL << 20, 2LL << 30, 4LL << 30, 5LL << 30}) {
        SCOPED_TRACE(size);
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", "abc");
        fake_add_file("C:\\DST\\FOO.C", "old");
        fake_set_file_size("C:\\DST\\FOO.C", size);
        EXPECT_EQ(1, copy(1, 0, "n"));
        EXPECT_EQ(question(DST, "01-Jan-2025 12:00", (long)size) + lfcr("No - copy omitted\n"),
                  fake_console());
    }
}

// An old file that opens but that the directory search does not find is
// still asked about, with a size of 0.
TEST_F(CopyEngine, QuestionShowsZeroWhenTheSearchFindsNothing)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "twelve bytes", 0x5A3F, 0x7B40);
    // The first search asks whether the destination is hidden; the
    // question's own search is the one that fails.
    fake_fail(FAKE_FIND, 1);
    const char *src = "C:\\SRC\\FOO     .C  ";
    const char *dst = "C:\\DST\\FOO     .C  ";
    EXPECT_EQ(1, run([&] { return copy_file(src, dst, 1, 0); }, "n"));
    EXPECT_EQ(lfcr("\a\nOutput file ") + dst + " (31-Jan-2025 15:26 0 bytes" +
                  lfcr(") exists.\n") + "Delete (Y/N) --> " + lfcr("No - copy omitted\n"),
              fake_console());
    EXPECT_EQ("twelve bytes", fake_file_data("C:\\DST\\FOO.C"));
}

TEST_F(CopyEngine, SourceGoneSinceTheCatalogueWasRead)
{
    fake_add_file("C:\\DST\\FOO.C", "keep");
    EXPECT_EQ(0, copy(1, 0));
    EXPECT_EQ(lfcr(std::string("Error opening input file '") + SRC + "'\n\n"), fake_console());
    EXPECT_EQ("keep", fake_file_data("C:\\DST\\FOO.C"));
}

TEST_F(CopyEngine, DestinationDirectoryMissing)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    std::string before = fake_listing();
    const char *dst = "C:\\NONE\\FOO     .C  ";
    EXPECT_EQ(0, copy(1, 0, "", SRC, dst));
    EXPECT_EQ(lfcr(std::string("Error opening output file '") + dst + "'\n\n"), fake_console());
    EXPECT_EQ(before, fake_listing());
}

TEST_F(CopyEngine, DestinationCannotBeCreated)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    std::string before = fake_listing();
    fake_fail(FAKE_CREATE, 0, 5);   // a read-only directory
    EXPECT_EQ(0, copy(0, 0));
    EXPECT_EQ(lfcr(std::string("Error opening output file '") + DST + "'\n\n"), fake_console());
    EXPECT_EQ(before, fake_listing());
}

TEST_F(CopyEngine, ReadOnlyDestinationIsLeftAlone)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "protected", source_date, source_time, 0x21);
    EXPECT_EQ(0, copy(1, 0, "y"));
    EXPECT_EQ(question(DST, "01-Jan-2025 12:00", 9) + lfcr("Yes\n") +
                  lfcr(std::string("Error opening output file '") + DST + "'\n\n"),
              fake_console());
    EXPECT_EQ("protected", fake_file_data("C:\\DST\\FOO.C"));
    // Without the question (M) it is no different.
    EXPECT_EQ(0, copy(0, 0));
    EXPECT_EQ("protected", fake_file_data("C:\\DST\\FOO.C"));
}

// DOS never creates over a hidden file, so there is nothing to ask: with
// the question (C, P) or without it (M), the copy is refused at once.
TEST_F(CopyEngine, HiddenDestinationIsRefusedUnasked)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "hidden", source_date, source_time, 0x22);
    std::string before = fake_listing();
    for (int ask = 1; ask >= 0; ask--) {
        fake_clear_output();
        EXPECT_EQ(0, copy(ask, 0));
        EXPECT_EQ(lfcr(std::string("Error opening output file '") + DST + "'\n\n"),
                  fake_console());
        EXPECT_EQ("hidden", fake_file_data("C:\\DST\\FOO.C"));
        EXPECT_EQ(before, fake_listing());
    }
}

TEST_F(CopyEngine, NoBufferTouchesNothing)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "old");
    fake_fail(FAKE_ALLOC);
    EXPECT_EQ(0, copy(0, 0));
    EXPECT_EQ(lfcr("Error allocating space\n"), fake_console());
    EXPECT_EQ("old", fake_file_data("C:\\DST\\FOO.C"));

    fake_fail(FAKE_ALLOC);
    EXPECT_EQ(0, copy(0, 0, "", SRC, "C:\\DST\\NEW     .C  "));
    EXPECT_FALSE(fake_exists("C:\\DST\\NEW.C"));   // no empty file left behind
}

TEST_F(CopyEngine, FailuresMidCopyLeaveNoPartialFile)
{
    struct Case {
        const char *what;
        fake_op op;
        int skip;
        int verify;
    } cases[] = {
        {"read error on the second block", FAKE_READ, 1, 0},
        {"read error on the fourth block", FAKE_READ, 3, 1},
        {"full disk on the first block", FAKE_SHORT_WRITE, 0, 0},
        {"full disk on the third block", FAKE_SHORT_WRITE, 2, 1},
        {"write error on the second block", FAKE_WRITE, 1, 0},
        {"commit before the read-back", FAKE_COMMIT, 0, 1},
        {"read error during the read-back", FAKE_READ, 5, 1},
        {"close of the copy (after the source's)", FAKE_CLOSE, 1, 0},
        {"close of the copy before the read-back", FAKE_CLOSE, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", pattern_bytes(4 * 20480));   // 4 blocks, then end
        fake_fail(c.op, c.skip);
        EXPECT_EQ(0, copy(0, c.verify));
        EXPECT_FALSE(fake_exists("C:\\DST\\FOO.C"));
        std::string verifying = c.op == FAKE_READ && c.skip == 5 ? " Verifying" : "";
        EXPECT_EQ(progress(SRC, DST) + verifying + lfcr("  I/O Error occurred\n"), fake_console());
        EXPECT_EQ(pattern_bytes(4 * 20480), fake_file_data("C:\\SRC\\FOO.C"));
        // The clean-up of the unfinished copy is the program's own delete,
        // never the user's erase: nothing of it goes to a trash.
        EXPECT_EQ("", fake_discarded());
    }
}

// Every way a copy over an old destination can fail, at each of its steps:
// the old file stays exactly as it was and no temporary file is left.
namespace {

struct ReplaceFault {
    const char *what;
    fake_op op;
    int skip;
    int verify;
    const char *tail;            // what follows the progress line
};

class OldDestination : public CopyEngine,
                       public ::testing::WithParamInterface<ReplaceFault> {};

}  // namespace

TEST_P(OldDestination, SurvivesAFailedCopy)
{
    const ReplaceFault &c = GetParam();
    std::string data = pattern_bytes(4 * 20480);
    fake_add_file("C:\\SRC\\FOO.C", data);
    fake_add_file("C:\\DST\\FOO.C", "old", 0x4A21, 0x1234);
    std::string before = fake_listing();
    fake_fail(c.op, c.skip);
    EXPECT_EQ(0, copy(0, c.verify));
    EXPECT_EQ("old", fake_file_data("C:\\DST\\FOO.C"));
    EXPECT_EQ(0x4A21, fake_file_date("C:\\DST\\FOO.C"));
    EXPECT_EQ(before, fake_listing());          // no temporary file either
    EXPECT_EQ(data, fake_file_data("C:\\SRC\\FOO.C"));
    if (c.op == FAKE_CREATE)
        EXPECT_EQ(lfcr(std::string("Error opening output file '") + DST + "'\n\n"),
                  fake_console());
    else
        EXPECT_EQ(progress(SRC, DST) + lfcr(c.tail), fake_console());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OldDestination,
    ::testing::Values(
        ReplaceFault{"create", FAKE_CREATE, 0, 0, ""},
        ReplaceFault{"read2", FAKE_READ, 1, 0, "  I/O Error occurred\n"},
        ReplaceFault{"fulldisk1", FAKE_SHORT_WRITE, 0, 0, "  I/O Error occurred\n"},
        ReplaceFault{"fulldisk3v", FAKE_SHORT_WRITE, 2, 1, "  I/O Error occurred\n"},
        ReplaceFault{"write2", FAKE_WRITE, 1, 0, "  I/O Error occurred\n"},
        ReplaceFault{"commit", FAKE_COMMIT, 0, 1, "  I/O Error occurred\n"},
        // The closes of the destination's check and of the source come first.
        ReplaceFault{"close", FAKE_CLOSE, 2, 0, "  I/O Error occurred\n"},
        ReplaceFault{"closev", FAKE_CLOSE, 2, 1, "  I/O Error occurred\n"},
        ReplaceFault{"readback", FAKE_READ, 5, 1, " Verifying  I/O Error occurred\n"},
        ReplaceFault{"verify", FAKE_BAD_WRITE, 2, 1, " Verifying\a  Verify error\n"},
        // Damage the CRC alone would take for a good copy.
        ReplaceFault{"gainedzero", FAKE_EXTRA_ZERO, 0, 1, " Verifying\a  Verify error\n"},
        ReplaceFault{"crctwin", FAKE_CRC_TWIN, 3, 1, " Verifying\a  Verify error\n"},
        ReplaceFault{"replace", FAKE_REPLACE, 0, 0, "  I/O Error occurred\n"},
        ReplaceFault{"replacev", FAKE_REPLACE, 0, 1, " Verifying  I/O Error occurred\n"}),
    [](const ::testing::TestParamInfo<ReplaceFault> &info) { return std::string(info.param.what); });

TEST_F(CopyEngine, ACopyFoundWrongIsKeptWhenItReplacesNothing)
{
    std::string data = pattern_bytes(3 * 20480);
    fake_add_file("C:\\SRC\\FOO.C", data);
    fake_fail(FAKE_BAD_WRITE, 1);
    EXPECT_EQ(0, copy(0, 1));
    EXPECT_EQ(progress(SRC, DST) + " Verifying" + lfcr("\a  Verify error\n"), fake_console());
    ASSERT_TRUE(fake_exists("C:\\DST\\FOO.C"));
    EXPECT_NE(data, fake_file_data("C:\\DST\\FOO.C"));
    EXPECT_EQ("C:\\DST\\FOO.C\nC:\\SRC\\FOO.C\n", fake_listing());
}

// A medium that stores a copy wrong in each way the program's CRC alone
// cannot see (zero bytes lost or gained in front, zeros cut short, another
// pair of bytes with the same CRC) and in ways it can: the read-back
// catches every one.  Without :V the same copy reports nothing wrong.
namespace {

struct BadCopy {
    const char *what;
    std::string data;            // the source
    fake_op op;
    int skip;                    // good writes before the bad one
    bool crc_blind;              // the copy has the source's CRC
};

std::string zeros_then(size_t zeros, const std::string &rest)
{
    return std::string(zeros, '\0') + rest;
}

void PrintTo(const BadCopy &c, std::ostream *out)
{
    *out << c.what;
}

class VerifyCatches : public CopyEngine,
                      public ::testing::WithParamInterface<BadCopy> {};

uint16_t crc_of(const std::string &data)
{
    return data.empty() ? 0
                        : crc_update((const unsigned char *)data.data(), (int)data.size(), 0);
}

}  // namespace

TEST_P(VerifyCatches, ACopyStoredWrong)
{
    const BadCopy &c = GetParam();
    fake_add_file("C:\\SRC\\FOO.C", c.data);
    fake_fail(c.op, c.skip);
    EXPECT_EQ(0, copy(0, 1));
    EXPECT_EQ(progress(SRC, DST) + " Verifying" + lfcr("\a  Verify error\n"), fake_console());
    // The copy found wrong is kept, as it replaces nothing.
    std::string copied = fake_file_data("C:\\DST\\FOO.C");
    EXPECT_NE(c.data, copied);
    if (c.crc_blind) {
        EXPECT_EQ(crc_of(c.data), crc_of(copied)) << "a case the CRC alone lets through";
    }
    EXPECT_EQ(c.data, fake_file_data("C:\\SRC\\FOO.C"));

    // Unverified, the same damage goes unnoticed, as it always did.
    fresh_machine();
    fake_add_file("C:\\SRC\\FOO.C", c.data);
    fake_fail(c.op, c.skip);
    EXPECT_EQ(1, copy(0, 0));
    EXPECT_EQ(progress(SRC, DST) + lfcr("  Done\n"), fake_console());
    EXPECT_EQ(copied, fake_file_data("C:\\DST\\FOO.C"));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, VerifyCatches,
    ::testing::Values(
        BadCopy{"LostLeadingZero", zeros_then(3, pattern_bytes(30000)), FAKE_LOSE_BYTE, 0, true},
        BadCopy{"LostByteLater", pattern_bytes(3 * 20480), FAKE_LOSE_BYTE, 2, false},
        BadCopy{"GainedLeadingZero", pattern_bytes(30000), FAKE_EXTRA_ZERO, 0, true},
        BadCopy{"ZerosGainedAZero", std::string(20480, '\0'), FAKE_EXTRA_ZERO, 0, true},
        BadCopy{"FlippedBit", pattern_bytes(3 * 20480 + 9), FAKE_FLIP_BIT, 1, false},
        BadCopy{"FlippedBitInZeros", zeros_then(40000, "end"), FAKE_FLIP_BIT, 0, false},
        BadCopy{"ZerosCutShort", std::string(2 * 20480 + 300, '\0'), FAKE_CUT_WRITE, 2, true},
        BadCopy{"ZerosCutInTheMiddle", std::string(3 * 20480, '\0'), FAKE_CUT_WRITE, 0, true},
        BadCopy{"SameLengthSameCrc", pattern_bytes(3 * 20480 + 1), FAKE_CRC_TWIN, 1, true},
        BadCopy{"SameCrcInTheFirstBytes", pattern_bytes(100), FAKE_CRC_TWIN, 0, true},
        BadCopy{"ChangedFirstByte", pattern_bytes(5000), FAKE_BAD_WRITE, 0, false}),
    [](const ::testing::TestParamInfo<BadCopy> &info) { return std::string(info.param.what); });

// A good copy of the contents the CRC is blind to passes: zeros in front,
// nothing but zeros, across the block boundaries.
TEST_F(CopyEngine, ZerosVerifyWithoutFalseAlarms)
{
    const std::string sources[] = {
        zeros_then(3, "abc"),
        std::string(1, '\0'),
        std::string(20480, '\0'),
        std::string(20481, '\0'),
        zeros_then(2 * 20480 + 5, pattern_bytes(20480)),
    };
    for (const std::string &data : sources) {
        SCOPED_TRACE(data.size());
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", data);
        EXPECT_EQ(1, copy(0, 1));
        EXPECT_EQ(progress(SRC, DST) + lfcr(" Verifying  Done\n"), fake_console());
        EXPECT_EQ(data, fake_file_data("C:\\DST\\FOO.C"));
    }
}

TEST_F(CopyEngine, AReplacedFileIsTheWholeNewCopy)
{
    std::string data = pattern_bytes(3 * 20480 + 11);
    fake_add_file("C:\\SRC\\FOO.C", data, 0x4B3C, 0x7A1E);
    fake_add_file("C:\\DST\\FOO.C", "old");
    EXPECT_EQ(1, copy(0, 1));
    EXPECT_EQ(data, fake_file_data("C:\\DST\\FOO.C"));
    EXPECT_EQ(0x4B3C, fake_file_date("C:\\DST\\FOO.C"));
    EXPECT_EQ(0x20, fake_file_attributes("C:\\DST\\FOO.C"));   // not hidden
    EXPECT_EQ("C:\\DST\\FOO.C\nC:\\SRC\\FOO.C\n", fake_listing());
}

TEST_F(CopyEngine, AKeyStopsTheCopy)
{
    struct Case {
        const char *what;
        int polls;       // key polls before the key is seen
    } cases[] = {
        {"during the first block", 0},
        {"during the third block", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", pattern_bytes(5 * 20480));
        fake_add_file("C:\\DST\\FOO.C", "old");   // replaced silently (M)
        if (c.polls == 0)
            fake_type_ahead("x");
        else
            fake_type_after_polls(c.polls, "x");
        EXPECT_EQ(0, copy(0, 1));
        EXPECT_EQ(progress(SRC, DST) + lfcr("Copy aborted\n"), fake_console());
        // The old destination stays whole, and nothing is left beside it.
        EXPECT_EQ("old", fake_file_data("C:\\DST\\FOO.C"));
        EXPECT_EQ("C:\\DST\\FOO.C\nC:\\SRC\\FOO.C\n", fake_listing());
        EXPECT_EQ(0u, fake_keys_left());   // the key was taken, not left as a command
    }
}

TEST_F(CopyEngine, VerifyCannotReopenTheCopy)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    fake_fail(FAKE_OPEN, 1);   // the source opens; the read-back does not
    EXPECT_EQ(0, copy(0, 1));
    EXPECT_EQ(progress(SRC, DST) + " Verifying" +
                  lfcr(std::string("\nError opening file for verify '") + DST + "'\n\n"),
              fake_console());
    EXPECT_EQ("abc", fake_file_data("C:\\DST\\FOO.C"));   // the complete copy stays
}

TEST_F(CopyEngine, RefusesToCopyAFileOntoItself)
{
    const char *const same[] = {
        "C:\\SRC\\.\\FOO     .C  ",
        "C:\\DST\\..\\SRC\\FOO.C",
        "C:FOO.C",               // relative to C:'s current directory, C:\SRC
        "c:\\src\\foo.c",
    };
    fake_add_file("C:\\SRC\\FOO.C", "precious");
    for (const char *dst : same) {
        SCOPED_TRACE(dst);
        EXPECT_EQ(0, copy(1, 0, "", SRC, dst));
        EXPECT_EQ(lfcr("Can't copy a file to itself\n"), fake_console());
        EXPECT_EQ("precious", fake_file_data("C:\\SRC\\FOO.C"));
    }
}

TEST_F(CopyEngine, WildcardDestinationDeletesNothing)
{
    fake_add_file("C:\\SRC\\FOO.C", "abc");
    fake_add_file("C:\\DST\\ONE.C", "1");
    fake_add_file("C:\\DST\\TWO.C", "2");
    std::string before = fake_listing();
    const char *dst = "C:\\DST\\*.C";
    EXPECT_EQ(0, copy(0, 0, "", SRC, dst));
    EXPECT_EQ(lfcr(std::string("Error opening output file '") + dst + "'\n\n"), fake_console());
    EXPECT_EQ(before, fake_listing());
}

TEST_F(CopyEngine, VerifyFindsADifference)
{
    // The null device takes every byte and gives none back: the read-back
    // CRC (0) differs from the source's.
    fake_add_file("C:\\SRC\\FOO.C", pattern_bytes(30000));
    const char *dst = "C:\\DST\\NUL";
    EXPECT_EQ(0, copy(0, 1, "", SRC, dst));
    EXPECT_EQ(progress(SRC, dst) + " Verifying" + lfcr("\a  Verify error\n"), fake_console());
    EXPECT_EQ(pattern_bytes(30000), fake_file_data("C:\\SRC\\FOO.C"));

    // The same copy without verification reports nothing wrong.
    EXPECT_EQ(1, copy(0, 0, "", SRC, dst));
    EXPECT_EQ(progress(SRC, dst) + lfcr("  Done\n"), fake_console());
}

TEST_F(CopyEngine, EmptyFileVerifiesAsZeroAgainstZero)
{
    fake_add_file("C:\\SRC\\FOO.C", "");
    EXPECT_EQ(1, copy(0, 1, "", SRC, "C:\\DST\\NUL"));
    EXPECT_EQ(progress(SRC, "C:\\DST\\NUL") + lfcr(" Verifying  Done\n"), fake_console());
}

TEST_F(CopyEngine, ExistingFileThatCannotBeReadIsStillAskedAbout)
{
    fake_add_file("C:\\SRC\\FOO.C", "new");
    fake_add_file("C:\\DST\\FOO.C", "unreadable", 0x5A3F, 0x7B40);
    fake_fail(FAKE_OPEN, 1, 5);   // the source opens, the look at the old file does not
    EXPECT_EQ(1, copy(1, 0, "n"));
    EXPECT_EQ(question(DST, "31-Jan-2025 15:26", 10) + lfcr("No - copy omitted\n"), fake_console());
    EXPECT_EQ("unreadable", fake_file_data("C:\\DST\\FOO.C"));
}

namespace {

// Another program at work in the destination directory while the copy is
// written (the moment its temporary file is made).
enum meddle { NOTHING, APPEAR, WRITE_IN_PLACE, SWAP, REMOVE };

struct MeddleCase {
    const char *what;
    bool old;                    // an old destination as the copy begins
    meddle how;
    const char *left;            // the destination's bytes afterwards
};

void PrintTo(const MeddleCase &c, std::ostream *os)
{
    *os << c.what;
}

class MeddledDestination : public CopyEngine,
                           public ::testing::WithParamInterface<MeddleCase> {};

void act(meddle how)
{
    switch (how) {
    case NOTHING:
        break;
    case APPEAR:
    case WRITE_IN_PLACE:
        fake_add_file("C:\\DST\\FOO.C", "theirs");
        break;
    case SWAP:
        ASSERT_EQ(0, dos_delete("C:\\DST\\FOO.C"));
        fake_add_file("C:\\DST\\FOO.C", "theirs");
        break;
    case REMOVE:
        ASSERT_EQ(0, dos_delete("C:\\DST\\FOO.C"));
        break;
    }
}

}  // namespace

TEST_P(MeddledDestination, ReplacesOnlyTheFileFoundAsTheCopyBegan)
{
    const MeddleCase &c = GetParam();
    std::string data = pattern_bytes(2 * 20480 + 5);
    for (int verify = 0; verify <= 1; verify++) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        fresh_machine();
        fake_add_file("C:\\SRC\\FOO.C", data);
        if (c.old)
            fake_add_file("C:\\DST\\FOO.C", "old");
        fake_on_temp_made([&] { act(c.how); });
        bool placed = c.left == nullptr;
        EXPECT_EQ(placed ? 1 : 0, copy(0, verify));
        std::string tail = std::string(verify ? " Verifying" : "") +
                           (placed ? "  Done\n" : "  I/O Error occurred\n");
        EXPECT_EQ(progress(SRC, DST) + lfcr(tail), fake_console());
        std::string expected = placed ? data : c.left;
        EXPECT_EQ(expected, fake_exists("C:\\DST\\FOO.C") ? fake_file_data("C:\\DST\\FOO.C")
                                                          : "<missing>");
        // The copy that did not take its place is gone.
        EXPECT_EQ(std::string(expected == "<missing>" ? "" : "C:\\DST\\FOO.C\n") +
                      "C:\\SRC\\FOO.C\n",
                  fake_listing());
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhileCopying, MeddledDestination,
    ::testing::Values(MeddleCase{"NewFile", false, NOTHING, nullptr},
                      MeddleCase{"OldFile", true, NOTHING, nullptr},
                      MeddleCase{"OldFileWrittenInPlace", true, WRITE_IN_PLACE, nullptr},
                      MeddleCase{"FileAppears", false, APPEAR, "theirs"},
                      MeddleCase{"OldFileSwapped", true, SWAP, "theirs"},
                      MeddleCase{"OldFileRemoved", true, REMOVE, "<missing>"}),
    [](const ::testing::TestParamInfo<MeddleCase> &info) { return std::string(info.param.what); });

// A source with holes: a block of data, ten of zeros kept as holes, and
// 3000 bytes of data.  Its copy writes the first block of zeros (a hole
// may only follow a block read as zeros) and passes the other nine.
namespace {

std::string with_a_hole(void)
{
    return pattern_bytes(20480, 4) + std::string(10 * 20480, '\0') + pattern_bytes(3000, 5);
}

struct SparseDamage {
    const char *what;
    fake_op op;
    int skip;                    // writes before the damaged one
};

class SparseVerify : public CopyEngine, public ::testing::WithParamInterface<SparseDamage> {};

}  // namespace

// The holes pass unread on both sides: the source's as it is copied, the
// copy's as it is read back; each side reads its two blocks of data, the
// block of zeros before the hole and its end.
TEST_F(CopyEngine, ASparseFileIsCopiedAndVerifiedOverItsHoles)
{
    const std::string layouts[] = {
        with_a_hole(),
        std::string(12 * 20480, '\0'),                         // nothing but a hole
        std::string(5 * 20480 + 77, '\0') + pattern_bytes(20480, 6),  // data at the end
        pattern_bytes(4096, 7) + std::string(20 * 20480, '\0'), // a hole at the end
    };
    for (const std::string &data : layouts) {
        for (int verify = 0; verify <= 1; verify++) {
            SCOPED_TRACE(testing::Message() << data.size() << " bytes, verify " << verify);
            fresh_machine();
            fake_add_file("C:\\SRC\\FOO.C", data);
            fake_set_sparse("C:\\SRC\\FOO.C");
            fake_clock_per_read(1);
            unsigned long long before = fake_clock();
            EXPECT_EQ(1, copy(0, verify));
            EXPECT_TRUE(data == fake_file_data("C:\\DST\\FOO.C"));
            std::string done = verify ? " Verifying  Done\n" : "  Done\n";
            EXPECT_EQ(progress(SRC, DST) + lfcr(done), fake_console());
            unsigned long long plain = (data.size() / 20480 + 2) * (verify ? 2 : 1);
            EXPECT_LT(fake_clock() - before, plain / 2) << "reads";
        }
    }
    fresh_machine();
    fake_add_file("C:\\SRC\\FOO.C", with_a_hole());
    fake_set_sparse("C:\\SRC\\FOO.C");
    fake_clock_per_read(1);
    unsigned long long before = fake_clock();
    EXPECT_EQ(1, copy(0, 1));
    EXPECT_EQ(8u, fake_clock() - before) << "reads";
}

TEST_P(SparseVerify, ACopyStoredWrongAroundAHoleFails)
{
    const SparseDamage &c = GetParam();
    std::string data = with_a_hole();
    fake_add_file("C:\\SRC\\FOO.C", data);
    fake_set_sparse("C:\\SRC\\FOO.C");
    fake_fail(c.op, c.skip);
    EXPECT_EQ(0, copy(0, 1));
    EXPECT_EQ(0, fake_fail_pending(c.op)) << "the damage was done";
    EXPECT_EQ(progress(SRC, DST) + " Verifying" + lfcr("\a  Verify error\n"), fake_console());
    EXPECT_NE(data, fake_file_data("C:\\DST\\FOO.C"));
    EXPECT_EQ(data, fake_file_data("C:\\SRC\\FOO.C"));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SparseVerify,
    ::testing::Values(SparseDamage{"ByteInTheHole", FAKE_BAD_WRITE, 1},
                      SparseDamage{"BitInTheHole", FAKE_FLIP_BIT, 1},
                      SparseDamage{"ZeroGainedBeforeTheHole", FAKE_EXTRA_ZERO, 1},
                      SparseDamage{"ZerosCutBeforeTheHole", FAKE_CUT_WRITE, 1},
                      SparseDamage{"ByteLostAfterTheHole", FAKE_LOSE_BYTE, 2},
                      SparseDamage{"DataAfterTheHoleChanged", FAKE_BAD_WRITE, 2},
                      SparseDamage{"CrcTwinAfterTheHole", FAKE_CRC_TWIN, 2}),
    [](const ::testing::TestParamInfo<SparseDamage> &info) { return std::string(info.param.what); });
