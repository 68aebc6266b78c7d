// The main window's timer: automatic login, polling the server, the send tab and drops.
#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdlib>

using namespace vcl;

namespace {

std::atomic<int> tickGuard{0};

constexpr int kNoPolling = 17;
constexpr int kMinutes[kNoPolling] = {5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 22, 25, 30, 40, 50, 60};
// The minutes of a text that is no number: they never pass.
constexpr std::int64_t kNeverMinutes = 35791394;

} // namespace

std::string TFormMain::PollingText(int step)
{
    if (step < 0 || step >= kNoPolling)
        return pellix::JText("サーバをポーリングしない。");
    return std::to_string(kMinutes[step]);
}

void TFormMain::UpDownPollingClick(TObject*) { EditPolling->SetText(PollingText(UpDownPolling->Position())); }

void TFormMain::TimerTimer(TObject*)
{
    if (tickGuard.exchange(1) != 0)
        return;
    if (AutoLogin && !LoggedIn && ticks_ > 3 && isVisible()) {
        Login(true);
        if (LoggedIn) {
            Close();
            AutoLogin = false;
        }
    }
    // A typed number too large for a day's seconds counts as no polling.
    const std::string text = EditPolling->Text();
    char* end = nullptr;
    std::int64_t minutes = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || minutes < 0 || minutes > kNeverMinutes)
        minutes = kNeverMinutes;
    const std::int64_t now = platform::WallClockSeconds();
    if (minutes * 60 < now - LastPollTime) {
        LastPollTime = now;
        if (RefreshItemList())
            SetStatus("");
    }
    if (ticks_ % 8 == 0) {
        TabSheetSend->SetTabVisible(TabSheetRecv->TabVisible());
        AcceptDroppedFiles();
    }
    ++ticks_;
    tickGuard.exchange(0);
}
