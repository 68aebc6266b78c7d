// TFormMountDisc: construction in the order of its start (texts, stored layout and
// bars), the first opening, showing and hiding, closing and destruction.
#include "mirel/mountdisc.h"
#include "mirel/launchers.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/listviewlayout.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/netmedia.h"
#include "mirel/pictures.h"
#include "mirel/selectdisc.h"
#include "platform/vcl/application.h"
#include "platform/vcl/paths.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "virtual/quarns.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

// The constructor does not set this pointer. The destructor clears it only when it names the
// window being destroyed, so another window's entry survives.
TFormMountDisc* FormMountDisc = nullptr;

namespace {

// The first window built takes this place and keeps it until FormDestroy. Only the primary
// creates, shows, hides and deletes the net media window, and Open does nothing in any other.
TFormMountDisc* primary = nullptr;
// The number of widths also sets the number of columns: BuildControls adds one column for each,
// and SetTexts then takes one line of text 359 for each. A seventh width therefore needs a seventh
// line.
constexpr int kColumnWidths[] = {155, 80, 55, 105, 75, 150};

// The log calls print the value with %d, which needs an int.
int Ticks() { return static_cast<int>(RVElapsedTicks()); }

// The line i of a text split at line feeds.
std::string Line(const char* text, int i)
{
    // Cuts one line off the front for each step of i. For "Name\nSize\nDate" and i = 1 the rest is
    // "Size\nDate", and the part up to the next line feed is "Size". An i past the last line gives
    // an empty string; the last line itself has no line feed, and substr then takes all that is
    // left.
    std::string s = text;
    for (; i > 0; --i) {
        const std::size_t lf = s.find('\n');
        if (lf == std::string::npos) return {};
        s.erase(0, lf + 1);
    }
    return s.substr(0, s.find('\n'));
}

} // namespace

// Null before the first window is built and again after the primary has been destroyed.
TFormMountDisc* TFormMountDisc::Primary() { return primary; }

// The order matters: ConnectHandlers assigns to controls and menu items, so both must exist, and
// FormCreate calls some of the handlers and fills in the texts of everything built before it.
TFormMountDisc::TFormMountDisc(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormMountDisc");
    BuildControls();
    BuildMenus();
    ConnectHandlers();
    FormCreate();
    DoCreate();
}

// FormDestroy reads widths, checks and the list layout, so it has to run in this body, before the
// base class destroys the child controls.
TFormMountDisc::~TFormMountDisc()
{
    DoDestroy();
    FormDestroy();
    if (FormMountDisc == this) FormMountDisc = nullptr;
}

void TFormMountDisc::BuildControls()
{
    ToolBar = new vcl::TToolBar(this, "ToolBar");
    ToolBar->SetShowCaptions(true);
// The button list is expanded twice, here to create the buttons and in SetTexts to give them
// captions, hints and glyphs. A new button belongs in the list, so that both places get it. Only
// the name is used here.
#define MIREL_MAKE_BUTTON(name, glyph, caption, hint) \
    name = new vcl::TSpeedButton(ToolBar, #name);     \
    name->SetFlat(true);                              \
    name->setToolButtonStyle(Qt::ToolButtonTextUnderIcon); \
    ToolBar->addWidget(name);
    MIREL_MOUNT_BUTTONS(MIREL_MAKE_BUTTON)
#undef MIREL_MAKE_BUTTON
    PanelMain = new vcl::TPanel(ClientArea(), "PanelMain");
    PanelDrive = new vcl::TPanel(PanelMain, "PanelDrive");
    PanelDriveTitle = new vcl::TPanel(PanelDrive, "PanelDriveTitle");
    ListViewDrive = new vcl::TListView(PanelDrive, "ListViewDrive");
    PanelSplitter = new vcl::TPanel(PanelMain, "PanelSplitter");
    PanelRack = new vcl::TPanel(PanelMain, "PanelRack");
    PanelRackTitle = new vcl::TPanel(PanelRack, "PanelRackTitle");
    ListViewDisc = new vcl::TListView(PanelRack, "ListViewDisc");
    PanelNavi = new vcl::TPanel(ClientArea(), "PanelNavi");
    PanelNavi->SetBevelOuter(vcl::bvLowered);
    StatusBar = new vcl::TStatusBar(this, "StatusBar");
    ImageListDrive = new vcl::TImageList(this, 16, 16);
    ImageListLarge = new vcl::TImageList(this, 32, 32);
    ImageListSmall = new vcl::TImageList(this, 16, 16);
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(1000);

    // The drive list has a single column without a header, so it reads as a plain list in which
    // whole rows are selected.
    ListViewDrive->SetViewStyle(vcl::vsReport);
    ListViewDrive->SetShowColumnHeaders(false);
    ListViewDrive->SetRowSelect(true);
    ListViewDrive->SetMultiSelect(true);
    ListViewDrive->SetReadOnly(true);
    ListViewDrive->SetSmallImages(ImageListDrive);
    ListViewDrive->Columns().Add();
    ListViewDisc->SetViewStyle(vcl::vsReport);
    ListViewDisc->SetMultiSelect(true);
    ListViewDisc->SetLargeImages(ImageListLarge);
    ListViewDisc->SetSmallImages(ImageListSmall);
    for (int width : kColumnWidths) ListViewDisc->Columns().Add()->SetWidth(width);

    auto* drive = new QVBoxLayout(PanelDrive);
    drive->setContentsMargins(0, 0, 0, 0);
    drive->setSpacing(0);
    drive->addWidget(PanelDriveTitle);
    drive->addWidget(ListViewDrive, 1);
    auto* rack = new QVBoxLayout(PanelRack);
    rack->setContentsMargins(0, 0, 0, 0);
    rack->setSpacing(0);
    rack->addWidget(PanelRackTitle);
    rack->addWidget(ListViewDisc, 1);
    const int line = fontMetrics().height() + 8;
    for (vcl::TPanel* title : {PanelDriveTitle, PanelRackTitle, PanelNavi}) title->setFixedHeight(line);
    // The splitter and the drive panel have no stretch while the rack has 1, so the rack takes up
    // the change when the window is resized. FormCreate fixes the drive panel's width.
    PanelSplitter->setFixedWidth(4);
    auto* main = new QHBoxLayout(PanelMain);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(PanelDrive);
    main->addWidget(PanelSplitter);
    main->addWidget(PanelRack, 1);
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(PanelMain, 1);
    frame->addWidget(PanelNavi);
    setMinimumSize(440, 240);
}

void TFormMountDisc::BuildMenus()
{
    MainMenu = new vcl::TMainMenu(this, "MainMenu");
    vcl::TMenuItem* Root = MainMenu->Items();
// An entry with text number 0 becomes a separator if its name starts with N; otherwise it starts
// with an empty caption. Since each item is added to its parent at once, a parent must stand
// before its children in the list.
#define MIREL_MAKE_ITEM(name, text, parent)                                                 \
    name = new vcl::TMenuItem(this, #name, text == 0 && #name[0] == 'N' ? "-" : ""); \
    parent->Add(name);
    MIREL_MOUNT_MENU(MIREL_MAKE_ITEM)
#define MIREL_MAKE_POPUP(name) name = new vcl::TPopupMenu(this, #name);
    MIREL_MOUNT_POPUPS(MIREL_MAKE_POPUP)
#undef MIREL_MAKE_POPUP
#define MIREL_MAKE_POPUP_ITEM(name, text, parent) \
    name = new vcl::TMenuItem(this, #name);       \
    parent->Items()->Add(name);
    MIREL_MOUNT_POPUP_ITEMS(MIREL_MAKE_POPUP_ITEM)
#undef MIREL_MAKE_POPUP_ITEM
#undef MIREL_MAKE_ITEM
    // Items without a text of their own keep their built captions.
    MenuFileExitApplication->SetCaption("Exit Application");
    // These captions survive SetTexts because its macro skips entries whose text number is 0. An
    // entry with a number would have the caption set here replaced.
    MenuViewShowProperties->SetCaption("Properties");
    MenuViewShowMediaInfoPath->SetCaption(LangText(1577));
    MenuOperationOpen->SetCaption("Open");
    MenuOperationPlay->SetCaption("Play");
    MenuOperationAutoShare->SetCaption("Auto Share");
    MenuOperationChengIcon->SetCaption("Change Icon");
    MenuSpecialEmulation->SetCaption("Emulation");
    MenuSpecialEmulationNone->SetCaption("None");
    MenuSpecialEmulationPlexter->SetCaption("Plextor");
    MenuSpecialEmulationNec->SetCaption("NEC");
    MenuSpecialDebug->SetCaption("Debug");
    pMenuRightMediaInfoPath->SetCaption(LangText(1577));
    // Items that share a group index act as one radio group, in which checking one clears the
    // others.
    for (vcl::TMenuItem* item : {MenuSpecialEmulationNone, MenuSpecialEmulationPlexter, MenuSpecialEmulationNec}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
    }
}

// Needs all buttons, items and columns to exist already. The item macro leaves entries with number
// 0 alone, which keeps the separators and the captions set in BuildMenus.
void TFormMountDisc::SetTexts()
{
    SetCaption(LangText(356));
    PanelDriveTitle->SetCaption(LangText(357));
    PanelRackTitle->SetCaption(LangText(358));
#define MIREL_BUTTON_TEXT(name, glyph, caption, hint) \
    name->SetCaption(LangText(caption));              \
    name->SetHint(LangText(hint));                    \
    name->SetGlyph(LoadResourceIcon(glyph));
    MIREL_MOUNT_BUTTONS(MIREL_BUTTON_TEXT)
#undef MIREL_BUTTON_TEXT
#define MIREL_ITEM_TEXT(name, text, parent) \
    if (text) name->SetCaption(LangText(text));
    MIREL_MOUNT_MENU(MIREL_ITEM_TEXT)
    MIREL_MOUNT_POPUP_ITEMS(MIREL_ITEM_TEXT)
#undef MIREL_ITEM_TEXT
    MenuHelpVersion->SetCaption(LangTextF(460, LangMacro('M')));
    // One string holds all the headings, one to a line: column 0 gets the first line, column 1 the
    // second. If the string has too few lines, the remaining columns get empty headings.
    for (int i = 0; i < ListViewDisc->Columns().Count(); ++i)
        ListViewDisc->Columns()[i]->SetCaption(Line(LangText(359), i));
}

void TFormMountDisc::ConnectHandlers()
{
    MenuViewUpdate->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewUpdateClick);
    // The button passes the menu item as sender, so the handler sees the same sender as when the
    // command is chosen from the menu.
    SpdBtnUpdate->OnClick = [this](vcl::TObject*) { MenuViewUpdateClick(MenuViewUpdate); };
    MenuViewBigIcon->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsIcon); };
    MenuViewSmallIcon->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsSmallIcon); };
    MenuViewList->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsList); };
    MenuViewReport->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsReport); };
    MenuViewShowToolBar->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewShowToolBarClick);
    MenuViewShowStatus->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewShowStatusClick);
    MenuViewShowNavi->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewShowNaviClick);
    MenuFileExit->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileExitClick);
    // If SetBusy refuses, the click is dropped and nothing is released, since the busy state then
    // belongs to another command. On success the same sender must be given back to SetBusy.
    ListViewDrive->OnClick = [this](vcl::TObject* sender) {
        if (SetBusy(true, sender)) {
            EnableControls(true);
            SetBusy(false, sender);
        }
    };
    ListViewDisc->OnClick = [this](vcl::TObject*) { EnableControls(true); };
    ListViewDisc->OnEditing = vcl::Bind(this, &TFormMountDisc::ListViewDiscEditing);
    ListViewDisc->OnEdited = vcl::Bind(this, &TFormMountDisc::ListViewDiscEdited);
    // The main menu item and its popup twin share one handler. The loops below do the same for the
    // other commands, so a new popup entry for an existing command only needs adding to its loop.
    for (vcl::TMenuItem* item : {MenuOperationMount, pMenuRightMount})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationMountClick);
    for (vcl::TMenuItem* item : {MenuOperationEject, pMenuLeftEject, PopupMenuEject0})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationEjectClick);
    for (vcl::TMenuItem* item : {MenuOperationEjectAll, PopupMenuEject1})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationEjectAllClick);
    for (vcl::TMenuItem* item : {MenuEditMountRack, PopupMenuMount0})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditMountRackClick);
    for (vcl::TMenuItem* item : {MenuEditUnmountRack, pMenuRightUnmountRack, PopupMenuMount1})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditUnmountRackClick);
    for (vcl::TMenuItem* item : {MenuFileRename, pMenuRightRename})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileRenameClick);
    SpdBtnRename->OnClick = [this](vcl::TObject*) { MenuFileRenameClick(MenuFileRename); };
    MenuEditUndo->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditUndoClick);
    MenuEditUp->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditUpClick);
    MenuEditDown->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditDownClick);
    // The tool buttons with a menu open it below themselves.
    const std::pair<vcl::TSpeedButton*, vcl::TPopupMenu*> menus[] = {{SpdBtnEject, PopupMenuEject},
        {SpdBtnMount, PopupMenuMount}, {SpdBtnMediaInfo, PopupMenuMediaInfo}, {SpdBtnInternet, PopupMenuInternet}};
    // The lambda copies both pointers because the array and the loop's bindings are gone when a
    // click arrives.
    for (const auto& [button, menu] : menus)
        button->OnClick = [button = button, menu = menu](vcl::TObject*) {
            // Popup takes screen coordinates, so the point is converted first. For a button 50
            // high the menu opens 58 below its top edge and 4 in from its left.
            const QPoint at = button->mapToGlobal(QPoint(4, button->height() + 8));
            menu->Popup(at.x(), at.y());
        };
    MenuEditAllSelect->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditAllSelectClick);
    MenuFileExitApplication->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileExitApplicationClick);
    for (vcl::TMenuItem* item : {MenuFileDelete, pMenuRightDelete, PopupMenuDelete0})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileDeleteClick);
    SpdBtnDelete->OnClick = [this](vcl::TObject* sender) { MenuFileDeleteClick(sender); };
    for (vcl::TMenuItem* item : {MenuFileDeleteAll, PopupMenuDelete1})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileDeleteAllClick);
    MenuSpecialSerchMirel->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialSerchMirelClick);
    for (vcl::TMenuItem* item : {MenuOperationChengIcon, pMenuRightChangeIcon})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationChengIconClick);
    MenuSpecialOstrel->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialOstrelClick);
    SpdBtnWriter->OnClick = [this](vcl::TObject*) { MenuSpecialOstrelClick(MenuSpecialOstrel); };
    for (vcl::TMenuItem* item : {MenuSpecialDiscCopier, pMenuLeftCopier})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialDiscCopierClick);
    MenuSpecialLurven->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialLurvenClick);
    for (vcl::TMenuItem* item : {MenuSpecialPellixXfer, PopupMenuInternet1})
        item->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialPellixXferClick);
    // Each menu offers its commands as it opens.
    MenuFile->OnClick = vcl::Bind(this, &TFormMountDisc::MenuFileClick);
    MenuEdit->OnClick = vcl::Bind(this, &TFormMountDisc::MenuEditClick);
    MenuView->OnClick = vcl::Bind(this, &TFormMountDisc::MenuViewClick);
    MenuOperation->OnClick = vcl::Bind(this, &TFormMountDisc::MenuOperationClick);
    MenuSpecial->OnClick = vcl::Bind(this, &TFormMountDisc::MenuSpecialClick);
    PopupMenuLeft->OnPopup = vcl::Bind(this, &TFormMountDisc::PopupMenuLeftPopup);
    PopupMenuRight->OnPopup = vcl::Bind(this, &TFormMountDisc::PopupMenuRightPopup);
    for (vcl::TPopupMenu* menu : {PopupMenuEject, PopupMenuDelete, PopupMenuMount, PopupMenuMediaInfo, PopupMenuInternet})
        menu->OnPopup = vcl::Bind(this, &TFormMountDisc::PopupMenuToolsPopup);
    const std::pair<vcl::TListView*, vcl::TPopupMenu*> lists[] = {{ListViewDrive, PopupMenuLeft}, {ListViewDisc, PopupMenuRight}};
    for (const auto& [list, menu] : lists) {
        // Qt sends customContextMenuRequested only under this policy. The position comes in the
        // list's own coordinates and is mapped to the screen for Popup.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [list = list, menu = menu](const QPoint& at) {
            const QPoint screen = list->mapToGlobal(at);
            menu->Popup(screen.x(), screen.y());
        });
    }
    ConnectKeysAndMouse();
    ConnectDialogCommands();
    OnShow = vcl::Bind(this, &TFormMountDisc::FormShow);
    OnHide = vcl::Bind(this, &TFormMountDisc::FormHide);
    OnClose = vcl::Bind(this, &TFormMountDisc::FormClose);
    Timer->OnTimer = vcl::Bind(this, &TFormMountDisc::TimerTimer);
}

void TFormMountDisc::FormCreate()
{
    if (TheLog) TheLog->Print("FormMountDisc->FormCreate(); Begin=%d\n", Ticks());
    // The main form may be absent; the window then keeps its own font and icon.
    if (FormMain) {
        setFont(FormMain->font());
        SetIcon(FormMain->windowIcon());
    }
    if (!primary) {
        // Set before the net media window is made. That window is reached afterwards through
        // FormNetMedia, not through a member of this class.
        primary = this;
        // Hidden until opened. A window of its own, not kept above this one; this
        // window deletes it when it goes.
        new TFormNetMedia(nullptr);
        // Keeps the first FormShow from showing the net media window. Later FormHide records here
        // whether it was visible.
        netMediaShown_ = false;
    }
    // The disc window takes the chooser's place.
    if (FormSelectDisc) FormSelectDisc->Close();
    SetKeyPreview(true);
    SetTexts();
    MenuFileExitApplication->SetVisible(DebugMode);
    MenuSpecialDebug->SetVisible(DevelopmentMode);
    const int emulation = ReadSettingInt("EmulationMode", 0);
    // A stored value other than 1 or 2, such as 0 or 7, selects None, so one of the three is
    // checked whatever the setting holds.
    MenuSpecialEmulationNone->SetChecked(emulation != 1 && emulation != 2);
    MenuSpecialEmulationPlexter->SetChecked(emulation == 1);
    MenuSpecialEmulationNec->SetChecked(emulation == 2);
    MenuViewSortAuto->SetChecked(ReadSettingInt("FormMountAutoSortMode", 0) != 0);
    {
        // The block ends the registry object's life as soon as the layout is read. The columns
        // must already exist, as BuildControls has made them.
        RVRegistry2 settings;
        RestoreListViewLayout(settings, ListViewDisc);
    }
    PanelDrive->setFixedWidth(ReadSettingInt("FormMountDiscPanelLeftWidth", 200));
    if (FormMain && FormMain->Discs().Count() > 0) RackFolder = FormMain->Discs().Get(0)->Folder();
    if (!RestoreFormPlacement(this)) {
        // Without a stored placement the window is centred, and the size must be set before the
        // centre is taken. On a free area of 1920 by 1040 at the origin, the centres are (959,
        // 519) and (299, 199), which puts the window at (660, 320).
        resize(600, 400);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Each bar's handler toggles its check: the stored value is applied by checking
    // the opposite first.
    MenuViewShowToolBar->SetChecked(ReadSettingInt("FormMountShowToolBar", 1) == 0);
    // With a stored 1 the check is set to false above, and this call turns it to true and shows
    // the bar. A stored 0 goes the other way. The handler ignores its sender, so null will do.
    MenuViewShowToolBarClick(nullptr);
    MenuViewShowStatus->SetChecked(ReadSettingInt("FormMountShowStatus", 1) == 0);
    MenuViewShowStatusClick(nullptr);
    MenuViewShowNavi->SetChecked(ReadSettingInt("ShowNaviBar", 1) == 0);
    MenuViewShowNaviClick(nullptr);
    ShowNavi(LangText(546));
    // Starts the window in the idle state. The sender must not be null, because SetBusy would then
    // return without enabling anything.
    SetBusy(false, this);
    if (TheFormStack) TheFormStack->Reset();
    Timer->SetEnabled(true);
    if (TheLog) TheLog->Print("FormMountDisc->FormCreate(); End=%d\n", Ticks());
}

void TFormMountDisc::FormDestroy()
{
    if (TheLog) TheLog->Print("FormMountDisc->FormDestroy(); Begin=%d\n", Ticks());
    // Stopped first, so that no tick arrives while the window is being taken down.
    Timer->SetEnabled(false);
    // The top menu belongs over this window and goes with it.
    delete FormTopMenu;
    // Position, layout and widths are read from live controls, so the saving has to come before
    // they are destroyed.
    SaveFormPlacement(this);
    {
        RVRegistry2 settings;
        SaveListViewLayout(settings, ListViewDisc);
    }
    WriteSettingInt("FormMountAutoSortMode", MenuViewSortAuto->Checked() ? 1 : 0);
    WriteSettingInt("FormMountDiscPanelLeftWidth", PanelDrive->width());
    WriteSettingInt("FormMountSortMode", SortMode);
    // Outside CustomMode the stored bar settings stay as they were, and a bar shown or hidden by
    // the user keeps that state only until this window is destroyed.
    if (CustomMode) {
        WriteSettingInt("FormMountShowToolBar", MenuViewShowToolBar->Checked() ? 1 : 0);
        WriteSettingInt("FormMountShowStatus", MenuViewShowStatus->Checked() ? 1 : 0);
        WriteSettingInt("ShowNaviBar", MenuViewShowNavi->Checked() ? 1 : 0);
    }
    if (FormMain) FormMain->EnterTaskTray(false);
    if (TheFormStack) TheFormStack->Reset();
    // A window that is not the primary must leave the net media window alone. Clearing the pointer
    // lets the next window built become the primary and create a new one.
    if (primary == this) {
        delete FormNetMedia;
        primary = nullptr;
    }
    if (TheLog) TheLog->Print("FormMountDisc->FormDestroy(); End=%d\n", Ticks());
}

void TFormMountDisc::Open(bool showLauncher)
{
    if (this != primary) return;
    if (FormMain) FormMain->ShowWindows(true);
    EnableControls(true);
    if (showLauncher) {
        // It shows itself over this window once the window is up.
        if (!FormTopMenu) new TFormTopMenu(FormMain);
        // Leaves before FormNetMediaVisible is read and reset, so a stored request waits for the
        // next opening without the launcher.
        return;
    }
    MenuViewUpdateClick(MenuViewUpdate);
    bool netMedia = ReadSettingInt("FormNetMediaVisible", 0) != 0;
    // Reset as soon as it is read, so one stored 1 opens the folder for a single opening.
    WriteSettingInt("FormNetMediaVisible", 0);
    // On later systems a rack holding another computer's disc needs its folder open.
    if (IsWinNT51OrLater() && FormMain && FormMain->MediaInfo() && !FormMain->MediaInfo()->GetPath().empty())
        for (int i = 0; i < FormMain->Discs().Count() && !netMedia; ++i)
            if (RVQuarn* disc = FormMain->Discs().Get(i)) netMedia = !disc->IsLocal();
    // True through the stored flag or through the first disc in the rack that is not local. The
    // loop's condition includes netMedia, so it does not run when the flag was set and stops at
    // the first such disc; empty entries are passed over.
    if (netMedia) MenuOperationOpenMifClick(this);
    // Comes after the folder command, so that this window is raised last.
    raise();
    activateWindow();
}

void TFormMountDisc::FormShow(vcl::TObject*)
{
    // Pairs with the Pop in FormHide: each showing puts the window on the form stack and each
    // hiding takes it off.
    if (TheFormStack) TheFormStack->Push(this);
    UpdateDrive();
    UpdateDisc(nullptr);
    // Brings the net media window back only if it was visible when this window was last hidden.
    if (netMediaShown_ && FormNetMedia && this == primary) FormNetMedia->Show();
}

void TFormMountDisc::FormHide(vcl::TObject*)
{
    if (TheFormStack) TheFormStack->Pop(this);
    unsetCursor();
    if (FormNetMedia && this == primary) {
        // Must be read before the Hide below, after which it would be false every time.
        netMediaShown_ = FormNetMedia->isVisible();
        FormNetMedia->Hide();
    }
}

void TFormMountDisc::FormClose(vcl::TObject*, vcl::TCloseAction& action)
{
    // The window is only hidden here, as its own handler is still running. Deletion is left to the
    // main form, which is told by the posted signal at the end.
    action = vcl::caHide;
    // The other programs no longer bring the disc window back when they end.
    PostToOstrels(WM_SUITE, SUITE_KEEP_MIREL_HIDDEN, 0);
    // The message is left out only when the main form is closing with mrAbort. Without a main form
    // it is sent; the null test comes first so that ModalResult is not called on a null pointer.
    if (!FormMain || FormMain->ModalResult() != vcl::mrAbort) PostToLurven(WM_SUITE, SUITE_HIDE, 0);
    // The main form deletes the window once its close has run.
    if (FormMain) FormMain->PostSignal(SUITE_HIDE);
}

// Flips the check and makes the bar follow it. FormCreate depends on this flip when it applies the
// stored setting, so a handler that merely applied the check would reverse the bars at start.
void TFormMountDisc::MenuViewShowToolBarClick(vcl::TObject*)
{
    MenuViewShowToolBar->SetChecked(!MenuViewShowToolBar->Checked());
    ToolBar->setVisible(MenuViewShowToolBar->Checked());
}

void TFormMountDisc::MenuViewShowStatusClick(vcl::TObject*)
{
    MenuViewShowStatus->SetChecked(!MenuViewShowStatus->Checked());
    StatusBar->setVisible(MenuViewShowStatus->Checked());
}

void TFormMountDisc::MenuViewShowNaviClick(vcl::TObject*)
{
    MenuViewShowNavi->SetChecked(!MenuViewShowNavi->Checked());
    PanelNavi->setVisible(MenuViewShowNavi->Checked());
    // The status bar has a size grip only while the navigation panel is hidden.
    StatusBar->SetSizeGrip(!MenuViewShowNavi->Checked());
}

void TFormMountDisc::ShowStatus(const std::string& text) { StatusBar->SetSimpleText(text); }

void TFormMountDisc::ShowNavi(const std::string& text) { PanelNavi->SetCaption(text); }

bool TFormMountDisc::SetBusy(bool busy, vcl::TObject* sender)
{
    // A null sender claims and releases nothing but still gets true, so code that calls a command
    // with null can go on.
    if (!sender) return true;
    // On a refusal nothing has been disabled yet. A caller that gets false must not call
    // SetBusy(false) afterwards, as it holds no claim to release.
    if (!SetCommandBusy(busy, sender)) return false;
    setEnabled(!busy);
    // The net media window has no Qt parent, so disabling this window does not reach it.
    if (FormNetMedia) FormNetMedia->setEnabled(!busy);
    if (!busy) raise();
    return true;
}

void TFormMountDisc::MenuFileRenameClick(vcl::TObject*)
{
    vcl::TListItem* item = ListViewDisc->Selected();
    RVQuarn* disc = DiscOfItem(item);
    // This only opens the editor in the list; what the user types is handled by
    // ListViewDiscEditing and ListViewDiscEdited.
    if (disc && disc->IsWritable()) item->EditCaption();
}

void TFormMountDisc::dragEnterEvent(QDragEnterEvent* event)
{
    // Looks only for the presence of URLs. Which of them are local files is decided when they are
    // dropped.
    if (event->mimeData()->hasUrls() && acceptDrops()) event->acceptProposedAction();
}

void TFormMountDisc::dropEvent(QDropEvent* event)
{
    std::vector<std::string> names;
    // URLs that are not local files, such as web addresses, are left out, so the list can be empty
    // when it reaches WMDropFiles. The others are converted to Windows paths first.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(vcl::WindowsPath(url.toLocalFile().toStdString()));
    event->acceptProposedAction();
    // The second argument tells whether Shift was held at the moment of the drop.
    WMDropFiles(names, (event->modifiers() & Qt::ShiftModifier) != 0);
}
