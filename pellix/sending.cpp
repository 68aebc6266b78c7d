// The send page: choosing the file and the addressees, and the send itself.
#include "pellix/arguments.h"
#include "pellix/client/client.h"
#include "pellix/formforward.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "pellix/server/protocol.h"
#include "pellix/waits.h"
#include "rvl/rvpath.h"

#include <cstdio>
#include <memory>

using namespace vcl;

// All four conditions must hold; a running receive blocks sending as well.
void TFormMain::UpdateSendButton()
{
    ButtonSend->SetEnabled(!Sending && !Receiving && !ComboBoxSendTo->Text().empty() &&
                           RVPathExists(EditExportFile->Text().c_str(), 0));
}

// A typed path shows its size as a browsed one does; no file, no size.
void TFormMain::EditExportFileChange(TObject*)
{
    UpdateSendButton();
    const std::string path = EditExportFile->Text();
    // Shown in whole thousands of bytes: 2500 gives "2", 999 gives "0".
    PanelFileSize->SetCaption(RVPathExists(path.c_str(), 0) ? std::to_string(pellix::FileSize(path) / 1000) : "");
}

void TFormMain::ButtonBrowesClick(TObject*)
{
    TOpenDialog dialog;
    // A path in the edit field goes before the one browsed last.
    dialog.FileName = EditExportFile->Text().empty() ? sendPath_ : EditExportFile->Text();
    dialog.Filter = pellix::JText("全てのファイル|*.*|エクスポートファイル|*.QMU|");
    if (!dialog.Execute())
        return;
    sendPath_ = dialog.FileName;
    EditExportFile->SetText(dialog.FileName);
    UpdateSendButton();
    PanelFileSize->SetCaption(std::to_string(pellix::FileSize(dialog.FileName) / 1000));
}

void TFormMain::ButtonSendClick(TObject*)
{
    // While a send runs this button stops it: Tag then holds the address of the PELLIXP that the
    // first call still waits on.
    if (ButtonSend->Caption() == pellix::JText("中止") && ButtonSend->Tag()) {
        reinterpret_cast<PELLIXP*>(ButtonSend->Tag())->Cancel();
        return;
    }
    AutoDisabler disabled(TabSheetSend);
    std::vector<std::string> parts;
    if (!pellix::SplitAddressees(ComboBoxSendTo->Text(), parts)) {
        ShowInfo(pellix::JText("宛先にユーザー名に使用できない文字が含まれています。"));
        return;
    }
    const std::string path = EditExportFile->Text();
    const std::uint64_t size = pellix::FileSize(path);
    // Tested on the 64-bit size, before the cast to 32 bits below: 4294967301 bytes would be
    // announced as 5.
    if (size > pellix::kMaxItemSize) {
        ShowInfo(pellix::JText("4GB 以上のファイルは送信できません。"));
        return;
    }
    auto client = std::make_unique<PELLIXP>(pellix::CurrentUser());
    if (!client->Connect(pellix::CurrentHost().c_str())) {
        ShowError(*client, pellix::JText("サーバに接続できません。"));
        return;
    }
    PELLIXD item;
    item.Sender = pellix::CurrentUser().Name;
    std::string joined;
    // Names joined by commas without a semicolon are what TOS::Set reads as plain names, each with
    // receipt time 0.
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    item.To.Set(joined.c_str());
    item.FileName = pellix::OwnFileName(path);
    item.FileSize = static_cast<std::uint32_t>(size);
    item.Comment = EditComment->Text();
    item.Path = path;
    // Send starts the transfer; client must then live until WatchTransfer returns.
    if (!client->Send(item)) {
        ShowError(*client, pellix::JText("送信できません。"));
        return;
    }

    SetStatus(pellix::JText("送信中です。"));
    Sending = true;
    // Called after each change of Sending, here and when the transfer is over.
    AcceptDroppedFiles();
    const std::uint32_t state = WatchTransfer(*client, ButtonSend, "送信", "TX");
    Sending = false;
    AcceptDroppedFiles();
    if (closeState_ == CloseAtOnce) {
        // The window closed while the send ran: the send was stopped, whatever
        // the server managed to take.
    } else if (state & PELLIXP::StateDone) {
        ShowInfo(pellix::JText("送信が完了しました。"));
        // Only a finished send resets the times and puts the addressees into the history; a
        // stopped or failed one leaves both as they are.
        LastListTime = LastPollTime = 0;
        UpdateComboHistory(ComboBoxSendTo);
    } else {
        ReportUnfinished(*client, state, "送信は中止されました。", "送信は失敗しました。");
    }
    ClearProgress();
}
