// The host's name mapping on arbitrary host names and directory contents.
// The input is a list of steps over two directories (drives A and B): make
// a host entry with a given name, remove one, read a directory again, or
// through the DOS services copy an entry under its own name into the other
// directory, create a file or rename an entry to a DOS name the other
// directory gave.  After every read: each DOS name is printable ASCII in
// 8.3 form, no two entries of a directory share one, a host name keeps
// the DOS name it was given there, a DOS name never passes to another
// entry, over the whole run no alias stands for two host names, and no DOS
// name stands for two host names that differ beyond case.  No create,
// copy or rename makes or reaches a hidden name, and a copy under its own
// name lands on its source's Linux name.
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

#include "dosio/dos.h"
#include "dosio/dos_chars.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_settings.h"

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
// Every DOS name of the run, exact ones too, and a host name it stood for.
static std::map<std::string, std::string> run_owner;

static std::string folded(const std::string &host)
{
    std::string out = host;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return out;
}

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
        auto r = run_owner.find(dos);
        if (r != run_owner.end() && folded(r->second) != folded(host))
            std::abort();                       // one DOS name, two host names
        run_owner[dos] = host;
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
    char letter;
    char path[80];
    int fd;
    name_dir *names;
    std::map<std::string, std::string> given, owner;
    std::string made[64];
    int nmade;
};

// The DOS name and host name of the k-th entry the last read listed, or
// 0 when it listed none.
static int pick(fuzz_dir &f, unsigned k, char dos[13], std::string *host)
{
    int count = names_count(f.names);
    int listed = 0;
    for (int id = 0; id < count; id++)
        listed += names_listed(f.names, id);
    if (listed == 0)
        return 0;
    k %= (unsigned)listed;
    for (int id = 0; id < count; id++) {
        if (!names_listed(f.names, id) || k-- != 0)
            continue;
        names_dos(f.names, id, dos);
        *host = names_host(f.names, id);
        return 1;
    }
    return 0;
}

// The host name dos designates in f now ("" for none), read again first.
static std::string designated(fuzz_dir &f, const char *dos)
{
    int present = 0;
    int id = names_lookup(f.names, f.fd, dos, &present);
    return id >= 0 && present ? names_host(f.names, id) : "";
}

static std::string dos_path(const fuzz_dir &f, const char *dos)
{
    return std::string(1, f.letter) + ":\\" + dos;
}

// Copies from's entry k under its own DOS name into to, as the copy
// engine does.
static void copy_own_name(fuzz_dir &from, fuzz_dir &to, unsigned k)
{
    char dos[13];
    std::string host;
    if (!pick(from, k, dos, &host) || is_device_name(dos))
        return;
    std::string there = designated(to, dos);
    int known = names_by_dos(to.names, dos) >= 0;
    int in = dos_open(dos_path(from, dos).c_str(), 0);
    if (in < 0)
        return;
    char temp[96];
    std::string target = dos_path(to, dos);
    int out = dos_create_temp(target.c_str(), temp, sizeof temp);
    int placed = -1;
    if (out >= 0) {
        dos_copy_source(in, out, 0);
        dos_close(out);
        placed = dos_replace(temp, target.c_str());
        if (placed < 0)
            dos_delete(temp);
    }
    dos_close(in);
    if (placed < 0)
        return;
    std::string now = designated(to, dos);
    if (host[0] == '.' || there[0] == '.' || now.empty() || now[0] == '.')
        std::abort();                           // a hidden name reached
    if (folded(now) != folded(host) || (!known && now != host))
        std::abort();                           // not the source's name
    if (to.nmade < 64)
        to.made[to.nmade++] = now;
}

// Makes dos in f by a create, or by renaming f's entry k to it.
static void make_through(fuzz_dir &f, const char *dos, int rename, unsigned k)
{
    if (is_device_name(dos))
        return;
    std::string there = designated(f, dos);
    std::string target = dos_path(f, dos);
    int r;
    if (rename) {
        char old_dos[13];
        std::string old_host;
        if (!pick(f, k, old_dos, &old_host))
            return;
        r = dos_rename(dos_path(f, old_dos).c_str(), target.c_str());
        if (r == 0 && old_host[0] == '.')
            std::abort();                       // a hidden name moved
    } else {
        r = dos_create(target.c_str(), 0);
        if (r >= 0)
            dos_close(r);
    }
    if (r < 0)
        return;
    std::string now = designated(f, dos);
    if (there[0] == '.' || now.empty() || now[0] == '.')
        std::abort();                           // a hidden name reached or made
    if (f.nmade < 64)
        f.made[f.nmade++] = now;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char path[64];
    if (!path[0]) {
        std::strncpy(path, "/tmp/quelm-fuzz-names-XXXXXX", sizeof path - 1);
        if (!mkdtemp(path))
            std::abort();
    }
    char drives[200];
    std::snprintf(drives, sizeof drives, "A=%s/a;B=%s/b", path, path);
    std::string printer = std::string(path) + "/printer";
    for (char d : {'a', 'b'})
        mkdir((std::string(path) + "/" + d).c_str(), 0755);
    char error[512];
    if (!host_configure(drives, printer.c_str(), nullptr, nullptr, error, sizeof error))
        std::abort();
    names_forget_all();
    alias_owner.clear();
    run_owner.clear();
    static fuzz_dir dirs[2];
    for (int d = 0; d < 2; d++) {
        fuzz_dir &f = dirs[d];
        f.letter = (char)('A' + d);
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
        int op = data[i] % 8;
        int which = (data[i++] >> 3) & 1;
        fuzz_dir &f = dirs[which];
        fuzz_dir &other = dirs[1 - which];
        unsigned k = i < size ? data[i++] : 0;
        if (op >= 4) {
            char dos[13];
            std::string host;
            if (op == 4)
                copy_own_name(other, f, k);
            else if (pick(other, k, dos, &host))
                make_through(f, dos, op == 6, k >> 4);
            continue;
        }
        if (op == 0 || op == 1) {                 // make an entry
            size_t len = k % 24 + 1;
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
            int m = (int)(k % (unsigned)f.nmade);
            unlinkat(f.fd, f.made[m].c_str(), 0);
            f.made[m] = f.made[--f.nmade];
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
