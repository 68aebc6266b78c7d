/*
 * Holds two modal dialogs that talk to the exchange server: one registers a new user, the other
 * changes the current user's password. The first copies the login entries from the main window and
 * hands them back only when a new user ID was issued. Each opens a connection of its own for a
 * single Regist call and closes it before telling the result. They share the current user and host
 * with the rest of the program. Passwords go out encoded, so a mark travels with the main window's
 * password text to tell typed text from encoded text.
 */
#include "pellix/formregist.h"

#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/textlabel.h"
#include "pellix/process.h"
#include "pellix/server/names.h"
#include "pellix/waits.h"

#include <QGridLayout>
#include <QHBoxLayout>

using namespace vcl;

namespace {

// A first "*", "?" or "!" marks a message's kind and is not shown.
std::string Shown(const std::string& text)
{
    // Drops one mark at most: "*Full" becomes "Full", and "**Full" becomes "*Full".
    return !text.empty() && (text[0] == '*' || text[0] == '?' || text[0] == '!') ? text.substr(1) : text;
}

TEdit* SecretBox(QWidget* parent, const char* name, int maxLength)
{
    auto* box = new TEdit(parent, name);
    box->SetMaxLength(maxLength);
    box->SetPasswordChar('*');
    // Keeps an input method from composing text in the masked box.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    return box;
}

} // namespace

TFormRegist::TFormRegist(TFormMain* owner) : TForm(owner), main_(owner)
{
    setObjectName("FormRegist");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(pellix::JText("Nolvaro ユーザー登録ウィンドウ"));
    LabelVersion = new TLabel(this, "LabelVersion");
    LabelRegist = new TLabel(this, "LabelRegist");
    LabelAlias = pellix::TextLabel(this, "LabelAlias", "ユーザー名");
    LabelPassword = pellix::TextLabel(this, "LabelPassword", "パスワード");
    LabelHost = pellix::TextLabel(this, "LabelHost", "サーバ");
    EditAlias = new TEdit(this, "EditAlias");
    EditAlias->SetMaxLength(32);
    EditAlias->setAttribute(Qt::WA_InputMethodEnabled, false);
    EditPassword = SecretBox(this, "EditPassword", 16);
    // Any edit turns the box's content into plain text that still has to be encoded before it is
    // sent.
    EditPassword->OnChange = [this](TObject*) { passwordTyped_ = true; };
    ComboBoxHost = new TComboBox(this, "ComboBoxHost");
    CheckBoxPassword = new TCheckBox(this, "CheckBoxPassword", pellix::JText("保存"));
    CheckBoxPassword->SetChecked(true);
    ButtonPassword = new TButton(this, "ButtonPassword", pellix::JText("変更"));
    // Stays disabled and has no handler here; Execute only copies its caption from the main
    // window.
    ButtonPassword->SetEnabled(false);
    ButtonRegist = new TButton(this, "ButtonRegist", pellix::JText("登録"));
    ButtonRegist->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel", pellix::JText("キャンセル"));
    ButtonCancel->SetCancel(true);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelRegist, 0, 0, 1, 3);
    grid->addWidget(LabelAlias, 1, 0);
    grid->addWidget(EditAlias, 1, 1, 1, 2);
    grid->addWidget(LabelPassword, 2, 0);
    grid->addWidget(EditPassword, 2, 1);
    auto* password = new QHBoxLayout;
    password->addWidget(CheckBoxPassword);
    password->addWidget(ButtonPassword);
    grid->addLayout(password, 2, 2);
    grid->addWidget(LabelHost, 3, 0);
    grid->addWidget(ComboBoxHost, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LabelVersion);
    buttons->addStretch(1);
    buttons->addWidget(ButtonRegist);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    SetClientSize(477, 175);

    ButtonRegist->OnClick = [this](TObject* s) { ButtonRegistClick(s); };
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

// Works on copies of the main window's entries, so a cancelled dialog leaves them as they were.
bool TFormRegist::Execute()
{
    LabelVersion->SetCaption(main_->LabelVersion->Caption());
    LabelRegist->SetCaption(main_->LabelRegist->Caption());
    // The dialog is reused, and without this the host list would grow by a full copy at each
    // opening.
    ComboBoxHost->Items().Clear();
    for (int i = 0; i < main_->ComboBoxHost->Items().Count(); ++i)
        ComboBoxHost->Items().Add(main_->ComboBoxHost->Items()[i]);
    ComboBoxHost->SetText(main_->ComboBoxHost->Text());
    EditPassword->SetText(main_->EditPassword->Text());
    // Must follow the SetText above, whose change event may set the mark although nobody typed.
    passwordTyped_ = main_->PasswordTyped();
    EditAlias->SetText(main_->EditAlias->Text());
    CheckBoxPassword->SetChecked(main_->CheckBoxPassword->Checked());
    ButtonPassword->SetCaption(main_->ButtonPassword->Caption());
    ButtonCancel->SetFocus();
    if (ShowModal() != mrOk)
        return false;
    main_->ComboBoxHost->SetText(ComboBoxHost->Text());
    // Text and mark go back together: an encoded password marked as typed would be encoded twice,
    // a typed one without the mark would be sent as it is.
    main_->SetPasswordText(EditPassword->Text(), passwordTyped_);
    main_->EditAlias->SetText(EditAlias->Text());
    main_->CheckBoxPassword->SetChecked(CheckBoxPassword->Checked());
    return true;
}

void TFormRegist::ButtonRegistClick(TObject*)
{
    const std::string alias = EditAlias->Text();
    // The first condition that holds picks the message, so an empty name gets its own text rather
    // than the one about length. Lengths are in bytes: 3 is refused, 4 to 31 pass, and 32, which
    // the box still accepts, is refused. A null refusal means the entries may be sent.
    const char* refusal =
        alias.empty()                           ? "ユーザ名を入力してください。"
        : alias.size() < 4 || alias.size() > 31 ? "ユーザー名の文字数が少なすぎるか多すぎます。\n文字数は 4 文字以上 31 文字以下にしてください。"
        : IsUserId(alias.c_str())               ? "このフォーマットのユーザ名は指定できません。"
        : !IsValidName(alias.c_str())           ? "ユーザ名に使用できない文字が含まれています。"
        : EditPassword->Text().empty()          ? "パスワードは省略できません。"
                                                : nullptr;
    if (refusal) {
        ShowInfo(pellix::JText(refusal));
        return;
    }
    // Without a host typed, the first of the list is used; with an empty list the empty name goes
    // on to Connect.
    if (ComboBoxHost->Text().empty() && ComboBoxHost->Items().Count() > 0)
        ComboBoxHost->SetItemIndex(0);
    pellix::WaitWithMessages(0);
    PELLIXP client(pellix::CurrentUser());
    const std::string host = ComboBoxHost->Text();
    if (!client.Connect(host.c_str())) {
        ShowError(client, pellix::JText("サーバに接続できません。"));
        return;
    }
    // Set only once the connection stands, so a mistyped host does not replace the one in use. It
    // stays set even if the registration is refused, and the password dialog connects to it.
    pellix::CurrentHost() = host;
    PELLIXU user(pellix::CurrentUser());
    // Goes out empty; after a NEWUSER answer the issued user ID is read back from this field.
    user.Name.clear();
    user.Alias = alias;
    user.Password = passwordTyped_ ? STRING(EditPassword->Text()).ToBase64() : STRING(EditPassword->Text());
    const bool registered = client.Regist(user, nullptr);
    // Disconnected before any box opens, so the connection is not held while the user reads. The
    // error and the reply are still read below, so Disconnect must keep both.
    client.Disconnect();
    // The error text also carries a code on success: "NEWUSER" means an account was made. Success
    // without it means the user already existed, and the dialog stays open with a hint to log in.
    if (registered && client.GetError() == "NEWUSER") {
        ShowInfo(pellix::JText("新規にユーザーID が発行されました。\n\nユーザーID: ") + user.Name);
        ShowInfo(pellix::JText("Nolvaro サーバーへの登録が完了しました。\n次回からのログインは「LOGIN」画面で行ってください。"));
        SetModalResult(mrOk);
    } else if (registered) {
        ShowInfo(pellix::JText("登録済みのユーザーは、「LOGIN」画面から「ログイン」してください。"));
    } else {
        // The server's own message, taken from the reply's lines, comes before the general error
        // text.
        const STRING message = STRINGS(client.GetReply().c_str(), '\n').Get("Message");
        if (!message.IsEmpty())
            ShowInfo(message);
        else
            ShowError(client, pellix::JText("登録は失敗しました。"));
    }
}

int TFormRegist::ShowInfo(const std::string& text)
{
    return vcl::MessageBox(this, Shown(text), Caption(), platform::MB_OK);
}

void TFormRegist::ShowError(const PELLIXP& client, const std::string& defaultText)
{
    const std::string text = main_->ErrorText(client, defaultText);
    // An empty text from ErrorText means there is nothing to tell, and no box appears.
    if (!text.empty())
        vcl::MessageBox(this, Shown(text), Caption(), platform::MB_OK | platform::MB_ICONERROR);
}

TFormChangePassword::TFormChangePassword(TFormMain* owner) : TForm(owner), main_(owner)
{
    setObjectName("FormChangePassword");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(pellix::JText("Nolvaro パスワードの変更"));
    Label1 = pellix::TextLabel(this, "Label1", "現在のパスワード");
    Label2 = pellix::TextLabel(this, "Label2", "新しいパスワード");
    Label3 = pellix::TextLabel(this, "Label3", "新しいパスワードの再入力");
    Label4 = new TLabel(this, "Label4");
    Edit1 = SecretBox(this, "Edit1", 16);
    Edit2 = SecretBox(this, "Edit2", 16);
    Edit3 = SecretBox(this, "Edit3", 16);
    Button1 = new TButton(this, "Button1", pellix::JText("変更"));
    Button2 = new TButton(this, "Button2", pellix::JText("キャンセル"));
    Button2->SetCancel(true);
    auto* grid = new QGridLayout(ClientArea());
    int row = 0;
    // The three pairs take rows 0 to 2, leaving 3 for Label4 and 4 for the buttons. Each box
    // reports its changes to the same check.
    for (auto [label, box] : {std::pair{Label1, Edit1}, {Label2, Edit2}, {Label3, Edit3}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1);
        box->OnChange = [this](TObject* s) { MaskEditKeyUp(s); };
    }
    grid->addWidget(Label4, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, row, 0, 1, 2);
    SetClientSize(367, 155);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

bool TFormChangePassword::Execute()
{
    // The dialog is reused, so the passwords of an earlier opening are wiped first.
    for (TEdit* box : {Edit1, Edit2, Edit3})
        box->SetText("");
    // Called directly to start with the button disabled, whether or not clearing the boxes raised
    // a change event. The sender is not used.
    MaskEditKeyUp(this);
    return ShowModal() == mrOk;
}

// Tests only that no box is empty; whether the two new entries match is left to the click.
void TFormChangePassword::MaskEditKeyUp(TObject*)
{
    Button1->SetEnabled(!Edit1->Text().empty() && !Edit2->Text().empty() && !Edit3->Text().empty());
}

void TFormChangePassword::Button1Click(TObject*)
{
    const unsigned error = platform::MB_OK | platform::MB_ICONERROR;
    // Compared before connecting, so a typing slip costs no request.
    if (Edit2->Text() != Edit3->Text()) {
        vcl::MessageBox(this, pellix::JText("「新しいパスワード」と「新しいパス\nワードの再入力」が相違しています。"), kProductName,
                        platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    PELLIXP client(pellix::CurrentUser());
    if (!client.Connect(pellix::CurrentHost().c_str())) {
        vcl::MessageBox(this, pellix::JText("サーバに接続できません。"), kProductName, error);
        return;
    }
    PELLIXU user(pellix::CurrentUser());
    // The current password is not checked here: it goes to the server as the user's password, with
    // the new one in the extra line, and the server decides.
    user.Password = STRING(Edit1->Text()).ToBase64();
    const STRING newPassword = STRING(Edit2->Text()).ToBase64();
    // One line of the form NewPassword=value, ended by a line break, with the value already
    // encoded.
    const std::string extra = "NewPassword=" + newPassword + "\n";
    const bool changed = client.Regist(user, extra.c_str());
    client.Disconnect();
    if (changed) {
        // The shared user and the main window's box take the new password only after the server
        // accepted it; on failure both keep the old one and the dialog stays open. The box is
        // marked as not typed because the text is already encoded.
        user.Password = newPassword;
        pellix::CurrentUser() = user;
        main_->SetPasswordText(newPassword, false);
        SetModalResult(mrOk);
    } else if (client.GetError() == "PASSWORD") {
        vcl::MessageBox(this, pellix::JText("「現在のパスワード」が異なります。"), kProductName, error);
    } else {
        vcl::MessageBox(this, main_->ErrorText(client, pellix::JText("パスワードを変更できません。")), kProductName, error);
    }
}
