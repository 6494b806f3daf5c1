// H and -H on the fake DOS: the exact layout, blocks and pages on the
// screen and on paper, addresses past 100000h, the stop key, ctrl/C at a
// poll, and every failure.
#include <cstdio>
#include <vector>

#include "inspect_fixture.h"

namespace {

// Checks the hex dump against text that a second, simple formatter builds from the same data.
// line() lays out one row, blocks() groups rows under headers, and joined() puts the page
// separators and the closing line ends around them; dump() adds the file, runs hex_dump, checks
// that nothing stays open or held, and returns the console. Keys and the printer switch must be
// set before dump() is called, whereas the tests that need a read or allocation fault add the file
// themselves and set the fault afterwards.
class HexDumpTest : public InspectTest {
protected:
    // One data line without its end: up to 16 bytes, gaps for the rest.
    static std::string line(uint32_t address, const std::string &bytes)
    {
        char text[16];
        // Five digits are a minimum: 100h prints as 00100, while 100000h widens the row to six.
        std::snprintf(text, sizeof text, "%05X: ", address);
        std::string out = text, ascii;
        for (unsigned char b : bytes) {
            std::snprintf(text, sizeof text, "%02X ", b);
            out += text;
            // Only the text column drops bit 7; the hex column keeps the whole byte. C1h shows as
            // "C1" and 'A', and FFh becomes 7Fh and so a dot.
            unsigned ch = b & 0x7F;
            ascii += (ch < 0x20 || ch == 0x7F) ? '.' : (char)ch;
        }
        // A missing byte takes three blanks, the width of two digits and their gap, so that the
        // text column stays aligned: a row of one byte gets 45.
        for (size_t i = bytes.size(); i < 16; i++) {
            out += "   ";
            ascii += ' ';
        }
        return out + " =" + ascii;
    }

    // The blocks of a dump of data: each the empty line, the header and its
    // data lines, the last line of each without its end.
    static std::vector<std::string> blocks(const std::string &data)
    {
        std::vector<std::string> out;
        // A block covers 256 bytes, or sixteen rows. 300 bytes give two blocks, the second with
        // rows of 16, 16 and 12 bytes.
        for (size_t at = 0; at < data.size(); at += 256) {
            std::string block = crlf + dump_header();
            for (size_t l = at; l < data.size() && l < at + 256; l += 16) {
                if (l != at)
                    block += crlf;
                // Addresses start at 100h, so the second block begins at 200h; substr cuts the
                // last row short at the end of the data.
                block += line((uint32_t)(0x100 + l), data.substr(l, 16));
            }
            out.push_back(block);
        }
        return out;
    }

    // The blocks joined with a separator before block i (i >= 1).
    template <class Sep>
    static std::string joined(const std::vector<std::string> &b, Sep separator)
    {
        std::string out;
        for (size_t i = 0; i < b.size(); i++) {
            // The separator comes after the line end of the previous block's last row and before
            // the empty line of the next. i is the number of blocks already complete, which lets a
            // test choose where a page ends.
            if (i > 0)
                out += crlf + separator(i);
            out += b[i];
        }
        // These line ends also finish the last row; without data they are all that follows the
        // opening.
        return out + lfcr("\n\n");
    }

    static std::string plain(const std::string &data)
    {
        return joined(blocks(data), [](size_t) { return std::string(); });
    }

    std::string dump(const std::string &data, char prefix = ' ')
    {
        int index = add("DUMPFILE.BIN", data);
        // Taken after add(), so the comparison covers only what the command itself allocates.
        int blocks_before = fake_blocks_in_use();
        fake_clear_output();
        EXPECT_TRUE(run([&] { hex_dump(index, prefix); }));
        expect_clean(blocks_before);
        return fake_console();
    }

    static std::string counting(size_t n)
    {
        std::string data(n, '\0');
        // 37 is odd, so any 256 bytes in a row hold each value once. The pattern repeats every 256
        // bytes, which leaves the addresses to tell one block from another.
        for (size_t i = 0; i < n; i++)
            data[i] = (char)(i * 37 + 11);
        return data;
    }
};

TEST_F(HexDumpTest, SixteenBytes)
{
    EXPECT_EQ(dump("0123456789ABCDEF"),
              dump_opening(false) + "\r\n" + dump_header() +
                  "00100: 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 "
                  " =0123456789ABCDEF" + lfcr("\n\n"));
}

TEST_F(HexDumpTest, SeventeenBytes)
{
    EXPECT_EQ(dump("0123456789ABCDEFG"),
              dump_opening(false) + "\r\n" + dump_header() +
                  "00100: 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 "
                  " =0123456789ABCDEF\r\n"
                  "00110: 47                                              "
                  " =G               " + lfcr("\n\n"));
}

TEST_F(HexDumpTest, EmptyFileShowsNoLine)
{
    // Not even the column header appears, since it belongs to a block's first byte.
    EXPECT_EQ(dump(""), dump_opening(false) + lfcr("\n\n"));
}

TEST_F(HexDumpTest, AsciiColumnKeepsSevenBits)
{
    // The length is given because the first byte is zero, where a plain C string would end. Eight
    // bytes leave eight gaps, the 24 blanks expected below.
    std::string out = dump(std::string("\x00\x1f\x7f\x80\xff\x41\xc1\xa0", 8));
    EXPECT_NE(out.find("00100: 00 1F 7F 80 FF 41 C1 A0 " + std::string(24, ' ') +
                       " =.....AA         "),
              std::string::npos);
}

TEST_F(HexDumpTest, AsciiColumnHasNoControlsForAnyByte)
{
    // All 256 values, in every column.
    std::string data;
    // Each shift moves a value one column to the left, so sixteen of them take it through all the
    // columns. Seventeen make 4352 bytes.
    for (int shift = 0; shift < 17; shift++)
        for (int b = 0; b < 256; b++)
            data += (char)((b + shift) & 0xFF);
    std::string out = dump(data);
    std::string bad;
    EXPECT_TRUE(only_safe_controls(out, &bad)) << "byte " << bad;
    EXPECT_EQ(out, dump_opening(false) + plain(data));
}

TEST_F(HexDumpTest, NoScreenPagesWithoutPaging)
{
    // 300 bytes cross one block boundary, where a prompt could appear; no key is scripted, so
    // waiting at one would fail the run.
    std::string data = counting(300);
    EXPECT_EQ(dump(data), dump_opening(false) + plain(data));
}

TEST_F(HexDumpTest, ScreenPagesWithPaging)
{
    std::string data = counting(300);
    fake_type_on_wait("\r");   // CR at the prompt does not stop the dump
    EXPECT_EQ(dump(data, '-'),
              dump_opening(true) + joined(blocks(data), [](size_t) {
                  return std::string("[More]\r      \r");
              }));
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(HexDumpTest, PrinterFormFeedEveryThreeBlocks)
{
    // 1000 bytes make four blocks, so there is one place, before the fourth, where three blocks
    // are complete.
    std::string data = counting(1000);
    printer_armed = 1;
    std::string console = dump(data, '-');
    EXPECT_EQ(console, dump_opening(true) + plain(data));
    std::string printed = joined(blocks(data), [](size_t i) {
        return std::string(i == 3 ? "\f" : "");
    });
    // The opening is missing on paper: the echo starts only after it. It must be off again when
    // the command ends.
    EXPECT_EQ(fake_printer(), printed);
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(HexDumpTest, PrinterWithoutPagingEjectsNothing)
{
    std::string data = counting(1000);
    printer_armed = 1;
    dump(data, ' ');
    EXPECT_EQ(fake_printer(), plain(data));
}

TEST_F(HexDumpTest, AddressesPast100000h)
{
    // The dump starts at 100h, so byte 1048320 (FFF00h) is the first at 100000h; twenty bytes more
    // also give a row at 100010h.
    std::string data = counting(1048320 + 20);
    std::string out = dump(data);
    EXPECT_NE(out.find("\r\nFFFF0: "), std::string::npos);
    EXPECT_NE(out.find(dump_header() + "100000: "), std::string::npos);
    EXPECT_NE(out.find("\r\n100010: "), std::string::npos);
    EXPECT_EQ(out.size(), (dump_opening(false) + plain(data)).size());
    EXPECT_EQ(out, dump_opening(false) + plain(data));
}

TEST_F(HexDumpTest, EscapeStopsAndCompletesTheLine)
{
    // The key shows at the twentieth poll, after byte 20.
    std::string data = counting(600);
    // The keys typed behind the CR must be gone as well: a stop discards what is waiting, and the
    // check below finds no key left.
    fake_type_after_polls(19, "\r" "xyz");
    // The second row stops after four bytes and is still padded and given its text column.
    EXPECT_EQ(dump(data), dump_opening(false) + plain(data.substr(0, 20)));
    EXPECT_EQ(fake_keys_left(), 0u);
}

TEST_F(HexDumpTest, PauseThenAKeyResumes)
{
    std::string data = counting(40);
    // Five polls find nothing and the sixth, after byte 6, sees the key.
    fake_type_after_polls(5, "p");
    fake_type_on_wait("q");
    EXPECT_EQ(dump(data), dump_opening(false) + plain(data));
}

TEST_F(HexDumpTest, PauseThenEscapeStops)
{
    std::string data = counting(40);
    fake_type_after_polls(5, "p");
    fake_type_on_wait("\x1b");
    EXPECT_EQ(dump(data), dump_opening(false) + plain(data.substr(0, 6)));
}

// A ctrl/C met at a key poll stops the program after every byte shown so
// far has reached the console and the echoing printer.
TEST_F(HexDumpTest, ShowsEveryByteBeforeTheBreak)
{
    printer_armed = 1;
    // 130 is the exit code of the broken program, where a normal return gives -1. The row stays
    // without padding or text column, and "^C" reaches the console only.
    EXPECT_EQ(broken(hex_dump, ' ', "0123456789", 3), 130);
    std::string shown = "\r\n" + dump_header() + "00100: 30 31 32 ";
    EXPECT_EQ(fake_console(), dump_opening() + shown + "^C\r\n");
    EXPECT_EQ(fake_printer(), shown);
}

TEST_F(HexDumpTest, ReadFailureEndsTheDump)
{
    std::string data = counting(5000);
    int index = add("DUMPFILE.BIN", data);
    int blocks_before = fake_blocks_in_use();
    printer_armed = 1;
    fake_clear_output();
    // The first read succeeds and its 4096 bytes must be shown in full, with the closing line
    // ends, before the message. The echo is still on then, so the paper gets the message too.
    fake_fail(FAKE_READ, 1);
    ASSERT_TRUE(run([&] { hex_dump(index, ' '); }));
    std::string shown = plain(data.substr(0, 4096)) + lfcr("I/O error\n");
    EXPECT_EQ(fake_console(), dump_opening(false) + shown);
    EXPECT_EQ(fake_printer(), shown);
    expect_clean(blocks_before);
}

TEST_F(HexDumpTest, FailureOfTheFirstReadShowsNoLine)
{
    // A failure on the first read: no line, and the report.
    std::string data = counting(5000);
    int index = add("DUMPFILE.BIN", data);
    fake_clear_output();
    fake_fail(FAKE_READ, 0);
    ASSERT_TRUE(run([&] { hex_dump(index, '-'); }));
    // The closing line ends come before the message even though no row was shown.
    EXPECT_EQ(fake_console(), dump_opening(true) + lfcr("\n\nI/O error\n"));
}

TEST_F(HexDumpTest, NoBufferNothingRead)
{
    int index = add("DUMPFILE.BIN", "abc");
    int blocks_before = fake_blocks_in_use();
    fake_clear_output();
    fake_fail(FAKE_ALLOC);
    ASSERT_TRUE(run([&] { hex_dump(index, ' '); }));
    // Without a buffer the message follows the opening directly, with no closing line ends before
    // it.
    EXPECT_EQ(fake_console(), dump_opening(false) + lfcr("Error allocating space\n"));
    expect_clean(blocks_before);
}

TEST_F(HexDumpTest, FileThatCannotBeOpened)
{
    int index = add("DUMPFILE.BIN", "abc");
    ASSERT_EQ(dos_delete("C:\\DUMPFILE.BIN"), 0);
    printer_armed = 1;
    fake_clear_output();
    ASSERT_TRUE(run([&] { hex_dump(index, ' '); }));
    // The file is opened before the key hint is printed, so only the command's echo precedes the
    // message. The printer is armed but its echo has not begun, and the paper stays empty.
    EXPECT_EQ(fake_console(), std::string("H]ex dump") + crlf +
                                  lfcr("Error opening file 'C:\\DUMPFILE.BIN' for output\n\n"));
    EXPECT_EQ(fake_printer(), "");
    EXPECT_EQ(fake_open_handles(), 0);
}

}  // namespace
