// Temporary copies that a killed run left behind: the first read of their
// directory removes those of processes that no longer run, and nothing
// else: not a name that only looks like one, not an entry that is no
// regular file of the user's, not the file of a process that may still
// run.
#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>

#include "host_fixture.h"
#include "dosio/host/host_test.h"

namespace {

// The host names of a directory, sorted, one a line.
std::string entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &n : names)
        all += n + "\n";
    return all;
}

// A process number that has just ended and been waited for.
pid_t ended_process(void)
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

enum entry_kind { OWN_FILE, OTHER_USERS_FILE, DIRECTORY, LINK };

struct leftover_case {
    std::string name;
    entry_kind kind;
    bool removed;
};

class HostLeftovers : public HostDir {
protected:
    void make(const leftover_case &c)
    {
        switch (c.kind) {
        case OWN_FILE:
            make_file(c.name, "partial copy");
            break;
        case OTHER_USERS_FILE:
            make_file(c.name, "someone else's");
            ASSERT_EQ(chown(path(c.name).c_str(), 65534, 65534), 0);
            break;
        case DIRECTORY:
            make_dir(c.name);
            break;
        case LINK:
            make_file("target", "kept");
            ASSERT_EQ(symlink("target", path(c.name).c_str()), 0);
            break;
        }
    }
};

TEST_F(HostLeftovers, ADirectoryReadRemovesOnlyCopiesOfEndedRuns)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to be made";
    std::string dead = std::to_string(ended_process());
    std::string live = std::to_string(getppid());
    // A child that has ended but is not waited for still holds its number.
    pid_t zombie = fork();
    if (zombie == 0)
        _exit(0);
    std::string undead = std::to_string(zombie);
    const leftover_case cases[] = {
        {".quelm-" + dead + "-1.tmp", OWN_FILE, true},
        {".quelm-" + dead + "-4294967295.tmp", OWN_FILE, true},
        {".quelm-" + live + "-1.tmp", OWN_FILE, false},
        {".quelm-" + std::to_string(getpid()) + "-1.tmp", OWN_FILE, false},
        {".quelm-" + undead + "-1.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-2.tmp", OTHER_USERS_FILE, false},
        {".quelm-" + dead + "-3.tmp", DIRECTORY, false},
        {".quelm-" + dead + "-4.tmp", LINK, false},
        // Near misses of the name, all of them the user's regular files.
        {".quelm-" + dead + "-5.tmp~", OWN_FILE, false},
        {".quelm-" + dead + "-5.TMP", OWN_FILE, false},
        {".QUELM-" + dead + "-5.tmp", OWN_FILE, false},
        {"quelm-" + dead + "-5.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-05.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-5-6.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-5.tmp.tmp", OWN_FILE, false},
        {".quelm-" + dead + "-99999999999.tmp", OWN_FILE, false},
        {".quelm-" + dead + ".tmp", OWN_FILE, false},
        {".quelm--5.tmp", OWN_FILE, false},
        {".quelm-0-5.tmp", OWN_FILE, false},
        {".quelm-0" + dead + "-5.tmp", OWN_FILE, false},
        {".quelm-1234567890-5.tmp", OWN_FILE, false},
        {".quelm-+" + dead + "-5.tmp", OWN_FILE, false},
    };
    for (const leftover_case &c : cases)
        make(c);
    make_file("keep.txt", "a file");

    // A search of the directory is its first read.
    EXPECT_FALSE(names("*.*").empty());
    for (const leftover_case &c : cases)
        EXPECT_EQ(host_exists(c.name), !c.removed) << c.name;
    EXPECT_EQ(host_data("target"), "kept");
    waitpid(zombie, nullptr, 0);
}

// A run killed in the middle of a copy (SIGKILL: no clean-up at all).  A
// copy made without a name leaves nothing; one under a hidden name (where
// the file system refuses unnamed files) leaves it under the name the
// clean-up knows, and the next read of the directory takes it away.
TEST_F(HostLeftovers, NothingOfAKilledCopyOutlivesTheNextRead)
{
    make_file("src.txt", "data");
    for (int named : {0, 1}) {
        SCOPED_TRACE(named ? "hidden name" : "no name");
        files_unnamed_refused = named;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            char temp[128];
            int h = dos_create_temp("C:\\DEST.TXT", temp, sizeof temp);
            char ok = h >= 0 && dos_write(h, "da", 2) == 2 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        close(ready[0]);
        EXPECT_EQ(ok, 'y');
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        std::string left = entries_of(root);
        if (named) {
            ASSERT_NE(left.find(".quelm-" + std::to_string(writer) + "-"), std::string::npos)
                << left;
        } else {
            EXPECT_EQ(left, "src.txt\n");
        }

        configure("C=" + root);  // a new run: nothing of the directory known
        EXPECT_EQ(names("*.*"), std::vector<std::string>{"SRC.TXT"});
        EXPECT_EQ(entries_of(root), "src.txt\n");
    }
    files_unnamed_refused = 0;
}

} // namespace
