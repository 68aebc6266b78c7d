/*
 * Runs the modal dialog that switches the user's own exchange server on or off and settles its
 * name with the name service. Execute fills the boxes from the registry and waits. OK encodes a
 * newly typed password and, with the server switched on, registers a name without a dot or
 * confirms one with a dot. Both requests go through Ask, which runs AskNameServer while the
 * entries are disabled. Finish stores the outcome and closes the dialog on success; a stopped wait
 * stores nothing. Ask leaves the member socket open, and the OK handling disconnects it at its
 * end.
 */
#include "pellix/formmyserver.h"
#include "pellix/process.h"

#include "pellix/client/client.h"
#include "pellix/client/message.h"
#include "pellix/client/myserver.h"
#include "pellix/formmain.h"
#include "pellix/textlabel.h"
#include "pellix/savedpassword.h"
#include "pellix/server/strings.h"
#include "pellix/updatefiles.h"
#include "platform/vcl/pathbox.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace vcl;

namespace {

const char kDisconnected[] = "ネームサービスから切断されました。";
// The name service's answers are short texts; more is not a reply of it.
constexpr int kAnswerLimit = 260;

// What identifies this installation to the name service: the program and its build.
std::string Identity() { return std::string(kProductName) + "/" + std::to_string(RVGetBuildNumber(nullptr)); }

// What came of a request to a name server.
enum class Asked { Answered, NoConnection, Disconnected, Unavailable };

// One request to a name server, on a connection of its own: the greeting, then the
// request and its answer.
Asked AskNameServer(RVSocket& socket, const STRING& host, std::uint16_t port, const std::string& request,
                    STRING& answer)
{
    if (!socket.Connect(host.c_str(), port))
        return Asked::NoConnection;
    STRING greeting;
    // An empty greeting counts as a lost connection, just as a failed receive does.
    if (pellix::ReceiveMessage(socket, greeting, kAnswerLimit) != pellix::Received::Text || greeting.IsEmpty())
        return Asked::Disconnected;
    TOKENS words(greeting.c_str(), ' ');
    // The second word decides: "X READY" goes on to the request, while "X BUSY" or the single word
    // "READY" ends as Unavailable.
    if (words.Count() < 2 || std::strcmp(words[1], "READY") != 0)
        return Asked::Unavailable;
    // Refusing an empty answer here is what lets RegisterName and ConfirmName read answer[0]
    // without testing the length.
    if (!socket.Put(request.c_str()) || pellix::ReceiveMessage(socket, answer, kAnswerLimit) != pellix::Received::Text ||
        answer.IsEmpty())
        return Asked::Disconnected;
    return Asked::Answered;
}

// The dialog's entries and its OK for the time of a request: a second OK would ask
// again over the first. Cancel stays usable.
class EntriesDisabled {
public:
    explicit EntriesDisabled(std::initializer_list<QWidget*> entries) : entries_(entries)
    {
        for (QWidget* entry : entries_)
            entry->setEnabled(false);
    }
    // Enables the entries whatever their state was before, so only widgets that are enabled at the
    // start belong in the list. ButtonOk qualifies, since its own click starts the request.
    ~EntriesDisabled()
    {
        for (QWidget* entry : entries_)
            entry->setEnabled(true);
    }
    // A copy would enable the entries as soon as the first of the two objects went away, with the
    // request perhaps still waiting.
    EntriesDisabled(const EntriesDisabled&) = delete;
    EntriesDisabled& operator=(const EntriesDisabled&) = delete;

private:
    // The widgets are not owned here and must outlive this object.
    std::vector<QWidget*> entries_;
};

} // namespace

TFormMyServer::TFormMyServer(TFormMain* owner) : TForm(owner), main_(owner)
{
    setObjectName("FormMyServer");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(pellix::JText("マイサーバの設定"));
    LabelComment = pellix::TextLabel(this, "LabelComment",
                         "サーバ名を入力して「OK」ボタンを押してください。\nサーバ名は 4 文字以上 32 文字以下にしてください。\n"
                         "サーバ名には英数字とハイフン(-)が使用できます。");
    LabelDomain = pellix::TextLabel(this, "LabelDomain", "登録したいサーバ名");
    EditDomain = new TEdit(this, "EditDomain");
    EditDomain->SetMaxLength(32);
    // The name's password is the user's own (nothing shared is built in), so it is
    // asked for here.
    LabelPassword = pellix::TextLabel(this, "LabelPassword", "パスワード");
    EditPassword = new TEdit(this, "EditPassword");
    EditPassword->SetPasswordChar('*');
    LabelDirectory = pellix::TextLabel(this, "LabelDirectory", "マイサーバディレクトリ");
    EditDirectory = new TEdit(this, "EditDirectory");
    vcl::SetPathBox(EditDirectory);
    LabelLoginMessage = pellix::TextLabel(this, "LabelLoginMessage", "ログインメッセージ");
    EditLoginMessage = new TEdit(this, "EditLoginMessage");
    CheckBoxRun = new TCheckBox(this, "CheckBoxRun", pellix::JText("マイサーバを有効にする"));
    LabelStatus = new TLabel(this, "LabelStatus");
    ButtonOk = new TButton(this, "ButtonOk", "OK");
    ButtonOk->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel", pellix::JText("キャンセル"));
    ButtonCancel->SetCancel(true);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelComment, 0, 0, 1, 2);
    // Row 0 holds the explanation; the four label and box pairs take rows 1 to 4, the check box 5,
    // the status 6 and the buttons 7. A pair added to the list moves the later rows down by
    // itself.
    int row = 1;
    for (auto [label, box] : {std::pair<TLabel*, TEdit*>{LabelDomain, EditDomain},
                              {LabelPassword, EditPassword},
                              {LabelDirectory, EditDirectory},
                              {LabelLoginMessage, EditLoginMessage}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1);
    }
    grid->addWidget(CheckBoxRun, row++, 0, 1, 2);
    grid->addWidget(LabelStatus, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, row, 0, 1, 2);
    LabelLoginMessage->SetVisible(false);
    EditLoginMessage->SetVisible(false);
    SetClientSize(457, 266);

    EditDomain->OnKeyPress = [this](TObject* s, char& key) { EditDomainKeyPress(s, key); };
    EditDomain->OnChange = [this](TObject* s) { EditDomainKeyUp(s); };
    ButtonOk->OnClick = [this](TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

bool TFormMyServer::Execute()
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    std::string text;
    key.ReadString("MyServerDomain", text);
    EditDomain->SetText(text);
    EditPassword->SetText(pellix::LoadPassword(key, "MyServerPassword"));
    // The stored password is already encoded. Without the mark cleared, OK would take it for typed
    // text and encode it a second time.
    EditPassword->SetModified(false);
    // Cleared before each further read, so that a value missing from the registry cannot show the
    // text of the one before.
    text.clear();
    key.ReadString("MyServerDirectory", text);
    EditDirectory->SetText(text.empty() ? pellix::DefaultServerFolder() : text);
    text.clear();
    key.ReadString("MyServerLoginMessage", text);
    EditLoginMessage->SetText(text);
    CheckBoxRun->SetChecked(key.ReadInt("MyServerRun", 0) != 0);
    SetStatus("");
    // On opening, a stored name of any length enables OK; the four-character rule applies from the
    // first edit on.
    ButtonOk->SetEnabled(!EditDomain->Text().empty());
    return ShowModal() == mrOk;
}

// Codes below 32, such as backspace (8), pass through. From 32 up only ASCII letters, digits, '-'
// and '_' stay, and anything else is swallowed by setting key to 0. A dot (46) is therefore
// dropped when typed, so a dotted name normally comes from the name service or the settings.
void TFormMyServer::EditDomainKeyPress(TObject*, char& key)
{
    // A negative char passed to isalnum is undefined behaviour, hence the unsigned value.
    const auto c = static_cast<unsigned char>(key);
    if (c >= 32 && !(c < 128 && (std::isalnum(c) || c == '-' || c == '_')))
        key = 0;
}

// Hooked to OnChange, not to a key event. "abc" leaves OK disabled, "abcd" enables it; the size
// counts bytes.
void TFormMyServer::EditDomainKeyUp(TObject*) { ButtonOk->SetEnabled(EditDomain->Text().size() >= 4); }

// What the dialog would tell once the program ends is the end's doing: it tells nothing.
int TFormMyServer::ShowInfo(const std::string& text)
{
    if (main_->Ended())
        return platform::IDOK;
    return vcl::MessageBox(this, text, Caption(), platform::MB_OK);
}

void TFormMyServer::ShowError(const std::string& text)
{
    if (!main_->Ended())
        vcl::MessageBox(this, text, Caption(), platform::MB_OK | platform::MB_ICONERROR);
}

void TFormMyServer::SetStatus(const std::string& text) { LabelStatus->SetCaption(text); }

void TFormMyServer::ButtonOkClick(TObject*)
{
    // The name service keeps the password in its encoded form.
    if (EditPassword->Modified()) {
        EditPassword->SetText(STRING(EditPassword->Text()).ToBase64());
        // Marks the box as holding encoded text, so a second OK after a refused name does not
        // encode it again.
        EditPassword->SetModified(false);
    }
    // With the check box off no request is made and ok stays true, so Finish stores the entries
    // and closes the dialog.
    bool ok = true;
    if (CheckBoxRun->Checked()) {
        if (EditPassword->Text().empty()) {
            ShowError(pellix::JText("パスワードは省略できません。"));
            EditPassword->SetFocus();
            ok = false;
        } else {
            // A bare name such as "abcd" is new and gets registered; a dotted one counts as given
            // out by the name service and is only confirmed.
            ok = EditDomain->Text().find('.') == std::string::npos ? RegisterName() : ConfirmName();
        }
    }
    // Stopped before the name service answered: the dialog closes as its Cancel closes
    // it, storing nothing.
    if (!ok && Stopping()) {
        SetStatus("");
        socket_.Disconnect();
        return;
    }
    Finish(ok);
}

bool TFormMyServer::Stopping() const { return ModalResult() == mrCancel || main_->Ended(); }

bool TFormMyServer::Ask(const std::string& request, std::string& answer)
{
    const std::vector<STRING> hosts = pellix::NameServiceSettings().Hosts;
    STRING host;
    std::uint16_t port = 0;
    // With no host configured, host stays empty, the request is skipped and asked keeps
    // NoConnection, which gives the box for a failed connection.
    if (!hosts.empty())
        pellix::SplitHostPort(hosts.front().c_str(), pellix::kNameServicePort, host, port);
    Asked asked = Asked::NoConnection;
    STRING text;
    if (!host.IsEmpty()) {
        // The entries stay as they were sent until the answer is in, so Finish stores the name and
        // password the request carried. The block ends before any box is shown, which has them
        // enabled again when a caller sets the focus to one.
        const EntriesDisabled waiting{EditDomain, EditPassword, EditDirectory, CheckBoxRun, ButtonOk};
        // The request writes asked and text by reference, so both are read only after TalkAside
        // has returned. Aborting the socket is the means given to it for ending a blocked request
        // once Stopping turns true.
        pellix::TalkAside(
            [&] {
                asked = AskNameServer(socket_, host, port, request, text);
                return asked == Asked::Answered;
            },
            [this] { socket_.Abort(); }, [this] { return Stopping(); });
    }
    if (asked == Asked::Answered) {
        answer = text;
        return true;
    }
    // A wait that Cancel or the end stopped is no failure of the name service.
    if (Stopping())
        return false;
    ShowError(pellix::JText(asked == Asked::NoConnection  ? "ネームサービスに接続できません。"
                            : asked == Asked::Unavailable ? "ネームサービスが利用できません。"
                                                          : kDisconnected));
    return false;
}

bool TFormMyServer::RegisterName()
{
    SetStatus(pellix::JText("登録処理中…"));
    std::string answer;
    // For build 12 and the name "abcd" the request reads "REG Nolvaro/12,", the MAC address, "
    // abcd " and the encoded password. Spaces separate the fields, which the key filter keeps out
    // of a typed name.
    if (!Ask("REG " + Identity() + "," + RVMacAddress(-1).CStr() + " " + EditDomain->Text() + " " + EditPassword->Text(),
             answer))
        return false;
    if (answer[0] == 'E') {
        ShowError(pellix::JText("名前が既に登録されているか名前の\n形式が正しくない可能性が有ります。"));
        EditDomain->SetFocus();
        return false;
    }
    // Puts the name service's form of the name in the box, where Finish reads it for the settings
    // and the main window. If it has a dot, the next OK confirms it instead of registering again.
    EditDomain->SetText(answer);
    ShowInfo(pellix::JText("登録できました。\n\nName: ") + answer);
    return true;
}

bool TFormMyServer::ConfirmName()
{
    SetStatus(pellix::JText("登録確認中…"));
    std::string answer;
    if (!Ask("SET " + EditDomain->Text() + " " + EditPassword->Text(), answer))
        return false;
    if (answer[0] == 'E') {
        ShowError(pellix::JText("登録されていないかパスワードの間違いです。"));
        return false;
    }
    return true;
}

void TFormMyServer::Finish(bool ok)
{
    // A failed request also writes MyServerRun as 0, so a server whose name was refused is off in
    // the settings, while its other values stay untouched.
    const bool run = ok && CheckBoxRun->Checked();
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    if (key.CreateKey(kPellixKey)) {
        key.WriteInt("MyServerRun", run ? 1 : 0);
        // A server left off keeps what the user set, for the day it is turned on.
        if (ok) {
            key.WriteString("MyServerDomain", EditDomain->Text().c_str());
            pellix::SavePassword(key, "MyServerPassword", EditPassword->Text());
            key.WriteString("MyServerDirectory", EditDirectory->Text().c_str());
        }
    }
    // Makes the own server the host the main window's login page shows.
    if (run)
        main_->ComboBoxHost->SetText(EditDomain->Text());
    SetStatus("");
    socket_.Disconnect();
    if (ok)
        SetModalResult(mrOk);
}
