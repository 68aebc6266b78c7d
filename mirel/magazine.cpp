/*
 * Turns a range of drive letters into one playlist and watches the outside player that runs it.
 * Play walks the chosen range, gathers files for each drive, locks the trays of those that gave
 * some, writes the playlist and starts the player. The player process held by the window is the
 * state everything else follows: the buttons and lists are set from it, and the timer polls it to
 * notice when the user closes the player. Stop, the player's own end and the window's destruction
 * all go through the same stop handler, which ends the process and releases the trays. The chosen
 * range is kept in the settings as two drive letters.
 */
#include "mirel/magazine.h"

#include "forms/formplacement.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "mirel/mainform.h"
#include "mirel/mountdisc.h"
#include "mirel/playmmd.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/shell.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

TFormMagazine2* FormMagazine2 = nullptr;

namespace {

constexpr int kAudioDisc = 1;
// Each program has its own key under this path, and the key's default value, read with an empty
// name, holds the program's path.
constexpr char kAppPaths[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Gives a zero character for an empty text, so callers can compare without testing the length
// first.
char First(const std::string& text) { return text.empty() ? '\0' : text[0]; }

// The registered media player, or empty.
std::string RegisteredPlayer()
{
    // The first name with a non-empty path wins, so the order is the order of preference.
    for (const char* name : {"wmplayer.exe", "mplayer2.exe", "mplayer.exe"}) {
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
        std::string player;
        if (key.OpenKey(platform::HKEY_LOCAL_MACHINE, (std::string(kAppPaths) + name).c_str(), false))
            key.ReadString("", player);
        if (!player.empty()) return player;
    }
    // An empty result sends StartPlayer to the desktop's opener instead.
    return {};
}

// Compares the upper-case form of the given letter, so "f" finds drive F. Gives null when no drive
// has the letter, which FilesOf accepts.
RVQuarnd* DriveOfLetter(char letter)
{
    RVQuarnds& drives = FormMain->Drives();
    for (int i = 0; i < drives.Count(); ++i)
        if (drives.Get(i)->Drive()->Letter() == std::toupper(static_cast<unsigned char>(letter))) return drives.Get(i);
    return nullptr;
}

} // namespace

TFormMagazine2::TFormMagazine2(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormMagazine2");
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    LabelComment = new vcl::TLabel(this, "LabelComment");
    LabelComment->SetWordWrap(true);
    GroupBoxDrive = new vcl::TGroupBox(this, "GroupBoxDrive");
    LabelDriveBegin = new vcl::TLabel(GroupBoxDrive, "LabelDriveBegin");
    LabelDriveEnd = new vcl::TLabel(GroupBoxDrive, "LabelDriveEnd");
    ComboBoxDriveBegin = new vcl::TComboBox(GroupBoxDrive, "ComboBoxDriveBegin");
    ComboBoxDriveEnd = new vcl::TComboBox(GroupBoxDrive, "ComboBoxDriveEnd");
    for (vcl::TComboBox* list : {ComboBoxDriveBegin, ComboBoxDriveEnd}) list->SetStyle(vcl::csDropDownList);
    GroupBoxPlayDrives = new vcl::TGroupBox(this, "GroupBoxPlayDrives");
    PanelPlayDrives = new vcl::TPanel(GroupBoxPlayDrives, "PanelPlayDrives");
    PanelPlayDrives->SetBevelOuter(vcl::bvLowered);
    PanelPlayDrives->setMinimumHeight(24);
    ButtonPlay = new vcl::TButton(this, "ButtonPlay");
    ButtonStop = new vcl::TButton(this, "ButtonStop");
    ButtonClose = new vcl::TButton(this, "ButtonClose");
    ButtonClose->SetDefault(true);
    Timer = new vcl::TTimer(this, "Timer");
    // One tick a second: a player closed by the user is noticed about that much later.
    Timer->SetInterval(1000);

    auto* drives = new QGridLayout(GroupBoxDrive);
    drives->addWidget(LabelDriveBegin, 0, 0);
    drives->addWidget(ComboBoxDriveBegin, 0, 1);
    drives->addWidget(LabelDriveEnd, 0, 2);
    drives->addWidget(ComboBoxDriveEnd, 0, 3);
    (new QVBoxLayout(GroupBoxPlayDrives))->addWidget(PanelPlayDrives);
    auto* frame = new QVBoxLayout(ClientArea());
    frame->addWidget(LabelComment);
    frame->addWidget(GroupBoxDrive);
    frame->addWidget(GroupBoxPlayDrives);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (vcl::TButton* button : {ButtonPlay, ButtonStop, ButtonClose}) buttons->addWidget(button);
    frame->addLayout(buttons);
    setMinimumWidth(400);

    ComboBoxDriveBegin->OnChange = vcl::Bind(this, &TFormMagazine2::ComboBoxDriveBeginChange);
    ComboBoxDriveEnd->OnDropDown = vcl::Bind(this, &TFormMagazine2::ComboBoxDriveEndDropDown);
    ButtonPlay->OnClick = vcl::Bind(this, &TFormMagazine2::ButtonPlayClick);
    ButtonStop->OnClick = vcl::Bind(this, &TFormMagazine2::ButtonStopClick);
    ButtonClose->OnClick = vcl::Bind(this, &TFormMagazine2::ButtonCloseClick);
    Timer->OnTimer = vcl::Bind(this, &TFormMagazine2::TimerTimer);
    FormMagazine2 = this;
    FormCreate();
    DoCreate();
}

TFormMagazine2::~TFormMagazine2()
{
    DoDestroy();
    // Reads both lists and stops the player, so it has to run while the child controls still
    // exist.
    FormDestroy();
    if (FormMagazine2 == this) FormMagazine2 = nullptr;
}

bool TFormMagazine2::Execute()
{
    Show();
    raise();
    return true;
}

void TFormMagazine2::FormCreate()
{
    if (FormMain) setWindowIcon(FormMain->windowIcon());
    SetCaption(LangText(1131));
    LabelComment->SetCaption(LangText(1132));
    GroupBoxDrive->SetCaption(LangText(1133));
    LabelDriveBegin->SetCaption(LangText(1134));
    LabelDriveEnd->SetCaption(LangText(1135));
    GroupBoxPlayDrives->SetCaption(LangText(1136));
    PanelPlayDrives->SetCaption(LangText(152));
    ButtonPlay->SetCaption(LangText(73));
    ButtonStop->SetCaption(LangText(74));
    ButtonClose->SetCaption(LangText(47));
    RestoreFormPlacement(this);
    RVQuarnds& drives = FormMain->Drives();
    // The item text must begin with the drive letter: the stored range, FilesOf and the drive
    // lookup all take the letter from its first character.
    for (int i = 0; i < drives.Count(); ++i)
        ComboBoxDriveBegin->Items().Add(LangTextF(1137, drives.Get(i)->Drive()->Letter()));
    vcl::TStrings& begin = ComboBoxDriveBegin->Items();
    char stored[8] = {};
    // Two letters, begin then end: "GH" means G to H. With fewer than two characters the range
    // counts as unknown and the defaults stand: first drive to last.
    const bool known = ReadSettingString("MagazineDrives", stored, sizeof stored, "") && stored[0] && stored[1];
    int pick = 0;
    // Stops before index 0, since that is already the pick when nothing matches.
    for (int i = begin.Count() - 1; known && i > 0; --i)
        if (First(begin[i]) == stored[0]) {
            pick = i;
            break;
        }
    ComboBoxDriveBegin->SetItemIndex(begin.Count() ? pick : -1);
    // Has to follow the begin selection, because the end list starts at the selected item. With
    // drives F, G, H and "GH" stored, begin is index 1, the end list becomes G, H, and the end
    // pick is 1.
    FillEndList();
    vcl::TStrings& end = ComboBoxDriveEnd->Items();
    // The last drive unless the stored letter is found; -1 for an empty list, which selects
    // nothing.
    pick = end.Count() - 1;
    for (int i = 0; known && i < end.Count(); ++i)
        if (First(end[i]) == stored[1]) {
            pick = i;
            break;
        }
    ComboBoxDriveEnd->SetItemIndex(pick);
    Timer->SetEnabled(false);
    EnableButtons();
}

void TFormMagazine2::FormDestroy()
{
    const std::string begin = ComboBoxDriveBegin->Text(), end = ComboBoxDriveEnd->Text();
    // With no selection in either list the setting keeps its former value.
    if (!begin.empty() && !end.empty()) WriteSettingString("MagazineDrives", std::string{begin[0], end[0]});
    SaveFormPlacement(this);
    // Ends the player and releases the trays, so neither outlives the window.
    ButtonStopClick(ButtonStop);
}

void TFormMagazine2::FillEndList()
{
    vcl::TStrings& end = ComboBoxDriveEnd->Items();
    end.Clear();
    const vcl::TStrings& begin = ComboBoxDriveBegin->Items();
    // No selection gives index -1, which is taken as the first item.
    for (int i = std::max(ComboBoxDriveBegin->ItemIndex(), 0); i < begin.Count(); ++i) end.Add(begin[i]);
}

void TFormMagazine2::ComboBoxDriveBeginChange(vcl::TObject*)
{
    // Texts compare by their leading letter. An end still behind the new begin is kept, and its
    // list is left as it was until it drops down. Otherwise the range shrinks to one drive: with F
    // to G chosen, changing begin to H makes the end H too.
    if (ComboBoxDriveEnd->Text() > ComboBoxDriveBegin->Text()) return;
    FillEndList();
    ComboBoxDriveEnd->SetItemIndex(0);
}

void TFormMagazine2::ComboBoxDriveEndDropDown(vcl::TObject*)
{
    // Taken before the refill, which clears the items; the same drive is then selected again by
    // its text, or the last one if it is gone.
    const std::string text = ComboBoxDriveEnd->Text();
    FillEndList();
    const int at = ComboBoxDriveEnd->Items().IndexOf(text);
    ComboBoxDriveEnd->SetItemIndex(at >= 0 ? at : ComboBoxDriveEnd->Items().Count() - 1);
}

std::vector<std::string> TFormMagazine2::FilesOf(RVQuarnd* drive, const std::string& item) const
{
    RVQuarn* disc = drive ? drive->MountedDisc() : nullptr;
    if (!disc) return {};
    // Other discs are searched through the drive letter, with wma files used only when no mp? file
    // is found. Audio discs are searched for wave files around the disc's own folder instead.
    if (disc->GetCdType() != kAudioDisc) {
        const std::string root = item.substr(0, 1) + ":";
        std::vector<std::string> files = FindMediaFiles(root, "*.mp?");
        return files.empty() ? FindMediaFiles(root, "*.wma") : files;
    }
    std::vector<std::string> files = FindMediaFiles(disc->Folder(), "*.wav");
    if (!files.empty()) return files;
    const std::string discData = disc->Folder() + "\\DISCDATA";
    // An existing DISCDATA folder ends the search even when it holds no wave file; the parent
    // folder is tried only without it.
    if (RVIsDirectory(discData.c_str())) return FindMediaFiles(discData, "*.wav");
    const std::size_t slash = disc->Folder().rfind('\\');
    return slash == std::string::npos ? files : FindMediaFiles(disc->Folder().substr(0, slash), "*.wav");
}

void TFormMagazine2::ButtonPlayClick(vcl::TObject*)
{
    ButtonPlay->SetEnabled(false);
    std::string playing = LangText(152);
    std::vector<std::string> files;
    std::vector<RVQuarnd*> locking;
    const vcl::TStrings& begin = ComboBoxDriveBegin->Items();
    const std::string last = ComboBoxDriveEnd->Text();
    // Both ends are included: the loop leaves after handling the item that equals the end text.
    for (int i = std::max(ComboBoxDriveBegin->ItemIndex(), 0); i < begin.Count(); ++i) {
        const std::string item = begin[i];
        RVQuarnd* drive = DriveOfLetter(First(item));
        const std::vector<std::string> found = FilesOf(drive, item);
        if (!found.empty()) {
            // Locked as soon as files are found, so the disc stays in while the playlist is made
            // and played.
            drive->Drive()->LoadEject(TRAY_LOAD_LOCK);
            locking.push_back(drive);
            playing += (playing.empty() ? "" : ", ") + item;
            files.insert(files.end(), found.begin(), found.end());
        }
        if (item == last) break;
    }
    // Drives whose discs hold nothing to play (data discs only) are said so.
    if (files.empty()) InfoBox(LangText(1576));
    if (!files.empty()) {
        const std::string playlist = VDPlayMmd::WriteMagazineAsx(files);
        if (RVPathExists(playlist.c_str(), 0)) {
            // This empties locked_, which is why the drives locked above are added to that list
            // only further down.
            if (player_) ButtonStopClick(ButtonStop);
            if (StartPlayer(playlist)) {
                playing_ = playing;
                if (FormMountDisc && !playing_.empty()) FormMountDisc->ShowStatus(LangTextF(1138, playing_.c_str()));
                PanelPlayDrives->SetCaption("  " + playing_);
            }
        }
    }
    // Drives that play nothing are not kept locked.
    for (RVQuarnd* drive : locking)
        if (std::find(locked_.begin(), locked_.end(), drive) == locked_.end()) locked_.push_back(drive);
    // Covers every way of not starting: no files, no playlist written, or a failed start.
    if (!player_) UnlockTrays();
    EnableButtons();
}

bool TFormMagazine2::StartPlayer(const std::string& playlist)
{
    const std::string host = vcl::HostPath(playlist);
    const std::string registered = RegisteredPlayer();
    int process = 0;
    // Without a registered player the desktop's own for the playlist plays it.
    const int result = !registered.empty()
                           ? vcl::StartCommandLine(vcl::QuoteArgument(registered) + " " + vcl::QuoteArgument(host),
                                                   vcl::SW_SHOWNORMAL, &process)
                           : vcl::ShellStart("open", playlist, {}, {}, vcl::SW_SHOWNORMAL, &process);
    // Results up to 32 are failures, as with ShellExecute. A start without a process number also
    // counts as failed, since there would be nothing to watch or end.
    if (result <= 32 || process <= 0) return false;
    player_ = std::make_unique<platform::Process>();
    player_->Adopt(process);
    return true;
}

// Also called by the timer, the destructor path and a new play. Without a player it just releases
// the trays and refreshes the controls.
void TFormMagazine2::ButtonStopClick(vcl::TObject*)
{
    if (player_) {
        Timer->SetEnabled(false);
        if (player_->Running()) player_->Terminate(5000);
        // Must come before EnableButtons, which reads idle or playing from this pointer.
        player_.reset();
        if (FormMountDisc) FormMountDisc->ShowStatus(LangText(152));
        PanelPlayDrives->SetCaption(LangText(152));
    }
    UnlockTrays();
    EnableButtons();
}

// Only hides: the music goes on, and the timer keeps watching the player.
void TFormMagazine2::ButtonCloseClick(vcl::TObject*) { Hide(); }

void TFormMagazine2::TimerTimer(vcl::TObject*)
{
    if (!Timer->Enabled() || ButtonPlay->Enabled() || !player_) return;
    // Off while the tick is handled, so that no second tick comes in between.
    Timer->SetEnabled(false);
    // Zero waiting time makes this a plain poll; a result other than 0 means the player still
    // runs. The status text is then put back if something has emptied it.
    if (player_->Wait(0) != 0) {
        if (FormMountDisc && FormMountDisc->StatusBar->SimpleText().empty() && !playing_.empty())
            FormMountDisc->ShowStatus(LangTextF(1138, playing_.c_str()));
    } else {
        // The player was closed: the magazine ends with it.
        ButtonStopClick(ButtonStop);
    }
    Timer->SetEnabled(true);
}

void TFormMagazine2::UnlockTrays()
{
    // The drives are not owned here, so they must still exist when the trays are released.
    // Clearing the list makes a second call harmless.
    for (RVQuarnd* drive : locked_) drive->Drive()->LoadEject(TRAY_ALLOW_REMOVAL);
    locked_.clear();
}

void TFormMagazine2::EnableButtons()
{
    // Call this after each change of player_. The lists are disabled during play, so the range
    // shown stays the one being played.
    const bool idle = player_ == nullptr;
    ButtonPlay->SetEnabled(idle);
    ButtonStop->SetEnabled(!idle);
    Timer->SetEnabled(!idle);
    ComboBoxDriveBegin->SetEnabled(idle);
    ComboBoxDriveEnd->SetEnabled(idle);
}
