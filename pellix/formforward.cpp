/*
 * Asks for new addressees and a comment, then has the server pass on an item it already holds.
 * Execute keeps a copy of the item, fills the dialog from the main window's addressee box and runs
 * it modally. ButtonOkClick checks the addressees, connects, sends the request and sets mrOk only
 * after success. While the request runs, Timer makes the status text blink. The edited addressee
 * box is copied back to the main window only after mrOk.
 */
#include "pellix/formforward.h"

#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "pellix/server/names.h"
#include "pellix/waits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <strings.h>

using namespace vcl;

namespace {

const char kEnterAddressees[] = "転送先を入力して[OK]ボタンを押してください。";
const char kForwarding[] = "データーの転送中です。数分を要することがあります。";

} // namespace

namespace pellix {

// Takes the text apart at each comma: "a,b" gives "a" while at moves from 0 to 2, then "b", where
// no further comma ends the loop. Blanks are not trimmed, and a trailing comma leaves an empty
// last part to check. Earlier parts are already stored when a later one is refused, so use parts
// only after true.
bool SplitAddressees(const std::string& text, std::vector<std::string>& parts)
{
    parts.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!IsAlias(part.c_str()) && strncasecmp(part.c_str(), "ALL", 3) != 0)
            return false;
        parts.push_back(part);
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// The text is set last: an editable box may hold text that is no list entry, which choosing an
// index could replace.
void CopyComboBox(TComboBox* from, TComboBox* to)
{
    to->Items().Clear();
    for (int i = 0; i < from->Items().Count(); ++i)
        to->Items().Add(from->Items()[i]);
    to->SetItemIndex(from->ItemIndex());
    to->SetText(from->Text());
}

} // namespace pellix

TFormForward::TFormForward(TFormMain* owner) : TForm(owner), main_(owner)
{
    setObjectName("FormForward");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(pellix::JText("Nolvaro データの転送"));
    LabelComment = new TLabel(this, "LabelComment");
    LabelComment->SetCaption(pellix::JText("サーバ上のデータを転送します。\n転送先を入力し、必要ならコメントを変更できます。"));
    LabelSendTo = new TLabel(this, "LabelSendTo");
    LabelSendTo->SetCaption(pellix::JText("転送先"));
    ComboBoxSendTo = new TComboBox(this, "ComboBoxSendTo");
    LabelMessage = new TLabel(this, "LabelMessage");
    LabelMessage->SetCaption(pellix::JText("コメント"));
    EditMessage = new TEdit(this, "EditMessage");
    LabelStatus = new TLabel(this, "LabelStatus");
    ButtonOk = new TButton(this, "ButtonOk", "OK");
    ButtonOk->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel", pellix::JText("キャンセル"));
    ButtonCancel->SetCancel(true);
    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(1000);
    Timer->SetEnabled(false);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelComment, 0, 0, 1, 2);
    grid->addWidget(LabelSendTo, 1, 0);
    grid->addWidget(ComboBoxSendTo, 1, 1);
    grid->addWidget(LabelMessage, 2, 0);
    grid->addWidget(EditMessage, 2, 1);
    grid->addWidget(LabelStatus, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    SetClientSize(570, 165);

    ButtonOk->OnClick = [this](TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };
}

bool TFormForward::Execute(const PELLIXD& item)
{
    Timer->SetEnabled(false);
    item_ = item;
    pellix::CopyComboBox(main_->ComboBoxSendTo, ComboBoxSendTo);
    EditMessage->SetText(item.Comment);
    LabelStatus->SetCaption(pellix::JText(kEnterAddressees));
    ButtonOk->SetFocus();
    if (ShowModal() != mrOk)
        return false;
    pellix::CopyComboBox(ComboBoxSendTo, main_->ComboBoxSendTo);
    return true;
}

void TFormForward::ButtonOkClick(TObject*)
{
    std::vector<std::string> parts;
    if (!pellix::SplitAddressees(ComboBoxSendTo->Text(), parts)) {
        ShowInfo(pellix::JText("宛先にユーザー名に使用できない文字が含まれています。"));
        return;
    }
    PELLIXP client(pellix::CurrentUser());
    if (!client.Connect(pellix::CurrentHost().c_str())) {
        ShowError(client, pellix::JText("サーバに接続できません。"));
        return;
    }
    // Changes a copy, so that after a failed try item_ still holds what Execute was given and OK
    // can be pressed again.
    PELLIXD item(item_);
    item.Sender = pellix::CurrentUser().Name;
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : ",") + part;
    item.To = TOS().Set(joined.c_str());
    item.Comment = EditMessage->Text();
    LabelStatus->SetCaption(pellix::JText(kForwarding));
    // Gives the window a chance to paint the new status before the request starts.
    pellix::WaitWithMessages(0);
    Timer->SetEnabled(true);
    if (client.Forward(item)) {
        // A second word "SENT", in any case, picks the message that the data has already been sent
        // on. Count() is checked first because a reply may have a single word.
        TOKENS words(client.GetReply().c_str(), ' ');
        const bool sent = words.Count() > 1 && strcasecmp(words[1], "SENT") == 0;
        ShowInfo(pellix::JText(sent ? "データーは転送先に送信済みです。" : "転送が完了しました。"));
        SetModalResult(mrOk);
    } else {
        ShowError(client, pellix::JText("転送できません。"));
        LabelStatus->SetCaption(pellix::JText("転送に失敗しました。"));
    }
    Timer->SetEnabled(false);
}

// The tag grows by one each second, and testing its value-2 bit gives two ticks without text and
// two with it: tags 0 and 1 blank the label, 2 and 3 show the text, 4 blanks it again.
void TFormForward::TimerTimer(TObject*)
{
    LabelStatus->SetCaption(Timer->Tag() & 2 ? std::string(pellix::JText(kForwarding)) : std::string());
    pellix::WaitWithMessages(0);
    Timer->SetTag(Timer->Tag() + 1);
}

int TFormForward::ShowInfo(const std::string& text) { return vcl::MessageBox(this, text, Caption(), platform::MB_OK); }

// An empty text from the main window's ErrorText means there is nothing to tell, and no box opens.
void TFormForward::ShowError(const PELLIXP& client, const std::string& defaultText)
{
    const std::string text = main_->ErrorText(client, defaultText);
    if (!text.empty())
        vcl::MessageBox(this, text, Caption(), platform::MB_OK | platform::MB_ICONERROR);
}
