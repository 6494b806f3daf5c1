// Shared helpers of the navigation and list scenarios: a start-up on the
// fake DOS without the command loop, and the expected bytes of console
// output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "support/records.h"
#include "support/wire.h"

namespace nav_support {

// What start-up does before the command loop: the drives, the default
// drive and its directory, the file specification, the first load and sort.
// Answers load_catalogue's result.
inline int boot(const char *filespec = "*.*")
{
    int loaded = -2;
    int rc = fake_call([&] {
        int count = get_drive_count();
        int n = 0;
        for (; n < count && n < 15; n++)
            drive_letters[n] = (char)('A' + n);
        drive_letters[n] = '\0';
        int drive = dos_get_drive();
        current_drive[0] = (char)('A' + drive);
        current_drive[1] = ':';
        current_drive[2] = '\0';
        std::memcpy(startup_drive, current_drive, sizeof startup_drive);
        get_current_dir(drive + 1, current_path);
        add_backslash(current_path);
        std::snprintf(file_spec, sizeof file_spec, "%s", filespec);
        loaded = load_catalogue(file_spec);
        if (loaded)
            sort_catalogue();
        tagged_bytes = 0;
        tagged_k = 0;
    });
    EXPECT_EQ(-1, rc);
    fake_clear_output();
    return loaded;
}

using wire::lfcr;
using wire::typed;

// The entry line of an entry as the catalogue holds it.
inline std::string entry_line(int index)
{
    static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr",
                                           "May", "Jun", "Jul", "Aug",
                                           "Sep", "Oct", "Nov", "Dec"};
    const file_entry *e = entry_table[index];
    int month = (e->date >> 5) & 15;
    char line[80];
    std::snprintf(line, sizeof line, "%3d. %s%.12s %02d-%s-%04d %5dK%c:",
                  index + 1, current_drive, e->name, e->date & 31,
                  months[month == 0 ? 0 : (month - 1) % 12],
                  (e->date >> 9) + 1980, (int)e->size_k, e->tag);
    return line;
}

inline int index_of(const char *stripped_name)
{
    for (int i = 0; i < entry_count; i++)
        if (support::name_at(i) == stripped_name)
            return i;
    return -1;
}

// The catalogue as stripped names in display order, one per line.
inline std::string catalogue_names(void)
{
    std::string out;
    for (int i = 0; i < entry_count; i++)
        out += support::name_at(i) + "\n";
    return out;
}

}  // namespace nav_support
