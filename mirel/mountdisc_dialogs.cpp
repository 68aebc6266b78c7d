// TFormMountDisc: the commands that open mirel's dialogs (blank disc, properties,
// drive and report settings, auto-play settings), the dialogs that make, copy and
// take in virtual discs, the version box, the web page and the emulated identity.
#include "mirel/mountdisc.h"

#include "forms/buildmirel_form.h"
#include "forms/convertiso_form.h"
#include "forms/copymirel_form.h"
#include "forms/versiondialog.h"
#include "forms/shellopen.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "mirel/dproperties.h"
#include "mirel/exportdisc.h"
#include "mirel/helpers.h"
#include "mirel/launchers.h"
#include "mirel/magazine.h"
#include "mirel/mainform.h"
#include "mirel/makeblank.h"
#include "mirel/playmmd.h"
#include "mirel/reportsettings.h"
#include "mirel/shortcuts.h"
#include "mirel/vdcfg.h"
#include "platform/msgbox.h"
#include "platform/vcl/dialogs.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QScopedValueRollback>

namespace {

// The one blank disc dialog and export dialog: a second command finds it open.
bool blankDialogOpen = false;
bool exportDialogOpen = false;

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut == 2 ? 3 : cut);
}

} // namespace

// The dialogs belong to the main form, not to this window: the window is disabled
// while they run (by the form stack or by the command), and a child of a disabled
// window could not be used.
void TFormMountDisc::ConnectDialogCommands()
{
    for (vcl::TMenuItem* item : {MenuOperationRegistMif, pMenuRightRegistMediaInfo, PopupMenuMediaInfo0})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationRegistMifClick);
    for (vcl::TMenuItem* item : {MenuOperationOpenMif, PopupMenuMediaInfo1})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationOpenMifClick);
    MenuOperationMakeBlank->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationMakeBlankClick);
    SpdBtnBlank->OnClick = [this](vcl::TObject*) { MenuOperationMakeBlankClick(MenuOperationMakeBlank); };
    for (vcl::TMenuItem* item : {MenuViewShowProperties, pMenuRightProperties})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewShowPropertiesClick);
    for (vcl::TMenuItem* item : {MenuViewShowMediaInfoPath, pMenuRightMediaInfoPath})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewShowMediaInfoPathClick);
    for (vcl::TMenuItem* item : {MenuOperationStart, pMenuRightStart})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationStartClick);
    ListViewDisc->OnDblClick = [this](vcl::TObject*) { MenuOperationStartClick(MenuOperationStart); };
    ListViewDrive->OnDblClick = [this](vcl::TObject*) { AutoPlaySelected(nullptr); };
    for (vcl::TMenuItem* item : {MenuOperationOpen, pMenuLeftOpen})
        item->OnClick = [this](vcl::TObject*) { AutoPlaySelected("open"); };
    for (vcl::TMenuItem* item : {MenuOperationPlay, pMenuLeftPlay})
        item->OnClick = [this](vcl::TObject*) { AutoPlaySelected("play"); };
    MenuFileCopyDisc->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileCopyDiscClick);
    MenuOperationMakeIso->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationMakeIsoClick);
    MenuOperationImportDisc->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationImportDiscClick);
    for (vcl::TMenuItem* item : {MenuOperationExportDisc, pMenuRightExportDisc})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationExportDiscClick);
    for (vcl::TMenuItem* item : {MenuOperationMakeShortcut, pMenuRightMakeShortcut})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationMakeShortcutClick);
    MenuOperationAutoShare->OnClick = [this](vcl::TObject*) {
        MenuOperationAutoShare->SetChecked(!MenuOperationAutoShare->Checked());
    };
    MenuHelpVersion->OnClick = vcl::Bind(this, &TFormMountDisc::MenuHelpVersionClick);
    MenuSpecialConfig->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialConfigClick);
    MenuSpecialCopy->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialCopyClick);
    MenuSpecialBuild->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialBuildClick);
    MenuSpecialConfigPlayer->OnClick = [](vcl::TObject*) {
        if (FormMain) FormMain->PlayMmd().Configure();
    };
    for (vcl::TMenuItem* item : {MenuSpecialOpenWeb, PopupMenuInternet0})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialOpenWebClick);
    const std::pair<vcl::TMenuItem*, int> identities[] = {
        {MenuSpecialEmulationNone, 0}, {MenuSpecialEmulationPlexter, 1}, {MenuSpecialEmulationNec, 2}};
    for (const auto& [item, mode] : identities)
        item->OnClick = [this, mode = mode](vcl::TObject*) { SetEmulation(mode); };
    MenuSpecialDebug->OnClick = [](vcl::TObject*) { RunReportSettings(FormMain); };
    MenuFileWellCome->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileWellComeClick);
    MenuEditMagazine->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditMagazineClick);
    MenuSpecialMediainfo->OnClick = [this](vcl::TObject* sender) {
        EnableControls(false);
        if (SetBusy(true, sender)) {
            FormMain->MenuConfigMediainfoClick(nullptr);
            SetBusy(false, sender);
        }
        raise();
        activateWindow();
        EnableControls(true);
    };
}

void TFormMountDisc::MenuFileWellComeClick(vcl::TObject*)
{
    // The main form owns it: the menu disables this window while it is up.
    if (!FormTopMenu) new TFormTopMenu(FormMain);
    FormTopMenu->Show();
}

void TFormMountDisc::MenuEditMagazineClick(vcl::TObject*)
{
    if (!FormMagazine2) new TFormMagazine2(FormMain);
    FormMagazine2->Execute();
}

void TFormMountDisc::MenuOperationMakeBlankClick(vcl::TObject* sender)
{
    if (blankDialogOpen || !SetBusy(true, sender)) return;
    std::int32_t capacity;
    {
        const QScopedValueRollback<bool> open(blankDialogOpen, true);
        capacity = RunMakeBlank(FormMain);
    }
    if (capacity > 0) {
        ShowStatus(LangText(524));
        const int before = FormMain->Discs().Count();
        if (!FormMain->NewBlankDisc(capacity))
            ErrorBox(LangText(522));
        else if (FormMain->Discs().Count() == before)
            InfoBox(LangText(521));
        else
            UpdateDisc(nullptr);
        ShowStatus("");
    }
    SetBusy(false, sender);
    EnableControls(true);
}

void TFormMountDisc::MenuViewShowMediaInfoPathClick(vcl::TObject*)
{
    vcl::TListView* focused = FocusedList();
    RVQuarn* disc = nullptr;
    if (focused == ListViewDisc) disc = DiscOfItem(ListViewDisc->Selected());
    else if (RVQuarnd* drive = focused == ListViewDrive ? DriveOfItem(ListViewDrive->Selected()) : nullptr)
        disc = drive->MountedDisc();
    if (!disc || disc->MediaInfo().empty()) return;
    PlainBox(disc->MediaInfo().front().c_str());
}

void TFormMountDisc::MenuViewShowPropertiesClick(vcl::TObject*)
{
    vcl::TListView* focused = FocusedList();
    RVQuarn* disc = nullptr;
    std::string name;
    if (focused == ListViewDisc) {
        disc = DiscOfItem(ListViewDisc->Selected());
        if (disc && ShowDiscProperties(FormMain, disc, &name) != vcl::mrOk) disc = nullptr;
    } else if (focused == ListViewDrive) {
        RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected());
        disc = drive ? drive->MountedDisc() : nullptr;
        if (disc && ShowDriveProperties(FormMain, drive, &name) != vcl::mrOk) disc = nullptr;
    }
    if (!disc || name == disc->DiscName()) return;
    // A name changed there is a rename, with the rack's checks.
    vcl::TListItems& items = ListViewDisc->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (DiscOfItem(items[i]) == disc) {
            ListViewDiscEdited(ListViewDisc, items[i], name);
            return;
        }
}

void TFormMountDisc::AutoPlaySelected(const char* verb)
{
    RVQuarnd* drive = DriveOfItem(ListViewDrive->Selected());
    if (drive && drive->MountedDisc()) {
        RVSetCursor hourglass(vcl::crHourGlass);
        FormMain->AutoPlayDrive(drive, verb);
    }
}

void TFormMountDisc::MenuFileCopyDiscClick(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    if (!disc) return;
    const std::string name = disc->DiscName();
    TFormCopyMirel copy(FormMain);
    if (!copy.Execute(disc)) return;
    ShowStatus(LangText(528));
    std::string target = copy.EditDst->Text();
    if (RVPathExists(target.c_str(), 0) && !RVIsDirectory(target.c_str())) target = FolderOf(target);
    if (AddFolder(RVPath(target).Concat(name.c_str()).CStr())) UpdateDisc(nullptr);
    ShowStatus("");
}

void TFormMountDisc::MenuOperationMakeIsoClick(vcl::TObject*)
{
    if (RVQuarn* disc = DiscOfItem(ListViewDisc->Selected())) {
        TFormConvertIso iso(FormMain);
        iso.Execute(disc);
    }
}

void TFormMountDisc::MenuOperationImportDiscClick(vcl::TObject*)
{
    vcl::TOpenDialog open;
    open.DefaultExt = "QMU";
    open.Title = LangText(1108);
    open.Filter = LangText(1109);
    open.InitialDir = RememberedFolder("ImportFileDirectory", FormMain->DefaultDiscFolder());
    if (!open.Execute()) return;
    WriteSettingString("ImportFileDirectory", FolderOf(open.FileName));
    TFormExportDisc import(FormMain, &FormMain->Discs(), FormMain->DefaultDiscFolder(), true);
    // No folder given: the dialog asks where the disc goes.
    std::string made;
    if (import.ImportArchive(open.FileName, made) && AddFolder(made)) UpdateDisc(nullptr);
}

void TFormMountDisc::MenuOperationExportDiscClick(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    if (!disc || exportDialogOpen) return;
    const QScopedValueRollback<bool> open(exportDialogOpen, true);
    TFormExportDisc exporter(FormMain, &FormMain->Discs(), FormMain->DefaultDiscFolder(), true);
    exporter.ExportDisc(*disc);
}

void TFormMountDisc::MenuOperationMakeShortcutClick(vcl::TObject*)
{
    vcl::TListItems& items = ListViewDisc->Items();
    std::vector<RVQuarn*> discs;
    for (int i = 0; i < items.Count(); ++i)
        if (RVQuarn* disc = DiscOfItem(items[i]); disc && items[i]->Selected() && disc->IsAvailable())
            discs.push_back(disc);
    MakeDiscShortcuts(discs);
}

void TFormMountDisc::MenuHelpVersionClick(vcl::TObject*)
{
    TFormVersion version(FormMain);
    version.Execute();
    raise();
    activateWindow();
}

void TFormMountDisc::MenuSpecialConfigClick(vcl::TObject*)
{
    setEnabled(false);
    RunDriveSettings(FormMain);
    setEnabled(true);
    raise();
    UpdateDrive();
}

void TFormMountDisc::MenuSpecialCopyClick(vcl::TObject*)
{
    setEnabled(false);
    FormMain->CopyRealDisc(0);
    MenuViewUpdateClick(nullptr);
    setEnabled(true);
    raise();
}

void TFormMountDisc::MenuSpecialBuildClick(vcl::TObject*)
{
    setEnabled(false);
    {
        TFormBuildMirel build(FormMain, &FormMain->Discs());
        build.Execute();
    }
    MenuViewUpdateClick(nullptr);
    setEnabled(true);
    raise();
}

void TFormMountDisc::MenuSpecialOpenWebClick(vcl::TObject*)
{
    RVStr stored;
    ReadSettingString("MediaInfoWeb", stored);
    std::string address = stored.CStr();
    if (CustomMode && RVIsKeyDown(vcl::VK_CONTROL)) {
        if (!vcl::InputQuery(LangText(1115), LangText(1116), address)) return;
        WriteSettingString("MediaInfoWeb", address);
    }
    if (address.empty()) address = LangText(1161);
    // No address stored and none by default: nothing to open.
    if (address.empty()) {
        InfoBox(LangText(1595));
        return;
    }
    if (MsgBox(platform::MB_OKCANCEL, LangTextF(1096, address.c_str())) != platform::IDOK) return;
    RVSetCursor hourglass(vcl::crHourGlass);
    OpenOrSay(address, address);
}

void TFormMountDisc::SetEmulation(int mode)
{
    MenuSpecialEmulationNone->SetChecked(mode == 0);
    MenuSpecialEmulationPlexter->SetChecked(mode == 1);
    MenuSpecialEmulationNec->SetChecked(mode == 2);
    WriteSettingInt("EmulationMode", mode);
    if (FormMain && FormMain->Drives().Count() > 0) FormMain->Drives().Get(0)->SetDriveType(mode);
}
