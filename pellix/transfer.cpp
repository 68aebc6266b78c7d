// The display of a running transfer, which sending and receiving share.
#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/popupwindow.h"

#include <cstdio>

using namespace vcl;

int TFormMain::ShowProgress(std::uint32_t total, std::uint32_t done, const char* direction)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u/%u", done, total);
    LabelProgress->SetCaption(text);
    // An empty transfer has nothing to show a share of.
    const int bar = total ? static_cast<int>(std::uint64_t(done) * PanelProgress->width() / total) : 0;
    const int percent = total ? static_cast<int>(std::uint64_t(done) * 100 / total) : 0;
    PanelPosition->resize(bar, PanelProgress->height());
    if (Application) {
        std::snprintf(text, sizeof text, "%s %s: %d%%", kProductName, direction, percent);
        Application->SetTitle(text);
    }
    return percent;
}

void TFormMain::ClearProgress()
{
    LabelProgress->SetCaption("");
    PanelPosition->resize(0, PanelProgress->height());
    SetStatus(unfinished_);
    unfinished_.clear();
}

std::uint32_t TFormMain::WatchTransfer(PELLIXP& client, TButton* button, const char* caption, const char* direction)
{
    button->SetTag(reinterpret_cast<std::intptr_t>(&client));
    button->SetCaption(pellix::JText("中止"));
    button->SetEnabled(true);
    std::uint32_t total = 0, done = 0;
    while (client.GetState() & PELLIXP::StatePending) {
        // The program ends (the session's end message, a signal): the transfer stops as
        // a close stops it; a signal keeps the settings as the end message does.
        if (Ended()) {
            if (closeState_ != CloseAtOnce)
                WMQueryEndSession();
            client.Cancel();
        }
        client.GetProgress(total, done);
        const int percent = ShowProgress(total, done, direction);
        if (button == ButtonRecv)
            popupWindow_->ShowReceived(percent);
        WaitTimerPaused(200);
    }
    if (Application)
        Application->SetTitle(kProductName);
    client.Disconnect();
    button->SetTag(0);
    button->SetCaption(pellix::JText(caption));
    const std::uint32_t state = client.GetState();
    // The transfer is over, whatever the boxes that tell of it say next.
    SetStatus("");
    if (state & PELLIXP::StateDone) {
        client.GetProgress(total, done);
        ShowProgress(total, total, direction);
        if (Application)
            Application->SetTitle(kProductName);
    } else if (button == ButtonRecv) {
        popupWindow_->EndReceive();
    }
    return state;
}

void TFormMain::ReportUnfinished(const PELLIXP& client, std::uint32_t state, const char* stopped, const char* failed)
{
    if (closeState_ == CloseAtOnce)
        return;
    if (state & PELLIXP::StateStopped) {
        unfinished_ = pellix::JText(stopped);
        ShowInfo(unfinished_);
    } else {
        unfinished_ = ErrorText(client, pellix::JText(failed));
        ShowError(client, pellix::JText(failed));
    }
}
