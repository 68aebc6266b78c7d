#pragma once
// TFormMountDisc: the disc window. On the left the virtual drives with the disc each
// holds, on the right the rack of known discs, a tool bar above, the navigation and
// status bars below, the main menu and the pop-up menus. The lists show the main
// form's drive list and rack; the operations on them go through the main form's one
// road of a mount.
#include "mirel/mountmenu.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <string>
#include <vector>

class RVQuarn;
class RVQuarnd;
class RVMediaItem;

class TFormMountDisc : public vcl::TForm {
public:
    enum : int { RackLimit = 256 };

    explicit TFormMountDisc(vcl::TForm* owner);
    ~TFormMountDisc() override;

    // The first showing of the primary window.
    void Open(bool showLauncher);
    // Refills both lists, rewrites the status file and drops unused shortcut icons,
    // with text in the status window meanwhile when given.
    void Refresh(const char* text);
    void UpdateDrive();
    // Refills the disc list (null) or the entry of one disc.
    void UpdateDisc(RVQuarn* disc);
    void EnableControls(bool enable);
    // The frame of every command: false (after a beep) while another one runs.
    bool SetBusy(bool busy, vcl::TObject* sender);
    void ShowStatus(const std::string& text);
    void ShowNavi(const std::string& text);
    RVQuarn* RecordOfItem(vcl::TListItem* item);
    RVQuarn* DiscOfItem(vcl::TListItem* item);
    RVQuarnd* DriveOfItem(vcl::TListItem* item);
    void MenuViewUpdateClick(vcl::TObject* sender);
    static TFormMountDisc* Primary();

    // --- The rack and the drives (mountdisc_ops) --------------------------------
    // Puts the disc folder on the rack; true when it is there afterwards as a new entry.
    bool AddFolder(const std::string& path);
    // A disc folder named by a new-disc notice.
    bool OpenFile(const std::string& path, bool noQuestion);
    // Names dropped from the desktop's file manager; with Shift a file stands for its
    // folder and any folder holding a disc is taken.
    void WMDropFiles(const std::vector<std::string>& names, bool shift);
    void MenuOperationMountClick(vcl::TObject* sender);
    // Mount, then auto-play the disc (a disc already in a drive is only auto-played).
    void MenuOperationStartClick(vcl::TObject* sender);
    // Starts the first disc of the list that lives at path; false when there is none.
    bool StartDiscAt(const std::string& path);
    // Selects the rack's disc at the path; false when the rack has none there.
    bool SelectDiscAt(const std::string& path);
    // The discs' files deleted, with their questions (delete) or after one (delete all).
    void MenuFileDeleteClick(vcl::TObject* sender);
    void MenuFileDeleteAllClick(vcl::TObject* sender);
    // Why the disc could not be mounted, in a box.
    void ShowDiscError(RVQuarn* disc);
    bool IsPublished(RVQuarn* disc);
    // A published disc of another computer, dragged from the network media window,
    // put on the rack; true when added.
    bool AddMediaItem(RVMediaItem& item);
    // Publishes the selected discs, and shows the network media window.
    void MenuOperationRegistMifClick(vcl::TObject* sender);
    void MenuOperationOpenMifClick(vcl::TObject* sender);
    // After a mount or eject of a published disc: the window's counts change.
    void UpdateNetMedia(bool published);
    bool WithdrawAll(RVQuarn* disc);
    // Puts every disc folder of a chosen tree on the rack.
    void MenuSpecialSerchMirelClick(vcl::TObject* sender);
    void MenuOperationChengIconClick(vcl::TObject* sender);
    void SearchFolder(const std::string& folder);
    void MenuOperationEjectClick(vcl::TObject* sender) { EjectDrives(false, sender); }
    void MenuOperationEjectAllClick(vcl::TObject* sender) { EjectDrives(true, sender); }
    void MenuEditMountRackClick(vcl::TObject* sender);
    void MenuEditUnmountRackClick(vcl::TObject* sender);
    void MenuEditUndoClick(vcl::TObject* sender);
    void MenuEditUpClick(vcl::TObject*) { MoveSelected(-1); }
    void MenuEditDownClick(vcl::TObject*) { MoveSelected(1); }
    void MenuFileRenameClick(vcl::TObject* sender);
    void ListViewDiscEditing(vcl::TObject* sender, vcl::TListItem* item, bool& allowEdit);
    void ListViewDiscEdited(vcl::TObject* sender, vcl::TListItem* item, std::string& text);
    // Drops of the selected item of source on an item of the drive list or the rack.
    void ListViewDriveDragDrop(vcl::TListView* source, vcl::TListItem* target);
    void ListViewDiscDragDrop(vcl::TListView* source, vcl::TListItem* target);
    void MenuEditAllSelectClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void MenuFileExitApplicationClick(vcl::TObject* sender);

    // --- Starting the other programs (mountdisc_programs) ------------------------
    void MenuSpecialOstrelClick(vcl::TObject* sender);
    void MenuSpecialDiscCopierClick(vcl::TObject* sender);
    void MenuSpecialLurvenClick(vcl::TObject* sender);
    void MenuSpecialPellixXferClick(vcl::TObject* sender);
    // The top menu over this window, and the magazine player.
    void MenuFileWellComeClick(vcl::TObject* sender);
    void MenuEditMagazineClick(vcl::TObject* sender);

    // --- Dialogs, settings and discs made or taken in (mountdisc_dialogs) --------
    void MenuOperationMakeBlankClick(vcl::TObject* sender);
    void MenuViewShowPropertiesClick(vcl::TObject* sender);
    // The first media information folder the focused list's disc is published in.
    void MenuViewShowMediaInfoPathClick(vcl::TObject* sender);
    // The selected drive's disc auto-played with the verb ("open", "play").
    void AutoPlaySelected(const char* verb);
    void MenuFileCopyDiscClick(vcl::TObject* sender);
    void MenuOperationMakeIsoClick(vcl::TObject* sender);
    void MenuOperationImportDiscClick(vcl::TObject* sender);
    void MenuOperationExportDiscClick(vcl::TObject* sender);
    void MenuOperationMakeShortcutClick(vcl::TObject* sender);
    void MenuHelpVersionClick(vcl::TObject* sender);
    void MenuSpecialConfigClick(vcl::TObject* sender);
    void MenuSpecialCopyClick(vcl::TObject* sender);
    void MenuSpecialBuildClick(vcl::TObject* sender);
    void MenuSpecialOpenWebClick(vcl::TObject* sender);
    // The identity the first virtual drive answers with: 0 its own, 1 and 2 emulated.
    void SetEmulation(int mode);

    // --- Keys, mouse and the splitter (mountdisc_keys) ---------------------------
    void FormKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void ListViewDiscKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void ListViewDriveKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void ListViewDriveMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
    void ListViewDiscMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);

    // --- Enabling when a menu opens (mountdisc_enabling) -------------------------
    void MenuFileClick(vcl::TObject* sender);
    void MenuEditClick(vcl::TObject* sender);
    void MenuViewClick(vcl::TObject* sender);
    void MenuOperationClick(vcl::TObject* sender);
    void MenuSpecialClick(vcl::TObject* sender);
    void PopupMenuLeftPopup(vcl::TObject* sender);
    void PopupMenuRightPopup(vcl::TObject* sender);
    void PopupMenuToolsPopup(vcl::TObject* sender);

    vcl::TToolBar* ToolBar;
#define MIREL_DECLARE_BUTTON(name, glyph, caption, hint) vcl::TSpeedButton* name;
    MIREL_MOUNT_BUTTONS(MIREL_DECLARE_BUTTON)
#undef MIREL_DECLARE_BUTTON
    vcl::TPanel* PanelMain;
    vcl::TPanel* PanelDrive;
    vcl::TPanel* PanelDriveTitle;
    vcl::TListView* ListViewDrive;
    vcl::TPanel* PanelSplitter;
    vcl::TPanel* PanelRack;
    vcl::TPanel* PanelRackTitle;
    vcl::TListView* ListViewDisc;
    vcl::TPanel* PanelNavi;
    vcl::TStatusBar* StatusBar;
    vcl::TImageList* ImageListDrive;
    vcl::TImageList* ImageListLarge;
    vcl::TImageList* ImageListSmall;
    vcl::TTimer* Timer;
    vcl::TMainMenu* MainMenu;
#define MIREL_DECLARE_ITEM(name, text, parent) vcl::TMenuItem* name = nullptr;
    MIREL_MOUNT_MENU(MIREL_DECLARE_ITEM)
    MIREL_MOUNT_POPUP_ITEMS(MIREL_DECLARE_ITEM)
#undef MIREL_DECLARE_ITEM
#define MIREL_DECLARE_POPUP(name) vcl::TPopupMenu* name = nullptr;
    MIREL_MOUNT_POPUPS(MIREL_DECLARE_POPUP)
#undef MIREL_DECLARE_POPUP

    // The folder the rack browser starts in.
    std::string RackFolder;
    int SortMode = 0;
    int LaunchCode = 0;
    // Removals undo can take back (custom mode marks removed discs with it).
    int UndoLevel = 0;

private:
    bool splitterHeld_ = false;
    // Whether the network media window showed when this window hid.
    bool netMediaShown_ = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The splitter between the panes follows the mouse while pressed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildControls();
    void BuildMenus();
    void SetTexts();
    void ConnectHandlers();
    int SetItemIcon(vcl::TListView* view, int index, RVQuarn* disc);
    void FillDiscItem(vcl::TListItem* item, RVQuarn* disc);
    void SetViewStyle(vcl::TViewStyle style);
    void MenuViewShowToolBarClick(vcl::TObject* sender);
    void MenuViewShowStatusClick(vcl::TObject* sender);
    void MenuViewShowNaviClick(vcl::TObject* sender);
    void ConnectKeysAndMouse();
    void ConnectDialogCommands();
    void MountSelected(vcl::TObject* sender, bool start);
    bool SplitterEvent(QEvent* event);
    vcl::TListView* FocusedList() const;
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void TimerTimer(vcl::TObject* sender);
    bool MountInto(RVQuarn* disc, RVQuarnd* drive);
    void EjectDrives(bool all, vcl::TObject* sender);
    // The drives Eject takes a disc out of, chosen in the list given (null: whichever
    // has the focus); every menu offers Eject by it.
    std::vector<RVQuarnd*> EjectTargets(vcl::TListView* list);
    void DeleteSelected(bool interactive);
    // The window hides while ostrel starts, and shows again when it did not.
    void StartWriterHidden(const std::string& argument);
    // ostrel's argument in custom mode, from the selected drive's disc or the selected
    // disc; false after a box that refused the drive's disc.
    bool OstrelArgument(std::string& argument);
    void MoveSelected(int step);
};

extern TFormMountDisc* FormMountDisc;
