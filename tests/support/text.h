// Small text and file helpers shared by the test levels: how often a piece
// occurs in captured output, and a host file read whole.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace support {

// Occurrences of piece in text, overlapping ones included.
inline size_t count_of(const std::string &text, const std::string &piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

// Every byte of the host file at path into *data; false when it cannot be
// opened (*data is then empty).
inline bool read_whole_file(const std::string &path, std::string *data)
{
    data->clear();
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data->append(buffer, (size_t)n);
    close(fd);
    return true;
}

}  // namespace support
