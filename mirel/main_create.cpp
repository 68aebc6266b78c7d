// TFormMain: construction in the order of the start (settings, options, the drive
// lists, the start entry, the virtual drives, the remembered discs, the tray and the
// logo) and the lists it owns.
#include "mirel/mainform.h"

#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/statefiles.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "forms/logowindow.h"
#include "mirel/helpers.h"
#include "mirel/adapterinf.h"
#include "mirel/pictures.h"
#include "mirel/playmmd.h"
#include "mirel/statusini.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "forms/resources.h"
#include "platform/module.h"
#include "platform/protect.h"
#include "platform/roots.h"
#include "platform/sysinfo.h"
#include "platform/vcl/application.h"
#include "platform/vcl/paths.h"
#include "platform/winmsg.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstring>
#include <filesystem>

// Brings the main window from nothing to serving. The constructor makes the menu, the timer, the
// player and the hidden window, then calls FormCreate, which reads the settings, makes the drive
// list, the disc list and the catalogue, and leaves the remembered discs waiting in their drives.
// The order matters: drives are sorted and discs loaded before the remembered discs are matched to
// them, and the timer starts last. A failed check calls Terminate, which only raises a flag and
// asks the application to end, so the code after it still runs.
TFormMain* FormMain = nullptr;

namespace {

// The bits OperationMode may hold: 1 for CustomMode, 2 for operationBit1_ and 0x8000 for
// FormulateMode. A stored value with another bit is dropped whole: 0x8001 gives both modes, 0x8005
// counts as 0.
constexpr unsigned kOperationBits = 0x8003;
constexpr std::uint16_t kJapanese = 1041;
constexpr const char* kExchangeProgram = "pellix";
// mirel's machine-wide key (HKEY_LOCAL_MACHINE, text 22), made when missing.
struct MachineKey : RVRegistry2 {
    MachineKey() : RVRegistry2(platform::HKEY_LOCAL_MACHINE, nullptr) { OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22), true); }
};

} // namespace

TFormMain::TFormMain(const std::vector<std::string>& args) : vcl::TForm(nullptr), args_(args)
{
    setObjectName("FormMain");
    PopupMenu = new vcl::TPopupMenu(this, "PopupMenu");
    // Each call appends to the popup menu, so the order of the calls below is the order of the
    // menu.
    auto item = [this](const char* name) {
        auto* m = new vcl::TMenuItem(this, name);
        PopupMenu->Items()->Add(m);
        return m;
    };
    MenuHalverd = item("MenuHalverd");
    MenuLurven = item("MenuLurven");
    MenuDiscCopier = item("MenuDiscCopier");
    MenuOstrel = item("MenuOstrel");
    MenuNetConfig = item("MenuNetConfig");
    MenuPellixXfer = item("MenuPellixXfer");
    item("N1")->SetCaption("-");
    MenuExit = item("MenuExit");
    MenuDebug = item("MenuDebug");
    ConnectTrayMenu();
    Timer = new vcl::TTimer(this, "Timer");
    // Off until FormCreate has made the lists and matched the remembered discs to their drives;
    // only a start that finds a virtual drive turns it on.
    Timer->SetEnabled(false);
    Timer->SetInterval(1000);
    Timer->OnTimer = vcl::Bind(this, &TFormMain::TimerTimer);
    mediaPlayer_ = std::make_unique<platform::WavePlayer>();
    playMmd_ = std::make_unique<VDPlayMmd>();
    mediaPlayer_->OnNotify = [this](platform::WavePlayer::Notice notice) { MediaPlayerNotify(notice); };
    OnCloseQuery = vcl::Bind(this, &TFormMain::FormCloseQuery);
    OnClose = vcl::Bind(this, &TFormMain::FormClose);
    // The hidden window exists before the form posts to itself.
    dummy_ = new TFormDummy(this, LangText(26));
    FormCreate();
    DoCreate();
}

// The hidden window goes after FormDestroy, because taking discs out there can still pump
// messages. FormMain is cleared only while it points to this window, so a newer window keeps its
// place.
TFormMain::~TFormMain()
{
    DoDestroy();
    FormDestroy();
    delete dummy_;
    if (FormMain == this) FormMain = nullptr;
}

void TFormMain::FormCreate()
{
    FormMain = this;
    if (vcl::Application) vcl::Application->SetMainForm(this);
    // The service lets go of the computer's receive slot while mirel serves.
    SendServiceRelease();
    ChooseFont();
    if (vcl::Application) vcl::Application->SetTitle(LangMacro('M'));
    // Stays set through the whole start; both ways out of FormCreate clear it.
    SetBusyFlag(true);
    ReadOptionsAndSettings();
    RestoreCdfsParameters();
    SetCaption(LangMacro('M'));
    RegisterMirelPictures();
    SetIcon(LoadResourceIcon(kMirelIcon));
    if (vcl::Application) vcl::Application->SetIcon(LoadResourceIcon(kMirelIcon));
    WriteRunStatus(LangText(21), RUNSTATUS_STOPPED);
    WriteRunStatus(LangText(23), RUNSTATUS_STOPPED);
    // The two tables are read in step, so a new entry goes into both at the same place and into
    // the loop's count: index 3 gives MenuOstrel text 352.
    const int captions[] = {349, 350, 351, 352, 353, 354, 355};
    vcl::TMenuItem* items[] = {MenuHalverd, MenuLurven, MenuDiscCopier, MenuOstrel, MenuNetConfig, MenuPellixXfer,
                               MenuExit};
    for (int i = 0; i < 7; ++i) items[i]->SetCaption(LangText(captions[i]));

    MachineKey machine;
    // Disc numbers have four digits and NewBlankDisc wraps them at 10000, so a stored value
    // outside that range is pulled in: 12000 becomes 9999 and -1 becomes 0.
    nextDiscNumber_ = std::clamp(machine.ReadInt("NextDiscNumber", 0), 0, 9999);
    std::string install;
    // A recorded install folder must still exist or the program ends; with none recorded, the
    // folder the program runs from is written down. The value is read again below so that both
    // cases go on with the same text.
    if (machine.ReadString("InstallDirectory", install) && !install.empty()) {
        if (!RVIsDirectory(install.c_str())) Terminate();
    } else {
        machine.WriteString("InstallDirectory", ProgramFolder().c_str());
    }
    // The manager status file sits in mirel's own install folder, or the machine's
    // state folder when that is a host folder.
    if (machine.ReadString("InstallDirectory", install) && SystemIniPath) {
        SystemIniPath->Assign(MachineStateFolder(install).c_str());
        SystemIniPath->Append(LangText(32));
        RememberStatusIniPath();
    }
    // Has to come before the copy, which goes into the folder found here.
    FindDefaultDiscFolder();
    CopyExchangeProgram();

    if (!RVIsWin9x() && !RVIsNt4OrLater()) {
        ErrorBox(LangText(924));
        Terminate();
    }
    if (DevelopmentMode && !options_.quiet) ShowSplashText(LangText(135));

    // A window made again in the same process (a restart) takes the drive list anew.
    delete DriveKeeper;
    DriveKeeper = new RVDriveKeeper(RVDriveKeeper::Choose::Nothing);
    drives_ = std::make_unique<RVQuarnds>();
    discs_ = std::make_unique<RVQuarns>();
    mediaInfo_ = std::make_unique<RVMediaInfo>();
    ConnectMediainfo();
    ConnectManager();
    InstallSystemEntries();
    AddVirtualDrives();

    if (drives_->Count() > 0) {
        // The stored emulation mode goes to the first drive only; FormDestroy puts the drives back
        // to type 0.
        drives_->Get(0)->SetDriveType(ReadSettingInt("EmulationMode", 0));
        const std::uint8_t* inquiry = drives_->Get(0)->Drive()->Inquiry;
        // Only three characters of the revision in the drive's inquiry data are compared, so
        // "3.60" and "3.65" both pass. After a mismatch the start runs on to its end, but the logo
        // is left out because terminating_ is set.
        if (std::memcmp(inquiry + 32, "3.6", 3) != 0) {
            ErrorBox(LangText(898));
            Terminate();
        }
        StartMediainfoServer();
        // The settings Drive0, Drive1 and so on are keyed by position in this list, so the sort
        // must come before they are read or written. The discs are loaded next because the
        // remembered folders are looked up among them.
        drives_->SortByNumber();
        discs_->LoadFromRegistry(LangText(22));
        RVStr catalogue;
        if (ReadSettingString("MediaInfoPath", catalogue) && !catalogue.IsEmpty() && mediaInfo_->SetPath(catalogue.CStr()))
            mediaInfo_->Load();
        // The remembered discs are read before the drives are followed, whose record
        // would write them over; a drive another program filled keeps its disc, and the
        // timer says which remembered disc could not go back.
        RememberPendingDiscs();
        FollowDrives(false);
        WriteStatusIni(nullptr, nullptr);
        EnterTaskTray(false);
        EnterTaskTray(true);
        // The logo lasts as long as this block. The wait pumps messages for 5 seconds, so other
        // handlers may run while the start is still under way.
        if (!options_.quiet && !terminating_) {
            std::unique_ptr<TFormLogo> logo = MakeLogoWindow();
            WaitPumping(5000);
            PostToSelf(WM_SUITE, SUITE_REOPEN, 0);
        }
        // Adds a command to the shell's menu for drives; the shell puts the chosen drive in place
        // of %1.
        if (DevelopmentMode) {
            RVRegistry2 verb(platform::HKEY_CLASSES_ROOT, nullptr);
            if (verb.OpenKey(platform::HKEY_CLASSES_ROOT, "\\Drive\\Shell\\~KavrinHalverd", true))
                verb.WriteString("", LangText(895));
            if (verb.OpenKey(platform::HKEY_CLASSES_ROOT, "\\Drive\\Shell\\~KavrinHalverd\\command", true))
                verb.WriteString("", ("\"" + ProgramPath() + "\" -Mount=%1").c_str());
        }
        int build = 0;
        GetProgramVersion(nullptr, nullptr, &build);
        MachineKey().WriteInt("BuildNumber", build);
        FindAudioDevices();
        restartCountdown_ = 0;
        offerFolder_ = lastBlank_.folder = defaultDiscFolder_;
        offerCapacity_ = 0;
        // Last of all, since from here on timer ticks work on the lists made above.
        Timer->SetEnabled(true);
        SetBusyFlag(false);
        ShowSplashText(nullptr);
        return;
    }
    // No virtual drive: the adapter is missing or not working.
    std::string description = AdapterDescription(ProgramFolder());
    ErrorBox(LangTextF(897, description.c_str()));
    SetBusyFlag(false);
    Terminate();
}

// Stored settings come first and the command line is laid over them. For the debug, development,
// custom and formulate modes an option can only switch on, never off. DebugMode is settled before
// DevelopmentMode because it implies it.
void TFormMain::ReadOptionsAndSettings()
{
    RVStr name;
    if (ReadSettingString("ComputerName", name) && !name.IsEmpty() && ::ComputerName)
        ::ComputerName->Assign(name.CStr());
    else if (::ComputerName)
        ::ComputerName->Assign(platform::ComputerName().c_str());
    options_ = ParseOptions(args_, ProgramPath());
    DebugMode = DebugMode || options_.debug;
    startupCount_ = ReadSettingInt("StartupCount", 0);
    DevelopmentMode = ReadSettingInt("DevelopmentMode", 0) != 0 || DebugMode || options_.development;
    showLogMode_ = ReadSettingInt("ShowLogMode", 0);
    unsigned mode = static_cast<unsigned>(ReadSettingInt("OperationMode", 0));
    if (mode & ~kOperationBits) mode = 0;
    CustomMode = (mode & 1) || options_.custom;
    operationBit1_ = mode & 2;
    FormulateMode = (mode & 0x8000) || options_.formulate;
    // Taken over only when the option was given; otherwise SpecialMode keeps the value it had.
    if (options_.specialSeen) SpecialMode = options_.special;
    if (options_.log && TheLog) TheLog->Create(options_.logPath.c_str());
}

// A stored folder that no longer exists is not kept: C:\MIREL is made and written over the
// setting, so the old path does not return when its folder does.
void TFormMain::FindDefaultDiscFolder()
{
    RVStr saved;
    if (ReadSettingString("DefaultMirelPath", saved) && RVIsDirectory(saved.CStr())) {
        defaultDiscFolder_ = saved.CStr();
        return;
    }
    // The system folder's drive, which is C: here.
    defaultDiscFolder_ = "C:\\MIREL";
    CreateFolderTree(defaultDiscFolder_);
    WriteSettingString("DefaultMirelPath", defaultDiscFolder_);
}

// The user's font; English texts on a Japanese system take the English file's own
// font, which shows them.
void TFormMain::ChooseFont()
{
    RVStr font;
    if (ReadSettingString("FontName", font) && !font.IsEmpty()) setFont(QFont(QString::fromUtf8(font.CStr())));
    else if (EnglishTexts && platform::GetSystemDefaultLangID() == kJapanese) setFont(QFont(QString::fromUtf8(LangText(179))));
}

// The exchange program goes with the discs: a copy of it in the default disc folder's
// "porter" folder, renewed when the program beside mirel is newer.
void TFormMain::CopyExchangeProgram()
{
    namespace fs = std::filesystem;
    const fs::path program = vcl::HostPath(ProgramFolder() + "\\" + kExchangeProgram);
    const fs::path folder = vcl::HostPath(defaultDiscFolder_);
    // The calls that take this error object report through it instead of throwing, so a failed
    // copy does not stop the start. A copy as old as the program or newer is left alone.
    std::error_code error;
    if (!fs::is_regular_file(program, error) || !fs::is_directory(folder, error)) return;
    const fs::path copy = folder / "porter" / kExchangeProgram;
    fs::create_directories(copy.parent_path(), error);
    if (fs::exists(copy, error) && fs::last_write_time(copy, error) >= fs::last_write_time(program, error)) return;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
}

// Fills drives_ from the keeper's slots, passing over empty ones and those beyond its count.
// RestartAdapter uses it too, after making a new keeper; the callers sort the list afterwards.
void TFormMain::AddVirtualDrives()
{
    for (int i = 0; i < RVDriveKeeper::kMaxDrives; ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        if (!drive || i >= DriveKeeper->Count()) continue;
        RVQuarnd* added = drives_->Add(drive);
        if (added && TheLog)
            TheLog->Print("Add drive %s(%03X), Info=%p\n", drive->DisplayName.c_str(), drive->DeviceId & 0xFFF,
                          static_cast<void*>(added->Record()));
    }
    if (TheLog) TheLog->Print("DriveCount=%d\n", drives_->Count());
}

// Nothing is mounted here: each drive with a remembered folder only gets the matching disc as
// PendingDisc, or null when the list has no such disc. A password that can be unsealed goes into
// admitted_ under the disc's folder, where MountDisc looks for it. It runs at the start and again
// when the computer resumes.
void TFormMain::RememberPendingDiscs()
{
    for (int i = 0; i < drives_->Count(); ++i) {
        std::string folder;
        if (!ReadSettingStringF("Drive%d", i, folder) || folder.empty()) continue;
        RVQuarn* disc = discs_->FindByPath(folder, nullptr);
        drives_->Get(i)->PendingDisc = disc;
        std::string sealed, password;
        if (disc && ReadSettingStringF("Drive%dPassword", i, sealed) && platform::UnprotectText(sealed, password))
            admitted_[disc->Folder()] = password;
    }
}

// Returns to its caller, which must leave by itself if it has to stop; IsEnding reads the flag.
void TFormMain::Terminate()
{
    terminating_ = true;
    if (vcl::Application) vcl::Application->Terminate();
}
