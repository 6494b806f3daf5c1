// DOS line editing on its own, over a string of keys: what is stored, what
// is echoed, and the template that F3 copies from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dosio/line_edit.h"
#include "dosio/dosio_test.h"

namespace {

using std::string;

string keys_in;
size_t key_at;
string echoed;

int next_key(void)
{
    // Running out of keys is a broken test: end every line.
    if (key_at >= keys_in.size()) {
        ADD_FAILURE() << "line_edit read past the keys";
        return '\r';
    }
    return (unsigned char)keys_in[key_at++];
}

void echo(int c)
{
    echoed += (char)c;
}

struct edited {
    string text;     // buffer[2..] up to the count
    int count;
    int ends_in_cr;  // the CR after the text
    string echo;
    size_t keys_used;
};

edited edit(const string &keys, int capacity = 78, int lf_ends = 0)
{
    keys_in = keys;
    key_at = 0;
    echoed.clear();
    char buffer[300];
    std::memset(buffer, 'Z', sizeof buffer);
    buffer[0] = (char)capacity;
    line_edit(buffer, next_key, echo, lf_ends);
    edited e;
    e.count = (unsigned char)buffer[1];
    e.text = string(buffer + 2, (size_t)e.count);
    e.ends_in_cr = buffer[2 + e.count] == '\r';
    e.echo = echoed;
    e.keys_used = key_at;
    EXPECT_EQ(buffer[2 + capacity], 'Z') << "wrote past the capacity";
    return e;
}

class LineEdit : public ::testing::Test {
protected:
    void SetUp() override { line_edit_forget(); }
};

TEST_F(LineEdit, Editing)
{
    struct {
        string keys;
        string text;
        string echo;
    } cases[] = {
        {"abc\r", "abc", "abc\r"},
        {"\r", "", "\r"},
        {"ab\bc\r", "ac", "ab\b \bc\r"},
        {"a\x7f\r", "", "a\b \b\r"},                 // DEL erases as BS does
        {"\b\b\r", "", "\r"},                        // nothing to erase: silent
        {"abc\b\b\b\bx\r", "x", "abc\b \b\b \b\b \bx\r"},
        {"ab\x1b" "cd\r", "cd", "ab\\\r\ncd\r"},     // ESC starts afresh
        {"\x1b\r", "", "\\\r\n\r"},
        {"a\x01\x02\tb\x1a\r", "ab", "ab\r"},        // control characters ignored
        {"a\nb\r", "ab", "ab\r"},                    // LF too, from a keyboard
        {string("\0\x48x\r", 4), "x", "x\r"},        // Up: both bytes dropped
        {string("\0\x4bx\0\x53\r", 6), "x", "x\r"},  // Left, Del keys dropped
        {"\x80\xff\r", "\x80\xff", "\x80\xff\r"},    // high bytes are text
    };
    for (const auto &c : cases) {
        line_edit_forget();
        edited e = edit(c.keys);
        EXPECT_EQ(e.text, c.text) << c.keys;
        EXPECT_EQ(e.echo, c.echo) << c.keys;
        EXPECT_TRUE(e.ends_in_cr) << c.keys;
        EXPECT_EQ(e.keys_used, c.keys.size()) << c.keys;
    }
}

TEST_F(LineEdit, LfEndsTheLineFromAPipe)
{
    edited e = edit("ab\ncd\r", 78, 1);
    EXPECT_EQ(e.text, "ab");
    EXPECT_EQ(e.echo, "ab\r");
    EXPECT_EQ(e.keys_used, 3u);
}

TEST_F(LineEdit, CapacityRingsTheBell)
{
    edited e = edit("abcdef\r", 4);
    EXPECT_EQ(e.text, "abc");
    EXPECT_EQ(e.echo, "abc\a\a\a\r");
    EXPECT_TRUE(e.ends_in_cr);

    // Room again after an erase.
    e = edit("abcd\bx\r", 4);
    EXPECT_EQ(e.text, "abx");

    e = edit("ab\r", 1);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.echo, "\a\a\r");
    EXPECT_TRUE(e.ends_in_cr);
}

TEST_F(LineEdit, FullCapacityOf255)
{
    string keys(260, 'k');
    edited e = edit(keys + "\r", 255);
    EXPECT_EQ(e.count, 254);
    EXPECT_EQ(e.text, string(254, 'k'));
    EXPECT_TRUE(e.ends_in_cr);
}

const string F3("\0\x3d", 2);

TEST_F(LineEdit, F3CopiesTheRestOfThePreviousLine)
{
    edit("hello.c\r");
    struct {
        string keys;
        string text;
        string echo;
    } cases[] = {
        {F3 + "\r", "hello.c", "hello.c\r"},
        {"he" + F3 + "\r", "hello.c", "hello.c\r"},
        {"HE" + F3 + "\r", "HEllo.c", "HEllo.c\r"},  // typed over the template
        {"hello.cpp" + F3 + "\r", "hello.cpp", "hello.cpp\r"},
        {F3 + "\bh\r", "hello.h", "hello.c\b \bh\r"},
    };
    for (const auto &c : cases) {
        line_edit_forget();
        edit("hello.c\r");
        edited e = edit(c.keys);
        EXPECT_EQ(e.text, c.text) << c.keys;
        EXPECT_EQ(e.echo, c.echo) << c.keys;
    }
}

TEST_F(LineEdit, F3StopsAtTheCapacity)
{
    edit("abcdefgh\r");
    edited e = edit(F3 + "\r", 5);
    EXPECT_EQ(e.text, "abcd");
    EXPECT_TRUE(e.ends_in_cr);
}

TEST_F(LineEdit, TemplateIsTheLastLineEntered)
{
    edit("first\r");
    edit("x\x1bsecond\r");
    EXPECT_EQ(edit(F3 + "\r").text, "second");
    EXPECT_EQ(edit(F3 + "\r").text, "second");
    edit("\r");
    EXPECT_EQ(edit(F3 + "\r").text, "");
}

TEST_F(LineEdit, ForgetEmptiesTheTemplate)
{
    edit("old\r");
    line_edit_forget();
    EXPECT_EQ(edit(F3 + "\r").text, "");
}

} // namespace
