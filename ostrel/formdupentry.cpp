/*
 * Asks what to do with an item whose disc name is already taken, showing date and size of the
 * earlier and the new entry. Execute keeps the item pointer, which the button handlers then change
 * directly: overwriting sets a flag on it, renaming gives it another disc name. Either ends the
 * form with mrOk, so the caller learns the choice from the item itself.
 */
#include "ostrel/formdupentry.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "disc/ditem.h"
#include "disc/isodir.h"
#include "ostrel/formmain.h"
#include "ostrel/formrename.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/unitdata.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"

#include <QBoxLayout>

namespace {

// Rounds up, so a started unit counts as a whole one: with a SizeUnit of 1024, 1 byte gives 1 and
// 2049 bytes give 3, while 0 stays 0.
std::uint64_t Units(std::uint64_t bytes) { return (bytes + SizeUnit - 1) / SizeUnit; }

std::string Info(const char* date, std::uint64_t bytes)
{
    return LangTextF(1000, date, unsigned(Units(bytes)));
}

} // namespace

TFormDupEntry::TFormDupEntry(QWidget* owner) : TForm(owner)
{
    setObjectName("FormDupEntry");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* column = new QVBoxLayout(ClientArea());
    Image1 = new TImage(this, "Image1");
    LabelTitle = new TLabel(this, "LabelTitle");
    LabelNameTtl = new TLabel(this, "LabelNameTtl");
    PanelName = new TPanel(this, "PanelName");
    LabelOrgInfoTtl = new TLabel(this, "LabelOrgInfoTtl");
    PanelOrgInfo = new TPanel(this, "PanelOrgInfo");
    LabelPrompt = new TLabel(this, "LabelPrompt");
    LabelNewInfoTtl = new TLabel(this, "LabelNewInfoTtl");
    PanelNewInfo = new TPanel(this, "PanelNewInfo");
    for (QWidget* w : std::initializer_list<QWidget*>{Image1, LabelTitle, LabelNameTtl, PanelName, LabelOrgInfoTtl,
                                                      PanelOrgInfo, LabelPrompt, LabelNewInfoTtl, PanelNewInfo})
        column->addWidget(w);
    ButtonOverWrite = new TButton(this, "ButtonOverWrite");
    ButtonOverWrite->OnClick = Bind(this, &TFormDupEntry::ButtonOverWriteClick);
    ButtonRename = new TButton(this, "ButtonRename");
    ButtonRename->OnClick = Bind(this, &TFormDupEntry::ButtonRenameClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    // Closes the form without a handler; the item is left as it was by this button.
    ButtonCancel->SetModalResult(mrCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (TButton* b : {ButtonOverWrite, ButtonRename, ButtonCancel})
        buttons->addWidget(b);
    column->addLayout(buttons);
    if (FormMain)
        setFont(FormMain->font());
    SetCaption(Application ? Application->Title() : "");
    ButtonOverWrite->SetCaption(LangText(346));
    ButtonRename->SetCaption(LangText(347));
    ButtonCancel->SetCaption(LangText(41));
    LabelTitle->SetCaption(LangText(996));
    LabelNameTtl->SetCaption(LangText(997));
    LabelOrgInfoTtl->SetCaption(LangText(998));
    LabelNewInfoTtl->SetCaption(LangText(999));
    LabelPrompt->SetCaption(LangText(1001));
}

TFormDupEntry::~TFormDupEntry() = default;

// Needs the item set by Execute, since files and folders have different name rules. The project's
// file system is made current before the check, and an item that is neither file nor folder never
// passes.
bool TFormDupEntry::IsValidItemName(const char* name)
{
    CurrentFileSystem = std::uint8_t(FileSystem);
    if (item_->IsFile())
        return IsValidFileName(name);
    if (item_->IsFolder())
        return IsValidDirectoryName(name);
    return false;
}

// True after an overwrite or an accepted rename, false on cancel. The item is borrowed and must
// live until this returns.
bool TFormDupEntry::Execute(DITEM* item)
{
    item_ = item;
    PanelName->SetCaption(FileNamePart(item->DiscName));
    char date[80];
    const std::uint8_t* record = UnitData ? UnitData->IsInSession(item->DiscName) : nullptr;
    SourceEntry source;
    const bool found = FindSource(item->SourcePath, source);
    // An entry in the session on the disc is described from its directory record, which takes a
    // drive to add up the tree; otherwise the figures come from the source path. Info returns a
    // finished string, so the date buffer can be filled again for the new entry.
    if (record && CurrentDrive) {
        RVDriveDisc disc(CurrentDrive);
        PanelOrgInfo->SetCaption(Info(FormatDirRecordDate(date, record), DirectoryTreeSize(&disc, record)));
    } else if (found) {
        PanelOrgInfo->SetCaption(Info(FormatDateFields(date, source.date), DirectorySize(item->SourcePath)));
    }
    PanelNewInfo->SetCaption(Info(found ? FormatDateFields(date, source.date) : "", item->Bytes));
    SetModalResult(mrNone);
    return ShowModalStacked(this) == mrOk;
}

// Only marks the item; nothing is removed from the project or the disc here.
void TFormDupEntry::ButtonOverWriteClick(TObject*)
{
    item_->Flags |= DITEM_REPLACE;
    SetModalResult(mrOk);
}

void TFormDupEntry::ButtonRenameClick(TObject*)
{
    bool renamed = false;
    TFormRename dialog(static_cast<QWidget*>(parent()));
    dialog.Item = item_;
    // Asks again until the name is both unused and valid, or the user cancels. Cancelling sets no
    // modal result, so this form stays open for another choice.
    while (dialog.Execute()) {
        if (UnitData && UnitData->IsDuplicate(item_)) {
            ErrorBox(LangText(1002));
        } else if (IsValidItemName(item_->DiscName)) {
            renamed = true;
            break;
        } else {
            ErrorBox(LangText(1003));
        }
    }
    if (!renamed)
        return;
    // The alternative names are updated only once a name has been accepted.
    if (UnitData)
        UnitData->AltNames.SetFromItem(item_);
    SetModalResult(mrOk);
}
