// Start-up: the program settings, the DOS version check, the drives and the
// current directory, the options and the file specification; then the
// catalogue, the header and the command loop.
#include <cstdio>
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"


void set_default_settings(void)
{
    console_output = 1;
    printer_echo = 0;
    printer_armed = 0;
    menu_display = 1;
    sort_order = 'n';
    ctrlz_processing = 1;
    path_display = 1;
}

// Applies arg when it is an option; answers 0 for a positional argument.
static int apply_option(const char *arg)
{
    if (arg[0] != '-')
        return 0;
    int c = dos_lower((unsigned char)arg[1]);
    switch (c) {
    case '?':
    case '/':
        menu_display = !menu_display;
        return 1;
    case 'p':
        path_display = !path_display;
        return 1;
    case 'z':
        ctrlz_processing = !ctrlz_processing;
        return 1;
    case 'n':
    case 'e':
    case 's':
    case 'd':
        sort_order = (char)c;
        return 1;
    case '-': {
        int k = dos_lower((unsigned char)arg[2]);
        if (k == 'n' || k == 'e' || k == 's' || k == 'd') {
            sort_order = (char)dos_upper(k);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

static void learn_drives(void)
{
    int count = get_drive_count();
    if (count > 15)              // drive_letters holds 15 letters
        count = 15;
    int n = 0;
    for (; n < count; n++)
        drive_letters[n] = (char)('A' + n);
    drive_letters[n] = '\0';

    int drive = dos_get_drive();
    current_drive[0] = (char)('A' + drive);
    current_drive[1] = ':';
    current_drive[2] = '\0';
    std::memcpy(startup_drive, current_drive, sizeof startup_drive);
    get_current_dir(drive + 1, current_path);
    if (std::strlen(current_path) < CURRENT_PATH_SIZE - 1)
        add_backslash(current_path);
}

// The file specification is shown as typed, but with its control bytes made
// visible: an argument may carry anything, a terminal sequence too.
static void refuse_spec(const char *filespec)
{
    print_string("File name string '");
    print_visible(filespec);
    print_string("' is not a valid file string\n");
    dos_exit(1);
}

// The command tail is split at every blank and tab, without quoting, as
// DOS splits it; the first positional argument is the file specification.
static const char *read_arguments(int argc, char **argv)
{
    const char *first = nullptr;
    for (int i = 1; i < argc; i++) {
        char *p = argv[i];
        while (*p) {
            while (*p == ' ' || *p == '\t')
                p++;
            if (!*p)
                break;
            char *start = p;
            while (*p && *p != ' ' && *p != '\t')
                p++;
            if (*p)
                *p++ = '\0';
            if (!apply_option(start) && !first)
                first = start;
        }
    }
    return first;
}

// What a Linux user types first.  Written with plain LF line ends, as any
// Linux tool writes its help: the DOS console is not running yet.
static const char usage_text[] =
    "Usage: quelm [-? | -/] [-p] [-z] [-n | -e | -s | -d | --n | --e | --s | --d]\n"
    "             [filespec]\n"
    "       quelm --help | --version\n"
    "\n"
    "Catalogues the files of one directory that match a DOS file specification\n"
    "(*.* by default) and acts on them one key at a time.\n"
    "\n"
    "  -?, -/            toggle the main menu of the status header (on)\n"
    "  -p                toggle the path line of the status header (on)\n"
    "  -z                toggle the viewer's stop at a ctrl/Z byte (on)\n"
    "  -n -e -s -d       sort by name, extension, size or date (name)\n"
    "  --n --e --s --d   the same orders, inverted\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Drives are letters A to O mapped to directories, by default C: alone, the\n"
    "working directory:  QUELM_DRIVES='C=.;D=/mnt/usb;O=/' quelm\n"
    "Quote wildcards from the shell: quelm '*.TXT'.  At the prompt one key is a\n"
    "command: ? shows them all, X exits.  The manual page is quelm(1).\n";

const char *command_line_answer(int argc, char **argv)
{
    static char version_text[160];
    if (argc != 2)
        return nullptr;
    if (std::strcmp(argv[1], "--help") == 0)
        return usage_text;
    if (std::strcmp(argv[1], "--version") != 0)
        return nullptr;
    std::snprintf(version_text, sizeof version_text,
                  "quelm %s\n"
                  "Copyright (c) 2026 The QUELM developers\n"
                  "QUELM is free software under the MIT licence.\n",
                  quelm_version);
    return version_text;
}

void quelm_main(int argc, char **argv)
{
    set_default_settings();
    dos_version = (int16_t)get_dos_version();
    if (dos_version == 1) {
        print_string("Requires DOS 2.0 or greater\n");
        dos_exit(1);
    }
    learn_drives();

    const char *filespec = read_arguments(argc, argv);
    if (!filespec)
        filespec = "*.*";
    // A specification longer than the buffer is refused, not cut: a cut
    // one could name other files than the user typed.
    if (std::strlen(filespec) > DOS_PATH_SIZE - 1)
        refuse_spec(filespec);
    std::memcpy(file_spec, filespec, std::strlen(filespec) + 1);
    unify_separators(file_spec);
    complete_spec(file_spec, DOS_PATH_SIZE);

    if (!load_catalogue(file_spec))
        refuse_spec(file_spec);
    sort_catalogue();
    show_header(' ', menu_display);
    command_loop(file_spec);
    free_catalogue();
    dos_exit(0);
}
