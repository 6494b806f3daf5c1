// The QUELM_* settings, the heap limit and the key sequences of terminals.
#include "host_fixture.h"
#include "dosio/host/host_heap.h"
#include "dosio/host/host_terminal.h"
#include "dosio/host/host_trash.h"
#include "dosio/host/host_progress.h"

// The four strings go to settings_parse in this order, nullptr standing for a variable that is not
// set. error need only be the beginning of the message, so a row may stop early.
struct setting_case {
    const char *drives, *printer, *version, *heap;
    const char *error;           // start of the error line; "" when usable
};

TEST(HostSettings, UnusableSettingsNameTheVariableAndTheFault)
{
    // The rows rely on the host having /tmp, / and /etc/passwd, and no /no/such/dir. The escape
    // byte in a directory name must come out as '?', so a message cannot send control sequences to
    // the terminal. The 23-digit heap size is more than 64 bits hold and must be refused, not
    // wrapped to a small number.
    const setting_case cases[] = {
        {"C=/tmp", nullptr, nullptr, nullptr, ""},
        {"c=/tmp;;D=/", nullptr, "3.30", "1024", ""},
        {"", nullptr, "", "", ""},               // empty is the default
        {"Z=/tmp", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: drive letter 'Z' is outside A to O"},
        {"P=/tmp", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: drive letter 'P' is outside A to O"},
        {"C=/no/such/dir", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: directory '/no/such/dir' of drive C does not exist"},
        {"C=/etc/passwd", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: '/etc/passwd' of drive C is not a directory"},
        {"C=/tmp;C=/", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: drive C is given twice"},
        {"C/tmp", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: 'C/tmp' is not LETTER=DIRECTORY"},
        {"C=", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: drive C has no usable directory"},
        {";", nullptr, nullptr, nullptr, "QUELM_DRIVES: no drive is given"},
        {"C=/tmp\x1b[2J", nullptr, nullptr, nullptr,
         "QUELM_DRIVES: directory '/tmp?[2J' of drive C does not exist"},
        {nullptr, nullptr, "5.x", nullptr,
         "QUELM_DOS_VERSION: '5.x' is not major or major.minor"},
        {nullptr, nullptr, "5.", nullptr, "QUELM_DOS_VERSION: '5.'"},
        {nullptr, nullptr, "300", nullptr, "QUELM_DOS_VERSION: '300'"},
        {nullptr, nullptr, nullptr, "64k",
         "QUELM_HEAP: '64k' is not a number of bytes"},
        {nullptr, nullptr, nullptr, "-5", "QUELM_HEAP: '-5'"},
        {nullptr, nullptr, nullptr, "99999999999999999999999", "QUELM_HEAP: '"},
        {nullptr, "|", nullptr, nullptr, "QUELM_PRINTER: '|' names no command"},
    };
    for (const setting_case &c : cases) {
        // The buffer is read below for usable rows too, so settings_parse has to leave a
        // terminated string in it even when it succeeds.
        host_settings settings;
        char error[512];
        int ok = settings_parse(c.drives, c.printer, c.version, c.heap,
                                &settings, error, sizeof error);
        EXPECT_EQ(ok, c.error[0] == '\0') << (c.drives ? c.drives : "-") << " " << error;
        // rfind with position 0 can match only at the start, which makes this a prefix test. An
        // empty prefix matches any text, so for usable rows the check of ok above is the one that
        // counts.
        EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(strchr(error, '\n'), nullptr);
    }
}

// The words are matched exactly: a capital letter or a trailing blank is refused, while unset and
// empty both mean off.
TEST(HostSettings, TrashIsOnOrOff)
{
    // on is compared only where ok is 1; in the refused rows its 0 is a filler.
    struct {
        const char *value;
        int ok;
        int on;
        const char *error;
    } cases[] = {
        {nullptr, 1, 0, ""},
        {"", 1, 0, ""},
        {"off", 1, 0, ""},
        {"on", 1, 1, ""},
        {"On", 0, 0, "QUELM_TRASH: 'On' is neither on nor off"},
        {"1", 0, 0, "QUELM_TRASH: '1'"},
        {"on ", 0, 0, "QUELM_TRASH: 'on '"},
        {"\x1b[2J", 0, 0, "QUELM_TRASH: '?[2J'"},
    };
    for (const auto &c : cases) {
        // The filler text begins like none of the messages, so a refusal that writes no message
        // fails the prefix test.
        char error[256] = "unchanged";
        int ok = trash_configure(c.value, error, sizeof error);
        EXPECT_EQ(ok, c.ok) << (c.value ? c.value : "-");
        if (ok)
            EXPECT_EQ(trash_enabled(), c.on) << (c.value ? c.value : "-");
        else
            EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
    }
    // The setting outlives the test, so it is put back to its default, off. With a usable value,
    // no error buffer is needed.
    ASSERT_EQ(trash_configure(nullptr, nullptr, 0), 1);
}

// QUELM_PROGRESS is on, off, or a setting that cannot be used.
TEST(HostSettings, ProgressIsOnOrOff)
{
    // Unset and empty mean on here, the opposite of the trash setting. The 1 in refused rows is
    // not compared.
    const struct {
        const char *value;
        int on;
        const char *error;       // "" when usable
    } cases[] = {
        {nullptr, 1, ""},
        {"", 1, ""},
        {"on", 1, ""},
        {"off", 0, ""},
        {"OFF", 1, "QUELM_PROGRESS: 'OFF' is neither on nor off"},
        {"0", 1, "QUELM_PROGRESS: '0' is neither on nor off"},
        {"off ", 1, "QUELM_PROGRESS: 'off ' is neither on nor off"},
        {"\x1b[2J", 1, "QUELM_PROGRESS: '?[2J' is neither on nor off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // -1 is neither answer, so a parse that reports success without storing a value is caught.
        int on = -1;
        char error[256] = "";
        int ok = settings_parse_progress(c.value, &on, error, sizeof error);
        EXPECT_EQ(ok, c.error[0] == '\0');
        EXPECT_STREQ(error, c.error);
        if (ok) {
            EXPECT_EQ(on, c.on);
        }
    }
}

// settings_parse fills only the structure it is given, which shows the defaults; host_configure
// puts settings into effect, which the version calls then show.
TEST(HostSettings, DefaultsAndTheVersionWord)
{
    host_settings settings;
    char error[256];
    ASSERT_EQ(settings_parse(nullptr, nullptr, nullptr, nullptr, &settings,
                             error, sizeof error), 1);
    char cwd[4096];
    ASSERT_NE(realpath(".", cwd), nullptr);
    // Drives are indexed from A as 0, so C is 2.
    EXPECT_EQ(settings.mapped[2], 1);
    EXPECT_STREQ(settings.root[2], cwd);
    EXPECT_STREQ(settings.printer, "quelm.prn");
    EXPECT_EQ(settings.heap, 655360u);
    ASSERT_EQ(host_configure(nullptr, nullptr, "3.31", nullptr, error,
                             sizeof error), 1);
    // The major number is in the low byte and the minor in the high one: 3.31 gives 3 + 31 * 256 =
    // 7939. A version without a minor, as "2" below, has 0 there.
    EXPECT_EQ(dos_get_version(), 3 | (31 << 8));
    EXPECT_EQ(dos_select_drive(dos_get_drive()), 3);
    ASSERT_EQ(host_configure(nullptr, nullptr, "2", nullptr, error,
                             sizeof error), 1);
    EXPECT_EQ(dos_get_version(), 2);
}

TEST(HostHeap, AllocationsCountAgainstTheLimit)
{
    char error[256];
    ASSERT_EQ(host_configure(nullptr, nullptr, nullptr, "2048", error,
                             sizeof error), 1);
    void *a = dos_allocate(2000);
    ASSERT_NE(a, nullptr);
    memset(a, 0xAA, 2000);
    // 2000 + 49 is one byte over 2048. The refused request must not be counted, or the 48 bytes
    // that fit exactly would fail next.
    EXPECT_EQ(dos_allocate(49), nullptr);
    void *b = dos_allocate(48);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(heap_in_use(), 2048u);
    EXPECT_EQ(dos_allocate(1), nullptr);
    dos_release(a);
    EXPECT_EQ(heap_in_use(), 48u);
    // With 48 bytes in use, adding this size would wrap to 47 and seem to fit under the limit.
    EXPECT_EQ(dos_allocate((size_t)-1), nullptr);    // no wrap-around
    a = dos_allocate(2000);
    EXPECT_NE(a, nullptr);
    dos_release(a);
    dos_release(b);
    dos_release(nullptr);
    EXPECT_EQ(heap_in_use(), 0u);
    // The limit holds for the whole process, so the default goes back for later tests.
    heap_set_limit(655360);
}

TEST(HostKeys, EscapeSequencesOfTerminals)
{
    // An unknown but complete sequence is used up whole, such as all 6 bytes of ESC [1;5A, so its
    // tail is not taken for typed keys. A lone ESC uses 1 byte and leaves the next as a key of its
    // own. The broken-off row uses 3 bytes, and the remaining ESC [A can be decoded as a fresh
    // sequence.
    const struct {
        const char *bytes;
        int result;              // scan code, 0 unknown, -1 more, -2 lone ESC
        int used;
    } cases[] = {
        {"\x1b[A", 0x48, 3},  {"\x1b[B", 0x50, 3},  {"\x1b[C", 0x4D, 3},
        {"\x1b[D", 0x4B, 3},  {"\x1bOA", 0x48, 3},  {"\x1b[H", 0x47, 3},
        {"\x1b[F", 0x4F, 3},  {"\x1bOH", 0x47, 3},  {"\x1b[1~", 0x47, 4},
        {"\x1b[7~", 0x47, 4}, {"\x1b[4~", 0x4F, 4}, {"\x1b[8~", 0x4F, 4},
        {"\x1b[5~", 0x49, 4}, {"\x1b[6~", 0x51, 4}, {"\x1b[2~", 0x52, 4},
        {"\x1b[3~", 0x53, 4}, {"\x1bOP", 0x3B, 3},  {"\x1bOS", 0x3E, 3},
        {"\x1b[11~", 0x3B, 5}, {"\x1b[15~", 0x3F, 5}, {"\x1b[17~", 0x40, 5},
        {"\x1b[21~", 0x44, 5}, {"\x1b[[A", 0x3B, 4}, {"\x1b[[E", 0x3F, 4},
        {"\x1b[1A", 0x48, 4},
        {"\x1b[1;5A", 0, 6},  {"\x1b[99~", 0, 5},   {"\x1b[16~", 0, 5},
        {"\x1b[Z", 0, 3},     {"\x1bOx", 0, 3},     {"\x1b[[Z", 0, 4},
        {"\x1b", -1, 1},      {"\x1b[", -1, 1},     {"\x1b[1", -1, 1},
        {"\x1bO", -1, 1},     {"\x1b[1;", -1, 1},
        {"\x1bx", -2, 1},     {"\x1b\x1b", -2, 1},
        {"\x1b[1\x1b[A", 0, 3},  // broken off: the part before the ESC
    };
    for (const auto &c : cases) {
        int used = 0;
        int r = escape_sequence((const unsigned char *)c.bytes,
                                (int)strlen(c.bytes), &used);
        // The text is printed from its second byte, which keeps the leading ESC out of the failure
        // message.
        EXPECT_EQ(r, c.result) << c.bytes + 1;
        // With -1 the sequence is still incomplete, so the used value in those rows is not
        // checked.
        if (r >= 0 || r == -2) {
            EXPECT_EQ(used, c.used) << c.bytes + 1;
        }
    }
}
