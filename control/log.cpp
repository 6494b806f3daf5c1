// L, and the reload of the catalogue that L and Z share: a new file
// specification checked while the old catalogue still stands, then
// loaded, sorted and announced by the status header.
#include <cstring>

#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"

void complete_spec(char *text, int size)
{
    size_t len = std::strlen(text);
    if (len == 1 && size > 2 && std::strchr(drive_letters, dos_upper((unsigned char)text[0]))) {
        text[1] = ':';
        text[2] = '\0';
        len = 2;
    }
    if (len == 2 && std::strchr(text, ':') && size > 5)
        std::memcpy(text + 2, "*.*", 4);
}

// A file specification without a '.' names a directory, and the load adds a
// backslash and "*.*" to it in place.  One that leaves no room for that is
// refused here, while the old catalogue still stands, rather than by the
// load after the catalogue has been given up.
static int spec_fits_buffer(const char *line)
{
    size_t len = std::strlen(line);
    if (std::strchr(line, '.'))
        return len < DOS_PATH_SIZE;
    size_t added = (len > 0 && line[len - 1] == '\\') ? 3 : 4;
    return len + added < DOS_PATH_SIZE;
}

void reload_catalogue(char *filespec)
{
    free_catalogue();
    if (load_catalogue(filespec)) {
        sort_catalogue();
        show_header(' ', menu_display);
    } else {
        entry_count = 0;
    }
}

int log_new_spec(char *filespec)
{
    char line[DOS_PATH_SIZE];

    print_string("L]og in drive and files -> ");
    read_line(line, DOS_PATH_SIZE);
    if (line[0] == '\0')
        return 0;
    complete_spec(line, DOS_PATH_SIZE);

    // An invalid file specification leaves the old catalogue as it is.
    parsed_spec *parsed = parse_spec(line);
    if (parsed == nullptr)
        return 0;
    release_spec(parsed);
    if (!spec_fits_buffer(line))
        return 0;

    std::memcpy(filespec, line, std::strlen(line) + 1);
    reload_catalogue(filespec);
    return 1;
}

int log_command(command_args *args)
{
    return log_new_spec(args->filespec) ? THEN_NEW_CATALOGUE : 0;
}

// Z: when the catalogued drive's directory changed, the catalogue is read
// again from the same specification.  A load that fails leaves it empty.
int change_dir_command(command_args *args)
{
    if (!change_directory(args->filespec))
        return 0;
    reload_catalogue(args->filespec);
    return THEN_NEW_CATALOGUE;
}
