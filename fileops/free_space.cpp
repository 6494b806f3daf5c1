// F: the free space of a typed drive.  The figures are the drive's own;
// the catalogue's free_space is not touched.
#include "dosio/dos_chars.h"
#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/fileops.h"

void show_free_space(void)
{
    char path[DOS_PATH_SIZE];
    int verify = 0;

    if (!read_target_directory("F]ree space on drive ->", path, &verify))
        return;
    int letter = dos_upper((unsigned char)path[0]);
    int64_t bytes = -1;
    query_free_space(letter - 'A', &bytes);
    int64_t k = size_in_k(bytes);

    print_string("\nFree space on drive '");
    print_string(path);
    print_string("' is ");
    print_bytes_and_k(bytes, k);
    print_string("\n\n");
}

int free_space_command(command_args *)
{
    show_free_space();
    return 0;
}
