// The command table: one row per key the loop gives a meaning to.  A key
// without a row is an illegal command; so is a row's key without a prefix
// when the row takes none (O and Q act only on tagged or untagged files).
//
// A new key is a row here, its operation in the folder of the code it runs
// (declared in that folder's header) and its line in the help pages
// (control/header.cpp).
#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"
#include "inspect/inspect.h"

// Columns: the key; the prefixes it is given with (' ' is none); those of
// them with which it acts on the current entry, so that with an empty
// catalogue the loop answers it instead; whether the loop then reads the
// next key at once, keeping the prompt, the prefix and '@'; the operation
// (null: nothing to do).
static const command_row command_table[] = {
    {KEY_CTRL_Q, " ", "", 1, nullptr},
    {KEY_CTRL_S, " ", "", 1, nullptr},
    {KEY_DEL, " ", "", 1, nullptr},
    {'-', " ", "", 1, prefix_command},
    {'+', " ", "", 1, prefix_command},
    {'~', " ", "", 1, prefix_command},
    {'@', " ", "", 1, printer_command},
    {' ', " ", "", 0, step_command},
    {KEY_CR, " ", "", 0, step_command},
    {'=', " ", "", 0, settings_command},
    {'?', " -+~", "", 0, help_command},
    {'/', " -+~", "", 0, help_command},
    {'a', " ", "", 0, again_command},
    {'b', " ", "", 0, back_command},
    {'c', " -", " -", 0, copy_command},
    {'d', " ", " ", 0, delete_command},
    {'e', " ", "", 0, erase_command},
    {'f', " ", "", 0, free_space_command},
    {'h', " -", " -", 0, hex_dump_command},
    {'i', " ", " ", 0, info_command},
    {'j', " ", "", 0, jump_command},
    {'l', " ", "", 0, log_command},
    {'m', " -", "", 0, mass_copy_command},
    {'n', " -+", " ", 0, crc_command},
    {'o', "-+", "", 0, output_command},
    {'p', " ", "", 0, protected_copy_command},
    {'q', "-+", "", 0, list_command},
    {'r', " ", " ", 0, rename_command},
    {'s', " ", "", 0, sort_command},
    {'t', " ", " ", 0, tag_command},
    {'u', " ", " ", 0, untag_command},
    {'v', " -", " -", 0, view_command},
    {'w', " -", "", 0, wildcard_command},
    {'x', " ", "", 0, exit_command},
    {'z', " ", "", 0, change_dir_command},
};

const command_row *find_command(int key)
{
    for (const command_row &row : command_table) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}
