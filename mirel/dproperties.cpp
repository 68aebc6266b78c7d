/*
 * Builds a modal dialog that shows one virtual disc's name, kind, size, compression and folder,
 * with the name as its one editable field. The constructor lays out the widgets and fixed captions
 * once; Show then fills in the disc's values and runs the dialog. The two free functions wrap this
 * for callers: they make the form on the stack, run it and copy the edited name out on OK. Nothing
 * here writes the name back to the disc, so a caller that wants the change must apply it.
 */
#include "mirel/dproperties.h"

#include "common/langtext.h"
#include "mirel/helpers.h"
#include "platform/userpath.h"
#include "platform/vcl/application.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <cstdio>

namespace {

constexpr int kColumnTitles = 359;
constexpr std::int64_t kMiB = 1024 * 1024;

// Maps a disc kind to the number of its language text. A kind without a case of its own gets 503,
// so the panel has a text for it too.
int KindText(std::int32_t kind)
{
    switch (kind) {
    case 1: return 494;
    case 2: return 495;
    case 0x13: return 497;
    case 0x23: return 498;
    case 0x40: return 499;
    case 0x80: return 500;
    case 0x10000: return 501;
    default: return 503;
    }
}

} // namespace

TFormDProperties::TFormDProperties(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormDProperties");
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    LabelName = new vcl::TLabel(this, "LabelName");
    EditName = new vcl::TEdit(this, "EditName");
    LabelType = new vcl::TLabel(this, "LabelType");
    LabelSize = new vcl::TLabel(this, "LabelSize");
    LabelImageType = new vcl::TLabel(this, "LabelImageType");
    LabelImageLocation = new vcl::TLabel(this, "LabelImageLocation");
    // The values the user may only read are lowered panels; the name alone gets an edit.
    auto value = [this](const char* name) {
        auto* panel = new vcl::TPanel(this, name);
        panel->SetBevelOuter(vcl::bvLowered);
        return panel;
    };
    PanelType = value("PanelType");
    PanelSize = value("PanelSize");
    PanelImageType = value("PanelImageType");
    PanelImageLocation = value("PanelImageLocation");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelTitle, 0, 0, 1, 2);
    // The two arrays are paired by index, and row 0 belongs to the title, so pair i lands in row i
    // + 1. The buttons go in row 6, right after the fifth pair; a new pair must move them down and
    // raise the loop's limit.
    vcl::TLabel* labels[] = {LabelName, LabelType, LabelSize, LabelImageType, LabelImageLocation};
    QWidget* values[] = {EditName, PanelType, PanelSize, PanelImageType, PanelImageLocation};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(labels[i], i + 1, 0);
        grid->addWidget(values[i], i + 1, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 6, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);

    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    LabelName->SetCaption(LangTextLine(kColumnTitles, 0));
    LabelType->SetCaption(LangTextLine(kColumnTitles, 1));
    LabelSize->SetCaption(LangTextLine(kColumnTitles, 2));
    LabelImageType->SetCaption(LangTextLine(kColumnTitles, 3));
    LabelImageLocation->SetCaption(LangTextLine(kColumnTitles, 5));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    DoCreate();
}

TFormDProperties::~TFormDProperties() { DoDestroy(); }

int TFormDProperties::ExecuteForDrive(RVQuarnd* drive)
{
    // A missing drive or an empty one gives the same result as a cancelled dialog, and no dialog
    // appears.
    if (!drive || !drive->MountedDisc()) return vcl::mrCancel;
    return Show(drive, drive->MountedDisc());
}

int TFormDProperties::ExecuteForDisc(RVQuarn* disc)
{
    if (!disc) return vcl::mrCancel;
    return Show(nullptr, disc);
}

std::string TFormDProperties::SizeText(std::int64_t bytes)
{
    // Adding half a MiB before dividing rounds to the nearest: 1572864 bytes (1.5 MiB) give 2,
    // while 300000 give 0 and are then raised to 1. Zero bytes stay "0MB".
    std::int64_t mib = (bytes + kMiB / 2) / kMiB;
    if (bytes > 0 && mib == 0) mib = 1;
    char text[32];
    std::snprintf(text, sizeof text, "%dMB", static_cast<int>(mib));
    return text;
}

int TFormDProperties::Show(RVQuarnd* drive, RVQuarn* disc)
{
    drive_ = drive;
    disc_ = disc;
    LabelTitle->SetCaption(drive ? LangTextF(555, drive->Drive()->Letter()) : LangText(556));
    EditName->SetText(disc->DiscName());
    PanelType->SetCaption(LangText(KindText(disc->GetCdType())));
    PanelSize->SetCaption(SizeText(disc->RealBytes()));
    // Just the levels 1 to 99 are shown with their number; a value outside that range gets the
    // plain text 504.
    const int level = disc->OldCompressed;
    PanelImageType->SetCaption(level >= 1 && level <= 99 ? LangTextF(505, level) : LangText(504));
    PanelImageLocation->SetCaption(platform::WinPathForUser(disc->Folder()));
    return ShowModal();
}

int ShowDiscProperties(vcl::TForm* owner, RVQuarn* disc, std::string* name)
{
    TFormDProperties form(owner);
    const int result = form.ExecuteForDisc(disc);
    // The name is read while the form still exists, and on a result other than OK the caller's
    // string stays as it was.
    if (result == vcl::mrOk && name) *name = form.EditName->Text();
    return result;
}

int ShowDriveProperties(vcl::TForm* owner, RVQuarnd* drive, std::string* name)
{
    TFormDProperties form(owner);
    const int result = form.ExecuteForDrive(drive);
    if (result == vcl::mrOk && name) *name = form.EditName->Text();
    return result;
}
