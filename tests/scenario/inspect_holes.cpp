// N, V and H over sparse files on the fake DOS: each command shows, byte
// for byte, what it shows over the same file written out in full, with
// the holes at the start, between the data and at the end, and stops and
// pauses in a hole where they stop and pause in the zeros; the holes are
// counted, not read.
#include <tuple>
#include <utility>
#include <vector>

#include "inspect_fixture.h"

namespace {

using holes_list = std::vector<std::pair<int64_t, int64_t>>;

struct hole_layout {
    const char *name;
    size_t size;
    holes_list holes;
};

const hole_layout layouts[] = {
    {"HoleAtTheStart", 70000, {{0, 50000}}},
    {"HoleInTheMiddle", 70000, {{10000, 40000}}},
    {"HoleAtTheEnd", 70000, {{20000, 50000}}},
    {"AllHole", 60000, {{0, 60000}}},
    {"SeveralHoles", 90000, {{0, 5000}, {5003, 7}, {20000, 30001}, {60000, 30000}}},
    {"OneByteHoles", 3000, {{0, 1}, {100, 1}, {2999, 1}}},
    {"HoleOfManyBuffers", 400000, {{4097, 300000}}},
    // Data that fills whole read buffers of the viewer and the hex dump up
    // to its CR, so that the hole is the next piece after it.
    {"HoleAfterWholeBuffers", 30000, {{8192, 8000}, {20480, 4096}}},
};

// Text with line ends of every kind, control codes and high bytes, no
// ctrl/Z, and zeros where the holes are; each hole has a CR just before it
// and an LF just after, which the zeros between keep apart as two line
// ends.
std::string file_text(const hole_layout &l)
{
    std::string data(l.size, '\0');
    uint32_t seed = 5;
    for (auto &c : data) {
        seed = seed * 1664525u + 1013904223u;
        unsigned r = seed >> 24;
        c = (char)(r < 0x10 ? "\r\n\r\n\x0E\t\x01\x8D\x0A\x7F\xC1\x1B\x0C\x80\xFF\x0D"[r]
                            : r == 0x1A || r == 0x9A ? 'z' : r);
    }
    for (const auto &hole : l.holes) {
        data.replace((size_t)hole.first, (size_t)hole.second, (size_t)hole.second, '\0');
        if (hole.first > 0)
            data[(size_t)hole.first - 1] = '\r';
        if ((size_t)(hole.first + hole.second) < l.size)
            data[(size_t)(hole.first + hole.second)] = '\n';
    }
    return data;
}

struct command_case {
    const char *name;
    char key;           // N, V or H
    char prefix;
    bool printer;
};

const command_case commands[] = {
    {"N", 'N', ' ', false},
    {"V", 'V', ' ', false},
    {"ViewWithPaging", 'V', '-', false},
    {"ViewOnPaper", 'V', '-', true},
    {"H", 'H', ' ', false},
    {"DumpWithPaging", 'H', '-', false},
    {"DumpOnPaper", 'H', '-', true},
};

struct shown {
    std::string console, printer;
    int64_t bytes_read;
};

class HolesTest : public InspectTest {
protected:
    // The command over the layout's file, sparse or written out in full,
    // on a fresh machine; every page prompt gets a blank.
    shown run_command(const command_case &c, const hole_layout &l, bool sparse,
                      int idle_grant = 0)
    {
        drop_catalogue();
        make_machine();
        printer_armed = c.printer;
        std::string data = file_text(l);
        int index = add("SPARSE01.DAT", data);
        if (sparse)
            fake_set_holes("C:\\SPARSE01.DAT", l.holes);
        fake_grant_idle_polls(idle_grant);
        fake_type_on_wait(std::string(4000, ' '));
        fake_clear_output();
        bool returned = run([&] {
            if (c.key == 'N')
                crc_current(index);
            else if (c.key == 'V')
                view_file(index, c.prefix);
            else
                hex_dump(index, c.prefix);
        });
        EXPECT_TRUE(returned);
        EXPECT_EQ(fake_open_handles(), 0);
        return {fake_console(), fake_printer(), fake_bytes_read()};
    }
};

// The data bytes of a layout, and at most a buffer more for each run of
// data (the read at its end may go on into the next hole).
int64_t most_read(const hole_layout &l)
{
    int64_t holes = 0;
    for (const auto &hole : l.holes)
        holes += hole.second;
    return (int64_t)l.size - holes + (int64_t)(l.holes.size() + 1) * FILE_BUFFER_SIZE;
}

class HolesOutput : public HolesTest,
                    public ::testing::WithParamInterface<std::tuple<command_case, hole_layout>> {};

TEST_P(HolesOutput, SameBytesAsTheFileWrittenOut)
{
    const command_case &c = std::get<0>(GetParam());
    const hole_layout &l = std::get<1>(GetParam());
    shown full = run_command(c, l, false);
    shown sparse = run_command(c, l, true);
    EXPECT_TRUE(sparse.console == full.console)
        << "the console differs, " << sparse.console.size() << " bytes against "
        << full.console.size();
    EXPECT_TRUE(sparse.printer == full.printer);
    EXPECT_EQ(full.bytes_read, (int64_t)l.size);
    EXPECT_LE(sparse.bytes_read, most_read(l));
    EXPECT_LT(sparse.bytes_read, full.bytes_read);
    // The polls counted off as the host hands them over change nothing.
    shown granted = run_command(c, l, true, 255);
    EXPECT_TRUE(granted.console == full.console);
}

std::string command_and_layout(
    const ::testing::TestParamInfo<std::tuple<command_case, hole_layout>> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Files, HolesOutput,
                         ::testing::Combine(::testing::ValuesIn(commands),
                                            ::testing::ValuesIn(layouts)),
                         command_and_layout);

// A file whose data the fake tells of as a whole, as a host without holes
// does: no hole, one call, and the file read as before.
TEST_F(HolesTest, AFileOfDataAloneIsAskedAboutOnce)
{
    int index = add("PLAINDAT.TXT", std::string(100000, 'a'));
    fake_clear_output();
    EXPECT_EQ(crc_current(index), 1);
    EXPECT_EQ(fake_next_data_calls(), 1);
    EXPECT_EQ(fake_bytes_read(), 100000);
}

// Keys met in a hole: ESC stops the display there, a pause key and a blank
// go on, ctrl/C ends the program after all that was shown; the text is the
// one the zeros give when they are read.  The viewer polls a hole once,
// nothing being shown between its bytes, so its keys come at the first
// poll in the hole; the hex dump polls after every byte as ever.
struct key_case {
    const char *name;
    char key;
    const char *keys;
    int polls;          // before the keys are typed, in the hole both ways
    int exit_code;
};

const key_case key_cases[] = {
    {"ViewStopped", 'V', "\x1b", 10, -1},
    {"ViewPaused", 'V', "p ", 10, -1},
    {"ViewBroken", 'V', "\x03", 10, 130},
    {"DumpStopped", 'H', "\x1b", 9000, -1},
    {"DumpPaused", 'H', "p ", 9000, -1},
    {"DumpBroken", 'H', "\x03", 9000, 130},
};

class HolesKeys : public HolesTest, public ::testing::WithParamInterface<key_case> {};

TEST_P(HolesKeys, KeysInAHoleActAsInTheZeros)
{
    const key_case &k = GetParam();
    const hole_layout l = {"Middle", 80000, {{10, 70000}}};
    std::string console[2];
    for (int sparse = 0; sparse < 2; sparse++) {
        drop_catalogue();
        make_machine();
        int index = add("SPARSE01.DAT", file_text(l));
        if (sparse)
            fake_set_holes("C:\\SPARSE01.DAT", l.holes);
        fake_type_after_polls(k.polls, k.keys);
        fake_clear_output();
        int code = fake_call([&] {
            if (k.key == 'V')
                view_file(index, ' ');
            else
                hex_dump(index, ' ');
        });
        EXPECT_EQ(code, k.exit_code) << (sparse ? "sparse" : "full");
        console[sparse] = fake_console();
    }
    EXPECT_TRUE(console[1] == console[0])
        << console[1].size() << " bytes against " << console[0].size();
}

INSTANTIATE_TEST_SUITE_P(Keys, HolesKeys, ::testing::ValuesIn(key_cases), support::by_name());

}  // namespace
