// Tag marks and the running totals of the tagged entries: T, U, A, W and
// -W, and the removal of an entry whose file was deleted.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

// Both totals cover exactly the entries marked TAG_TAGGED, so a change to or from that mark must
// be matched by one add or one take. The K figure is summed from each entry's own size_k, not
// worked out from the bytes.
int64_t tagged_bytes;
int64_t tagged_k;

int64_t add_total(int64_t a, int64_t b)
{
    // Unsigned addition wraps where signed overflow would be undefined, and take_total undoes it
    // exactly even after a wrap.
    return (int64_t)((uint64_t)a + (uint64_t)b);
}

static int64_t take_total(int64_t a, int64_t b)
{
    return (int64_t)((uint64_t)a - (uint64_t)b);
}

static void add_to_totals(const file_entry *e)
{
    tagged_bytes = add_total(tagged_bytes, e->size);
    tagged_k = add_total(tagged_k, e->size_k);
}

// The mark is not looked at here: the caller must know the entry was counted, or the totals drift.
void take_from_totals(const file_entry *e)
{
    tagged_bytes = take_total(tagged_bytes, e->size);
    tagged_k = take_total(tagged_k, e->size_k);
}

static file_entry *entry_at(int index)
{
    if (index < 0 || index >= entry_count)
        return nullptr;
    return entry_table[index];
}

static void print_totals(const char *label)
{
    print_string(label);
    print_decimal_64(tagged_k, 4, ' ');
    print_string("K (");
    print_decimal_64(tagged_bytes, 7, ' ');
    print_string(" bytes) total\n");
}

void tag_entry(char mark, int index)
{
    // With no record at index (an empty catalogue) nothing is read or
    // changed; the command loop answers such a key itself.
    file_entry *e = entry_at(index);
    if (!e)
        return;
    // The old mark decides whether the totals move, so tagging a tagged entry again counts it
    // once.
    char old = e->tag;
    e->tag = mark;
    if (mark == TAG_TAGGED) {
        if (old != TAG_TAGGED)
            add_to_totals(e);
        print_totals("T]agged   ");
    } else {
        // An entry marked TAG_COPIED left the totals when it was copied, so untagging it takes
        // nothing more.
        if (old == TAG_TAGGED)
            take_from_totals(e);
        print_totals("U]ntagged ");
    }
}

void retag_copied(void)
{
    print_char('\n');
    for (int i = 0; i < entry_count; i++) {
        if (!entry_table[i] || entry_table[i]->tag != TAG_COPIED)
            continue;
        show_entry(i);
        // The bracket completes the label tag_entry prints next, giving "[T]agged".
        print_char('[');
        tag_entry(TAG_TAGGED, i);
    }
    print_char('\n');
}

// A pattern matches a padded name when filling its '?' positions from
// the name gives the name back unchanged.
static int matches(const char *pattern, const char *name)
{
    char result[DOS_PATH_SIZE];
    std::memset(result, 0, sizeof result);
    apply_template(pattern, name, result);
    return std::strncmp(result, name, PADDED_NAME_SIZE) == 0;
}

void wildcard_tag(char prefix)
{
    char line[DOS_PATH_SIZE];
    char pattern[DOS_PATH_SIZE];

    print_string(prefix == '-' ? "W]ildcard not matching -> "
                               : "W]ildcard matching ->");
    read_line(line, DOS_PATH_SIZE);
    upcase_string(line);
    if (line[0] == '\0')
        return;
    std::memset(pattern, 0, sizeof pattern);
    if (!normalise_name(line, pattern)) {
        print_string("\aIllegal file name string\n");
        return;
    }

    int16_t count = 0;
    int64_t bytes = 0;
    int64_t k = 0;
    for (int i = 0; i < entry_count; i++) {
        file_entry *e = entry_table[i];
        // Entries already tagged are passed over under either prefix, so none is counted twice;
        // copied ones can be tagged again.
        if (!e || e->tag == TAG_TAGGED)
            continue;
        int hit = matches(pattern, e->name);
        if (prefix == '-')
            hit = !hit;
        if (!hit)
            continue;
        show_entry(i);
        add_to_totals(e);
        e->tag = TAG_TAGGED;
        print_totals("Tagging    ");
        // These count this command's files alone, while the line above shows the running totals.
        count++;
        bytes = add_total(bytes, e->size);
        k = add_total(k, e->size_k);
    }

    // This also answers a pattern whose matches were all tagged before.
    if (count == 0) {
        print_string("\nNo files tagged\n");
    } else {
        print_string("\n\t");
        print_decimal(count, 0, ' ');
        print_string(" files tagged, using ");
        print_bytes_and_k(bytes, k);
        print_string("\n");
    }
    print_char('\n');
}

void print_bytes_and_k(int64_t bytes, int64_t k)
{
    print_decimal_64(bytes, 0, ' ');
    print_string(" bytes (");
    print_decimal_64(k, 0, ' ');
    print_string("K)");
}

void remove_entry(int16_t *index)
{
    int i = *index;
    file_entry *e = entry_at(i);
    if (!e)
        return;
    // The totals need the entry's sizes, so this comes before its memory is released.
    if (e->tag == TAG_TAGGED)
        take_from_totals(e);
    dos_release(e);
    // With 5 entries and i = 1, later is 3: slots 2 to 4 move down to 1 to 3, and slot 4 is
    // cleared.
    int later = entry_count - i - 1;
    if (later > 0)
        std::memmove(&entry_table[i], &entry_table[i + 1],
                     (size_t)later * sizeof entry_table[0]);
    entry_count--;
    entry_table[entry_count] = nullptr;
    // The index otherwise stays, now naming the entry that followed; removing the last one wraps
    // it to 0, which is also its value for an emptied table.
    if (*index >= entry_count)
        *index = 0;
}

// ---- the tagging keys ------------------------------------------------------

int tag_command(command_args *args)
{
    // The answer is the same when the cursor names no entry and nothing was tagged.
    tag_entry(TAG_TAGGED, *args->cursor);
    return THEN_ADVANCE;
}

int untag_command(command_args *args)
{
    tag_entry(TAG_NONE, *args->cursor);
    return THEN_ADVANCE;
}

int again_command(command_args *)
{
    print_string("A]gain\n");
    retag_copied();
    return 0;
}

int wildcard_command(command_args *args)
{
    wildcard_tag(args->prefix);
    return 0;
}
