// Catalogue records placed straight into entry_table, made the way the
// catalogue load makes them, for tests that start from a known catalogue
// without loading one; and the tag totals counted from the records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "dosio/dos.h"
#include "entries/entries.h"

namespace support {

// The padded form of a plain 8.3 name: FOO.C -> "FOO     .C  ".
inline std::string padded(const std::string &name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + "." + ext;
}

// A record appended to entry_table: archive attribute, the K size rounded
// up as the catalogue load rounds it.  Null, and a failed test, when the
// heap has no room for it.
inline file_entry *add_record(const char *padded_name, int64_t size,
                              uint16_t date = 0x5A21, uint16_t time = 0x6000,
                              char tag = TAG_NONE)
{
    file_entry *e = (file_entry *)dos_allocate(sizeof(file_entry));
    if (e == nullptr) {
        ADD_FAILURE() << "no heap left for the record of " << padded_name;
        return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    std::snprintf(e->name, sizeof e->name, "%s", padded_name);
    e->size = size;
    e->size_k = size_in_k(size);
    e->date = date;
    e->time = time;
    e->tag = tag;
    e->attributes = 0x20;
    entry_table[entry_count++] = e;
    return e;
}

// The name of slot i without its padding blanks: "FOO     .C  " -> "FOO.C".
inline std::string name_at(int i)
{
    char name[PADDED_NAME_SIZE];
    std::memcpy(name, entry_table[i]->name, PADDED_NAME_SIZE);
    name[PADDED_NAME_SIZE - 1] = '\0';
    strip_blanks(name);
    return name;
}

// The stripped names of the catalogue in slot order, one blank between.
inline std::string names_in_order(void)
{
    std::string out;
    for (int i = 0; i < entry_count; i++)
        out += (out.empty() ? "" : " ") + name_at(i);
    return out;
}

// The totals the tag marks add up to, counted from the records.
inline int64_t sum_tagged_bytes(void)
{
    int64_t sum = 0;
    for (int i = 0; i < entry_count; i++)
        if (entry_table[i]->tag == TAG_TAGGED)
            sum += entry_table[i]->size;
    return sum;
}

inline int64_t sum_tagged_k(void)
{
    int64_t sum = 0;
    for (int i = 0; i < entry_count; i++)
        if (entry_table[i]->tag == TAG_TAGGED)
            sum += entry_table[i]->size_k;
    return sum;
}

}  // namespace support
