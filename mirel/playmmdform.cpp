/*
 * Edits the player path and the delay of a VDPlayMmd in a modal dialog. The constructor builds the
 * controls and takes their captions from the language texts; Execute fills them from the object,
 * runs the dialog and copies the values back only on OK. The OK button depends on the path in the
 * edit field, which is checked at the start, after the file dialog and whenever a key is released.
 */
#include "mirel/playmmdform.h"

#include "common/langtext.h"
#include "mirel/playmmd.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "rvl/rvpath.h"

#include <QGridLayout>
#include <QHBoxLayout>

TFormPlayMmd::TFormPlayMmd(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormPlayMmd");
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    Label1 = new vcl::TLabel(this, "Label1");
    Label1->SetWordWrap(true);
    Label2 = new vcl::TLabel(this, "Label2");
    Edit1 = new vcl::TEdit(this, "Edit1");
    ButtonRefer = new vcl::TButton(this, "ButtonRefer");
    Label3 = new vcl::TLabel(this, "Label3");
    UpDown1 = new vcl::TUpDown(this, "UpDown1");
    // Whole seconds from 1 to 15; Execute converts them to and from the milliseconds of Delay.
    UpDown1->SetMin(1);
    UpDown1->SetMax(15);
    UpDown1->SetWrap(false);
    Panel1 = new vcl::TPanel(this, "Panel1");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(Label2, 1, 0, 1, 3);
    grid->addWidget(Edit1, 2, 0, 1, 2);
    grid->addWidget(ButtonRefer, 2, 2);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(Panel1, 3, 1);
    grid->addWidget(UpDown1, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    setMinimumWidth(420);

    ButtonRefer->OnClick = vcl::Bind(this, &TFormPlayMmd::ButtonReferClick);
    Edit1->OnKeyUp = [this](vcl::TObject* sender, vcl::Word&, vcl::TShiftState) { Edit1KeyUp(sender); };
    UpDown1->OnClick = [this](vcl::TObject*, vcl::TUDBtnType) { Panel1->SetCaption(std::to_string(UpDown1->Position())); };

    SetCaption(LangText(1055));
    Label1->SetCaption(LangText(1056));
    Label2->SetCaption(LangText(1057));
    Label3->SetCaption(LangText(1058));
    ButtonRefer->SetCaption(LangText(58));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    DoCreate();
}

TFormPlayMmd::~TFormPlayMmd() { DoDestroy(); }

bool TFormPlayMmd::Execute(VDPlayMmd& play)
{
    Edit1->SetText(play.Player);
    // The division drops parts of a second: 3500 is shown as 3 and comes back as 3000 on OK.
    UpDown1->SetPosition(play.Delay / 1000);
    // The click handler refreshes the panel only on clicks, so the opening value is shown here.
    Panel1->SetCaption(std::to_string(UpDown1->Position()));
    ButtonOk->SetEnabled(IsPlayerFile(Edit1->Text()));
    if (ShowModal() != vcl::mrOk) return false;
    play.Player = Edit1->Text();
    play.Delay = UpDown1->Position() * 1000;
    return true;
}

bool TFormPlayMmd::IsPlayerFile(const std::string& text)
{
    return !text.empty() && RVPathExists(text.c_str(), 0);
}

void TFormPlayMmd::ButtonReferClick(vcl::TObject*)
{
    vcl::TOpenDialog open;
    open.Title = LangText(1060);
    open.Filter = LangText(1061);
    open.FileName = Edit1->Text();
    open.Options = vcl::ofHideReadOnly | vcl::ofFileMustExist;
    if (open.Execute()) Edit1->SetText(open.FileName);
    // Checked after a cancelled file dialog too, when the field still holds what was typed before.
    ButtonOk->SetEnabled(IsPlayerFile(Edit1->Text()));
}

void TFormPlayMmd::Edit1KeyUp(vcl::TObject*)
{
    // An emptied field may be confirmed as well: Execute then stores an empty Player, with which
    // PlayNext starts nothing.
    ButtonOk->SetEnabled(Edit1->Text().empty() || IsPlayerFile(Edit1->Text()));
}
