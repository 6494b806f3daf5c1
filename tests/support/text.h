// Small text and file helpers shared by the test levels: how often a piece
// occurs in captured output, distinct test bytes, and host files read and
// written whole.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

// Distinct bytes of a given length, so that a misplaced block shows; the
// same length and seed give the same bytes.
inline std::string pattern_bytes(size_t length, unsigned seed = 1)
{
    std::string data(length, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; i++) {
        x = x * 1103515245u + 12345u;
        data[i] = (char)(x >> 16);
    }
    return data;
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

// data as the whole of the host file at path, made (0644) or emptied
// first; false when it cannot be made or written whole.
inline bool write_whole_file(const std::string &path, const std::string &data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += (size_t)n;
    }
    close(fd);
    return true;
}

}  // namespace support
