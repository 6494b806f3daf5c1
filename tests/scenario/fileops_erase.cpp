// D and E on the fake DOS: which files go, which entries leave the
// catalogue, where the cursor ends up, and what a refused delete leaves.
#include "fileops_support.h"

using namespace fileops_test;

namespace {

// Begins with a line break because erase_files starts a fresh line before asking, so every
// expected erase transcript opens with this text.
const std::string erase_heading =
    crlf + "Erase Tagged or Untagged files --> ";
const std::string query_prompt = "              Query for delete --> ";

// The entry line as it reads when its entry stands at slot `number` - 1.
std::string line_as(int number, const std::string &name, int size_k, char tag)
{
    // The size is right-aligned in five columns and the mark sits directly after the K. For
    // example, number 2 with size 2 and a blank mark starts with "  2. C:" and ends with "    2K
    // :".
    char line[80];
    std::snprintf(line, sizeof line, "%3d. C:%s 01-Jan-2025 %5dK%c:", number,
                  padded(name).c_str(), size_k, tag);
    return line;
}

class Erase : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }

    // The tagged totals are running values, so after each test they are compared with sums taken
    // afresh from the catalogue. Tests that call fresh_machine in a loop get this check for their
    // last row only.
    void TearDown() override
    {
        EXPECT_EQ(tagged_bytes, sum_tagged_bytes());
        EXPECT_EQ(tagged_k, sum_tagged_k());
        EXPECT_EQ(0, fake_open_handles());
    }

    // Five files A.DAT .. E.DAT of 1K to 5K, with the marks given.
    void five(const char *marks = "     ")
    {
        // Sizes grow with position, so a byte total shows which files are still tagged: A is 1024,
        // C is 3072, E is 5120. The marks string is read at indexes 0 to 4 and must hold at least
        // five characters.
        const char *names[] = {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"};
        for (int i = 0; i < 5; i++)
            add_source(names[i], std::string(1024 * (i + 1), 'a' + i), marks[i]);
    }

    int erase(int16_t *cursor, const std::string &keys)
    {
        return run([cursor] { return erase_files(cursor); }, keys);
    }

    int del(int16_t *cursor, const std::string &keys)
    {
        return run([cursor] { return delete_current(cursor); }, keys);
    }

    // Asks the fake disk, not the catalogue, so a test can catch the two drifting apart. Only the
    // names made by five() are looked for.
    std::string files_left(void)
    {
        std::string out;
        for (char c = 'A'; c <= 'E'; c++) {
            std::string path = std::string("C:\\SRC\\") + c + ".DAT";
            if (fake_exists(path.c_str()))
                out += c;
        }
        return out;
    }
};

}  // namespace

TEST_F(Erase, DeleteAnsweredNo)
{
    five("*    ");
    int16_t cursor = 0;
    EXPECT_EQ(0, del(&cursor, "n"));
    EXPECT_EQ(lfcr("No  -- deletion aborted\n"), fake_console());
    EXPECT_EQ("ABCDE", files_left());
    EXPECT_EQ(5, entry_count);
    EXPECT_EQ(0, cursor);
    EXPECT_EQ(1024, tagged_bytes);
}

TEST_F(Erase, DeleteAnsweredYes)
{
    // The cursor keeps its slot number, which then holds the follower. Deleting slot 4 of five
    // leaves four entries, so 4 is past the end and becomes 0. In the second row C carries '#' and
    // was never in the total, so D's 4096 stays.
    struct Case {
        int16_t cursor;
        const char *marks;
        int16_t cursor_after;
        const char *left;
        int32_t bytes_after;
    } cases[] = {
        {2, "  *  ", 2, "A.DAT B.DAT D.DAT E.DAT ", 0},            // tagged: totals drop
        {2, "  #* ", 2, "A.DAT B.DAT D.DAT* E.DAT ", 4096},        // '#': totals stay
        {4, "     ", 0, "A.DAT B.DAT C.DAT D.DAT ", 0},            // last: back to the first
        {0, "*    ", 0, "B.DAT C.DAT D.DAT E.DAT ", 0},            // first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        // SetUp runs once per test, not per row, so each row needs its own reset before the five
        // files are added again.
        fresh_machine();
        five(c.marks);
        int16_t cursor = c.cursor;
        std::string gone = std::string(1, (char)('A' + c.cursor));
        EXPECT_EQ(1, del(&cursor, "y"));
        // The extra line break is expected in just those rows where the cursor ends at 0.
        EXPECT_EQ(lfcr("YES - Deleting file-done\n") + (c.cursor_after == 0 ? crlf : ""),
                  fake_console());
        EXPECT_EQ(c.cursor_after, cursor);
        EXPECT_EQ(c.left, catalogue_names());
        EXPECT_FALSE(fake_exists(("C:\\SRC\\" + gone + ".DAT").c_str()));
        EXPECT_EQ(c.bytes_after, tagged_bytes);
    }
}

TEST_F(Erase, DeleteRefusedKeepsFileAndEntry)
{
    five("  *  ");
    // The middle argument counts deletes from zero, so this refuses the first and only one.
    fake_fail(FAKE_DELETE, 0, 5);
    int16_t cursor = 2;
    EXPECT_EQ(0, del(&cursor, "y"));
    // The failure text replaces "done\n" and brings no line end of its own, hence the separate
    // line break after it.
    EXPECT_EQ(lfcr("YES - Deleting file-\aError deleting file 'C:\\SRC\\C.DAT'") + crlf,
              fake_console());
    EXPECT_EQ("ABCDE", files_left());
    EXPECT_EQ(5, entry_count);
    EXPECT_EQ(2, cursor);
    EXPECT_EQ(3072, tagged_bytes);
}

TEST_F(Erase, DeleteOfAFileAlreadyGone)
{
    five();
    // Removes B from the disk behind the catalogue's back, leaving a stale entry at slot 1. A file
    // that is already missing counts as deleted: the result is 1 and the entry goes.
    fake_call([] { dos_delete("C:\\SRC\\B.DAT"); });
    int16_t cursor = 1;
    EXPECT_EQ(1, del(&cursor, "y"));
    EXPECT_EQ(lfcr("YES - Deleting file-done\n"), fake_console());
    EXPECT_EQ("A.DAT C.DAT D.DAT E.DAT ", catalogue_names());
}

TEST_F(Erase, DeleteWithoutACurrentEntry)
{
    // Both -1 and 0 name no entry when the catalogue is empty. No keys are supplied, because the
    // call has to return before it asks for confirmation.
    int16_t cursor = -1;   // B on an empty catalogue
    EXPECT_EQ(0, del(&cursor, ""));
    EXPECT_EQ(lfcr("No file to delete\n"), fake_console());
    cursor = 0;
    EXPECT_EQ(0, del(&cursor, ""));
    EXPECT_EQ(0, entry_count);
}

TEST_F(Erase, OpeningQuestions)
{
    five("*    ");
    // An unknown key such as x rings the bell and the same question waits on. The rows share one
    // set of five files, since an abort at either question changes nothing.
    struct Case {
        const char *keys;
        int result;
        std::string printed;
    } cases[] = {
        {"a", 0, erase_heading + lfcr("ABORT  <== Aborting erase function\n")},
        {"xa", 0, erase_heading + "\a" + lfcr("ABORT  <== Aborting erase function\n")},
        {"ta", 0, erase_heading + lfcr("Tagged\n") + query_prompt + lfcr("ABORT  <== Abort erase function\n")},
        {"ua", 0, erase_heading + lfcr("Untagged\n") + query_prompt + lfcr("ABORT  <== Abort erase function\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        int16_t cursor = 3;
        EXPECT_EQ(c.result, erase(&cursor, c.keys));
        EXPECT_EQ(c.printed, fake_console());
        EXPECT_EQ(3, cursor);
        EXPECT_EQ("ABCDE", files_left());
        EXPECT_EQ(5, entry_count);
    }
}

TEST_F(Erase, NothingSelected)
{
    // T does not select '#' entries, so nothing is erased here. The result is still 1: 0 is kept
    // for an abort at the opening questions.
    five("  #  ");
    int16_t cursor = 1;
    EXPECT_EQ(1, erase(&cursor, "tn"));
    EXPECT_EQ(erase_heading + lfcr("Tagged\n") + query_prompt + lfcr("No\n") + crlf, fake_console());
    EXPECT_EQ("ABCDE", files_left());
    EXPECT_EQ(1, cursor);
}

TEST_F(Erase, UntaggedWithoutQuestions)
{
    // U takes the '#' entries too; adjacent selected entries are all seen.
    five("* #  ");
    int16_t cursor = 0;
    EXPECT_EQ(1, erase(&cursor, "un"));
    // Each erased entry closes the gap at once, so the next one moves into slot 1 and also prints
    // as number 2. A pass that stepped forward after an erase would skip C and E.
    EXPECT_EQ(erase_heading + lfcr("Untagged\n") + query_prompt + lfcr("No\n") + crlf +
                  line_as(2, "B.DAT", 2, ' ') + " -- Deleted" + crlf +
                  line_as(2, "C.DAT", 3, '#') + " -- Deleted" + crlf +
                  line_as(2, "D.DAT", 4, ' ') + " -- Deleted" + crlf +
                  line_as(2, "E.DAT", 5, ' ') + " -- Deleted" + crlf,
              fake_console());
    EXPECT_EQ("A", files_left());
    EXPECT_EQ("A.DAT* ", catalogue_names());
    EXPECT_EQ(0, cursor);
    EXPECT_EQ(1024, tagged_bytes);
}

TEST_F(Erase, QuestionsForEachFile)
{
    five("*****");
    int16_t cursor = 4;
    // After "ty" the keys go y for A, n for B, q refused with a bell and then y for C, and a at D.
    // Stopping inside the pass still returns 1.
    EXPECT_EQ(1, erase(&cursor, "tyynqya"));
    const std::string q = " (Y/N/A/R) --> ";
    EXPECT_EQ(erase_heading + lfcr("Tagged\n") + query_prompt + lfcr("Yes\n") + crlf +
                  "Erase " + line_as(1, "A.DAT", 1, '*') + q + "Yes  Deleted" + crlf +
                  "Erase " + line_as(1, "B.DAT", 2, '*') + q + "No   " + crlf +
                  "Erase " + line_as(2, "C.DAT", 3, '*') + q + "\aYes  Deleted" + crlf +
                  "Erase " + line_as(2, "D.DAT", 4, '*') + q + lfcr("ABORT <== Aborting\n"),
              fake_console());
    EXPECT_EQ("BDE", files_left());
    // Two entries before the cursor were erased, so 4 becomes 2.
    EXPECT_EQ(2, cursor);   // still E
    EXPECT_EQ("E.DAT", name_at(cursor));
    EXPECT_EQ(2048 + 4096 + 5120, tagged_bytes);
}

TEST_F(Erase, RestAndAKeyThatStopsTheRest)
{
    five("*****");
    int16_t cursor = 0;
    // The first three keys answer questions; x must arrive later, through the polling between
    // unprompted files. R erases A and ends the questions, B goes unprompted, and x stops the pass
    // before C.
    fake_type_on_wait("tyr");
    fake_type_after_polls(1, "x");   // seen at the second file without questions
    EXPECT_EQ(1, run([&] { return erase_files(&cursor); }));
    const std::string q = " (Y/N/A/R) --> ";
    EXPECT_EQ(erase_heading + lfcr("Tagged\n") + query_prompt + lfcr("Yes\n") + crlf +
                  "Erase " + line_as(1, "A.DAT", 1, '*') + q + "Rest Deleted" + crlf +
                  line_as(1, "B.DAT", 2, '*') + " -- Deleted" + crlf +
                  lfcr("ABORT <== Aborting\n"),
              fake_console());
    EXPECT_EQ("CDE", files_left());
    // The stopping key is consumed, so it cannot be taken as the next command.
    EXPECT_EQ(0u, fake_keys_left());
    EXPECT_EQ(0, cursor);
}

TEST_F(Erase, CursorAfterThePass)
{
    // The new cursor is the old one less the erased entries before it, or 0 if that lies past the
    // end. For "nya" with cursor 4, one erased entry gives 3.
    struct Case {
        const char *answers;   // one per file, questions on
        int16_t cursor;
        int16_t cursor_after;
        const char *left;
    } cases[] = {
        {"nnnnn", 2, 2, "ABCDE"},
        {"yynnn", 3, 1, "CDE"},     // two before the current one
        {"nnynn", 2, 2, "ABDE"},    // the current one: its follower is current
        {"nnnny", 4, 0, "ABCD"},    // the current last one: back to the first
        {"nnnyn", 1, 1, "ABCE"},    // after the current one
        {"r", 3, 0, ""},            // all of them
        {"nya", 4, 3, "ACDE"},      // stopped: what was erased stays erased
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        fresh_machine();
        five("*****");
        // Taken before the pass, because entries shift and the slot may hold another name
        // afterwards.
        std::string current = name_at(c.cursor);
        int16_t cursor = c.cursor;
        EXPECT_EQ(1, erase(&cursor, std::string("ty") + c.answers));
        EXPECT_EQ(c.cursor_after, cursor);
        EXPECT_EQ(c.left, files_left());
        EXPECT_EQ(std::strlen(c.left), (size_t)entry_count);
        // The name can only be compared if the current file survived; otherwise the cursor rests
        // on a different entry or on none.
        if (entry_count > 0 && std::strchr(c.left, current[0])) {
            EXPECT_EQ(current, name_at(cursor));
        }
    }
}

TEST_F(Erase, RefusedDeleteKeepsTheEntryAndGoesOn)
{
    five("*****");
    fake_fail(FAKE_DELETE, 1, 5);   // B refuses
    int16_t cursor = 2;
    EXPECT_EQ(1, erase(&cursor, "tn"));
    // The refused B keeps slot 0, so C, D and E each print as number 2.
    EXPECT_EQ(erase_heading + lfcr("Tagged\n") + query_prompt + lfcr("No\n") + crlf +
                  line_as(1, "A.DAT", 1, '*') + " -- Deleted" + crlf +
                  line_as(1, "B.DAT", 2, '*') + " -- \aError deleting file 'C:\\SRC\\B.DAT'" + crlf +
                  line_as(2, "C.DAT", 3, '*') + " -- Deleted" + crlf +
                  line_as(2, "D.DAT", 4, '*') + " -- Deleted" + crlf +
                  line_as(2, "E.DAT", 5, '*') + " -- Deleted" + crlf,
              fake_console());
    EXPECT_EQ("B", files_left());
    EXPECT_EQ("B.DAT* ", catalogue_names());
    // C started at slot 2 and moved to 1 when A went. With only B left, 1 is past the end and the
    // cursor returns to 0.
    EXPECT_EQ(0, cursor);
    EXPECT_EQ(2048, tagged_bytes);
}

TEST_F(Erase, ReadOnlyFileIsKept)
{
    add_source("A.DAT", "a", TAG_TAGGED);
    add_source("RO.DAT", "keep", TAG_TAGGED);
    // Replaces the file on disk with a read-only one while the catalogue keeps its single entry.
    // The refusal then comes from the file itself, with no fake_fail.
    fake_add_file("C:\\SRC\\RO.DAT", "keep", source_date, source_time, 0x21);
    add_source("B.DAT", "b", TAG_TAGGED);
    int16_t cursor = 0;
    EXPECT_EQ(1, erase(&cursor, "tn"));
    EXPECT_EQ("RO.DAT* ", catalogue_names());
    EXPECT_EQ("keep", fake_file_data("C:\\SRC\\RO.DAT"));
}

TEST_F(Erase, EmptyCatalogue)
{
    // The opening questions are asked even with nothing to erase, and the pass turns the cursor
    // from -1 into 0.
    int16_t cursor = -1;
    EXPECT_EQ(1, erase(&cursor, "uy"));
    EXPECT_EQ(erase_heading + lfcr("Untagged\n") + query_prompt + lfcr("Yes\n") + crlf, fake_console());
    EXPECT_EQ(0, cursor);
}

// D and E are the user's erase: they go through dos_discard (the trash,
// where the user has one), and only the files they erase do; a refused
// one is not discarded either.
TEST_F(Erase, DeleteAndEraseDiscardWhatTheyErase)
{
    five("* * *");
    int16_t cursor = 1;
    EXPECT_EQ(1, del(&cursor, "y"));
    EXPECT_EQ("C:\\SRC\\B.DAT\n", fake_discarded());
    // Counting starts at this call, so the earlier delete of B does not count: A is 0 and C is 1.
    fake_fail(FAKE_DELETE, 1);   // the second of the pass, C.DAT, stays
    cursor = 0;
    EXPECT_EQ(1, erase(&cursor, "tn"));
    // The record spans both runs in order of erasing. C was refused and D was never tagged, so
    // neither appears.
    EXPECT_EQ("C:\\SRC\\B.DAT\nC:\\SRC\\A.DAT\nC:\\SRC\\E.DAT\n", fake_discarded());
    EXPECT_EQ("CD", files_left());
}
