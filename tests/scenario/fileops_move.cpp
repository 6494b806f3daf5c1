// -M on the fake DOS: tagged files moved by one rename where the drives
// share a file system, by a verified copy and a delete elsewhere; the
// question before an existing destination; the stops that leave the rest
// tagged; and the catalogue, its marks, the cursor and the totals after.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

std::string src_path(const std::string &name)
{
    return "C:\\SRC\\" + padded(name);
}

std::string moved_line(const std::string &name, const std::string &directory,
                       const char *tail)
{
    return progress(src_path(name), directory + padded(name)) + lfcr(tail);
}

const char *const renamed = "  Done\n";
const char *const verified = " Verifying  Done\n";

std::string question(const std::string &path, int size)
{
    return lfcr("\a\nOutput file ") + pad(path, 18) + " (01-Jan-2025 12:00 " +
           std::to_string(size) + " bytes" + lfcr(") exists.\n") + "Delete (Y/N) --> ";
}

class Move : public ::testing::Test {
protected:
    int16_t cursor = 0;

    void SetUp() override
    {
        fresh_machine();
    }

    void TearDown() override
    {
        EXPECT_EQ(0, fake_open_handles());
        EXPECT_EQ(tagged_bytes, sum_tagged_bytes());
        EXPECT_EQ(tagged_k, sum_tagged_k());
        EXPECT_GE(cursor, 0);
        EXPECT_LT(cursor, entry_count > 0 ? entry_count : 1);
    }

    int move(const std::string &keys)
    {
        return run([this] { return move_tagged(&cursor); }, keys);
    }

    // ONE.C and THREE.C tagged, TWO.C not.
    void three_sources(void)
    {
        add_source("ONE.C", pattern_bytes(100, 1), TAG_TAGGED);
        add_source("TWO.C", pattern_bytes(2000, 2));
        add_source("THREE.C", pattern_bytes(3000, 3), TAG_TAGGED);
    }
};

}  // namespace

// Where source and destination share a file system the file is renamed,
// date and all; elsewhere it is copied with a check and then deleted.
// Either way its entry leaves the catalogue and the rest stay as they were.
TEST_F(Move, MovesTheTaggedOnesOutOfTheCatalogue)
{
    struct Case {
        const char *typed;
        const char *directory;
        int shared;               // C and D share one file system
        const char *tail;
    } cases[] = {
        {"C:\\DST\r", "C:\\DST\\", 0, renamed},
        {"C:\\DST:V\r", "C:\\DST\\", 0, renamed},   // a rename needs no check
        {"D:\\\r", "D:\\", 0, verified},             // verified, :V or not
        {"D:\\:V\r", "D:\\", 0, verified},
        {"D:\\\r", "D:\\", 1, renamed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed + std::to_string(c.shared));
        fresh_machine();
        if (c.shared) {
            fake_set_file_system('C', 1);
            fake_set_file_system('D', 1);
        }
        three_sources();
        EXPECT_EQ(1, move(c.typed));
        EXPECT_EQ("to -> " + typed(std::string(c.typed, std::strlen(c.typed) - 1)) +
                      moved_line("ONE.C", c.directory, c.tail) +
                      moved_line("THREE.C", c.directory, c.tail) + crlf,
                  fake_console());
        EXPECT_EQ("TWO.C ", catalogue_names());
        EXPECT_EQ(0, tagged_bytes);
        EXPECT_EQ(0, tagged_k);
        std::string dir = c.directory;
        EXPECT_EQ(pattern_bytes(100, 1), fake_file_data((dir + "ONE.C").c_str()));
        EXPECT_EQ(pattern_bytes(3000, 3), fake_file_data((dir + "THREE.C").c_str()));
        EXPECT_EQ(source_date, fake_file_date((dir + "THREE.C").c_str()));
        EXPECT_EQ(source_time, fake_file_time((dir + "THREE.C").c_str()));
        EXPECT_FALSE(fake_exists("C:\\SRC\\ONE.C"));
        EXPECT_FALSE(fake_exists("C:\\SRC\\THREE.C"));
        EXPECT_TRUE(fake_exists("C:\\SRC\\TWO.C"));
        EXPECT_FALSE(fake_exists((dir + "TWO.C").c_str()));
    }
}

TEST_F(Move, NothingTaggedMovesNothing)
{
    add_source("ONE.C", "1", TAG_COPIED);
    add_source("TWO.C", "2");
    std::string before = fake_listing();
    EXPECT_EQ(1, move("D:\\\r"));
    EXPECT_EQ("to -> " + typed("D:\\") + crlf, fake_console());
    EXPECT_EQ("ONE.C# TWO.C ", catalogue_names());
    EXPECT_EQ(before, fake_listing());
}

TEST_F(Move, RefusedDestinationsMoveNothing)
{
    add_source("ONE.C", "1", TAG_TAGGED);
    std::string before = fake_listing();
    struct Case {
        const char *typed;
        std::string printed;
    } cases[] = {
        {"", ""},
        {"E:", ""},                                           // no such drive
        {"C:\\SRC", lfcr("Can't copy a file to itself\n")},   // the catalogued directory
        {"\\DST\\..\\SRC", lfcr("Can't copy a file to itself\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(0, move(std::string(c.typed) + "\r"));
        EXPECT_EQ("to -> " + typed(c.typed) + c.printed, fake_console());
        EXPECT_EQ("ONE.C* ", catalogue_names());
        EXPECT_EQ(before, fake_listing());
    }
}

// An existing destination is asked about, on one file system or two: N
// keeps both files and the tag, Y replaces the old file by a checked copy
// (a rename never replaces), A stops with the rest still tagged.
TEST_F(Move, AnExistingDestinationIsAskedAbout)
{
    for (const char *directory : {"C:\\DST\\", "D:\\"}) {
        SCOPED_TRACE(directory);
        fresh_machine();
        std::string dir = directory;
        add_source("ONE.C", "new one", TAG_TAGGED);
        add_source("TWO.C", "new two", TAG_TAGGED);
        add_source("THREE.C", "new three", TAG_TAGGED);
        add_source("FOUR.C", "new four", TAG_TAGGED);
        for (const char *name : {"ONE.C", "TWO.C", "THREE.C"})
            fake_add_file((dir + name).c_str(), std::string("old ") + name);
        EXPECT_EQ(0, move(dir + "\rnya"));
        EXPECT_EQ("to -> " + typed(dir) +
                      question(dir + padded("ONE.C"), 9) + lfcr("No - move omitted\n") +
                      question(dir + padded("TWO.C"), 9) + lfcr("Yes\n") +
                      moved_line("TWO.C", dir, verified) +
                      question(dir + padded("THREE.C"), 11) + lfcr("ABORT  <== Aborting move\n"),
                  fake_console());
        EXPECT_EQ("ONE.C* THREE.C* FOUR.C* ", catalogue_names());
        EXPECT_EQ(7 + 9 + 8, tagged_bytes);
        EXPECT_EQ("old ONE.C", fake_file_data((dir + "ONE.C").c_str()));
        EXPECT_EQ("new one", fake_file_data("C:\\SRC\\ONE.C"));
        EXPECT_EQ("new two", fake_file_data((dir + "TWO.C").c_str()));
        EXPECT_FALSE(fake_exists("C:\\SRC\\TWO.C"));
        EXPECT_EQ("old THREE.C", fake_file_data((dir + "THREE.C").c_str()));
        EXPECT_EQ("new three", fake_file_data("C:\\SRC\\THREE.C"));
        EXPECT_FALSE(fake_exists((dir + "FOUR.C").c_str()));
        EXPECT_EQ(0u, fake_keys_left());
    }
}

// A failure stops the move where it happens: that file stays where it was
// and tagged with every later one, what was moved before stays moved.
TEST_F(Move, AFailureKeepsTheSourceAndTheTag)
{
    struct Case {
        const char *what;
        fake_op op;
        int skip;
        std::string tail;          // after THREE.C's copy line
        bool copy_left;            // a copy of THREE.C is at the destination
    } cases[] = {
        // ONE.C's copy writes once; THREE.C's one block is written wrong.
        {"verify error", FAKE_BAD_WRITE, 1, lfcr(" Verifying\a  Verify error\n"), true},
        {"write error", FAKE_WRITE, 1, lfcr("  I/O Error occurred\n"), false},
        {"source not deleted", FAKE_DELETE, 1,
         lfcr(verified) + "\aError deleting file 'C:\\SRC\\THREE.C'" + crlf, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        three_sources();
        add_source("FOUR.C", "4", TAG_TAGGED);
        fake_fail(c.op, c.skip);
        EXPECT_EQ(0, move("D:\\\r"));
        EXPECT_EQ("to -> " + typed("D:\\") + moved_line("ONE.C", "D:\\", verified) +
                      progress(src_path("THREE.C"), "D:\\" + padded("THREE.C")) + c.tail,
                  fake_console());
        EXPECT_EQ("TWO.C THREE.C* FOUR.C* ", catalogue_names());
        EXPECT_EQ(3001, tagged_bytes);
        EXPECT_EQ(pattern_bytes(3000, 3), fake_file_data("C:\\SRC\\THREE.C"));
        EXPECT_EQ(c.copy_left, fake_exists("D:\\THREE.C") != 0);
        EXPECT_FALSE(fake_exists("D:\\FOUR.C"));
        EXPECT_FALSE(fake_exists("C:\\SRC\\ONE.C"));
        EXPECT_FALSE(fake_fail_pending(c.op));
    }
}

// A key stops a copy as it stops M's, and stops the move between two
// renames as well; the rest stay tagged, and -M again moves only those.
TEST_F(Move, AKeyStopsTheMove)
{
    struct Case {
        const char *directory;
        int polls;                // polls before the key is seen
        const char *tail;         // of THREE.C's line
    } cases[] = {
        // Each file is polled before its rename is tried and, copied, after
        // its one block is read.
        {"D:\\", 3, "Copy aborted\n"},       // seen in THREE.C's copy
        {"D:\\", 2, "Copy aborted\n"},       // seen before THREE.C's copy
        {"C:\\DST\\", 1, "Copy aborted\n"},  // seen before THREE.C's rename
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.directory + std::to_string(c.polls));
        fresh_machine();
        std::string dir = c.directory;
        three_sources();
        fake_type_on_wait(dir + "\r");
        fake_type_after_polls(c.polls, "x");
        EXPECT_EQ(0, run([this] { return move_tagged(&cursor); }));
        EXPECT_EQ("to -> " + typed(dir) +
                      moved_line("ONE.C", dir, dir == "D:\\" ? verified : renamed) +
                      moved_line("THREE.C", dir, c.tail),
                  fake_console());
        EXPECT_EQ("TWO.C THREE.C* ", catalogue_names());
        EXPECT_EQ(3000, tagged_bytes);
        EXPECT_FALSE(fake_exists((dir + "THREE.C").c_str()));
        EXPECT_TRUE(fake_exists("C:\\SRC\\THREE.C"));
        EXPECT_EQ(0u, fake_keys_left());

        EXPECT_EQ(1, move(dir + "\r"));
        EXPECT_EQ("TWO.C ", catalogue_names());
        EXPECT_EQ(pattern_bytes(3000, 3), fake_file_data((dir + "THREE.C").c_str()));
    }
}

// A rename DOS refuses for another reason than a second file system is
// left to the verified copy, which moves the file or says why it cannot.
TEST_F(Move, ARefusedRenameFallsBackToTheCopy)
{
    three_sources();
    fake_fail(FAKE_MOVE, 0, 5);
    EXPECT_EQ(1, move("C:\\DST\\\r"));
    EXPECT_EQ("to -> " + typed("C:\\DST\\") + moved_line("ONE.C", "C:\\DST\\", verified) +
                  moved_line("THREE.C", "C:\\DST\\", renamed) + crlf,
              fake_console());
    EXPECT_EQ("TWO.C ", catalogue_names());
    EXPECT_EQ(pattern_bytes(100, 1), fake_file_data("C:\\DST\\ONE.C"));
    EXPECT_FALSE(fake_exists("C:\\SRC\\ONE.C"));

    // Into a directory that is not there: the copy's message, nothing moved.
    fresh_machine();
    three_sources();
    std::string before = fake_listing();
    EXPECT_EQ(0, move("C:\\NONE\\\r"));
    EXPECT_EQ(0u, fake_console().find("to -> " + typed("C:\\NONE\\") +
                                      "Error opening output file 'C:\\NONE\\" +
                                      padded("ONE.C") + "'"))
        << fake_console();
    EXPECT_EQ("ONE.C* TWO.C THREE.C* ", catalogue_names());
    EXPECT_EQ(before, fake_listing());
}

// The cursor stays on the entry it was on as entries before it leave, and
// is on an entry afterwards whatever left.
TEST_F(Move, TheCursorKeepsItsEntry)
{
    struct Case {
        int16_t cursor;
        int16_t after;
    } cases[] = {
        {0, 0},      // ONE.C leaves: the first entry is TWO.C
        {1, 0},      // TWO.C, now first
        {2, 0},      // THREE.C left: back to the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        fresh_machine();
        three_sources();
        cursor = c.cursor;
        EXPECT_EQ(1, move("C:\\DST\r"));
        EXPECT_EQ(c.after, cursor);
    }
    fresh_machine();
    add_source("ONE.C", "1", TAG_TAGGED);
    add_source("TWO.C", "2");
    add_source("THREE.C", "3");
    cursor = 2;
    EXPECT_EQ(1, move("C:\\DST\r"));
    EXPECT_EQ(1, cursor);
    EXPECT_EQ("THREE.C", name_at(cursor));
}

// From the loop: -M with its echo, and -Q after it lists what is left.
TEST_F(Move, MinusMFromTheLoop)
{
    three_sources();
    fake_add_file("C:\\DST\\THREE.C", "old");
    command_args args = {'m', &cursor, '-', nullptr};
    EXPECT_EQ(THEN_FORWARD, run([&] { return mass_copy_command(&args); }, "C:\\DST\rn"));
    EXPECT_EQ("M]ove tagged files: to -> " + typed("C:\\DST") +
                  moved_line("ONE.C", "C:\\DST\\", renamed) +
                  question("C:\\DST\\" + padded("THREE.C"), 3) + lfcr("No - move omitted\n") + crlf,
              fake_console());
    EXPECT_EQ("TWO.C THREE.C* ", catalogue_names());
    EXPECT_EQ(3000, tagged_bytes);
    EXPECT_EQ(3, tagged_k);
}
