// The viewer and the hex dump held against a plain statement of their
// rules, written one character and one string at a time through the output
// layer, with no batch: for random files, prefixes, printer echo, ctrl/Z
// handling, keys typed during the display and failing reads, both must put
// the same bytes on the console and on paper and take the same keys, with
// every poll asked or with the polls that DOS says find no key counted off.
#include <cstdio>
#include <vector>

#include "inspect_fixture.h"

namespace {

// The file's DOS name and its handle, or -1 after the opening lines and
// the message; the lines of the key hint end in hint_end.
int reference_open(int index, char prefix, const char *title, const char *hint_end)
{
    print_string(title);
    if (prefix == '-')
        print_string(" with paging");
    print_char('\n');
    char name[128];
    std::snprintf(name, sizeof name, "%s%.12s", current_path, entry_table[index]->name);
    strip_blanks(name);
    int handle = open_file(name, "r");
    if (handle < 0) {
        print_string("Error opening file '");
        print_string(name);
        print_string("' for output\n\n");
        return -1;
    }
    print_string("\nUse <CR> or <ESC> to abort,");
    print_string(hint_end);
    return handle;
}

void reference_more(void)
{
    print_string("[More]\r");
    read_key();
    print_string("      \r");
}

void reference_view(int index, char prefix)
{
    int handle = reference_open(index, prefix, "V]iew",
                                " any other key to pause/continue\n\n");
    if (handle < 0)
        return;
    // Not a local container: a ctrl-C ends the run by a long jump that
    // would skip its destructor.
    static unsigned char buffer[4096];
    int lines = 0, previous = 0, read_ok = 1;
    int page = printer_armed ? PRINTER_PAGE_LINES : SCREEN_PAGE_LINES;
    if (printer_armed)
        printer_echo = 1;
    for (;;) {
        int n = read_file(handle, buffer, 4096);
        if (n == 0)
            break;
        if (n < 0) {
            read_ok = 0;
            break;
        }
        for (int i = 0; i < n; i++) {
            int ch = buffer[i] & 0x7F;
            if (ch == 0x0C) {
                if (printer_armed) {
                    lines = 0;
                    printer_char(0x0C);
                }
            } else if (ch == 0x0A && previous == 0x0D) {
            } else if (ch == 0x0A || ch == 0x0D || ch == 0x0E) {
                lines++;
                print_char('\n');
            } else if (ch == 0x1A) {
                if (ctrlz_processing)
                    goto end;
            } else if ((ch >= 0x20 && ch <= 0x7E) || ch == 0x09) {
                print_char(ch);
            }
            previous = ch;
            if (lines >= page) {
                lines = 0;
                if (prefix == '-') {
                    if (printer_armed)
                        printer_char(0x0C);
                    else
                        reference_more();
                }
            }
            if (check_pause())
                goto end;
        }
    }
end:
    close_file(handle);
    print_string("\n\n");
    if (!read_ok)
        print_string("I/O error\n");
    printer_echo = 0;
}

void reference_ascii(const char *ascii)
{
    char text[17];
    std::memcpy(text, ascii, 16);
    text[16] = '\0';
    print_string(" =");
    print_string(text);
}

void reference_dump(int index, char prefix)
{
    int handle = reference_open(index, prefix, "H]ex dump",
                                " any other key to pause/continue\n");
    if (handle < 0)
        return;
    // Not a local container: a ctrl-C ends the run by a long jump that
    // would skip its destructor.
    static unsigned char buffer[4096];
    uint32_t address = 0x100;
    int blocks = 0, read_ok = 1;
    char ascii[16];
    if (printer_armed)
        printer_echo = 1;
    for (;;) {
        int n = read_file(handle, buffer, 4096);
        if (n == 0)
            break;
        if (n < 0) {
            read_ok = 0;
            break;
        }
        for (int i = 0; i < n; i++) {
            int col = (int)(address % 16);
            if (col == 0 && address != 0x100) {
                reference_ascii(ascii);
                print_char('\n');
            }
            if (address % 256 == 0) {
                if (address != 0x100 && prefix == '-') {
                    if (printer_armed) {
                        if (++blocks == 3) {
                            printer_char(0x0C);
                            blocks = 0;
                        }
                    } else {
                        reference_more();
                    }
                }
                print_char('\n');
                print_string(" Addr  0- 1- 2- 3- 4- 5- 6- 7-");
                print_string(" 8- 9- A- B- C- D- E- F-");
                print_string("   <<<ASCII DUMP>>>\n");
            }
            if (col == 0) {
                print_hex_long(address, 5, '0');
                print_string(": ");
            }
            print_hex_long(buffer[i], 2, '0');
            print_char(' ');
            int ch = buffer[i] & 0x7F;
            ascii[col] = (ch < 0x20 || ch == 0x7F) ? '.' : (char)ch;
            address++;
            if (check_pause())
                goto end;
        }
    }
end:
    close_file(handle);
    if (address != 0x100) {
        for (int col = (int)((address - 1) % 16) + 1; col < 16; col++) {
            ascii[col] = ' ';
            print_string("   ");
        }
        reference_ascii(ascii);
    }
    print_string("\n\n");
    if (!read_ok)
        print_string("I/O error\n");
    printer_echo = 0;
}

struct outcome {
    int code;
    std::string console, printer;
    size_t keys_left;
};

class InspectReference : public InspectTest {
protected:
    uint32_t seed = 2026;

    uint32_t next(uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    }

    // Bytes with many line ends, form feeds, ctrl/Z and high bytes.
    std::string random_data(size_t size)
    {
        static const unsigned char special[] = {
            0x0D, 0x0A, 0x0C, 0x0E, 0x1A, 0x8D, 0x8A, 0x8C, 0x9A, 0x09, 0x00, 0x7F,
        };
        std::string data(size, '\0');
        for (char &c : data) {
            uint32_t r = next(100);
            if (r < 12)
                c = (char)special[next(sizeof special)];
            else if (r < 20)
                c = (char)next(256);
            else
                c = (char)(0x20 + next(0x5F));
        }
        return data;
    }

    struct script {
        int polls;
        std::string after_polls, on_wait;
        int fail_read;   // the read that fails, -1 for none
        // '1' for each key of on_wait that is typed at once after the one
        // before it, so that it waits in the buffer after a key read; empty
        // for none.
        std::string ahead;
    };

    script random_script(void)
    {
        // The key seen during the display: a stop, a pause, the keys that
        // are swallowed, or ctrl/C, which ends the program there.
        static const char keys[] = "\r\x1bp\x13\x11q\x03";
        script s;
        s.polls = (int)next(9000);
        s.after_polls = next(3) ? std::string(1, keys[next(7)]) : "";
        for (int i = 0; i < 200; i++)
            s.on_wait += keys[next(6)];
        s.fail_read = next(4) == 0 ? (int)next(3) : -1;
        return s;
    }

    // Mostly printable lines of any length, with TABs, high bytes and the
    // line ends of text: long runs of bytes that are shown as they are.
    std::string text_data(size_t size)
    {
        static const char *ends[] = {"\r\n", "\n", "\r", "\x8d\x8a", "\t"};
        std::string data;
        while (data.size() < size) {
            uint32_t r = next(100);
            if (r < 3)
                data += ends[next(5)];
            else if (r < 5)
                data += (char)(0xA0 + next(0x5F));
            else
                data += (char)(0x20 + next(0x5F));
        }
        data.resize(size);
        return data;
    }

    // One run on a fresh machine holding the file (the program's and the
    // reference's runs of a round each start from nothing); grant: the idle
    // polls that the fake hands over at once.
    outcome run_one(void (*command)(int, char), const std::string &data, char prefix,
                    int armed, int ctrlz, const script &s, int grant = 0)
    {
        make_machine();
        fake_grant_idle_polls(grant);
        int index = add("RANDFILE.DAT", data);
        printer_armed = (int16_t)armed;
        ctrlz_processing = (int16_t)ctrlz;
        fake_clear_output();
        if (!s.after_polls.empty())
            fake_type_after_polls(s.polls, s.after_polls);
        for (size_t i = 0; i < s.on_wait.size(); i++) {
            std::string key(1, s.on_wait[i]);
            if (i < s.ahead.size() && s.ahead[i] == '1')
                fake_type_ahead(key);
            else
                fake_type_on_wait(key);
        }
        if (s.fail_read >= 0)
            fake_fail(FAKE_READ, s.fail_read);
        outcome o;
        o.code = fake_call([&] { command(index, prefix); });
        o.console = fake_console();
        o.printer = fake_printer();
        o.keys_left = fake_keys_left();
        drop_catalogue();
        return o;
    }
};

void expect_same(const outcome &ours, const outcome &theirs, const std::string &what)
{
    ASSERT_EQ(ours.code, theirs.code) << what;
    ASSERT_TRUE(ours.console == theirs.console) << what;
    ASSERT_TRUE(ours.printer == theirs.printer) << what;
    ASSERT_EQ(ours.keys_left, theirs.keys_left) << what;
}

TEST_F(InspectReference, RandomFilesKeysAndFailures)
{
    for (int round = 0; round < 400; round++) {
        size_t sizes[] = {0, 1, 15, 16, 17, 255, 256, 300, 4095, 4096, 4097, 9000};
        size_t size = next(3) ? sizes[next(12)] : next(20000);
        std::string data = random_data(size);
        char prefix = next(2) ? '-' : ' ';
        int armed = (int)next(2);
        int ctrlz = (int)next(2);
        script s = random_script();
        bool dump = next(2);

        outcome ours = run_one(dump ? hex_dump : view_file, data, prefix, armed, ctrlz, s);
        outcome theirs =
            run_one(dump ? reference_dump : reference_view, data, prefix, armed, ctrlz, s);

        std::string what = std::string(dump ? "H" : "V") + " round " +
                           std::to_string(round) + " size " + std::to_string(size) +
                           " prefix '" + prefix + "' armed " + std::to_string(armed);
        expect_same(ours, theirs, what);
        // The same with idle polls counted off by the display, in runs of
        // every length up to beyond a read block.
        static const int grants[] = {1, 7, 15, 255, 5000};
        int grant = grants[round % 5];
        outcome counted =
            run_one(dump ? hex_dump : view_file, data, prefix, armed, ctrlz, s, grant);
        expect_same(counted, theirs, what + " idle polls " + std::to_string(grant));
    }
}

// Text files, whose long runs of printable bytes the viewer shows eight at
// a time and the dump a whole line at a time, with idle polls handed over.
TEST_F(InspectReference, TextFilesWithIdlePolls)
{
    static const int grants[] = {0, 1, 8, 16, 255, 4095, 100000};
    for (int round = 0; round < 300; round++) {
        size_t sizes[] = {0, 7, 8, 9, 16, 17, 255, 256, 257, 4095, 4096, 4097, 12000};
        size_t size = next(3) ? sizes[next(13)] : next(20000);
        std::string data = text_data(size);
        char prefix = next(2) ? '-' : ' ';
        int armed = (int)next(2);
        int ctrlz = (int)next(2);
        script s = random_script();
        // Some keys come right behind the one a "[More]" prompt reads: the
        // poll after that byte must see them, whatever DOS said before.
        for (size_t i = 0; i < s.on_wait.size(); i++)
            s.ahead += next(4) == 0 ? '1' : '0';
        bool dump = next(2);
        int grant = grants[next(7)];

        outcome ours =
            run_one(dump ? hex_dump : view_file, data, prefix, armed, ctrlz, s, grant);
        outcome theirs =
            run_one(dump ? reference_dump : reference_view, data, prefix, armed, ctrlz, s);
        expect_same(ours, theirs,
                    std::string(dump ? "H" : "V") + " round " + std::to_string(round) +
                        " size " + std::to_string(size) + " prefix '" + prefix +
                        "' armed " + std::to_string(armed) + " idle polls " +
                        std::to_string(grant));
    }
}

// The viewer takes its bytes sixteen at a time, in runs between the polls
// that ask DOS, out of blocks of 4096: every byte value, and the pairs
// that make one line end or two, at each offset where a chunk, a run, a
// batch or a block begins or ends, between bytes that it shows whole and
// between bytes that it closes up, must come out as the rule says.
struct viewer_settings {
    char prefix;
    int armed, ctrlz;
};

const viewer_settings viewer_settings_all[] = {
    {' ', 0, 1}, {' ', 0, 0}, {' ', 1, 1}, {'-', 0, 0}, {'-', 1, 1},
};

// Runs of one byte, of 16 and 17 (chunk boundaries on and off), of 256
// (as on the host), and as long as the batch allows.
const int viewer_grants[] = {0, 15, 16, 255, 100000};

// Offsets of the bytes under test: the start, the chunk boundaries, the
// ends of runs of 256 and of the batch's 2048, and the block boundary.
const size_t viewer_offsets[] = {0, 1, 15, 16, 17, 255, 256, 257, 2047, 2048, 4095, 4096};

// A key for every "[More]" prompt, typed only when the program waits.
const std::string viewer_keys(2000, ' ');

// Filler around the bytes under test: printable text, shown sixteen at a
// time, or printable bytes mixed with bytes that are dropped.
std::string viewer_filler(size_t n, bool mixed)
{
    std::string text(n, 'a');
    for (size_t i = 0; i < n; i++)
        text[i] = mixed && i % 3 == 1 ? (char)(i % 2 ? 0x00 : 0x9B) : (char)('a' + i % 26);
    return text;
}

TEST_F(InspectReference, ViewerEveryByteAtEveryBoundary)
{
    for (bool mixed : {false, true})
        for (size_t at : viewer_offsets)
            for (int byte = 0; byte < 256; byte++) {
                std::string data = viewer_filler(at, mixed) + (char)byte +
                                   viewer_filler(40, mixed);
                const viewer_settings &set = viewer_settings_all[byte % 5];
                script s = {0, "", viewer_keys, -1, ""};
                outcome theirs = run_one(reference_view, data, set.prefix, set.armed,
                                         set.ctrlz, s);
                int grant = viewer_grants[(byte + at) % 5];
                outcome ours = run_one(view_file, data, set.prefix, set.armed, set.ctrlz,
                                       s, grant);
                expect_same(ours, theirs,
                            "byte " + std::to_string(byte) + " at " + std::to_string(at) +
                                (mixed ? " mixed" : " text") + " idle polls " +
                                std::to_string(grant));
            }
}

// The byte pairs that decide whether an LF is a line end of its own, split
// across every boundary, with each setting and each run length.
TEST_F(InspectReference, ViewerLineEndPairsAcrossBoundaries)
{
    static const std::string pairs[] = {
        "\r\n", "\x8d\x8a", "\r\x8a", "\n\r", "\x0e\n", "\r\r\n", std::string("\r\0\n", 3),
        "\r\x0c\n", "\r\x1a\n", "\t\n", "\x7f\n", "\n\n",
    };
    for (bool mixed : {false, true})
        for (size_t at : viewer_offsets)
            for (const std::string &pair : pairs) {
                // The pair's first byte ends the stretch before the offset.
                std::string data = viewer_filler(at ? at - 1 : 0, mixed) + pair +
                                   viewer_filler(40, mixed);
                for (const viewer_settings &set : viewer_settings_all) {
                    script s = {0, "", viewer_keys, -1, ""};
                    outcome theirs = run_one(reference_view, data, set.prefix,
                                             set.armed, set.ctrlz, s);
                    for (int grant : viewer_grants) {
                        outcome ours = run_one(view_file, data, set.prefix, set.armed,
                                               set.ctrlz, s, grant);
                        expect_same(ours, theirs,
                                    "pair at " + std::to_string(at) + " prefix '" +
                                        set.prefix + "' armed " +
                                        std::to_string(set.armed) + " ctrl/Z " +
                                        std::to_string(set.ctrlz) + " idle polls " +
                                        std::to_string(grant));
                    }
                }
            }
}

// Pages that end inside a chunk: short lines of every length, runs of
// line ends, and blocks dense with line ends, form feeds and dropped bytes
// (random data is mostly such bytes once bit 7 is cleared), with paging,
// on paper and without.
TEST_F(InspectReference, ViewerDenseLineEndsAndRandomBlocks)
{
    static const unsigned char dense[] = {
        0x0D, 0x0A, 0x0E, 0x8D, 0x8A, 0x0C, 0x8C, 0x09, 0x00, 0x7F, 0x1B, 'a', 'Z', 0xE1,
    };
    for (int round = 0; round < 160; round++) {
        std::string data;
        size_t size = round % 4 == 0 ? 9000 : 20 + next(5000);
        if (round % 4 == 0) {
            for (size_t i = 0; i < size; i++)
                data += (char)next(256);
        } else if (round % 4 == 1) {
            while (data.size() < size)
                data += std::string(next(20), 'q') + (next(2) ? "\r\n" : "\n");
        } else if (round % 4 == 2) {
            // Whole chunks of line ends, sixteen lines at once.
            while (data.size() < size)
                data += std::string(next(3), 'q') + std::string(next(40), next(2) ? '\r' : '\x0e');
        } else {
            for (size_t i = 0; i < size; i++)
                data += (char)(next(4) ? dense[next(sizeof dense)] : 0x20 + next(0x5F));
        }
        const viewer_settings &set = viewer_settings_all[round % 5];
        script s = {0, "", viewer_keys, -1, ""};
        outcome theirs = run_one(reference_view, data, set.prefix, set.armed, set.ctrlz, s);
        for (int grant : viewer_grants) {
            outcome ours =
                run_one(view_file, data, set.prefix, set.armed, set.ctrlz, s, grant);
            expect_same(ours, theirs,
                        "round " + std::to_string(round) + " idle polls " +
                            std::to_string(grant));
        }
    }
}

}  // namespace

// A file of line ends alone writes two bytes for each byte read: with the
// whole block's polls handed over, a run's output fills the batch to its
// end, and no chunk may be stored past it.
TEST_F(InspectReference, ViewerRunsOfLineEndsAloneFillTheBatch)
{
    static const char ends[] = {'\r', '\x0e', '\x8d'};
    for (char end : ends)
        for (size_t size : {4095u, 4096u, 8192u}) {
            std::string data(size, end);
            for (const viewer_settings &set : viewer_settings_all) {
                script s = {0, "", viewer_keys, -1, ""};
                outcome theirs = run_one(reference_view, data, set.prefix,
                                         set.armed, set.ctrlz, s);
                for (int grant : {4095, 100000}) {
                    outcome ours = run_one(view_file, data, set.prefix, set.armed,
                                           set.ctrlz, s, grant);
                    expect_same(ours, theirs,
                                "line ends 0x" + std::to_string((unsigned char)end) +
                                    " size " + std::to_string(size) + " prefix '" +
                                    set.prefix + "' idle polls " + std::to_string(grant));
                }
            }
        }
}
