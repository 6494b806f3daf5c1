// The whole program on the fake DOS, driven by an arbitrary key stream
// (answers to every question included).  After every command, checked at
// the prompt the loop then waits at: the tag totals equal the sums over the
// tagged entries, the cursor is a valid index, and no file changed unless
// the command was one that changes files.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "entries/entries.h"
#include "fake/fake_dos.h"
#include "control/control_test.h"

static std::string snapshot;

// Every path with its bytes, date, time and attributes.
static std::string take_snapshot(void)
{
    std::string all = fake_listing();
    std::string out;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string path = all.substr(start, end - start);
        out += path;
        out += '|';
        if (fake_exists(path.c_str()) && path.back() != '\\') {
            out += fake_file_data(path.c_str());
            out += '|' + std::to_string(fake_file_date(path.c_str()));
            out += '|' + std::to_string(fake_file_time(path.c_str()));
            out += '|' + std::to_string(fake_file_attributes(path.c_str()));
        }
        out += '\n';
        start = end + 1;
    }
    return out;
}

static void check_after_key(void)
{
    int16_t cursor = loop_cursor;
    int64_t bytes = 0, k = 0;
    for (int i = 0; i < entry_count; i++) {
        if (entry_table[i]->tag == TAG_TAGGED) {
            bytes += entry_table[i]->size;
            k += entry_table[i]->size_k;
        }
    }
    if (bytes != tagged_bytes || k != tagged_k)
        std::abort();
    if (entry_count < 0 || entry_count > MAX_ENTRIES)
        std::abort();
    if (entry_count > 0 ? (cursor < 0 || cursor >= entry_count) : cursor != 0)
        std::abort();

    std::string now = take_snapshot();
    if (now != snapshot) {
        if (!std::strchr("cmpdero", last_command))
            std::abort();
        snapshot = now;
    }
}

static void make_machine(unsigned char shape)
{
    fake_reset();
    fake_add_drive('C');
    fake_add_drive('D');
    fake_set_free_clusters('C', 1000);
    fake_mkdir("C:\\SUB");
    fake_mkdir("D:\\BACK");
    fake_add_file("C:\\FOO.C", "int main;\r\n\x1a tail", 0x5A21, 0x6000);
    fake_add_file("C:\\BAR.TXT", std::string(300, 'x') + "\x0c\x1b[2J", 0x4021, 0x1000);
    fake_add_file("C:\\EMPTY", "", 0, 0);
    fake_add_file("C:\\RO.DAT", "read only", 0x5A22, 0x6001, 0x21);
    fake_add_file("C:\\SUB\\A.C", "sub file a", 0x5A23, 0x6002);
    fake_add_file("C:\\SUB\\B.H", std::string(2000, '\x81'), 0x5A24, 0x6003);
    fake_add_file("D:\\BACK\\FOO.C", "older copy", 0x3021, 0x1000);
    if (shape & 1)
        fake_set_current_dir('C', "SUB");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    make_machine(data[0]);
    snapshot = take_snapshot();
    fake_on_prompt(check_after_key);
    fake_type_ahead(std::string((const char *)data + 1, size - 1));
    static const char *const options[][2] = {
        {"", ""}, {"-d", ""}, {"--s", "SUB"}, {"-e", "*.C"},
    };
    const char *const *opt = options[(data[0] >> 1) & 3];
    const char *args[2];
    int count = 0;
    for (int i = 0; i < 2; i++)
        if (opt[i][0])
            args[count++] = opt[i];
    fake_run(args, count);
    fake_on_prompt(nullptr);
    return 0;
}
