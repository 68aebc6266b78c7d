// The main window's life: its creation with the command-line options and settings,
// its first show, closing and the orderly end; and the commands that only open a
// window or switch a bar.
#include "ostrel/formmain.h"

#include "forms/devsettings.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/logowindow.h"
#include "forms/resources.h"
#include "forms/versiondialog.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "common/utility.h"
#include "ostrel/formproject.h"
#include "ostrel/startup.h"
#include "ostrel/units.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/shell.h"
#include "platform/winmsg.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <strings.h>

namespace {

// The text goes through "%s", so a percent sign in it is printed and not read as a format. Without
// a log the call does nothing.
void Log(const char* text)
{
    if (TheLog) {
        TheLog->Print("%s", text);
    }
}

} // namespace

// The popup items and speed buttons take over the OnClick of their menu item, so each copying line
// must stand below the line that binds that item. Moved above it, the twin would be left with the
// handler as it was before the binding.
void TFormMain::BindHandlers()
{
    OnShow = Bind(this, &TFormMain::FormShow);
    OnCloseQuery = Bind(this, &TFormMain::FormCloseQuery);
    OnClose = Bind(this, &TFormMain::FormClose);
    TimerMainte->OnTimer = Bind(this, &TFormMain::TimerMainteTimer);
    MenuFile->OnClick = Bind(this, &TFormMain::MenuFileClick);
    MenuFileNew->OnClick = Bind(this, &TFormMain::MenuFileNewClick);
    PopupMenuOpenSave1->OnClick = MenuFileNew->OnClick;
    MenuFileOpen->OnClick = Bind(this, &TFormMain::MenuFileOpenClick);
    PopupMenuOpenSave2->OnClick = MenuFileOpen->OnClick;
    for (TMenuItem* recent : {MenuLoadProject0, MenuLoadProject1, MenuLoadProject2, MenuLoadProject3})
        recent->OnClick = Bind(this, &TFormMain::MenuLoadProjectClick);
    MenuFileSave->OnClick = Bind(this, &TFormMain::MenuFileSaveClick);
    PopupMenuOpenSave3->OnClick = MenuFileSave->OnClick;
    MenuFileSaveAs->OnClick = Bind(this, &TFormMain::MenuFileSaveAsClick);
    PopupMenuOpenSave4->OnClick = MenuFileSaveAs->OnClick;
    MenuFileExit->OnClick = Bind(this, &TFormMain::MenuFileExitClick);
    MenuFileCopier->OnClick = Bind(this, &TFormMain::MenuFileCopierClick);
    MenuFileHalverd->OnClick = Bind(this, &TFormMain::MenuFileHalverdClick);
    SpdBtnMirel->OnClick = MenuFileHalverd->OnClick;
    MenuFileShowNavi->OnClick = Bind(this, &TFormMain::MenuFileShowNaviClick);
    MenuFileShowToolBar->OnClick = Bind(this, &TFormMain::MenuFileShowToolBarClick);
    MenuConfigCustom->OnClick = Bind(this, &TFormMain::MenuConfigCustomClick);
    PopupMenuConfig2->OnClick = MenuConfigCustom->OnClick;
    MenuDoorAction->OnClick = Bind(this, &TFormMain::MenuDoorActionClick);
    PopupMenuEject1->OnClick = MenuDoorAction->OnClick;
    MenuLoadMirel->OnClick = Bind(this, &TFormMain::MenuLoadMirelClick);
    PopupMenuEject2->OnClick = MenuLoadMirel->OnClick;
    MenuVersionInfo->OnClick = Bind(this, &TFormMain::MenuVersionInfoClick);
    MenuSpeDebug->OnClick = Bind(this, &TFormMain::MenuSpeDebugClick);
    SpdBtnDebug->OnClick = MenuSpeDebug->OnClick;
    MenuRegistDrive->OnClick = Bind(this, &TFormMain::MenuRegistDriveClick);
    BindTools();
    BindDataHandlers();
    BindAudioHandlers();
    BindCopyHandlers(*this);
}

// Runs its body once: a call with a sender, or a second call, returns at the top. The order
// matters further down. Settings are read first, the command line may then override them, and the
// visibility of the menus is set from the result.
void TFormMain::FormCreate(TObject* sender)
{
    if (sender || created_)
        return;
    created_ = true;
    char font[64];
    // An empty font setting falls back to the family named in language text 179.
    ReadSettingString("FontName", font, sizeof font, "");
    QFont f = this->font();
    f.setFamily(QString::fromStdString(font[0] ? font : LangText(179)));
    setFont(f);
    SetCaption(LangMacro('D'));
    Application->SetTitle(LangMacro('D'));
    DebugMode = RVIsDevelopmentIdeRunning();
    if (!TheKeeper)
        InitCommonUnit();
    // The name that FormDestroy wrote at the last end is preferred; the system's own name is asked
    // for when the setting is missing or empty.
    char computer[64];
    if (ReadSettingString("ComputerName", computer, sizeof computer, "") && computer[0] && ComputerName)
        *ComputerName = computer;
    else if (ComputerName)
        *ComputerName = RVGetComputerName();
    DevelopmentMode = ReadSettingInt("DevelopmentMode", 0) || DebugMode;
    StartTime = platform::WallClockSeconds();
    char logPath[260];
    ReadSettingString(kLogPathSetting, logPath, sizeof logPath, "");
    // The log is set up before the first LogFormTick below, so that the beginning of the creation
    // can already be recorded.
    if (TheLog) {
        if (logPath[0])
            TheLog->Open(logPath);
        TheLog->enabled = ReadSettingInt("LogEnabled", 0) != 0;
        TheLog->autoFlush = ReadSettingInt("LogAutoFlush", 0) != 0 ? 1 : 0;
    }
    LogFormTick("FormMain->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());

    // The check marks hold the state of the two bars: visibility is copied from them here and in
    // the click handlers, and FormDestroy saves them. Without a stored setting both bars are
    // shown.
    MenuFileShowNavi->SetChecked(ReadSettingInt("Copy", "ShowNaviBar", 1) != 0);
    MenuFileShowToolBar->SetChecked(ReadSettingInt("Copy", "ShowToolBar", 1) != 0);
    StatusBar->SetVisible(MenuFileShowNavi->Checked());
    PanelToolBar->SetVisible(MenuFileShowToolBar->Checked());

    const QIcon icon = LoadResourceIcon(1464);
    SetIcon(icon);
    Application->SetIcon(icon);
    ClaimOperation(true);
    CipherProjectFileMode = ReadSettingInt("CipherProjectFileMode", 1) != 0;
    ExpertMode = ReadSettingInt("ExpertMode", 0) != 0;
    // Expert mode brings custom mode with it, whatever the CustomMode setting says. Otherwise the
    // variable's present value is the default for a missing setting.
    CustomMode = ExpertMode || ReadSettingInt("CustomMode", CustomMode) != 0;
    WriteSettingInt("StartUpCount", ReadSettingInt("StartUpCount", 0) + 1);
    OnMirel = false;
    CloseDiscAllowed = ExpertMode;

    // The options come after the settings and so have the last word. With "-Log=a.txt" the dash is
    // cut off, the first four characters match "Log=", and "a.txt" is the file name. A lone "-"
    // and arguments without a dash are skipped.
    for (const std::string& p : CommandLineParams) {
        if (p.size() < 2 || p[0] != '-')
            continue;
        const std::string option = p.substr(1);
        if (option == "Development")
            DevelopmentMode = true;
        else if (option.compare(0, 4, "Log=") == 0) {
            // A log that already bears this name, letter case aside, is left as it is and not
            // created again.
            if (TheLog && strcasecmp(option.c_str() + 4, TheLog->FileName().CStr()) != 0)
                TheLog->Create(option.c_str() + 4);
        } else if (option == "OnMirel")
            OnMirel = true;
        else if (option == "Special")
            SpecialMode = true;
        else if (option.compare(0, 3, "For") == 0)
            FormulateMode = true;
    }

    // The result of new is not stored here; FormShow takes the window down through FormLogo.
    if (!FormLogo)
        new TFormLogo(1481, LangText(135));
    // ShowDiscPanel divides the free blocks by half of this unit: 333000 blocks show as 666.0 with
    // 1000 and as 650.4 with 1024.
    SizeUnit = CustomMode ? 1000 : 1024;
    // There is no return after Terminate, so the rest of the creation still runs and the form is
    // complete when the program ends.
    if (!IsWin9x() && !IsWinNT()) {
        ErrorBox(LangText(1042));
        Application->Terminate();
    }
    // The keeper deletes the list at the end (its DeleteDriveList).
    if (!DriveKeeper)
        DriveKeeper = new RVDriveKeeper;
    SetCaptions();

    // These lines need the final modes and so stand below the option loop: "-Special" and
    // "-Development" change what is visible here.
    MenuFileShowToolBar->SetVisible(CustomMode);
    MenuEditSelectAll->SetVisible(CustomMode);
    MenuSort->SetVisible(CustomMode);
    puMenuRightSortData->SetVisible(CustomMode);
    puMenuRightPlayWave->SetVisible(CustomMode);
    MenuPaste->SetVisible(CustomMode);
    MenuSpecial->SetVisible(SpecialMode || DevelopmentMode);
    MenuSpeDebug->SetVisible(DebugMode || DevelopmentMode);
    LabelDebug->SetVisible(DevelopmentMode);
    MenuRegistDrive->SetVisible(!IsWinNT());
    // Stays disabled until TimerMainteTimer has read a disc and found it erasable.
    MenuBlankDisc->SetEnabled(false);
    PanelAudio->Hide();
    PanelCopy->Hide();
    PanelData->Hide();
    PanelSplitH->Hide();

    if (TheFormStack)
        TheFormStack->Reset(this);
    // The default size is set first so that a restored placement can replace it. The remembered
    // height and width are taken after both.
    resize(760, 520);
    RestoreFormPlacement(this);
    RememberedHeight = Height();
    RememberedWidth = Width();

    // If a window with the title of text 1173 is open, Yes asks that window to close and No ends
    // this program. An empty title text switches the question off.
    if (CustomMode) {
        const platform::HWND other = platform::FindWindow(nullptr, LangText(1173));
        if (*LangText(1173) && other) {
            if (MsgBox(platform::MB_YESNO | platform::MB_ICONEXCLAMATION, LangText(1174)) == platform::IDYES)
                platform::PostMessage(other, platform::WM_CLOSE, 0, 0);
            else
                Application->Terminate();
        }
    }
    // The masks are cleared before this instance announces itself, because the answers fill them.
    // Instance 2 sends 0x20101: its number in the high word, the command 0x101 in the low one.
    // Siblings that did not know it reply with their own 0x101.
    BusyInstances = LiveInstances = 0;
    PostToSuite(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x101, 0);
    LogFormTick("FormMain->FormCreate(End) Tick=%d\n", RVElapsedTicks());
}

// Releasing one hold here balances the initial value of MainteHoldCount, so the maintenance timer
// does not look at the drive before the window is shown.
void TFormMain::FormShow(TObject*)
{
    Log("FormMain show\n");
    delete FormLogo;
    ShowCurrentDrive(CurrentDrive);
    EnableMainte(true);
}

// canClose is false from the start unless the session is ending, so a refused guard leaves the
// window open. Past the guard, each branch must run on to the release at the end.
void TFormMain::FormCloseQuery(TObject* sender, bool& canClose)
{
    // The session's end is no question to the user.
    canClose = ending_;
    if (ending_)
        return;
    if (!OperationGuard(true, this))
        return;
    // The Exit item doubles as a flag: while it is disabled, closing is refused with a message.
    if (!MenuFileExit->Enabled()) {
        ErrorBox(LangText(920));
    } else if (ProjectMode == KIND_COPY) {
        // In a copy project the copy unit decides; without a unit the window may close.
        canClose = !UnitCopy || UnitCopy->CanClose();
    } else if (ProjectModified) {
        // The answer takes effect through ProjectModified. No clears the flag, Cancel leaves it
        // set, and after Yes the window closes if the save has cleared it. A save that did not go
        // through thus keeps the window open.
        const int answer = MsgBox(platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION, LangText(721));
        if (answer == platform::IDYES)
            MenuFileSaveClick(nullptr);
        else if (answer == platform::IDNO)
            ProjectModified = false;
        canClose = !ProjectModified;
    } else {
        // With an empty question text the window closes without asking.
        const char* question = LangTextF(719);
        canClose = !*question || MsgBox(platform::MB_OKCANCEL | platform::MB_ICONQUESTION, question) == platform::IDOK;
    }
    OperationGuard(false, this);
}

// The form is hidden and not freed, since FormDestroy still has to read its controls and save the
// settings.
void TFormMain::FormClose(TObject*, TCloseAction& action)
{
    if (TheFormStack)
        TheFormStack->Reset();
    action = caHide;
    Application->Terminate();
}

// The session may end whatever runs: a command's boxes close unanswered, a write stops
// as its Cancel stops it, and the program ends once the command is over.
void TFormMain::OnQueryEndSession()
{
    if (TheFormStack)
        TheFormStack->Reset();
    // Both flags must be set before Close: FormCloseQuery reads ending_ and then returns without a
    // question. Unsaved changes are given up.
    ProjectModified = false;
    ending_ = true;
    Close();
}

// Settings are saved while the objects they are read from still exist; then the controllers and
// the keeper go, and last the siblings are told. The timer is stopped first so that it does not
// tick into the teardown.
void TFormMain::FormDestroy(TObject*)
{
    TimerMainte->SetEnabled(false);
    // FormCreate sets this to 0 or 1; adding one turns flushing on for the closing lines even
    // where the setting had left it off.
    if (TheLog)
        ++TheLog->autoFlush;
    LogFormTick("FormMain->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    if (ComputerName)
        WriteSettingString("ComputerName", ComputerName->CStr());
    // A run in neither mode leaves the stored setting untouched.
    if (CustomMode || DevelopmentMode)
        WriteSettingInt("CustomMode", CustomMode);
    // The first instance alone saves these shared settings, so copier windows do not overwrite
    // them. This must come before ProjectMode is set to 0.
    if (InstanceNumber == 0) {
        SaveSettings();
        if (CurrentDrive)
            WriteSettingInt("DefaultDrive", CurrentDrive->DeviceId);
        if (ProjectMode)
            WriteSettingString("ProjectMode", ProjectKindName(ProjectMode));
    }
    // While the split panel is hidden, the position stored earlier is kept.
    if (PanelSplitH->Visible())
        WriteSettingInt("SplitTop", PanelSplitH->Top());
    // With ProjectMode at 0, TimerMainteTimer returns before it touches a drive or a unit.
    ProjectMode = 0;
    DestroyControllers();
    SaveFormPlacement(this);
    WriteSettingInt("Copy", "ShowNaviBar", MenuFileShowNavi->Checked());
    WriteSettingInt("Copy", "ShowToolBar", MenuFileShowToolBar->Checked());
    EnableScreenSaver(true);
    WriteSettingInt("StartUpCount", std::max(0, ReadSettingInt("StartUpCount", 0)));
    LogFormTick("FormMain->FormDestroy(End) Tick=%d\n", RVElapsedTicks());
    // Cleared before the keeper is deleted, so that no later step reaches a drive through it.
    CurrentDrive = nullptr;
    delete TheKeeper;
    SetRunFlag(0, true);
    PostToSuite(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x102, 0);
    // The instance's own bit is masked out. For instance 0 a mask of 0x5 leaves 0x4, so instance 2
    // is still alive; a mask of 0x1 leaves 0 and this is the last one.
    const bool others = (LiveInstances & ~(1u << InstanceNumber)) != 0;
    if (!others)
        SetOstrelRunStatus(RUNSTATUS_STOPPED);
    // The siblings take over OnMirel through 0x301, so whichever instance ends last sends Mirel
    // the 0x84 that shows its windows again.
    if (OnMirel) {
        PostToOstrels(WM_SUITE, platform::WPARAM(InstanceNumber) << 16 | 0x301, 0);
        if (!others)
            PostToMirel(WM_SUITE, 0x84, 0);
    }
}

void TFormMain::MenuFileExitClick(TObject*) { Close(); }

// Starts a second instance of this same program. The path is quoted so that one with spaces stays
// a single argument, and "-OnMirel" is read by the option loop in FormCreate. A result of 32 or
// less counts as failure, as with WinExec.
void TFormMain::MenuFileCopierClick(TObject*)
{
    const std::string program = ProgramPath();
    std::string command = vcl::QuoteArgument(program);
    if (OnMirel)
        command += " -OnMirel";
    if (vcl::StartCommandLine(command, 1) <= 32)
        ErrorBoxF(LangText(1840), platform::ProgramFile(vcl::HostPath(program)).c_str());
}

// The check mark is turned first because the bar's visibility is read from it; FormResize then
// lays the window out for the changed room.
void TFormMain::MenuFileShowNaviClick(TObject*)
{
    MenuFileShowNavi->SetChecked(!MenuFileShowNavi->Checked());
    StatusBar->SetVisible(MenuFileShowNavi->Checked());
    FormResize();
}

void TFormMain::MenuFileShowToolBarClick(TObject*)
{
    MenuFileShowToolBar->SetChecked(!MenuFileShowToolBar->Checked());
    PanelToolBar->SetVisible(MenuFileShowToolBar->Checked());
    FormResize();
}

void TFormMain::MenuVersionInfoClick(TObject*)
{
    TFormVersion(this).Execute();
}

// The dialog runs between taking and releasing the guard, and the controls are updated after the
// release, when the window is no longer held by this command.
void TFormMain::MenuSpeDebugClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    TFormDebug(this).Execute();
    OperationGuard(false, sender);
    UpdateControls(true);
}

