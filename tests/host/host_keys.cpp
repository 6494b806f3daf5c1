// Keys from a pipe: every byte one key as it stands, the poll sees what
// waits without taking it, LF ends a typed line, and ctrl-C or the end of
// the input end the program with exit code 130.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_fixture.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_terminal.h"

namespace {

// Standard input replaced by a pipe holding the given bytes.
class PipeInput : public ::testing::Test {
protected:
    int saved_stdin = -1;
    int writer = -1;

    void feed(const std::string &bytes, bool close_after)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        saved_stdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        writer = fds[1];
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        if (close_after) {
            close(writer);
            writer = -1;
        }
    }

    void TearDown() override
    {
        if (writer >= 0)
            close(writer);
        if (saved_stdin >= 0) {
            dup2(saved_stdin, 0);
            close(saved_stdin);
        }
    }

    // The poll may decline to look more than once a millisecond.
    static int poll_until_ready(void)
    {
        for (int i = 0; i < 1000; i++) {
            if (dos_input_status())
                return 1;
            usleep(200);
        }
        return 0;
    }
};

TEST_F(PipeInput, BytesArriveAsTheyStand)
{
    feed(std::string("\x1b[A\x7f\x13\x00x", 7), false);
    ASSERT_TRUE(poll_until_ready());
    EXPECT_NE(dos_input_status(), 0);    // looking does not take the key
    const int expected[] = {0x1B, '[', 'A', 0x7F, 0x13, 0x00, 'x'};
    for (int key : expected)
        EXPECT_EQ(dos_key_no_echo(), key);
    EXPECT_EQ(dos_input_status(), 0);
}

TEST_F(PipeInput, LineFeedEndsATypedLine)
{
    feed("abc\nrest\r", false);
    char buffer[82];
    buffer[0] = 80;
    console_flush();
    dos_line_input(buffer);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_EQ(std::string(buffer + 2, 4), "abc\r");
    dos_line_input(buffer);
    EXPECT_EQ(std::string(buffer + 2, 5), "rest\r");
}

using PipeInputDeathTest = PipeInput;

TEST_F(PipeInputDeathTest, CtrlCAndTheEndOfInputEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // fork only: the child shares the set-up
    EXPECT_EXIT(
        {
            feed("a\x03", false);
            dos_key_no_echo();
            dos_key_no_echo();
            _exit(0);
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_EXIT(
        {
            feed("\x03", false);
            poll_until_ready();
            _exit(0);
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_EXIT(
        {
            feed("a", true);
            dos_key_no_echo();
            dos_key_no_echo();
            _exit(0);
        },
        ::testing::ExitedWithCode(130), "");
}

TEST_F(PipeInputDeathTest, AnInterruptedRunLeavesNoCreatedFileBehind)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // fork only: the child shares the set-up
    std::string root = support::make_temp_dir("/tmp/quelm_keys_");
    ASSERT_FALSE(root.empty());
    EXPECT_EXIT(
        {
            char error[256];
            host_configure(("C=" + root).c_str(), "/dev/null", nullptr,
                           nullptr, error, sizeof error);
            int done = dos_create("C:\\DONE", 0);
            dos_close(done);
            int h = dos_create("C:\\PARTIAL", 0);
            dos_write(h, "half", 4);
            feed("\x03", false);
            dos_key_no_echo();
            _exit(0);
        },
        ::testing::ExitedWithCode(130), "");
    EXPECT_EQ(access((root + "/done").c_str(), F_OK), 0);
    EXPECT_NE(access((root + "/partial").c_str(), F_OK), 0);
    ASSERT_TRUE(support::remove_tree(root));
}

// A file read for long with no key poll between (a CRC) still meets a
// ctrl-C typed meanwhile, and the end of the input; any other key waits
// for the program, in order.  The reads are spaced out so that the watch
// certainly looks at the input between them.
TEST_F(PipeInputDeathTest, LongFileReadsLookForCtrlC)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // fork only: the child shares the set-up
    std::string root = support::make_temp_dir("/tmp/quelm_keys_");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(support::write_whole_file(root + "/data", std::string(4096, 'd')));
    struct watch_case {
        const char *label;
        std::string typed;
        bool closed;
        int code;                // 0: the reads are done and the keys read
        std::string keys;        // read after the reads
    };
    const watch_case cases[] = {
        {"keys typed", "ab", false, 0, "ab"},
        {"ctrl-C behind a key", "a\x03" "b", false, 130, ""},
        {"the end of input", "", true, 130, ""},
        {"keys, then the end", "ab", true, 0, "ab"},   // the end waits behind them
    };
    for (const watch_case &c : cases) {
        EXPECT_EXIT(
            {
                char error[256];
                host_configure(("C=" + root).c_str(), "/dev/null", nullptr,
                               nullptr, error, sizeof error);
                feed(c.typed, c.closed);
                terminal_setup();
                int h = dos_open("C:\\DATA", 0);
                char buffer[512];
                for (int i = 0; i < 4; i++) {
                    if (dos_read(h, buffer, sizeof buffer) != (int)sizeof buffer)
                        _exit(3);
                    usleep(60000);
                }
                for (char key : c.keys)
                    if (dos_key_no_echo() != key)
                        _exit(4);
                _exit(0);
            },
            ::testing::ExitedWithCode(c.code), "")
            << c.label;
    }
    ASSERT_TRUE(support::remove_tree(root));
}

// A console that someone left non-blocking still gets every byte.
TEST(HostConsole, NonBlockingStandardOutputLosesNothing)
{
    int data[2], report[2];
    ASSERT_EQ(pipe(data), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(data[1]);
        long total = 0;
        char buffer[512];
        ssize_t n;
        usleep(20000);           // let the writer find the pipe full
        while ((n = read(data[0], buffer, sizeof buffer)) > 0) {
            total += n;
            usleep(100);
        }
        (void)!write(report[1], &total, sizeof total);
        _exit(0);
    }
    close(data[0]);
    close(report[1]);
    fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK);
    console_flush();
    int saved = dup(1);
    dup2(data[1], 1);
    close(data[1]);
    std::string text(200000, 'q');
    console_write(text.data(), text.size());
    console_flush();
    dup2(saved, 1);
    close(saved);
    long total = 0;
    ASSERT_EQ(read(report[0], &total, sizeof total), (ssize_t)sizeof total);
    close(report[0]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(total, 200000);
}

} // namespace
