// The copy commands on the fake DOS: the typed destination, C and -C, and
// the mass copies M and P with their marks and totals.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

// Builds the source path as the progress line shows it, with the name still filled out with
// blanks; the file on the fake disk is looked up without them.
std::string src_path(const std::string &name)
{
    return "C:\\SRC\\" + padded(name);
}

const std::string too_long = lfcr("\aPath too long (more than 79 characters)\n");

// Runs the commands from typed answer to disk contents. The tests catalogue files in C:\SRC, feed
// keys through run, then compare the console text, the files and the tag marks. D: gets a current
// directory other than its root, so that "D:" and "D:\" lead to different places.
class CopyCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        fake_mkdir("D:\\WORK");
        fake_mkdir("D:\\WORK\\SUB");
        fake_set_current_dir('D', "WORK");
    }

    // Runs after each test, failed copies included: no handle may stay open, and the running tag
    // totals must equal a fresh sum over the catalogue. A test that sets a tag by hand must
    // therefore set tagged_bytes and tagged_k as well.
    void TearDown() override
    {
        EXPECT_EQ(0, fake_open_handles());
        EXPECT_EQ(tagged_bytes, sum_tagged_bytes());
        EXPECT_EQ(tagged_k, sum_tagged_k());
    }
};

}  // namespace

TEST_F(CopyCommands, TargetDirectoryFromWhatWasTyped)
{
    std::string deep_rest(75, 'X');    // D:\WORK\ and 75 characters: 83
    std::string long_root = "\\" + std::string(76, 'Y');   // C: in front: 79, then '\': 80
    std::string fits = "C:\\" + std::string(74, 'Z');      // 77, all a line holds
    // One row per form of answer. A bare letter counts as a drive if that drive exists and as a
    // directory name otherwise only where the row says so: "B" and "D" are drives, "SUB" is a
    // directory, and "E" fails. A trailing :V asks for verification, blanks are dropped and
    // letters are raised to capitals.
    struct Case {
        std::string typed;
        int result;
        const char *directory;    // nullptr: not checked
        int verify;               // -1: left alone
        bool message;
    } cases[] = {
        {"D", 1, "D:\\WORK\\", 0, false},
        {"D:", 1, "D:\\WORK\\", 0, false},
        {"d:v", 1, "D:\\WORK\\", 1, false},
        {"\\", 1, "C:\\", 0, false},
        {"\\BACKUP", 1, "C:\\BACKUP\\", 0, false},
        {"D:\\", 1, "D:\\", 0, false},
        {"D:SUB:V", 1, "D:\\WORK\\SUB\\", 1, false},
        {" d : sub ", 1, "D:\\WORK\\SUB\\", 0, false},
        {"SUB", 1, "C:\\SRC\\SUB\\", 0, false},          // the catalogued drive's current directory
        {":V", 1, "C:\\SRC\\", 1, false},
        {"B", 1, "B:\\", 0, false},                    // no medium: its root
        {"", 0, nullptr, -1, false},
        {"E:", 0, nullptr, 0, false},                  // not a drive
        {"E", 0, nullptr, 0, false},
        {"1:\\X", 0, nullptr, 0, false},
        {"D:" + deep_rest, 0, nullptr, 0, true},
        {long_root, 0, nullptr, 0, true},
        {fits, 1, nullptr, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        // Room for 79 characters and the closing NUL, the same limit the message gives.
        char buffer[80];
        // Starts at -1, a value the function does not hand back in these rows, so the empty answer
        // can be seen to leave it alone.
        int verify = -1;
        int result = run([&] { return read_target_directory("to -> ", buffer, &verify); },
                         c.typed + "\r");
        EXPECT_EQ(c.result, result);
        if (c.directory) {
            EXPECT_STREQ(c.directory, buffer);
        }
        if (c.result) {
            EXPECT_LE(std::strlen(buffer), 79u);
        }
        // The empty answer is the one row that expects -1; for it the check proves that verify was
        // not written.
        if (c.verify >= 0 || c.typed.empty()) {
            EXPECT_EQ(c.verify, verify);
        }
        // The over-long paths are the rows that add a message. An unknown drive fails with nothing
        // printed after the echo.
        EXPECT_EQ("to -> " + typed(c.typed) + (c.message ? too_long : ""), fake_console());
    }
}

TEST_F(CopyCommands, CopyIntoADirectory)
{
    add_source("FOO.C", "hello");
    fake_add_file("C:\\SRC\\OTHER.C", "x");
    EXPECT_EQ(1, run([] { return copy_current(0, 1, ' '); }, "d:\\\r"));
    EXPECT_EQ("to drive -> " + typed("d:\\") + progress(src_path("FOO.C"), "D:\\" + padded("FOO.C")) +
                  lfcr("  Done\n") + crlf,
              fake_console());
    EXPECT_EQ("hello", fake_file_data("D:\\FOO.C"));
    EXPECT_EQ(source_date, fake_file_date("D:\\FOO.C"));
    // A single copy leaves the tag as it was; marking a file as copied belongs to the mass copy.
    EXPECT_EQ(TAG_NONE, entry_table[0]->tag);
}

TEST_F(CopyCommands, CopyWithVerification)
{
    add_source("FOO.C", pattern_bytes(50000));
    // The :V suffix is cut from the directory and turns on the read-back, which shows as "
    // Verifying" in the tail. 50000 bytes make the copy span several 20480-byte blocks.
    EXPECT_EQ(1, run([] { return copy_current(0, 1, ' '); }, "D:SUB:V\r"));
    EXPECT_EQ("to drive -> " + typed("D:SUB:V") +
                  progress(src_path("FOO.C"), "D:\\WORK\\SUB\\" + padded("FOO.C")) +
                  lfcr(" Verifying  Done\n") + crlf,
              fake_console());
    EXPECT_EQ(pattern_bytes(50000), fake_file_data("D:\\WORK\\SUB\\FOO.C"));
}

// Two kinds of refusal: an answer that gives no directory ends silently, while one that leads back
// to C:\SRC gets a message. The second kind must be recognised through "..", and through "C:.",
// which is the drive's current directory.
TEST_F(CopyCommands, CopyRefusals)
{
    add_source("FOO.C", "precious");
    std::string before = fake_listing();
    struct Case {
        const char *typed;
        const char *printed;
    } cases[] = {
        {"", ""},                                          // empty: nothing more
        {"E:", ""},                                        // no such drive
        {"C:\\SRC", "Can't copy a file to itself\n"},
        {"C:\\DST\\..\\SRC\\", "Can't copy a file to itself\n"},
        {"C:.", "Can't copy a file to itself\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(0, run([] { return copy_current(0, 1, ' '); }, std::string(c.typed) + "\r"));
        EXPECT_EQ("to drive -> " + typed(c.typed) + lfcr(c.printed), fake_console());
        EXPECT_EQ(before, fake_listing());
        // The listing holds names alone, so a source that was emptied or overwritten in place
        // would pass the check above; its bytes are compared separately.
        EXPECT_EQ("precious", fake_file_data("C:\\SRC\\FOO.C"));
    }
}

TEST_F(CopyCommands, CopyFromTheRootOntoTheRoot)
{
    // Moves the catalogue to the root, whose path already ends in a backslash, unlike C:\SRC.
    // Source and destination both come out as C:\FOO.C, and the copy must be refused.
    std::snprintf(current_path, sizeof current_path, "C:\\");
    fake_add_file("C:\\FOO.C", "root file");
    add_source("FOO.C", "x");   // its record; the file in C:\SRC is not used
    std::snprintf(entry_table[0]->name, sizeof entry_table[0]->name, "%s", padded("FOO.C").c_str());
    EXPECT_EQ(0, run([] { return copy_current(0, 1, ' '); }, "\\\r"));
    EXPECT_EQ("to drive -> " + typed("\\") + lfcr("Can't copy a file to itself\n"), fake_console());
    EXPECT_EQ("root file", fake_file_data("C:\\FOO.C"));
}

// With '-' the answer is a file name rather than a directory. A bare name lands in the catalogued
// directory, and small letters are raised: new.c becomes NEW.C.
TEST_F(CopyCommands, CopyToANewName)
{
    struct Case {
        const char *typed;
        int result;
        std::string destination;   // empty: nothing copied
        const char *tail;
    } cases[] = {
        {"new.c", 1, "C:\\SRC\\" + padded("NEW.C"), "  Done\n"},
        {"NEW.C:V", 1, "C:\\SRC\\" + padded("NEW.C"), " Verifying  Done\n"},
        {"D:NEW.C", 1, "D:\\" + padded("NEW.C"), "  Done\n"},             // another drive: its root
        {"\\DST\\NEW.C", 1, "C:\\DST\\" + padded("NEW.C"), "  Done\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new machine per row: the first two rows both create C:\SRC\NEW.C, and the second would
        // otherwise find the first one's copy in its way.
        fresh_machine();
        add_source("FOO.C", "data");
        EXPECT_EQ(c.result, run([] { return copy_current(0, 1, '-'); }, std::string(c.typed) + "\r"));
        EXPECT_EQ("to file -> " + typed(c.typed) + progress(src_path("FOO.C"), c.destination) +
                      lfcr(c.tail) + crlf,
                  fake_console());
        // The progress line shows the padded name but the disk file has no blanks. strip_blanks
        // works on the characters in place and cannot shorten the std::string itself, so the
        // result is read through c_str(), up to its NUL.
        std::string stripped = c.destination;
        strip_blanks(stripped.data());
        EXPECT_EQ("data", fake_file_data(stripped.c_str()));
    }
}

// The source must survive each bad name. foo.c matches FOO.C because case is ignored, and the :V
// suffix is removed before the names are compared.
TEST_F(CopyCommands, NewNameRefusals)
{
    add_source("FOO.C", "precious");
    std::string before = fake_listing();
    struct Case {
        const char *typed;
        const char *printed;
    } cases[] = {
        {"", ""},
        {"*.BAK", ""},                       // a wildcard names no single file
        {"FOO.?", ""},
        {"foo.c", "Can't copy a file to itself\n"},
        {"C:\\SRC\\FOO.C:V", "Can't copy a file to itself\n"},
        {"C:\\DST\\..\\SRC\\FOO.C", "Can't copy a file to itself\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(0, run([] { return copy_current(0, 1, '-'); }, std::string(c.typed) + "\r"));
        EXPECT_EQ("to file -> " + typed(c.typed) + lfcr(c.printed), fake_console());
        EXPECT_EQ(before, fake_listing());
        EXPECT_EQ("precious", fake_file_data("C:\\SRC\\FOO.C"));
    }
}

// -C answered with only the verify suffix leaves a name of blanks: the
// catalogued directory itself.  Nothing there may be deleted or replaced.
TEST_F(CopyCommands, NewNameOfOnlyTheVerifySuffixTouchesNothing)
{
    add_source("FOO.C", "precious");
    // A second file shows whether the blank name acted on the directory as a whole and not just on
    // the current file.
    add_source("BAR.C", "other");
    std::string before = fake_listing();
    EXPECT_EQ(0, run([] { return copy_current(0, 1, '-'); }, ":V\r"));
    EXPECT_EQ(before, fake_listing());
    EXPECT_EQ("precious", fake_file_data("C:\\SRC\\FOO.C"));
    EXPECT_EQ("other", fake_file_data("C:\\SRC\\BAR.C"));
}

TEST_F(CopyCommands, NoCurrentEntry)
{
    // With an empty catalogue neither 0 nor -1 names a record. The refusal comes before the
    // prompt, so no destination is asked for.
    for (int index : {0, -1}) {
        EXPECT_EQ(0, run([index] { return copy_current(index, 1, ' '); }));
        EXPECT_EQ(lfcr("No file to copy\n"), fake_console());
    }
    EXPECT_EQ(0u, fake_keys_left());
}

TEST_F(CopyCommands, DestinationTooLong)
{
    // D's current directory is 62 characters deep; with XY and the name the
    // path would pass 79.
    std::string dir = "D:";
    std::string cwd;
    for (int i = 0; i < 7; i++) {
        std::string part = "DIRNAME" + std::to_string(i);
        dir += "\\" + part;
        // The current directory is given without drive or leading backslash, as with "WORK" in
        // SetUp, so the first part gets no separator.
        cwd += (i ? "\\" : "") + part;
        fake_mkdir(dir.c_str());
    }
    fake_set_current_dir('D', cwd.c_str());
    add_source("FOO.C", "x");
    std::string before = fake_listing();
    EXPECT_EQ(0, run([] { return copy_current(0, 1, ' '); }, "D:XY\r"));
    EXPECT_EQ("to drive -> " + typed("D:XY") + too_long, fake_console());
    EXPECT_EQ(before, fake_listing());

    // The tag is set directly here, so the totals are set to match: one byte, rounded up to 1 K.
    // TearDown compares them.
    entry_table[0]->tag = TAG_TAGGED;
    tagged_bytes = 1;
    tagged_k = 1;
    EXPECT_EQ(0, run([] { return mass_copy(0); }, "D:XY\r"));
    EXPECT_EQ("to -> " + typed("D:XY") + too_long, fake_console());
    EXPECT_EQ(before, fake_listing());
    EXPECT_EQ(TAG_TAGGED, entry_table[0]->tag);
}

// A file already marked as copied is not copied again, and an untagged one is passed over. Finding
// nothing to do counts as success: the result is 1 and just the closing line end is printed.
TEST_F(CopyCommands, MassCopyWithNothingTagged)
{
    add_source("FOO.C", "x", TAG_COPIED);
    add_source("BAR.C", "y");
    EXPECT_EQ(1, run([] { return mass_copy(0); }, "D:\\\r"));
    EXPECT_EQ("to -> " + typed("D:\\") + crlf, fake_console());
    EXPECT_FALSE(fake_exists("D:\\FOO.C"));
    EXPECT_FALSE(fake_exists("D:\\BAR.C"));
}

TEST_F(CopyCommands, MassCopyIntoTheCataloguedDirectory)
{
    add_source("FOO.C", "x", TAG_TAGGED);
    // Four spellings of C:\SRC; "C:" means the drive's current directory. The refusal keeps the
    // tag, so the same entry serves the next spelling.
    for (const char *typed_text : {"C:\\SRC", "\\SRC\\", "C:", "C:\\DST\\..\\SRC"}) {
        SCOPED_TRACE(typed_text);
        EXPECT_EQ(0, run([] { return mass_copy(0); }, std::string(typed_text) + "\r"));
        EXPECT_EQ("to -> " + typed(typed_text) + lfcr("Can't copy a file to itself\n"), fake_console());
        EXPECT_EQ(TAG_TAGGED, entry_table[0]->tag);
    }
}

// Covers the three tag states in one pass. ONE and FOUR are copied and go from * to #; TWO stays
// unmarked; THREE had its # beforehand, and its absence from C:\DST shows that it was skipped.
TEST_F(CopyCommands, MassCopyCopiesTheTaggedOnesAndMarksThem)
{
    add_source("ONE.C", pattern_bytes(100, 1), TAG_TAGGED);
    add_source("TWO.C", pattern_bytes(2000, 2));
    add_source("THREE.C", pattern_bytes(3000, 3), TAG_COPIED);
    add_source("FOUR.C", pattern_bytes(4000, 4), TAG_TAGGED);
    fake_add_file("C:\\DST\\FOUR.C", "old");   // M replaces without a question
    EXPECT_EQ(1, run([] { return mass_copy(0); }, "C:\\DST:V\r"));
    EXPECT_EQ("to -> " + typed("C:\\DST:V") +
                  progress(src_path("ONE.C"), "C:\\DST\\" + padded("ONE.C")) + lfcr(" Verifying  Done\n") +
                  progress(src_path("FOUR.C"), "C:\\DST\\" + padded("FOUR.C")) + lfcr(" Verifying  Done\n") +
                  crlf,
              fake_console());
    EXPECT_EQ("ONE.C# TWO.C THREE.C# FOUR.C# ", catalogue_names());
    // Each copied file leaves the totals as its mark changes, so 100 + 4000 tagged bytes come down
    // to 0.
    EXPECT_EQ(0, tagged_bytes);
    EXPECT_EQ(0, tagged_k);
    EXPECT_EQ(pattern_bytes(4000, 4), fake_file_data("C:\\DST\\FOUR.C"));
    EXPECT_FALSE(fake_exists("C:\\DST\\TWO.C"));
    EXPECT_FALSE(fake_exists("C:\\DST\\THREE.C"));
}

TEST_F(CopyCommands, MassCopyStoppedAtTheThirdOfFive)
{
    const char *names[] = {"A1.DAT", "A2.DAT", "A3.DAT", "A4.DAT", "A5.DAT"};
    for (int i = 0; i < 5; i++)
        add_source(names[i], pattern_bytes(1500 * (i + 1), i), TAG_TAGGED);
    // One block each: the third file's poll sees the key.
    fake_type_on_wait("D:\\\r");
    // The key is held back for two polls, one for each of the first two files. Queued together
    // with the answer, it would already be seen by the first file's poll.
    fake_type_after_polls(2, "x");
    EXPECT_EQ(0, run([] { return mass_copy(0); }));
    EXPECT_EQ("to -> " + typed("D:\\") +
                  progress(src_path("A1.DAT"), "D:\\" + padded("A1.DAT")) + lfcr("  Done\n") +
                  progress(src_path("A2.DAT"), "D:\\" + padded("A2.DAT")) + lfcr("  Done\n") +
                  progress(src_path("A3.DAT"), "D:\\" + padded("A3.DAT")) + lfcr("Copy aborted\n"),
              fake_console());
    // The interrupted file keeps its * along with those not yet reached, which is what lets a
    // second M pick up where this one stopped.
    EXPECT_EQ("A1.DAT# A2.DAT# A3.DAT* A4.DAT* A5.DAT* ", catalogue_names());
    EXPECT_EQ(4500 + 6000 + 7500, tagged_bytes);
    // K are rounded up per file and then added: 4500, 6000 and 7500 bytes give 5 + 6 + 8 = 19,
    // whereas their sum of 18000 bytes would round to 18.
    EXPECT_EQ(5 + 6 + 8, tagged_k);
    EXPECT_TRUE(fake_exists("D:\\A1.DAT"));
    EXPECT_TRUE(fake_exists("D:\\A2.DAT"));
    EXPECT_FALSE(fake_exists("D:\\A3.DAT"));   // the partial copy is gone
    // The stopping key was consumed, so it cannot be taken for the next command.
    EXPECT_EQ(0u, fake_keys_left());

    // Again: only what is still tagged is copied.
    EXPECT_EQ(1, run([] { return mass_copy(0); }, "D:\\\r"));
    EXPECT_EQ("to -> " + typed("D:\\") +
                  progress(src_path("A3.DAT"), "D:\\" + padded("A3.DAT")) + lfcr("  Done\n") +
                  progress(src_path("A4.DAT"), "D:\\" + padded("A4.DAT")) + lfcr("  Done\n") +
                  progress(src_path("A5.DAT"), "D:\\" + padded("A5.DAT")) + lfcr("  Done\n") + crlf,
              fake_console());
    EXPECT_EQ("A1.DAT# A2.DAT# A3.DAT# A4.DAT# A5.DAT# ", catalogue_names());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(pattern_bytes(1500 * (i + 1), i), fake_file_data((std::string("D:\\") + names[i]).c_str()));
}

TEST_F(CopyCommands, ProtectedMassCopyAnsweredNoYesAbort)
{
    add_source("ONE.C", "new one", TAG_TAGGED);
    add_source("TWO.C", "new two", TAG_TAGGED);
    add_source("THREE.C", "new three", TAG_TAGGED);
    fake_add_file("D:\\ONE.C", "old one");
    fake_add_file("D:\\TWO.C", "old two");
    fake_add_file("D:\\THREE.C", "old three");
    // Builds the expected question. The size is that of the old file at the destination, not of
    // the new one: "old one" has 7 bytes, "old three" 9.
    auto question = [](const std::string &name, int size) {
        std::string dst = "D:\\" + padded(name);
        return lfcr("\a\nOutput file ") + pad(dst, 18) + " (01-Jan-2025 12:00 " + std::to_string(size) +
               " bytes" + lfcr(") exists.\n") + "Delete (Y/N) --> ";
    };
    // After the directory the keys answer one question each: n for ONE, y for TWO, a for THREE.
    EXPECT_EQ(0, run([] { return mass_copy(1); }, "D:\\\rnya"));
    EXPECT_EQ("to -> " + typed("D:\\") +
                  question("ONE.C", 7) + lfcr("No - copy omitted\n") +
                  question("TWO.C", 7) + lfcr("Yes\n") +
                  progress(src_path("TWO.C"), "D:\\" + padded("TWO.C")) + lfcr("  Done\n") +
                  question("THREE.C", 9) + lfcr("ABORT  <== Aborting copy\n"),
              fake_console());
    // A "no" still marks the file with #, although nothing was written, because copy_file reports
    // an omitted copy as 1. Abort reports 0, so THREE stays tagged and its 9 bytes, 1 K, remain in
    // the totals.
    EXPECT_EQ("ONE.C# TWO.C# THREE.C* ", catalogue_names());
    EXPECT_EQ(9, tagged_bytes);
    EXPECT_EQ(1, tagged_k);
    EXPECT_EQ("old one", fake_file_data("D:\\ONE.C"));
    EXPECT_EQ("new two", fake_file_data("D:\\TWO.C"));
    EXPECT_EQ("old three", fake_file_data("D:\\THREE.C"));
}

TEST_F(CopyCommands, MassCopyStopsAtASourceThatIsGone)
{
    add_source("ONE.C", "1", TAG_TAGGED);
    add_source("TWO.C", "2", TAG_TAGGED);
    add_source("THREE.C", "3", TAG_TAGGED);
    // The file is deleted after it was catalogued, so its record is still tagged when the mass
    // copy reaches it.
    fake_call([] { dos_delete("C:\\SRC\\TWO.C"); });
    EXPECT_EQ(0, run([] { return mass_copy(0); }, "D:\\\r"));
    // TWO gets an error in place of a progress line, since the source is opened first. The failure
    // ends the whole run: THREE is not tried, and the closing line end of a finished mass copy is
    // absent.
    EXPECT_EQ("to -> " + typed("D:\\") +
                  progress(src_path("ONE.C"), "D:\\" + padded("ONE.C")) + lfcr("  Done\n") +
                  lfcr("Error opening input file '" + src_path("TWO.C") + "'\n\n"),
              fake_console());
    EXPECT_EQ("ONE.C# TWO.C* THREE.C* ", catalogue_names());
    EXPECT_FALSE(fake_exists("D:\\THREE.C"));
}
