// The files a process holds open in a directory without any entry there:
// a copy under way made without a name, or a file deleted while open.
// /proc shows each descriptor of one as "DIR/NAME (deleted)" ("DIR/#INODE"
// for a file that never had a name).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <string>

namespace support {

// Each such file of process pid (0: this one) in dir, by inode, with its
// permission bits.  Several descriptors of one file count once.
inline std::map<ino_t, mode_t> files_open_without_entry(pid_t pid,
                                                        const std::string &dir)
{
    std::map<ino_t, mode_t> found;
    std::string fds = pid ? "/proc/" + std::to_string(pid) + "/fd" : "/proc/self/fd";
    DIR *d = opendir(fds.c_str());
    if (!d)
        return found;
    const std::string head = dir + "/", tail = " (deleted)";
    while (struct dirent *e = readdir(d)) {
        std::string fd = fds + "/" + e->d_name;
        char target[4096];
        ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string t(target, (size_t)n);
        struct stat st;
        if (t.compare(0, head.size(), head) != 0 || t.size() < head.size() + tail.size() ||
            t.compare(t.size() - tail.size(), tail.size(), tail) != 0 ||
            t.find('/', head.size()) != std::string::npos || stat(fd.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_nlink != 0)
            continue;
        found[st.st_ino] = st.st_mode & 07777;
    }
    closedir(d);
    return found;
}

}  // namespace support
