#pragma once
// TFormMain: the simple writer's one window. One list of data items (files and
// folders) or audio items (wave files and CD audio tracks) becomes a project file, a
// virtual disc or a written disc; the drive timer watches the disc in the recorder.
#include "forms/formdummy.h"
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "disc/isodir.h"
#include "platform/vcl/vcl.h"
#include "rvl/rvpath.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class RVDrive;
namespace vcl {
class TDropFiles;
}

enum : int { PROJECT_NONE = 0, PROJECT_AUDIO = 1, PROJECT_DATA = 2 };

// Messages of the main window: a second start without and with files, the tray icon.
enum : platform::UINT { WM_LURVEN_TRAYICON = 0xD8A };

class TFormMain : public vcl::TForm, public TSuiteMessageHandler {
public:
    explicit TFormMain(const std::vector<std::string>& args = {});
    ~TFormMain() override;

    // The busy flag: take (true) or give back (false). A call without an owner
    // changes nothing and answers true, for a handler another handler runs.
    bool LockBusy(bool take, vcl::TObject* owner);
    void ShowMain(bool show);
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void OnShowRequest();
    void OnOpenRequest(platform::LPARAM atom);
    // The session ends or another program asks the writer to end.
    void OnQueryEndSession();
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    // The end of a write or a make run; false when none ran.
    bool EndWrite(bool success);
    bool EndMakeMirel(bool success);

    // The drive.
    void TimerTimer(vcl::TObject* sender);
    // One look at the disc in the current drive (the timer's pass without its guard).
    void PollDrive();
    void UpdateStatus();
    bool CanWrite();
    void ReadDiscRoots();
    bool FindOnDisc(const char* path);
    // The name as the recorder's disc has it of the root item named like the path's
    // last part; empty when there is none.
    std::string NameOnDisc(const char* path);
    void MenuSpecialSelectDriveClick(vcl::TObject* sender);
    void MenuSpecialBlankDiscClick(vcl::TObject* sender);
    // A drive the program does not poll: a drive of the adapter that is not its recorder.
    static bool IsPassiveDrive(RVDrive* drive);
    // The smallest size the user may drag the window to on a screen of this size: a
    // quarter of a large screen, 400 x 160 on a small one.
    static QSize MinTrackSize(const QSize& screen);

    // The list.
    bool SetProjectMode(int mode);
    void RefreshList();
    void ListViewChange();
    bool ClearProject();
    bool HasDataItemNamed(const char* path);
    void OnDropFiles(const std::vector<std::string>& paths);
    void RadioButtonDataClick(vcl::TObject* sender);
    void RadioButtonAudioClick(vcl::TObject* sender);
    void MenuEditClick(vcl::TObject* sender);
    void MenuEditUpClick(vcl::TObject* sender);
    void MenuEditDownClick(vcl::TObject* sender);
    void MenuEditDeleteClick(vcl::TObject* sender);
    void MenuEditDeleteAllClick(vcl::TObject* sender);
    void ListViewKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    // Moves the first selected item to the target row (dragging inside the list).
    void ListViewDragOver(vcl::TObject* source, bool& accept);
    void ListViewDragDrop(int targetRow);

    // The project file.
    bool LoadProject(std::string path);
    bool SaveProject(std::string path);
    void MenuFileClick(vcl::TObject* sender);
    void MenuFileNewClick(vcl::TObject* sender);
    void MenuFileOpenClick(vcl::TObject* sender);
    void MenuFileSaveClick(vcl::TObject* sender);
    void MenuFileSaveAsClick(vcl::TObject* sender);
    // Asks what to do with a changed project before New or Open; false on Cancel.
    bool AskAboutChanges();

    // Virtual discs and writing.
    void MenuSpecialClick(vcl::TObject* sender);
    void MenuSpecialMakeMirelClick(vcl::TObject* sender);
    bool ConfirmMakeMirel();
    bool StartMakeMirel();
    void MenuSpecialWriteDiscClick(vcl::TObject* sender);
    bool ConfirmWrite();
    bool StartWrite();
    // Blocks the audio tracks take on the disc, gaps and run-outs included.
    int AudioBlocksNeeded();

    vcl::TMainMenu* MainMenu = nullptr;
    vcl::TMenuItem *MenuFile = nullptr, *MenuFileNew = nullptr, *MenuFileOpen = nullptr, *MenuFileSave = nullptr,
                   *MenuFileSaveAs = nullptr, *MenuFileExit = nullptr;
    vcl::TMenuItem *MenuEdit = nullptr, *MenuEditUp = nullptr, *MenuEditDown = nullptr, *MenuEditDelete = nullptr,
                   *MenuEditDeleteAll = nullptr;
    vcl::TMenuItem *MenuView = nullptr, *MenuViewIcon = nullptr, *MenuViewSmallIcon = nullptr,
                   *MenuViewList = nullptr, *MenuViewReport = nullptr, *MenuViewShowNavi = nullptr;
    vcl::TMenuItem *MenuSpecial = nullptr, *MenuSpecialMakeMirel = nullptr, *MenuSpecialWriteDisc = nullptr,
                   *MenuSpecialSelectDrive = nullptr, *MenuSpecialBlankDisc = nullptr;
    vcl::TMenuItem *MenuHelp = nullptr, *MenuHelpTopic = nullptr, *MenuHelpVersion = nullptr;
    vcl::TRadioButton* RadioButtonData = nullptr;
    vcl::TRadioButton* RadioButtonAudio = nullptr;
    vcl::TPanel* PanelDataSize = nullptr;
    vcl::TListView* ListView = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;
    std::array<vcl::TLabel*, 3> StatusPanels{};
    vcl::TStatusBar* NaviBar = nullptr;
    vcl::TTimer* Timer = nullptr;

    // State.
    int RecorderCount = 0;
    bool Modified = false;
    bool DiscBlank = false;
    bool UnderrunProtection = false;
    bool Shown = false;
    bool Writing = false;
    bool Making = false;
    bool Blanking = false;
    bool Closing = false;
    int ProjectMode = PROJECT_NONE;
    int ProjectBlocks = 0;
    int DiscCapacity = 0;
    int DiscFree = 0;
    RVPath ProjectPath;
    DITEMS DataItems;
    AITEMS AudioItems;
    CDDIRS IsoRoot;
    CDDIRS JolietRoot;

private:
    void CreateControls();
    void CreateMenus();
    void MenuViewStyleClick(vcl::TMenuItem* item, vcl::TViewStyle style);
    void MenuViewShowNaviClick(vcl::TObject* sender);
    void MenuHelpVersionClick(vcl::TObject* sender);
    void SetTrayIcon(bool hidden);
    void EndOperation(bool success);
    void ShowSizePanel();
    int DateColumnWidth() const;
    std::string RowText(int column, int index);
    void FillRow(vcl::TListItem* row, int index);
    void MoveSelected(int step);
    void ReadDefaultDrive();

    std::atomic<int> busy_{1};
    vcl::TDropFiles* drop_ = nullptr;
    vcl::TTrayIcon* tray_ = nullptr;
    bool settingMode_ = false;   // a kind button checked by SetProjectMode clicks back into it
};

extern TFormMain* FormMain;
// Process-wide: "-OnMirel" was given; the disc manager is shown again at the end.
extern bool StartedFromMirel;
