#pragma once
// TFormNetMedia: the window onto the media information folder in use. It lists the
// discs the computers of the network published there (and the media information
// folders linked into it); from it the user hands discs to the disc window, withdraws
// and restores entries, sets an own entry's access limit and password, links further
// folders and moves between them. All it shows comes from the process's catalogue.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <string>
#include <vector>

class RVMediaInfo;
class RVMediaItem;
class RVQuarn;
class RVQuarns;
class TFormMountDisc;

// X(name, text number, parent, custom mode only): text 0 keeps the built caption, and
// makes a separator of an "N" item.
#define MIREL_NETMEDIA_MENU(X)                                                                            \
    X(MenuFile, 774, Root, false) X(MenuFileMake, 775, MenuFile, true) X(MenuFileOpen, 776, MenuFile, true)  \
    X(MenuFileReOpen, 0, MenuFile, true) X(MenuFileDelete, 777, MenuFile, true)                              \
    X(MenuFileRename, 778, MenuFile, true) X(N1, 0, MenuFile, false) X(MenuFileConfig, 779, MenuFile, false) \
    X(MenuFileBefore, 0, MenuFile, true) X(MenuFilePermit, 785, MenuFile, false)                             \
    X(MenuFileShowPassword, 786, MenuFile, false) X(N2, 0, MenuFile, false)                                  \
    X(MenuFileExit, 788, MenuFile, false)                                                                    \
    X(MenuEdit, 789, Root, false) X(MenuEditUndo, 790, MenuEdit, false) X(N3, 0, MenuEdit, false)            \
    X(MenuEditDelete, 791, MenuEdit, false) X(MenuEditAllSelect, 792, MenuEdit, false)                       \
    X(N4, 0, MenuEdit, false) X(MenuEditMountRack, 798, MenuEdit, false)                                     \
    X(MenuEditAppend, 793, MenuEdit, true)                                                                   \
    X(MenuView, 800, Root, false) X(MenuViewBigIcon, 801, MenuView, false)                                   \
    X(MenuViewSmallIcon, 802, MenuView, false) X(MenuViewList, 803, MenuView, false)                         \
    X(MenuViewReport, 804, MenuView, false) X(N5, 0, MenuView, false)                                        \
    X(MenuViewShowNavi, 805, MenuView, false) X(MenuViewSort, 806, MenuView, true)                           \
    X(MenuViewSortName, 807, MenuViewSort, true) X(MenuViewSortGroup, 808, MenuViewSort, true)               \
    X(MenuViewSortSize, 809, MenuViewSort, true) X(MenuViewSortDate, 810, MenuViewSort, true)                \
    X(N6, 0, MenuViewSort, true) X(MenuViewSortAuto, 811, MenuViewSort, true)                                \
    X(MenuViewAdjust, 812, MenuView, true) X(N7, 0, MenuView, false) X(MenuViewUpdate, 813, MenuView, false) \
    X(MenuViewSimple, 0, MenuView, true)                                                                     \
    X(MenuHelp, 817, Root, false) X(MenuHelpTopic, 818, MenuHelp, false) X(MenuHelpVersion, 0, MenuHelp, false)

#define MIREL_NETMEDIA_POPUP(X) \
    X(pMenuMountRack, 858, Popup, false) X(pMenuConfigItem, 859, Popup, false) X(pMenuUnregist, 860, Popup, false)

class TFormNetMedia : public vcl::TForm {
public:
    enum : int { MinWidth = 440, MinHeight = 240, PathSize = 260, ReloadTicks = 600 };

    // Made hidden with the disc window; owner is that window.
    explicit TFormNetMedia(vcl::TForm* owner);
    ~TFormNetMedia() override;

    // Shows the hidden window, asking for a folder first when none is set.
    void Open();
    // Loads the catalogue of a folder (empty: the current one), with status texts.
    bool LoadMediaInfo(const std::string& path = {});
    // Refills the list from the catalogue.
    void UpdateDisc();
    // From the menu item: re-checks the mounted discs; from anyone else: reloads.
    void MenuViewUpdateClick(vcl::TObject* sender);
    // Publishing from the disc window, and its way back; both refill the window.
    RVMediaItem* PublishDisc(RVQuarn& disc);
    bool UnpublishDisc(RVQuarn& disc);
    bool ShareMediaInfoFolder(RVMediaInfo& catalogue);
    // The process-wide command flag; with a sender this window and the disc window
    // are disabled while it is held.
    bool SetBusy(bool busy, vcl::TObject* sender);
    bool IsOwnFolder() const;
    void EnableCommands(bool on);
    void SortItems();
    void RecheckMountedDiscs();
    bool HasOwnSelection();
    // Paths dropped from the desktop: media information folders are linked.
    void WMDropFiles(const std::vector<std::string>& paths);
    // The entry behind a row.
    RVMediaItem* ItemOf(vcl::TListItem* item) const;
    RVMediaInfo* Catalogue() const;
    // A media information folder chosen in the network's folder browser, starting at
    // the catalogue's; false when the user cancels.
    bool BrowseMediaInfoFolder(const RVMediaInfo& catalogue, std::string& chosen);

    // --- Commands (netmedia_commands) --------------------------------------------
    void MenuFileConfigClick(vcl::TObject* sender);
    void MenuFileOpenClick(vcl::TObject* sender);
    void MenuFileBeforeClick(vcl::TObject* sender);
    void MenuFilePermitClick(vcl::TObject* sender);
    void MenuFileShowPasswordClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void MenuEditUndoClick(vcl::TObject* sender);
    void MenuEditDeleteClick(vcl::TObject* sender);
    void MenuEditAllSelectClick(vcl::TObject* sender);
    void MenuEditMountRackClick(vcl::TObject* sender);
    void MenuEditAppendClick(vcl::TObject* sender);
    void MenuViewShowNaviClick(vcl::TObject* sender);
    void MenuViewSimpleClick(vcl::TObject* sender);
    void MenuViewSortAutoClick(vcl::TObject* sender);
    void MenuHelpVersionClick(vcl::TObject* sender);
    void ListViewMediaItemDblClick(vcl::TObject* sender);
    void ListViewMediaItemDragDrop(vcl::TObject* source, vcl::TListItem* target);
    void FormKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void ListViewMediaItemKeyDown(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void TimerTimer(vcl::TObject* sender);

    // --- Menu states as a menu opens (netmedia_commands) --------------------------
    void MenuFileClick(vcl::TObject* sender);
    void MenuEditClick(vcl::TObject* sender);
    void MenuViewClick(vcl::TObject* sender);

    vcl::TPanel* PanelTop;
    vcl::TListView* ListViewMediaItem;
    vcl::TImageList* ImageListNetItemL;
    vcl::TImageList* ImageListNetItem;
    vcl::TStatusBar* NaviBar;
    vcl::TStatusBar* StatusBar;
    vcl::TTimer* Timer;
    vcl::TMainMenu* MainMenu;
    vcl::TPopupMenu* PopupMenu;
#define MIREL_DECLARE_NETMEDIA_ITEM(name, text, parent, custom) vcl::TMenuItem* name = nullptr;
    MIREL_NETMEDIA_MENU(MIREL_DECLARE_NETMEDIA_ITEM)
    MIREL_NETMEDIA_POPUP(MIREL_DECLARE_NETMEDIA_ITEM)
#undef MIREL_DECLARE_NETMEDIA_ITEM

    // The folders File > Before goes back to, the last on top.
    std::vector<std::string> History;
    int SortMode = 0;   // 0 name, 1 group (kind), 2 size, 3 date
    bool Loaded = false;
    // Withdrawals that Edit > Undo can take back: the mark of the last group.
    int UndoLevel = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void ConnectHandlers();
    void FormCreate();
    void FormDestroy();
    void FormHide(vcl::TObject* sender);
    void SetViewStyle(vcl::TViewStyle style);
    void SortBy(int mode);
    void FillItem(vcl::TListItem* row, RVMediaItem& item);
    int AddItemIcon(RVMediaItem& item);
    void ReportError();
    void ShowStatus(const std::string& text);
    // Loads a folder and refills the list; the folder left is pushed on History.
    bool GoTo(const std::string& folder, bool remember);
    void MoveMediaItem(RVMediaItem* moved, RVMediaItem* target);
    std::vector<RVMediaItem*> SelectedItems() const;
    TFormMountDisc* DiscWindow() const;
    RVQuarns* Discs() const;
    bool ListHasFocus() const;

    int ticks_ = 0;
    // The disc window is busy with this window's own opening: its state is not copied.
    bool opening_ = false;
};

extern TFormNetMedia* FormNetMedia;
