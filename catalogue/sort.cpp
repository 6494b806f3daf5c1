// Sorting: the catalogue is always in one of four orders, each ascending or
// inverted, chosen by the one-letter sort_order.  The sort moves only the
// pointers of entry_table, never the records.
#include <cstdlib>
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dos_chars.h"
#include "dosio/dosio.h"

// Puts entry_table in order through qsort, whose comparison function picks the key by the global
// sort_order. A small letter there means ascending and a capital the same key inverted, so
// sort_order must be set before sort_catalogue runs and stay unchanged until it returns. The sort
// key's command asks for a new order, sorts, then sends the loop back to the first entry.
enum { EXTENSION_OFFSET = 9, EXTENSION_WIDTH = 3 };

static int sign_of(int difference)
{
    return (difference > 0) - (difference < 0);
}

// Byte-wise, unsigned, up to the first difference or NUL (at most n bytes).
static int compare_bytes(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // Plain char may be signed; taken as unsigned, a byte such as 0x84 sorts after 'Z' instead
        // of before it.
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == '\0')
            break;
    }
    return 0;
}

static int compare_names(const file_entry *a, const file_entry *b)
{
    return compare_bytes(a->name, b->name, sizeof a->name);
}

static int compare_extensions(const file_entry *a, const file_entry *b)
{
    int r = compare_bytes(a->name + EXTENSION_OFFSET, b->name + EXTENSION_OFFSET,
                          EXTENSION_WIDTH);
    // Files with the same extension fall back to name order.
    return r != 0 ? r : compare_names(a, b);
}

static int compare_sizes(const file_entry *a, const file_entry *b)
{
    return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

// The bit layouts of the date and time words make their numeric order the
// chronological one.
static int compare_dates(const file_entry *a, const file_entry *b)
{
    if (a->date != b->date)
        return a->date < b->date ? -1 : 1;
    return sign_of((int)a->time - (int)b->time);
}

int compare_entries(const void *a, const void *b)
{
    // qsort hands over the addresses of two table slots, and the slots hold pointers, hence the
    // double indirection.
    const file_entry *ea = *(file_entry *const *)a;
    const file_entry *eb = *(file_entry *const *)b;
    int key = dos_lower(sort_order);
    int r;
    switch (key) {
    case 'n':
        r = compare_names(ea, eb);
        break;
    case 'e':
        r = compare_extensions(ea, eb);
        break;
    case 's':
        r = compare_sizes(ea, eb);
        break;
    case 'd':
        r = compare_dates(ea, eb);
        break;
    default: {
        char letter[2] = {sort_order, '\0'};
        print_string("Error in sort order in compare '");
        print_string(letter);
        print_string("'\n");
        return 0;
    }
    }
    // A capital sort_order differs from its lower-cased key and flips the result: with 'S', sizes
    // 10 and 20 compare as -1 and return 1, so the larger comes first.
    return key != sort_order ? -r : r;
}

void sort_catalogue(void)
{
    if (entry_count > 1)
        std::qsort(entry_table, (size_t)entry_count, sizeof entry_table[0],
                   compare_entries);
}

static void print_sort_choices(void)
{
    print_string("\n\t\tChoices are:\n");
    print_string("\t\t     [N]ame\n");
    print_string("\t\t     [E]xtension\n");
    print_string("\t\t     [S]ize\n");
    print_string("\t\t  or [D]ate.\n");
    print_string("\t\tPrefix with '-' for inverted order\n\n");
}

int ask_sort_order(void)
{
    for (;;) {
        char line[DOS_PATH_SIZE];
        print_string("S]ort order -> ");
        read_line(line, sizeof line);
        if (line[0] == '\0')
            return 0;
        downcase_string(line);
        int inverted = line[0] == '-' && line[1] != '\0';
        char choice = inverted ? line[1] : line[0];
        // choice cannot be NUL here, which strchr would find in any string. Only the first letter
        // counts: "-date" gives 'd', stored as 'D'.
        if (std::strchr("ndse", choice) != nullptr) {
            sort_order = inverted ? (char)(choice - 'a' + 'A') : choice;
            return 1;
        }
        print_sort_choices();
    }
}

int sort_command(command_args *args)
{
    if (!ask_sort_order())
        return 0;
    sort_catalogue();
    *args->cursor = 0;
    // The cursor is an index and may name another file after the sort, so the loop restarts at
    // entry 0, facing forward.
    return THEN_FORWARD;
}
