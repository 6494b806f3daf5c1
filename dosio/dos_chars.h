// The character rules of DOS names, for the program and the host alike:
// the ASCII case fold (DOS changes a to z only; other bytes stand), the
// characters an 8.3 name may hold, and the device names.
#pragma once

#include <cstring>

inline int dos_upper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

inline int dos_lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// A character of an 8.3 name: A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
// A table made at compile time: the names of a large directory are all
// tested character by character.
struct dos_name_table {
    unsigned char ok[256];
    constexpr dos_name_table() : ok()
    {
        for (int c = 'A'; c <= 'Z'; c++)
            ok[c] = 1;
        for (int c = '0'; c <= '9'; c++)
            ok[c] = 1;
        for (const char *p = "!#$%&'()-@^_`{}~"; *p; p++)
            ok[(unsigned char)*p] = 1;
    }
};

inline constexpr dos_name_table dos_name_chars{};

inline int dos_name_char(int c)
{
    return c >= 0 && c < 256 && dos_name_chars.ok[c];
}

// A '*' or '?' anywhere: a pattern, which names no one file to write.
inline int has_wildcard(const char *name)
{
    return std::strchr(name, '*') != nullptr || std::strchr(name, '?') != nullptr;
}

// NUL, PRN or LPT1, with any extension, as the last part of a name or
// path: the DOS devices, which are no files.
inline int is_device_name(const char *name)
{
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    size_t n = std::strcspn(base, ".");
    return (n == 3 && (std::strncmp(base, "NUL", 3) == 0 ||
                       std::strncmp(base, "PRN", 3) == 0)) ||
           (n == 4 && std::strncmp(base, "LPT1", 4) == 0);
}
