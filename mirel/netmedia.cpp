// TFormNetMedia: construction, the first opening, loading the catalogue, filling and
// sorting the list, and the window's busy and enabled states.
#include "mirel/netmedia.h"

#include "forms/formplacement.h"
#include "forms/itemicon.h"
#include "forms/listviewlayout.h"
#include "forms/resources.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "disc/disckind.h"
#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/mountdisc.h"
#include "mirel/netconfig.h"
#include "mirel/netpublish.h"
#include "mirel/pictures.h"
#include "platform/msgbox.h"
#include "platform/vcl/application.h"
#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "virtual/quarns.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QScopedValueRollback>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

// Shows the media information catalogue as a list window and keeps window, menus and catalogue in
// step. Open settles on a valid folder, shows the window, has LoadMediaInfo read the catalogue,
// then has UpdateDisc build the rows. Each row carries a pointer to its catalogue item, so
// commands go from row to item without a lookup by index. Sorting reorders the catalogue itself,
// and the list shows the result once UpdateDisc has run again. The list's enabled state also tells
// whether the window may close, so loading turns commands off first and on again at the end.
TFormNetMedia* FormNetMedia = nullptr;

namespace {

// One width for each column in the order FillItem fills them: identifier, access count, kind,
// size, compression, location. The number of entries here also sets how many columns the list
// gets.
constexpr int kColumnWidths[] = {155, 70, 75, 55, 110, 180};
constexpr int kNoIcon = kMirelNoDisc;
constexpr int kWindowIcon = kMirelNetMedia;
// Offset counted from zero, so the byte read is the 149th of the file.
constexpr int kCompressionByte = 148;

int Ticks() { return static_cast<int>(RVElapsedTicks()); }

int KindText(const std::string& type)
{
    switch (DiscKindFromName(type.c_str())) {
    case DISC_KIND_AUDIO: return 494;
    case DISC_KIND_DATA: return 495;
    case DISC_KIND_MIXED: return 497;
    case DISC_KIND_CDEXTRA: return 498;
    case DISC_KIND_PHOTOCD: return 499;
    case DISC_KIND_VIDEOCD: return 500;
    case DISC_KIND_BLANK: return 501;
    default: return 503;
    }
}

// The compression byte of the disc's header file; 0 when it cannot be read.
int CompressionOf(const std::string& headerPath)
{
    std::ifstream header(vcl::HostPath(headerPath), std::ios::binary);
    char byte = 0;
    // A file that did not open fails at the seek, and one too short to hold the byte fails at the
    // read, so both end as 0.
    if (!header.seekg(kCompressionByte) || !header.get(byte)) return 0;
    // Without the cast a byte such as 200 could come out as -56 where char is signed.
    return static_cast<unsigned char>(byte);
}

// The network settings dialog, owned by the main form (this window is disabled while
// it runs); the folder it chose, or false when cancelled.
bool AskFolder(std::string& folder)
{
    TFormNetConfig form(FormMain);
    // On cancel the caller's string stays as it was; on OK it may become empty, so callers test
    // for that as well.
    if (!form.Execute()) return false;
    folder = form.EditMediainfo->Text();
    return true;
}

} // namespace

// The order of the calls matters: menus and handlers need the controls to exist, and FormCreate
// sets captions, checks and settings on all of them.
TFormNetMedia::TFormNetMedia(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormNetMedia");
    // Only the first window takes the global pointer, and the destructor clears it only if it
    // still points to this window.
    if (!FormNetMedia) FormNetMedia = this;
    BuildControls();
    BuildMenus();
    ConnectHandlers();
    FormCreate();
    DoCreate();
}

TFormNetMedia::~TFormNetMedia()
{
    // Both calls run in the destructor body, while the controls still exist, because FormDestroy
    // reads the menu checks to store them.
    DoDestroy();
    FormDestroy();
    if (FormNetMedia == this) FormNetMedia = nullptr;
}

void TFormNetMedia::BuildControls()
{
    PanelTop = new vcl::TPanel(ClientArea(), "PanelTop");
    ListViewMediaItem = new vcl::TListView(ClientArea(), "ListViewMediaItem");
    ImageListNetItemL = new vcl::TImageList(this, 32, 32);
    ImageListNetItem = new vcl::TImageList(this, 16, 16);
    NaviBar = new vcl::TStatusBar(this, "NaviBar");
    StatusBar = new vcl::TStatusBar(this, "StatusBar");
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(1000);

    ListViewMediaItem->SetViewStyle(vcl::vsReport);
    ListViewMediaItem->SetMultiSelect(true);
    ListViewMediaItem->SetReadOnly(true);
    ListViewMediaItem->SetDragMode(vcl::dmAutomatic);
    ListViewMediaItem->SetLargeImages(ImageListNetItemL);
    ListViewMediaItem->SetSmallImages(ImageListNetItem);
    for (int width : kColumnWidths) ListViewMediaItem->Columns().Add()->SetWidth(width);

    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    PanelTop->setFixedHeight(fontMetrics().height() + 10);
    frame->addWidget(PanelTop);
    frame->addWidget(ListViewMediaItem, 1);
    setMinimumSize(MinWidth, MinHeight);
    // Never larger than the screen it shows on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setMaximumSize(screen->size());
}

void TFormNetMedia::BuildMenus()
{
    MainMenu = new vcl::TMainMenu(this, "MainMenu");
    PopupMenu = new vcl::TPopupMenu(this, "PopupMenu");
    vcl::TMenuItem* Root = MainMenu->Items();
// An item whose text number is 0 and whose name starts with N becomes a separator with the caption
// "-". The others start empty and get their captions later. The parent argument is expanded inside
// this function, so it can name the locals Root and Popup.
#define MIREL_MAKE_NETMEDIA_ITEM(name, text, parent, custom)                          \
    name = new vcl::TMenuItem(this, #name, text == 0 && #name[0] == 'N' ? "-" : ""); \
    parent->Add(name);
    MIREL_NETMEDIA_MENU(MIREL_MAKE_NETMEDIA_ITEM)
    vcl::TMenuItem* Popup = PopupMenu->Items();
    MIREL_NETMEDIA_POPUP(MIREL_MAKE_NETMEDIA_ITEM)
#undef MIREL_MAKE_NETMEDIA_ITEM
    // Items no text names.
    MenuFileReOpen->SetCaption("Reopen");
    MenuFileBefore->SetCaption("Back");
    MenuViewSimple->SetCaption("Simple Window");
    // The shared group index makes the four view styles exclusive: checking one clears the others.
    for (vcl::TMenuItem* item : {MenuViewBigIcon, MenuViewSmallIcon, MenuViewList, MenuViewReport}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
    }
}

void TFormNetMedia::ConnectHandlers()
{
    OnHide = vcl::Bind(this, &TFormNetMedia::FormHide);
    // While its commands are off the window cannot be closed either.
    OnCloseQuery = [this](vcl::TObject*, bool& canClose) { canClose = ListViewMediaItem->Enabled(); };
    OnKeyDown = vcl::Bind(this, &TFormNetMedia::FormKeyDown);
    Timer->OnTimer = vcl::Bind(this, &TFormNetMedia::TimerTimer);
    MenuFile->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileClick);
    MenuEdit->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditClick);
    MenuView->OnClick = vcl::Bind(this, &TFormNetMedia::MenuViewClick);
    // The popup menu runs the same handler as the Edit menu, so both are prepared by the same code
    // just before they open.
    PopupMenu->OnPopup = vcl::Bind(this, &TFormNetMedia::MenuEditClick);
    MenuFileOpen->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileOpenClick);
    MenuFileConfig->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileConfigClick);
    MenuFileBefore->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileBeforeClick);
    for (vcl::TMenuItem* item : {MenuFilePermit, pMenuConfigItem})
        item->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFilePermitClick);
    MenuFileShowPassword->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileShowPasswordClick);
    MenuFileExit->OnClick = vcl::Bind(this, &TFormNetMedia::MenuFileExitClick);
    MenuEditUndo->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditUndoClick);
    for (vcl::TMenuItem* item : {MenuEditDelete, pMenuUnregist})
        item->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditDeleteClick);
    MenuEditAllSelect->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditAllSelectClick);
    for (vcl::TMenuItem* item : {MenuEditMountRack, pMenuMountRack})
        item->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditMountRackClick);
    MenuEditAppend->OnClick = vcl::Bind(this, &TFormNetMedia::MenuEditAppendClick);
    MenuViewBigIcon->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsIcon); };
    MenuViewSmallIcon->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsSmallIcon); };
    MenuViewList->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsList); };
    MenuViewReport->OnClick = [this](vcl::TObject*) { SetViewStyle(vcl::vsReport); };
    MenuViewShowNavi->OnClick = vcl::Bind(this, &TFormNetMedia::MenuViewShowNaviClick);
    MenuViewSimple->OnClick = vcl::Bind(this, &TFormNetMedia::MenuViewSimpleClick);
    // The numbers are the SortMode values SortItems switches on: 0 name, 1 disc kind, 2 size, 3
    // leave the catalogue order alone.
    MenuViewSortName->OnClick = [this](vcl::TObject*) { SortBy(0); };
    MenuViewSortGroup->OnClick = [this](vcl::TObject*) { SortBy(1); };
    MenuViewSortSize->OnClick = [this](vcl::TObject*) { SortBy(2); };
    MenuViewSortDate->OnClick = [this](vcl::TObject*) { SortBy(3); };
    MenuViewSortAuto->OnClick = vcl::Bind(this, &TFormNetMedia::MenuViewSortAutoClick);
    MenuViewUpdate->OnClick = vcl::Bind(this, &TFormNetMedia::MenuViewUpdateClick);
    MenuHelpVersion->OnClick = vcl::Bind(this, &TFormNetMedia::MenuHelpVersionClick);
    ListViewMediaItem->OnDblClick = vcl::Bind(this, &TFormNetMedia::ListViewMediaItemDblClick);
    ListViewMediaItem->OnKeyDown = vcl::Bind(this, &TFormNetMedia::ListViewMediaItemKeyDown);
    // Only rows from this list or from the disc window's list may be dropped here. The disc window
    // is looked up on each call because it may not exist.
    ListViewMediaItem->OnDragOver = [this](vcl::TObject*, vcl::TObject* source, int, int, bool& accept) {
        TFormMountDisc* discs = DiscWindow();
        accept = source == ListViewMediaItem || (discs && source == discs->ListViewDisc);
    };
    ListViewMediaItem->OnDragDrop = [this](vcl::TObject*, vcl::TObject* source, int, int) {
        ListViewMediaItemDragDrop(source, ListViewMediaItem->DropTarget());
    };
    ListViewMediaItem->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListViewMediaItem, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The signal gives a point relative to the list, while the popup needs screen coordinates.
        const QPoint screen = ListViewMediaItem->mapToGlobal(at);
        PopupMenu->Popup(screen.x(), screen.y());
    });
}

void TFormNetMedia::FormCreate()
{
    if (FormMain) setFont(FormMain->font());
    SetIcon(LoadResourceIcon(kWindowIcon));
    SetCaption(LangText(772));
    PanelTop->SetCaption(LangText(772));
    // The form sees keys before the focused control does, so FormKeyDown also works while the list
    // has the focus.
    SetKeyPreview(true);
    // Line i of text 820 is the caption of column i, so that text must keep the column order.
    for (int i = 0; i < ListViewMediaItem->Columns().Count(); ++i)
        ListViewMediaItem->Columns()[i]->SetCaption(LangTextLine(820, i));
// Walks the same item lists that created the menus. Text 0 leaves the caption alone, and items
// marked custom are visible only in CustomMode.
#define MIREL_NETMEDIA_TEXT(name, text, parent, custom) \
    if (text) name->SetCaption(LangText(text));         \
    if (custom) name->SetVisible(CustomMode);
    MIREL_NETMEDIA_MENU(MIREL_NETMEDIA_TEXT)
    MIREL_NETMEDIA_POPUP(MIREL_NETMEDIA_TEXT)
#undef MIREL_NETMEDIA_TEXT
    MenuHelpVersion->SetCaption(LangTextF(819, LangMacro('M')));
    MenuViewSortAuto->SetChecked(ReadSettingInt("FormNetMediaAutoSortMode", 0) != 0);
    MenuFileShowPassword->SetVisible(IsOwnFolder());
    MenuViewShowNavi->SetChecked(true);
    MenuViewReport->SetChecked(true);
    // The handler inverts the check: the stored state is applied through its opposite.
    MenuViewSimple->SetChecked(ReadSettingInt("FormNetMediaSimpleWindow", 0) == 0);
    MenuViewSimpleClick(nullptr);
    SortMode = ReadSettingInt("FormNetMediaSortMode", 0);
    NaviBar->SetSimpleText(LangText(821));
    // The size grip belongs to the lowest bar shown.
    NaviBar->SetSizeGrip(false);
    StatusBar->SetSizeGrip(false);
    // Stays false until a load succeeds; LoadMediaInfo then sets it anew on each attempt.
    Loaded = false;
    Timer->SetEnabled(true);
}

void TFormNetMedia::FormDestroy()
{
    // Stopped first so that no tick reaches a window that is being taken down.
    Timer->SetEnabled(false);
    setAcceptDrops(false);
    WriteSettingInt("FormNetMediaAutoSortMode", MenuViewSortAuto->Checked() ? 1 : 0);
    WriteSettingInt("FormNetMediaSortMode", SortMode);
    // Outside CustomMode the stored value is left untouched, so the choice made in CustomMode
    // survives.
    if (CustomMode) WriteSettingInt("FormNetMediaSimpleWindow", MenuViewSimple->Checked() ? 1 : 0);
}

// Stores what Open restores: the column layout and the window's place. Hiding is enough to save
// them; the window need not be destroyed.
void TFormNetMedia::FormHide(vcl::TObject*)
{
    RVRegistry2 settings;
    SaveListViewLayout(settings, ListViewMediaItem);
    SaveFormPlacement(this);
}

// Prefers the main form's catalogue and falls back to the shared one when there is no main form.
// The result can be null, so callers test it before use.
RVMediaInfo* TFormNetMedia::Catalogue() const { return FormMain ? FormMain->MediaInfo() : TheMediaInfo(); }

RVQuarns* TFormNetMedia::Discs() const { return FormMain ? &FormMain->Discs() : nullptr; }

TFormMountDisc* TFormNetMedia::DiscWindow() const { return TFormMountDisc::Primary(); }

bool TFormNetMedia::IsOwnFolder() const
{
    RVMediaInfo* catalogue = Catalogue();
    return catalogue && catalogue->IsOwnFolder();
}

RVMediaItem* TFormNetMedia::ItemOf(vcl::TListItem* item) const
{
    // The pointer was set by UpdateDisc and is not owned by the row. It is good only while the
    // catalogue keeps that item, so rows must be rebuilt after items go away.
    return item ? static_cast<RVMediaItem*>(item->Data()) : nullptr;
}

std::vector<RVMediaItem*> TFormNetMedia::SelectedItems() const
{
    // Collects in row order from top to bottom, skipping rows that carry no item.
    std::vector<RVMediaItem*> chosen;
    vcl::TListItems& items = ListViewMediaItem->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (RVMediaItem* item = ItemOf(items[i]); item && items[i]->Selected()) chosen.push_back(item);
    return chosen;
}

void TFormNetMedia::ShowStatus(const std::string& text) { StatusBar->SetSimpleText(text); }

void TFormNetMedia::Open()
{
    if (isVisible()) return;
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    // A slow folder lets the timer run while the disc window waits for this open; the
    // window would then show disabled, with nothing to take the keys.
    const QScopedValueRollback<bool> opening(opening_, true);
    setEnabled(true);
    std::string folder = catalogue->GetPath();
    if (folder.empty()) {
        const int answer = CustomMode ? MsgBox(platform::MB_OKCANCEL | platform::MB_ICONWARNING, LangText(994))
                                      : MsgBox(platform::MB_YESNO, LangText(995));
        // The two boxes above answer differently, OK in one and Yes in the other, so both count as
        // consent.
        if (answer != platform::IDOK && answer != platform::IDYES) return;
        if (AskFolder(folder) && !folder.empty()) catalogue->SetPath(folder);
        // Read back from the catalogue, so a cancelled dialog or an empty choice leaves the old
        // empty path and ends the opening here.
        folder = catalogue->GetPath();
        if (folder.empty()) return;
    }
    // Repeats until the folder passes the check or the user cancels. Outside CustomMode one
    // failure ends the opening. An empty choice is not stored but is tested again, giving another
    // error box if it fails.
    while (!IsMediaInfoFolder(folder)) {
        ErrorBox(LangText(854));
        if (!CustomMode || !AskFolder(folder)) return;
        if (!folder.empty()) catalogue->SetPath(folder);
    }
    if (!RestoreFormPlacement(this))
        if (TFormMountDisc* discs = DiscWindow()) {
            // With no stored placement the window takes the disc window's size and sits 24 pixels
            // up and left of it, kept on the positive side: a disc window at x 100 gives 76, one
            // at x 10 gives 0.
            resize(discs->size());
            move(std::max(discs->x() - 24, 0), std::max(discs->y() - 24, 0));
        }
    RVRegistry2 settings;
    RestoreListViewLayout(settings, ListViewMediaItem);
    Show();
    if (LoadMediaInfo()) {
        Loaded = true;
        ShowSplashText(LangText(825));
        WaitPumping(500);
        UpdateDisc();
        RestoreListViewLayout(settings, ListViewMediaItem);
        ShowSplashText(nullptr);
    } else if (ListViewMediaItem->Items().Count() == 0) {
        // A failed load closes the window only when there is nothing to show; rows from an earlier
        // load stay on view.
        ErrorBox(LangText(854));
        Hide();
    }
}

// Reads the catalogue but does not touch the rows, so a caller must run UpdateDisc after success.
// Returns the same value it leaves in Loaded.
bool TFormNetMedia::LoadMediaInfo(const std::string& path)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return false;
    // Also blocks closing the window and dropping files until the matching call at the end, which
    // both the success and the failure path reach.
    EnableCommands(false);
    ShowStatus(LangText(CustomMode ? 825 : 152));
    Loaded = catalogue->Load(path);
    if (Loaded) {
        if (CustomMode) ShowStatus(LangText(826));
        // Sharing is tried only in CustomMode, for a path given by the caller that is neither a
        // network path nor has a network form. The buffer just receives that form; its content is
        // not used here. With an empty path, sharing is skipped.
        char network[PathSize] = {};
        if (CustomMode && !path.empty() && !RVIsNetworkPath(path.c_str()) && !RVGetNetworkPath(path.c_str(), network))
            ShareMediaInfoFolder(*catalogue);
    } else {
        if (CustomMode) ShowStatus(LangText(828));
        ReportError();
    }
    // Another load can change whose folder this is, so the item's visibility is worked out again
    // even after a failure.
    MenuFileShowPassword->SetVisible(IsOwnFolder());
    EnableCommands(true);
    return Loaded;
}

void TFormNetMedia::ReportError()
{
    if (RVMediaInfo* catalogue = Catalogue()) ::ReportMediaInfoError(*catalogue);
}

void TFormNetMedia::UpdateDisc()
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return;
    if (TheLog) TheLog->Print("FormMountDisc->UpdateDisc(); Begin=%d\n", Ticks());
    // Must come before the rows are made, because they follow the catalogue's order.
    if (MenuViewSortAuto->Checked()) SortItems();
    vcl::TListItems& items = ListViewMediaItem->Items();
    items.BeginUpdate();
    // Rows and both image lists are emptied together. A row's image index is a position in those
    // lists, so clearing only some of them would pair rows with the wrong icons.
    items.Clear();
    ImageListNetItemL->Clear();
    ImageListNetItem->Clear();
    for (int i = 0; i < catalogue->Count(); ++i) {
        RVMediaItem* item = catalogue->GetItem(i);
        if (!item) continue;
        if (CustomMode) ShowStatus(LangTextF(827, item->Name.c_str()));
        // Withdrawn items stay in the catalogue without a row, so a row's index can differ from
        // its item's index. Use the row's data pointer to get from one to the other.
        if (item->IsWithdrawn()) continue;
        vcl::TListItem* row = items.Add();
        row->SetData(item);
        FillItem(row, *item);
        if (TheLog) TheLog->Print("Add disc %s(%s)\n", item->Name.c_str(), item->Folder.c_str());
    }
    items.EndUpdate();
    if (CustomMode) {
        // The name alone marks an own folder, as in "Title [Name]"; another owner's folder reads
        // "Title [Name@Owner]".
        if (IsOwnFolder())
            SetCaption(std::string(LangText(772)) + " [" + catalogue->Name() + "]");
        else
            SetCaption(std::string(LangText(772)) + " [" + catalogue->Name() + "@" + catalogue->Owner() + "]");
    }
    // One row has its own wording; all other counts, zero included, go through the text that takes
    // a number.
    ShowStatus(items.Count() == 1 ? LangText(1575) : LangTextF(829, items.Count()));
    if (FormMain) FormMain->WriteStatusIni(nullptr, nullptr);
    if (TheLog) TheLog->Print("FormNetMedia->UpdateItemList(); End=%d\n", Ticks());
}

// Sub items are added by position, so for a disc or a link the order of the Add calls must match
// the column captions.
void TFormNetMedia::FillItem(vcl::TListItem* row, RVMediaItem& item)
{
    row->SetCaption(item.Id);
    vcl::TStrings& columns = row->SubItems();
    columns.Clear();
    char network[PathSize] = {};
    // Shows the network form of a local folder where there is one. A folder that is already a
    // network path, or that has no such form, is shown as stored.
    const std::string location =
        RVIsNetworkPath(item.Folder.c_str()) || !RVGetNetworkPath(item.Folder.c_str(), network) ? item.Folder
                                                                                                 : std::string(network);
    if (item.IsDisc()) {
        char access[32];
        // Two ints take at most 11 characters each, so with the separator and the ending zero the
        // longest text needs 26 of the 32 bytes.
        std::snprintf(access, sizeof access, "%d / %d", static_cast<int>(item.AccessCount), static_cast<int>(item.AccessLimit));
        columns.Add(item.AccessLimit == RVMediaItem::NoAccessLimit ? std::string(LangText(824)) : std::string(access));
        columns.Add(LangText(KindText(item.Type)));
        char size[32];
        std::snprintf(size, sizeof size, "%lldMB", Megabytes(static_cast<std::int64_t>(item.RealBytes)));
        columns.Add(size);
        // Opens the disc's header file for each disc row on every refresh, so a slow folder makes
        // UpdateDisc slow too.
        const int level = CompressionOf(item.HeaderPath);
        // Only 1 to 99 is shown as a level. The 0 of an unreadable header and values from 100 up
        // share text 504.
        columns.Add(level >= 1 && level <= 99 ? std::string(LangTextF(505, level)) : std::string(LangText(504)));
        columns.Add(location);
    } else if (item.IsMediaInfoLink()) {
        columns.Add(LangText(152));
        columns.Add(LangText(822));
        columns.Add(LangText(152));
        columns.Add(LangText(152));
        columns.Add(location);
    } else {
        columns.Add(location);
    }
    row->SetImageIndex(AddItemIcon(item));
}

int TFormNetMedia::AddItemIcon(RVMediaItem& item)
{
    // Runs only for an item with DeadTime 0 and no icon yet. The conditions below are tested
    // afterwards and so see whatever state the check left.
    if (item.DeadTime == 0 && item.Icon.IsEmpty()) item.Check(false);
    QIcon icon;
    if (item.DeadTime == 0 && !item.IsWithdrawn() && !item.Icon.IsEmpty())
        if (std::unique_ptr<QIcon> image = IconImage(item.Icon)) icon = *image;
    if (icon.isNull()) icon = LoadResourceIcon(kNoIcon);
    ImageListNetItemL->Add(icon);
    return ImageListNetItem->Add(icon);
}

// Reorders the catalogue, not the rows, so the new order shows only after UpdateDisc. Mode 3
// returns at once and keeps the current order.
void TFormNetMedia::SortItems()
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue || SortMode == 3) return;
    // True when b belongs ahead of a, which means the pair must be swapped. For "Beta" and "alpha"
    // the lowered names give "alpha" < "beta", so the answer is true and "alpha" moves up.
    auto before = [this](const RVMediaItem* a, const RVMediaItem* b) {
        switch (SortMode) {
        case 0: {
            std::string x = a->Name, y = b->Name;
            for (std::string* s : {&x, &y})
                std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
            return y < x;
        }
        // Kinds are ordered by their enum values, not by the texts shown in the column.
        case 1: return DiscKindFromName(b->Type.c_str()) < DiscKindFromName(a->Type.c_str());
        case 2: return static_cast<std::int64_t>(b->TotalBytes) < static_cast<std::int64_t>(a->TotalBytes);
        // An unknown mode asks for no swap, so the loop below ends after one pass.
        default: return false;
        }
    };
    // Bubble passes: neighbours with equal keys keep their order.
    for (bool swapped = true; swapped;) {
        // Sorting ends after a pass without a swap. C, B, A becomes B, A, C, then A, B, C, and a
        // third pass confirms it. The comparisons must stay strict: if equal neighbours counted as
        // out of order, they would be swapped back and forth without end.
        swapped = false;
        // Written as i + 1 < Count so that an empty catalogue or one with a single item makes no
        // comparison.
        for (int i = 0; i + 1 < catalogue->Count(); ++i)
            if (before(catalogue->GetItem(i), catalogue->GetItem(i + 1))) {
                catalogue->Swap(i, i + 1);
                swapped = true;
            }
    }
}

void TFormNetMedia::SortBy(int mode)
{
    // The mode is kept even when automatic sorting is off; UpdateDisc uses it on later refreshes
    // if that is on, and FormDestroy stores it.
    SortMode = mode;
    SortItems();
    UpdateDisc();
}

bool TFormNetMedia::SetBusy(bool busy, vcl::TObject* sender)
{
    // A refusal leaves both windows as they are, and the caller must not go on with its command.
    if (!SetCommandBusy(busy, sender)) return false;
    // Without a sender only the busy state changes; the windows are neither disabled nor brought
    // forward.
    if (!sender) return true;
    setEnabled(!busy);
    if (TFormMountDisc* discs = DiscWindow()) discs->setEnabled(!busy);
    // A disabled window cannot keep the keyboard, so this one is brought back to the front once it
    // is enabled again.
    if (!busy) {
        raise();
        activateWindow();
    }
    return true;
}

void TFormNetMedia::EnableCommands(bool on)
{
    // OnCloseQuery reads this state, so turning commands off also keeps the window open. Each call
    // with false needs a later one with true.
    ListViewMediaItem->SetEnabled(on);
    for (vcl::TMenuItem* menu : {MenuFile, MenuEdit, MenuView, MenuHelp}) menu->SetEnabled(on);
    setAcceptDrops(on);
}

void TFormNetMedia::SetViewStyle(vcl::TViewStyle style)
{
    RVRegistry2 settings;
    // Saved while the old style is still set; after the switch, the list would no longer be in the
    // state being saved.
    SaveListViewLayout(settings, ListViewMediaItem);
    ListViewMediaItem->SetViewStyle(style);
    RestoreListViewLayout(settings, ListViewMediaItem);
    MenuViewBigIcon->SetChecked(style == vcl::vsIcon);
    MenuViewSmallIcon->SetChecked(style == vcl::vsSmallIcon);
    MenuViewList->SetChecked(style == vcl::vsList);
    MenuViewReport->SetChecked(style == vcl::vsReport);
}

RVMediaItem* TFormNetMedia::PublishDisc(RVQuarn& disc)
{
    RVMediaInfo* catalogue = Catalogue();
    if (!catalogue) return nullptr;
    RVMediaItem* entry = ::PublishDisc(*catalogue, disc);
    // The list is also rebuilt when no entry came back but the catalogue reports the disc as
    // published. In that case the caller still gets null, so null alone does not mean the list is
    // unchanged.
    if (entry || catalogue->LastError() == MEDIAINFO_PUBLISHED) UpdateDisc();
    return entry;
}

bool TFormNetMedia::UnpublishDisc(RVQuarn& disc)
{
    RVMediaInfo* catalogue = Catalogue();
    // The list is rebuilt only after the disc was really taken out; a missing catalogue or a
    // failed removal leaves the rows alone.
    if (!catalogue || !::UnpublishDisc(*catalogue, disc)) return false;
    UpdateDisc();
    return true;
}

// The leading :: picks the free function; without it the member would call itself without end.
bool TFormNetMedia::ShareMediaInfoFolder(RVMediaInfo& catalogue) { return ::ShareMediaInfoFolder(catalogue); }

void TFormNetMedia::dragEnterEvent(QDragEnterEvent* event)
{
    // EnableCommands switches acceptDrops, so files are turned away while a catalogue is loading.
    if (event->mimeData()->hasUrls() && acceptDrops()) event->acceptProposedAction();
}

void TFormNetMedia::dropEvent(QDropEvent* event)
{
    std::vector<std::string> names;
    // Addresses that are not local files are left out, and the rest are turned into Windows paths.
    // The resulting list can be empty and is passed on all the same.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(vcl::WindowsPath(url.toLocalFile().toStdString()));
    event->acceptProposedAction();
    WMDropFiles(names);
}
