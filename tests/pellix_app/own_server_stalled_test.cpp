// A name server that stops answering holds the own-server dialog's request, never the
// window: while a name server stopped with SIGSTOP keeps the dialog waiting, the
// windows serve their events and the dialog shows that it waits; the server's return
// shows the answer, Cancel closes the dialog storing nothing, and the session's end
// ends pellix at once.
#include "main_window_fixture.h"
#include "name_service_process.h"
#include "stopped_peer.h"

#include "pellix/client/message.h"
#include "pellix/formmyserver.h"
#include "rvl/rvregistry.h"

#include <QMetaObject>

#include <filesystem>
#include <optional>

using namespace pellixtest;

namespace {


enum class Then { ServiceGoesOn, UserCancels, SessionEnds };

struct Case {
    const char* name;
    Then then;
};

class StalledNameService : public MainWindow, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        names_.emplace(StartNameService());
        ASSERT_FALSE(names_->host.empty());
        UseNameService(names_->host);
        // Longer than any test may run: only the server's return, Cancel or the end can
        // end the wait here, never its time-out.
        pellix::SetReplyWaitMs(60 * 60 * 1000);
    }
    void TearDown() override
    {
        stopped_.reset();
        pellix::SetReplyWaitMs(kKeptWait);
        MainWindow::TearDown();
        names_.reset();
    }
    static std::string Setting(const char* name)
    {
        std::string value;
        RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadString(name, value);
        return value;
    }

    const int kKeptWait = pellix::ReplyWaitMs();
    std::optional<RunningNameService> names_;
    std::optional<StoppedProcess> stopped_;
};

TEST_P(StalledNameService, HoldsTheDialogButNotTheWindow)
{
    const Case& c = GetParam();
    TFormMain& f = Open();
    const std::string name = "alice-srv.ms1.names.test";
    bool waiting = false;
    bool served = false;
    std::string status;
    bool okEnabled = true;
    bool cancelEnabled = false;
    // The test's own steps go with it, should the dialog not serve them in time.
    QObject steps;
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        d.EditDomain->Type("alice-srv");
        d.EditPassword->Type("s3cret");
        d.CheckBoxRun->SetChecked(true);
        stopped_.emplace(names_->child.pid());
        QMetaObject::invokeMethod(
            &steps,
            [&] {
                served = waiting;
                status = d.LabelStatus->Caption();
                std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
                t_.Grab(&d, halverd::test::BinaryDir() + "/grabs/pellix-myserver-waiting.png");
                okEnabled = d.ButtonOk->Enabled();
                cancelEnabled = d.ButtonCancel->Enabled();
                switch (c.then) {
                case Then::ServiceGoesOn:
                    t_.AnswerBox(vcl::IDOK);
                    stopped_->Continue();
                    break;
                case Then::UserCancels:
                    d.ButtonCancel->Click();
                    break;
                case Then::SessionEnds:
                    f.HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
                    break;
                }
            },
            Qt::QueuedConnection);
        waiting = true;
        d.ButtonOk->Click();
        waiting = false;
    });
    f.MenuOptiConfigMysvr->Click();

    EXPECT_TRUE(served) << "the window served no event while the dialog waited";
    EXPECT_EQ(status, J("登録処理中…"));
    EXPECT_FALSE(okEnabled) << "a second OK would ask again over the first";
    EXPECT_TRUE(cancelEnabled);
    EXPECT_FALSE(f.FormMyServer()->isVisible());
    const int run = RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadInt("MyServerRun", -1);
    if (c.then == Then::ServiceGoesOn) {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{J("登録できました。\n\nName: ") + name});
        EXPECT_EQ(run, 1);
        EXPECT_EQ(Setting("MyServerDomain"), name);
        EXPECT_EQ(f.ComboBoxHost->Text(), name);
    } else {
        // Nobody answered: the dialog closed as its Cancel closes it, telling and
        // storing nothing.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        EXPECT_EQ(run, -1);
        EXPECT_EQ(Setting("MyServerDomain"), "");
        EXPECT_EQ(Setting("MyServerPassword"), "");
    }
    EXPECT_EQ(vcl::Application->Terminated(), c.then == Then::SessionEnds);
}

INSTANTIATE_TEST_SUITE_P(AndThen, StalledNameService,
                         ::testing::Values(Case{"ServiceGoesOn", Then::ServiceGoesOn},
                                           Case{"UserCancels", Then::UserCancels},
                                           Case{"SessionEnds", Then::SessionEnds}),
                         [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

} // namespace
