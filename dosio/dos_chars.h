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
inline int dos_name_char(int c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 1;
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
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
