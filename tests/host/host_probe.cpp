// A name looked up in a directory that has not been listed: the host names
// that could hold it are looked up one by one instead of the listing, and
// every answer must be the one the listing would have given, then and for
// the rest of the run.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dosio/host/host_test.h"
#include "host_fixture.h"

namespace {

// What the destination directory holds before the copy: host names, "/"
// at the end for a directory, "!" for a file without write bits.
struct probe_case {
    const char *what;
    std::vector<std::string> held;
    const char *source;          // the host name copied from drive C
    const char *destination;     // the DOS name copied to on drive D
    bool decided;                // the spellings answer, no listing is made
    const char *from = nullptr;  // the source's DOS name, if not the same
};

const probe_case cases[] = {
    {"free", {"other.txt"}, "foo.txt", "FOO.TXT", true},
    {"another case", {"Foo.Txt"}, "foo.txt", "FOO.TXT", true},
    {"upper case", {"FOO.TXT"}, "foo.txt", "FOO.TXT", true},
    {"no extension", {"Readme"}, "readme", "README", true},
    {"a trailing dot is no spelling", {"readme."}, "readme", "README", true},
    {"hidden", {".foo.txt"}, "foo.txt", "FOO.TXT", true},
    {"a directory", {"Foo.Txt/"}, "foo.txt", "FOO.TXT", true},
    {"read-only", {"foo.TXT!"}, "foo.txt", "FOO.TXT", true},
    {"twins", {"FOO.TXT", "foo.txt"}, "foo.txt", "FOO.TXT", false},
    {"twins and a third", {"FOO.TXT", "Foo.txt", "foo.txt"}, "Foo.txt", "FOO.TXT",
     false},
    {"an alias", {"longfilename.txt"}, "longfi~1.txt", "LONGFI~1.TXT", false},
    {"an alias of a hidden file", {".foo.txt"}, "foo~1.txt", "FOO~1.TXT", false},
    // A copy to a new name keeps the source's extension, making plan.text,
    // which the directory holds under an alias of its own.
    {"the name made is held", {"plan.text"}, "notes.text", "PLAN.TEX", true, "NOTES~1.TEX"},
    {"the name made is free", {"plan.tex_"}, "notes.text", "PLAN.TEX", true, "NOTES~1.TEX"},
};

class HostProbe : public HostDir {
protected:
    void TearDown() override
    {
        names_probe_always = 0;
        HostDir::TearDown();
    }

    // New c and d, and a new run: every name table forgotten.
    void fresh_drives(const probe_case &c)
    {
        ASSERT_TRUE(support::remove_tree(root));
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        make_dir("c");
        make_dir("d");
        make_file(std::string("c/") + c.source, "new bytes");
        for (std::string held : c.held) {
            bool read_only = held.back() == '!';
            if (held.back() == '/') {
                held.pop_back();
                make_dir("d/" + held);
                continue;
            }
            if (read_only)
                held.pop_back();
            make_file("d/" + held, "old " + held);
            if (read_only) {
                ASSERT_EQ(chmod(path("d/" + held).c_str(), 0444), 0);
            }
        }
        configure("C=" + path("c") + ";D=" + path("d"));
    }

    // The entries of a directory in byte order, with their bytes.
    std::string listing(const std::string &dir)
    {
        std::vector<std::string> entries;
        DIR *d = opendir(path(dir).c_str());
        for (struct dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                entries.push_back(e->d_name);
        if (d)
            closedir(d);
        std::sort(entries.begin(), entries.end());
        std::string out;
        for (const std::string &e : entries)
            out += e + "=" + host_data(dir + "/" + e) + "\n";
        return out;
    }

    // The steps of a copy as the program takes them: is it the same file,
    // is the destination hidden, is there one to ask about, then the copy
    // beside it that takes its name.  What each step answered.
    std::string copy(const std::string &from, const std::string &to)
    {
        std::string out;
        out += "same " + std::to_string(dos_same_file(from.c_str(), to.c_str()));
        std::vector<std::string> hidden = search(to.c_str(), DOS_ATTR_HIDDEN);
        out += " hidden " + (hidden.empty() ? std::string("-") : hidden[0]);
        int old = dos_open(to.c_str(), 0);
        if (old >= 0)
            dos_close(old);
        out += " open " + std::to_string(old >= 0 ? 0 : old);
        std::vector<std::string> found = search(to.c_str(), 0x37);
        out += " found " + (found.empty() ? std::string("-") : found[0]);
        int in = dos_open(from.c_str(), 0);
        char temp[96];
        int made = dos_create_temp(to.c_str(), temp, sizeof temp);
        out += " create " + std::to_string(made < 0 ? made : 0);
        if (in >= 0 && made >= 0) {
            EXPECT_EQ(dos_copy_source(in, made, 0), 0);
            char buffer[64];
            int n = dos_read(in, buffer, sizeof buffer);
            EXPECT_EQ(dos_write(made, buffer, (unsigned)n), n);
            dos_close(made);
            int placed = dos_replace(temp, to.c_str());
            out += " replace " + std::to_string(placed);
            if (placed < 0)      // the copy that did not take its place goes
                out += " delete " + std::to_string(dos_delete(temp));
        }
        if (in >= 0)
            dos_close(in);
        return out;
    }

    // Everything the case shows: the copy's steps, the files left, the
    // names of a full read afterwards, and what the name reaches then.
    std::string outcome(const probe_case &c, bool listed_first, unsigned *listings)
    {
        fresh_drives(c);
        // The source directory is listed first in either run, so that the
        // order of the first listings is the same in both.
        (void)names("C:\\*.*");
        if (listed_first)
            (void)names("D:\\*.*");
        std::string to = std::string("D:\\") + c.destination;
        unsigned before = names_listings;
        std::string from = std::string("C:\\") + (c.from ? c.from : c.destination);
        std::string out = copy(from, to) + "\n";
        *listings = names_listings - before;
        out += listing("d");
        for (const std::string &name : search("D:\\*.*", 0x37))
            out += name + " ";
        char host[256];
        out += "\nhost " + std::to_string(dos_host_name(to.c_str(), host, sizeof host)) +
               " " + host;
        return out;
    }
};

// Every case gives what the listing gives, and the spellings decide
// without a listing where they can.
TEST_F(HostProbe, AnUnlistedDirectoryAnswersAsItsListingWould)
{
    for (const probe_case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned listings = 0;
        names_probe_always = 0;
        std::string read_first = outcome(c, true, &listings);
        names_probe_always = 1;
        std::string probed = outcome(c, false, &listings);
        EXPECT_EQ(probed, read_first);
        if (c.decided)
            EXPECT_EQ(listings, 0u) << probed;
        else
            EXPECT_GT(listings, 0u) << probed;
    }
}

// What a few of the cases must show, whichever way the names were found.
TEST_F(HostProbe, TheNameReachesTheEntryItsSpellingsHold)
{
    struct expected {
        int index;
        const char *files;
    } table[] = {
        {0, "foo.txt=new bytes\nother.txt=old other.txt\n"},
        {1, "Foo.Txt=new bytes\n"},
        {4, "readme=new bytes\nreadme.=old readme.\n"},
        {5, ".foo.txt=old .foo.txt\nfoo.txt=new bytes\n"},
        {7, "foo.TXT=old foo.TXT\n"},
        {8, "FOO.TXT=new bytes\nfoo.txt=old foo.txt\n"},
    };
    names_probe_always = 1;
    for (const expected &e : table) {
        const probe_case &c = cases[e.index];
        SCOPED_TRACE(c.what);
        unsigned listings = 0;
        std::string out = outcome(c, false, &listings);
        EXPECT_NE(out.find(std::string("\n") + e.files), std::string::npos) << out;
    }
}

// An entry found by its spellings keeps its name through the directory's
// first listing, even when a twin in case has come beside it meanwhile; a
// name found free is made and keeps the name it was made through.
TEST_F(HostProbe, NamesFoundWithoutTheListingStayThroughIt)
{
    names_probe_always = 1;
    fresh_drives(cases[1]);                  // d holds Foo.Txt
    make_file("c/bar.txt", "bar");
    (void)names("C:\\*.*");
    unsigned before = names_listings;
    int h = dos_open("D:\\FOO.TXT", 0);
    ASSERT_GE(h, 0);
    dos_close(h);
    copy("C:\\BAR.TXT", "D:\\BAR.TXT");
    EXPECT_EQ(names_listings, before);
    make_file("d/FOO.TXT", "twin");          // sorts before Foo.Txt
    make_file("d/bar.TXT", "twin of the copy");
    std::vector<std::string> all = names("D:\\*.*");
    EXPECT_GT(names_listings, before);
    ASSERT_EQ(all.size(), 4u);
    h = dos_open("D:\\FOO.TXT", 0);           // still Foo.Txt
    char data[16] = {};
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_read(h, data, sizeof data - 1), 11);
    dos_close(h);
    EXPECT_STREQ(data, "old Foo.Txt");
    h = dos_open("D:\\BAR.TXT", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_read(h, data, sizeof data - 1), 3);
    dos_close(h);
    EXPECT_EQ(std::string(data, 3), "bar");
    // The twins took aliases; every entry has one name of its own.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "FOO.TXT"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "BAR.TXT"), all.end());
}

// A directory emptied of many files keeps the size they gave it, so one
// name's spellings seem cheaper than its listing every time.  The spellings
// of a run of names add up: once the next name's would cost more than the
// listing, the directory is read once, and from then on its table answers
// every name, each copy made there still landing where it should.
TEST_F(HostProbe, ProbesOfManyNamesAddUpToOneListing)
{
    make_dir("c");
    make_dir("d");
    for (int i = 0; i < 400; i++)
        make_file("d/a-long-name-that-fills-the-directory-" + std::to_string(i));
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(unlink(path("d/a-long-name-that-fills-the-directory-" +
                              std::to_string(i)).c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(path("d").c_str(), &st), 0);
    // Four letters: 16 spellings a name, against what the size promises.
    if (st.st_size < 3 * 16 * 512)
        GTEST_SKIP() << "the file system gives the emptied directory back";
    const int names_copied = 12;
    for (int i = 0; i < names_copied; i++)
        make_file("c/f" + std::to_string(100 + i) + ".dat", "copy " + std::to_string(i));
    // Left alone past a clock tick: a read of a directory another program
    // changed just before is not trusted, which would cost a read more.
    usleep(30 * 1000);
    configure("C=" + path("c") + ";D=" + path("d"));
    unsigned before = names_listings;
    for (int i = 0; i < names_copied; i++) {
        std::string name = "F" + std::to_string(100 + i) + ".DAT";
        SCOPED_TRACE(name);
        EXPECT_EQ(copy("C:\\" + name, "D:\\" + name),
                  "same 0 hidden - open -2 found - create 0 replace 0");
    }
    // C, whose files are opened, and D; D's listing comes just after the
    // first copies changed it, so it is not trusted and is read once more,
    // watched from then on (unless the machine was slow enough for the
    // copies' changes to lie a tick behind it).
    EXPECT_GE(names_listings - before, 2u);
    EXPECT_LE(names_listings - before, 3u);
    for (int i = 0; i < names_copied; i++)
        EXPECT_EQ(host_data("d/f" + std::to_string(100 + i) + ".dat"),
                  "copy " + std::to_string(i));
}

// A copy to a new name can make an alias without '~' (plan.text, made
// through PLAN.TEX); in another directory that holds plan.text, PLAN.TEX
// is then that file's own alias, which only the listing gives it: the
// name is left to the listing, and the copy asks about plan.text there.
TEST_F(HostProbe, ARunAliasWithoutATildeIsLeftToTheListing)
{
    for (int probe = 0; probe < 2; probe++) {
        SCOPED_TRACE(probe ? "spellings" : "listing");
        names_probe_always = probe;
        fresh_drives(cases[0]);
        make_file("c/notes.text", "notes");
        make_dir("e");
        make_file("e/plan.text", "old plan");
        configure("C=" + path("c") + ";D=" + path("d") + ";E=" + path("e"));
        (void)names("C:\\*.*");
        EXPECT_EQ(copy("C:\\NOTES~1.TEX", "D:\\PLAN.TEX"),
                  "same 0 hidden - open -2 found - create 0 replace 0");
        unsigned before = names_listings;
        if (!probe)
            (void)names("E:\\*.*");
        EXPECT_EQ(copy("C:\\NOTES~1.TEX", "E:\\PLAN.TEX"),
                  "same 0 hidden PLAN.TEX:32 open 0 found PLAN.TEX:32 create 0 replace 0");
        if (probe) {
            EXPECT_GT(names_listings, before);
        }
        EXPECT_EQ(listing("d"), "other.txt=old other.txt\nplan.text=notes\n");
        EXPECT_EQ(listing("e"), "plan.text=notes\n");
    }
}

} // namespace
