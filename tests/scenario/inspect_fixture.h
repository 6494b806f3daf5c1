// A small catalogue on the fake DOS for the CRC, viewer and hex dump
// scenarios: files on drive C's root, records made the way the catalogue
// makes them, and the two line-end forms of the output layer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "inspect/inspect.h"
#include "support/params.h"
#include "support/records.h"
#include "support/wire.h"

using wire::crlf;
using wire::lfcr;

// The openings of the two displays, as they reach the console: the
// command's echo with its line end, then the hint (the viewer adds an
// empty line after it).
inline std::string view_opening(bool paging = false)
{
    return std::string("V]iew") + (paging ? " with paging" : "") + crlf +
           lfcr("\nUse <CR> or <ESC> to abort, any other key to pause/continue\n\n");
}

inline std::string dump_opening(bool paging = false)
{
    return std::string("H]ex dump") + (paging ? " with paging" : "") + crlf +
           lfcr("\nUse <CR> or <ESC> to abort, any other key to pause/continue\n");
}

// The hex dump's column header as it reaches the console.
inline std::string dump_header()
{
    return lfcr(" Addr  0- 1- 2- 3- 4- 5- 6- 7- 8- 9- A- B- C- D- E- F-"
                "   <<<ASCII DUMP>>>\n");
}

class InspectTest : public ::testing::Test {
protected:
    void SetUp() override { make_machine(); }
    void TearDown() override { drop_catalogue(); }

    // Drive C with the program in its root, an empty catalogue, the
    // printer off and ctrl/Z processing on.
    static void make_machine(void)
    {
        fake_reset();
        fake_add_drive('C');
        std::memcpy(current_path, "C:\\", 4);
        std::memcpy(current_drive, "C:", 3);
        entry_count = 0;
        printer_armed = 0;
        printer_echo = 0;
        ctrlz_processing = 1;
    }

    static void drop_catalogue(void)
    {
        free_catalogue();
        entry_count = 0;
    }

    // name is the DOS name without blanks, 8 + 3 characters so that the
    // padded name holds no blank; the record gets the data's size unless
    // size says otherwise.
    int add(const char *name, const std::string &data, char tag = TAG_NONE,
            long size = -1, bool make_file = true)
    {
        if (make_file)
            fake_add_file((std::string("C:\\") + name).c_str(), data);
        int64_t record_size = size < 0 ? (int64_t)data.size() : (int64_t)size;
        support::add_record(support::padded(name).c_str(), record_size, 0x5A21, 0x6000, tag);
        return entry_count - 1;
    }

    // Runs the display command on a file of data with ctrl/C seen at the
    // key poll after the given byte; answers the exit code.
    int broken(void (*command)(int, char), char prefix, const std::string &data,
               int after_byte)
    {
        int index = add("SHOWFILE.TXT", data);
        fake_clear_output();
        fake_type_after_polls(after_byte - 1, "\x03");
        return fake_call([&] { command(index, prefix); });
    }

    // Runs program code that may wait for keys; true when it came back
    // normally (not through the end of the key script).
    static bool run(const std::function<void()> &code)
    {
        return fake_call(code) == -1;
    }

    // The entry line exactly as show_entry prints it.
    static std::string entry_line(int index)
    {
        std::string before = fake_console();
        show_entry(index);
        std::string line = fake_console().substr(before.size());
        return line;
    }

    // Nothing left open or held after a command.
    void expect_clean(int blocks_before)
    {
        EXPECT_EQ(fake_open_handles(), 0);
        EXPECT_EQ(fake_blocks_in_use(), blocks_before);
    }
};

// Bytes that may reach the console as control characters: everything the
// viewer and the hex dump show is printable ASCII apart from these.
inline bool only_safe_controls(const std::string &text, std::string *bad)
{
    for (unsigned char c : text) {
        bool ok = (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' ||
                  c == '\t' || c == '\b' || c == '\a' || c == '\f';
        if (!ok) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", c);
            *bad = hex;
            return false;
        }
    }
    return true;
}
