// The file specification parser and the padded-name helpers: every form a typed
// or found name can take, and the shape of what comes out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_test.h"
#include "control/control.h"
#include "fake/fake_dos.h"

namespace {

class ParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_reset();
        std::memcpy(current_drive, "C:", 3);
        std::memcpy(current_path, "C:\\SRC\\", 8);
    }
};

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

const std::string INVALID = "<invalid>";

struct split_case {
    std::string text;
    std::string directory;   // INVALID: the text is refused
    std::string padded;
};

// Seven components of eight characters and their '\' after "C:" make 65.
const std::string DEEP = "C:" + repeat("ABCDEFGH\\", 7);

const split_case split_cases[] = {
    // names and extensions
    {"FOO.C", "C:\\SRC\\", "FOO     .C  "},
    {"foo.c", "C:\\SRC\\", "FOO     .C  "},
    {"FOO", "C:\\SRC\\", "FOO     .   "},
    {"FOO.", "C:\\SRC\\", "FOO     .   "},
    {".C", "C:\\SRC\\", "        .C  "},
    {"", "C:\\SRC\\", "        .   "},
    {"LONGFILENAME.TEXT", "C:\\SRC\\", "LONGFILE.TEX"},
    {"A.B.C", "C:\\SRC\\", "A       .B  "},
    {"A.B.\x01", "C:\\SRC\\", "A       .B  "},   // after a second '.' nothing counts
    {"A B.C", "C:\\SRC\\", "A B     .C  "},
    {"AB:C.D", "C:\\SRC\\", "AB:C    .D  "},     // ':' past the second place is a name character
    {"+;=[.]", "C:\\SRC\\", "+;=[    .]  "},      // punctuation is for DOS to judge
    // wildcards
    {"*.*", "C:\\SRC\\", "????????.???"},
    {"*.C", "C:\\SRC\\", "????????.C  "},
    {"*", "C:\\SRC\\", "????????.   "},
    {"A*B.?X", "C:\\SRC\\", "A???????.?X "},
    {"FOO.*", "C:\\SRC\\", "FOO     .???"},
    {"F?O.C*", "C:\\SRC\\", "F?O     .C??"},
    {"ABCDEFGH*.X", "C:\\SRC\\", "ABCDEFGH.X  "},   // a '*' past the field is dropped, not expanded
    // bytes of the name part: upper-cased, then bit 7 cleared
    {"FOO\x01.C", INVALID, ""},
    {"FOO.\x1F", INVALID, ""},
    {"\x80X", INVALID, ""},
    {"X.\x9F", INVALID, ""},
    {"\xA0X", "C:\\SRC\\", " X      .   "},
    {"\xE1.\xC1", "C:\\SRC\\", "a       .A  "},
    {"\t", INVALID, ""},
    // drives
    {"C:FOO.C", "C:\\SRC\\", "FOO     .C  "},    // catalogued drive: the catalogued directory
    {"c:foo.c", "C:\\SRC\\", "FOO     .C  "},
    {"D:FOO.C", "D:", "FOO     .C  "},          // another drive: left for the load to resolve
    {"d:*.*", "D:", "????????.???"},
    {"A:", "A:", "        .   "},
    {"P:X", "P:", "X       .   "},
    {"p:x", "P:", "X       .   "},
    {"Q:X", INVALID, ""},
    {"z:X", INVALID, ""},
    {"1:X", INVALID, ""},
    {"::X", INVALID, ""},
    {"\xC3:X", INVALID, ""},
    // directories
    {"C:\\FOO.C", "C:\\", "FOO     .C  "},
    {"\\FOO.C", "C:\\", "FOO     .C  "},
    {"D:\\FOO.C", "D:\\", "FOO     .C  "},
    {"\\\\FOO.C", "C:\\", "FOO     .C  "},
    {"C:\\SRC\\", "C:\\SRC", "        .   "},
    {"c:\\src\\lib\\x.y", "C:\\SRC\\LIB", "X       .Y  "},
    {"SRC\\FOO.C", "C:SRC", "FOO     .C  "},     // relative to the drive's current directory
    {"C:SUB\\FOO.C", "C:SUB", "FOO     .C  "},
    {"D:SUB\\*.*", "D:SUB", "????????.???"},
    {"..\\FOO.C", "C:..", "FOO     .C  "},
    {"C:\\ABCDEFGHIJ\\X.Y", "C:\\ABCDEFGH", "X       .Y  "},
    // a directory keeps its 8.3 form: name cut to 8, extension to 3
    {"C:\\SOURCES.OLD\\X.Y", "C:\\SOURCES.OLD", "X       .Y  "},
    {"C:\\PROJECT.OLD\\*.*", "C:\\PROJECT.OLD", "????????.???"},
    {"BACKUP.24\\X", "C:BACKUP.24", "X       .   "},
    {"C:\\longfilename.text\\X", "C:\\LONGFILE.TEX", "X       .   "},
    {"A.B.C\\X", "C:A.B", "X       .   "},
    {"FOO.\\X", "C:FOO", "X       .   "},
    {".\\..\\X", "C:.\\..", "X       .   "},
    {"C:\\A\x01\\FOO.C", "C:\\A\x01", "FOO     .C  "},   // no test on directory characters
    {"C:\\src\xe1\\X", "C:\\SRC\xe1", "X       .   "},   // nor bit 7 in directories
    // length of the directory string: 67 with its closing '\' is the limit
    {DEEP + "A\\X", DEEP + "A", "X       .   "},
    {DEEP + "AB\\X", INVALID, ""},
    {DEEP + "ABCDEFGHIJKL\\X", INVALID, ""},
    {"C:" + repeat("ABCDEFGHIJKLMNOP\\", 7) + "A\\X", DEEP + "A", "X       .   "},
    {"C:" + repeat("\\", 65) + "X", "C:" + repeat("\\", 64), "X       .   "},
    {"C:" + repeat("\\", 66) + "X", INVALID, ""},
};

void PrintTo(const split_case &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class SplitSpec : public ParseTest, public ::testing::WithParamInterface<split_case> {};

TEST_P(SplitSpec, GivesDirectoryAndPaddedName)
{
    const split_case &c = GetParam();
    char padded[PADDED_NAME_SIZE] = "untouched";
    char directory[DIRECTORY_STRING_MAX] = "untouched";
    int ok = split_spec(c.text.c_str(), padded, directory);
    if (c.directory == INVALID) {
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(padded, "untouched");
        EXPECT_STREQ(directory, "untouched");
    } else {
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(std::string(directory), c.directory);
        EXPECT_EQ(std::string(padded), c.padded);
    }
    EXPECT_EQ(fake_blocks_in_use(), 0) << "the parse record is released";
}

INSTANTIATE_TEST_SUITE_P(Table, SplitSpec, ::testing::ValuesIn(split_cases));

// ---- parse_spec's record ----------------------------------------------------

TEST_F(ParseTest, RecordIsLaidOutLikeAControlBlock)
{
    parsed_spec *parsed = parse_spec("d:\\lib\\a*.c");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->drive, 4);
    // The stars are expanded only by expand_stars.
    EXPECT_EQ(std::string(parsed->name, 8), "A*      ");
    EXPECT_EQ(std::string(parsed->extension, 3), "C  ");
    for (unsigned char b : parsed->fcb_rest)
        EXPECT_EQ(b, 0);
    EXPECT_STREQ(parsed->directory, "D:\\LIB");
    expand_stars(parsed);
    EXPECT_EQ(std::string(parsed->name, 8), "A???????");
    release_spec(parsed);
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

TEST_F(ParseTest, DefaultDriveNumberFollowsTheCataloguedDrive)
{
    std::memcpy(current_drive, "B:", 3);
    std::memcpy(current_path, "B:\\", 4);
    parsed_spec *parsed = parse_spec("X.Y");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->drive, 2);
    EXPECT_STREQ(parsed->directory, "B:\\");
    release_spec(parsed);
}

TEST_F(ParseTest, HeapExhaustedMakesTheTextInvalid)
{
    fake_fail(FAKE_ALLOC);
    char padded[PADDED_NAME_SIZE] = "untouched";
    char directory[DIRECTORY_STRING_MAX] = "untouched";
    EXPECT_EQ(split_spec("FOO.C", padded, directory), 0);
    EXPECT_STREQ(padded, "untouched");
    EXPECT_EQ(fake_blocks_in_use(), 0);
    parsed_spec *parsed = parse_spec("FOO.C");
    EXPECT_NE(parsed, nullptr) << "the failure was one-shot";
    release_spec(parsed);
}

TEST_F(ParseTest, InvalidNameReleasesTheRecord)
{
    EXPECT_EQ(parse_spec("C:\\SRC\\BAD\x02.C"), nullptr);
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

// ---- the name and extension fields, and expand_stars -----------------------

// Each field is read up to its '.' (which is consumed) or the end of the
// text; what passes its width is dropped but still read.
TEST_F(ParseTest, EachFieldStopsAtItsDotOrTheEnd)
{
    struct {
        const char *text;
        const char *name;        // the fields as parse_spec leaves them
        const char *extension;
    } cases[] = {
        {"abc.def", "ABC     ", "DEF"},        // the '.' is consumed
        {"abc", "ABC     ", "   "},            // the end ends both fields
        {"ABCDEFGHIJ.X", "ABCDEFGH", "X  "},   // surplus dropped, still read
        {"ABC.DEFGH", "ABC     ", "DEF"},
        {".X", "        ", "X  "},             // an empty name stops at its '.'
        {"A..X", "A       ", "   "},           // an empty extension too
        {"", "        ", "   "},
    };
    for (const auto &c : cases) {
        parsed_spec *parsed = parse_spec(c.text);
        ASSERT_NE(parsed, nullptr) << c.text;
        EXPECT_EQ(std::string(parsed->name, 8), c.name) << c.text;
        EXPECT_EQ(std::string(parsed->extension, 3), c.extension) << c.text;
        release_spec(parsed);
    }
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

// A control character in either field refuses the whole text; what was
// read of it is not kept.
TEST_F(ParseTest, ControlCharacterInAFieldRefusesTheText)
{
    for (const char *text : {"AB\x1b", "AB\x1b.C", "A.B\x1b", "ABCDEFGHIJ\x01.C"}) {
        EXPECT_EQ(parse_spec(text), nullptr) << text;
        char out[PADDED_NAME_SIZE] = "untouched";
        EXPECT_EQ(normalise_name(text, out), 0) << text;
        EXPECT_STREQ(out, "untouched") << text;
    }
    EXPECT_EQ(fake_blocks_in_use(), 0);
}

TEST_F(ParseTest, ExpandStarsFillsEachFieldFromItsFirstStar)
{
    parsed_spec parsed;
    std::memset(&parsed, 0, sizeof parsed);
    std::memcpy(parsed.name, "AB*CD*EF", 8);
    std::memcpy(parsed.extension, "X*Y", 3);
    expand_stars(&parsed);
    EXPECT_EQ(std::string(parsed.name, 8), "AB??????");
    EXPECT_EQ(std::string(parsed.extension, 3), "X??");
    std::memcpy(parsed.name, "NOSTARS ", 8);
    std::memcpy(parsed.extension, "   ", 3);
    expand_stars(&parsed);
    EXPECT_EQ(std::string(parsed.name, 8), "NOSTARS ");
    EXPECT_EQ(std::string(parsed.extension, 3), "   ");
}

// ---- normalise_name and normalise_spec ----------------------------------

TEST_F(ParseTest, NormaliseNameDropsTheDirectory)
{
    struct {
        const char *text;
        const char *padded;
    } cases[] = {
        {"C:\\SRC\\FOO.C", "FOO     .C  "},
        {"d:lib\\*.bak", "????????.BAK"},
        {"FOO.C", "FOO     .C  "},
        {"FOO     .C  ", "FOO     .C  "},   // a padded name is its own padded name
        {"????????.???", "????????.???"},
    };
    for (const auto &c : cases) {
        char out[PADDED_NAME_SIZE];
        EXPECT_EQ(normalise_name(c.text, out), 1) << c.text;
        EXPECT_STREQ(out, c.padded) << c.text;
    }
    char out[PADDED_NAME_SIZE] = "untouched";
    EXPECT_EQ(normalise_name("Q:\\FOO.C", out), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(ParseTest, NormaliseNameMayWriteOverItsText)
{
    char buffer[PADDED_NAME_SIZE] = "a*.txt";
    EXPECT_EQ(normalise_name(buffer, buffer), 1);
    EXPECT_STREQ(buffer, "A???????.TXT");
}

TEST_F(ParseTest, NormaliseSpecJoinsDirectoryAndPaddedName)
{
    struct {
        const char *text;
        const char *out;
    } cases[] = {
        {"FOO.C", "C:\\SRC\\FOO     .C  "},
        {"D:FOO.C", "D:\\FOO     .C  "},
        {"D:\\FOO.C", "D:\\FOO     .C  "},
        {"c:\\lib\\*.bak", "C:\\LIB\\????????.BAK"},
        {"SUB\\X", "C:SUB\\X       .   "},
    };
    for (const auto &c : cases) {
        char out[DOS_PATH_SIZE];
        EXPECT_EQ(normalise_spec(c.text, out), 1) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
}

TEST_F(ParseTest, NormaliseSpecOfTheLongestDirectoryFillsTheBuffer)
{
    char buffer[DOS_PATH_SIZE];
    std::string text = DEEP + "A\\LONGNAME.EXT";
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    EXPECT_EQ(normalise_spec(buffer, buffer), 1);
    EXPECT_EQ(std::string(buffer), DEEP + "A\\LONGNAME.EXT");
    EXPECT_EQ(std::strlen(buffer), (size_t)DOS_PATH_SIZE - 1);
}

// ---- small string helpers --------------------------------------------------

TEST(StringHelpers, AddBackslash)
{
    struct {
        const char *in, *out;
    } cases[] = {
        {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"C:\\SRC", "C:\\SRC\\"}, {"C:\\SRC\\", "C:\\SRC\\"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memcpy(buffer, c.in, std::strlen(c.in) + 1);
        add_backslash(buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(StringHelpers, CaseAndBlanksTouchOnlyAsciiLettersAndSpaces)
{
    char text[] = "aZ09 \t.\xe1\xc1_{@[`";
    upcase_string(text);
    EXPECT_STREQ(text, "AZ09 \t.\xe1\xc1_{@[`");
    downcase_string(text);
    EXPECT_STREQ(text, "az09 \t.\xe1\xc1_{@[`");
    strip_blanks(text);
    EXPECT_STREQ(text, "az09\t.\xe1\xc1_{@[`");

    char padded[] = "C:\\SRC\\FOO     .C  ";
    strip_blanks(padded);
    EXPECT_STREQ(padded, "C:\\SRC\\FOO.C");
    char blanks[] = "   ";
    strip_blanks(blanks);
    EXPECT_STREQ(blanks, "");
}

// ---- apply_template and the wildcard rules ----------------------------

TEST(ApplyTemplate, BuildsNewNames)
{
    char out[PADDED_NAME_SIZE];
    EXPECT_EQ(apply_template("????????.BAK", "FOO     .C  ", out), 1);
    EXPECT_STREQ(out, "FOO     .BAK");
    EXPECT_EQ(apply_template("X???????.?  ", "FOO     .C  ", out), 1);
    EXPECT_STREQ(out, "XOO     .C  ");
    std::memcpy(out, "junk", 5);
    EXPECT_EQ(apply_template("????.BAK", "FOO     .C  ", out), 0);
    EXPECT_STREQ(out, "");
}

// A name matches a pattern when the template reproduces it.
int matches(const char *typed_pattern, const char *typed_name)
{
    char pattern[PADDED_NAME_SIZE], name[PADDED_NAME_SIZE], out[PADDED_NAME_SIZE];
    if (!normalise_name(typed_pattern, pattern) || !normalise_name(typed_name, name))
        return -1;
    return apply_template(pattern, name, out) && std::strcmp(out, name) == 0;
}

TEST_F(ParseTest, WildcardMatching)
{
    struct {
        const char *pattern, *name;
        int match;
    } cases[] = {
        {"*.*", "FOO.C", 1},
        {"*.*", "FOO", 1},
        {"*", "FOO", 1},
        {"*", "FOO.C", 0},          // a missing extension matches only no extension
        {"FOO.*", "FOO.C", 1},
        {"FOO.*", "FOO", 1},
        {"FOO.*", "FOOBAR.C", 0},
        {"F?O.C", "FOO.C", 1},
        {"F?O.C", "FO.C", 0},
        {"FO?.C", "FO.C", 1},       // '?' also matches a missing character
        {"*.C", "X.C", 1},
        {"*.C", "X.CC", 0},
        {"A*B.*", "AXYZ.Q", 1},     // the B after the star is lost
        {"foo.c", "FOO.C", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matches(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// ---- properties over many texts -----------------------------------------

// Exact-size heap buffers with a guard byte behind them: any write past a
// buffer shows as a changed guard.
struct guarded {
    char *p;
    size_t size;
    explicit guarded(size_t n) : p((char *)std::malloc(n + 1)), size(n)
    {
        std::memset(p, 'Z', n + 1);
        p[n] = GUARD;
    }
    ~guarded() { std::free(p); }
    bool intact() const { return p[size] == GUARD; }
    static constexpr char GUARD = '\xA5';
};

// A small deterministic generator over the characters that matter.
struct text_source {
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    std::string make()
    {
        static const char alphabet[] = "AbZ.*?\\:  ~\x01\x1f\x7f\x80\xa0\xe1\xff";
        std::string s;
        int n = (int)(next() % 120);
        for (int i = 0; i < n; i++) {
            uint32_t r = next();
            // Runs of components make the long-directory cases common.
            s += (r % 7 == 0) ? std::string("ABCDEFGHIJ\\")
                              : std::string(1, alphabet[r % (sizeof alphabet - 1)]);
        }
        if (next() % 3 == 0)
            s = std::string(1, (char)('A' + next() % 20)) + ":" + s;
        return s;
    }
};

TEST_F(ParseTest, OutputsKeepTheirShapeAndStayInTheirBuffers)
{
    text_source source;
    for (int i = 0; i < 20000; i++) {
        std::string text = source.make();
        guarded padded(PADDED_NAME_SIZE), directory(DIRECTORY_STRING_MAX);
        if (split_spec(text.c_str(), padded.p, directory.p)) {
            ASSERT_EQ(std::strlen(padded.p), 12u) << text;
            ASSERT_EQ(padded.p[8], '.') << text;
            ASSERT_LE(std::strlen(directory.p), 66u) << text;
            ASSERT_EQ(directory.p[1], ':') << text;
        }
        ASSERT_TRUE(padded.intact() && directory.intact()) << text;

        guarded name(PADDED_NAME_SIZE);
        if (normalise_name(text.c_str(), name.p)) {
            ASSERT_EQ(std::strlen(name.p), 12u) << text;
            ASSERT_EQ(name.p[8], '.') << text;
        }
        ASSERT_TRUE(name.intact()) << text;

        guarded filespec(DOS_PATH_SIZE);
        if (normalise_spec(text.c_str(), filespec.p)) {
            size_t n = std::strlen(filespec.p);
            ASSERT_GE(n, 15u) << text;
            ASSERT_EQ(filespec.p[n - 4], '.') << text;
            ASSERT_EQ(filespec.p[n - 13], '\\') << text;
        }
        ASSERT_TRUE(filespec.intact()) << text;
        ASSERT_EQ(fake_blocks_in_use(), 0) << text;
    }
}

TEST_F(ParseTest, LowerCaseGivesTheSameAsUpperCase)
{
    text_source source;
    for (int i = 0; i < 5000; i++) {
        std::string text = source.make();
        std::string upper = text;
        for (char &c : upper)
            if (c >= 'a' && c <= 'z')
                c = (char)(c - 'a' + 'A');
        char p1[PADDED_NAME_SIZE] = "", d1[DIRECTORY_STRING_MAX] = "";
        char p2[PADDED_NAME_SIZE] = "", d2[DIRECTORY_STRING_MAX] = "";
        int r1 = split_spec(text.c_str(), p1, d1);
        int r2 = split_spec(upper.c_str(), p2, d2);
        ASSERT_EQ(r1, r2) << text;
        ASSERT_STREQ(p1, p2) << text;
        ASSERT_STREQ(d1, d2) << text;
    }
}

}  // namespace
