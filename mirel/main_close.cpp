// TFormMain: closing (the question, the codes that close at once), the end of the
// program with the remembered discs, the session's end and the power messages.
#include "mirel/mainform.h"
#include "platform/vcl/heldbox.h"
#include "mirel/launchers.h"
#include "mirel/magazine.h"

#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "mirel/selectdisc.h"
#include "mirel/statusini.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "platform/adapterstart.h"
#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/exitwindows.h"
#include "platform/kernelobj.h"
#include "platform/msgbox.h"
#include "platform/vcl/application.h"
#include "rvl/rvregistry.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstdio>

namespace {

constexpr int kCloseNow = 100, kCloseRestart = 101, kCloseShutdown = 102;

// A drive another program records on keeps its disc: taking it out would spoil the
// recording.
bool RecordingElsewhere(RVQuarnd* drive)
{
    char name[64];
    std::snprintf(name, sizeof name, "KAVRIN LockDrive=%03X", drive->Drive()->DeviceId & 0xFFF);
    return !drive->Drive()->LockHandle && platform::MutexExists(name);
}

} // namespace

void TFormMain::FormCloseQuery(vcl::TObject*, bool& canClose)
{
    if (ModalResult() >= kCloseNow) {
        canClose = true;
        return;
    }
    canClose = false;
    vcl::TForm* top = TheFormStack ? TheFormStack->Top() : nullptr;
    if (FormMountDisc || FormTopMenu) {
        ShowWindows(false);
        return;
    }
    if (FormSelectDisc) {
        FormSelectDisc->Close();
        return;
    }
    if (top && top != this) {
        top->SetModalResult(vcl::mrCancel);
        return;
    }
    if (!SetCommandBusy(true, this)) return;
    bool close = DebugMode;
    if (!close)
        close = MsgBox(platform::MB_OKCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2,
                       LangTextF(978, LangMacro('M'))) == platform::IDOK;
    if (close) {
        if (!DebugMode) ShowSplashTextFor(1500, LangText(135));
        SetModalResult(kCloseNow);
        canClose = true;
    }
    SetCommandBusy(false, this);
}

void TFormMain::FormClose(vcl::TObject*, vcl::TCloseAction& action)
{
    action = vcl::caHide;
    // An end asked for under a box comes inside the command that shows it: the windows
    // go once it is over, in FormDestroy.
    vcl::FreeForm(FormSelectDisc);
    vcl::FreeForm(FormMountDisc);
}

void TFormMain::CloseWithResult(int result)
{
    SetModalResult(result);
    Close();
}

bool TFormMain::IsEnding() const
{
    return terminating_ || ModalResult() >= kCloseNow || (vcl::Application && vcl::Application->Terminated());
}

void TFormMain::FormDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    if (TheLog) TheLog->Print("TFormMain::FormDestroy(); Begin\n");
    Timer->SetEnabled(false);
    SetBusyFlag(true);
    // The magazine locks drives and the chooser holds one: they go before the drives.
    delete FormMagazine2;
    delete FormQuesk;
    delete FormSelectDisc;
    delete FormMountDisc;
    EnterTaskTray(false);
    if (::ComputerName) WriteSettingString("ComputerName", ::ComputerName->CStr());
    std::vector<std::string> folders;
    for (int i = 0; drives_ && i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        drive->SetDriveType(0);
        // A disc another program put in is neither taken out nor remembered: it stays,
        // and a remembered disc waiting for its drive stays remembered.
        folders.push_back(RememberedFolder(drive));
        if (drive->LoadedHere() && !RecordingElsewhere(drive)) {
            drive->Drive()->LoadEject(TRAY_ALLOW_REMOVAL);
            MountDisc(nullptr, drive);
        }
    }
    // The player lets its file go before the drives it plays for are gone.
    mediaPlayer_->OnNotify = nullptr;
    mediaPlayer_->Close();
    playingDrive_ = nullptr;
    for (std::size_t i = 0; i < folders.size(); ++i) WriteRemembered(static_cast<int>(i), folders[i]);
    if (discs_) discs_->SaveToRegistry(LangText(22));
    WriteSettingString("DefaultMirelPath", defaultDiscFolder_);
    WriteSettingInt("ShowLogMode", showLogMode_);
    {
        RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
        if (machine.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22), true))
            machine.WriteInt("NextDiscNumber", nextDiscNumber_);
    }
    WriteSettingInt("StartupCount", startupCount_ + 1);
    WriteSettingInt("OperationMode", (CustomMode ? 1 : 0) | operationBit1_ | (FormulateMode ? 0x8000 : 0));
    WriteSettingString("MediaInfoPath", mediaInfo_ ? mediaInfo_->GetPath() : std::string());
    SaveCdfsParameters();
    server_.reset();
    DisconnectMediainfo();
    DisconnectManager();
    mediaInfo_.reset();
    discs_.reset();
    drives_.reset();
    delete TheKeeper;
    EmptyStatusIniUnlessOstrelRuns();
    // The restart or shutdown of the computer is only recorded: mirel never turns
    // the computer off.
    if (ModalResult() == kCloseRestart || ModalResult() == kCloseShutdown) {
        systemRequest_ = ModalResult();
        platform::ExitWindowsEx(systemRequest_ == kCloseRestart ? platform::EWX_REBOOT : platform::EWX_SHUTDOWN, 0);
    }
    SetBusyFlag(false);
}

platform::LRESULT TFormMain::OnQueryEndSession(platform::WPARAM, platform::LPARAM lParam)
{
    if (lParam != 0) StopMediainfoServer();
    for (int i = 0; drives_ && i < drives_->Count(); ++i) drives_->Get(i)->Drive()->SetAutoRun(false);
    WriteRunStatus(LangText(21), RUNSTATUS_STOPPED);
    WriteRunStatus(LangText(23), RUNSTATUS_STOPPED);
    RestoreOwnRunStatus(RUNSTATUS_STOPPED);
    if (TheFormStack) TheFormStack->Reset();
    CloseWithResult(kCloseNow);
    return 1;
}

std::vector<std::string> TFormMain::TakeOutDiscs()
{
    std::vector<std::string> folders;
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        std::string folder = drive->MountedDisc() ? drive->MountedDisc()->Folder() : std::string();
        // Only the discs this program put in are taken out.
        if (drive->LoadedHere() && !RecordingElsewhere(drive)) {
            drive->Drive()->LoadEject(TRAY_ALLOW_REMOVAL);
            MountDisc(nullptr, drive);
        }
        folders.push_back(folder);
    }
    return folders;
}

void TFormMain::RestartAdapter()
{
    if (TheLog) TheLog->Print("RestartAdapter, Tick=%d\n", static_cast<int>(platform::GetTickCount()));
    const bool timer = Timer->Enabled();
    Timer->SetEnabled(false);
    // As at the start and the end: each drive keeps what it remembers (this program's
    // disc, or the one waiting for the drive), and another program's disc stays that
    // program's. The adapter's stop takes out every disc; all come back below.
    std::vector<std::string> folders, others;
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        folders.push_back(RememberedFolder(drive));
        RVQuarn* other = drive->LoadedHere() ? nullptr : drive->MountedDisc();
        others.push_back(other ? other->Folder() : std::string());
    }
    TakeOutDiscs();
    drives_ = std::make_unique<RVQuarnds>();
    delete DriveKeeper;
    DriveKeeper = nullptr;
    if (platform::DWORD pid = platform::FindDaemon(platform::AdapterFlavour())) platform::StopDaemon(pid, 30000);
    if (platform::StartVirtualAdapter(20000) == platform::AdapterStart::NotStarted && TheLog)
        TheLog->Print("RestartAdapter: the adapter did not start (%u)\n", static_cast<unsigned>(platform::GetLastError()));
    DriveKeeper = new RVDriveKeeper(RVDriveKeeper::Choose::Nothing);
    AddVirtualDrives();
    drives_->SortByNumber();
    auto discAt = [this](const std::string& folder) {
        RVQuarn* disc = discs_->FindByPath(folder, nullptr);
        return disc ? disc : drives_->OutsideDisc(folder);
    };
    for (int i = 0; i < drives_->Count() && i < static_cast<int>(folders.size()); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        if (!others[i].empty()) {
            drive->Mount(discAt(others[i]));
            drive->Disown();
        }
        if (!folders[i].empty()) drive->PendingDisc = discAt(folders[i]);
    }
    // The drives that went keep no remembered disc.
    for (int i = drives_->Count(); i < static_cast<int>(folders.size()); ++i) ForgetRemembered(i);
    WriteStatusIni(nullptr, nullptr);
    if (FormMountDisc) {
        FormMountDisc->UpdateDrive();
        FormMountDisc->UpdateDisc(nullptr);   // no disc shows a drive that went
    }
    Timer->SetEnabled(timer);
}

void TFormMain::OnPowerBroadcast(platform::WPARAM wParam, platform::LPARAM lParam)
{
    std::uint32_t tick = platform::GetTickCount();
    if (TheLog)
        TheLog->Print("PowerControl, Tick=%d, lParm=%08X, wParm=%08X.\n", static_cast<int>(tick),
                      static_cast<unsigned>(lParam), static_cast<unsigned>(wParam));
    if (wParam == 0) {
        if (TheLog) TheLog->Print("PowerControl, Tick=%d, Unmount disc.\n", static_cast<int>(tick));
        std::vector<std::string> folders;
        for (int i = 0; i < drives_->Count(); ++i) folders.push_back(RememberedFolder(drives_->Get(i)));
        TakeOutDiscs();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (TheLog) TheLog->Print("    Drive-%d: %s\n", static_cast<int>(i), folders[i].c_str());
            WriteRemembered(static_cast<int>(i), folders[i]);
        }
        StopMediainfoServer();
    } else if (wParam == 4) {
        if (TheLog) TheLog->Print("PowerControl, Tick=%d, Unmount disc 2.\n", static_cast<int>(tick));
    } else if (wParam == 7) {
        if (TheLog) TheLog->Print("PowerControl, Tick=%d, Mount disc.\n", static_cast<int>(tick));
        StartMediainfoServer();
        RememberPendingDiscs();
        for (int i = 0; i < drives_->Count(); ++i) {
            RVQuarn* pending = drives_->Get(i)->PendingDisc;
            if (TheLog) TheLog->Print("    Drive-%d: %s\n", i, pending ? pending->Folder().c_str() : "");
        }
    }
}
