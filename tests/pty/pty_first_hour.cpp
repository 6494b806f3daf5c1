// What a new user meets first on a terminal: --help and --version, and a
// screen that a screen reader or a braille display can follow: the cursor
// stands in the brackets at every prompt, and no command moves it
// elsewhere or colours anything.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pty_fixture.h"

namespace {

// --help and --version alone answer on the terminal and end with 0 before
// any setting is read, so a broken one does not hide them; the terminal
// is never put in raw mode, so the pty's own output processing turns
// each LF into CR LF.
TEST_F(PtyProgram, HelpAndVersionAnswerOnTheTerminal)
{
    struct {
        const char *arg;
        const char *starts;
        const char *holds;
    } cases[] = {
        {"--help", "Usage: quelm [-? | -/] [-p] [-z]", "\r\n       quelm --help | --version\r\n"},
        {"--version", "quelm 2.14\r\n", "\r\nQUELM is free software under the MIT licence.\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg);
        arguments = {c.arg};
        start(true, {"QUELM_DRIVES=P=/nowhere;x", "QUELM_HEAP=lots"});
        EXPECT_EQ(finish(), 0);
        EXPECT_EQ(output.rfind(c.starts, 0), 0u) << output;
        EXPECT_NE(output.find(c.holds), std::string::npos) << output;
        EXPECT_EQ(output.find('\x1b'), std::string::npos);
        expect_terminal_restored();
        close(master);
        close(slave);
        master = slave = -1;
        output.clear();
    }
}

// The screen as a teletype keeps it: the line the cursor is on and the
// cursor's column.  CR goes to column 0, BS one column back, LF to the
// next line in the same column, TAB to the next multiple of 8; a printable
// byte is written at the cursor, which moves on.
struct teletype {
    std::string line;
    size_t column = 0;

    void feed(const std::string &bytes)
    {
        for (unsigned char c : bytes) {
            if (c == '\r')
                column = 0;
            else if (c == '\b')
                column = column > 0 ? column - 1 : 0;
            else if (c == '\n')
                line.assign(column, ' ');
            else if (c == '\t')
                column = (column / 8 + 1) * 8;
            else if (c >= 0x20 && c < 0x7f) {
                if (line.size() <= column)
                    line.resize(column + 1, ' ');
                line[column++] = (char)c;
            }
        }
    }
    // The cursor stands on the blank of "[ ]" or on the letter of "[X]".
    bool between_brackets(void) const
    {
        return column >= 1 && column + 1 < line.size() && line[column - 1] == '[' &&
               line[column + 1] == ']';
    }
    // The cursor follows the last character of the line, as after a question.
    bool at_end_of_line(void) const
    {
        return column == line.size();
    }
};

// Every byte the program may write to a terminal: printable ASCII and its
// own layout (CR, LF, TAB, BS, BEL).  No ESC, so no cursor addressing and
// no colour, and no C1 control (9Bh is a one-byte CSI).
std::string stray_bytes(const std::string &out)
{
    std::string found;
    for (unsigned char c : out)
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != '\b' && c != '\a') ||
            c >= 0x7f)
            found += (char)c;
    return found;
}

class PtyScreenReader : public PtyProgram {
protected:
    void SetUp() override
    {
        PtyProgram::SetUp();
        ASSERT_TRUE(support::write_whole_file(dir + "/notes.txt",
                                              "Shopping list\r\n- bread\r\n- milk\r\n"));
        ASSERT_TRUE(support::write_whole_file(dir + "/todo.txt", "call Ann\nfix the door\n"));
        ASSERT_EQ(mkdir((dir + "/scratch").c_str(), 0755), 0);
    }

    // Types keys and waits until the program has taken every one of them
    // and answered, so that the next wait in a read is the one that follows
    // them, not the read that the keys have yet to end.
    void type_taken(const char *keys)
    {
        size_t before = output.size();
        ASSERT_EQ(write(master, keys, strlen(keys)), (ssize_t)strlen(keys));
        for (int rounds = 0; rounds < 5000; rounds++) {
            drain();
            int waiting = 0;
            ASSERT_EQ(ioctl(slave, FIONREAD, &waiting), 0);
            if (waiting == 0 && output.size() > before)
                return;
            usleep(1000);
        }
        FAIL() << "the keys '" << keys << "' were not taken";
    }
};

enum waits { AT_PROMPT, AT_QUESTION };

TEST_F(PtyScreenReader, TheCursorStaysInTheBracketsAtEveryPrompt)
{
    // Each key is typed once the program waits for it; where it waits is
    // what the step says.  The session steps, tags, copies, views, dumps,
    // takes a CRC, shows the size and time, lists, shows the header and
    // the settings menu, and exits.
    struct {
        waits where;
        const char *keys;
    } steps[] = {
        {AT_PROMPT, " "},   {AT_PROMPT, "t"},   {AT_PROMPT, "b"},
        {AT_PROMPT, "c"},   {AT_QUESTION, "SCRATCH:V\r"},
        {AT_PROMPT, "v"},   {AT_PROMPT, "h"},   {AT_PROMPT, "n"},
        {AT_PROMPT, "i"},   {AT_PROMPT, "-q"},  {AT_PROMPT, "?"},
        {AT_PROMPT, "-?"},  {AT_PROMPT, "w"},   {AT_QUESTION, "*.TXT\r"},
        {AT_PROMPT, "="},   {AT_PROMPT, "q"},   {AT_PROMPT, "x"},
    };
    start(true);
    teletype screen;
    size_t seen = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(wait_reading());
        drain();
        screen.feed(output.substr(seen));
        seen = output.size();
        if (step.where == AT_PROMPT)
            EXPECT_TRUE(screen.between_brackets())
                << "column " << screen.column << " of '" << screen.line << "'";
        else
            EXPECT_TRUE(screen.at_end_of_line())
                << "column " << screen.column << " of '" << screen.line << "'";
        type_taken(step.keys);
    }
    EXPECT_EQ(finish(), 0);
    // Each command did its work: the copy is there, the viewer and the
    // dump showed the file, the header came.
    struct stat st;
    EXPECT_EQ(stat((dir + "/scratch/notes.txt").c_str(), &st), 0) << output;
    EXPECT_NE(output.find("- bread"), std::string::npos);
    EXPECT_NE(output.find("QUELM version 2.14"), std::string::npos);
    EXPECT_NE(output.find("Settings"), std::string::npos) << output;
    EXPECT_EQ(stray_bytes(output), "") << output;
    expect_terminal_restored();
}

} // namespace
