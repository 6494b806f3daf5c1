// The host name a DOS name reaches when the program creates, replaces or
// renames to it: the entry it designates, or a new host name that keeps
// what it can of the Linux name it is made from.  A name the program makes
// never lands on an entry that holds another name, nor on a hidden one.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "dosio/dos.h"
#include "dosio/dos_chars.h"
#include "dosio/host/files_internal.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"

// host's own exact name is dos.
static int exact_name_is(const char *host, const char *dos)
{
    char exact[13];
    return exact_dos_name(host, exact) && strcmp(exact, dos) == 0;
}

// The length of the name part of a DOS name.
static size_t name_part_length(const char *dos)
{
    const char *dot = strchr(dos, '.');
    return dot ? (size_t)(dot - dos) : strlen(dos);
}

// length characters of text into out, as they are or in lower case.
static void part_in_case(const char *text, size_t length, int as_is,
                         char *out, size_t size)
{
    size_t n = 0;
    for (; n < length && n + 1 < size; n++)
        out[n] = as_is ? text[n] : (char)dos_lower((unsigned char)text[n]);
    out[n] = '\0';
}

// The host name that a rename, or a copy to a new name, makes through dos
// from the file from: the parts of its Linux name that the new DOS name
// keeps (the stem when the name part stays, the extension when the
// extension does), and for a part that changes the new DOS name's, in
// lower case, or in upper case when the old host name has no lower-case
// letter, as a user who writes names in capitals would want.  0, or -error
// when the name does not fit.
static int kept_parts(const name_source *from, const char *dos, char *host,
                      size_t host_size)
{
    const char *old_host = from->host;
    const char *host_dot = strrchr(old_host, '.');
    if (host_dot == old_host)
        host_dot = nullptr;          // a leading '.' starts no extension
    size_t stem_length = host_dot ? (size_t)(host_dot - old_host)
                                  : strlen(old_host);
    size_t old_part = name_part_length(from->dos);
    size_t new_part = name_part_length(dos);
    int upper = 1;
    for (const char *p = old_host; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            upper = 0;
    char stem[256];
    char extension[256];
    if (old_part == new_part && memcmp(from->dos, dos, new_part) == 0)
        part_in_case(old_host, stem_length, 1, stem, sizeof stem);
    else
        part_in_case(dos, new_part, upper, stem, sizeof stem);
    if (strcmp(from->dos + old_part, dos + new_part) == 0)
        snprintf(extension, sizeof extension, "%s", host_dot ? host_dot : "");
    else
        part_in_case(dos + new_part, strlen(dos + new_part), upper, extension,
                     sizeof extension);
    int n = snprintf(host, host_size, "%s%s", stem, extension);
    return n > 0 && (size_t)n < host_size ? 0 : -DOS_ERR_ACCESS_DENIED;
}

// The host name a DOS name that designates no entry makes, so that Linux
// names survive: an alias of the run makes the host name it was made for;
// a copy under its source's DOS name makes the source's host name; a copy
// to a new name or a rename keeps what it can of the source's; an exact
// name of the run makes the spelling first given it; anything else is
// made in lower case.  One DOS name stands for one host name in the whole
// run, so a kept name that is not the letters of an exact name the run
// has given yields to that name's spelling.  0 or -error.
static int new_host_name(const char *dos, const name_source *from,
                         char *host, size_t host_size)
{
    const char *made_for = names_alias_host(dos);
    const char *seen = names_exact_host(dos);
    if (made_for) {
        snprintf(host, host_size, "%s", made_for);
    } else if (from && strcmp(dos, from->dos) == 0) {
        snprintf(host, host_size, "%s", from->host);
    } else if (from) {
        int r = kept_parts(from, dos, host, host_size);
        if (r < 0)
            return r;
    }
    if ((!made_for && !from) ||
        (from && !made_for && seen && !exact_name_is(host, dos))) {
        if (seen)
            snprintf(host, host_size, "%s", seen);
        else
            host_name_for(dos, host, host_size);
    }
    return 0;
}

// The host name that DOS name dos reaches in dir when the program creates
// it, replaces it or renames to it; from is the file the new one is made
// from, or nullptr.  An entry it designates is the one meant; a name it
// designates no longer comes back as itself; any other name is made as
// new_host_name says.  Never a host entry that holds another DOS name, an
// entry reached through an alias made for another host name, or a hidden
// host name: DOS never creates over a hidden file, and the dot files of a
// Linux user are not the program's to write.  *state: 1 the entry exists,
// 0 it is known but gone, -1 a new pairing to note.  0 or -error.
int target_host(name_dir *dir, int dirfd, const char *dos,
                       const name_source *from, char *host, size_t host_size,
                       int *state)
{
    int present = 0;
    int id = names_lookup(dir, dirfd, dos, &present);
    const char *made_for = names_alias_host(dos);
    if (id >= 0) {
        if (made_for && strcmp(made_for, names_host(dir, id)) != 0)
            return -DOS_ERR_ACCESS_DENIED;
        snprintf(host, host_size, "%s", names_host(dir, id));
        *state = present;
        return host[0] == '.' ? -DOS_ERR_ACCESS_DENIED : 0;
    }
    int r = new_host_name(dos, from, host, host_size);
    if (r < 0)
        return r;
    if (host[0] == '.' || names_by_host(dir, host) >= 0)
        return -DOS_ERR_ACCESS_DENIED;
    *state = -1;
    return 0;
}

// The checks of a create, without touching anything: the host name that
// dos reaches in dir, which must be a regular file the user may replace
// when it exists.  0 or -error.
int replaceable(name_dir *dir, int dirfd, const char *dos,
                       const name_source *from, char *host, size_t host_size,
                       int *state)
{
    int r = target_host(dir, dirfd, dos, from, host, host_size, state);
    if (r < 0 || *state != 1)
        return r;
    host_entry_info info;
    if (!host_entry_info_of(dirfd, host, &info) ||
        !(info.attributes & DOS_ATTR_ARCHIVE) ||
        (info.attributes & DOS_ATTR_READ_ONLY))
        return -DOS_ERR_ACCESS_DENIED;
    return 0;
}
