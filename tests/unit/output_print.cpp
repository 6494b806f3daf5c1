// Console and printer output: LF expansion in both directions, the printer
// echo, padding, the decimal and hexadecimal fields, and the batch that the
// viewer and the hex dump write through instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "control/control.h"
#include "dosio/dosio.h"
#include "dosio/dosio_test.h"
#include "fake/fake_dos.h"
#include "inspect/inspect_io.h"
#include "support/params.h"

namespace {

// Several tests change printer_echo, console_output or dos_version and do not put them back, while
// others count on the echo being off and the console on when they start. A new test that needs
// another setting must make it itself, after SetUp has run.
class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        fake_add_drive('C');
    }
};

using std::string;

// The order here is LF then CR, the reverse of what print_char gives. A CR already in the text is
// not recognised as half of a line end, so "\r\n" comes out as "\r\n\r".
TEST_F(Output, PrintStringPutsCrAfterEveryLf)
{
    struct {
        const char *text;
        string console;
    } cases[] = {
        {"plain text", "plain text"},
        {"A\nB", "A\n\rB"},
        {"\n", "\n\r"},
        {"\n\n", "\n\r\n\r"},
        {"\r\n", "\r\n\r"},
        {"tab\tand bell\a", "tab\tand bell\a"},
        {"\xff\x80", "\xff\x80"},
    };
    for (const auto &c : cases) {
        fake_clear_output();
        print_string(c.text);
        EXPECT_EQ(fake_console(), c.console) << c.text;
        // One write for the whole string, even with several line ends in it: the expanded text is
        // gathered first and not sent piece by piece. The count holds for each case because
        // clearing the output restarts it.
        EXPECT_EQ(fake_write_calls(DOS_STDOUT), 1) << c.text;
        EXPECT_EQ(fake_printer(), "") << c.text;
    }
}

// The printer gets its own single write of the expanded text, so the LF CR order is the same on
// both devices.
TEST_F(Output, PrintStringEchoesTheSameBytesToThePrinter)
{
    printer_echo = 1;
    print_string("Line\nnext");
    EXPECT_EQ(fake_console(), "Line\n\rnext");
    EXPECT_EQ(fake_printer(), "Line\n\rnext");
    EXPECT_EQ(fake_write_calls(DOS_STDOUT), 1);
    EXPECT_EQ(fake_write_calls(DOS_STDPRN), 1);
}

TEST_F(Output, PrintStringIgnoresConsoleOutputFlag)
{
    // This flag silences print_char on the console, as a later test shows, but has no hold over
    // print_string.
    console_output = 0;
    print_string("still\n");
    EXPECT_EQ(fake_console(), "still\n\r");
}

TEST_F(Output, LongTextIsWrittenWholeAndInOrder)
{
    // Past the output buffer: nothing may be cut or reordered, and a CR
    // never parts from its LF.
    string text, expected;
    // Each round adds four bytes to the text and five to the expected output, so 1600 bytes in
    // give 2000 out. The running numbers 000 to 399 make a lost, repeated or swapped piece show in
    // the comparison.
    for (int i = 0; i < 400; i++) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "%03d", i);
        text += piece;
        expected += piece;
        text += '\n';
        expected += "\n\r";
    }
    printer_echo = 1;
    print_string(text.c_str());
    EXPECT_EQ(fake_console(), expected);
    EXPECT_EQ(fake_printer(), expected);
}

TEST_F(Output, PrintStringOfAnEmptyTextWritesNothing)
{
    print_string("");
    EXPECT_EQ(fake_console(), "");
}

// DOS 1 has no handle functions, so a string must go out through the character calls. That is why
// no write to DOS_STDOUT is counted, and why the line end takes print_char's order, CR before LF.
TEST_F(Output, UnderDosOneStringsGoOutByCharacterWithCrBeforeLf)
{
    dos_version = 1;
    print_string("Requires\nX");
    EXPECT_EQ(fake_console(), "Requires\r\nX");
    EXPECT_EQ(fake_write_calls(DOS_STDOUT), 0);
}

TEST_F(Output, PrintCharPutsCrBeforeLf)
{
    print_char('a');
    print_char('\n');
    print_char('b');
    EXPECT_EQ(fake_console(), "a\r\nb");
    EXPECT_EQ(fake_printer(), "");

    fake_clear_output();
    printer_echo = 1;
    print_char('\n');
    print_char(0x107);   // only the low byte counts
    EXPECT_EQ(fake_console(), "\r\n\a");
    EXPECT_EQ(fake_printer(), "\r\n\a");

    fake_clear_output();
    // The printer echo does not depend on the console flag: with the console off, the character
    // still reaches the printer.
    console_output = 0;
    print_char('q');
    EXPECT_EQ(fake_console(), "");
    EXPECT_EQ(fake_printer(), "q");
}

// No CR is added to the LF here, and the text goes to the printer with the echo off as well as on.
// With the echo on, 'x' still arrives once, not twice.
TEST_F(Output, PrinterCharIsUntranslatedWhateverTheEcho)
{
    printer_char(CHAR_FF);
    printer_char('\n');
    printer_echo = 1;
    printer_char('x');
    EXPECT_EQ(fake_printer(), "\f\nx");
    EXPECT_EQ(fake_console(), "");
}

// A control byte is shown as '^' and the byte with bit 6 flipped: 0x01 gives 'A' (0x41), 0x1B
// gives '[' and 0x7F gives '?' (0x3F). Bytes from 0x80 up become \x and two upper-case digits. A
// backslash in the text is not doubled, so the shown form cannot be turned back into the bytes for
// certain.
TEST_F(Output, PrintVisibleShowsEveryControlByteAsText)
{
    struct {
        string text;
        string console;
    } cases[] = {
        {"C:\\SUB\\*.*", "C:\\SUB\\*.*"},          // printable text as it is
        {"\x1b[2J", "^[[2J"},
        {"\x01\x1f\x7f", "^A^_^?"},
        {"a\nb\rc\td\be", "a^Jb^Mc^Id^He"},          // no line layout either
        {"\x80\x9b\xc3\xa9\xff", "\\x80\\x9B\\xC3\\xA9\\xFF"},
        {"", ""},
    };
    for (const auto &c : cases) {
        fake_clear_output();
        print_visible(c.text.c_str());
        // The message carries the expected form, because the raw text could send its control bytes
        // to the terminal of whoever runs the test.
        EXPECT_EQ(fake_console(), c.console) << c.console;
        EXPECT_EQ(fake_printer(), "");
    }
}

TEST_F(Output, PrintVisibleOfLongTextIsWholeAndEchoesToThePrinter)
{
    // Every byte shown as four: more than the output buffer holds at once.
    string text, shown;
    // The 300 bytes run through 0x80 to 0xFF more than twice and come out as 1200 characters.
    for (int i = 0; i < 300; i++) {
        text += (char)(0x80 + i % 128);
        shown += "\\x";
        shown += "0123456789ABCDEF"[(0x80 + i % 128) >> 4];
        // The low digit needs no 0x80, since that and 128 are both multiples of 16. For i = 171
        // the byte is 0x80 + 43 = 0xAB: the high digit is 'A', and 171 % 16 = 11 gives 'B'.
        shown += "0123456789ABCDEF"[i % 16];
    }
    printer_echo = 1;
    print_visible(text.c_str());
    EXPECT_EQ(fake_console(), shown);
    EXPECT_EQ(fake_printer(), shown);
}

// The width is a minimum: "AB" in 5 gets three fill characters, while "ABCDEF" in 3 is printed
// whole.
TEST_F(Output, PrintPaddedFillsButNeverCuts)
{
    struct {
        const char *text;
        int width;
        int fill;
        string out;
    } cases[] = {
        {"AB", 5, '.', "AB..."},
        {"ABCDEF", 3, '.', "ABCDEF"},
        {"ABC", 3, '.', "ABC"},
        {"", 2, ' ', "  "},
        {"X", 0, ' ', "X"},
        {"A\n", 4, '-', "A\n\r--"},   // the LF counts as one position
    };
    for (const auto &c : cases) {
        fake_clear_output();
        print_padded(c.text, c.width, c.fill);
        EXPECT_EQ(fake_console(), c.out) << c.text << " " << c.width;
    }
}

TEST_F(Output, PrintPaddedFillEchoesToThePrinter)
{
    printer_echo = 1;
    print_padded("N", 3, ' ');
    EXPECT_EQ(fake_printer(), "N  ");
}

// One row serves both the 32-bit and the 64-bit tests, so a case added here must read the same
// through either. The text is the entire field, padding included.
struct decimal_case {
    int32_t value;
    int width;
    char fill;
    const char *text;
};

// The fill goes in front of the sign, even when it is '0': -12 in 5 columns gives "00-12". A width
// of 0 still prints the digit of a zero. The lowest value is written as a subtraction because
// 2147483648 does not fit an int, and the minus sign is not part of the literal.
const decimal_case decimal_cases[] = {
    {1234, 7, ' ', "   1234"},
    {5, 2, '0', "05"},
    {0, 0, ' ', "0"},
    {0, 3, '0', "000"},
    {0, 1, ' ', "0"},
    {-12, 5, '0', "00-12"},
    {-12, 5, ' ', "  -12"},
    {-1, 0, ' ', "-1"},
    {123456, 3, ' ', "123456"},
    {10, 0, ' ', "10"},
    {100, 4, ' ', " 100"},
    {1000000000, 0, ' ', "1000000000"},
    {1000000001, 0, ' ', "1000000001"},
    {2147483647, 0, ' ', "2147483647"},
    {-2147483647 - 1, 0, ' ', "-2147483648"},
    {-2147483647 - 1, 12, ' ', " -2147483648"},
    {20480, 8, ' ', "   20480"},
};

TEST_F(Output, DecimalFields)
{
    for (const auto &c : decimal_cases) {
        char buffer[32];
        // With the buffer full of 'Z', a missing terminator shows as extra letters after the
        // number instead of passing by luck on a zero byte.
        std::memset(buffer, 'Z', sizeof buffer);
        format_decimal_padded(c.value, buffer, c.width, c.fill);
        EXPECT_STREQ(buffer, c.text) << c.value << " width " << c.width;
        fake_clear_output();
        print_decimal_long(c.value, c.width, c.fill);
        EXPECT_EQ(fake_console(), c.text) << c.value << " width " << c.width;
    }
}

TEST_F(Output, DecimalTextHasNoPadding)
{
    char buffer[16];
    format_decimal_long(0, buffer);
    EXPECT_STREQ(buffer, "0");
    format_decimal_long(-305, buffer);
    EXPECT_STREQ(buffer, "-305");
    format_decimal_long(-2147483647 - 1, buffer);
    EXPECT_STREQ(buffer, "-2147483648");
}

// The 64-bit figures: every 32-bit case reads as it does in 32 bits, and
// sizes past the 32-bit limits are printed whole, however narrow the field.
TEST_F(Output, SixtyFourBitDecimalFields)
{
    for (const auto &c : decimal_cases) {
        fake_clear_output();
        print_decimal_64(c.value, c.width, c.fill);
        EXPECT_EQ(fake_console(), c.text) << c.value << " width " << c.width;
    }
    // These values lie past 32 bits or test the field itself. INT64_MIN takes 20 characters, so a
    // width of 22 leaves two zeros before its sign.
    struct {
        int64_t value;
        int width;
        char fill;
        const char *text;
    } cases[] = {
        {2147483648LL, 0, ' ', "2147483648"},             // 2 GiB: no wrap
        {4294967296LL, 7, ' ', "4294967296"},             // 4 GiB: not 0
        {5368709120LL, 8, ' ', "5368709120"},
        {5242880, 5, ' ', "5242880"},                     // wider than its field
        {1572864000, 12, ' ', "  1572864000"},
        {-1, 4, ' ', "  -1"},
        {INT64_MAX, 0, ' ', "9223372036854775807"},
        {INT64_MIN, 0, ' ', "-9223372036854775808"},
        {INT64_MIN, 22, '0', "00-9223372036854775808"},
        {7, 40, ' ', "                                   7"},   // 36 columns at most
    };
    for (const auto &c : cases) {
        fake_clear_output();
        print_decimal_64(c.value, c.width, c.fill);
        EXPECT_EQ(fake_console(), c.text) << c.value << " width " << c.width;
    }
}

// A 32-bit field wider than its 14 characters keeps the number at its
// right, narrowed to 14.
TEST_F(Output, OverwideDecimalFieldKeepsTheNumber)
{
    char buffer[32];
    format_decimal_padded(5, buffer, 20, ' ');
    EXPECT_STREQ(buffer, "             5");
    format_hex_padded(0xAB, buffer, 20, '0');
    EXPECT_STREQ(buffer, "000000000000AB");
}

TEST_F(Output, SixtyFourBitDecimalTextStaysInItsBuffer)
{
    char buffer[DECIMAL_TEXT_SIZE + 4];
    std::memset(buffer, 'Z', sizeof buffer);
    format_decimal_64(INT64_MIN, buffer, DECIMAL_TEXT_SIZE);
    EXPECT_STREQ(buffer, "-9223372036854775808");      // the widest fits whole
    // This is the first byte past the size that was passed in, so a changed 'Z' means the
    // terminator or a digit went too far.
    EXPECT_EQ(buffer[DECIMAL_TEXT_SIZE], 'Z');
    struct {
        size_t size;
        // The size includes the terminator, and the cut drops digits from the right: 4 keeps
        // "536", 11 is just enough for all ten digits, and 1 leaves an empty string.
        const char *text;
    } cuts[] = {{1, ""}, {4, "536"}, {11, "5368709120"}};
    for (const auto &c : cuts) {
        std::memset(buffer, 'Z', sizeof buffer);
        format_decimal_64(5368709120LL, buffer, c.size);
        EXPECT_STREQ(buffer, c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'Z') << c.size;
    }
    std::memset(buffer, 'Z', sizeof buffer);
    format_decimal_64(7, buffer, 0);                   // no room: nothing written
    EXPECT_EQ(buffer[0], 'Z');
}

TEST_F(Output, SixteenBitDecimalsAreSignExtended)
{
    struct {
        uint16_t bits;
        const char *text;
    } cases[] = {
        {0xFFFF, "-1"},
        {0x8000, "-32768"},
        {0x7FFF, "32767"},
        {384, "384"},
    };
    for (const auto &c : cases) {
        fake_clear_output();
        // The bits are written unsigned and then cast, so the top bit becomes the sign: 0x8000
        // must print as -32768, where widening it without the sign would give 32768.
        print_decimal((int16_t)c.bits, 0, ' ');
        EXPECT_EQ(fake_console(), c.text);
    }
    fake_clear_output();
    print_decimal(7, 3, '0');
    EXPECT_EQ(fake_console(), "007");
}

// Hexadecimal values are unsigned, so 0xFFFFFFFF prints as eight digits with no minus. As with
// decimals, a narrow width cuts nothing: 0x12345 in 2 columns keeps its five digits.
TEST_F(Output, HexFields)
{
    struct {
        uint32_t value;
        int width;
        char fill;
        const char *text;
    } cases[] = {
        {255, 4, '0', "00FF"},
        {0, 0, ' ', "0"},
        {0, 4, '0', "0000"},
        {0x10, 0, ' ', "10"},
        {0xABC, 8, ' ', "     ABC"},
        {0x10000000, 0, ' ', "10000000"},
        {0x7FFFFFFF, 0, ' ', "7FFFFFFF"},
        {0xFFFFFFFF, 0, ' ', "FFFFFFFF"},
        {0x12345, 2, '0', "12345"},
        {0xBEEF, 5, '0', "0BEEF"},
    };
    for (const auto &c : cases) {
        char buffer[32];
        std::memset(buffer, 'Z', sizeof buffer);
        format_hex_padded(c.value, buffer, c.width, c.fill);
        EXPECT_STREQ(buffer, c.text) << std::hex << c.value;
        fake_clear_output();
        print_hex_long(c.value, c.width, c.fill);
        EXPECT_EQ(fake_console(), c.text) << std::hex << c.value;
    }
    char buffer[16];
    format_hex_long(0xDEADBEEF, buffer);
    EXPECT_STREQ(buffer, "DEADBEEF");
}

TEST_F(Output, NumbersEchoToThePrinterAsText)
{
    printer_echo = 1;
    print_decimal_long(42, 4, ' ');
    print_hex_long(42, 4, '0');
    // The two fields follow each other with nothing between them: "  42", then "002A" for the same
    // 42 in hexadecimal.
    EXPECT_EQ(fake_printer(), "  42002A");
}

// ---- the batch of the viewer and the hex dump -------------------------------
//
// The batch against the output layer it stands in for: the same mixture of
// characters, line ends and strings, long enough to fill the batch several
// times over, reaches the console and the echoing printer byte for byte as
// print_char and print_string would have written it.  (On the fake DOS
// every display poll empties the batch, so the displays themselves never
// fill it; this does.)

// One step of the mixture: a visible character, a line end in print_char's
// form, or a string with LFs in it.
void step(uint32_t r, bool batched)
{
    static const char *const strings[] = {
        " =", "\n\n", "   ", "[line]\nnext\n", "",
    };
    // The low two bits pick the kind of step, so half are characters, a quarter line ends and a
    // quarter strings. The bits from 8 up pick which one. For r = 0x4105 the remainder is 1 and r
    // >> 8 is 65, giving 0x20 + 65 = 'a'. The modulus keeps characters within 0x20 to 0x7E.
    switch (r % 4) {
    case 0:
    case 1: {
        int c = 0x20 + (int)(r >> 8) % 0x5F;
        if (batched)
            batch_byte(c);
        else
            print_char(c);
        break;
    }
    case 2:
        if (batched)
            batch_char('\n');
        else
            print_char('\n');
        break;
    default: {
        const char *s = strings[(r >> 8) % 5];
        if (batched)
            batch_string(s);
        else
            print_string(s);
        break;
    }
    }
}

struct echo_case {
    const char *name;
    bool echo;
};

const echo_case echo_cases[] = {{"ConsoleOnly", false}, {"EchoedToThePrinter", true}};

class InspectBatch : public Output {};
class InspectBatchEcho : public Output, public ::testing::WithParamInterface<echo_case> {};

TEST_P(InspectBatchEcho, SameBytesAsTheOutputLayer)
{
    const bool echo = GetParam().echo;
    std::string console[2], printer[2];
    // The first pass goes through print_char and print_string and sets the standard; the second
    // repeats the same steps through the batch. Both start from the same seed, which is what makes
    // their outputs comparable.
    for (int batched = 0; batched < 2; batched++) {
        fake_reset();
        fake_add_drive('C');
        printer_echo = echo;
        uint32_t seed = 99;
        for (int i = 0; i < 20000; i++) {
            seed = seed * 1664525u + 1013904223u;
            // The lowest two bits of this generator repeat at least every four steps, so using
            // them directly would lock step into a short cycle of kinds. The shift drops them.
            step(seed >> 4, batched);
        }
        // The tail of the text may still be waiting in the batch, so it must be flushed before the
        // output is read. The copies are needed because the reset at the top of the next pass
        // discards what the fake holds.
        batch_flush();
        EXPECT_EQ(batch_length, 0);
        console[batched] = fake_console();
        printer[batched] = fake_printer();
        printer_echo = 0;
    }
    // Without this much text the batch might not fill and empty midway, and the comparisons below
    // would prove little.
    ASSERT_GT(console[0].size(), 3u * BATCH_SIZE);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both of these very long strings.
    EXPECT_TRUE(console[1] == console[0]) << "printer echo " << echo;
    EXPECT_TRUE(printer[1] == printer[0]) << "printer echo " << echo;
    // Two empty printer texts would also compare equal, so this confirms that the echo was really
    // on or off as the case asks.
    EXPECT_EQ(printer[0].empty(), !echo);
}

INSTANTIATE_TEST_SUITE_P(Printer, InspectBatchEcho, ::testing::ValuesIn(echo_cases),
                         support::by_name());

TEST_F(InspectBatch, FormFeedAndPromptComeAfterTheTextSoFar)
{
    fake_type_on_wait("k");
    printer_echo = 1;
    batch_string("ab\n");
    batch_form_feed();
    EXPECT_EQ(fake_printer(), "ab\n\r\f");
    printer_echo = 0;
    batch_byte('c');
    // The 'c' is still in the batch here, so the prompt has to send it out first to appear after
    // it. Once the key is read, the prompt wipes itself with a CR, six blanks for the six
    // characters of "[More]", and another CR.
    ASSERT_EQ(fake_call([] { batch_more_prompt(); }), -1);
    EXPECT_EQ(fake_console(), "ab\n\rc[More]\r      \r");
    EXPECT_EQ(fake_keys_left(), 0u);
}

} // namespace
