// The printer sink on real files and FIFOs: nothing about it holds up the
// program (a FIFO without a reader, or whose reader stops, is not ready
// after a moment), and a DOS handle on the sink's own file reads only what
// the file held when the handle was opened.
#include <poll.h>
#include <sys/stat.h>

#include "host_fixture.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_printer.h"

namespace {

// Drive C with standard input a pipe that brings no key and never ends,
// and the console captured.
class HostPrinter : public HostDir {
protected:
    int saved_stdin = -1;
    int saved_stdout = -1;
    int keys_writer = -1;
    int console_reader = -1;

    void SetUp() override
    {
        HostDir::SetUp();
        int keys[2], console[2];
        ASSERT_EQ(pipe(keys), 0);
        ASSERT_EQ(pipe(console), 0);
        // Ends whatever line earlier output left, so that the layer's own
        // messages are not followed by it.
        console_write("\r\n", 2);
        console_flush();
        saved_stdin = dup(0);
        saved_stdout = dup(1);
        dup2(keys[0], 0);
        close(keys[0]);
        keys_writer = keys[1];
        dup2(console[1], 1);
        close(console[1]);
        console_reader = console[0];
        fcntl(console_reader, F_SETFL, O_NONBLOCK);
    }

    void TearDown() override
    {
        printer_close();
        console_flush();
        dup2(saved_stdin, 0);
        dup2(saved_stdout, 1);
        close(saved_stdin);
        close(saved_stdout);
        close(keys_writer);
        close(console_reader);
        HostDir::TearDown();
    }

    void use_printer(const std::string &sink)
    {
        char error[512];
        ASSERT_EQ(host_configure(("C=" + root).c_str(), sink.c_str(), nullptr,
                                 nullptr, error, sizeof error), 1)
            << error;
    }

    std::string console_text(void)
    {
        console_flush();
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(console_reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, (size_t)n);
        return text;
    }

    static std::string read_all(int h)
    {
        std::string data;
        char buffer[7];
        for (int n; (n = dos_read(h, buffer, sizeof buffer)) > 0;)
            data.append(buffer, (size_t)n);
        return data;
    }

    static std::string drain(int fd)
    {
        std::string data;
        char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, (size_t)n);
        return data;
    }
};

TEST_F(HostPrinter, FifoWithoutAReaderIsNotReadyOnce)
{
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    use_printer(fifo);
    dos_printer_out('a');
    dos_write(DOS_STDPRN, "more", 4);
    printer_flush();
    EXPECT_EQ(console_text(), "Printer not ready\n\r");
}

TEST_F(HostPrinter, FifoWithAReaderGetsEveryByte)
{
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    use_printer(fifo);
    std::string data = support::pattern_bytes(20000);
    dos_write(DOS_STDPRN, data.data(), (unsigned)data.size());
    printer_flush();
    EXPECT_EQ(drain(reader), data);
    EXPECT_EQ(console_text(), "");
    close(reader);
}

// The reader keeps the FIFO open and takes nothing: once the FIFO is full
// the printer is not ready, and the rest of the text is dropped.
TEST_F(HostPrinter, FifoWhoseReaderStopsIsNotReadyOnce)
{
    std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    use_printer(fifo);
    std::string data = support::pattern_bytes(300000);
    for (size_t at = 0; at < data.size(); at += 1000)
        dos_write(DOS_STDPRN, data.data() + at, 1000);
    printer_flush();
    EXPECT_EQ(console_text(), "Printer not ready\n\r");
    std::string got = drain(reader);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), data.size());
    EXPECT_EQ(data.compare(0, got.size(), got), 0);
    close(reader);
}

// A handle on the sink's file, by any name, ends at the length the file
// had when the handle was opened, whether the sink was open then or not;
// other files, and any file while the printer is a command, read whole.
TEST_F(HostPrinter, HandleOnTheSinksOwnFileEndsWhereTheFileDidAtItsOpen)
{
    make_file("listing.txt", "12345");
    make_file("other.txt", "other");
    ASSERT_EQ(link(path("listing.txt").c_str(), path("alias.txt").c_str()), 0);
    use_printer(path("listing.txt"));
    int before = dos_open("C:\\LISTING.TXT", 0);
    int read_write = dos_open("C:\\LISTING.TXT", 2);
    ASSERT_GE(before, 0);
    ASSERT_GE(read_write, 0);
    dos_write(DOS_STDPRN, "abcdef", 6);
    printer_flush();
    int after = dos_open("C:\\ALIAS.TXT", 0);
    int other = dos_open("C:\\OTHER.TXT", 0);
    ASSERT_GE(after, 0);
    dos_write(DOS_STDPRN, "ghi", 3);
    printer_flush();
    EXPECT_EQ(read_all(before), "12345");
    EXPECT_EQ(read_all(read_write), "12345");
    EXPECT_EQ(read_all(after), "12345abcdef");
    EXPECT_EQ(read_all(other), "other");
    EXPECT_EQ(host_data("listing.txt"), "12345abcdefghi");
    for (int h : {before, read_write, after, other})
        dos_close(h);

    use_printer("|cat > '" + path("listing.txt") + "'");
    int h = dos_open("C:\\ALIAS.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h), "12345abcdefghi");
    dos_close(h);
}

// Before anything is printed, a file is the sink's by whichever name it
// is reached: the sink's own name, a link, or the name the sink's link
// leads to.  Each ends where the file did at its open, however it grows.
TEST_F(HostPrinter, HandleOnTheSinksFileBeforeItIsOpenedEndsAtItsOpen)
{
    make_file("listing.txt", "12345");
    make_file("other.txt", "other");
    ASSERT_EQ(symlink("listing.txt", path("printer.lnk").c_str()), 0);
    use_printer(path("printer.lnk"));
    int by_target = dos_open("C:\\LISTING.TXT", 0);
    int by_link = dos_open("C:\\PRINTER.LNK", 0);
    int other = dos_open("C:\\OTHER.TXT", 0);
    for (int h : {by_target, by_link, other})
        ASSERT_GE(h, 0);
    for (const char *name : {"listing.txt", "other.txt"}) {
        int fd = open(path(name).c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "678", 3), 3);
        close(fd);
    }
    EXPECT_EQ(read_all(by_target), "12345");
    EXPECT_EQ(read_all(by_link), "12345");
    EXPECT_EQ(read_all(other), "other678");
    for (int h : {by_target, by_link, other})
        dos_close(h);
}

} // namespace
