// Signals the real binary meets at a prompt over pipes: one it started
// with ignored (nohup's SIGHUP, a background job's SIGINT) stays ignored,
// and one with its default action ends the program by that same signal.
#include "e2e_fileops_session.h"

using namespace fileops_e2e;

namespace {

class Signals : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        make_dir("c");
        make_file("c/a.txt", "a");
    }

    std::vector<std::string> env()
    {
        return {"QUELM_DRIVES=C=" + path("c"),
                "QUELM_PRINTER=" + path("printer.out")};
    }
};

struct signal_case {
    const char *what;
    std::vector<int> ignored;
    int sent;
    int ends_by;                 // the signal that ends it, or 0: X does
};

TEST_F(Signals, IgnoredOnEntryStayIgnoredOthersEndTheProgram)
{
    const signal_case cases[] = {
        {"HUP ignored", {SIGHUP}, SIGHUP, 0},
        {"INT and QUIT ignored", {SIGINT, SIGQUIT}, SIGINT, 0},
        {"a real-time one ignored", {SIGRTMIN + 2}, SIGRTMIN + 2, 0},
        {"USR1 ignored, HUP sent", {SIGUSR1}, SIGHUP, SIGHUP},
        {"none ignored, TERM sent", {}, SIGTERM, SIGTERM},
        {"none ignored, a real-time one sent", {}, SIGRTMAX, SIGRTMAX},
    };
    for (const signal_case &c : cases) {
        Session s(path("c"), env(), 0, c.ignored);
        ASSERT_NE(s.wait_for(PROMPT), "") << c.what;
        ASSERT_EQ(kill(s.pid(), c.sent), 0) << c.what;
        // An ignored signal is dropped as it is sent: X then ends the
        // program as usual.
        if (c.ends_by == 0) {
            EXPECT_EQ(s.finish(), 0) << c.what;
        } else {
            EXPECT_EQ(s.wait_end(), -1) << c.what;
            EXPECT_TRUE(WIFSIGNALED(s.status())) << c.what;
            EXPECT_EQ(WTERMSIG(s.status()), c.ends_by) << c.what;
        }
    }
}

}  // namespace
