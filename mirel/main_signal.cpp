// TFormMain: the messages of the other programs and of mirel's own windows: the
// private command message, a disc offered or asked for, a disc or a drive handed
// over, a new disc; and mirel's posts to itself.
#include "mirel/mainform.h"
#include "mirel/helpers.h"
#include "mirel/launchers.h"
#include "mirel/makeblank.h"
#include "mirel/mountdisc.h"
#include "mirel/selectdisc.h"
#include "mirel/shortcuts.h"

#include "forms/copydisc_form.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/signal.h"
#include "platform/kernelobj.h"
#include "platform/vcl/paths.h"
#include "platform/winmsg.h"
#include "platform/roots.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "virtual/export.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_format.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr platform::UINT WM_POWERBROADCAST = 0x0218;
constexpr platform::UINT WM_USERCHANGED = 0x0054;

bool OstrelRuns() { return platform::MutexExists(LangText(28)); }

unsigned LowWord(platform::WPARAM w) { return static_cast<unsigned>(w & 0xFFFF); }
unsigned HighWord(platform::WPARAM w) { return static_cast<unsigned>(w >> 16 & 0xFFFF); }

// The parts of a text split at "|".
std::vector<std::string> Parts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t bar = text.find('|', at);
        parts.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) return parts;
        at = bar + 1;
    }
}

} // namespace

void TFormMain::HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    // Another program ends this one with WM_QUIT as well as with the session's end
    // message; it is no log-off.
    if (msg == platform::WM_QUIT) {
        msg = platform::WM_QUERYENDSESSION;
        wParam = 0;
        lParam = 0;
    }
    // A command that waits lets messages through. A disc asked for then would be refused
    // as busy and lost, and an end would take away the windows the command runs in: both
    // wait for the command to end, and the main timer hands them on. The end does not
    // wait for the user: the command's questions close unanswered, and the program ends
    // once the command is over, taking out its discs.
    if (IsBusyFlagSet() && (msg == WM_MIREL_OPENFILE || msg == platform::WM_QUERYENDSESSION)) {
        heldWhileBusy_.push_back({msg, wParam, lParam});
        if (msg == platform::WM_QUERYENDSESSION) Terminate();
        return;
    }
    switch (msg) {
    case platform::WM_QUERYENDSESSION: OnQueryEndSession(wParam, lParam); break;
    case WM_POWERBROADCAST: OnPowerBroadcast(wParam, lParam); break;
    case WM_USERCHANGED: break;
    case WM_MIREL_BLANKDISC: OnBlankDiscMessage(wParam); break;
    case WM_MIREL_SELECTDISC: OnSelectDiscMessage(wParam, lParam); break;
    case WM_MIREL_OPENFILE: OnOpenDiscMessage(lParam); break;
    case WM_SUITE: OnSignal(wParam, lParam); break;
    case WM_MIREL_OPENDRIVE: OnOpenDriveMessage(lParam); break;
    case WM_MIREL_NEWDISC: OnAddDiscMessage(lParam); break;
    default: break;
    }
}

void TFormMain::OnSignal(platform::WPARAM wParam, platform::LPARAM lParam)
{
    const unsigned high = HighWord(wParam);
    switch (LowWord(wParam)) {
    case SUITE_CLOSE: CloseWithResult(100); break;
    case SUITE_CLOSE_RESTART:
        if (high == 0) CloseWithResult(101);
        else restartCountdown_ = static_cast<int>(high);
        break;
    case SUITE_CLOSE_SHUTDOWN: CloseWithResult(102); break;
    case SUITE_HIDE_NO_TRAY:
        ShowWindows(false);
        EnterTaskTray(false);
        break;
    case SUITE_HIDE: ShowWindows(false); break;
    case SUITE_REOPEN:
        ShowWindows(false);
        ShowWindows(true);
        break;
    case SUITE_SHOW: ShowWindows(true); break;
    case SUITE_OFFER_DISC: OnSelectDiscMessage(static_cast<platform::WPARAM>(high) << 16, lParam); break;
    case SUITE_LAUNCHER:
        if (!FormQuesk) new TFormQuesk(this);
        FormQuesk->Show();
        FormQuesk->raise();
        break;
    case SUITE_MEDIA_SETTINGS: MenuConfigMediainfoClick(nullptr); break;
    default: break;
    }
}

void TFormMain::OnSelectDiscMessage(platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (lParam) {
        const std::vector<std::string> parts = Parts(TakeAtomText(lParam));
        auto given = [&](std::size_t i) { return i < parts.size() && !parts[i].empty() && parts[i][0] != '-'; };
        if (given(0)) offerFolder_ = parts[0];
        if (given(1)) offerName_ = parts[1];
        if (given(2)) offerCapacity_ = std::atoi(parts[2].c_str());
    }
    if (!FormSelectDisc) (new TFormSelectDisc(this))->Execute(DriveIndexOf(HighWord(wParam)));
    if (FormMakeBlank) FormMakeBlank->raise();
    else if (FormSelectDisc) FormSelectDisc->raise();
}

void TFormMain::ForgetDiscOffer()
{
    offerName_ = LangText(152);
    offerCapacity_ = 0;
}

void TFormMain::OnBlankDiscMessage(platform::WPARAM wParam)
{
    RVQuarnd* drive = DriveIndexOf(HighWord(wParam));
    RVQuarn* disc = FindBlankDisc();
    if (!disc) disc = NewBlankDisc(0);
    if (drive && disc) MountDisc(disc, drive);
}

void TFormMain::OnOpenDiscMessage(platform::LPARAM lParam)
{
    const std::string path = TakeAtomText(lParam);
    // A drive another program filled since the last tick is not free.
    FollowDrives();
    RVQuarn* disc = path.empty() ? nullptr : discs_->FindByPath(path, nullptr);
    if (!disc) {
        ShowWindows(true);
        if (!path.empty()) OpenNewDisc(path);
        return;
    }
    if (OstrelRuns()) return;
    if (!disc->IsAvailable()) {
        ErrorBox(LangTextF(538, path.c_str()));
        return;
    }
    if (FormMountDisc && FormMountDisc->StartDiscAt(path)) return;
    RVQuarnd* drive = drives_->FindByDisc(disc);
    if (!drive) drive = FreeDrive();
    if (!drive) {
        ShowWindows(true);
        ErrorBox(LangText(1597));
        return;
    }
    if (!drive->MountedDisc()) ShowSplashText(LangText(1038));
    const bool held = drive->MountedDisc() == disc || MountDisc(disc, drive);
    ShowSplashText(nullptr);
    if (!held) {
        ShowMountFailure(*disc);
        return;
    }
    // Shown, the disc window stands in for the icon.
    if (!FormMountDisc) EnterTaskTray(true);
}

// A disc folder handed over by a second start that is not on the rack yet: onto the
// rack through the disc window and into a free drive there, or a box that says why not.
void TFormMain::OpenNewDisc(const std::string& path)
{
    if (!FormMountDisc) return;
    if (!IsHalverdFolder(vcl::HostPath(path))) {
        ErrorBox(LangTextF(1571, vcl::HostPath(path).c_str()));
        return;
    }
    // A name the user declined at the rack question leaves the disc off without a box.
    if (!FormMountDisc->OpenFile(path, true)) return;
    if (!FreeDrive()) {
        ErrorBox(LangText(1572));
        return;
    }
    if (FormMountDisc->SelectDiscAt(path)) FormMountDisc->MenuOperationMountClick(FormMountDisc->MenuOperationMount);
}

RVQuarnd* TFormMain::FreeDrive() const
{
    for (int i = 0; i < drives_->Count(); ++i)
        if (!drives_->Get(i)->MountedDisc()) return drives_->Get(i);
    return nullptr;
}

void TFormMain::ShowMountFailure(const RVQuarn& disc)
{
    if (mountDeclined_) return;
    ErrorBox(LangText(disc.LastError() == VDERR_EJECTED_RECENTLY ? 127 : 856));
}

void TFormMain::OnOpenDriveMessage(platform::LPARAM lParam)
{
    const std::string text = TakeAtomText(lParam);
    if (OstrelRuns()) return;
    if (text.compare(0, 5, "-Open") != 0 && text.compare(0, 5, "-Play") != 0) return;
    std::size_t at = text.find_first_not_of(" \"", 5);
    if (at == std::string::npos) return;
    const int letter = std::toupper(static_cast<unsigned char>(text[at]));
    for (int i = 0; i < drives_->Count(); ++i) {
        RVQuarnd* drive = drives_->Get(i);
        if (drive->Drive()->Letter() == letter && drive->MountedDisc()) {
            PostAtomToSelf(WM_MIREL_OPENFILE, drive->MountedDisc()->Folder());
            return;
        }
    }
}

void TFormMain::OnAddDiscMessage(platform::LPARAM lParam)
{
    const std::string path = TakeAtomText(lParam);
    if (OstrelRuns() || path.empty()) return;
    const std::string host = vcl::HostPath(path);
    if (ReadExportTrailer(host)) {
        ImportDisc(path);
    } else if (IsHalverd(host)) {
        if (discs_->Add(path)) WriteStatusIni(nullptr, nullptr);
    } else if (path.size() == 2 && path[1] == ':' && (std::isalpha(static_cast<unsigned char>(path[0])) || path[0] == '?')) {
        CopyRealDisc(path[0]);
    }
}

bool TFormMain::ImportDisc(const std::string& archive)
{
    std::string install, parent;
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (machine.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22))) machine.ReadString("InstallDirectory", install);
    ExportTrailer trailer;
    const std::string host = vcl::HostPath(archive);
    if (install.empty() || !ReadExportTrailer(host, &trailer)) return false;
    parent = vcl::HostPath(install);
    std::string folder;
    ArchiverRun run;
    const std::string name = FreeImportName(parent, trailer.Name, discs_.get());
    const ExportStatus status = ImportArchive(host, parent, name, folder, run);
    if (TheLog && !run.Output.empty()) TheLog->Print("%s\n", run.Output.c_str());
    if (status != EXPORT_DONE) {
        if (TheLog) TheLog->Print("Import %s: %d\n", archive.c_str(), static_cast<int>(status));
        return false;
    }
    RVQuarn disc;
    if (!disc.Load(install + "\\" + name)) return false;
    disc.SetOwner(platform::ComputerName());
    RVQuarn* added = discs_->AddCopy(disc);
    WriteStatusIni(nullptr, nullptr);
    if (added && CreateDiscShortcut(added)) DeleteFileAt(archive);
    return added != nullptr;
}

bool TFormMain::CopyRealDisc(int letter)
{
    TFormCopyDisc copy(this);
    // While the copy reads a real CD, a virtual drive's track that plays out is ejected.
    copyDialogOpen_ = true;
    const int result = copy.ExecuteForDrive(letter);
    copyDialogOpen_ = false;
    if (result != vcl::mrOk) return false;
    RVQuarn* added = discs_->Add(copy.EditDiscPath->Text() + "\\" + copy.EditDiscName->Text());
    WriteStatusIni(nullptr, nullptr);
    return added && CreateDiscShortcut(added);
}

void TFormMain::PostToSelf(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    platform::PostMessage(dummy_->Handle(), msg, wParam, lParam);
}

void TFormMain::PostAtomToSelf(platform::UINT msg, const std::string& text)
{
    PostWithAtom(dummy_->Handle(), msg, 0, text);
}
