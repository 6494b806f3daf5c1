// The host's name mapping on arbitrary host names and directory contents.
// The input is a list of steps: make a host entry with a given name, remove
// one, or read the directory again.  After every read: each DOS name is
// printable ASCII in 8.3 form, no two entries share one, a host name keeps
// the DOS name it was given, and a DOS name never passes to another entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "dosio/host/host_internal.h"

static int valid_dos_name(const char *dos)
{
    size_t n = std::strlen(dos);
    if (n == 0 || n > 12)
        return 0;
    const char *dot = std::strchr(dos, '.');
    size_t base = dot ? (size_t)(dot - dos) : n;
    if (base == 0 || base > 8 || (dot && (n - base - 1 > 3 || std::strchr(dot + 1, '.'))))
        return 0;
    for (const char *p = dos; *p; p++)
        if (*p <= 0x20 || *p >= 0x7F || (*p >= 'a' && *p <= 'z'))
            return 0;
    return 1;
}

static void check(name_dir *dir, std::map<std::string, std::string> &given,
                  std::map<std::string, std::string> &owner)
{
    const name_record **records = nullptr;
    int count = names_sorted(dir, &records);
    std::map<std::string, int> seen;
    for (int i = 0; i < count; i++) {
        const name_record *r = records[i];
        if (!valid_dos_name(r->dos))
            std::abort();
        if (r->seen == names_generation(dir) && seen[r->dos]++)
            std::abort();                       // two present entries, one name
        auto g = given.find(r->host);
        if (g != given.end() && g->second != r->dos)
            std::abort();                       // a name changed
        given[r->host] = r->dos;
        auto o = owner.find(r->dos);
        if (o != owner.end() && o->second != r->host)
            std::abort();                       // a name passed to another entry
        owner[r->dos] = r->host;
    }
    std::free(records);
}

static void clear_dir(const char *path)
{
    DIR *d = opendir(path);
    if (!d)
        return;
    int fd = dirfd(d);
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            unlinkat(fd, e->d_name, 0);
    closedir(d);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char path[64];
    if (!path[0]) {
        std::strncpy(path, "/tmp/quelm-fuzz-names-XXXXXX", sizeof path - 1);
        if (!mkdtemp(path))
            std::abort();
    }
    clear_dir(path);
    names_forget_all();
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        std::abort();
    name_dir *dir = names_for_dir(fd);
    if (!dir)
        std::abort();

    std::map<std::string, std::string> given, owner;
    std::string made[64];
    int nmade = 0;
    size_t i = 0;
    while (i < size) {
        int op = data[i++] % 4;
        if (op == 0 || op == 1) {                 // make an entry
            size_t len = i < size ? data[i++] % 24 + 1 : 1;
            std::string name;
            for (size_t k = 0; k < len && i < size; k++, i++)
                if (data[i] != '/' && data[i] != 0)
                    name += (char)data[i];
            if (name.empty() || name == "." || name == "..")
                continue;
            int f = openat(fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (f >= 0) {
                close(f);
                if (nmade < 64)
                    made[nmade++] = name;
            }
        } else if (op == 2 && nmade > 0) {         // remove one
            int k = i < size ? data[i++] % nmade : 0;
            unlinkat(fd, made[k].c_str(), 0);
            made[k] = made[--nmade];
        } else {                                    // read again
            names_refresh(dir, fd);
            check(dir, given, owner);
        }
    }
    names_refresh(dir, fd);
    check(dir, given, owner);
    close(fd);
    return 0;
}
