// R and the wildcard rename on the fake DOS: new names from templates, the
// entry following its file, and a rename that would replace a file.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

const std::string r_prompt = "R]ename to or * -> ";
const std::string pattern_prompt = "Rename files matching wildcard -> ";
// The extra blanks bring the arrow under the one of pattern_prompt. Console output is compared
// byte for byte, so they count.
const std::string template_prompt = "Rename files to                -> ";

// Messages show the blank-padded form of a name, so expected paths are built with padded(). The
// look-ups on the fake disk below spell the same name without the blanks.
std::string path_of(const std::string &name)
{
    return "C:\\SRC\\" + padded(name);
}

std::string renamed(const std::string &from, const std::string &to)
{
    return lfcr("File '" + path_of(from) + "' renamed to '" + path_of(to) + "'\n");
}

// Each test starts on a fresh machine with an empty catalogue, and the teardown checks that no
// rename, refused or not, left a file handle open.
class Rename : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }
    void TearDown() override { EXPECT_EQ(0, fake_open_handles()); }

    // Index is the catalogue position handed to rename_current, and keys answer its questions in
    // order. run() clears the console first, so fake_console() afterwards holds the output of this
    // one call, even where a test calls it twice.
    int rename_at(int index, const std::string &keys)
    {
        return run([index] { return rename_current(index); }, keys);
    }
};

}  // namespace

TEST_F(Rename, NewNameFromWhatWasTyped)
{
    struct Case {
        const char *typed;
        const char *new_name;
    } cases[] = {
        {"*.BAK", "FOO.BAK"},
        {"\\OTHER\\NEW.C", "NEW.C"},     // the directory is dropped
        {"new.c", "NEW.C"},
        {"?A*", "FAO"},                  // the extension is blank in the template
        {"B??.*", "BOO.C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The case before has renamed FOO.C on the disk and in the catalogue, so each one needs a
        // new machine.
        fresh_machine();
        // The pointer is kept to show that the rename changes this very record: its name is new,
        // while tag and size (8, the length of "contents") stay.
        file_entry *e = add_source("FOO.C", "contents", TAG_TAGGED);
        add_source("OTHER.C", "x");
        EXPECT_EQ(1, rename_at(0, std::string(c.typed) + "\r"));
        EXPECT_EQ(r_prompt + typed(c.typed) + renamed("FOO.C", c.new_name), fake_console());
        EXPECT_EQ(padded(c.new_name), e->name);
        EXPECT_EQ(TAG_TAGGED, e->tag);
        EXPECT_EQ(8, e->size);
        EXPECT_EQ(e, entry_table[0]);   // the entry keeps its place
        EXPECT_EQ("contents", fake_file_data(("C:\\SRC\\" + std::string(c.new_name)).c_str()));
        EXPECT_FALSE(fake_exists("C:\\SRC\\FOO.C"));
    }
}

// A blank is a literal character here, not an empty answer: it replaces the F, and '*' supplies
// the remaining OO. The message prints the name with its leading blank, but the file is found on
// the disk as OO.
TEST_F(Rename, BlankThenStarIsAName)
{
    add_source("FOO.C", "contents");
    EXPECT_EQ(1, rename_at(0, " *\r"));
    std::string new_path = "C:\\SRC\\ OO     .   ";
    EXPECT_EQ(r_prompt + typed(" *") +
                  lfcr("File '" + path_of("FOO.C") + "' renamed to '" + new_path + "'\n"),
              fake_console());
    EXPECT_EQ("contents", fake_file_data("C:\\SRC\\OO"));
}

// The refusal has to leave both sides alone: the record keeps its old name, and the whole disk
// listing is compared as well as the two files' contents.
TEST_F(Rename, NeverReplacesAnExistingFile)
{
    file_entry *e = add_source("FOO.C", "mine");
    add_source("BAR.C", "the other file");
    std::string before = fake_listing();
    EXPECT_EQ(0, rename_at(0, "bar.c\r"));
    EXPECT_EQ(r_prompt + typed("bar.c") +
                  lfcr("\aError renaming '" + path_of("FOO.C") + "' to '" + path_of("BAR.C") + "'\n"),
              fake_console());
    EXPECT_EQ(padded("FOO.C"), e->name);
    EXPECT_EQ(before, fake_listing());
    EXPECT_EQ("mine", fake_file_data("C:\\SRC\\FOO.C"));
    EXPECT_EQ("the other file", fake_file_data("C:\\SRC\\BAR.C"));

    // Onto its own name: nothing to do, and nothing is lost.
    rename_at(0, "foo.c\r");
    EXPECT_EQ("mine", fake_file_data("C:\\SRC\\FOO.C"));
}

// Both answers give 0 and print nothing after the echoed input, unlike a rename that was tried and
// refused, which rings the bell and names both paths.
TEST_F(Rename, EndsQuietly)
{
    file_entry *e = add_source("FOO.C", "mine");
    std::string before = fake_listing();
    for (const char *text : {"", "Q:NEW.C"}) {   // empty; not a valid name
        SCOPED_TRACE(text);
        EXPECT_EQ(0, rename_at(0, std::string(text) + "\r"));
        EXPECT_EQ(r_prompt + typed(text), fake_console());
        EXPECT_EQ(padded("FOO.C"), e->name);
        EXPECT_EQ(before, fake_listing());
    }
}

TEST_F(Rename, RefusedByDos)
{
    file_entry *e = add_source("FOO.C", "mine");
    // Skipping 0 calls makes the very first rename fail. NEW.C does not exist, so the refusal
    // comes from DOS alone and not from a name already in use.
    fake_fail(FAKE_RENAME, 0, 5);
    EXPECT_EQ(0, rename_at(0, "NEW.C\r"));
    EXPECT_EQ(r_prompt + typed("NEW.C") +
                  lfcr("\aError renaming '" + path_of("FOO.C") + "' to '" + path_of("NEW.C") + "'\n"),
              fake_console());
    EXPECT_EQ(padded("FOO.C"), e->name);
    EXPECT_TRUE(fake_exists("C:\\SRC\\FOO.C"));
}

// The catalogue is empty. The new name is asked for before the missing entry is noticed, so the
// prompt and the echo come first. A '*' leads to the wildcard questions without needing a current
// entry, so even index -1 is accepted, and the result is 1 though no file matched.
TEST_F(Rename, NoCurrentEntry)
{
    EXPECT_EQ(0, rename_at(0, "NEW.C\r"));
    EXPECT_EQ(r_prompt + typed("NEW.C") + lfcr("No file to rename\n"), fake_console());
    // The wildcard form simply finds nothing.
    EXPECT_EQ(1, rename_at(-1, "*\r*.*\r*.OLD\r"));
    EXPECT_EQ(r_prompt + typed("*") + pattern_prompt + typed("*.*") + template_prompt + typed("*.OLD"),
              fake_console());
}

// The pattern "*.c" matches upper-case names and passes over README.TXT and OLDX.OLD. Of the keys
// "ynqy", y renames FOO.C, n keeps BAR.C, q is no answer and only rings the bell at X.C, and the
// last y renames that file. Entries keep their order under the new names.
TEST_F(Rename, WildcardRename)
{
    add_source("FOO.C", "foo");
    add_source("README.TXT", "readme");
    add_source("BAR.C", "bar");
    add_source("X.C", "x");
    add_source("OLDX.OLD", "y");
    const std::string q = "' (Y/N/A) -> ";
    EXPECT_EQ(1, rename_at(1, "*\r*.c\r*.old\rynqy"));
    EXPECT_EQ(r_prompt + typed("*") + pattern_prompt + typed("*.c") + template_prompt + typed("*.old") +
                  "Rename '" + padded("FOO.C") + "' to '" + padded("FOO.OLD") + q + lfcr("Yes  Done\n") +
                  "Rename '" + padded("BAR.C") + "' to '" + padded("BAR.OLD") + q + lfcr("No\n") +
                  "Rename '" + padded("X.C") + "' to '" + padded("X.OLD") + q + "\a" + lfcr("Yes  Done\n"),
              fake_console());
    EXPECT_EQ("FOO.OLD README.TXT BAR.C X.OLD OLDX.OLD ", catalogue_names());
    EXPECT_EQ("foo", fake_file_data("C:\\SRC\\FOO.OLD"));
    EXPECT_EQ("bar", fake_file_data("C:\\SRC\\BAR.C"));
    EXPECT_EQ("x", fake_file_data("C:\\SRC\\X.OLD"));
}

// The keys "yya" take one file each. ONE.C is renamed; TWO.C fails because TWO.OLD exists, and the
// loop still goes on; A at THREE.C ends it. The result is 1 in spite of the failure and the abort.
TEST_F(Rename, WildcardRenameGoesOnAfterARefusalAndStopsAtA)
{
    add_source("ONE.C", "1");
    add_source("TWO.C", "2");
    add_source("THREE.C", "3");
    add_source("TWO.OLD", "already there");
    const std::string q = "' (Y/N/A) -> ";
    EXPECT_EQ(1, rename_at(0, "*\r*.C\r*.OLD\ryya"));
    EXPECT_EQ(r_prompt + typed("*") + pattern_prompt + typed("*.C") + template_prompt + typed("*.OLD") +
                  "Rename '" + padded("ONE.C") + "' to '" + padded("ONE.OLD") + q + lfcr("Yes  Done\n") +
                  "Rename '" + padded("TWO.C") + "' to '" + padded("TWO.OLD") + q + lfcr("Yes  Error in renaming\n") +
                  "Rename '" + padded("THREE.C") + "' to '" + padded("THREE.OLD") + q +
                  lfcr("ABORT <== Aborting renaming\n"),
              fake_console());
    EXPECT_EQ("ONE.OLD TWO.C THREE.C TWO.OLD ", catalogue_names());
    EXPECT_EQ("2", fake_file_data("C:\\SRC\\TWO.C"));
    EXPECT_EQ("already there", fake_file_data("C:\\SRC\\TWO.OLD"));
}

// Four answers follow the '*': a bad and a good pattern, then a bad and a good template. The
// complaint quotes the name in upper case even where "q:*.c" was typed in lower case, so one
// expected string serves both.
TEST_F(Rename, WildcardRenameAsksAgainForAnInvalidName)
{
    add_source("FOO.C", "foo");
    const std::string bad = "\aIllegal file name given: Q:*.C" + crlf;
    EXPECT_EQ(1, rename_at(0, "*\rq:*.c\r*.C\rQ:*.C\r*.D\rn"));
    EXPECT_EQ(r_prompt + typed("*") +
                  pattern_prompt + typed("q:*.c") + bad + pattern_prompt + typed("*.C") +
                  template_prompt + typed("Q:*.C") + bad + template_prompt + typed("*.D") +
                  "Rename '" + padded("FOO.C") + "' to '" + padded("FOO.D") + "' (Y/N/A) -> " + lfcr("No\n"),
              fake_console());
}

// The complaint ends its line as print_char does (CR LF), for the pattern
// and for the template alike; only the question that got the bad answer is
// asked again.
TEST_F(Rename, IllegalNameInTheWildcardRenameEndsWithCrLf)
{
    add_source("FOO.C", "foo");
    // The last bare return answers the repeated template question. It ends the command with 0, and
    // FOO.C has not been offered for renaming.
    EXPECT_EQ(0, run([] { return rename_current(0); }, "*\rq:x\r*.C\rr:y\r\r"));
    EXPECT_EQ("R]ename to or * -> " + typed("*") +
                  "Rename files matching wildcard -> " + typed("q:x") +
                  "\aIllegal file name given: Q:X" + crlf +
                  "Rename files matching wildcard -> " + typed("*.C") +
                  "Rename files to                -> " + typed("r:y") +
                  "\aIllegal file name given: R:Y" + crlf +
                  "Rename files to                -> " + typed(""),
              fake_console());
    EXPECT_EQ(padded("FOO.C"), entry_table[0]->name);
}

// An empty answer to either question gives 0 and leaves the entry's name alone. Once both names
// are given the result is 1, even if the user then declines every file.
TEST_F(Rename, WildcardRenameEmptyAnswers)
{
    add_source("FOO.C", "foo");
    EXPECT_EQ(0, rename_at(0, "*\r\r"));
    EXPECT_EQ(r_prompt + typed("*") + pattern_prompt + typed(""), fake_console());
    EXPECT_EQ(0, rename_at(0, "*\r*.C\r\r"));
    EXPECT_EQ(r_prompt + typed("*") + pattern_prompt + typed("*.C") + template_prompt + typed(""),
              fake_console());
    EXPECT_EQ(padded("FOO.C"), entry_table[0]->name);
}
