#pragma once
// TFormMain: the writer's main window. It shows one project at a time; the project's
// kind decides its panels and its one controller, to which every command, list event
// and drive event is forwarded by a switch on the kind.
#include "forms/formdummy.h"
#include "ostrel/mainmenu.h"
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;
namespace vcl { class TDropFiles; }
class TUnitData;
class TUnitAudio;
class TUnitExtraMix;
class TUnitCopy;
class RVDrive;

enum : std::int32_t {
    KIND_AUDIO = 1,
    KIND_DATA = 2,
    KIND_MIXED = 0x13,
    KIND_EXTRA = 0x23,
    KIND_COPY = 0x10000000,
};

// The program's controllers; null when the current kind has none. The mixed-mode
// controller's halves are also reachable through the data and audio pointers.
extern TUnitData* UnitData;
extern TUnitAudio* UnitAudio;
extern TUnitExtraMix* UnitExtraMix;
extern TUnitCopy* UnitCopy;

class TFormMain : public TForm, public TSuiteMessageHandler {
public:
    explicit TFormMain(QWidget* owner = nullptr);
    ~TFormMain() override;

    // Project kinds and controls.
    void SetProjectKind(std::int32_t kind);
    void LayoutToolBar(std::int32_t kind);
    void UpdateControls(bool enabled);
    void UpdateEditMenus(bool enabled);
    bool ClaimOperation(bool claim);
    bool OperationGuard(bool begin, TObject* sender);
    void EnableClose(bool enabled);
    int RequiredBlocks();
    void UpdateCaption(std::int32_t kind);
    void ShowFileSystem();
    void SetDiscStateText(const std::string& text);
    std::string DiscStatusText();
    bool ProjectEmpty() const;
    bool DiscTooSmall();
    void SetFileSystemText(const std::string& text);
    void SetCaptions();
    // The copy window's fixed size, or the sizes of the other kinds (WM_GETMINMAXINFO).
    QSize MinTrackSize() const;
    QSize MaxTrackSize() const;

    // Project files.
    bool OpenProject(const char* path);
    bool QuerySaveProject();
    // The controller of the current kind loads or saves the file.
    bool LoadProjectFile(const char* path);
    bool SaveProjectFile(const char* path);
    void ProjectOpened();

    // Signalling and maintenance.
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void OnSuiteMessage(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnOpenFileMessage(platform::LPARAM lParam);
    void HideAllForms();
    void ShowAllForms();
    bool EnableMainte(bool allow);
    // A drag from the control holds the maintenance timer while it lasts.
    void HoldMainteWhileDragging(vcl::TDragEvents& control);
    void TimerMainteTimer(TObject* sender);
    int GetFreeBlocks();
    void ResetDriveState();
    // True when the recorder holds another disc than the one taken: its state is reset.
    bool FollowMediaChange();
    // The disc panel and the status line, both from the disc state.
    void ShowDiscState();
    void ShowDiscPanel();
    void ShowDiscStatus();
    void ShowStatusTemporarily(const std::string& text);
    void SetStatusText(const std::string& text);

    // The recorder boxes and the change of recorder (formmain_drives).
    void FillDriveLists();
    bool ShowCurrentDrive(RVDrive* drive);
    RVDrive* DriveOfControl(TComboBox* box);
    bool ChangeDrive(RVDrive* drive);
    void ComboBoxMainDriveChange(TObject* sender);
    // A box's choice, with Ctrl held or not.
    void ChooseDriveFromBox(TComboBox* box, bool ctrl);
    void MenuDriveInformationClick(TObject* sender);

    // Life (start-up, closing, the end).
    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormClose(TObject* sender, TCloseAction& action);
    void OnQueryEndSession();
    void FormDestroy(TObject* sender);

    // Commands.
    void MenuFileClick(TObject* sender);
    void MenuFileNewClick(TObject* sender);
    void MenuFileOpenClick(TObject* sender);
    void MenuLoadProjectClick(TObject* sender);
    void MenuFileSaveClick(TObject* sender);
    void MenuFileSaveAsClick(TObject* sender);
    void MenuFileExitClick(TObject* sender);
    void MenuFileCopierClick(TObject* sender);
    void MenuFileHalverdClick(TObject* sender);
    void MenuFileShowNaviClick(TObject* sender);
    void MenuFileShowToolBarClick(TObject* sender);
    void MenuConfigCustomClick(TObject* sender);
    void MenuDoorActionClick(TObject* sender);
    void MenuLoadMirelClick(TObject* sender);
    void MenuLoadSrcMirelClick(TObject* sender);
    void MenuVersionInfoClick(TObject* sender);
    void MenuSpeDebugClick(TObject* sender);
    void MenuSelectDriveClick(TObject* sender);
    void MenuRegistDriveClick(TObject* sender);
    void MenuRepairDiscClick(TObject* sender);
    void FormResize();
    // The disc tools: closing a session, erasing, ... (formmain_tools).
    void BindTools();
    void MenuCloseSessionClick(TObject* sender);
    void MenuBlankDiscClick(TObject* sender);
    void MenuReadTrackClick(TObject* sender);
    void MenuBlockViewerClick(TObject* sender);
    // The disc and the temporary folder a write needs; false after saying which is missing.
    bool CanStartWrite();
    // Whose list a command of the item lists is for: the project's own list, or in a
    // project of both parts the focused one.
    bool DataListInUse();
    bool AudioListInUse();
    // Files dropped from the desktop at a point of the window: on the list under the
    // point (in a project of both parts, by the point against PanelSplitH), at the
    // row under it, else at the list's end.
    void DropFiles(const std::vector<std::string>& paths, QPoint at);
    void MenuImportTrackClick(TObject* sender);
    void MenuDiscInformationClick(TObject* sender);
    void MenuMakeWaveFileClick(TObject* sender);
    // Writing and the window's other commands (formmain_commands).
    void MenuWriteDiscClick(TObject* sender);
    // The write settings dialog's test write: the controller's result, 0 when refused.
    int TestWrite();
    bool CheckCdText();
    void MenuRefreshClick(TObject* sender);
    void MenuEditDeleteAllClick(TObject* sender);
    void MenuConfigDefaultClick(TObject* sender);
    void MenuEditClick(TObject* sender);
    void MenuOperationClick(TObject* sender);
    void MenuEditSelectAllClick(TObject* sender);
    void MenuOpeOpenItemClick(TObject* sender);
    void MenuTrackCopyToFileClick(TObject* sender);
    void MenuFileLoadCdTextClick(TObject* sender);
    void MenuFileSaveCdTextClick(TObject* sender);
    void MenuFileSelectImageClick(TObject* sender);
    // The window's file dialogs, remembered while they run.
    bool ExecuteOpenDialog(TOpenDialog& dialog);
    bool ExecuteSaveDialog(TSaveDialog& dialog);
    bool ExecuteFontDialog(TFontDialog& dialog);
    void MenuFontSelectClick(TObject* sender);
    // The recent projects without gaps (and without those whose file is gone, when
    // asked); the number left.
    int CompactRecentProjects(bool dropMissing);
    // The disc analysis into the log (also printed, or with every dump).
    void MenuGetDiscInfoClick(TObject* sender);
    // The session chooser's answer for value (a session, or 0x7FFFFFFF the last).
    int SelectTrack(int value);

    // Controls.
    TPanel* PanelToolBar;
#define OSTREL_DECLARE_BUTTON(name, text, hint, glyph) TSpeedButton* name = nullptr;
    OSTREL_SPEED_BUTTONS(OSTREL_DECLARE_BUTTON)
#undef OSTREL_DECLARE_BUTTON
    TLabel* LabelDebug;
    TImage* ImageProcess;
    QWidget* Carrier;
    TPanel* PanelData;
    TComboBox* DriveComboBox;
    TTreeView* DirectoryListBox;
    TPanel* PanelDataSplit;
    TListView* ListViewItems;
    TLabel* LabelTotalSize;
    TLabel* LabelTotalDirs;
    TLabel* LabelTotalFiles;
    TPanel* PanelAudio;
    TComboBox* ComboBoxDrive;
    TListView* ListViewSrcTracks;
    TPanel* PanelAudioSplit;
    TListView* ListViewTracks;
    TLabel* LabelTotalTracks;
    TLabel* LabelTotalTimes;
    TLabel* LabelPlayTimes;
    TPanel* PanelSplitH;
    TPanel* PanelCopy;
    TGroupBox* GroupBoxSrc;
    TLabel* LabelSrcDrive;
    TComboBox* ComboBoxSrcDrive;
    TLabel* LabelSrcInfo;
    TPanel* PanelSrcVolume;
    TPanel* PanelSrcFormat;
    // The source disc's picture: its own icon, or one for its kind.
    TImage* ImageSrcDisc;
    TLabel* LabelSrcData;
    TLabel* LabelSrcData2;
    TLabel* LabelSrcData3;
    TLabel* LabelSrcAudio;
    TLabel* LabelSrcAudio2;
    TLabel* LabelSrcAudio3;
    TLabel* LabelSrcTotal;
    TLabel* LabelSrcTotal2;
    TLabel* LabelSrcTotal3;
    TGroupBox* GroupBoxDst;
    TLabel* LabelDstDrive;
    TComboBox* ComboBoxDstDrive;
    TLabel* LabelDstStatus;
    TPanel* PanelDstStatus;
    TPanel* PanelStatus;
    TComboBox* ComboBoxMainDrive;
    TImage* ImageMainDrive;
    TPanel* PanelDiscState;
    TPanel* PanelFileSystem;
    TStatusBar* StatusBar;
    TTimer* TimerMainte;
    TMainMenu* MainMenu;
#define OSTREL_DECLARE_ITEM(name, text, parent) TMenuItem* name = nullptr;
    OSTREL_MAIN_MENU(OSTREL_DECLARE_ITEM)
    OSTREL_POPUP_ITEMS(OSTREL_DECLARE_ITEM)
#undef OSTREL_DECLARE_ITEM
#define OSTREL_DECLARE_POPUP(name) TPopupMenu* name = nullptr;
    OSTREL_POPUP_MENUS(OSTREL_DECLARE_POPUP)
#undef OSTREL_DECLARE_POPUP

    // Fields.
    std::uint32_t BusyInstances = 0;
    std::uint32_t LiveInstances = 0;
    int RememberedHeight = 0;
    int RememberedWidth = 0;
    std::string PendingStatusText;
    std::int64_t StatusHoldTime = 0;
    std::int64_t StartTime = 0;
    std::uint8_t LastDriveState = 0;
    // What the disc in the recorder answered when it was taken (its disc information),
    // so that a disc swapped between two looks is seen as another disc.
    std::string SeenDiscIdentity;
    bool DamagedDisc = false;
    bool BlankDisc = false;
    // The disc just put in is being read (its free space, its sessions), or is to be
    // looked at again (after a write, an erase, a change of kind) at the next look.
    bool ReadingDisc = false;
    bool DiscUnread = false;
    // The recorder has a disc that is not ready yet.
    bool DiscNotReady = false;
    int FreeBlocks = -1;
    // The disc has no room for another session: it is offered no project.
    bool FullDisc = false;
    // The disc is closed with room left: it takes no further session, though a project
    // may still offer to open a virtual disc again.
    bool ClosedDisc = false;
    bool OverburnAccepted = false;
    vcl::TDropFiles* Drops = nullptr;
    TObject* RunningDialog = nullptr;
    // Beeps of refused commands, counted for tests.
    int Beeps = 0;
    // The source drive box lists the drive letters the system has now.
    void FillDriveBox();
    // The source drive box's text for a drive, the drive of such a text, and the
    // drive of a folder shown in the box.
    static std::string DriveBoxText(char letter);
    static char DriveBoxLetter(const std::string& text);
    void ShowSourceDrive(const std::string& folder);

private:
    void BuildControls();
    void BuildToolBar(QVBoxLayout* frame);
    void BuildDataPanel();
    void BuildAudioPanel();
    void BuildCopyPanel();
    void BuildStatusPanel(QVBoxLayout* frame);
    void BuildMenus();
    void BindHandlers();
    void BindDataHandlers();
    void BindAudioHandlers();
    void BindDrives();
    void BindWriteCommands();
    void BindCommands();
    void PopupAtButton(TPopupMenu* menu, TSpeedButton* button);
    void StackPanels(std::int32_t kind);
    void DestroyControllers();
    void CreateController(std::int32_t kind);
    void Beep();

    QVBoxLayout* carrierLayout_ = nullptr;
    bool created_ = false;
    bool ending_ = false;   // the session ends: the window closes unasked
};

extern TFormMain* FormMain;

// What a drive answers now about its disc, past every cache: its disc information
// (recordable discs) and its TOC (every disc); empty when it answers neither.
std::string DiscIdentity(RVDrive& drive);

// The program's start tick, kept by the entry function (RVElapsedTicks counts from it).
// The hold count of the maintenance timer: held until the window's first show.
extern int MainteHoldCount;
// A scope that holds the maintenance timer while it lives.
class RVAutoDisableMainte {
public:
    RVAutoDisableMainte();
    ~RVAutoDisableMainte();
    RVAutoDisableMainte(const RVAutoDisableMainte&) = delete;
    RVAutoDisableMainte& operator=(const RVAutoDisableMainte&) = delete;
};
