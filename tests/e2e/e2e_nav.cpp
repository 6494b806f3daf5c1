// L and Z of the real binary on real directories that change under it: the
// catalogued directory removed after the load, drives outside the drive
// letters or without a mapping, and paths too long for the buffers.  The
// program goes on, with the catalogue kept or emptied, and touches nothing.
#include "e2e_fileops_session.h"

using namespace fileops_e2e;

namespace {

class Nav : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("c");
        make_dir("c/sub");
        make_dir("c/other");
        make_dir("f");
        make_file("c/sub/a.txt", "a");
        make_file("c/other/o.txt", "o");
        make_file("f/f.txt", "f");
    }

    // Drives C and F; E lies between them without a mapping.
    std::vector<std::string> env()
    {
        return {"QUELM_DRIVES=C=" + path("c") + ";F=" + path("f"),
                "QUELM_PRINTER=" + path("printer.out")};
    }

    std::string ask(Session &s, const std::string &key, const std::string &prompt,
                    const std::string &answer)
    {
        s.send(key);
        s.wait_for(prompt);
        return s.command(answer + "\r");
    }

    std::string log_in(Session &s, const std::string &answer)
    {
        return ask(s, "l", "files -> ", answer);
    }

    std::string change_dir(Session &s, const std::string &answer)
    {
        return ask(s, "z", "directory -> ", answer);
    }
};

const std::string fallback_of_sub =
    "Path 'C:\\SUB\\' does not exist or empty.\n\r"
    "Using default directory on specified drive.\n\r";

TEST_F(Nav, CataloguedDirectoryRemovedAfterTheLoad)
{
    Session s(path("c/sub"), env());
    s.wait_for(PROMPT);
    ASSERT_TRUE(support::remove_tree(path("c/sub")));

    // The search and its one fallback both find the directory gone.
    std::string out = log_in(s, "*.*");
    EXPECT_NE(std::string::npos, out.find(fallback_of_sub)) << out;
    EXPECT_NE(std::string::npos, out.find("Path = 'C:\\SUB\\'\n\r\r\nNo files. " + PROMPT)) << out;
    EXPECT_EQ(out.find(fallback_of_sub), out.rfind(fallback_of_sub)) << out;

    out = change_dir(s, "SUB");
    EXPECT_NE(std::string::npos, out.find("Illegal CHDIR command; no change made\n\r")) << out;
    out = change_dir(s, "..");
    EXPECT_NE(std::string::npos, out.find("Subdirectory changed: ..\n\r\n\r")) << out;
    out = log_in(s, "\\OTHER\\*.*");
    EXPECT_NE(std::string::npos, out.find("Path = 'C:\\OTHER\\'")) << out;
    EXPECT_NE(std::string::npos, out.find("  1. C:O       .TXT ")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("other\n", listing("c"));
    EXPECT_EQ("o.txt\n", listing("c/other"));
}

TEST_F(Nav, DrivesOutsideTheLettersOrWithoutAMapping)
{
    Session s(path("c/sub"), env());
    s.wait_for(PROMPT);

    // G lies beyond the drive letters: the catalogue is emptied, silently.
    std::string out = log_in(s, "G:");
    EXPECT_NE(std::string::npos, out.find("G:\r\r\nNo files. " + PROMPT)) << out;
    out = change_dir(s, "G:\\");
    EXPECT_NE(std::string::npos, out.find("Illegal CHDIR command; no change made\n\r")) << out;

    // E is a drive with no medium: an empty catalogue of unknown free space.
    out = log_in(s, "e");
    EXPECT_NE(std::string::npos, out.find("0 files, using 0 bytes (0K)  -- -1 bytes free (0K)"))
        << out;
    EXPECT_NE(std::string::npos, out.find("No files. " + PROMPT)) << out;
    out = change_dir(s, "E:\\");
    EXPECT_NE(std::string::npos, out.find("Illegal CHDIR command; no change made\n\r")) << out;

    // F is mapped: its current directory is its root.
    out = log_in(s, "f");
    EXPECT_NE(std::string::npos, out.find("Path = 'F:\\'")) << out;
    EXPECT_NE(std::string::npos, out.find("  1. F:F       .TXT ")) << out;
    EXPECT_EQ(0, s.finish());
}

TEST_F(Nav, PathsTooLongForTheBuffersAreRefused)
{
    std::string deep;
    for (int i = 0; i < 8; i++)
        deep += "ABCDEFGH\\";
    Session s(path("c/sub"), env());
    s.wait_for(PROMPT);

    // 72 characters and more: the line takes 77, the rest rings the bell.
    std::string out = change_dir(s, deep + "ABCDEFGH");
    EXPECT_NE(std::string::npos, out.find(deep + "ABCDE\a\a\a\r\r\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Illegal CHDIR command; no change made\n\r")) << out;
    out = change_dir(s, "..\\..\\..");
    EXPECT_NE(std::string::npos, out.find("Illegal CHDIR command; no change made\n\r")) << out;

    // A directory that, with "\*.*" added, would pass the specification
    // buffer leaves the catalogue as it was.
    out = log_in(s, deep + "ABCDE");
    EXPECT_NE(std::string::npos, out.find("\r\r\n  1. C:A       .TXT ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Path =")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("a.txt\n", listing("c/sub"));
}

}  // namespace
