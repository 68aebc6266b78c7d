// The login page: the local checks, STATUS and REGIST, and the texts of errors.
#include "pellix/client/client.h"
#include "pellix/client/myserver.h"
#include "pellix/formmain.h"
#include "pellix/popupwindow.h"
#include "pellix/process.h"
#include "pellix/server/names.h"
#include "pellix/waits.h"
#include "platform/userpath.h"
#include "platform/winerror.h"

#include <QPixmap>

using namespace vcl;

namespace {

// The notification window's picture (outside the suite): a plain square.
QIcon NoticeIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::darkGreen);
    return QIcon(picture);
}

} // namespace

void TFormMain::ButtonRegistClick(TObject* sender) { Login(sender == Timer); }

// Checks the entries locally, connects, asks for the status and then registers the alias and
// password. The entries are worked on in a copy, user, which stands in for the current user while
// connecting; each failure after that leaves the earlier user in place. With automatic set, local
// refusals go to the status line instead of a dialog, and the dialogs for a failed connection or
// registration are left out.
void TFormMain::Login(bool automatic)
{
    AutoDisabler disabled(TabSheetRegist);
    const std::string alias = EditAlias->Text();
    // The first test that fits wins, so with both boxes empty the user is asked for the name. A
    // refusal returns before the timer, the tabs or the current user are touched.
    const char* refusal = alias.empty()                  ? "ユーザ名を入力してください。"
                          : EditPassword->Text().empty() ? "パスワードは省略できません。"
                          : IsUserId(alias.c_str())      ? "このフォーマットのユーザ名は指定できません。"
                          : !IsValidName(alias.c_str())  ? "ユーザ名に使用できない文字が含まれています。"
                                                         : nullptr;
    if (refusal) {
        if (automatic)
            SetStatus(pellix::JText(refusal));
        else
            ShowInfo(pellix::JText(refusal));
        return;
    }

    // Keeps the timer from polling during the attempt. The exits for a failed connection and for a
    // completed login turn it on again.
    Timer->SetEnabled(false);
    ShowTabs(false);
    SetStatus(pellix::JText("サーバへの接続処理中です。"));
    // An empty host box takes the first entry of its list; with no entries it stays empty.
    if (ComboBoxHost->Text().empty() && ComboBoxHost->Items().Count() > 0)
        ComboBoxHost->SetItemIndex(0);
    WaitTimerPaused(0);

    PELLIXU& current = pellix::CurrentUser();
    const PELLIXU kept(current);
    PELLIXU user(current);
    // The copy keeps the other fields of the current user, but an ID issued earlier must not go
    // along with the newly entered alias.
    user.Name.clear();
    user.Alias = alias;
    // The box holds the stored password in its encoded form until the user types.
    user.Password = passwordTyped_ ? STRING(EditPassword->Text()).ToBase64() : STRING(EditPassword->Text());
    // Must come before the client is made, which is given the current user.
    current = user;

    const std::string host = ComboBoxHost->Text();
    PELLIXP client(current);
    if (!client.Connect(host.c_str())) {
        if (!automatic)
            ShowError(client, pellix::JText("サーバに接続できません。"));
        SetStatus(pellix::JText("サーバに接続されていません。"));
        Timer->SetEnabled(true);
        current = kept;
        return;
    }
    pellix::CurrentHost() = host;
    STRINGS status;
    if (!client.Status(status)) {
        ShowInfo(pellix::JText("ユーザー名とパスワードが未登録です。\n登録画面で、ユーザー名とパスワードを登録してください。"));
        // The attempt is over; the status line must not go on saying it connects.
        SetStatus(pellix::JText("ログインできていません。"));
        current = kept;
        return;
    }
    // Put back before registering, so a refusal below needs no undoing. Success stores the new
    // user instead.
    current = kept;
    bool registered = client.Regist(user, nullptr);
    client.Disconnect();
    STRINGS lines(client.GetReply().c_str(), '\n');
    const STRING message = lines.Get("Message");

    if (registered) {
        LoggedIn = true;
        LastListTime = LastPollTime = 0;
        SetStatus(pellix::JText("登録は成功しました。"));
        // Name was cleared above, so the ID shown for NEWUSER is the one that Regist put into
        // user.
        current = user;
        // The box gets the encoded form again, and the flag is cleared after it, in case setting
        // the text counts as typing. Left set, the flag would have the next login encode twice:
        // "abc" is "YWJj", and that again "WVdKag==".
        EditPassword->SetText(current.Password);
        passwordTyped_ = false;
        if (client.GetError() == "NEWUSER")
            ShowInfo(pellix::JText("新規にユーザーID が発行されました。\n\nユーザーID: ") + current.Name);
        EditAlias->SetText(current.Alias);
        if (ComboBoxPWMode->ItemIndex() == 0) {
            popupWindow_->Show();
            Show();
        }
        UpdateComboHistory(ComboBoxHost);
        SetStatus(message.IsEmpty() ? pellix::JText("ログインできました。") : message);
        // The server offers an update only along with a message of its own.
        if (!message.IsEmpty() && !automatic) {
            ShowInfo(message);
            // True means the program is ending for the update, so the tabs stay hidden and the
            // timer stays off.
            if (OfferUpdate(lines.Get("NewBinaryMessage"), lines.Get("NewBinaryFile")))
                return;
        }
        SetTrayIcon(pellix::DebugMode() && ComboBoxPWMode->ItemIndex() == 2
                        ? windowIcon()
                        : NoticeIcon());
        ShowTabs(true);
        AcceptDroppedFiles();
        ButtonPassword->SetEnabled(true);
        Timer->SetEnabled(true);
        return;
    }
    LoggedIn = false;
    ShowTabs(false);
    AcceptDroppedFiles();
    if (!automatic) {
        // The server's own message goes before the texts made here.
        if (!message.IsEmpty())
            ShowInfo(message);
        else if (alias.size() < 4 || alias.size() > 31)
            ShowInfo(pellix::JText("ユーザー名の文字数が少なすぎるか多すぎます。\n文字数は 4 文字以上 32 文字以下にしてください。"));
        else
            ShowError(client, pellix::JText("登録は失敗しました。"));
    }
    popupWindow_->Hide();
    SetTrayIcon(QIcon());
    SetStatus(pellix::JText("ログインできていません。"));
}

// Picks the most telling text: the server's message, then the reason for a failed send, then the
// local file error, then the text of the error word. The first two are returned without the
// prefix.
std::string TFormMain::ErrorText(const PELLIXP& client, const std::string& prefix) const
{
    STRINGS lines(client.GetReply().c_str(), '\n');
    const STRING message = lines.Get("Message");
    if (!message.IsEmpty())
        return message;
    const STRING word = client.GetError();
    const std::string file = "\"" + platform::WinPathForUser(client.GetFileName().c_str()) + "\"";
    const std::uint32_t state = client.GetState();
    // Both state bits must be set. FILESYSTEM is kept out because it concerns a file on this
    // computer, even during a send, and is handled below.
    if (word != "FILESYSTEM" && (state & PELLIXP::StateSend) && (state & PELLIXP::StateFailed)) {
        // A send that the server refused or did not keep, or that broke off: the file,
        // and why. A refusal of its own words (a size, a limit) keeps them.
        const char* reason = word == "DISKFULL"                            ? "サーバの容量が不足しているため、"
                             : word == "DISCONNECT"                        ? "ネットワークが切断されたため、"
                             : word == "BADREPLY"                          ? "サーバの応答が正しくないため、"
                             : pellix::ErrorWordText(word.c_str()).IsEmpty() ? "サーバが保存できなかったため、"
                                                                           : nullptr;
        // An error word that has a text of its own leaves reason null and goes on to the last
        // line.
        if (reason)
            return pellix::JText(reason) + file + pellix::JText(" を送信できませんでした。");
    }
    if (word == "FILESYSTEM") {
        // The file of this computer that could not be written, and why.
        switch (client.GetFileError()) {
        case platform::ERROR_DISK_FULL:
            return prefix + pellix::JText("ディスクの空き容量が足りないため、") + file + pellix::JText(" を書き込めません。");
        case platform::ERROR_FILE_TOO_LARGE:
            return prefix + file + pellix::JText(" は、このディスクに書き込める大きさを超えます。");
        default:
            return prefix + file + pellix::JText(" を読み書きできません。");
        }
    }
    // A word without a text leaves the prefix alone as the message.
    return prefix + pellix::ErrorWordText(word.c_str());
}

// No file means no offer. A file without a question is received without asking. After a cancel or
// a failed receipt the result is false, and Login carries on as usual.
bool TFormMain::OfferUpdate(const STRING& question, const STRING& file)
{
    if (file.IsEmpty())
        return false;
    if (!question.IsEmpty() &&
        vcl::MessageBox(this, question, pellix::JText("アップデート"), platform::MB_OKCANCEL) != platform::IDOK)
        return false;
    if (!ReceiveUpdate(file))
        return false;
    SetStatus(pellix::JText("再起動していますのでしばらくお待ちください。"));
    WaitTimerPaused(3000);
    if (Application) {
        Application->SetShowMainForm(false);
        Application->Terminate();
    }
    // True even without an Application object, so that Login stops in either case.
    return true;
}
