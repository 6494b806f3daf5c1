// Shared helpers of the navigation and list scenarios: the program started
// on the fake DOS up to its first key read, and the expected bytes of
// console output.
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
#include "support/params.h"
#include "support/records.h"
#include "support/wire.h"

namespace nav_support {

// The program started on the file specification, as a user would start
// it: start-up's own settings, drives, current directory, load and sort,
// then the header and the command loop, which ends at its first key read
// since no key is typed.  The state is what the loop then works on; the
// start-up output is cleared.  Answers 1 when start-up reached the command
// loop (so the catalogue was loaded), else 0.
inline int boot(const char *filespec = "*.*")
{
    EXPECT_EQ(0u, fake_keys_left()) << "keys typed before start-up";
    const char *const args[] = {filespec};
    int code = fake_run(args, 1);
    EXPECT_EQ(130, code) << "start-up ended before the command loop";
    fake_clear_output();
    return code == 130 ? 1 : 0;
}

using wire::lfcr;
using wire::typed;

// The entry line of an entry as the catalogue holds it, with its date as
// the user reads it (fake_add_file's 0x5A21 unless the test gave another).
inline std::string entry_line(int index, const char *date_text = "01-Jan-2025")
{
    const file_entry *e = entry_table[index];
    char line[80];
    std::snprintf(line, sizeof line, "%3d. %s%.12s %s %5lldK%c:", index + 1,
                  current_drive, e->name, date_text, (long long)e->size_k, e->tag);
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
