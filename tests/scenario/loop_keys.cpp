// The command loop's own behaviour, byte for byte: stepping, backing up and
// the direction banners, prefixes and their refusals, '@', the keys that
// keep reading, the info line, X, every key from 00h to FFh, an empty
// catalogue and a full one; and sessions over files on disk that cross into
// the listings, the settings menu and the mass copy.
#include <gtest/gtest.h>

#include "loop_support.h"
#include "support/params.h"

using namespace control_test;

namespace {

const std::string refused = lfcr("] \aIllegal option with switch\n");
const std::string illegal = lfcr("] Illegal command\n");
const std::string no_file = lfcr("] No file to act on\n");

// Cursor and totals after every key, as the loop waits at its prompt for
// the next one.
int16_t seen_cursor = -99;
int hook_calls = 0;
bool invariant_broken = false;

void record_key(void)
{
    int16_t cursor = loop_cursor;
    seen_cursor = cursor;
    hook_calls++;
    int16_t limit = entry_count > 0 ? entry_count : 1;
    if (cursor < 0 || cursor >= limit || tagged_bytes != sum_tagged_bytes() ||
        tagged_k != sum_tagged_k())
        invariant_broken = true;
}

class Loop : public ::testing::Test {
protected:
    void SetUp() override { start_loop(); }
    void TearDown() override { fake_on_prompt(nullptr); }

    // Three records on drive C, the hook watching every key.
    static void start_loop(void)
    {
        fresh_machine();
        add_record("ALPHA   .TXT", 100);     // 1K
        add_record("BETA    .C  ", 2048);    // 2K
        add_record("GAMMA   .   ", 0);       // 0K
        seen_cursor = -99;
        hook_calls = 0;
        invariant_broken = false;
        fake_on_prompt(record_key);
    }

    std::string session(const std::string &keys, int expected_result = -1)
    {
        std::string console = loop_session(keys, expected_result);
        EXPECT_FALSE(invariant_broken);
        return console;
    }
};

int lower(int key) { return (key >= 'A' && key <= 'Z') ? key + 32 : key; }
int upper(int key) { return (key >= 'a' && key <= 'z') ? key - 32 : key; }
char echo_of(int key) { return key < 0x20 ? ' ' : (char)upper(key); }

}  // namespace

TEST_F(Loop, StartShowsTheFirstEntryAndXEndsWithoutRedisplay)
{
    tagged_bytes = 77;          // the loop starts from zero totals
    direction = 'b';
    EXPECT_EQ(session("x"), "  1. C:ALPHA   .TXT 01-Jan-2025     1K :[ ]\b\b" + exit_echo);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(direction, 'f');
    EXPECT_EQ(session("X"), prompt_at(0) + exit_echo);
}

TEST_F(Loop, SpaceAndReturnStepAndWrapWithAnEmptyLine)
{
    EXPECT_EQ(session(" \r x"),
              prompt_at(0) + crlf + prompt_at(1) + crlf + prompt_at(2) +
              crlf + crlf + prompt_at(0) + exit_echo);
}

TEST_F(Loop, BackWrapsAndTheBannersMarkEachTurn)
{
    const std::string want =
        prompt_at(0) + lfcr("B]ack\n") + crlf + backwards + prompt_at(2) +
        lfcr("B]ack\n") + prompt_at(1) + crlf + forewards + prompt_at(2) +
        crlf + crlf + prompt_at(0) + exit_echo;
    EXPECT_EQ(session("bb  x"), want);
    EXPECT_EQ(session("\b\b  x"), want);      // backspace acts as B
}

TEST_F(Loop, TagAndUntagStepOnAndWrap)
{
    EXPECT_EQ(session("tttux"),
              "  1. C:ALPHA   .TXT 01-Jan-2025     1K :[ ]\b\b" +
              lfcr("T]agged      1K (    100 bytes) total\n") +
              "  2. C:BETA    .C   01-Jan-2025     2K :[ ]\b\b" +
              lfcr("T]agged      3K (   2148 bytes) total\n") +
              "  3. C:GAMMA   .    01-Jan-2025     0K :[ ]\b\b" +
              lfcr("T]agged      3K (   2148 bytes) total\n") + crlf +
              "  1. C:ALPHA   .TXT 01-Jan-2025     1K*:[ ]\b\b" +
              lfcr("U]ntagged    2K (   2048 bytes) total\n") +
              "  2. C:BETA    .C   01-Jan-2025     2K*:[ ]\b\b" + exit_echo);
}

TEST_F(Loop, RefusedAfterAPrefix)
{
    struct Case {
        std::string keys;
        std::string echo;
    } cases[] = {
        {"--", "- ]\b\b-"}, {"-x", "- ]\b\bX"}, {"-X", "- ]\b\bX"},
        {"+c", "+ ]\b\bC"}, {"+v", "+ ]\b\bV"}, {"~x", "~ ]\b\bX"},
        {"~q", "~ ]\b\bQ"}, {"-@", "- ]\b\b@"}, {"-\x13", "- ]\b\b "},
        {"-\x11", "- ]\b\b "}, {"-\x7f", "- ]\b\b\x7f"}, {"-\b", "- ]\b\b "},
        {"+\r", "+ ]\b\b "}, {"~ ", "~ ]\b\b "}, {"@-+", "@ ]\b\b- ]\b\b+"},
        {std::string("-\0", 2), "- ]\b\b "}, {"-\xe9", "- ]\b\b\xe9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session(c.keys + "x"),
                  prompt_at(0) + c.echo + refused + prompt_at(0) + exit_echo)
            << c.keys;
}

TEST_F(Loop, UnassignedKeysAreIllegalCommands)
{
    struct Case {
        std::string key;
        std::string echo;
    } cases[] = {
        {"g", "G"}, {"k", "K"}, {"y", "Y"}, {"G", "G"}, {"\x1a", " "},
        {"\n", " "}, {"\x1b", " "}, {std::string("\0", 1), " "}, {"1", "1"},
        {"!", "!"}, {"\x80", "\x80"}, {"\xff", "\xff"}, {"o", "O"}, {"Q", "Q"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(session(c.key + "x"),
                  prompt_at(0) + c.echo + illegal + prompt_at(0) + exit_echo)
            << (int)(unsigned char)c.key[0];
}

TEST_F(Loop, FunctionKeyArrivesAsTwoKeys)
{
    // F1: a 0 code, then scan code 3Bh, each answered on its own.
    EXPECT_EQ(session(std::string("\0;x", 3)),
              prompt_at(0) + " " + illegal + prompt_at(0) + ";" + illegal +
              prompt_at(0) + exit_echo);
}

TEST_F(Loop, FlowControlAndPrefixKeysKeepThePrompt)
{
    EXPECT_EQ(session("\x13\x11\x7fx"), prompt_at(0) + exit_echo);
    EXPECT_EQ(session("@x"), prompt_at(0) + "@ ]\b\b" + exit_echo);
    EXPECT_EQ(session("@\x13x"), prompt_at(0) + "@ ]\b\b" + exit_echo);
    EXPECT_EQ(fake_printer(), "");
}

TEST_F(Loop, HelpKeysShowTheHeaderWithTheirPage)
{
    struct Case {
        std::string keys;
        std::string echo;
        char page;
    } cases[] = {
        {"?", "", ' '}, {"/", "", ' '}, {"-?", "- ]\b\b", '-'},
        {"+/", "+ ]\b\b", '+'}, {"~?", "~ ]\b\b", '~'}, {"~/", "~ ]\b\b", '~'},
    };
    for (const Case &c : cases) {
        fake_clear_output();
        show_header(c.page, 1);
        std::string header = fake_console();
        EXPECT_EQ(session(c.keys + "x"),
                  prompt_at(0) + c.echo + lfcr("?\n") + header + prompt_at(0) +
                  exit_echo)
            << c.keys;
    }
}

TEST_F(Loop, AtArmsThePrinterForOneCommandOnly)
{
    fake_clear_output();
    show_header(' ', 1);
    std::string header = fake_console();
    EXPECT_EQ(session("@? @ x"),
              prompt_at(0) + "@ ]\b\b" + lfcr("?\n") + header + prompt_at(0) +
              crlf + prompt_at(1) + "@ ]\b\b" + crlf + prompt_at(2) + exit_echo);
    EXPECT_EQ(fake_printer(), header);
    EXPECT_EQ(printer_armed, 0);
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(Loop, InfoLine)
{
    entry_table[0]->size = 1234567;
    entry_table[0]->time = (uint16_t)((9 << 11) | (7 << 5) | 3);
    std::string out = session("ix");
    EXPECT_EQ(out, prompt_at(0) + "I]nfo: 1234567 bytes  Time = 09:07" + crlf +
                   prompt_at(0) + exit_echo);
    entry_table[1]->size = 5;
    out = session(" ix");
    EXPECT_NE(out.find("I]nfo:       5 bytes  Time = 12:00" + crlf), std::string::npos);
}

TEST_F(Loop, JumpOnlyInNameAndExtensionOrder)
{
    for (char order : {'s', 'S', 'd', 'D'}) {
        sort_order = order;
        EXPECT_EQ(session(" jx"),
                  prompt_at(0) + crlf + prompt_at(1) +
                  lfcr("J]ump only works in name, ext order\n") + prompt_at(1) +
                  exit_echo);
    }
    sort_order = 'n';
}

TEST_F(Loop, FullCatalogueWrapsBothWays)
{
    fresh_machine();
    fake_on_prompt(record_key);
    for (int i = 0; i < MAX_ENTRIES; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d    .DAT", i + 1);
        add_record(name, 1);
    }
    std::string out = session("b x");
    EXPECT_EQ(out, prompt_at(0) + lfcr("B]ack\n") + crlf + backwards +
                   "384. C:F384    .DAT 01-Jan-2025     1K :[ ]\b\b" + crlf + crlf +
                   forewards + prompt_at(0) + exit_echo);
}

TEST_F(Loop, EmptyCatalogueAnswersTheEntryCommands)
{
    fresh_machine();
    fake_on_prompt(record_key);
    struct Case {
        std::string keys;
        std::string echo;
    } cases[] = {
        {"c", "C"}, {"C", "C"}, {"d", "D"}, {"h", "H"}, {"i", "I"}, {"n", "N"},
        {"r", "R"}, {"t", "T"}, {"u", "U"}, {"v", "V"}, {"-c", "- ]\b\bC"},
        {"-h", "- ]\b\bH"}, {"-v", "- ]\b\bV"}, {"@-v", "@ ]\b\b- ]\b\bV"},
    };
    for (const Case &c : cases) {
        int blocks = fake_blocks_in_use();
        std::string files = fake_listing();
        EXPECT_EQ(session(c.keys + "x"),
                  no_files_prompt + c.echo + no_file + no_files_prompt + exit_echo)
            << c.keys;
        EXPECT_EQ(fake_blocks_in_use(), blocks);
        EXPECT_EQ(fake_listing(), files);
        EXPECT_EQ(seen_cursor, 0);
    }
}

TEST_F(Loop, BackOnAnEmptyCatalogueLeavesTheCursorAtZero)
{
    fresh_machine();
    fake_on_prompt(record_key);
    EXPECT_EQ(session("b tx"),
              no_files_prompt + lfcr("B]ack\n") + crlf + backwards + no_files_prompt +
              crlf + crlf + forewards + no_files_prompt + "T" + no_file +
              no_files_prompt + exit_echo);
    EXPECT_EQ(seen_cursor, 0);
}

// Every key from 00h to FFh, at the prompt and after each prefix, must
// leave the cursor on an entry and the totals equal to the tagged sizes.
// The keys that the loop answers itself are checked byte for byte; the
// others run their command until the keys run out.  Each key has a loop
// of its own on three fresh records.
namespace {

struct prefix_case {
    const char *name;
    const char *prefix;
};

const prefix_case prefix_cases[] = {
    {"NoPrefix", ""}, {"Minus", "-"}, {"Plus", "+"}, {"Tilde", "~"},
    {"At", "@"}, {"AtMinus", "@-"}, {"AtPlus", "@+"},
};

class LoopEveryKey : public Loop, public ::testing::WithParamInterface<prefix_case> {};

}  // namespace

TEST_P(LoopEveryKey, EveryKeyAfterThePrefix)
{
    const char *assigned = "-+~@ \r=?/ab\bcdefhijlmnopqrstuvwxz\x11\x13\x7f";
    std::string prefix = GetParam().prefix;
    char last = prefix.empty() ? ' ' : prefix.back();
    const char *allowed = last == '-' ? "?/chmnoqvw"
                          : last == '+' ? "?/noq"
                          : last == '~' ? "?/" : nullptr;
    std::string prefix_echo;
    for (char k : prefix)
        prefix_echo += std::string(1, k) + " ]\b\b";
    for (int key = 0; key < 256; key++) {
        if (key == 0x03)      // ctrl/C ends the program, as DOS does
            continue;
        start_loop();
        int k = lower(key);
        bool refuse = allowed && (k == 0 || !std::strchr(allowed, k));
        bool unassigned = !allowed && (k == 0 || !std::strchr(assigned, k) ||
                                       k == 'o' || k == 'q');
        fake_clear_output();
        int result = run_loop(prefix + (char)key);
        EXPECT_TRUE(result == -1 || result == 130) << prefix << " key " << key;
        EXPECT_FALSE(invariant_broken) << prefix << " key " << key;
        // The loop waited at its prompt at least before the first key; a
        // command that was still waiting for its answer when the keys ran
        // out never returned to it, and the others must have handed back a
        // cursor on an entry.
        EXPECT_GT(hook_calls, 0) << prefix << " key " << key;
        EXPECT_GE(seen_cursor, 0) << prefix << " key " << key;
        EXPECT_LT(seen_cursor, entry_count > 0 ? entry_count : 1);
        if (refuse) {
            EXPECT_EQ(fake_console(), prompt_at(0) + prefix_echo + echo_of(key) +
                                          refused + prompt_at(0))
                << prefix << " key " << key;
        } else if (unassigned) {
            EXPECT_EQ(fake_console(), prompt_at(0) + prefix_echo + echo_of(key) +
                                          illegal + prompt_at(0))
                << prefix << " key " << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, LoopEveryKey, ::testing::ValuesIn(prefix_cases),
                         support::by_name());

TEST_F(Loop, SingleEntryWrapsOntoItself)
{
    fresh_machine();
    fake_on_prompt(record_key);
    add_record("ONLY    .ONE", 1);
    EXPECT_EQ(session(" b\bx"),
              prompt_at(0) + crlf + crlf + prompt_at(0) + lfcr("B]ack\n") + crlf +
              backwards + prompt_at(0) + lfcr("B]ack\n") + crlf + prompt_at(0) +
              exit_echo);
    EXPECT_EQ(seen_cursor, 0);
}

// ---- sessions over files on disk -------------------------------------------
//
// What crosses the parts of program control: '@' reaching a listing through
// a prefix and a header inside the settings menu, the direction after a
// mass copy, and A after a mass copy has marked its files.

namespace {

// The files of C:\ in name order: ALPHA.TXT (100 bytes), BETA.C (2048),
// GAMMA.DAT (3000); drive D is an empty disk to copy to.
class LoopSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        fake_add_drive('D');
        std::memcpy(drive_letters, "ABCD", 5);
        fake_add_file("C:\\ALPHA.TXT", std::string(100, 'a'));
        fake_add_file("C:\\BETA.C", std::string(2048, 'b'));
        fake_add_file("C:\\GAMMA.DAT", std::string(3000, 'g'));
        ASSERT_EQ(load_catalogue(file_spec), 1);
        sort_catalogue();
        ASSERT_EQ(entry_count, 3);
    }

    std::string session(const std::string &keys) { return loop_session(keys); }

    // Every file has the date fake_add_file gives, 0x5A21.
    std::string line(int i) { return line_of(i, "01-Jan-2025"); }
};

}  // namespace

TEST_F(LoopSession, AtThenMinusQListsTaggedFilesOnThePrinterToo)
{
    std::string out = session(" t@-qx");
    // The heading reaches the console only; the entry line and the closing
    // newlines reach both; the prompts and echoes reach neither printer.
    const std::string listed = line(1) + crlf + lfcr("\n\n");
    EXPECT_NE(out.find("@ ]\b\b- ]\b\b" + lfcr("Q] List tagged files\n\n") + listed),
              std::string::npos)
        << out;
    EXPECT_EQ(fake_printer(), listed);
    EXPECT_EQ(printer_armed, 0);
    EXPECT_EQ(printer_echo, 0);
}

TEST_F(LoopSession, AtBeforeEqualsSendsTheMenusHeaderToThePrinter)
{
    fake_clear_output();
    show_header('=', 1);
    const std::string header = fake_console();
    std::string out = session("@=?qx");
    EXPECT_EQ(out, line(0) + "[ ]\b\b" + "@ ]\b\b" + lfcr("=] Goto setting menu\n\n") +
                       menu_prompt + lfcr("?\n") + header + menu_prompt +
                       lfcr("Q] exit settings menu\n\n") + line(0) + "[ ]\b\b" +
                       exit_echo);
    EXPECT_EQ(fake_printer(), header);
}

TEST_F(LoopSession, MassCopyTurnsForwardWithoutABanner)
{
    // An empty destination abandons the copy, yet the direction is forward
    // again: the next B announces going backwards once more.
    std::string out = session("bm\rbx");
    EXPECT_EQ(out, line(0) + "[ ]\b\b" + lfcr("B]ack\n") + crlf + backwards +
                       line(2) + "[ ]\b\b" + lfcr("M]ass copy: to -> ") + "\r" + crlf +
                       line(2) + "[ ]\b\b" + lfcr("B]ack\n") + backwards + line(1) +
                       "[ ]\b\b" + exit_echo);
    EXPECT_EQ(direction, 'b');
}

TEST_F(LoopSession, MassCopyMarksItsFilesAndEmptiesTheTotals)
{
    // Tag all three and copy them to drive D; every '*' becomes '#'.
    session("tttmD:\rx");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_COPIED);
    EXPECT_EQ(tagged_bytes, 0);
    EXPECT_EQ(tagged_k, 0);
}

TEST_F(LoopSession, AgainAfterAMassCopyRestoresTheTotals)
{
    // After the same copy A turns every '#' back into '*' with the totals
    // growing line by line to where they were before.
    std::string out = session("tttmD:\rax");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(entry_table[i]->tag, TAG_TAGGED);
    EXPECT_EQ(tagged_bytes, 5148);
    EXPECT_EQ(tagged_k, 6);
    EXPECT_EQ(fake_file_data("D:\\BETA.C"), std::string(2048, 'b'));

    // Right after the copy the entry shows '#' and the totals are empty.
    size_t again = out.find(lfcr("A]gain\n"));
    ASSERT_NE(again, std::string::npos) << out;
    std::string before = out.substr(again - 45, 45);
    EXPECT_EQ(before, line(0).substr(0, 38) + "#:[ ]\b\b");

    std::string expected = lfcr("A]gain\n") + crlf;
    const char *totals[3] = {
        "T]agged      1K (    100 bytes) total\n",
        "T]agged      3K (   2148 bytes) total\n",
        "T]agged      6K (   5148 bytes) total\n",
    };
    for (int i = 0; i < 3; i++)
        expected += line(i).substr(0, 38) + "#:[" + lfcr(totals[i]);
    expected += crlf + line(0) + "[ ]\b\b" + exit_echo;
    EXPECT_EQ(out.substr(again), expected);
}
