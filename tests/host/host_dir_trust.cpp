// When a directory's name table still stands for it: after a read and
// after each change the layer makes itself, a watched directory is not
// read again, while any change of another program (a plain POSIX call
// here) is seen at the next read that is due, even one made in the same
// clock tick.  Without a watch the directory's times decide, as before.
#include <cstdio>
#include <functional>

#include "host_fixture.h"
#include "dosio/host/host_dir_watch.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_test.h"
#include "dosio/host/host_trash.h"

class HostTrust : public HostDir {
public:
    using HostDir::host_data;
    using HostDir::make_dir;
    using HostDir::make_file;
    using HostDir::path;
    int root_fd = -1;
    int sub_fd = -1;
    std::string data_home;

    void SetUp() override
    {
        HostDir::SetUp();
        make_files();
    }

    void TearDown() override
    {
        forget_hooks();
        HostDir::TearDown();
    }

    void make_files()
    {
        make_file("a.c", "a");
        make_file("b.c", "b");
        make_file("c.c", "c");
        make_dir("sub");
        make_file("sub/s.c", "s");
    }

    void forget_hooks()
    {
        dir_watch_refused = 0;
        dir_times_blind = 0;
        files_exchange_refused = 0;
        if (!data_home.empty()) {
            EXPECT_EQ(trash_configure(nullptr, nullptr, 0), 1);
            unsetenv("XDG_DATA_HOME");
            EXPECT_TRUE(support::remove_tree(data_home));
            data_home.clear();
        }
        if (root_fd >= 0)
            close(root_fd);
        if (sub_fd >= 0)
            close(sub_fd);
        root_fd = sub_fd = -1;
    }

    // The files the next case begins with, and a new run: no table read.
    void restart()
    {
        forget_hooks();
        files_close_all();
        ASSERT_TRUE(support::remove_tree(root));
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        make_files();
        names_forget_all();
    }

    // The tables of the drive's root and of SUB, both read once.
    void read_both()
    {
        ASSERT_FALSE(names("*.*", 0x27).empty());
        ASSERT_FALSE(names("C:\\SUB\\*.*").empty());
        root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        sub_fd = open(path("sub").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(root_fd, 0);
        ASSERT_GE(sub_fd, 0);
        ASSERT_NE(names_for_dir(root_fd), nullptr);
        ASSERT_NE(names_for_dir(sub_fd), nullptr);
    }

    // Directory reads so far, of the root and of SUB.
    unsigned reads() const
    {
        return names_generation(names_for_dir(root_fd)) +
               names_generation(names_for_dir(sub_fd));
    }

    // D and E move files to a trash of their own, outside the drive.
    void trash_on()
    {
        data_home = support::make_temp_dir("/tmp/quelm_trust_data_");
        ASSERT_FALSE(data_home.empty());
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        char error[256];
        ASSERT_EQ(trash_configure("on", error, sizeof error), 1) << error;
    }

    // What a file holds read through its DOS name; "" when it opens not.
    std::string data_of(const char *filespec)
    {
        int h = dos_open(filespec, 0);
        if (h < 0)
            return "";
        char buffer[64];
        int n = dos_read(h, buffer, sizeof buffer);
        dos_close(h);
        return n < 0 ? "<read>" : std::string(buffer, (size_t)n);
    }

    bool opens(const char *filespec)
    {
        int h = dos_open(filespec, 0);
        if (h >= 0)
            dos_close(h);
        return h >= 0;
    }

    // A copy made the way the copy engine makes one: a temporary beside
    // the destination, then the step into place.
    int copy_to(const char *filespec)
    {
        char temp[96];
        int h = dos_create_temp(filespec, temp, sizeof temp);
        if (h < 0)
            return h;
        EXPECT_EQ(dos_write(h, "new", 3), 3);
        EXPECT_EQ(dos_close(h), 0);
        return dos_replace(temp, filespec);
    }
};

typedef std::vector<std::string> names_list;

struct own_change {
    const char *what;
    std::function<void(HostTrust *)> change;
    names_list root_after;
    names_list sub_after;
};

// Each change of the layer's own, on tables read within a clock tick of
// the files being made: what the root and SUB list afterwards, without
// either being read again.
static std::vector<own_change> own_changes()
{
    names_list sub = {"S.C"};
    return {
        {"create", [](HostTrust *) {
             int h = dos_create("C:\\NEW.C", 0x20);
             EXPECT_GE(h, 0);
             dos_close(h);
         }, {"A.C", "B.C", "C.C", "NEW.C"}, sub},
        {"a copy to a new name", [](HostTrust *t) {
             EXPECT_EQ(t->copy_to("C:\\NEW.C"), 0);
         }, {"A.C", "B.C", "C.C", "NEW.C"}, sub},
        {"a copy replacing a file", [](HostTrust *t) {
             EXPECT_EQ(t->copy_to("C:\\B.C"), 0);
             EXPECT_EQ(t->host_data("b.c"), "new");
         }, {"A.C", "B.C", "C.C"}, sub},
        {"a copy replacing a file without the exchange", [](HostTrust *t) {
             files_exchange_refused = 1;
             EXPECT_EQ(t->copy_to("C:\\B.C"), 0);
             EXPECT_EQ(t->host_data("b.c"), "new");
         }, {"A.C", "B.C", "C.C"}, sub},
        {"a temporary deleted", [](HostTrust *) {
             char temp[96];
             int h = dos_create_temp("C:\\NEW.C", temp, sizeof temp);
             EXPECT_GE(h, 0);
             dos_close(h);
             EXPECT_EQ(dos_delete(temp), 0);
         }, {"A.C", "B.C", "C.C"}, sub},
        {"rename", [](HostTrust *) {
             EXPECT_EQ(dos_rename("C:\\A.C", "C:\\Z.C"), 0);
         }, {"B.C", "C.C", "Z.C"}, sub},
        {"rename of every file, as R with a wildcard", [](HostTrust *) {
             for (const char *name : {"A", "B", "C"}) {
                 std::string from = std::string("C:\\") + name + ".C";
                 std::string to = std::string("C:\\") + name + ".H";
                 EXPECT_EQ(dos_rename(from.c_str(), to.c_str()), 0) << from;
             }
         }, {"A.H", "B.H", "C.H"}, sub},
        {"rename there and back", [](HostTrust *) {
             EXPECT_EQ(dos_rename("C:\\A.C", "C:\\Z.C"), 0);
             EXPECT_EQ(dos_rename("C:\\Z.C", "C:\\A.C"), 0);
         }, {"A.C", "B.C", "C.C"}, sub},
        {"delete", [](HostTrust *) {
             EXPECT_EQ(dos_delete("C:\\A.C"), 0);
         }, {"B.C", "C.C"}, sub},
        {"delete, then create again", [](HostTrust *) {
             EXPECT_EQ(dos_delete("C:\\A.C"), 0);
             int h = dos_create("C:\\A.C", 0x20);
             EXPECT_GE(h, 0);
             dos_close(h);
         }, {"A.C", "B.C", "C.C"}, sub},
        {"move to another directory", [](HostTrust *) {
             EXPECT_EQ(dos_move("C:\\A.C", "C:\\SUB\\A.C"), 0);
         }, {"B.C", "C.C"}, {"A.C", "S.C"}},
        {"move to the trash", [](HostTrust *t) {
             t->trash_on();
             EXPECT_EQ(dos_discard("C:\\A.C"), 0);
         }, {"B.C", "C.C"}, sub},
    };
}

TEST_F(HostTrust, AWatchedDirectoryChangedByTheLayerItselfIsTrustedAtOnce)
{
    for (const own_change &c : own_changes()) {
        SCOPED_TRACE(c.what);
        restart();
        usleep(30 * 1000);       // the files made a tick before the read
        read_both();
        unsigned before = reads();
        c.change(this);
        // A name that is nowhere makes a lookup that a stale table would
        // answer by reading the directory.
        EXPECT_FALSE(opens("C:\\NOPE.C"));
        EXPECT_FALSE(opens("C:\\SUB\\NOPE.C"));
        EXPECT_EQ(names("*.*", 0x27), c.root_after);
        EXPECT_EQ(names("C:\\SUB\\*.*", 0x27), c.sub_after);
        EXPECT_EQ(reads(), before);
    }
}

// A read within a clock tick of another program's change is not trusted:
// the next look that needs the listing reads the directory again, watched
// from before that read, and from then on its table is trusted at once.
// The first read takes no watch: the names it found serve without one.
TEST_F(HostTrust, ADirectoryReadJustAfterAChangeIsReadOnceMoreThenWatched)
{
    // Times that cannot vouch for a read: what a read within a clock tick
    // of the files made meets, however slow the machine.
    dir_times_blind = 1;
    read_both();
    EXPECT_FALSE(watch_active());
    unsigned before = reads();
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(opens("C:\\NOPE.C"));
        EXPECT_EQ(names("*.X"), names_list{});
    }
    EXPECT_TRUE(watch_active());
    EXPECT_EQ(reads(), before + 1);
}

struct foreign_change {
    const char *what;
    std::function<void(HostTrust *)> change;
    names_list listed;           // what the root lists afterwards
    const char *found;           // a name that opens, or nullptr
    const char *gone;            // a name that answers file not found
};

// Changes of another program, by plain POSIX calls.
static std::vector<foreign_change> foreign_changes()
{
    return {
        {"a file made", [](HostTrust *t) { t->make_file("new.c", "n"); },
         {"A.C", "B.C", "C.C", "NEW.C"}, "C:\\NEW.C", nullptr},
        {"a file removed", [](HostTrust *t) {
             ASSERT_EQ(unlink(t->path("a.c").c_str()), 0);
         }, {"B.C", "C.C"}, nullptr, "C:\\A.C"},
        {"a file renamed", [](HostTrust *t) {
             ASSERT_EQ(rename(t->path("a.c").c_str(), t->path("q.c").c_str()), 0);
         }, {"B.C", "C.C", "Q.C"}, "C:\\Q.C", "C:\\A.C"},
        {"a file made and removed again", [](HostTrust *t) {
             t->make_file("t.c", "t");
             ASSERT_EQ(unlink(t->path("t.c").c_str()), 0);
         }, {"A.C", "B.C", "C.C"}, "C:\\A.C", "C:\\T.C"},
        // The name once given stays with its host name: another host name
        // that would claim it takes an alias, and the old name finds
        // nothing.
        {"a file replaced by one of another spelling", [](HostTrust *t) {
             ASSERT_EQ(unlink(t->path("a.c").c_str()), 0);
             t->make_file("A.C", "intruder");
         }, {"A~1.C", "B.C", "C.C"}, "C:\\A~1.C", "C:\\A.C"},
        {"a file renamed over another", [](HostTrust *t) {
             ASSERT_EQ(rename(t->path("a.c").c_str(), t->path("b.c").c_str()), 0);
         }, {"B.C", "C.C"}, "C:\\B.C", "C:\\A.C"},
    };
}

// The moments a change of another program may come at: right after a
// read, right after a change of the layer's own, each within the same
// clock tick.  The directory's times are made to look unchanged, so only
// the watch can tell.
static const struct {
    const char *what;
    void (*before)(HostTrust *);
} moments[] = {
    {"right after a read", [](HostTrust *) {}},
    {"right after a create", [](HostTrust *) {
         int h = dos_create("C:\\OWN.C", 0x20);
         EXPECT_GE(h, 0);
         dos_close(h);
         EXPECT_EQ(dos_delete("C:\\OWN.C"), 0);
     }},
    {"right after a rename", [](HostTrust *) {
         EXPECT_EQ(dos_rename("C:\\C.C", "C:\\D.C"), 0);
         EXPECT_EQ(dos_rename("C:\\D.C", "C:\\C.C"), 0);
     }},
};

TEST_F(HostTrust, AChangeOfAnotherProgramIsSeenAtTheNextDueRead)
{
    for (const auto &m : moments) {
        for (const foreign_change &c : foreign_changes()) {
            SCOPED_TRACE(std::string(c.what) + ", " + m.what);
            restart();
            dir_times_blind = 1;
            ASSERT_EQ(names("*.*", 0x27), (names_list{"A.C", "B.C", "C.C"}));
            m.before(this);
            c.change(this);
            EXPECT_EQ(names("*.*", 0x27), c.listed);
            if (c.found) {
                EXPECT_TRUE(opens(c.found));
            }
            if (c.gone) {
                EXPECT_EQ(dos_open(c.gone, 0), -DOS_ERR_FILE_NOT_FOUND);
            }
        }
    }
}

// Without a watch, a read within a clock tick of the directory's last
// change is not trusted, one after it is, and a change of the layer's own
// keeps the table trusted; a change of another program a tick later
// changes the times and is seen.
TEST_F(HostTrust, WithoutAWatchTheDirectorysTimesDecide)
{
    dir_watch_refused = 1;
    names_forget_all();
    read_both();
    unsigned before = reads();
    EXPECT_FALSE(opens("C:\\NOPE.C"));
    EXPECT_EQ(reads(), before + 1) << "a read within a tick was trusted";

    usleep(50 * 1000);           // older than a clock tick
    EXPECT_FALSE(opens("C:\\NOPE.C"));
    before = reads();
    EXPECT_FALSE(opens("C:\\NOPE.C"));
    EXPECT_EQ(dos_rename("C:\\A.C", "C:\\Z.C"), 0);
    EXPECT_EQ(dos_delete("C:\\B.C"), 0);
    EXPECT_EQ(copy_to("C:\\NEW.C"), 0);
    EXPECT_FALSE(opens("C:\\NOPE.C"));
    EXPECT_EQ(names("*.*", 0x27), (names_list{"C.C", "NEW.C", "Z.C"}));
    EXPECT_EQ(reads(), before);

    usleep(50 * 1000);           // a clock tick later: its times differ
    make_file("x.c", "x");
    EXPECT_TRUE(opens("C:\\X.C"));
    EXPECT_EQ(names("*.*", 0x27), (names_list{"C.C", "NEW.C", "X.C", "Z.C"}));
}

// One service keeps one look at the host: the watch is read and a held
// directory checked against its path once in it.  Another program's change
// within that look counts as landing after the service; the next service
// (here, each call after the scope) sees it.  Services called within the
// look (the test's scope stands for one spanning them) join it.
TEST_F(HostTrust, AChangeWithinOneLookIsSeenByTheNextService)
{
    const struct {
        const char *what;
        std::function<void(HostTrust *)> change;
        const char *name;
        const char *before;      // its data before the change, "" for none
        const char *within;      // ... after it, in the same look
        const char *after;       // ... at the next service
    } cases[] = {
        {"a file made", [](HostTrust *t) { t->make_file("new.c", "n"); },
         "C:\\NEW.C", "", "", "n"},
        // The entry a name finds is looked at on the host every time.
        {"a file removed", [](HostTrust *t) {
             ASSERT_EQ(unlink(t->path("a.c").c_str()), 0);
         }, "C:\\A.C", "a", "", ""},
        {"a held directory put in place of another", [](HostTrust *t) {
             ASSERT_EQ(rename(t->path("sub").c_str(), t->path("was").c_str()), 0);
             t->make_dir("sub");
             t->make_file("sub/s.c", "other");
         }, "C:\\SUB\\S.C", "s", "s", "other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        dir_times_blind = 1;     // only the watch and the paths can tell
        read_both();
        {
            host_look look;
            EXPECT_EQ(data_of(c.name), c.before);
            c.change(this);
            EXPECT_EQ(data_of(c.name), c.within);
        }
        EXPECT_EQ(data_of(c.name), c.after);
    }
}

// Outside any look (the layer's own functions called directly), every
// question asks the host again.
TEST_F(HostTrust, OutsideALookEveryQuestionAsksAgain)
{
    dir_times_blind = 1;
    read_both();
    name_dir *dir = names_for_dir(root_fd);
    int present = -2;
    EXPECT_LT(names_lookup(dir, root_fd, "NEW.C", &present), 0);
    make_file("new.c", "n");
    EXPECT_GE(names_lookup(dir, root_fd, "NEW.C", &present), 0);
    EXPECT_EQ(present, 1);
}

// The layer's own rename of a directory within one look: a path through
// it is walked again, not answered with the directory held before.
TEST_F(HostTrust, ADirectoryRenamedByTheLayerWithinALookIsWalkedAgain)
{
    make_dir("other");
    make_file("other/s.c", "other");
    host_look look;
    EXPECT_EQ(data_of("C:\\SUB\\S.C"), "s");
    int renamed = dos_rename("C:\\SUB", "C:\\OLD");
    if (renamed != 0)
        GTEST_SKIP() << "directories are not renamed: " << renamed;
    ASSERT_EQ(rename(path("other").c_str(), path("sub").c_str()), 0);
    EXPECT_EQ(data_of("C:\\OLD\\S.C"), "s");
    EXPECT_EQ(data_of("C:\\SUB\\S.C"), "other");
}

// A first read takes no watch, whether the directory was left alone for a
// while (its times vouch for the read) or changed just before (the read
// is not trusted, and the next look that needs the listing reads it
// again): either way a change of another program is seen at the next look.
TEST_F(HostTrust, AFirstReadTakesNoWatchAndChangesAreStillSeen)
{
    const struct {
        const char *what;
        int settle_ms;
    } cases[] = {
        {"changed just before", 0},
        {"left alone for a while", 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        usleep((useconds_t)c.settle_ms * 1000);
        if (c.settle_ms == 0) {  // changed again right before the read
            make_file("sub/t.c", "t");
            make_file("t.c", "t");
            ASSERT_EQ(unlink(path("t.c").c_str()), 0);
            ASSERT_EQ(unlink(path("sub/t.c").c_str()), 0);
        }
        read_both();
        EXPECT_FALSE(watch_active());
        usleep(30 * 1000);       // a tick later, so the times can tell
        make_file("new.c", "n");
        ASSERT_EQ(unlink(path("a.c").c_str()), 0);
        EXPECT_TRUE(opens("C:\\NEW.C"));
        EXPECT_EQ(dos_open("C:\\A.C", 0), -DOS_ERR_FILE_NOT_FOUND);
        EXPECT_EQ(names("*.*", 0x27), (names_list{"B.C", "C.C", "NEW.C"}));
    }
}

// A directory the layer changes is watched from just before its change,
// however long it was left alone: the times the change leaves could hide
// a change of another program's made a moment before it.  The table
// stays trusted through the change, and a later change of another
// program is seen.
TEST_F(HostTrust, ADirectoryIsWatchedFromTheLayersFirstChange)
{
    usleep(60 * 1000);
    read_both();
    EXPECT_FALSE(watch_active());
    unsigned before = reads();
    EXPECT_EQ(copy_to("C:\\NEW.C"), 0);
    EXPECT_TRUE(watch_active());
    EXPECT_FALSE(opens("C:\\NOPE.C"));
    EXPECT_EQ(names("*.*", 0x27), (names_list{"A.C", "B.C", "C.C", "NEW.C"}));
    EXPECT_EQ(reads(), before);
    make_file("x.c", "x");
    EXPECT_EQ(names("*.*", 0x27),
              (names_list{"A.C", "B.C", "C.C", "NEW.C", "X.C"}));
}
