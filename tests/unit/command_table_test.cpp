// The command table, read the way the loop reads it: which keys take which
// prefix, which act on the current entry, after which the loop reads on.
// A row with a wrong column changes what a key does with a prefix or on an
// empty catalogue, so each column is checked over every key code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "control/control.h"
#include "dosio/dosio.h"

namespace {

// The key codes 0 to 255 whose rows satisfy test, in code order.
template <typename Test>
std::string keys_where(Test test)
{
    std::string keys;
    for (int key = 0; key < 256; key++) {
        const command_row *row = find_command(key);
        if (row != nullptr && test(row))
            keys += (char)key;
    }
    return keys;
}

int has(const char *set, char c)
{
    return std::strchr(set, c) != nullptr;
}

std::string sorted(std::string keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

TEST(CommandTable, EveryKeyWithAMeaningHasOneRow)
{
    // 35 rows; BS is read as B before its row is looked up, which makes
    // the 36 keys with actions.  Upper case never reaches the table.
    const std::string keys = keys_where([](const command_row *) { return true; });
    EXPECT_EQ(keys, sorted(std::string("\x11\x13\x7f-+~@ \r=?/abcdefhijlmnopqrstuvwxz")));
    for (int key = 0; key < 256; key++) {
        const command_row *row = find_command(key);
        if (row != nullptr) {
            EXPECT_EQ(row->key, key);
        }
    }
    EXPECT_EQ(find_command(KEY_BS), nullptr);
    EXPECT_EQ(find_command('C'), nullptr);
    EXPECT_EQ(find_command(0), nullptr);
}

TEST(CommandTable, PrefixSets)
{
    struct Case {
        char prefix;
        const char *keys;
    } cases[] = {
        {'-', "?/chmnoqvw"},
        {'+', "?/noq"},
        {'~', "?/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(keys_where([&c](const command_row *row) { return has(row->prefixes, c.prefix); }),
                  sorted(c.keys));
    }
    // Without a prefix every row acts but O and Q, which name no list.
    EXPECT_EQ(keys_where([](const command_row *row) { return !has(row->prefixes, ' '); }), "oq");
}

TEST(CommandTable, CommandsOnTheCurrentEntry)
{
    struct Case {
        char prefix;
        const char *keys;
    } cases[] = {
        {' ', "cdhinrtuv"},
        {'-', "chv"},    // -N lists the tagged files' CRCs
        {'+', ""},
        {'~', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(keys_where([&c](const command_row *row) { return has(row->entry_prefixes, c.prefix); }),
                  c.keys);
    }
    // An entry is needed only with a prefix the key takes.
    EXPECT_EQ(keys_where([](const command_row *row) {
                  for (const char *p = row->entry_prefixes; *p; p++)
                      if (!has(row->prefixes, *p))
                          return true;
                  return false;
              }),
              "");
}

TEST(CommandTable, KeysAfterWhichTheLoopReadsOn)
{
    EXPECT_EQ(keys_where([](const command_row *row) { return row->reads_on != 0; }),
              sorted(std::string("\x11\x13\x7f-+~@")));
    // Only the flow keys do nothing at all.
    EXPECT_EQ(keys_where([](const command_row *row) { return row->operation == nullptr; }),
              "\x11\x13\x7f");
}
