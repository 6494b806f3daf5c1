// What a person reads on the console when the printer is not there: the
// complaint stands on a line of its own and the line it broke into goes on
// whole after it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_rig.h"
#include "support/text.h"

namespace {

using namespace e2e;
using std::string;

TEST(PersonPrinter, NotReadyStandsOnItsOwnLineAndTheBrokenLineGoesOn)
{
    struct Case {
        const char *keys;
        const char *whole;     // how the broken line reads after it
    };
    const Case cases[] = {
        // The header's banner: its first printed bytes open the sink.
        {"@?x", "\t\t\t    QUELM version 2.14\n\r"},
        // An entry line of a printed list, a viewed line, a dump line.
        {"t@-qx", "  1. C:A       .TXT "},
        {"@vx", "abc\r\n"},
        {"@hx", "00100: 61 62 63 0D 0A "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        temp_tree tree;
        tree.add_file("a.txt", "abc\r\n");
        run_options o;
        o.env = {"QUELM_PRINTER=" + tree.base() + "/no/such/dir/prn"};
        o.keys = c.keys;
        run_result r = run_quelm(tree, o);
        EXPECT_EQ(r.exit_code, 0) << visible(r.out);
        size_t at = r.out.find("Printer not ready\n\r");
        ASSERT_NE(at, string::npos) << visible(r.out);
        ASSERT_GT(at, 0u);
        EXPECT_EQ(r.out[at - 1], '\r') << visible(r.out);
        EXPECT_EQ(r.out.compare(at + 19, string(c.whole).size(), c.whole), 0)
            << visible(r.out);
    }
}

}  // namespace
