// Every allocation of every command fails in turn.  Each failure is taken
// on the program's own failure path: the program goes on to X, gives back
// every block and closes every handle, and the commands that need a file
// buffer say that there is no room for it.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "fake/fake_dos.h"

namespace {

struct command_case {
    const char *name;
    const char *keys;           // typed as the program waits; X follows
    int buffer_message;         // some failure must print "Error allocating space"
};

const command_case commands[] = {
    {"start", "", 0},
    {"copy", "c\\back\r", 1},
    {"copy_new_name", "-cnew.c:v\r", 1},
    {"mass_copy_verify", "ttmd:\\back:v\r", 1},
    {"protected_copy", "ttpd:\\back\ryy", 1},
    {"crc", "n", 1},
    {"crc_list", "+n", 1},
    {"view", "v", 0},
    {"hex", "h", 0},
    {"log", "lsub\\*.*\r", 0},
    {"chdir", "zsub\r", 0},
    {"jump", "jfoo\r", 0},
    {"wildcard", "w*.c\r", 0},
    {"rename", "rnew.c\r", 0},
    {"rename_matching", "r*\r*.c\r*.old\ry", 0},
    {"list_file", "t-olist.txt\r", 0},
    {"erase", "etn", 0},
    {"sort", "sd\r", 0},
};

void make_machine(void)
{
    fake_reset();
    fake_add_drive('C');
    fake_add_drive('D');
    fake_mkdir("C:\\SUB");
    fake_mkdir("C:\\BACK");
    fake_mkdir("D:\\BACK");
    fake_add_file("C:\\BAR.TXT", "bar text\r\n");
    fake_add_file("C:\\FOO.C", std::string(30000, 'f'));
    fake_add_file("C:\\SUB\\A.C", "a");
}

// The allocations of start-up alone, which the "start" case fails in turn;
// the commands' cases begin after them, with the whole catalogue loaded.
int startup_allocations(void)
{
    for (int k = 0;; k++) {
        make_machine();
        fake_type_on_wait("x");
        fake_fail(FAKE_ALLOC, k);
        const char *args[] = {"*.*"};
        fake_run(args, 1);
        if (fake_fail_pending(FAKE_ALLOC))
            return k;
    }
}

class MemoryFaults : public ::testing::TestWithParam<command_case> {};

TEST_P(MemoryFaults, EachAllocationFailsInTurn)
{
    const command_case &c = GetParam();
    int saw_buffer_message = 0;
    int first = c.keys[0] ? startup_allocations() : 0;
    int k = first;
    for (; k < first + 500; k++) {
        make_machine();
        fake_type_on_wait(std::string(c.keys) + "x");
        fake_fail(FAKE_ALLOC, k);
        const char *args[] = {"*.*"};
        int code = fake_run(args, 1);
        std::string out = fake_console();
        SCOPED_TRACE("allocation " + std::to_string(k) + " failing");
        // A parse record that cannot be had makes the start-up's
        // specification unusable, and a typed name invalid, so a question
        // may be asked again and take the keys meant for later: the run
        // then ends at the end of input.  Whichever way it ends, nothing
        // but the catalogue's records is still held.
        if (code == 1) {
            EXPECT_NE(out.find("is not a valid file string"), std::string::npos);
        } else if (code != 130) {
            EXPECT_EQ(code, 0) << out;
        }
        EXPECT_EQ(fake_blocks_in_use(), code == 130 ? entry_count : 0);
        EXPECT_EQ(fake_open_handles(), 0);
        if (out.find("Error allocating space\n\r") != std::string::npos)
            saw_buffer_message = 1;
        if (fake_fail_pending(FAKE_ALLOC))
            break;              // fewer allocations than k: all were tried
    }
    if (c.buffer_message) {
        EXPECT_TRUE(saw_buffer_message);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, MemoryFaults, ::testing::ValuesIn(commands),
                         [](const ::testing::TestParamInfo<command_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
