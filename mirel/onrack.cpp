/*
 * Runs a modal dialog in which the user edits a disc's name and, if a folder text is present, the
 * folder too. The constructor builds the controls and wires their events; Execute sets up the
 * folder row, fills in the proposed name and blocks in ShowModal. The text in EditDirectory when
 * Execute starts decides whether that row can be used. Only the name comes back through the
 * parameter; the folder stays in EditDirectory.
 */
#include "mirel/onrack.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "mirel/helpers.h"
#include "platform/vcl/application.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>

TFormOnRack::TFormOnRack(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormOnRack");
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    Panel = new vcl::TPanel(this, "Panel");
    LabelTitle = new vcl::TLabel(Panel, "LabelTitle");
    LabelTitle->SetWordWrap(true);
    LabelCdName = new vcl::TLabel(Panel, "LabelCdName");
    EditCdName = new vcl::TEdit(Panel, "EditCdName");
    EditCdName->SetMaxLength(NameSize);
    LabelDirectory = new vcl::TLabel(Panel, "LabelDirectory");
    EditDirectory = new vcl::TEdit(Panel, "EditDirectory");
    ButtonReference = new vcl::TButton(Panel, "ButtonReference");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    // Both buttons close the dialog through their modal result, so neither needs a click handler.
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(1000);

    auto* grid = new QGridLayout(Panel);
    grid->addWidget(LabelTitle, 0, 0, 1, 3);
    grid->addWidget(LabelCdName, 1, 0);
    grid->addWidget(EditCdName, 1, 1, 1, 2);
    grid->addWidget(LabelDirectory, 2, 0);
    grid->addWidget(EditDirectory, 2, 1);
    grid->addWidget(ButtonReference, 2, 2);
    auto* frame = new QGridLayout(ClientArea());
    frame->addWidget(Panel, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    frame->addLayout(buttons, 1, 0);
    setMinimumWidth(420);

    EditCdName->OnChange = vcl::Bind(this, &TFormOnRack::EditCdNameChange);
    EditCdName->OnKeyUp = [this](vcl::TObject* sender, vcl::Word&, vcl::TShiftState) { EditCdNameChange(sender); };
    ButtonReference->OnClick = vcl::Bind(this, &TFormOnRack::ButtonReferenceClick);
    Timer->OnTimer = vcl::Bind(this, &TFormOnRack::TimerTimer);

    SetCaption(LangText(969));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    ButtonReference->SetCaption(LangText(58));
    LabelTitle->SetCaption(LangText(970));
    LabelCdName->SetCaption(LangText(971));
    LabelDirectory->SetCaption(LangText(972));
    vcl::SetPathBox(EditDirectory);
    EditDirectory->SetText(LangText(152));
    DoCreate();
}

TFormOnRack::~TFormOnRack() { DoDestroy(); }

bool TFormOnRack::Execute(std::string& name)
{
    const bool folder = !EditDirectory->Text().empty();
    ButtonReference->SetEnabled(folder);
    EditDirectory->SetEnabled(folder);
    // The colour is set for both cases, so a dialog run again with a folder gets its normal
    // background back after a greyed run.
    QPalette colours = EditDirectory->palette();
    colours.setColor(QPalette::Base, palette().color(folder ? QPalette::Base : QPalette::Button));
    EditDirectory->setPalette(colours);
    EditCdName->SetText(name);
    // Called directly so that OK fits the proposal from the start: an empty name leaves it
    // disabled.
    EditCdNameChange(EditCdName);
    Timer->SetEnabled(true);
    if (TheFormStack) TheFormStack->Push(this);
    const bool ok = ShowModal() == vcl::mrOk;
    // On Cancel the caller's string stays as it was. The cut counts bytes: 120 become 100, a
    // shorter text passes whole.
    if (ok) name = EditCdName->Text().substr(0, NameSize);
    if (TheFormStack) TheFormStack->Pop(this);
    return ok;
}

void TFormOnRack::EditCdNameChange(vcl::TObject*) { ButtonOk->SetEnabled(!EditCdName->Text().empty()); }

void TFormOnRack::ButtonReferenceClick(vcl::TObject*) { BrowseFolderInto(this, EditDirectory, {}, LangText(973)); }

// Brings the dialog to the front once per Execute. A tick that finds the window not yet visible
// leaves the timer running for another try a second later; the first visible tick stops it.
void TFormOnRack::TimerTimer(vcl::TObject*)
{
    if (!isVisible()) return;
    Timer->SetEnabled(false);
    RVForceForegroundWindow(this);
}
