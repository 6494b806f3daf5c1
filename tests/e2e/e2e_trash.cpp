// D and E of the real binary with QUELM_TRASH: files moved into the
// freedesktop.org trash of their file system with a .trashinfo that trash
// tools can restore from, unique names for a second file of one name,
// trashes that cannot be used (nothing erased then), and no trash at all
// when the setting is off or unset.
#include <functional>
#include <regex>

#include "e2e_fileops_session.h"

using namespace fileops_e2e;

namespace {

class Trash : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("src");
        make_dir("dst");
        make_dir("home");
    }

    // quelm with C = src and D = dst, HOME in the tree, the trash setting
    // and XDG_DATA_HOME as given ("" leaves it unset).
    std::vector<std::string> env(const char *trash, const std::string &data_home = "")
    {
        std::vector<std::string> e = {
            "QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst"),
            "QUELM_PRINTER=" + path("printer.out"), "HOME=" + path("home"),
            data_home.empty() ? "XDG_DATA_HOME" : "XDG_DATA_HOME=" + data_home};
        e.push_back(trash ? std::string("QUELM_TRASH=") + trash : "QUELM_TRASH");
        return e;
    }

    // D on the first file of the directory, answered Y.
    std::string delete_first(const std::string &dir, const std::vector<std::string> &e)
    {
        Session s(path(dir), e);
        s.wait_for(PROMPT);
        s.send("d");
        s.wait_for("D]elete file? ");
        std::string out = s.command("y");
        EXPECT_EQ(0, s.finish());
        return out;
    }

    // E of every untagged file of the directory without questions.
    std::string erase_all(const std::string &dir, const std::vector<std::string> &e)
    {
        Session s(path(dir), e);
        s.wait_for(PROMPT);
        s.send("e");
        s.wait_for("Erase Tagged or Untagged files --> ");
        s.send("u");
        s.wait_for("Query for delete --> ");
        std::string out = s.command("n");
        EXPECT_EQ(0, s.finish());
        return out;
    }

    // The .trashinfo of trash entry name matches the record of a file at
    // the encoded absolute path, erased at a local time without a zone.
    void expect_info(const std::string &trash, const std::string &name,
                     const std::string &encoded_path)
    {
        std::string info = data_of(trash + "/info/" + name + ".trashinfo");
        std::regex record("\\[Trash Info\\]\nPath=" + encoded_path +
                          "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
        EXPECT_TRUE(std::regex_match(info, record)) << name << ": " << info;
    }

    // The mode bits of a directory of the tree.
    mode_t mode_of(const std::string &relative)
    {
        struct stat st;
        return lstat(path(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

// A path as the record holds it, for a regular expression: the tree's
// own characters are plain, so only the regex's special ones need care.
std::string in_regex(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr(".*+?()[]{}|^$\\", c))
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

TEST_F(Trash, DeleteAndEraseGoToTheHomeTrash)
{
    struct {
        const char *label;
        std::string data_home;      // XDG_DATA_HOME, or "" for the default
        std::string trash;          // where the trash must be, in the tree
    } cases[] = {
        {"XDG_DATA_HOME", "data", "data/Trash"},
        {"default", "", "home/.local/share/Trash"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        make_file("src/a b%.dat", "first");
        make_file("src/two.dat", "second");
        make_file("src/caf\xc3\xa9.dat", "third");
        std::string data_home = c.data_home.empty() ? "" : path(c.data_home);
        std::string out = delete_first("src", env("on", data_home));
        EXPECT_NE(std::string::npos, out.find("YES - Deleting file-done\n")) << out;
        out = erase_all("src", env("on", data_home));
        EXPECT_NE(std::string::npos, out.find(" -- Deleted")) << out;

        EXPECT_EQ("", listing("src"));
        EXPECT_EQ("a b%.dat\ncaf\xc3\xa9.dat\ntwo.dat\n", listing(c.trash + "/files"));
        EXPECT_EQ("first", data_of(c.trash + "/files/a b%.dat"));
        EXPECT_EQ("second", data_of(c.trash + "/files/two.dat"));
        expect_info(c.trash, "a b%.dat", in_regex(path("src")) + "/a%20b%25\\.dat");
        expect_info(c.trash, "two.dat", in_regex(path("src")) + "/two\\.dat");
        expect_info(c.trash, "caf\xc3\xa9.dat", in_regex(path("src")) + "/caf%C3%A9\\.dat");
        EXPECT_EQ(0700u, mode_of(c.trash));
        EXPECT_EQ(0700u, mode_of(c.trash + "/files"));
        EXPECT_EQ(0700u, mode_of(c.trash + "/info"));
    }
}

TEST_F(Trash, SecondFileOfOneNameGetsANameOfItsOwn)
{
    make_file("src/same.dat", "from C");
    make_file("dst/same.dat", "from D");
    make_file("src/zed.dat", "third");
    delete_first("src", env("on", path("data")));
    delete_first("dst", env("on", path("data")));
    // Renamed to the first's name, then erased: a third of the name.
    ASSERT_EQ(0, rename(path("src/zed.dat").c_str(), path("src/same.dat").c_str()));
    delete_first("src", env("on", path("data")));

    EXPECT_EQ("same.dat\nsame.dat.2\nsame.dat.3\n", listing("data/Trash/files"));
    EXPECT_EQ("same.dat.2.trashinfo\nsame.dat.3.trashinfo\nsame.dat.trashinfo\n",
              listing("data/Trash/info"));
    EXPECT_EQ("from C", data_of("data/Trash/files/same.dat"));
    EXPECT_EQ("from D", data_of("data/Trash/files/same.dat.2"));
    EXPECT_EQ("third", data_of("data/Trash/files/same.dat.3"));
    expect_info("data/Trash", "same.dat", in_regex(path("src/same.dat")));
    expect_info("data/Trash", "same.dat.2", in_regex(path("dst/same.dat")));
    expect_info("data/Trash", "same.dat.3", in_regex(path("src/same.dat")));
}

TEST_F(Trash, AnotherFileSystemHasItsOwnTrashAtItsTop)
{
    if (!mount_tmpfs("dst", "256k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    make_dir("dst/deep");
    make_file("dst/deep/far.dat", "far away");
    make_file("dst/near.dat", "near");
    std::string user_trash = ".Trash-" + std::to_string(geteuid());

    // Started in dst/deep: the trash is at the top of the tmpfs, not there.
    std::vector<std::string> e = env("on", path("data"));
    e[0] = "QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst/deep") + ";E=" + path("dst");
    std::string out = delete_first("dst/deep", e);
    EXPECT_NE(std::string::npos, out.find("YES - Deleting file-done\n")) << out;
    out = erase_all("dst", e);
    EXPECT_NE(std::string::npos, out.find(" -- Deleted")) << out;

    EXPECT_EQ("", listing("dst/deep"));
    EXPECT_EQ(0700u, mode_of("dst/" + user_trash));
    EXPECT_EQ("far.dat\nnear.dat\n", listing("dst/" + user_trash + "/files"));
    EXPECT_EQ("far away", data_of("dst/" + user_trash + "/files/far.dat"));
    expect_info("dst/" + user_trash, "far.dat", in_regex(path("dst/deep/far.dat")));
    expect_info("dst/" + user_trash, "near.dat", in_regex(path("dst/near.dat")));
    EXPECT_FALSE(exists("data/Trash"));
    EXPECT_FALSE(exists("dst/deep/" + user_trash));
}

TEST_F(Trash, ATopTrashThatIsALinkIsRefused)
{
    if (!mount_tmpfs("dst", "256k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    make_dir("elsewhere");
    std::string user_trash = ".Trash-" + std::to_string(geteuid());
    ASSERT_EQ(0, symlink(path("elsewhere").c_str(), path("dst/" + user_trash).c_str()));
    make_file("dst/kept.dat", "kept");
    std::string out = delete_first("dst", env("on", path("data")));
    EXPECT_NE(std::string::npos,
              out.find("YES - Deleting file-\aError deleting file 'D:\\KEPT.DAT'\r\n")) << out;
    EXPECT_EQ("kept", data_of("dst/kept.dat"));
    EXPECT_EQ("", listing("elsewhere"));
}

TEST_F(Trash, ATrashThatCannotBeMadeErasesNothing)
{
    struct {
        const char *label;
        std::function<void()> spoil;   // makes data/Trash unusable
    } cases[] = {
        {"a file where the trash should be",
         [this] {
             make_dir("data");
             make_file("data/Trash", "not a directory");
         }},
        {"a file where files/ should be",
         [this] {
             make_dir("data");
             make_dir("data/Trash");
             make_file("data/Trash/files", "not a directory");
         }},
        {"info/ a link",
         [this] {
             make_dir("data");
             make_dir("data/Trash");
             make_dir("elsewhere");
             ASSERT_EQ(0, symlink(path("elsewhere").c_str(),
                                  path("data/Trash/info").c_str()));
         }},
        {"the trash a link",
         [this] {
             make_dir("data");
             make_dir("elsewhere");
             ASSERT_EQ(0, symlink(path("elsewhere").c_str(),
                                  path("data/Trash").c_str()));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.spoil();
        make_file("src/a.dat", "a");
        make_file("src/b.dat", "b");
        std::string out = delete_first("src", env("on", path("data")));
        EXPECT_NE(std::string::npos,
                  out.find("YES - Deleting file-\aError deleting file 'C:\\A.DAT'\r\n")) << out;
        out = erase_all("src", env("on", path("data")));
        EXPECT_NE(std::string::npos, out.find(" -- \aError deleting file 'C:\\A.DAT'\r\n")) << out;
        EXPECT_NE(std::string::npos, out.find(" -- \aError deleting file 'C:\\B.DAT'\r\n")) << out;
        EXPECT_EQ("a.dat\nb.dat\n", listing("src"));
        if (exists("elsewhere")) {
            EXPECT_EQ("", listing("elsewhere"));
            ASSERT_TRUE(support::remove_tree(path("elsewhere")));
        }
        ASSERT_TRUE(support::remove_tree(path("data")));
    }
}

TEST_F(Trash, ReadOnlyFilesStayAsWithoutTheTrash)
{
    make_file("src/a.dat", "a", 0444);
    std::string out = delete_first("src", env("on", path("data")));
    EXPECT_NE(std::string::npos,
              out.find("YES - Deleting file-\aError deleting file 'C:\\A.DAT'\r\n")) << out;
    EXPECT_EQ("a", data_of("src/a.dat"));
    EXPECT_FALSE(exists("data/Trash/files/a.dat"));
}

TEST_F(Trash, OffOrUnsetUnlinksAsBefore)
{
    for (const char *setting : {"off", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(setting ? setting : "unset");
        make_file("src/a.dat", "a");
        make_file("src/b.dat", "b");
        std::string out = delete_first("src", env(setting, path("data")));
        EXPECT_NE(std::string::npos, out.find("YES - Deleting file-done\n")) << out;
        out = erase_all("src", env(setting, path("data")));
        EXPECT_NE(std::string::npos, out.find(" -- Deleted")) << out;
        EXPECT_EQ("", listing("src"));
        EXPECT_FALSE(exists("data"));
        EXPECT_FALSE(exists("home/.local"));
    }
}
