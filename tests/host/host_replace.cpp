// Putting a temporary file in place on real directories, with another
// program changing the directory while the copy is written: the copy takes
// the destination's name only onto the very file that was checked as it
// began (or onto none), and only the temporary entry the layer made is
// ever placed, given its bits, read back or deleted.  The temporary has
// no name at all where the file system allows it; where it does not, it is
// a hidden entry, and every case runs both ways.
#include <dirent.h>

#include "host_fixture.h"
#include "dosio/host/host_test.h"
#include "support/open_files.h"

namespace {

// What another program does between dos_create_temp and dos_replace.
enum meddle {
    NOTHING,
    WRITE_OLD_IN_PLACE,          // the old file written, the same inode
    CREATE_DESTINATION,          // a file appears under the name
    SWAP_DESTINATION,            // the old file renamed over by another
    REMOVE_DESTINATION,          // the old file deleted
};

struct PlaceCase {
    const char *name;
    bool old_exists;
    meddle how;
    bool placed;
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

mode_t umask_now(void)
{
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

class HostPlacing : public HostDir {
protected:
    void TearDown() override
    {
        files_exchange_refused = 0;
        files_unnamed_refused = 0;
        files_link_by_descriptor_refused = 0;
        HostDir::TearDown();
    }

    // The temporary is made with a hidden name (named 1) or none.
    void name_temporaries(bool named)
    {
        files_unnamed_refused = named;
    }

    bool named() const { return files_unnamed_refused != 0; }

    // The files the program holds in the root without an entry, with
    // their bits.
    std::map<ino_t, mode_t> unnamed() const
    {
        return support::files_open_without_entry(0, root);
    }

    // The host names of the temporary entries in the root.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        DIR *d = opendir(root.c_str());
        if (!d)
            return found;
        while (struct dirent *e = readdir(d))
            if (std::strncmp(e->d_name, ".quelm-", 7) == 0)
                found.push_back(e->d_name);
        closedir(d);
        return found;
    }

    // A temporary for C:\B.DAT, holding "copy", closed: its DOS path in temp
    // and its host name ("unnamed" for one without a name, which no entry
    // of the directory then holds).
    std::string made_copy(char *temp, size_t size, int mode_from = -1)
    {
        int h = dos_create_temp("C:\\B.DAT", temp, size);
        EXPECT_GE(h, 5);
        if (h < 0)
            return "";
        EXPECT_EQ(dos_write(h, "copy", 4), 4);
        if (mode_from >= 0) {
            EXPECT_EQ(dos_copy_source(mode_from, h, 0), 0);
        }
        EXPECT_EQ(dos_close(h), 0);
        std::vector<std::string> t = temporaries();
        EXPECT_EQ(t.size(), named() ? 1u : 0u);
        EXPECT_EQ(unnamed().size(), named() ? 0u : 1u);
        if (!named())
            return "unnamed";
        return t.empty() ? "" : t[0];
    }

    mode_t mode_of(const std::string &host) const
    {
        struct stat st;
        return stat(path(host).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

class HostReplace : public HostPlacing, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(HostReplace, ReplacesOnlyTheFileCheckedAsTheCopyBegan)
{
    const PlaceCase &c = GetParam();
    for (int ways = 0; ways < 6; ways++) {
        int refused = ways & 1;
        name_temporaries(ways & 2);
        // An older kernel: an unnamed file linked through /proc.
        files_link_by_descriptor_refused = (ways & 4) != 0;
        SCOPED_TRACE(std::string(refused ? "without the kernel's exchange" : "with the exchange") +
                     (named() ? ", named" : ", unnamed") +
                     (files_link_by_descriptor_refused ? ", linked through /proc" : ""));
        files_exchange_refused = refused;
        unlink(path("b.dat").c_str());
        if (c.old_exists)
            make_file("b.dat", "old");
        char temp[80];
        ASSERT_FALSE(made_copy(temp, sizeof temp).empty());
        std::string theirs = "<missing>";
        switch (c.how) {
        case NOTHING:
            break;
        case WRITE_OLD_IN_PLACE: {
            int fd = open(path("b.dat").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "er", 2), 2);
            close(fd);
            break;
        }
        case CREATE_DESTINATION:
        case SWAP_DESTINATION:
            make_file("theirs.new", "another program's file");
            ASSERT_EQ(rename(path("theirs.new").c_str(), path("b.dat").c_str()), 0);
            theirs = "another program's file";
            break;
        case REMOVE_DESTINATION:
            ASSERT_EQ(unlink(path("b.dat").c_str()), 0);
            break;
        }
        int r = dos_replace(temp, "C:\\B.DAT");
        if (c.placed) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(host_data("b.dat"), "copy");
            EXPECT_TRUE(temporaries().empty());
            EXPECT_TRUE(unnamed().empty());
            continue;
        }
        EXPECT_EQ(r, -DOS_ERR_ACCESS_DENIED);
        EXPECT_EQ(host_data("b.dat"), theirs);
        // The temporary stays for its maker to delete, as after any failure.
        EXPECT_EQ(dos_delete(temp), 0);
        EXPECT_TRUE(temporaries().empty());
        EXPECT_TRUE(unnamed().empty());
        EXPECT_EQ(host_data("b.dat"), theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meddling, HostReplace,
    ::testing::Values(PlaceCase{"NewName", false, NOTHING, true},
                      PlaceCase{"OldFile", true, NOTHING, true},
                      PlaceCase{"OldFileWrittenMeanwhile", true, WRITE_OLD_IN_PLACE, true},
                      PlaceCase{"DestinationAppeared", false, CREATE_DESTINATION, false},
                      PlaceCase{"OldFileSwapped", true, SWAP_DESTINATION, false},
                      PlaceCase{"OldFileVanished", true, REMOVE_DESTINATION, false}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

// Another program that may write the directory puts its own entry under
// the temporary's name: a link to a private file elsewhere, or a file of
// its own.  Nothing of it is changed, read back as the copy, placed or
// deleted, neither by the program's own calls nor by the clean-up.
struct SwapCase {
    const char *name;
    bool link;                   // a symbolic link, else a file renamed there
};

using HostTempSwap = HostPlacing;

TEST_F(HostTempSwap, AStrangersEntryUnderTheTemporarysNameIsLeftAlone)
{
    name_temporaries(true);      // an unnamed one has no name to take
    const SwapCase cases[] = {{"symbolic link", true}, {"regular file", false}};
    make_dir("private");
    make_file("source", "copy");
    ASSERT_EQ(chmod(path("source").c_str(), 0755), 0);
    for (const SwapCase &c : cases) {
        for (int refused = 0; refused < 2; refused++) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", no exchange" : ""));
            files_exchange_refused = refused;
            for (bool old_exists : {false, true}) {
                unlink(path("b.dat").c_str());
                if (old_exists)
                    make_file("b.dat", "old");
                make_file("private/secret", "private bytes");
                ASSERT_EQ(chmod(path("private/secret").c_str(), 0600), 0);
                int source = dos_open("C:\\SOURCE", 0);
                ASSERT_GE(source, 5);
                char temp[80];
                std::string host = made_copy(temp, sizeof temp, source);
                dos_close(source);
                ASSERT_FALSE(host.empty());
                // The entry the layer made is moved away, and another's put
                // in its place.
                ASSERT_EQ(rename(path(host).c_str(), path("private/moved").c_str()), 0);
                if (c.link)
                    ASSERT_EQ(symlink("private/secret", path("stranger").c_str()), 0);
                else
                    ASSERT_EQ(link(path("private/secret").c_str(), path("stranger").c_str()), 0);
                ASSERT_EQ(rename(path("stranger").c_str(), path(host).c_str()), 0);

                // Not read back as the copy: a verification would pass on it.
                EXPECT_LT(dos_open(temp, 0), 0);
                EXPECT_EQ(dos_replace(temp, "C:\\B.DAT"), -DOS_ERR_ACCESS_DENIED);
                EXPECT_LT(dos_delete(temp), 0);
                files_remove_unfinished();
                EXPECT_EQ(mode_of("private/secret"), 0600u);
                EXPECT_EQ(host_data("private/secret"), "private bytes");
                EXPECT_TRUE(host_exists(host));
                EXPECT_EQ(host_data("b.dat"), old_exists ? "old" : "<missing>");
                // The copy itself got its bits through its handle.
                EXPECT_EQ(mode_of("private/moved"), 0755u & ~umask_now());
                ASSERT_EQ(unlink(path(host).c_str()), 0);
                ASSERT_EQ(unlink(path("private/moved").c_str()), 0);
            }
        }
    }
}

}  // namespace

namespace {

// The temporary is the user's alone while it is written, whatever bits it
// is to have; it gets them through its handle as it is closed, or as it is
// placed while still open.
TEST_F(HostTempSwap, BitsComeThroughTheHandleAtCloseOrPlacing)
{
    make_file("source", "data");
    ASSERT_EQ(chmod(path("source").c_str(), 0750), 0);
    for (int ways = 0; ways < 4; ways++) {
        bool close_first = ways & 1;
        name_temporaries(ways & 2);
        SCOPED_TRACE(std::string(close_first ? "closed, then placed" : "placed while open") +
                     (named() ? ", named" : ", unnamed"));
        unlink(path("b.dat").c_str());
        int source = dos_open("C:\\SOURCE", 0);
        char temp[80];
        int h = dos_create_temp("C:\\B.DAT", temp, sizeof temp);
        ASSERT_GE(h, 5);
        ASSERT_EQ(dos_copy_source(source, h, 0), 0);
        dos_close(source);
        ASSERT_EQ(dos_write(h, "copy", 4), 4);
        if (named()) {
            ASSERT_EQ(temporaries().size(), 1u);
            EXPECT_EQ(mode_of(temporaries()[0]), 0600u);
        } else {
            ASSERT_EQ(unnamed().size(), 1u);
            EXPECT_EQ(unnamed().begin()->second, 0600u);
        }
        int closed = close_first ? dos_close(h) : 0;
        EXPECT_EQ(dos_replace(temp, "C:\\B.DAT"), 0);
        if (!close_first)
            closed = dos_close(h);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(mode_of("b.dat"), 0750u & ~umask_now());
        EXPECT_EQ(host_data("b.dat"), "copy");
    }
}

// An old destination that is a link is the entry checked: the copy takes
// the link's place, and what the link reached stays as it was.
TEST_F(HostTempSwap, AnOldLinkIsReplacedItselfItsTargetKept)
{
    make_file("target", "reached through the link");
    for (int ways = 0; ways < 4; ways++) {
        int refused = ways & 1;
        name_temporaries(ways & 2);
        SCOPED_TRACE(std::string(refused ? "without the kernel's exchange" : "with the exchange") +
                     (named() ? ", named" : ", unnamed"));
        files_exchange_refused = refused;
        unlink(path("b.dat").c_str());
        ASSERT_EQ(symlink("target", path("b.dat").c_str()), 0);
        char temp[80];
        ASSERT_FALSE(made_copy(temp, sizeof temp).empty());
        EXPECT_EQ(dos_replace(temp, "C:\\B.DAT"), 0);
        struct stat st;
        ASSERT_EQ(lstat(path("b.dat").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(host_data("b.dat"), "copy");
        EXPECT_EQ(host_data("target"), "reached through the link");
        EXPECT_TRUE(temporaries().empty());
    }
}

}  // namespace

namespace {

// A copy made without a name: no entry of the directory holds it at any
// point before it takes its place, whatever happens meanwhile, and where
// the file system refuses such a file it is made under a hidden name as
// before.
enum unnamed_step {
    PLACED,                      // placed at once
    APPEARS,                     // another program makes the destination
    READ_BACK,                   // read back by its temporary's name first
    DELETED,                     // let go instead of placed
    HIDDEN_NAMES_TAKEN,          // another's entries hold hidden names
};

struct UnnamedCase {
    const char *name;
    bool old_exists;
    unnamed_step step;
    bool named;                  // the file system refuses unnamed files
};

using HostUnnamed = HostPlacing;

TEST_F(HostUnnamed, NoEntryHoldsTheCopyBeforeItIsPlaced)
{
    // The hidden names first, while the process has made few of them.
    const UnnamedCase cases[] = {
        {"old file, hidden names taken", true, HIDDEN_NAMES_TAKEN, false},
        {"new name", false, PLACED, false},
        {"old file", true, PLACED, false},
        {"destination appears", false, APPEARS, false},
        {"read back, new name", false, READ_BACK, false},
        {"read back, old file", true, READ_BACK, false},
        {"deleted, new name", false, DELETED, false},
        {"deleted, old file", true, DELETED, false},
        {"refused, new name", false, PLACED, true},
        {"refused, old file", true, PLACED, true},
        {"refused, destination appears", false, APPEARS, true},
    };
    std::vector<std::string> theirs;
    for (int n = 1; n <= 20; n++)
        theirs.push_back(".quelm-" + std::to_string((long)getpid()) + "-" +
                         std::to_string(n) + ".tmp");
    for (const UnnamedCase &c : cases) {
        SCOPED_TRACE(c.name);
        name_temporaries(c.named);
        unlink(path("b.dat").c_str());
        for (const std::string &t : theirs)
            unlink(path(t).c_str());
        if (c.old_exists)
            make_file("b.dat", "old");
        size_t planted = 0;
        if (c.step == HIDDEN_NAMES_TAKEN) {
            for (const std::string &t : theirs)
                make_file(t, "another program's");
            planted = theirs.size();
        }
        const std::string before = host_data("b.dat");
        const size_t hidden = planted + (c.named ? 1 : 0);
        char temp[80];
        int h = dos_create_temp("C:\\B.DAT", temp, sizeof temp);
        ASSERT_GE(h, 5);
        EXPECT_EQ(temporaries().size(), hidden);
        EXPECT_EQ(unnamed().size(), c.named ? 0u : 1u);
        ASSERT_EQ(dos_write(h, "copy", 4), 4);
        EXPECT_EQ(dos_close(h), 0);
        EXPECT_EQ(temporaries().size(), hidden);
        EXPECT_EQ(host_data("b.dat"), before);

        std::string after = "copy";
        int placed = 0;
        switch (c.step) {
        case APPEARS:
            make_file("theirs.new", "another program's file");
            ASSERT_EQ(rename(path("theirs.new").c_str(), path("b.dat").c_str()), 0);
            after = "another program's file";
            placed = -DOS_ERR_ACCESS_DENIED;
            break;
        case READ_BACK: {
            int r = dos_open(temp, 0);
            ASSERT_GE(r, 5);
            char data[16];
            EXPECT_EQ(dos_read(r, data, sizeof data), 4);
            EXPECT_EQ(std::string(data, 4), "copy");
            EXPECT_EQ(dos_close(r), 0);
            break;
        }
        case DELETED:
            EXPECT_EQ(dos_delete(temp), 0);
            EXPECT_TRUE(unnamed().empty());
            EXPECT_LT(dos_delete(temp), 0);
            EXPECT_LT(dos_open(temp, 0), 0);
            after = before;
            placed = -DOS_ERR_FILE_NOT_FOUND;
            break;
        default:
            break;
        }
        EXPECT_EQ(temporaries().size(), hidden);
        EXPECT_EQ(dos_replace(temp, "C:\\B.DAT"), placed);
        if (placed < 0) {
            EXPECT_EQ(dos_delete(temp), c.step == DELETED ? -DOS_ERR_FILE_NOT_FOUND : 0);
        }
        EXPECT_EQ(host_data("b.dat"), after);
        EXPECT_EQ(temporaries().size(), planted);
        EXPECT_TRUE(unnamed().empty());
        for (size_t i = 0; i < planted; i++)
            EXPECT_EQ(host_data(theirs[i]), "another program's");
        // The directory's table kept in step: the copy is found by its
        // name, and nothing else is.
        if (after != "<missing>") {
            EXPECT_EQ(names("*.*"), std::vector<std::string>{"B.DAT"});
        }
    }
}

}  // namespace
