// The receive page: the item list, its buttons and menus, and the page switch.
#include "pellix/client/client.h"
#include "pellix/formforward.h"
#include "pellix/formmain.h"
#include "pellix/popupwindow.h"
#include "pellix/process.h"
#include "platform/clock.h"

#include <QDateTime>
#include <atomic>

using namespace vcl;

namespace {

// Fetches the item list from the server, shows it in ListView1 and sets buttons and menus to suit
// the selected row. RefreshItemList copies the server's list into Items and gives each row a
// pointer to its element there; SelectedItem reads that pointer back for the button, menu and
// forward handlers. The pointers hold until Items is next assigned, so a refresh must refill the
// rows after it. LastListTime spaces out the fetches, and refreshLock keeps a second refresh from
// starting inside a running one.
std::atomic<int> refreshLock{0};

// Frees the refresh lock when the refresh ends.
struct RefreshLockHeld {
    // Runs on each way out once the lock is taken. The object is made after the lock test, so a
    // refused call does not free the lock of the refresh that holds it.
    ~RefreshLockHeld() { refreshLock.exchange(0); }
};

// The user sent the record: the user's ID exactly, or the alias ignoring case.
bool SentBy(const PELLIXU& user, const PELLIXD& item) { return user.Is(item.Sender.c_str()); }

std::string PostedText(std::uint32_t posted)
{
    return QDateTime::fromSecsSinceEpoch(posted).toLocalTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

} // namespace

bool TFormMain::RefreshItemList()
{
    // The exchange stands last because || stops at the first true test: a call refused for want of
    // a login or host leaves the lock untouched. Taken earlier, the lock would stay set after this
    // return.
    if (!LoggedIn || pellix::CurrentHost().IsEmpty() || refreshLock.exchange(1) != 0)
        return false;
    RefreshLockHeld held;
    bool listed = false;
    const std::time_t now = platform::WallClockSeconds();
    // True is returned just for a new list. A last fetch at 100 blocks one at 105 and allows one
    // at 106; a blocked or failed fetch still redraws the rows from the Items at hand.
    if (now - LastListTime > 5) {
        PELLIXP client(pellix::CurrentUser());
        PELLIXDS list;
        if (client.Connect(pellix::CurrentHost().c_str()) && client.List(list)) {
            Items = list;
            // Items are compared with the time before this pass, not with the moving LastItemTime.
            // With 100 before and two items posted at 110, both give a notice; against
            // LastItemTime the second would be dropped.
            const std::uint32_t before = LastItemTime;
            std::vector<std::string> notices;
            for (std::size_t i = 0; i < Items.Count(); ++i) {
                const PELLIXD& item = Items[i];
                if (SentBy(pellix::CurrentUser(), item) || item.Posted <= before)
                    continue;
                LastItemTime = item.Posted;
                notices.push_back(item.Comment);
            }
            for (const std::string& notice : notices)
                popupWindow_->AddNotice(notice);
            LastListTime = now;
            listed = true;
        } else if (client.GetError() == "BUSY") {
            SetStatus(pellix::JText("サーバが混雑しています。"));
            // A busy server is polled less often: step 4 (9 minutes) becomes step 5 (10 minutes),
            // and step 16 (60 minutes) becomes 17, which is no polling. The timer reads the
            // minutes from EditPolling, so the text must change with the position.
            if (UpDownPolling->Position() < 17) {
                UpDownPolling->SetPosition(UpDownPolling->Position() + 1);
                EditPolling->SetText(PollingText(UpDownPolling->Position()));
            }
        } else {
            SetStatus(pellix::JText("サーバにアクセスできません。"));
            // TimerTimer tests this flag before it logs in, so automatic login ends here.
            AutoLogin = false;
        }
    }

    TListItems& rows = ListView1->Items();
    rows.BeginUpdate();
    // Rows are reused. Which ones go does not matter, since the loop below refills those that
    // stay.
    while (rows.Count() > static_cast<int>(Items.Count()))
        rows.Delete(0);
    while (rows.Count() < static_cast<int>(Items.Count()))
        rows.Add();
    for (std::size_t i = 0; i < Items.Count(); ++i) {
        PELLIXD& item = Items[i];
        TListItem* row = rows[static_cast<int>(i)];
        row->SetCaption(item.Sender);
        // A reused row still has its old texts. The order of the additions must match the headings
        // in BuildRecvPage, where the caption is column 0.
        row->SubItems().Clear();
        row->SubItems().Add(item.To.Join(','));
        row->SubItems().Add(PostedText(item.Posted));
        row->SubItems().Add((item.Flags & PELLIXD::FlagForwarded ? "FW:" : "") + item.FileName);
        // Rounds up to units of 1000 bytes: 1 and 1000 give 1, 1001 gives 2, 0 stays 0. The 64-bit
        // sum keeps the added 999 from wrapping at a 32-bit limit.
        row->SubItems().Add(std::to_string((static_cast<std::uint64_t>(item.FileSize) + 999) / 1000));
        row->SetData(&item);
    }
    rows.EndUpdate();
    UpdateButtons();
    return listed;
}

PELLIXD* TFormMain::SelectedItem() const
{
    TListItem* row = ListView1->Selected();
    return row ? static_cast<PELLIXD*>(row->Data()) : nullptr;
}

bool TFormMain::MayDelete(const PELLIXD& item) const
{
    const PELLIXU& user = pellix::CurrentUser();
    return SentBy(user, item) || item.To.Contains(user.Alias);
}

void TFormMain::UpdateButtons()
{
    ButtonComment->SetEnabled(false);
    ButtonDelete->SetEnabled(false);
    if (const PELLIXD* item = SelectedItem()) {
        ButtonComment->SetEnabled(!item->Comment.IsEmpty());
        SetStatus(item->Comment);
        ButtonDelete->SetEnabled(MayDelete(*item));
    }
    // While receiving, the button stays enabled whatever is selected. Otherwise it needs exactly
    // one selected row and no send in progress.
    ButtonRecv->SetEnabled(Receiving || (!Sending && ListView1->SelCount() == 1));
}

void TFormMain::ListView1Click(TObject*) { UpdateButtons(); }

void TFormMain::ButtonCommentClick(TObject*)
{
    if (const PELLIXD* item = SelectedItem())
        ShowInfo(item->Comment);
}

void TFormMain::ButtonListClick(TObject*)
{
    ButtonList->SetEnabled(false);
    SetStatus(pellix::JText("アイテムリストの更新処理中です。"));
    const bool listed = RefreshItemList();
    // Set after the refresh, because UpdateButtons may have put an item's comment in the status
    // line. False also covers a list fetched within the last 5 seconds.
    SetStatus(pellix::JText(!listed                ? "アイテムリストは更新されませんでした。"
                            : ListView1->Items().Count() ? "アイテムリストは更新されました。"
                                                   : "アイテムは登録されていません。"));
    ButtonList->SetEnabled(true);
}

void TFormMain::PageControlChange(TObject*)
{
    // Only a user switches the pages of a visible window; the pages that code shows
    // and hides are no switch.
    if (!isVisible())
        return;
    Show();
    AutoLogin = false;
    std::string text;
    TTabSheet* page = PageControl->ActivePage();
    if (page == TabSheetRecv) {
        if (platform::WallClockSeconds() - LastListTime > 30)
            RefreshItemList();
        if (ButtonRecv->Caption() == pellix::JText("中止") && ButtonRecv->Tag())
            text = pellix::JText("受信中です。");
        else if (Sending)
            ButtonRecv->SetEnabled(false);
    } else if (page == TabSheetSend) {
        if (ButtonSend->Caption() == pellix::JText("中止") && ButtonSend->Tag())
            text = pellix::JText("送信中です。");
        else if (Receiving)
            ButtonSend->SetEnabled(false);
    }
    SetStatus(text);
}

void TFormMain::PopupMenuPopup(TObject*)
{
    for (TMenuItem* item : {PMDelete, PMRecv, PMInstall, PMComment, PMForward, PMOpenMain, PMOpenSub, PMQuit})
        item->SetVisible(false);
    // One menu serves the list and the rest of the program; the focus decides which entries come
    // back after all were hidden.
    if (ListView1->Focused()) {
        const PELLIXD* item = SelectedItem();
        PMDelete->SetEnabled(item && MayDelete(*item));
        PMRecv->SetEnabled(item != nullptr);
        PMForward->SetEnabled(item != nullptr);
        PMComment->SetEnabled(item && !item->Comment.IsEmpty());
        for (TMenuItem* shown : {PMDelete, PMRecv, PMComment, PMForward})
            shown->SetVisible(true);
    } else {
        PMOpenMain->SetVisible(pellix::DebugMode());
        PMOpenSub->SetVisible(true);
        PMQuit->SetVisible(true);
    }
}

void TFormMain::PMForwardClick(TObject*)
{
    const PELLIXD* item = SelectedItem();
    // Zero times make the next refresh fetch at once and, unless polling is off, the next timer
    // tick poll.
    if (item && formForward_->Execute(*item))
        LastListTime = LastPollTime = 0;
}

void TFormMain::MenuCommForwardClick(TObject* sender)
{
    PMForwardClick(sender);
    UpdateComboHistory(ComboBoxSendTo);
}

void TFormMain::MenuViewClick(TObject*)
{
    const bool recvPage = PageControl->ActivePage() == TabSheetRecv;
    MenuViewComment->SetEnabled(recvPage && SelectedItem());
    MenuViewUpdate->SetEnabled(recvPage);
}

void TFormMain::MenuCommClick(TObject*)
{
    const bool recvPage = PageControl->ActivePage() == TabSheetRecv;
    MenuCommRecvFile->SetEnabled(recvPage && SelectedItem());
    MenuCommForward->SetEnabled(recvPage && SelectedItem());
    MenuCommDelete->SetEnabled(recvPage && ButtonDelete->Enabled());
    MenuCommSendFile->SetEnabled(PageControl->ActivePage() == TabSheetSend && ButtonSend->Enabled());
}
