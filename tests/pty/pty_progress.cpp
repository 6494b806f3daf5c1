// Progress figures on a terminal: a copy that runs for seconds shows its
// percentage after "Copying ... : " and takes it back before the next
// text; with QUELM_PROGRESS=off, or with standard output on a pipe, no
// figure is ever written.
#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "pty_fixture.h"

namespace {

// The 2 TiB sparse file that the copy works on: nothing on disk.  Holes
// pass in moments, but this is the printer's own file, which is copied as
// it was when opened, by the program's reads of every block: that takes
// far longer than the 2 s before a figure on any machine; a key stops the
// copy.
constexpr long long big_size = 2LL << 40;

// The line as a terminal shows it: BS steps back, a character overwrites
// what is under it; blanks at its end do not show.
std::string shown_line(const std::string &bytes)
{
    std::string line;
    size_t column = 0;
    for (char c : bytes) {
        if (c == '\b') {
            column -= column > 0 ? 1 : 0;
        } else {
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

class PtyProgress : public PtyProgram {
protected:
    // The console's bytes when standard output is the pipe, else the
    // terminal's.
    int console_pipe = -1;
    std::string piped;

    void TearDown() override
    {
        if (console_pipe >= 0)
            close(console_pipe);
        PtyProgram::TearDown();
    }

    void make_big_file(void)
    {
        int fd = open((dir + "/big.dat").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, big_size), 0);
        close(fd);
    }

    void start_on(bool on_pipe, std::vector<std::string> env)
    {
        make_big_file();
        env.push_back("QUELM_PRINTER=" + dir + "/big.dat");
        if (!on_pipe) {
            start(true, env);
            return;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        console_pipe = fds[0];
        start(true, env, fds[1]);
        close(fds[1]);
    }

    // Reads what the console shows until text appears after from, or
    // the deadline (a guard against a hang) passes.
    bool console_shows(const std::string &text, size_t from = 0)
    {
        if (console_pipe < 0)
            return wait_for(text, from);
        for (int rounds = 0; rounds < 400; rounds++) {
            if (piped.find(text, from) != std::string::npos)
                return true;
            drain();             // the terminal gets nothing, but is read
            struct pollfd p = {console_pipe, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[4096];
                ssize_t n = read(console_pipe, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                piped.append(buffer, (size_t)n);
            }
        }
        return piped.find(text, from) != std::string::npos;
    }

    const std::string &console(void) { return console_pipe >= 0 ? piped : output; }

    // Takes what the console writes for rounds of 10 ms or more.
    void read_console(int rounds)
    {
        int fd = console_pipe >= 0 ? console_pipe : master;
        std::string &into = console_pipe >= 0 ? piped : output;
        for (int i = 0; i < rounds; i++) {
            drain();
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[4096];
                ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0)
                    into.append(buffer, (size_t)n);
            }
        }
    }

    // -C of BIG.DAT (the first entry) to OUT.DAT, verified; answers where
    // the copy's line begins in the console's bytes.
    size_t begin_copy(void)
    {
        EXPECT_TRUE(console_shows("[ ]\b\b"));
        type("-c");
        EXPECT_TRUE(console_shows("to file -> "));
        type("OUT.DAT:V\r");
        size_t mark = console().rfind("to file -> ");
        EXPECT_TRUE(console_shows("Copying ", mark));
        return console().find("Copying ", mark);
    }

    // A key stops the copy; the program then ends at X.  Answers the copy's
    // line, from "Copying " to "Copy aborted" and its line end.
    std::string stop_copy(size_t at)
    {
        EXPECT_EQ(write(master, "x", 1), 1);
        EXPECT_TRUE(console_shows("Copy aborted\n\r", at));
        size_t end = console().find("Copy aborted\n\r", at);
        std::string line = console().substr(at, end + 12 - at);
        EXPECT_TRUE(console_shows("[ ]\b\b", end));
        type("x");
        EXPECT_EQ(finish(), 0);
        expect_terminal_restored();
        return line;
    }
};

}  // namespace

TEST_F(PtyProgress, ALongCopyShowsItsPercentageAndTakesItBack)
{
    start_on(false, {});
    size_t at = begin_copy();
    ASSERT_TRUE(console_shows("%", at));
    std::string line = stop_copy(at);

    // " 0%"-like figures, each over the last, then erased before the text.
    static const std::regex form(
        "Copying [^\b%]* :  [ 0-9][0-9]%(\b\b\b\b [ 0-9][0-9]%)*"
        "\b\b\b\b    \b\b\b\bCopy aborted");
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    std::string plain = line.substr(0, line.find('%') - 3) + "Copy aborted";
    EXPECT_EQ(shown_line(plain), shown_line(line));
    EXPECT_EQ(plain.find('%'), std::string::npos);
}

struct quiet_case {
    const char *name;
    bool on_pipe;
    const char *setting;         // nullptr: QUELM_PROGRESS unset
};

class PtyQuiet : public PtyProgress, public ::testing::WithParamInterface<quiet_case> {};

// Three seconds of copying, more than the 2 s before a first figure,
// then the key: nothing but the copy's own text.
TEST_P(PtyQuiet, NoFigureIsWritten)
{
    const quiet_case &c = GetParam();
    std::vector<std::string> env;
    if (c.setting)
        env.push_back(c.setting);
    start_on(c.on_pipe, env);
    size_t at = begin_copy();
    read_console(300);
    std::string line = stop_copy(at);
    EXPECT_EQ(line.find('%'), std::string::npos) << line;
    EXPECT_EQ(line.find('\b'), std::string::npos) << line;
    EXPECT_NE(line.find(" : Copy aborted"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Consoles, PtyQuiet,
                         ::testing::Values(quiet_case{"SettingOff", false, "QUELM_PROGRESS=off"},
                                           quiet_case{"Pipe", true, nullptr},
                                           quiet_case{"PipeSettingOn", true, "QUELM_PROGRESS=on"}),
                         [](const ::testing::TestParamInfo<quiet_case> &info) {
                             return std::string(info.param.name);
                         });
