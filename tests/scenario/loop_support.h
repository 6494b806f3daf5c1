// Helpers shared by the command loop, header, menu, entry line and tag
// scenarios: a fresh fake machine with drive C:, records placed straight
// into the catalogue, and the byte forms of the two output paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "control/control_test.h"
#include "support/machine.h"
#include "support/records.h"
#include "support/wire.h"

namespace control_test {

using support::add_record;
using support::sum_tagged_bytes;
using support::sum_tagged_k;
using wire::crlf;
using wire::lfcr;

// Drive C only, the program in its root.
inline void fresh_machine(void)
{
    support::fresh_machine_on_c("C:\\", "ABC");
}

// The entry line of slot i as the user sees it: number, drive, padded name,
// date, K size and tag mark.
inline std::string line_of(int i, const char *date_text)
{
    const file_entry *e = entry_table[i];
    char buf[96];
    std::snprintf(buf, sizeof buf, "%3d. C:%s %s %5lldK%c:", i + 1, e->name,
                  date_text, (long long)e->size_k, e->tag);
    return buf;
}

// The prompt after entry i: its line and "[ ]" with the cursor inside.
inline std::string prompt_at(int i, const char *date_text = "01-Jan-2025")
{
    return line_of(i, date_text) + "[ ]\b\b";
}

inline const std::string no_files_prompt = "No files. [ ]\b\b";
inline const std::string menu_prompt = "    Settings menu command:[ ]\b\b";

// The echo of X, and the banners a change of direction prints.
inline const std::string exit_echo = lfcr("X] eXit\n");
inline const std::string backwards = lfcr("     -------------Backwards------------\n");
inline const std::string forewards = lfcr("     -------------Forewards------------\n");

// Runs the command loop on the keys given; the keys reach the program only
// when it waits for one, so the long outputs' key polls see none.  Answers
// -1 after X, or the exit code (130 when the keys ran out).
inline int run_loop(const std::string &keys)
{
    fake_type_on_wait(keys);
    return fake_call([] { command_loop(file_spec); });
}

// The console of one command loop session on these keys, which end it as
// expected (-1: by X).
inline std::string loop_session(const std::string &keys, int expected_result = -1)
{
    fake_clear_output();
    EXPECT_EQ(run_loop(keys), expected_result);
    return fake_console();
}

}  // namespace control_test
