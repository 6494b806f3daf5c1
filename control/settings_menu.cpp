// The settings menu: a small loop of its own that switches the main menu
// display, the path display and the viewer's ctrl/Z handling.
#include "dosio/dos_chars.h"
#include "control/control.h"
#include "dosio/dosio.h"

static int upper_key(int key)
{
    return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}

static void toggle(int16_t *flag, const char *label)
{
    *flag = *flag ? 0 : 1;
    print_string(label);
    print_string(*flag ? "On\n" : "Off\n");
}

// Answers 1 when the key leaves the menu.
static int settings_key(int key)
{
    switch (key) {
    case KEY_CTRL_Q:
    case KEY_CTRL_S:
    case KEY_DEL:
        return 0;
    case '?':
    case '/':
        print_string("?\n");
        show_header('=', 1);
        return 0;
    case 'm':
        toggle(&menu_display, "M] Toggle main menu ");
        return 0;
    case 'p':
        toggle(&path_display, "P] Toggle path display ");
        return 0;
    case 'z':
        toggle(&ctrlz_processing, "Z] Toggle ctrl/Z processing ");
        return 0;
    case '=':
    case 'q':
    case 'x':
        print_char(upper_key(key));
        print_string("] exit settings menu\n");
        return 1;
    default:
        // Control codes would move the screen cursor; they show as a blank.
        print_char(key <= 0x20 ? ' ' : upper_key(key));
        print_string("] Illegal settings menu command\n");
        return 0;
    }
}

void settings_menu(void)
{
    int done = 0;
    while (!done) {
        print_string("    Settings menu command:[ ]\b\b");
        done = settings_key(dos_lower(read_key()));
    }
    print_string("\n");
}

int settings_command(command_args *)
{
    print_string("=] Goto setting menu\n\n");
    settings_menu();
    return 0;
}
