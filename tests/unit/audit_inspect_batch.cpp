// The batch of the viewer and the hex dump against the output layer it
// stands in for: the same mixture of characters, line ends and strings,
// long enough to fill the batch several times over, reaches the console and
// the echoing printer byte for byte as print_char and print_string would
// have written it.  (On the fake DOS every display poll empties the batch,
// so the displays themselves never fill it; this does.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dosio/dosio.h"
#include "fake/fake_dos.h"
#include "inspect/inspect_io.h"

namespace {

// One step of the mixture: a visible character, a line end in print_char's
// form, or a string with LFs in it.
void step(uint32_t r, bool batched)
{
    static const char *const strings[] = {
        " =", "\n\n", "   ", "[line]\nnext\n", "",
    };
    switch (r % 4) {
    case 0:
    case 1: {
        int c = 0x20 + (int)(r >> 8) % 0x5F;
        if (batched)
            batch_byte(c);
        else
            print_char(c);
        break;
    }
    case 2:
        if (batched)
            batch_char('\n');
        else
            print_char('\n');
        break;
    default: {
        const char *s = strings[(r >> 8) % 5];
        if (batched)
            batch_string(s);
        else
            print_string(s);
        break;
    }
    }
}

TEST(AuditInspectBatch, SameBytesAsTheOutputLayer)
{
    const bool echoes[] = {false, true};
    for (bool echo : echoes) {
        std::string console[2], printer[2];
        for (int batched = 0; batched < 2; batched++) {
            fake_reset();
            fake_add_drive('C');
            printer_echo = echo;
            uint32_t seed = 99;
            for (int i = 0; i < 20000; i++) {
                seed = seed * 1664525u + 1013904223u;
                step(seed >> 4, batched);
            }
            batch_flush();
            EXPECT_EQ(batch_length, 0);
            console[batched] = fake_console();
            printer[batched] = fake_printer();
            printer_echo = 0;
        }
        ASSERT_GT(console[0].size(), 3u * BATCH_SIZE);
        EXPECT_TRUE(console[1] == console[0]) << "printer echo " << echo;
        EXPECT_TRUE(printer[1] == printer[0]) << "printer echo " << echo;
        EXPECT_EQ(printer[0].empty(), !echo);
    }
}

TEST(AuditInspectBatch, FormFeedAndPromptComeAfterTheTextSoFar)
{
    fake_reset();
    fake_add_drive('C');
    fake_type_on_wait("k");
    printer_echo = 1;
    batch_string("ab\n");
    batch_form_feed();
    EXPECT_EQ(fake_printer(), "ab\n\r\f");
    printer_echo = 0;
    batch_byte('c');
    ASSERT_EQ(fake_call([] { batch_more_prompt(); }), -1);
    EXPECT_EQ(fake_console(), "ab\n\rc[More]\r      \r");
    EXPECT_EQ(fake_keys_left(), 0u);
}

}  // namespace
