// The settings menu: toggles, ways out, the keys it refuses, its header.
#include <gtest/gtest.h>

#include "loop_support.h"

using namespace control_test;

namespace {

// Each test starts on a fresh machine with the three settings on, and compares the whole console
// output, so a missing or extra prompt fails as surely as a wrong message.
class Menu : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }

    // Runs the menu on keys; answers what it printed.
    std::string menu(const std::string &keys, int expected_result = -1)
    {
        fake_clear_output();
        fake_type_on_wait(keys);
        // fake_call answers -1 when settings_menu returns by itself. Keys that do not leave the
        // menu would run out and give 130 instead.
        EXPECT_EQ(fake_call([] { settings_menu(); }), expected_result);
        return fake_console();
    }
};

}  // namespace

TEST_F(Menu, TogglesReportTheNewState)
{
    std::string out = menu("mMpzZPq");
    // Both cases of a letter work the same switch: m turns the main menu off and M turns it on
    // again. The path display stays off while Z is switched twice, so the settings do not disturb
    // each other.
    EXPECT_EQ(out, menu_prompt + lfcr("M] Toggle main menu Off\n") +
                   menu_prompt + lfcr("M] Toggle main menu On\n") +
                   menu_prompt + lfcr("P] Toggle path display Off\n") +
                   menu_prompt + lfcr("Z] Toggle ctrl/Z processing Off\n") +
                   menu_prompt + lfcr("Z] Toggle ctrl/Z processing On\n") +
                   menu_prompt + lfcr("P] Toggle path display On\n") +
                   menu_prompt + lfcr("Q] exit settings menu\n") + lfcr("\n"));
    EXPECT_EQ(menu_display, 1);
    EXPECT_EQ(path_display, 1);
    EXPECT_EQ(ctrlz_processing, 1);

    // The first run left all three settings at 1, so a single toggle of each must end at 0.
    menu("mpzx");
    EXPECT_EQ(menu_display, 0);
    EXPECT_EQ(path_display, 0);
    EXPECT_EQ(ctrlz_processing, 0);
}

TEST_F(Menu, EveryWayOut)
{
    struct Case {
        const char *key;
        const char *echo;
    } cases[] = {{"=", "="}, {"q", "Q"}, {"Q", "Q"}, {"x", "X"}, {"X", "X"}};
    for (const Case &c : cases)
        EXPECT_EQ(menu(c.key), menu_prompt + c.echo + lfcr("] exit settings menu\n\n"))
            << c.key;
}

TEST_F(Menu, FlowControlKeysRepeatThePromptOnTheSameLine)
{
    // Four prompts are one for the start and one for each of the three keys, with no echo or line
    // end between them.
    EXPECT_EQ(menu("\x13\x11\x7fq"),
              menu_prompt + menu_prompt + menu_prompt + menu_prompt +
              lfcr("Q] exit settings menu\n\n"));
}

TEST_F(Menu, EveryOtherKeyIsRefused)
{
    for (int key = 0; key < 256; key++) {
        int lower = (key >= 'A' && key <= 'Z') ? key + 32 : key;
        // strchr also finds the terminating zero of its string, so without the test of lower, key
        // 0 would be skipped as if it were a menu key.
        if (std::strchr("?/mpz=qx", lower) && lower != 0)
            continue;
        if (key == 0x11 || key == 0x13 || key == 0x7F)
            continue;
        if (key == 0x03)        // ctrl/C ends the program, as DOS does
            continue;
        std::string keys(1, (char)key);
        keys += "q";
        // Control keys and the blank echo as a blank, letters in upper case: key 97 ('a') shows as
        // 65 ('A').
        char echo = key <= 0x20 ? ' ' : (char)((lower >= 'a' && lower <= 'z') ? lower - 32 : key);
        EXPECT_EQ(menu(keys),
                  menu_prompt + echo + lfcr("] Illegal settings menu command\n") +
                  menu_prompt + lfcr("Q] exit settings menu\n\n"))
            << "key " << key;
        EXPECT_EQ(menu_display, 1);
        EXPECT_EQ(path_display, 1);
        EXPECT_EQ(ctrlz_processing, 1);
    }
}

TEST_F(Menu, HelpShowsTheHeaderWithTheSettingsPage)
{
    add_record("ONE     .   ", 10);
    std::string out = menu("/q");
    fake_clear_output();
    // The expected header is made after the menu has run, from the same record and settings.
    show_header('=', 1);
    std::string header = fake_console();
    EXPECT_EQ(out, menu_prompt + lfcr("?\n") + header + menu_prompt +
                   lfcr("Q] exit settings menu\n\n"));
    EXPECT_NE(header.find(lfcr("\t      --- Settings Menu commands ---\n\n")),
              std::string::npos);
}

TEST_F(Menu, ArmedPrinterReachesTheMenusHeaderOnly)
{
    printer_armed = 1;
    fake_clear_output();
    show_header('=', 1);
    std::string header = fake_console();
    fake_clear_output();
    menu("?q");
    // The printer must hold the header alone; the prompts, the echo and the exit line stay on the
    // console.
    EXPECT_EQ(fake_printer(), header);
    printer_armed = 0;
}

TEST_F(Menu, ReachedFromTheLoopWithEquals)
{
    add_record("ONE     .   ", 10);
    fake_clear_output();
    // q leaves only the menu, so the loop shows its entry again, and x then ends the loop.
    EXPECT_EQ(run_loop("=mqx"), -1);
    EXPECT_EQ(fake_console(),
              prompt_at(0) + lfcr("=] Goto setting menu\n\n") + menu_prompt +
              lfcr("M] Toggle main menu Off\n") + menu_prompt +
              lfcr("Q] exit settings menu\n\n") + prompt_at(0) +
              lfcr("X] eXit\n"));
    EXPECT_EQ(menu_display, 0);
}
