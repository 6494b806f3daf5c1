// Silent file helpers over the DOS services: they answer -1 for every
// failure, and the caller prints its own message.
#include <cstring>

#include "dosio/dos_chars.h"
#include "dosio/dosio.h"

// A 'w' or 'W' anywhere in mode creates the file, emptying an old one; any other mode opens it for
// reading.
int open_file(const char *name, const char *mode)
{
    if (has_wildcard(name))
        return -1;
    int handle;
    if (std::strchr(mode, 'w') || std::strchr(mode, 'W'))
        handle = dos_create(name, 0);
    else
        handle = dos_open(name, 0);
    return handle < 0 ? -1 : handle;
}

int create_temp_file(const char *name, char *temp, int size)
{
    if (has_wildcard(name))
        return -1;
    int handle = dos_create_temp(name, temp, (size_t)size);
    return handle < 0 ? -1 : handle;
}

int replace_file(const char *temp, const char *name)
{
    return dos_replace(temp, name) < 0 ? -1 : 0;
}

int is_hidden_file(const char *name)
{
    // A search block of its own: whoever searches next sets theirs.
    static dos_find_data found;
    if (std::strchr(name, '*') || std::strchr(name, '?'))
        return 0;
    dos_set_dta(&found);
    // A search with the hidden attribute also finds ordinary files, so the attribute found must be
    // tested as well.
    return dos_find_first(name, DOS_ATTR_HIDDEN) == 0 &&
           (found.attribute & DOS_ATTR_HIDDEN) != 0;
}

int read_file(int handle, void *buffer, int count)
{
    int n = dos_read(handle, buffer, (unsigned)count);
    return n < 0 ? -1 : n;
}

int write_file(int handle, const void *buffer, int count)
{
    int n = dos_write(handle, buffer, (unsigned)count);
    // A short count, as on a full disk, is a failure here although some bytes were written.
    return n == count ? count : -1;
}

int close_file(int handle)
{
    return dos_close(handle) < 0 ? -1 : 0;
}

void get_file_time(int handle, uint16_t *date, uint16_t *time)
{
    *date = 0;
    *time = 0;
    // The service takes time before date, the reverse of this helper's order; its result is
    // dropped, so the zeros set above stand in when it fills nothing.
    dos_get_file_time(handle, time, date);
}

void set_file_time(int handle, uint16_t date, uint16_t time)
{
    dos_set_file_time(handle, time, date);
}

int commit_file(int handle)
{
    return dos_commit_file(handle) < 0 ? -1 : 0;
}

int delete_file(const char *name)
{
    return dos_delete(name) < 0 ? -1 : 0;
}

int rename_file(const char *old_name, const char *new_name)
{
    return dos_rename(old_name, new_name) < 0 ? -1 : 0;
}

// Letter, ':', '\', then the DOS path; a drive that cannot say gives its root.
void get_current_dir(int drive, char *buffer)
{
    char area[64];
    // Drive 3 gives 'A' + 3 - 1 = 'C'; 0, the default drive elsewhere, would give '@'.
    buffer[0] = (char)('A' + drive - 1);
    buffer[1] = ':';
    buffer[2] = '\\';
    buffer[3] = '\0';
    if (dos_get_current_dir(drive, area) < 0)
        return;
    // Bounds the text to 63 characters, so that prefix, path and NUL take at most 3 + 63 + 1 = 67
    // bytes of buffer.
    area[63] = '\0';
    size_t len = std::strlen(area);
    std::memcpy(buffer + 3, area, len + 1);
}

int get_dos_version(void)
{
    // Drops the minor version in AH: 1E03h (3.30) gives 3.
    int major = dos_get_version() & 0x7F;
    return major == 0 ? 1 : major;
}

int get_drive_count(void)
{
    // Selecting the drive that is already the default yields the count without changing drives.
    return dos_select_drive(dos_get_drive());
}
