// The host's name mapping on arbitrary host names and directory contents.
// The input is a list of steps over two directories: make a host entry with
// a given name, remove one, or read a directory again.  After every read:
// each DOS name is printable ASCII in 8.3 form, no two entries of a
// directory share one, a host name keeps the DOS name it was given there,
// a DOS name never passes to another entry, and over the whole run no
// alias stands for two host names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// Aliases made in this run, by DOS name: the one host name each stands for.
static std::map<std::string, std::string> alias_owner;

static void check(name_dir *dir, std::map<std::string, std::string> &given,
                  std::map<std::string, std::string> &owner)
{
    std::map<std::string, int> seen;
    int count = names_count(dir);
    for (int id = 0; id < count; id++) {
        char dos[13];
        names_dos(dir, id, dos);
        std::string host = names_host(dir, id);
        int listed = names_listed(dir, id);
        if (listed && !valid_dos_name(dos))
            std::abort();
        if (listed && seen[dos]++)
            std::abort();                       // two present entries, one name
        if (!listed)
            continue;
        auto g = given.find(host);
        if (g != given.end() && g->second != dos)
            std::abort();                       // a name changed
        given[host] = dos;
        auto o = owner.find(dos);
        if (o != owner.end() && o->second != host)
            std::abort();                       // a name passed to another entry
        owner[dos] = host;
        char exact[13];
        if (exact_dos_name(host.c_str(), exact) && std::strcmp(exact, dos) == 0)
            continue;                           // its own name, not an alias
        auto a = alias_owner.find(dos);
        if (a != alias_owner.end() && a->second != host)
            std::abort();                       // one alias, two host names
        alias_owner[dos] = host;
        const char *made_for = names_alias_host(dos);
        if (!made_for || host != made_for)
            std::abort();                       // the run forgot what it made
    }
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

struct fuzz_dir {
    char path[80];
    int fd;
    name_dir *names;
    std::map<std::string, std::string> given, owner;
    std::string made[64];
    int nmade;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char path[64];
    if (!path[0]) {
        std::strncpy(path, "/tmp/quelm-fuzz-names-XXXXXX", sizeof path - 1);
        if (!mkdtemp(path))
            std::abort();
    }
    names_forget_all();
    alias_owner.clear();
    static fuzz_dir dirs[2];
    for (int d = 0; d < 2; d++) {
        fuzz_dir &f = dirs[d];
        std::snprintf(f.path, sizeof f.path, "%s/%c", path, 'a' + d);
        mkdir(f.path, 0755);
        clear_dir(f.path);
        f.fd = open(f.path, O_RDONLY | O_DIRECTORY);
        if (f.fd < 0)
            std::abort();
        f.names = names_for_dir(f.fd);
        if (!f.names)
            std::abort();
        f.given.clear();
        f.owner.clear();
        f.nmade = 0;
    }

    size_t i = 0;
    while (i < size) {
        int op = data[i] % 4;
        fuzz_dir &f = dirs[(data[i++] >> 2) & 1];
        if (op == 0 || op == 1) {                 // make an entry
            size_t len = i < size ? data[i++] % 24 + 1 : 1;
            std::string name;
            for (size_t k = 0; k < len && i < size; k++, i++)
                if (data[i] != '/' && data[i] != 0)
                    name += (char)data[i];
            if (name.empty() || name == "." || name == "..")
                continue;
            int h = openat(f.fd, name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (h >= 0) {
                close(h);
                if (f.nmade < 64)
                    f.made[f.nmade++] = name;
            }
        } else if (op == 2 && f.nmade > 0) {       // remove one
            int k = i < size ? data[i++] % f.nmade : 0;
            unlinkat(f.fd, f.made[k].c_str(), 0);
            f.made[k] = f.made[--f.nmade];
        } else {                                    // read again
            names_refresh(f.names, f.fd);
            check(f.names, f.given, f.owner);
        }
    }
    for (fuzz_dir &f : dirs) {
        names_refresh(f.names, f.fd);
        check(f.names, f.given, f.owner);
        close(f.fd);
    }
    return 0;
}
