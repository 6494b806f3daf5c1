// The entry line of one catalogued file, and the printing of DOS date and
// time words.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

static const char month_names[12][4] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};

void show_entry(int index)
{
    // Callers pass a valid index; a stray one prints nothing rather than
    // reading a slot that holds no record.
    if (index < 0 || index >= entry_count || !entry_table[index])
        return;
    const file_entry *e = entry_table[index];

    // The padded name fills 12 of the 16 bytes; copying it with a bound
    // keeps a record without its NUL from running into the next field.
    char name[sizeof e->name];
    size_t len = strnlen(e->name, sizeof e->name - 1);
    std::memcpy(name, e->name, len);
    name[len] = '\0';

    print_decimal((int16_t)(index + 1), 3, ' ');
    print_string(". ");
    print_string(current_drive);
    print_string(name);
    print_char(' ');
    print_date(e->date);
    print_char(' ');
    print_decimal_64(e->size_k, 5, ' ');
    print_char('K');
    print_char(e->tag);
    print_char(':');
}

void print_date(uint16_t date)
{
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    int year = (date >> 9) + 1980;

    print_decimal((int16_t)day, 2, '0');
    print_char('-');
    // A month of 0 reads as January; 13 to 15 name no month at all and are
    // shown as such, so that a corrupt date does not pass for a real one.
    if (month > 12)
        print_string("???");
    else
        print_string(month_names[month == 0 ? 0 : month - 1]);
    print_char('-');
    print_decimal((int16_t)year, 4, '0');
}

void print_time(uint16_t time)
{
    int minutes = (time >> 5) & 0x3F;
    int hours = (time >> 11) & 0x1F;

    print_decimal((int16_t)hours, 2, '0');
    print_char(':');
    print_decimal((int16_t)minutes, 2, '0');
}

void show_info(int index)
{
    const file_entry *e = entry_table[index];
    print_string("I]nfo: ");
    print_decimal_64(e->size, 7, ' ');
    print_string(" bytes  Time = ");
    print_time(e->time);
    // An alias hides the file's real name: show what it stands for.
    char path[DOS_PATH_SIZE];
    char host[HOST_NAME_SHOWN];
    if (entry_path(path, index, REMOVE_BLANKS) &&
        dos_host_name(path, host, sizeof host)) {
        print_string("  Name = '");
        print_string(host);
        print_char('\'');
    }
    print_char('\n');
}

int info_command(command_args *args)
{
    show_info(*args->cursor);
    return 0;
}
