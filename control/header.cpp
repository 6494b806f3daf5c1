// The status header: banner, credits line, an optional help page, the
// totals of the catalogue and its drive, and the catalogued path.
#include <cstdint>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

// The one place the version is written: the banner, the credits page and
// --version all show it.
const char quelm_version[] = "2.14";

// Page for a bare ? or /, also shown when a catalogue is loaded while menu_display is on. Its text
// is fixed and not built from command_table, so the two must be changed together.
static void help_main_page(void)
{
    print_string("\t sp/cr Advance to next file      [M]  Mass copy tagged files\n");
    print_string("\t  [A]  Re-tag '#' marked files   [N]  Calculate CRC\n");
    print_string("\t  [B]  Back up one file          [P]  Protected mass copy\n");
    print_string("\t  [C]  Copy file to drive        [R]  Rename a file\n");
    print_string("\t  [D]  Delete a file             [S]  Sort directory\n");
    print_string("\t  [E]  Erase (un)tagged files    [T]  Tag a file\n");
    print_string("\t  [F]  Free space on a drive     [U]  Untag a file\n");
    print_string("\t  [H]  Hexidecimal display       [V]  View file\n");
    print_string("\t  [I]  Print size/time for file  [W]  Wildcard file tag\n");
    print_string("\t  [J]  Jump to a named entry     [X]  Exit program\n");
    print_string("\t  [L]  Log new drive/filename    [Z]  Change subdirectory\n");
    print_string("\t[?],[/]Print this message        [=]  Goto settings menu\n");
    print_string("\n\t[-?], [+?] List other help messages, [@] for printer\n");
}

// Lists the keys whose row in command_table takes '-'; a row that gains or loses that prefix needs
// its line changed here.
static void help_minus_page(void)
{
    print_string("\t\tCommands when prefixed by a '-'\n\n");
    print_string("\t\t [C]  Copy file to a new name\n");
    print_string("\t\t [H]  Hex dump with 'page' pauses\n");
    print_string("\t\t [M]  Move tagged files to a directory\n");
    print_string("\t\t [N]  Calculate CRC's for tagged files\n");
    print_string("\t\t [O]  Output a list of tagged files to a disk file\n");
    print_string("\t\t [Q]  List tagged files\n");
    print_string("\t\t [V]  View file with 'page' pauses\n");
    print_string("\t\t [W]  Tag files not matching wildcard\n");
}

// N, O and Q are the rows that take '+'; ? and / take it too, but only to reach this page.
static void help_plus_page(void)
{
    print_string("\t\tCommands when prefixed by a '+'\n\n");
    print_string("\t\t [N]  Calculate CRC's for untagged files\n");
    print_string("\t\t [O]  Output a list of untagged files to disk file\n");
    print_string("\t\t [Q]  List untagged files\n");
}

// Reached by ~ and then ? or /, the only keys whose rows take that prefix.
static void credits_page(void)
{
    print_string("\t\tQUELM ");
    print_string(quelm_version);
    print_string(", for Linux terminals\n\n");
    print_string("\t\tSingle-key file maintenance, one directory at a time:\n");
    print_string("\t\tstep, tag, copy, rename, erase, view and check files.\n");
    print_string("\t\tDrives are host directories, named in QUELM_DRIVES.\n\n");
}

// The settings menu asks for this page by passing '='; that character is no prefix in the command
// loop, so help_command cannot select it.
static void help_settings_page(void)
{
    print_string("\t      --- Settings Menu commands ---\n\n");
    print_string("\t  [M]     Toggle menu printing on/off\n");
    print_string("\t  [P]     Toggle path display on/off\n");
    print_string("\t[Q],[X]   Exit settings menu\n");
    print_string("\t  [Z]     Toggle view processing of ctrl/Z on/off\n");
    print_string("\t[?],[/]   Print this message\n\n");
}

static void show_page(char page)
{
    switch (page) {
    case ' ':
        help_main_page();
        break;
    case '-':
        help_minus_page();
        break;
    case '+':
        help_plus_page();
        break;
    case '~':
        credits_page();
        break;
    case '=':
        help_settings_page();
        break;
    // An unknown selector prints no page; the header goes on with its totals.
    default:
        break;
    }
}

static void show_totals(void)
{
    int64_t bytes = 0;
    int64_t k = 0;
    for (int i = 0; i < entry_count; i++) {
        const file_entry *e = entry_table[i];
        if (!e)
            continue;
        bytes = add_total(bytes, e->size);
        // K is added up file by file, not converted from the byte total, so it need not equal
        // size_in_k(bytes).
        k = add_total(k, size_in_k(e->size));
    }
    print_string("\n\t");
    print_decimal(entry_count, 0, ' ');
    print_string(" files, using ");
    print_bytes_and_k(bytes, k);
    print_string("  -- ");
    print_decimal_64(free_space, 0, ' ');
    print_string(" bytes free (");
    print_decimal_64(size_in_k(free_space), 0, ' ');
    print_string("K)\n");
}

void show_header(char page, int16_t show_page_flag)
{
    // '@' arms the printer and the loop reads the next key under the same prompt, so @ followed by
    // ? prints the whole header with printer_echo on.
    if (printer_armed == 1)
        printer_echo = 1;
    print_string("\n\t\t\t    ");
    print_string("QUELM");
    print_string(" version ");
    print_string(quelm_version);
    print_string("\n\t    Single-key file maintenance for Linux terminals\n\n");
    // After a load the flag is menu_display, so a switched-off menu drops the page but keeps
    // banner and totals; the help keys pass 1 and get their page regardless.
    if (show_page_flag != 0)
        show_page(page);
    show_totals();
    if (path_display == 1) {
        print_string("\t\tPath = '");
        print_string(current_path);
        print_string("'\n");
    }
    print_char('\n');
    // Cleared even when it was not set above, so that the echo ends with the header; printer_armed
    // stays as it is until the loop's next prompt resets it.
    printer_echo = 0;
}

// ? and /: the prefix selects the page.
int help_command(command_args *args)
{
    print_string("?\n");
    show_header(args->prefix, 1);
    return 0;
}
