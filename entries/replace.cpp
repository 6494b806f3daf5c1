// Writing a file under a name that may already hold one: the refusal of a
// wildcard name, the question before an old file is replaced, the new
// file made beside the old one and the one step that puts it in place.
// The copy engine (fileops/) and the list file (-O) both write this way,
// so an old file is never lost to a write that failed or was stopped.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"

static void report_open_error(const char *name)
{
    print_string("Error opening output file '");
    print_string(name);
    print_string("'\n\n");
}

int refuse_output(const char *name)
{
    report_open_error(name);
    return 1;
}

int refuse_wildcard_output(const char *name)
{
    if (!has_wildcard(name))
        return 0;
    report_open_error(name);
    return 1;
}

int refuse_hidden_output(const char *name)
{
    if (!is_hidden_file(name))
        return 0;
    report_open_error(name);
    return 1;
}

// A file that cannot be opened for reading may still exist (it may be
// write-only), so the directory is asked as well: the question must not be
// skipped just because the file could not be read.  A name that DOS says
// designates no file, or lies in no directory, no search finds either.
int output_exists(const char *name, int attributes, uint16_t *date,
                  uint16_t *time)
{
    int opened = has_wildcard(name) ? -1 : dos_open(name, 0);
    if (opened >= 0) {
        get_file_time(opened, date, time);
        close_file(opened);
        return 1;
    }
    if (opened == -DOS_ERR_FILE_NOT_FOUND || opened == -DOS_ERR_PATH_NOT_FOUND)
        return 0;
    dos_set_dta(&dta);
    if (dos_find_first(name, attributes) < 0)
        return 0;
    *date = dta.date;
    *time = dta.time;
    return 1;
}

// The copy's form names the old file's date, time and size; the size comes
// from the directory, and a search that finds nothing (a hidden file, say)
// shows 0.
static void describe_old_file(const char *name, uint16_t date, uint16_t time)
{
    print_string("\a\nOutput file ");
    print_padded(name, 18, ' ');
    print_string(" (");
    print_date(date);
    print_string(" ");
    print_time(time);
    dta.size = 0;
    (void)find_file(FIND_FIRST, name);
    print_string(" ");
    print_decimal_64(dta.size, 0, ' ');
    print_string(" bytes");
    print_string(") exists.\n");
}

int ask_to_replace(const char *name, int form, uint16_t date, uint16_t time)
{
    int answer;
    if (form == ASK_ABOUT_COPY) {
        describe_old_file(name, date, time);
        answer = ask_key("Delete (Y/N) --> ", "YNA");
    } else {
        print_string("\aOutput file '");
        print_string(name);
        answer = ask_key("' exists.  Delete (Y/N) --> ", "YN");
    }
    if (answer == 'Y')
        print_string("Yes\n");
    return answer;
}

// A destination that could not be replaced (read-only, say) is refused
// here, before a byte is written.
int start_replacement(replacement *r, const char *name)
{
    r->name = name;
    r->placed = 0;
    r->handle = create_temp_file(name, r->temp, (int)sizeof r->temp);
    if (r->handle < 0) {
        r->temp[0] = '\0';
        report_open_error(name);
        return -1;
    }
    return r->handle;
}

int place_replacement(replacement *r)
{
    if (replace_file(r->temp, r->name) < 0)
        return 0;
    r->placed = 1;
    return 1;
}

int drop_replacement(replacement *r)
{
    if (r->temp[0] == '\0' || r->placed)
        return 0;
    int result = delete_file(r->temp);
    r->temp[0] = '\0';
    return result;
}
