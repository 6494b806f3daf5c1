// Long random key sequences through the whole command loop on the fake DOS:
// after every key the cursor must name an entry (or be 0 when there is
// none) and the tag totals must equal the sums over the tagged entries.
// They are checked each time the loop waits at its prompt, which it does
// after every key it has handled.
#include <gtest/gtest.h>

#include <random>

#include "loop_support.h"

using namespace control_test;

namespace {

int keys_checked = 0;
int keys_with_tags = 0;
std::string broken;

void check_invariants(void)
{
    int16_t cursor = loop_cursor;
    keys_checked++;
    if (tagged_bytes > 0)
        keys_with_tags++;
    if (!broken.empty())
        return;
    int16_t limit = entry_count > 0 ? entry_count : 1;
    if (entry_count < 0 || entry_count > MAX_ENTRIES)
        broken = "entry_count " + std::to_string(entry_count);
    else if (cursor < 0 || cursor >= limit)
        broken = "cursor " + std::to_string(cursor) + " of " + std::to_string(entry_count);
    else if (tagged_bytes != sum_tagged_bytes())
        broken = "tagged_bytes " + std::to_string(tagged_bytes) + " but tagged entries hold " +
                 std::to_string(sum_tagged_bytes());
    else if (tagged_k != sum_tagged_k())
        broken = "tagged_k " + std::to_string(tagged_k) + " but tagged entries hold " +
                 std::to_string(sum_tagged_k());
}

// The keys a user presses most, the letters and signs that make up names
// and answers, whole commands with plausible answers (so that mass copies,
// wildcard tags, reloads and deletions really happen), and now and then any
// byte at all.  X is left out so that a sequence runs to its end; ctrl/C
// would end the program.
std::string random_keys(std::mt19937 &rng, int count)
{
    static const char common[] =
        "  \r\r\b-+~@=?/abbcdefhijlmnopqrsttuuvwz"
        "tttuuwwyyynnna*.*.c\r\r\r\x1b\x13\x11\x7f"
        "ABCDEFGHIJKLMNOPQRSTUVWYZ0123456789:\\";
    static const char *commands[] = {
        "w*.*\r", "-w*.C\r", "wA*.*\r", "mD:\\\r", "pD:\\\r", "pD:\\\rYNA",
        "a", "-q", "+q", "dN", "dY", "l*.*\\r", "lD:\\r", "lC:\\SUB\r", "l*.*\r", "lD:\r",
        "zSUB\r", "z..\r", "z\\\r", "s\r", "sE\r", "s-S\r", "jM\r", "jZZZ\r",
        "tttt", "uu", "bbb", "eT", "-nn", "+n", "i", "n", "cD:\\\r",
        "-cD:NEW.TXT\r", "rNEW.TXT\r", "v\x1b", "h\x1b", "-oLIST.TXT\r",
    };
    std::uniform_int_distribution<int> pick(0, (int)sizeof common - 2);
    std::uniform_int_distribution<int> pick_command(0, (int)(sizeof commands / sizeof commands[0]) - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string keys;
    while ((int)keys.size() < count) {
        int roll = percent(rng);
        if (roll < 15) {
            keys += commands[pick_command(rng)];
            continue;
        }
        int key = roll < 22 ? any(rng) : (unsigned char)common[pick(rng)];
        if (key == 0x03 || key == 'x' || key == 'X')
            continue;
        keys += (char)key;
    }
    return keys;
}

void make_disk(std::mt19937 &rng)
{
    static const char *names[] = {
        "A.TXT", "B.C", "C.H", "DATA", "E.DAT", "FOO.C", "GO.BAT", "HELLO.TXT",
        "INDEX.HTM", "JOB.C", "K.K", "LIST.TXT", "MAKEFILE", "NOTES.DOC",
        "OUT.BIN", "PROG.EXE", "Q.C", "README", "SETUP.INI", "TEST.C",
    };
    fake_add_drive('C');
    fake_add_drive('D');
    fake_mkdir("C:\\SUB");
    std::uniform_int_distribution<int> size(0, 5000);
    std::uniform_int_distribution<int> coin(0, 2);
    for (const char *name : names) {
        if (coin(rng) == 0)
            continue;
        std::string path = std::string("C:\\") + name;
        fake_add_file(path.c_str(), std::string((size_t)size(rng), 'q'));
        if (coin(rng) == 0) {
            path = std::string("C:\\SUB\\") + name;
            fake_add_file(path.c_str(), std::string((size_t)size(rng), 'r'));
        }
    }
    fake_add_file("D:\\ONLY.TXT", "on D");
}

}  // namespace

TEST(LoopRandomKeys, InvariantsHoldAfterEveryKey)
{
    int tagged_keys_in_all = 0;
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        fake_reset();
        make_disk(rng);
        fake_set_default_drive('C');
        keys_checked = 0;
        keys_with_tags = 0;
        broken.clear();

        std::string keys = random_keys(rng, 6000);
        fake_type_on_wait(keys);
        fake_on_prompt(check_invariants);
        int result = fake_call([] {
            char args0[] = "quelm";
            char *argv[] = {args0, nullptr};
            quelm_main(1, argv);
        });
        fake_on_prompt(nullptr);
        tagged_keys_in_all += keys_with_tags;
        EXPECT_TRUE(result == 130 || result == 0) << "seed " << seed << " result " << result;
        EXPECT_GT(keys_checked, 50) << "seed " << seed;
        EXPECT_EQ(broken, "") << "seed " << seed << " after key " << keys_checked;
    }
    // The sequences must really reach states with tagged entries.
    EXPECT_GT(tagged_keys_in_all, 1000);
}
