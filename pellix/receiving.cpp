// The receive page's transfers: receiving an item into a file (an export archive
// straight into mirel when it runs) and deleting items.
#include "pellix/arguments.h"
#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/popupwindow.h"
#include "pellix/process.h"
#include "pellix/waits.h"
#include "platform/roots.h"
#include "platform/sysinfo.h"
#include "platform/userpath.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <cstdio>
#include <memory>
#include <strings.h>
#include <vector>

using namespace vcl;

namespace {

constexpr int kVkControl = 0x11;
const char kTempArchive[] = "$temp$$$.qmu";

// Compares the last four characters without regard to case, so "disc.qmu" counts; the length test
// keeps the pointer from going before the start of a shorter name.
bool IsExportArchive(const std::string& name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".QMU") == 0;
}

// A missing and an empty registry value both give the default folder.
std::string MirelFolder()
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    std::string folder;
    if (!key.ReadString("DefaultMirelPath", folder) || folder.empty())
        folder = "c:\\mirel";
    return folder;
}

} // namespace

void TFormMain::ButtonRecvClick(TObject* sender)
{
    Receive(sender == ButtonRecv);
}

void TFormMain::MenuCommRecvFileClick(TObject*) { Receive(true); }

void TFormMain::Receive(bool fromStopButton)
{
    // During a transfer the button serves as its stop button, with the running PELLIXP's address
    // in Tag. Cancel is all that happens here; the call that started the transfer reports and
    // tidies up.
    if (fromStopButton && ButtonRecv->Caption() == pellix::JText("中止") && ButtonRecv->Tag()) {
        reinterpret_cast<PELLIXP*>(ButtonRecv->Tag())->Cancel();
        return;
    }
    PELLIXD* selected = SelectedItem();
    if (!selected)
        return;
    // A copy, since the dialogs below serve events and a refreshed list replaces the item behind
    // the pointer.
    PELLIXD item(*selected);
    // GetKeyState is negative while the key is down: holding Ctrl brings the save dialog even for
    // an archive mirel could take.
    const bool handOver = IsExportArchive(item.FileName) && pellix::IsMirelRunning() &&
                          platform::GetKeyState(kVkControl) >= 0;
    std::string target;
    if (handOver) {
        target = MirelFolder() + "\\" + kTempArchive;
    } else {
        // The dialog opens in the receiver's folder with the file's own name: an item
        // from an older sender may carry that sender's folders.
        TSaveDialog dialog;
        const std::size_t slash = recvPath_.rfind('\\');
        dialog.InitialDir = slash == std::string::npos ? pellix::SuitePath(platform::UserHomeFolder())
                                                       : recvPath_.substr(0, slash);
        dialog.FileName = pellix::OwnFileName(item.FileName);
        if (!dialog.Execute())
            return;
        target = dialog.FileName;
        // Remembered before the overwrite question, so after a refusal the next dialog still opens
        // in this folder.
        recvPath_ = target;
        if (RVPathExists(target.c_str(), 0)) {
            const std::string question = pellix::JText("ファイル \"") + platform::WinPathForUser(target) +
                                         pellix::JText("\" は存在します。\nダウンロードを実行すると上書きされます。");
            if (vcl::MessageBox(this, question, pellix::JText("ダウンロード"), platform::MB_OKCANCEL) != platform::IDOK)
                return;
        }
    }
    auto client = std::make_unique<PELLIXP>(pellix::CurrentUser());
    if (!client->Connect(pellix::CurrentHost().c_str())) {
        ShowError(*client, pellix::JText("サーバーに接続できません。"));
        return;
    }
    // The local path takes the place of the item's own; Recv starts the transfer and WatchTransfer
    // waits for its end.
    item.Path = target;
    if (!client->Recv(item)) {
        ShowError(*client, pellix::JText("データーを受信できません。"));
        return;
    }

    SetStatus(pellix::JText("受信中です。"));
    Receiving = true;
    popupWindow_->StartReceive();
    // An empty comment is left out, because AddNotice would turn it into the notice of a new file.
    if (!item.Comment.IsEmpty())
        popupWindow_->AddNotice(item.Comment);
    const std::uint32_t state = WatchTransfer(*client, ButtonRecv, "受信", "RX");
    popupWindow_->PanelBar->SetVisible(false);
    Receiving = false;
    // state is a set of bits. mirel is looked for again after the transfer; if it has ended
    // meanwhile, the archive stays at target and the ordinary message follows.
    if (state & PELLIXP::StateDone) {
        popupWindow_->LabelRecv->SetCaption(pellix::JText("受信中...100%"));
        WaitTimerPaused(500);
        popupWindow_->LabelRecv->SetCaption(pellix::JText("受信完了"));
        // mirel takes an archive in when told of it as of a new disc.
        if (handOver && pellix::IsMirelRunning())
            pellix::HandToMirel(target);
        else if (closeState_ != CloseAtOnce)
            ShowInfo(pellix::JText("受信が完了しました。"));
    } else {
        ReportUnfinished(*client, state, "受信は中止されました。", "受信は失敗しました。");
    }
    popupWindow_->EndReceive();
    UpdateButtons();
    ClearProgress();
}

void TFormMain::ButtonDeleteClick(TObject*)
{
    if (!SelectedItem())
        return;
    PELLIXP client(pellix::CurrentUser());
    if (!client.Connect(pellix::CurrentHost().c_str())) {
        ShowInfo(pellix::JText("サーバに接続できません。"));
        return;
    }
    SetStatus(pellix::JText("削除処理中です。"));
    // The window serves its events while each delete waits: the items are taken
    // before, since a list refreshed meanwhile replaces those the rows hold.
    std::vector<PELLIXD> chosen;
    for (int i = 0; i < ListView1->Items().Count(); ++i)
        if (TListItem* row = ListView1->Items()[i]; row->Selected())
            chosen.push_back(*static_cast<PELLIXD*>(row->Data()));
    // One refused item does not stop the rest: of three chosen, two may be gone although the error
    // is shown, and the selection then stays.
    int failed = 0;
    for (const PELLIXD& item : chosen)
        if (!client.Delete(item))
            ++failed;
    client.Disconnect();
    if (failed) {
        ShowError(client, pellix::JText("削除に失敗しました。"));
    } else {
        ShowInfo(pellix::JText("削除が完了しました。"));
        ListView1->ClearSelection();
    }
    // The list is fetched again after failures too, since part of the items may be deleted.
    LastListTime = 0;
    RefreshItemList();
    SetStatus("");
}
