// The install source script: a new or earlier install source folder is made afresh;
// a folder that holds anything else is refused and left as it was.
#include "setup_fixture.h"

#include "support/run_capture.h"

using namespace setuptest;
using halverd::test::BinaryDir;
using halverd::test::Quote;
using halverd::test::RunCapture;
using halverd::test::SourceDir;

namespace {

class InstallSource : public SetupTest {
protected:
    int Make(const std::string& out, std::string* said = nullptr)
    {
        int code = -1;
        const std::string output = RunCapture("bash " + Quote(SourceDir() + "/scripts/make-install-source") + " " +
                                                  Quote(BinaryDir()) + " " + Quote(out) + " 2>&1",
                                              &code);
        if (said)
            *said = output;
        return code;
    }
};

TEST_F(InstallSource, AFolderOfTheUsersIsRefusedAndAnEarlierSourceIsRemade)
{
    const std::string out = Host("out");
    ASSERT_EQ(Make(out), 0);
    const std::set<std::string> made = Tree(out);
    EXPECT_TRUE(made.count("setup") && made.count("setup.txt") && made.count("morvid")) << made.size();

    // An earlier install source, even one that lost a file, is made again.
    std::filesystem::remove(out + "/pellix");
    ASSERT_TRUE(WriteFile(out + "/mirel", "stale"));
    ASSERT_EQ(Make(out), 0);
    EXPECT_EQ(Tree(out), made);
    EXPECT_EQ(ReadFile(out + "/mirel"), ReadFile(BinaryDir() + "/bin/mirel"));

    // Anything else in the folder: nothing is touched.
    for (const char* other : {"notes.txt", "discs/Alpha/DISCINFO.QMR"}) {
        ASSERT_TRUE(WriteFile(out + "/" + other, "the user's"));
        const std::set<std::string> before = Tree(out);
        std::string said;
        EXPECT_NE(Make(out, &said), 0) << other;
        EXPECT_NE(said.find("no earlier install source"), std::string::npos) << said;
        EXPECT_EQ(Tree(out), before) << other;
        EXPECT_EQ(ReadFile(out + "/" + other), "the user's");
        std::filesystem::remove_all(out + "/" + std::string(other).substr(0, std::string(other).find('/')));
    }
    const std::string home = Host("home");
    ASSERT_TRUE(WriteFile(home + "/.profile", "mine"));
    EXPECT_NE(Make(home), 0);
    EXPECT_EQ(ReadFile(home + "/.profile"), "mine");
}

} // namespace
