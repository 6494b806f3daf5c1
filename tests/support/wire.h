// The bytes the two console output paths put on the wire, and the echo of
// a line typed at read_line, for tests that compare console and printer
// streams byte for byte.
#pragma once

#include <string>

namespace wire {

// What print_string puts on the wire for text: every LF followed by CR.
inline std::string lfcr(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += '\r';
    }
    return out;
}

// What print_char puts on the wire for a newline.
inline const std::string crlf = "\r\n";

// A line typed for read_line: DOS echoes it, Enter shows as CR, and
// read_line moves to a new line with CR LF.
inline std::string typed(const std::string &text)
{
    return text + "\r\r\n";
}

}  // namespace wire
