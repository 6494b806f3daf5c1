// The viewer on a terminal: a key typed while a long file scrolls by
// pauses it, and CR then stops it before the end of the file, with the
// closing lines and the prompt after it.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "pty_fixture.h"

namespace {

class PtyInspect : public PtyProgram {
protected:
    // A.TXT sorts before the fixture's FOO.C, so it is the current entry.
    void add_long_text(int lines)
    {
        std::string text;
        for (int i = 1; i <= lines; i++)
            text += "line " + std::to_string(i) + "\r\n";
        text += "the end\r\n";
        std::string file = dir + "/a.txt";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
        close(fd);
    }
};

TEST_F(PtyInspect, KeyPausesTheViewerAndCrStopsIt)
{
    add_long_text(2000000);
    start(false);
    ASSERT_TRUE(wait_for("[ ]\b\b"));
    type("v");
    ASSERT_TRUE(wait_for("line 1\r\n"));

    // Typed while the text scrolls: the viewer waits for the next key.  The
    // read that takes the key itself may look like that wait for an
    // instant, so the wait is checked twice.
    ASSERT_EQ(write(master, "p", 1), 1);
    ASSERT_TRUE(wait_reading());
    usleep(5000);
    ASSERT_TRUE(wait_reading());
    drain();
    size_t paused_at = output.size();

    type("\r");
    ASSERT_TRUE(wait_for("\n\r\n\r  1. C:A       .TXT", paused_at));
    // Nothing more of the text after the pause, and the end never shown.
    EXPECT_EQ(output.find("\n\r\n\r  1. C:A       .TXT", paused_at), paused_at);
    EXPECT_EQ(output.find("the end"), std::string::npos);

    type("x");
    EXPECT_EQ(finish(), 0);
    expect_terminal_restored();
}

}  // namespace
