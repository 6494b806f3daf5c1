// -O and +O: the list file of tagged or untagged names, the question about
// an existing file, bad names, devices and a full disk.
#include "nav_support.h"

using namespace nav_support;

namespace {

// The catalogue C:\SRC holds four files, two of them tagged and one
// marked as copied; C's DOS current directory is the root, where a list
// file without a directory goes.
class ListsOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
        fake_mkdir("C:\\SRC");
        fake_add_file("C:\\SRC\\COMMAND.COM", "c");
        fake_add_file("C:\\SRC\\MAKEFILE", "m");
        fake_add_file("C:\\SRC\\A.C", "a");
        fake_add_file("C:\\SRC\\B.H", "b");
        fake_add_file("C:\\OLD.LST", "old contents");
        fake_add_file("C:\\RO.LST", "read-only", 0x5A21, 0x6000, 0x21);
        ASSERT_EQ(1, boot("C:\\SRC\\*.*"));
        ASSERT_EQ("A.C\nB.H\nCOMMAND.COM\nMAKEFILE.\n", catalogue_names());
        entry_table[index_of("COMMAND.COM")]->tag = TAG_TAGGED;
        entry_table[index_of("MAKEFILE.")]->tag = TAG_TAGGED;
        entry_table[index_of("B.H")]->tag = TAG_COPIED;
    }

    // Types the keys and runs the command with the prefix.
    static void output(char prefix, const std::string &keys)
    {
        fake_type_on_wait(keys);
        EXPECT_EQ(-1, fake_call([&] { output_list(prefix); }));
        EXPECT_EQ(0u, fake_keys_left());
        EXPECT_EQ(0, fake_open_handles());
    }

    static std::string prompt(char prefix, const std::string &answer)
    {
        return std::string(prefix == '+' ? "O]utput untagged to -> "
                                         : "O]utput tagged to -> ") +
               typed(answer);
    }

    static std::string open_error(const std::string &name)
    {
        return lfcr("Error opening output file '" + name + "'\n\n");
    }
};

TEST_F(ListsOutput, WritesTheSelectedNamesWithCrLfAndNothingElse)
{
    output('-', "list.txt\r");
    EXPECT_EQ(prompt('-', "list.txt"), fake_console());
    // Catalogue order; a name without extension keeps its dot.
    EXPECT_EQ("COMMAND.COM\r\nMAKEFILE.\r\n", fake_file_data("C:\\LIST.TXT"));

    fake_clear_output();
    output('+', "C:\\SRC\\UN.LST\r");
    EXPECT_EQ(prompt('+', "C:\\SRC\\UN.LST"), fake_console());
    EXPECT_EQ("A.C\r\nB.H\r\n", fake_file_data("C:\\SRC\\UN.LST"));
    EXPECT_EQ("", fake_printer());
}

TEST_F(ListsOutput, NameIsUpperCasedAndLosesItsBlanks)
{
    output('-', " li st .t xt \r");
    EXPECT_EQ(prompt('-', " li st .t xt "), fake_console());
    EXPECT_TRUE(fake_exists("C:\\LIST.TXT"));
}

TEST_F(ListsOutput, EmptySelectionGivesAnEmptyFile)
{
    for (int i = 0; i < entry_count; i++)
        entry_table[i]->tag = TAG_NONE;
    output('-', "EMPTY.LST\r");
    EXPECT_TRUE(fake_exists("C:\\EMPTY.LST"));
    EXPECT_EQ("", fake_file_data("C:\\EMPTY.LST"));
}

TEST_F(ListsOutput, EmptyAnswerDoesNothing)
{
    std::string before = fake_listing();
    for (const char *answer : {"", "    "}) {
        fake_clear_output();
        output('-', std::string(answer) + "\r");
        EXPECT_EQ(prompt('-', answer), fake_console());
    }
    EXPECT_EQ(before, fake_listing());
}

TEST_F(ListsOutput, ExistingFileIsReplacedOnlyAfterYes)
{
    const std::string question =
        lfcr("\aOutput file 'OLD.LST' exists.  Delete (Y/N) --> ");

    // Keys outside Y and N ring the bell.
    output('-', "old.lst\rxn");
    EXPECT_EQ(prompt('-', "old.lst") + question + "\a" + lfcr("No - omitted\n"),
              fake_console());
    EXPECT_EQ("old contents", fake_file_data("C:\\OLD.LST"));

    fake_clear_output();
    output('-', "OLD.LST\ry");
    EXPECT_EQ(prompt('-', "OLD.LST") + question + lfcr("Yes\n"), fake_console());
    EXPECT_EQ("COMMAND.COM\r\nMAKEFILE.\r\n", fake_file_data("C:\\OLD.LST"));
}

// The open for reading fails (as for a file without read permission), yet
// the file is there: it must not be deleted unasked, hidden or not.  A
// hidden file cannot be created over at all, so it is refused unasked.
struct unreadable_case {
    const char *name;
    int hidden;
};

const unreadable_case unreadable_cases[] = {{"Plain", 0}, {"Hidden", 1}};

class ListsOutputUnreadable : public ListsOutput,
                              public ::testing::WithParamInterface<unreadable_case> {};

TEST_P(ListsOutputUnreadable, FileThatCannotBeReadIsStillAskedAbout)
{
    if (GetParam().hidden)
        fake_add_file("C:\\OLD.LST", "old contents", 0x5A21, 0x6000, 0x22);
    fake_fail(FAKE_OPEN);
    output('-', GetParam().hidden ? "OLD.LST\r" : "OLD.LST\rN");
    if (GetParam().hidden)
        EXPECT_EQ(prompt('-', "OLD.LST") + open_error("OLD.LST"), fake_console());
    else
        EXPECT_EQ(prompt('-', "OLD.LST") +
                      lfcr("\aOutput file 'OLD.LST' exists.  Delete (Y/N) --> ") +
                      lfcr("No - omitted\n"),
                  fake_console());
    EXPECT_EQ("old contents", fake_file_data("C:\\OLD.LST"));
}

INSTANTIATE_TEST_SUITE_P(Attributes, ListsOutputUnreadable,
                         ::testing::ValuesIn(unreadable_cases), support::by_name());

TEST_F(ListsOutput, ReadOnlyFileIsKept)
{
    output('-', "RO.LST\rY");
    EXPECT_EQ(prompt('-', "RO.LST") +
                  lfcr("\aOutput file 'RO.LST' exists.  Delete (Y/N) --> ") +
                  lfcr("Yes\n") + open_error("RO.LST"),
              fake_console());
    EXPECT_EQ("read-only", fake_file_data("C:\\RO.LST"));
}

TEST_F(ListsOutput, NamesThatCannotBeCreatedAreReported)
{
    // Wildcards, a directory, a path that does not exist, a drive that is
    // not there.
    struct bad_case {
        const char *answer;
        const char *name;
    } cases[] = {
        {"*.LST", "*.LST"},
        {"old.?st", "OLD.?ST"},
        {"C:\\SRC\\*.*", "C:\\SRC\\*.*"},
        {"src", "SRC"},
        {"C:\\SRC\\", "C:\\SRC\\"},
        {"C:\\NOPE\\L.LST", "C:\\NOPE\\L.LST"},
        {"Q:L.LST", "Q:L.LST"},
    };
    std::string before = fake_listing();
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.answer);
        fake_clear_output();
        output('-', std::string(c.answer) + "\r");
        EXPECT_EQ(prompt('-', c.answer) + open_error(c.name), fake_console());
        // Nothing was deleted or made: a wildcard never reaches the delete.
        EXPECT_EQ(before, fake_listing());
    }
}

TEST_F(ListsOutput, FullDiskDeletesTheIncompleteListAndSaysSo)
{
    // The first, second and third write: inside the first name, after it,
    // inside the second name.
    for (int skip : {0, 1, 2, 3}) {
        SCOPED_TRACE(skip);
        fake_clear_output();
        fake_fail(FAKE_SHORT_WRITE, skip);
        output('-', "FULL.LST\r");
        EXPECT_EQ(prompt('-', "FULL.LST") +
                      lfcr("\aError writing output file 'FULL.LST'"
                         " - incomplete list deleted\n\n"),
                  fake_console());
        EXPECT_FALSE(fake_exists("C:\\FULL.LST"));
        EXPECT_EQ("", fake_discarded());   // deleted, not the user's erase
    }
}

TEST_F(ListsOutput, FailedWriteThatCannotBeCleanedUpIsStillReported)
{
    // The incomplete list, written beside the old one, cannot be deleted;
    // the old list stays as it was.
    fake_add_file("C:\\FULL.LST", "old");
    fake_fail(FAKE_WRITE, 1);
    fake_fail(FAKE_DELETE, 0);
    output('-', "FULL.LST\rY");
    EXPECT_EQ(prompt('-', "FULL.LST") +
                  lfcr("\aOutput file 'FULL.LST' exists.  Delete (Y/N) --> ") +
                  lfcr("Yes\n") +
                  lfcr("\aError writing output file 'FULL.LST'"
                     " - the list is incomplete\n\n"),
              fake_console());
    EXPECT_EQ("old", fake_file_data("C:\\FULL.LST"));
}

TEST_F(ListsOutput, AFileThatAppearsOrChangesMeanwhileIsLeftAsItIs)
{
    // Another program makes the list's name, or makes it anew, while the
    // list is written: the list is deleted, the other file stays.
    const struct {
        const char *answer;
        const char *name;
        bool old;
    } cases[] = {{"NEW.LST\r", "C:\\NEW.LST", false}, {"OLD.LST\rY", "C:\\OLD.LST", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake_clear_output();
        fake_on_temp_made([&] {
            if (c.old) {
                ASSERT_EQ(0, dos_delete(c.name));
            }
            fake_add_file(c.name, "theirs");
        });
        output('-', c.answer);
        std::string shown = c.name + 3;
        std::string asked = c.old ? lfcr("\aOutput file '" + shown +
                                         "' exists.  Delete (Y/N) --> ") +
                                        lfcr("Yes\n")
                                  : "";
        EXPECT_EQ(prompt('-', shown) + asked +
                      lfcr("\aError writing output file '" + shown +
                           "' - incomplete list deleted\n\n"),
                  fake_console());
        EXPECT_EQ("theirs", fake_file_data(c.name));
        EXPECT_EQ(std::string::npos, fake_listing().find("$$$"));
    }
}

TEST_F(ListsOutput, DevicesTakeTheListWithoutAQuestion)
{
    std::string before = fake_listing();
    for (const char *answer : {"nul", "NUL.LST", "C:\\SRC\\NUL"}) {
        SCOPED_TRACE(answer);
        fake_clear_output();
        output('-', std::string(answer) + "\r");
        EXPECT_EQ(prompt('-', answer), fake_console());
        EXPECT_EQ("", fake_printer());
    }
    for (const char *answer : {"prn", "LPT1"}) {
        SCOPED_TRACE(answer);
        fake_clear_output();
        output('+', std::string(answer) + "\r");
        EXPECT_EQ(prompt('+', answer), fake_console());
        EXPECT_EQ("A.C\r\nB.H\r\n", fake_printer());
    }
    EXPECT_EQ(before, fake_listing());
}

TEST_F(ListsOutput, PrinterArmingDoesNotEchoTheCommand)
{
    fake_type_on_wait("LIST2.TXT\r");
    EXPECT_EQ(-1, fake_call([] {
        printer_armed = 1;
        output_list('-');
    }));
    EXPECT_EQ("", fake_printer());
    EXPECT_EQ("COMMAND.COM\r\nMAKEFILE.\r\n", fake_file_data("C:\\LIST2.TXT"));
}

}  // namespace
