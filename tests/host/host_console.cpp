// The console's kept lines: the line written again after a stop, and the
// line put back after a message of the layer, when the line holds a
// progress figure written over itself many times.
#include <string>

#include "host_fixture.h"
#include "dosio/host/host_console.h"

namespace {

// What the console sends while code runs, standard output being a pipe
// meanwhile.
std::string console_bytes_of(void (*code)(void))
{
    console_flush();
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    code();
    console_flush();
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, (size_t)n);
    close(fds[0]);
    return out;
}

// The screen's line as a terminal shows the bytes: CR to its start, BS
// one back, a character over what is under it.
std::string shown(const std::string &bytes)
{
    std::string line;
    size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\b') {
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

// A copy's line with the figure written over itself for 0% to 99%, and
// then taken back: some 900 bytes for a line of 30 columns.
std::string long_progress_line(bool erased)
{
    std::string line = "Copying C:\\BIG.DAT -> C:\\OUT : ";
    for (int percent = 0; percent < 100; percent++) {
        char figure[16];
        snprintf(figure, sizeof figure, "%s %2d%%", percent ? "\b\b\b\b" : "", percent);
        line += figure;
    }
    if (erased)
        line += "\b\b\b\b    \b\b\b\b";
    return line;
}

std::string written;

void write_then_show_again(void)
{
    console_write("\n", 1);
    console_write(written.data(), written.size());
    console_show_line_again();
}

}  // namespace

TEST(HostConsole, ALineIsWrittenAgainAsTheScreenShowsIt)
{
    enum { AS_WRITTEN, AS_SHOWN, NOT_AGAIN };
    const struct {
        const char *what;
        std::string line;
        int again;
    } cases[] = {
        // Lines that fit come back byte for byte.
        {"a prompt", "  1. C:FOO     .C :[ ]\b\b", AS_WRITTEN},
        {"a key after the prompt", ":[ ]\b\bJ]ump to -> fo\b \bo", AS_WRITTEN},
        // A figure renewed a hundred times is kept in far less room.
        {"a figure shown", long_progress_line(false), AS_SHOWN},
        {"a figure taken back", long_progress_line(true), AS_SHOWN},
        // Text that fills more than the room kept is not written again.
        {"a long line", std::string(300, 'q'), NOT_AGAIN},
        {"a long line of BSs", std::string(150, 'q') + std::string(150, '\b'), NOT_AGAIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        written = c.line;
        std::string out = console_bytes_of(write_then_show_again);
        ASSERT_EQ(out.substr(0, 1 + c.line.size()), "\n" + c.line);
        std::string again = out.substr(1 + c.line.size());
        if (c.again == AS_WRITTEN) {
            EXPECT_EQ(again, "\r" + c.line);
        }
        if (c.again == AS_SHOWN) {
            ASSERT_FALSE(again.empty());
            EXPECT_EQ(again[0], '\r');
            EXPECT_LE(again.size(), 257u);
            EXPECT_EQ(shown(again), shown(c.line));
            // Where the cursor stands shows in what the next text covers.
            EXPECT_EQ(shown(again + "Done"), shown(c.line + "Done"));
        }
        if (c.again == NOT_AGAIN) {
            EXPECT_EQ(again, "");
        }
    }
}

// A message of the layer on a line of its own puts the broken line back
// after itself, as short as the screen shows it.
TEST(HostConsole, AMessagePutsALongProgressLineBack)
{
    written = long_progress_line(false);
    std::string out = console_bytes_of([] {
        console_write("\n", 1);
        console_write(written.data(), written.size());
        console_write_own_line("Printer not ready\n", 18);
    });
    std::string before = "\n" + written + "\n\rPrinter not ready\n";
    ASSERT_EQ(out.substr(0, before.size()), before);
    std::string back = out.substr(before.size());
    EXPECT_LE(back.size(), 256u);
    EXPECT_EQ(shown(back + "Done"), shown(written + "Done"));
    EXPECT_EQ(shown(back), "Copying C:\\BIG.DAT -> C:\\OUT :  99%");
}
