// A server that stops answering holds the command that waits for it, never the
// window: while a receive waits for a server stopped with SIGSTOP, the window serves
// its events and its notice window closes; the server's return lets the receive go
// on, and the user's exit or the session's end stops the wait and the command quietly.
#include "exchange_road.h"
#include "stopped_peer.h"

#include "pellix/client/message.h"
#include "pellix/popupwindow.h"

#include <algorithm>
#include <optional>

using namespace pellixtest;
using Texts = std::vector<std::string>;

namespace {

enum class Then { ServerGoesOn, UserExits, SessionEnds };

struct Case {
    const char* name;
    Then then;
};

class StalledServer : public ExchangeRoad, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ExchangeRoad::SetUp();
        // Longer than any test may run: only the server's return or the end can end
        // the waits here, never their time-out.
        pellix::SetReplyWaitMs(60 * 60 * 1000);
    }
    void TearDown() override
    {
        stopped_.reset();
        pellix::SetReplyWaitMs(kKeptWait);
        ExchangeRoad::TearDown();
    }
    void Stop() { stopped_.emplace(tool_->child.pid()); }
    void Continue() { stopped_->Continue(); }

    Texts BoxesSince(std::size_t count)
    {
        const Texts all = BoxTexts();
        return Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
    }

    const int kKeptWait = pellix::ReplyWaitMs();
    std::optional<StoppedProcess> stopped_;
};

TEST_P(StalledServer, HoldsTheReceiveButNotTheWindow)
{
    const Case& c = GetParam();
    const std::string bytes = Bytes(70000, 'r');
    SendBetween("quinn", "rosie", "disc.qmu", bytes);
    TFormMain& r = LoginAs("rosie");
    ListAndSelect(r, 0);
    TFormPopupWindow& notice = *r.PopupWindow();
    ASSERT_TRUE(notice.isVisible());
    const std::size_t boxes = BoxTexts().size();
    const std::string target = dir_ / "got.qmu";
    t_.AnswerFile(pellix::SuitePath(target));

    Stop();
    bool receiving = false;
    bool served = false;
    bool noticeClosed = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            served = receiving;
            notice.Image2->Click();
            noticeClosed = !notice.isVisible();
            switch (c.then) {
            case Then::ServerGoesOn:
                t_.AnswerBox(vcl::IDOK);
                Continue();
                break;
            case Then::UserExits:
                r.MenuFileExitClick(nullptr);
                break;
            case Then::SessionEnds:
                vcl::Application->Terminate();
                break;
            }
        },
        Qt::QueuedConnection);
    receiving = true;
    r.ButtonRecv->Click();
    receiving = false;

    EXPECT_TRUE(served) << "the window served no event while the receive waited";
    EXPECT_TRUE(noticeClosed);
    EXPECT_FALSE(r.Receiving);
    EXPECT_EQ(r.ButtonRecv->Caption(), J("受信"));
    if (c.then == Then::ServerGoesOn) {
        EXPECT_EQ(BoxesSince(boxes), Texts{J("受信が完了しました。")});
        EXPECT_TRUE(ReadHostFile(target) == bytes);
    } else {
        // The server never answered: the end stopped the wait, and nothing is told.
        EXPECT_EQ(BoxesSince(boxes), Texts{});
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

INSTANTIATE_TEST_SUITE_P(AndThen, StalledServer,
                         ::testing::Values(Case{"ServerGoesOn", Then::ServerGoesOn},
                                           Case{"UserExits", Then::UserExits},
                                           Case{"SessionEnds", Then::SessionEnds}),
                         [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

} // namespace
