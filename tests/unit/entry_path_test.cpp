// The DOS path of a catalogued file: a directory and a padded name, the
// blanks kept or removed, never past the path buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "support/machine.h"
#include "support/records.h"

TEST(EntryPath, BuildsAndBounds)
{
    const std::string dir66 = "C:\\" + std::string(62, 'D') + "\\";   // 66 characters
    const std::string dir68 = "C:\\" + std::string(64, 'D') + "\\";
    struct Case {
        const char *what;
        std::string directory;
        const char *padded;
        int blanks;
        int result;
        std::string path;
    } cases[] = {
        {"blanks kept", "C:\\SRC\\", "FOO     .C  ", KEEP_BLANKS, 1, "C:\\SRC\\FOO     .C  "},
        {"blanks removed", "C:\\SRC\\", "FOO     .C  ", REMOVE_BLANKS, 1, "C:\\SRC\\FOO.C"},
        {"no extension", "C:\\", "README  .   ", REMOVE_BLANKS, 1, "C:\\README."},
        {"the name alone", "", "FOO     .C  ", REMOVE_BLANKS, 1, "FOO.C"},
        {"a record without its NUL", "C:\\", "FOO     .C  XYZ", KEEP_BLANKS, 1, "C:\\FOO     .C  "},
        {"the longest directory", dir66, "ABCDEFGH.TXT", KEEP_BLANKS, 1, dir66 + "ABCDEFGH.TXT"},
        // The blanks are removed only once the whole path fits.
        {"too long with blanks", dir68, "A       .C  ", REMOVE_BLANKS, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char out[DOS_PATH_SIZE];
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(padded_path(out, c.directory.c_str(), c.padded, c.blanks), c.result);
        EXPECT_EQ(std::string(out), c.path);
    }
}

TEST(EntryPath, OfACatalogueSlot)
{
    support::fresh_machine_on_c("C:\\SRC\\", "ABC");
    support::add_record("FOO     .C  ", 10);
    char out[DOS_PATH_SIZE];
    EXPECT_EQ(entry_path(out, 0, REMOVE_BLANKS), 1);
    EXPECT_STREQ(out, "C:\\SRC\\FOO.C");
    EXPECT_EQ(entry_path(out, 0, KEEP_BLANKS), 1);
    EXPECT_STREQ(out, "C:\\SRC\\FOO     .C  ");
    // No such slot: nothing is read, and the path is empty.
    for (int index : {-1, 1, (int)MAX_ENTRIES}) {
        SCOPED_TRACE(index);
        std::memset(out, 'Z', sizeof out);
        EXPECT_EQ(entry_path(out, index, REMOVE_BLANKS), 0);
        EXPECT_STREQ(out, "");
    }
}
