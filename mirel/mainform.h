#pragma once
// TFormMain: mirel's hidden main form. It owns the drive list, the virtual drives and
// the rack of known discs, mounts and ejects through its one road (MountDisc), keeps
// the manager status file, answers the other programs' messages and its run-state
// requests, and runs the one-second main timer.
#include "forms/formdummy.h"
#include "common/runstatus.h"
#include "mirel/startup.h"
#include "platform/sound.h"
#include "platform/vcl/form.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/tray.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RVQuarn;
class RVQuarnd;
class RVQuarns;
class RVQuarnds;
class RVMediaInfo;
class RVMediaItem;
class TThreadMediainfoServer;
class VDPlayMmd;

class TFormMain : public vcl::TForm, public TSuiteMessageHandler {
public:
    // Builds the form and runs FormCreate.
    explicit TFormMain(const std::vector<std::string>& args);
    // Runs FormDestroy.
    ~TFormMain() override;

    vcl::TPopupMenu* PopupMenu;
    vcl::TMenuItem *MenuHalverd, *MenuLurven, *MenuDiscCopier, *MenuOstrel, *MenuNetConfig, *MenuPellixXfer, *MenuExit,
        *MenuDebug;
    vcl::TTimer* Timer;

    // --- Mounting, ejecting and the status file ------------------------------
    // With a disc, mounts it in the drive (true when the drive holds it afterwards);
    // without, ejects the drive's disc.
    bool MountDisc(RVQuarn* disc, RVQuarnd* drive);
    void WriteStatusIni(RVQuarnd* drive, RVQuarn* disc);
    // Takes the discs other programs loaded or took out into the drives (reading the
    // drives' records first unless just read); the disc window follows. True on a change.
    bool FollowDrives(bool readRecords = true);
    bool OpenDisc(RVQuarn* disc);
    RVQuarn* FindBlankDisc();
    RVQuarn* NewBlankDisc(std::int32_t capacity);
    bool DeleteDisc(RVQuarn* disc);
    bool IsDiscUsable(RVQuarn* disc);
    // The drive's audio request (play, pause, resume, stop) served by the player.
    void ServeAudioRequest(RVQuarnd* drive);
    // The player's end-of-play notice: the drive hears that its track played out.
    void MediaPlayerNotify(platform::WavePlayer::Notice notice);
    platform::WavePlayer* MediaPlayer() const { return mediaPlayer_.get(); }
    RVQuarnd* PlayingDrive() const { return playingDrive_; }
    std::uint32_t LastNotifyTick() const { return lastNotifyTick_; }
    // The folder, name and size last chosen for a new blank disc, from which the blank
    // disc dialog starts; OfferBlank hands them to the next NewBlankDisc.
    struct BlankChoice {
        std::string folder, name;
        std::int32_t capacity = 0;
    };
    BlankChoice& LastBlank() { return lastBlank_; }
    void OfferBlank(const BlankChoice& choice);
    int NextDiscNumber() const { return nextDiscNumber_; }
    void SetNextDiscNumber(int number) { nextDiscNumber_ = number; }
    const std::string& DefaultDiscFolder() const { return defaultDiscFolder_; }
    void SetDefaultDiscFolder(const std::string& folder) { defaultDiscFolder_ = folder; }
    // The exchange program beside mirel copied into the default disc folder's "porter"
    // folder when the copy is missing or older.
    void CopyExchangeProgram();
    // The window's font: the "FontName" setting, else on a Japanese system showing
    // the English texts the font those texts name (text 179).
    void ChooseFont();
    // A value below 23 is the drive's index, any other its SCSI address.
    RVQuarnd* DriveIndexOf(unsigned value);

    // --- Messages and the timer ---------------------------------------------
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void OnSignal(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnBlankDiscMessage(platform::WPARAM wParam);
    void OnSelectDiscMessage(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnOpenDiscMessage(platform::LPARAM lParam);
    void OpenNewDisc(const std::string& path);
    RVQuarnd* FreeDrive() const;
    // The box for a mount that failed where no disc window speaks for it.
    void ShowMountFailure(const RVQuarn& disc);
    // The last MountDisc ended because the user cancelled the password question: a
    // choice, not a failure to report.
    bool MountDeclined() const { return mountDeclined_; }
    void OnOpenDriveMessage(platform::LPARAM lParam);
    void OnAddDiscMessage(platform::LPARAM lParam);
    // An export archive taken onto the rack with its desktop shortcut; the archive is
    // deleted once the shortcut exists.
    bool ImportDisc(const std::string& archive);
    // The real CD in the drive copied into a new disc on the rack.
    bool CopyRealDisc(int letter);
    platform::LRESULT OnQueryEndSession(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnPowerBroadcast(platform::WPARAM wParam, platform::LPARAM lParam);
    // The adapter daemon started again to take new drive settings, as the computer's
    // restart would; the discs go back into the drives there still are.
    void RestartAdapter();
    void TimerTimer(vcl::TObject* sender);
    void ServeRunStatusRequest();

    // --- System entries and the media information server ----------------------
    // The service and start entries; true when the media information service runs.
    bool InstallSystemEntries();
    void StartMediainfoServer();
    void StopMediainfoServer();
    RVMediaInfo* MediaInfo() const { return mediaInfo_.get(); }
    TThreadMediainfoServer* Server() const { return server_.get(); }

    // --- Auto-play -----------------------------------------------------------
    // A mounted disc started with the verb ("play", "open", none to choose, or "start":
    // chosen, by the user's own hand, so that a disc with nothing to start opens); true
    // when a player, program or the shell reported success.
    bool AutoPlayDrive(RVQuarnd* drive, const char* verb = nullptr, bool configureFirst = false);
    // Whether the drive's root can be listed within ms milliseconds.
    bool WaitDriveReadable(int letter, int ms);
    VDPlayMmd& PlayMmd() const { return *playMmd_; }

    // --- The other programs (main_programs) -----------------------------------
    // A writer is refused while the other one runs; one already running gets the
    // screen. False (after a box) when it did not show itself within 15 s.
    bool StartOstrel(const std::string& argument);
    bool StartLurven(const std::string& argument);
    bool StartPellix(const std::string& argument);

    // --- Windows and the tray -------------------------------------------------
    void ShowWindows(bool show, bool withTopMenu = false);
    // Posts a code of the private command message to itself.
    void PostSignal(unsigned code);
    bool EnterTaskTray(bool withIcon);
    enum TrayClick { TrayDblClick, TrayRightDown, TrayRightUp };
    void TrayIconClick(TrayClick click);
    void PopupMenuPopup(vcl::TObject* sender);
    // The network media settings; on OK the catalogue takes the chosen folder.
    void MenuConfigMediainfoClick(vcl::TObject* sender);
    // The name and size offered for a new disc end with the disc chooser.
    void ForgetDiscOffer();

    // --- Closing ------------------------------------------------------------
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

    RVQuarns& Discs() const { return *discs_; }
    RVQuarnds& Drives() const { return *drives_; }
    TFormDummy* Dummy() const { return dummy_; }
    // Set when the start found no way to run; the loop then ends at once.
    bool Terminating() const { return terminating_; }
    // An end was asked for (a close code set, the loop told to end, or the start found
    // no way to run): a command that comes back from a wait stops there.
    bool IsEnding() const;
    int RestartCountdown() const { return restartCountdown_; }
    // What the last session-end request asked of the computer: 0 none, 101 restart,
    // 102 shut down (recorded, the computer is never turned off).
    int SystemRequest() const { return systemRequest_; }
    const MirelOptions& Options() const { return options_; }

private:
    void FormCreate();
    void FormDestroy();
    void ReadOptionsAndSettings();
    void FindDefaultDiscFolder();
    void AddVirtualDrives();
    void Terminate();
    bool EjectDrive(RVQuarnd* drive);
    bool IsQuietMount(RVQuarn* disc, RVQuarnd* drive) const;
    // Another computer's disc published in the media information store, or null.
    RVMediaItem* PublishedItem(RVQuarn* disc) const;
    // This computer's use of a published disc; refusals are shown unless quiet.
    bool AcquireAccess(RVMediaItem* item, RVQuarn* disc, bool quiet);
    void ReleasePublished(RVQuarn* disc);
    // A published disc no drive holds any more gives back this computer's use.
    void ReleaseUnusedAccess(std::intptr_t tick);
    void WaitForDrive(RVQuarnd* drive);
    void PostToSelf(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
    void PostAtomToSelf(platform::UINT msg, const std::string& text);
    void CloseWithResult(int result);
    void ConnectTrayMenu();
    struct Writer {
        bool (*find)(std::string& path);
        RUNSTATUS (*own)();
        RUNSTATUS (*other)();
        int refusal, failure;
    };
    bool StartWriter(const Writer& writer, const std::string& argument);
    void RememberPendingDiscs();
    // The disc a drive remembers for the next start: the one waiting to go back, else
    // the one this program put in; never another program's disc.
    std::string RememberedFolder(RVQuarnd* drive);
    // Writes what the drive remembers, with the password another computer's disc was
    // admitted with, sealed for this user.
    void WriteRemembered(int index, const std::string& folder);
    void ForgetRemembered(int index);
    // Every disc this program put in taken out, except where another program records;
    // the folders the drives held (whoever put them in), by drive.
    std::vector<std::string> TakeOutDiscs();
    void FindAudioDevices();
    // A drive whose disc goes stops its audio first.
    void StopDriveAudio(RVQuarnd* drive);
    // What the media information server reads of mirel, and the boxes it shows.
    void ConnectMediainfo();
    void DisconnectMediainfo();
    // What the shared copy and build dialogs ask of the running manager.
    void ConnectManager();
    void DisconnectManager();

    std::unique_ptr<RVQuarnds> drives_;
    std::unique_ptr<RVQuarns> discs_;
    std::unique_ptr<RVMediaInfo> mediaInfo_;
    std::unique_ptr<TThreadMediainfoServer> server_;
    std::unique_ptr<vcl::TTrayIcon> tray_;
    bool mountDeclined_ = false;
    // The passwords owners admitted for their discs this session or remembered from
    // the last one, by disc folder; what each drive's password value was written from.
    std::map<std::string, std::string> admitted_;
    std::vector<std::string> writtenPasswords_;
    // Remembered discs already named as waiting for a drive another program filled.
    std::set<std::pair<int, const RVQuarn*>> namedWaiting_;
    // Remembered discs of another computer whose owner did not answer at their return:
    // named once, they wait, and the owner is asked again now and then.
    std::set<const RVQuarn*> ownerSilent_;
    std::unique_ptr<platform::WavePlayer> mediaPlayer_;
    std::unique_ptr<VDPlayMmd> playMmd_;
    RVQuarnd* playingDrive_ = nullptr;
    std::uint32_t auxDevice_ = 128, waveDevice_ = 128;
    std::uint32_t lastNotifyTick_ = static_cast<std::uint32_t>(-1);
    bool copyDialogOpen_ = false;
    TFormDummy* dummy_ = nullptr;
    MirelOptions options_;
    std::vector<std::string> args_;
    bool terminating_ = false;
    bool destroyed_ = false;
    int restartCountdown_ = 0;
    // Requests that came while a command was busy, handed on by the timer.
    struct HeldMessage {
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
    };
    std::vector<HeldMessage> heldWhileBusy_;
    int systemRequest_ = 0;
    int startupCount_ = 0;
    int showLogMode_ = 0;
    int nextDiscNumber_ = 0;
    int operationBit1_ = 0;
    std::string defaultDiscFolder_;
    // A disc offer's folder, name and capacity, used once by the next new blank disc.
    std::string offerFolder_, offerName_;
    std::int32_t offerCapacity_ = 0;
    BlankChoice lastBlank_;
};

extern TFormMain* FormMain;
