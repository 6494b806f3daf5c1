// The list file of -O and +O written by the real binary on real
// directories: the exact bytes of a list, and the names it must not write
// through (a directory, a read-only file, a wildcard, a full disk), each
// leaving what was there as it was.
#include "e2e_fileops_session.h"

using namespace fileops_e2e;

namespace {

class Lists : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("src");
        make_dir("dst");
        make_file("src/a.txt", "a");
        make_file("src/b.txt", "b");
        make_file("src/noext", "n");
    }

    std::vector<std::string> env()
    {
        return {"QUELM_DRIVES=C=" + path("src") + ";D=" + path("dst"),
                "QUELM_PRINTER=" + path("printer.out")};
    }

    // Tags A.TXT and NOEXT (the first and the third entry in name order).
    void tag_first_and_third(Session &s)
    {
        s.wait_for(PROMPT);
        s.command("t");
        s.command(" ");
        s.command("t");
    }

    // -O (or +O) with the name typed; the output up to the next prompt.
    std::string output_to(Session &s, const std::string &typed, char prefix = '-')
    {
        s.send(std::string(1, prefix) + "o");
        s.wait_for("tagged to -> ");
        return s.command(typed + "\r");
    }
};

TEST_F(Lists, NamesWithCrLfAndNothingElse)
{
    Session s(path("src"), env());
    tag_first_and_third(s);
    output_to(s, "d:\\list.txt");
    output_to(s, "D:\\UNTAGGED.LST", '+');
    output_to(s, "nul");
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("A.TXT\r\nNOEXT.\r\n", data_of("dst/list.txt"));
    EXPECT_EQ("B.TXT\r\n", data_of("dst/untagged.lst"));
    EXPECT_EQ("a.txt\nb.txt\nnoext\n", listing("src"));
}

TEST_F(Lists, PrinterTakesTheListWithoutAQuestion)
{
    Session s(path("src"), env());
    tag_first_and_third(s);
    std::string out = output_to(s, "PRN");
    EXPECT_EQ(std::string::npos, out.find("exists")) << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("A.TXT\r\nNOEXT.\r\n", data_of("printer.out"));
    EXPECT_FALSE(exists("src/prn"));
}

TEST_F(Lists, NamesThatCannotTakeAListLeaveEverythingAsItWas)
{
    make_dir("dst/sub");
    make_file("dst/sub/keep.txt", "kept");
    make_file("dst/ro.lst", "read-only list", 0444);
    make_file("dst/old.lst", "old list");

    Session s(path("src"), env());
    tag_first_and_third(s);

    std::string out = output_to(s, "D:\\SUB");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\SUB'\n\r\n\r")) << out;

    s.send("-o");
    s.wait_for("tagged to -> ");
    s.send("D:\\RO.LST\r");
    out = s.wait_for("Delete (Y/N) --> ");
    EXPECT_NE(std::string::npos, out.find("\aOutput file 'D:\\RO.LST' exists.")) << out;
    out = s.command("y");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\RO.LST'\n\r\n\r"))
        << out;

    // A wildcard is refused before anything is deleted: *.LST would
    // otherwise stand for the files already there.
    out = output_to(s, "D:\\*.LST");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\*.LST'\n\r\n\r")) << out;
    out = output_to(s, "D:\\OLD.LS?");
    EXPECT_NE(std::string::npos, out.find("Error opening output file 'D:\\OLD.LS?'")) << out;

    s.send("-o");
    s.wait_for("tagged to -> ");
    s.send("D:\\OLD.LST\r");
    s.wait_for("Delete (Y/N) --> ");
    out = s.command("n");
    EXPECT_NE(std::string::npos, out.find("No - omitted\n\r")) << out;
    EXPECT_EQ(0, s.finish());

    EXPECT_EQ("old.lst\nro.lst\nsub\n", listing("dst"));
    EXPECT_EQ("keep.txt\n", listing("dst/sub"));
    EXPECT_EQ("read-only list", data_of("dst/ro.lst"));
    EXPECT_EQ("old list", data_of("dst/old.lst"));
}

TEST_F(Lists, FullDiskLeavesNoListThatLooksComplete)
{
    if (!mount_tmpfs("dst", "16k"))
        GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
    // Fill the small disk to its last byte.
    std::string filler = path("dst/filler");
    FILE *f = fopen(filler.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    setvbuf(f, nullptr, _IONBF, 0);
    std::string block(512, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    fclose(f);

    Session s(path("src"), env());
    tag_first_and_third(s);
    std::string out = output_to(s, "D:\\LIST.TXT");
    EXPECT_NE(std::string::npos,
              out.find("\aError writing output file 'D:\\LIST.TXT' - incomplete list deleted\n\r\n\r"))
        << out;
    EXPECT_EQ(0, s.finish());
    EXPECT_EQ("filler\n", listing("dst"));
}

}  // namespace
