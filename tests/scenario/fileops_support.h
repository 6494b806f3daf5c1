// Helpers of the file operation scenarios: a fake machine with a catalogued
// directory C:\SRC and a destination C:\DST, files placed on the disk and
// in the catalogue together, and the byte forms of console output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "fileops/fileops.h"
#include "support/machine.h"
#include "support/records.h"
#include "support/text.h"
#include "support/wire.h"

namespace fileops_test {

using support::add_record;
using support::name_at;
using support::padded;
using support::pattern_bytes;
using support::sum_tagged_bytes;
using support::sum_tagged_k;
using wire::crlf;
using wire::lfcr;
using wire::typed;

// Text padded with blanks to width; longer text stays whole.
inline std::string pad(const std::string &text, size_t width)
{
    std::string out = text;
    if (out.size() < width)
        out.resize(width, ' ');
    return out;
}

// The progress line of one copy: both names in 22 columns, and the arrow
// on a line of its own when either is longer.
inline std::string progress(const std::string &src, const std::string &dst)
{
    std::string arrow = src.size() > 22 || dst.size() > 22 ? lfcr("\n     -> ") : " -> ";
    return "Copying " + pad(src, 22) + arrow + pad(dst, 22) + " : ";
}

inline const uint16_t source_date = 0x5A21;   // 01-Jan-2025
inline const uint16_t source_time = 0x6000;   // 12:00

// Drives C and D, the program in C:\SRC.
inline void fresh_machine(void)
{
    support::fresh_machine_on_c("C:\\SRC\\", "ABCD");
    fake_add_drive('D');
    fake_mkdir("C:\\SRC");
    fake_mkdir("C:\\DST");
    fake_set_current_dir('C', "SRC");
}

// A file in C:\SRC and its catalogue record, appended to entry_table.
inline file_entry *add_source(const std::string &name, const std::string &data,
                              char tag = TAG_NONE, uint16_t date = source_date,
                              uint16_t time = source_time)
{
    std::string path = "C:\\SRC\\" + name;
    fake_add_file(path.c_str(), data, date, time);
    file_entry *e = add_record(padded(name).c_str(), (int32_t)data.size(), date, time, tag);
    if (e != nullptr && tag == TAG_TAGGED) {
        tagged_bytes += e->size;
        tagged_k += e->size_k;
    }
    return e;
}

inline std::string catalogue_names(void)
{
    std::string out;
    for (int i = 0; i < entry_count; i++)
        out += name_at(i) + (entry_table[i]->tag == TAG_NONE ? "" : std::string(1, entry_table[i]->tag)) + " ";
    return out;
}

// Runs program code with keys typed when it waits for them; answers the
// code's int result.  The call must return normally.
inline int run(const std::function<int()> &code, const std::string &keys = "")
{
    if (!keys.empty())
        fake_type_on_wait(keys);
    fake_clear_output();
    int result = -99;
    int rc = fake_call([&] { result = code(); });
    EXPECT_EQ(-1, rc) << "the program ended";
    return result;
}

}  // namespace fileops_test
