// File services on real directories: error codes, never clobbering an
// entry through a name that does not designate it, devices, times, commit
// and the clean-up of files cut short.
#include <algorithm>
#include <utility>

#include "host_fixture.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_printer.h"

using HostFiles = HostDir;

// The buffer is smaller than most texts read here, so the data comes in pieces: "hello, world"
// arrives as 7 bytes, then 5, then 0. A negative answer ends the loop just as 0 does, so an error
// after some data looks like a short file.
static std::string read_all(int h)
{
    std::string data;
    char buffer[7];
    int n;
    while ((n = dos_read(h, buffer, sizeof buffer)) > 0)
        data.append(buffer, (size_t)n);
    return data;
}

TEST_F(HostFiles, CreateWriteReadRoundTripWithLowerCaseHostNames)
{
    make_dir("sub");
    // The blanks that pad the name to eight characters are not part of it: the host file is
    // sub/new.txt. Handles below 5 are the standard ones of DOS, so a newly opened file must get 5
    // or more.
    int h = dos_create("C:\\SUB\\NEW     .TXT", 0);
    ASSERT_GE(h, 5);
    EXPECT_EQ(dos_write(h, "hello, world", 12), 12);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(host_data("sub/new.txt"), "hello, world");
    // A name that ends in a bare dot has an empty extension, and the host name is made without the
    // dot.
    h = dos_create("C:\\README.", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(host_exists("readme"));
    h = dos_open("C:\\SUB\\NEW.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h), "hello, world");
    // The handle stands at the end of the file here; a read of no bytes answers 0 and needs no
    // buffer.
    EXPECT_EQ(dos_read(h, nullptr, 0), 0);
    EXPECT_EQ(dos_write(h, "x", 1), -DOS_ERR_ACCESS_DENIED);   // opened to read
    dos_close(h);
    EXPECT_EQ(dos_close(h), -DOS_ERR_INVALID_HANDLE);
    EXPECT_EQ(dos_read(99, nullptr, 1), -DOS_ERR_INVALID_HANDLE);
}

TEST_F(HostFiles, CreateEmptiesTheEntryItsNameDesignates)
{
    make_file("Mixed.Txt", "old contents");
    // The listing ties MIXED.TXT to the host's Mixed.Txt. The create must then open that entry
    // instead of making a second file, mixed.txt, beside it.
    ASSERT_EQ(names("*.*"), std::vector<std::string>{"MIXED.TXT"});
    int h = dos_create("C:\\MIXED.TXT", 0);
    ASSERT_GE(h, 0);
    dos_write(h, "new", 3);
    dos_close(h);
    EXPECT_EQ(host_data("Mixed.Txt"), "new");
    EXPECT_FALSE(host_exists("mixed.txt"));
}

TEST_F(HostFiles, ErrorCodesOfOpenCreateDelete)
{
    make_dir("dir");
    make_file("locked", "keep");
    ASSERT_EQ(chmod(path("locked").c_str(), 0444), 0);
    const struct {
        const char *name;
        // What each call should answer: 0 for success, otherwise the negated DOS error, where 2 is
        // file not found, 3 path not found and 5 access denied.
        int open, create, remove;
    } cases[] = {
        {"C:\\MISSING", -2, 0, 0},        // made by the create
        {"C:\\NODIR\\FILE", -3, -3, -3},
        {"C:\\DIR", -5, -5, -5},
        {"C:\\DIR\\", -5, -5, -5},
        {"C:\\LOCKED", 0, -5, -5},
        {"C:\\BAD|NAME", -2, -3, -2},
    };
    // Each name is opened, created and deleted in that order, and each step relies on the one
    // before. MISSING answers -2 to the open, is then made by the create, and so the delete
    // succeeds; the check after the loop finds it gone again.
    for (const auto &c : cases) {
        int h = dos_open(c.name, 0);
        if (c.open == 0) {
            EXPECT_GE(h, 0) << c.name;
            dos_close(h);
        } else {
            EXPECT_EQ(h, c.open) << c.name;
        }
        h = dos_create(c.name, 0);
        if (c.create == 0) {
            EXPECT_GE(h, 0) << c.name;
            dos_close(h);
        } else {
            EXPECT_EQ(h, c.create) << c.name;
        }
        EXPECT_EQ(dos_delete(c.name), c.remove == 0 ? 0 : c.remove) << c.name;
    }
    // Both the create and the delete of the read-only file were refused, so its contents must be
    // whole.
    EXPECT_EQ(host_data("locked"), "keep");
    EXPECT_EQ(dos_open("C:\\LOCKED", 1), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\MISSING"), -DOS_ERR_FILE_NOT_FOUND);
}

TEST_F(HostFiles, NeverClobbersAnEntryHeldUnderAnotherName)
{
    // Both host names would be FOO.C in DOS. The upper-case one comes first in byte order and
    // keeps the name, and foo.c takes the alias. The long name is cut to six characters plus ~1,
    // and its extension to three.
    make_file("FOO.C", "upper");
    make_file("foo.c", "lower");         // holds FOO~1.C
    make_file("longfilename.text", "long");
    ASSERT_EQ(names("*.*"),
              (std::vector<std::string>{"FOO.C", "FOO~1.C", "LONGFI~1.TEX"}));
    // FOO~1.C designates foo.c: that one is emptied, no "foo~1.c" is made.
    int h = dos_create("C:\\FOO~1.C", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(host_data("foo.c"), "");
    EXPECT_EQ(host_data("FOO.C"), "upper");
    EXPECT_FALSE(host_exists("foo~1.c"));

    // A DOS name nobody holds whose lower-case host name exists under
    // another DOS name: refused.
    make_file("bar.c", "bar");
    make_file("BAR.C", "BAR");           // BAR.C goes to the first in byte order
    ASSERT_EQ(names("BAR*.*"), (std::vector<std::string>{"BAR.C", "BAR~1.C"}));
    make_file("x.c");
    // BAR.C is held by the upper-case file, while the host name a rename would normally make,
    // bar.c, belongs to the other one. Neither may be overwritten.
    ASSERT_EQ(dos_rename("C:\\X.C", "C:\\BAR.C"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(host_data("bar.c"), "bar");
    EXPECT_EQ(host_data("BAR.C"), "BAR");
}

TEST_F(HostFiles, RenameNeverReplaces)
{
    make_file("a.txt", "a");
    make_file("B.TXT", "b");
    make_file("longfilename.text", "long");
    make_file("Twin.Dat", "twin");
    // The file is removed before the listing and made again after it, so the rename to TWIN.DAT
    // has to notice an entry that the listing did not contain. A look for twin.dat alone would
    // miss it, since the host spelling is Twin.Dat.
    ASSERT_EQ(unlink(path("Twin.Dat").c_str()), 0);
    names("*.*");
    make_file("Twin.Dat", "twin");       // known again, as TWIN.DAT
    const struct {
        const char *to;
        int result;
    } cases[] = {
        {"C:\\B.TXT", -5},           // exists, other case on the host
        {"C:\\LONGFI~1.TEX", -5},    // the alias of an existing file
        {"C:\\A.TXT", -5},           // itself
        {"C:\\TWIN.DAT", -5},
        {"C:\\NODIR\\A.TXT", -3},
        {"C:\\A|B", -3},
    };
    // Every case uses the same source, so each refusal must leave a.txt in place. If one rename
    // went through, the cases after it would fail for want of a source.
    for (const auto &c : cases)
        EXPECT_EQ(dos_rename("C:\\A.TXT", c.to), c.result) << c.to;
    EXPECT_EQ(dos_rename("C:\\NONE.TXT", "C:\\Z.TXT"), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("C:\\NODIR\\A.TXT", "C:\\Z.TXT"), -DOS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(host_data("B.TXT"), "b");
    EXPECT_EQ(host_data("a.txt"), "a");

    make_dir("sub");
    // A rename may cross directories, and the old name must stop working at once. Renaming the
    // directory afterwards takes the moved file along with it.
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(host_data("sub/moved.txt"), "a");
    EXPECT_EQ(dos_open("C:\\A.TXT", 0), -DOS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("C:\\SUB", "C:\\NEWSUB"), 0);
    EXPECT_TRUE(host_exists("newsub/moved.txt"));
}

TEST_F(HostFiles, RenameRefusesAHostNameThatDiffersOnlyInCase)
{
    // A name that holds an alias, so that the lower-case name is free as
    // a DOS name but its case twin is on the host.
    make_file("Q+1.C", "q");
    make_file("a.c", "a");
    // The expected order is that of the host names: Q comes before a in byte order, although A.C
    // would sort first as a DOS name.
    ASSERT_EQ(names("*.*"), (std::vector<std::string>{"Q_1~1.C", "A.C"}));
    make_file("Q_1~2.C", "twin");
    make_file("q_1~2.c", "other");
    names("*.*");
    // The lower-case file goes after the listing has seen both spellings. Its host name is now
    // free, yet the rename below must still be refused because Q_1~2.C is there.
    ASSERT_EQ(unlink(path("q_1~2.c").c_str()), 0);
    // Q_1~2.C designates the present Q_1~2.C; Q_1~3.C is nobody's, its
    // host name q_1~3.c is free and has no twin: allowed.
    EXPECT_EQ(dos_rename("C:\\A.C", "C:\\Q_1~2.C"), -DOS_ERR_ACCESS_DENIED);
    make_file("Q_1~3.C", "twin3");
    // No host file is called q_1~4.c in either case, so this target is free. The new file gets the
    // lower-case name, and the neighbour Q_1~3.C stays as it was.
    EXPECT_EQ(dos_rename("C:\\A.C", "C:\\Q_1~4.C"), 0);
    EXPECT_EQ(host_data("q_1~4.c"), "a");
    EXPECT_EQ(host_data("Q_1~3.C"), "twin3");
}

TEST_F(HostFiles, DevicesNulAndPrn)
{
    make_dir("sub");
    // A device name counts in a directory and with an extension too: the bytes are accepted and
    // dropped, and no sub/nul.txt appears.
    int h = dos_create("C:\\SUB\\NUL.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "gone", 4), 4);
    dos_close(h);
    EXPECT_FALSE(host_exists("sub/nul.txt"));
    h = dos_open("NUL", 0);
    ASSERT_GE(h, 0);
    char c;
    // Reading NUL gives end of file at once, not an error.
    EXPECT_EQ(dos_read(h, &c, 1), 0);
    dos_close(h);
    for (const char *device : {"PRN", "C:\\SUB\\LPT1.DOC"}) {
        h = dos_create(device, 0);
        ASSERT_GE(h, 0) << device;
        EXPECT_EQ(dos_write(h, "to printer\r\n", 12), 12);
        EXPECT_EQ(dos_read(h, &c, 1), -DOS_ERR_ACCESS_DENIED);
        dos_close(h);
    }
    // Direct printer output and the standard printer handle feed the same stream as the opened
    // devices. The file must therefore hold both lines, then "!" and "#", in the order they were
    // written.
    dos_printer_out('!');
    dos_write(DOS_STDPRN, "#", 1);
    printer_close();
    EXPECT_EQ(host_data("printer.out"), "to printer\r\nto printer\r\n!#");
    EXPECT_EQ(dos_delete("C:\\PRN"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("NUL.C"), -DOS_ERR_ACCESS_DENIED);
    make_file("a");
    EXPECT_EQ(dos_rename("C:\\A", "C:\\PRN.X"), -DOS_ERR_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\NUL", "C:\\B"), -DOS_ERR_ACCESS_DENIED);
    // The listing shows that none of the device calls left a file behind: besides the two entries
    // the test made, only the printer's output file is there.
    EXPECT_EQ(names("*.*"), (std::vector<std::string>{"A", "PRINTER.OUT", "SUB"}));
}

TEST_F(HostFiles, DevicesAreOnlyInDirectoriesThatExist)
{
    // A device name in a missing or malformed directory is a path that is
    // not found, so that a test for DIR\NUL tells whether DIR exists.
    make_file("a", "a");
    // The directory is missing in the first two cases, malformed in the third, and a plain file in
    // the fourth. The device name must not hide any of these errors.
    for (const char *device : {"C:\\NODIR\\NUL", "C:\\NODIR\\PRN.TXT",
                               "C:\\BA*D\\LPT1", "C:\\A\\NUL"}) {
        EXPECT_EQ(dos_open(device, 0), -DOS_ERR_PATH_NOT_FOUND) << device;
        EXPECT_EQ(dos_create(device, 0), -DOS_ERR_PATH_NOT_FOUND) << device;
        EXPECT_EQ(dos_delete(device), -DOS_ERR_PATH_NOT_FOUND) << device;
        EXPECT_EQ(dos_rename("C:\\A", device), -DOS_ERR_PATH_NOT_FOUND)
            << device;
    }
    EXPECT_EQ(host_data("a"), "a");
    EXPECT_FALSE(host_exists("nodir"));
}

TEST_F(HostFiles, CreateWithNoHandleFreeLeavesEveryFileAsItWas)
{
    make_file("keep.txt", "data");
    std::vector<int> open_handles;
    // Opens the same file until the layer has no handle left. The failing open ends the loop, and
    // the list keeps the handles so that they can be given back.
    for (int h; (h = dos_open("C:\\KEEP.TXT", 0)) >= 0;)
        open_handles.push_back(h);
    ASSERT_FALSE(open_handles.empty());
    // Error 4 is too many open files. The create has to find out that no handle is free before it
    // touches the host; otherwise keep.txt would be emptied or new.txt left behind by a call that
    // failed.
    EXPECT_EQ(dos_create("C:\\KEEP.TXT", 0), -4);
    EXPECT_EQ(dos_create("C:\\NEW.TXT", 0), -4);
    EXPECT_EQ(host_data("keep.txt"), "data");
    EXPECT_FALSE(host_exists("new.txt"));
    for (int h : open_handles)
        dos_close(h);
}

TEST_F(HostFiles, PrinterThatCannotBeOpenedIsNotReadyOnce)
{
    char error[256];
    // The printer file lies in a directory that does not exist, so it cannot be opened when the
    // first byte is printed.
    ASSERT_EQ(host_configure(("C=" + root).c_str(),
                             (root + "/no/such/dir/prn").c_str(), nullptr,
                             nullptr, error, sizeof error), 1);
    int saved = dup(1);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Console output still waiting is written before descriptor 1 becomes the pipe, so that it
    // cannot mix with the message. The second flush must come before descriptor 1 is restored, or
    // the message would miss the pipe.
    console_flush();
    dup2(pipe_fds[1], 1);
    dos_printer_out('a');
    dos_printer_out('b');
    console_flush();
    dup2(saved, 1);
    close(saved);
    // With descriptor 1 restored, this closes the test's last write end of the pipe. If nothing
    // was written, the read then returns 0 and the test fails instead of waiting for ever.
    close(pipe_fds[1]);
    char buffer[64] = {};
    ASSERT_GT(read(pipe_fds[0], buffer, sizeof buffer - 1), 0);
    close(pipe_fds[0]);
    // Two bytes were sent to the printer, but the message must appear once. The buffer starts as
    // zeros and the read leaves its last byte alone, so the text is terminated.
    EXPECT_STREQ(buffer, "Printer not ready\n\r");
}

TEST_F(HostFiles, PrinterCommandReceivesTheBytes)
{
    char error[256];
    // The leading bar makes the rest a command that gets the printer's bytes on its standard
    // input. The quotes keep the path one word for the shell.
    std::string command = "|cat > '" + root + "/piped'";
    ASSERT_EQ(host_configure(("C=" + root).c_str(), command.c_str(), nullptr,
                             nullptr, error, sizeof error), 1);
    dos_write(DOS_STDPRN, "line\r\n\f", 7);
    printer_close();                     // waits for the command
    EXPECT_EQ(host_data("piped"), "line\r\n\f");
}

TEST(HostTimes, WordsComeFromLocalTimeClampedToTheDosRange)
{
    // DOS keeps seconds in units of two: 59 is stored as 29 and comes back as 58, which is why the
    // way back gives one second less. The year is stored as 1999 - 1980 = 19.
    time_t last_second = local_time(1999, 12, 31, 23, 59, 59);
    uint16_t time, date;
    dos_time_words(last_second, &time, &date);
    EXPECT_EQ(date, ((1999 - 1980) << 9) | (12 << 5) | 31);
    EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(dos_time_from_words(time, date), last_second - 1);
    // Times before 1980 become the first moment DOS can hold, 1 January 1980 at midnight.
    dos_time_words(0, &time, &date);                 // 1970
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    // The year field has seven bits and so ends at 1980 + 127 = 2107. A later time becomes the
    // last moment of that year, with 29 again standing for second 58.
    dos_time_words((time_t)5000000000LL, &time, &date);   // 2128
    EXPECT_EQ(date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
}

TEST_F(HostFiles, FileTimeSetFromWordsSurvivesTheLastWrite)
{
    int h = dos_create("C:\\STAMPED", 0);
    ASSERT_GE(h, 0);
    // The words stand for 10:20:30 on 29 February 2020, a leap day, which must survive the
    // conversion in both directions.
    uint16_t time = (10 << 11) | (20 << 5) | 15, date = (40 << 9) | (2 << 5) | 29;
    EXPECT_EQ(dos_set_file_time(h, time, date), 0);
    // A host write sets the file's modification time to now. Writing after the time was set checks
    // that the chosen time still wins once the file is committed and closed.
    dos_write(h, "late write", 10);
    EXPECT_EQ(dos_commit_file(h), 0);
    dos_close(h);
    h = dos_open("C:\\STAMPED", 0);
    uint16_t t2 = 0, d2 = 0;
    EXPECT_EQ(dos_get_file_time(h, &t2, &d2), 0);
    dos_close(h);
    EXPECT_EQ(t2, time);
    EXPECT_EQ(d2, date);
    struct stat st;
    ASSERT_EQ(stat(path("stamped").c_str(), &st), 0);
    // The host's own time is compared as well, so the time must really be on the file and not just
    // remembered by the layer.
    EXPECT_EQ(st.st_mtime, dos_time_from_words(time, date));
}

TEST_F(HostFiles, UnfinishedCreatedFilesAreRemovedClosedOnesKept)
{
    make_file("existing", "old");
    int done = dos_create("C:\\DONE", 0);
    dos_write(done, "complete", 8);
    dos_close(done);
    int partial = dos_create("C:\\PARTIAL", 0);
    dos_write(partial, "half", 4);
    // The create has already emptied this file, so its old contents are lost. Left open, it counts
    // as unfinished and is removed like a new file.
    int emptied = dos_create("C:\\EXISTING", 0);
    // DONE was closed after its create, which makes it finished. Being open again for reading must
    // not put it back among the files to remove.
    int reading = dos_open("C:\\DONE", 0);
    ASSERT_GE(partial, 0);
    ASSERT_GE(emptied, 0);
    ASSERT_GE(reading, 0);
    files_remove_unfinished();
    EXPECT_EQ(host_data("done"), "complete");
    EXPECT_FALSE(host_exists("partial"));
    EXPECT_FALSE(host_exists("existing"));
}

TEST_F(HostFiles, SameFileSeesThroughDrivesDotsAndLinks)
{
    make_dir("src");
    make_file("src/a.c");
    make_file("src/b.c");
    ASSERT_EQ(symlink("src/a.c", path("alias.c").c_str()), 0);
    // Drive D is the src directory of drive C, so one host file can be reached by a path on either
    // drive.
    configure("C=" + root + ";D=" + path("src"));
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "D:\\A.C"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "C:\\SRC\\..\\SRC\\.\\A     .C"), 1);
    EXPECT_EQ(dos_same_file("C:\\ALIAS.C", "D:\\A.C"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\", "D:\\"), 1);
    EXPECT_EQ(dos_same_file("C:\\SRC\\A.C", "C:\\SRC\\B.C"), 0);
    // A file that does not exist is not the same as anything, not even under the identical name.
    EXPECT_EQ(dos_same_file("C:\\SRC\\NONE", "C:\\SRC\\NONE"), 0);
}

// What a copy asks of its destination in one service is what the three
// services would each answer: the same file by any name, a hidden file,
// an old file there (with its date and time), or nothing.
TEST_F(HostFiles, OutputFactsAnswerAsTheirServicesWould)
{
    make_dir("src");
    make_dir("sub");
    make_file("src/a.c", "source");
    make_file("old.c", "old");
    make_file(".gitconfig", "hidden");
    ASSERT_EQ(symlink("src/a.c", path("alias.c").c_str()), 0);
    // A pipe is on the host but is not an old file that a copy could replace, so its exists answer
    // is 0, as it is for the directory SUB.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    struct stat st;
    ASSERT_EQ(stat(path("old.c").c_str(), &st), 0);
    configure("C=" + root + ";D=" + path("src"));
    (void)names("C:\\*.*");    // GITCON~1 is given to .gitconfig
    struct fact_case {
        const char *name;
        // No case sets more than one of these. The source itself and the hidden file answer exists
        // = 0 although they are on the host, so exists alone does not tell whether a name is free.
        int same, hidden, exists;
    } cases[] = {
        {"C:\\NEW.C", 0, 0, 0},
        {"C:\\NONE\\NEW.C", 0, 0, 0},
        {"C:\\OLD.C", 0, 0, 1},
        {"D:\\A.C", 1, 0, 0},
        {"C:\\ALIAS.C", 1, 0, 0},
        {"C:\\GITCON~1", 0, 1, 0},
        {"C:\\SUB", 0, 0, 0},
        {"C:\\PIPE", 0, 0, 0},
        {"C:\\*.C", 0, 0, 0},
    };
    for (const fact_case &c : cases) {
        SCOPED_TRACE(c.name);
        dos_output_facts facts;
        dos_output_facts_of("C:\\SRC\\A.C", c.name, 0x21, &facts);
        EXPECT_EQ(facts.same, c.same);
        EXPECT_EQ(facts.hidden, c.hidden);
        EXPECT_EQ(facts.exists, c.exists);
        if (!c.exists)
            continue;
        // The times in st are those of old.c, which is the one case with exists set.
        uint16_t time, date;
        dos_time_words(st.st_mtime, &time, &date);
        EXPECT_EQ(facts.date, date);
        EXPECT_EQ(facts.time, time);
    }
}

TEST_F(HostFiles, CleanUpFollowsTheProgramsOwnDeletesAndRenames)
{
    make_dir("sub");
    int first = dos_create("C:\\X.DAT", 0);
    ASSERT_GE(first, 0);
    // The first handle stays open while its file is deleted and another of the same name is made
    // and closed. Clean-up by the remembered name would wrongly remove the finished file.
    ASSERT_EQ(dos_delete("C:\\X.DAT"), 0);
    int second = dos_create("C:\\X.DAT", 0);     // a new file of that name
    dos_write(second, "done", 4);
    dos_close(second);
    int moved = dos_create("C:\\TMP.DAT", 0);
    dos_write(moved, "half", 4);
    ASSERT_EQ(dos_rename("C:\\TMP.DAT", "C:\\SUB\\FINAL.DAT"), 0);
    // The unfinished file has moved to SUB, and a stranger's file now has its old name. The
    // clean-up must remove the file where it is now and leave this one alone.
    make_file("tmp.dat", "someone else's");
    files_remove_unfinished();
    EXPECT_EQ(host_data("x.dat"), "done");
    EXPECT_FALSE(host_exists("sub/final.dat"));
    EXPECT_EQ(host_data("tmp.dat"), "someone else's");
    // These handles are closed after the clean-up because a close would mark the moved file as
    // finished.
    dos_close(first);
    dos_close(moved);
}

// A sparse file made by the host: size bytes, data (a byte pattern of
// its own offsets) only in the regions given, holes elsewhere.  Answers
// false when the file system keeps no holes, for the caller to skip.
static bool make_sparse(const std::string &file, long long size,
                        const std::vector<std::pair<long long, long long>> &data,
                        std::string *whole)
{
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Growing the empty file by ftruncate writes no data, so on a file system that keeps holes all
    // of it is one hole until the regions are written.
    if (fd < 0 || ftruncate(fd, size) != 0)
        return false;
    whole->assign((size_t)size, '\0');
    for (const auto &region : data) {
        std::string bytes;
        // The pattern repeats every 256 bytes and has a zero in each round, for instance at offset
        // 73: 73 * 7 + 1 = 512. Zeros inside real data must therefore not be taken for a hole.
        for (long long i = 0; i < region.second; i++)
            bytes += (char)(((region.first + i) * 7 + 1) & 0xFF);
        whole->replace((size_t)region.first, bytes.size(), bytes);
        if (pwrite(fd, bytes.data(), bytes.size(), region.first) !=
            (ssize_t)bytes.size())
            return false;
    }
    struct stat st;
    // st_blocks counts units of 512 bytes. Fewer bytes allocated than the file's size means that
    // some of it is a hole.
    bool sparse = fstat(fd, &st) == 0 && st.st_blocks * 512 < size;
    close(fd);
    return sparse;
}

// dos_next_data walks a sparse file: the holes at its start, between its
// data and at its end are counted and skipped, the data is read, and the
// bytes put together are the file's.  Data lies in whole blocks of 4 KiB,
// which is what file systems tell holes by.
TEST_F(HostFiles, NextDataTellsTheHolesOfASparseFile)
{
    const long long K = 4096;
    struct layout {
        const char *what;
        long long size;
        std::vector<std::pair<long long, long long>> data;
        // The answers expected from successive calls. For "holes around": 16 blocks of zeros then
        // 1 of data ends at 17; 40 - 17 = 23 of zeros then 2 of data ends at 42; 64 - 42 = 22 of
        // zeros remain, with no data after them.
        std::vector<std::pair<long long, long long>> regions;  // zeros, data
    };
    const layout layouts[] = {
        {"holes around", 64 * K, {{16 * K, K}, {40 * K, 2 * K}},
         {{16 * K, K}, {23 * K, 2 * K}, {22 * K, 0}}},
        {"data at both ends", 32 * K, {{0, K}, {31 * K, K}},
         {{0, K}, {30 * K, K}}},
        {"all hole", 20 * K, {}, {{20 * K, 0}}},
    };
    for (const layout &l : layouts) {
        SCOPED_TRACE(l.what);
        std::string whole;
        if (!make_sparse(path("sparse.bin"), l.size, l.data, &whole))
            GTEST_SKIP() << "the file system of " << root << " keeps no holes";
        int h = dos_open("C:\\SPARSE.BIN", 0);
        ASSERT_GE(h, 5);
        std::string seen;
        std::vector<std::pair<long long, long long>> regions;
        std::vector<char> buffer(3 * K);
        for (;;) {
            int64_t zeros = -1, data = -1;
            ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
            // This answer comes when the file ends in data, as in "data at both ends". A file that
            // ends in a hole stops at the check for data == 0 below instead.
            if (zeros == 0 && data == INT64_MAX)
                break;                     // at the end: nothing to tell
            regions.push_back({zeros, data});
            seen.append((size_t)zeros, '\0');
            // The call has moved the handle past the zeros, so reading starts at the data. Exactly
            // that much is read, because the next call measures from where the handle stands and a
            // longer read would run into the following hole.
            for (int64_t left = data; left > 0;) {
                int n = dos_read(h, buffer.data(),
                                 (unsigned)std::min<int64_t>(left, 3 * K));
                ASSERT_GT(n, 0);
                seen.append(buffer.data(), (size_t)n);
                left -= n;
            }
            if (data == 0)
                break;
        }
        char c;
        EXPECT_EQ(dos_read(h, &c, 1), 0);
        EXPECT_EQ(regions, l.regions);
        // Compared as a plain truth value, so that a failure does not print up to 256 KiB of
        // contents.
        EXPECT_TRUE(seen == whole);
        EXPECT_EQ(dos_close(h), 0);
    }
}

// A file of data alone, a device and a handle past the end answer "all
// data" and leave the place as it was.
TEST_F(HostFiles, NextDataOfPlainFilesAndDevices)
{
    make_file("plain.txt", "no holes here");
    int h = dos_open("C:\\PLAIN.TXT", 0);
    ASSERT_GE(h, 5);
    int64_t zeros = -1, data = -1;
    ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
    EXPECT_EQ(zeros, 0);
    // The text has 13 bytes. A larger answer is allowed too, since the count may be the "all data"
    // value; the read that follows still stops at 13 and shows that the handle had not moved.
    EXPECT_GE(data, 13);
    char buffer[32];
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 13);
    ASSERT_EQ(dos_next_data(h, &zeros, &data), 0);
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(data, INT64_MAX);
    EXPECT_EQ(dos_close(h), 0);

    int nul = dos_open("C:\\NUL", 0);
    ASSERT_GE(nul, 5);
    ASSERT_EQ(dos_next_data(nul, &zeros, &data), 0);
    EXPECT_EQ(zeros, 0);
    EXPECT_EQ(data, INT64_MAX);
    EXPECT_EQ(dos_close(nul), 0);
    // Once closed, the handle is refused like any unknown one, even though a device would
    // otherwise answer "all data".
    EXPECT_EQ(dos_next_data(nul, &zeros, &data), -DOS_ERR_INVALID_HANDLE);
}
