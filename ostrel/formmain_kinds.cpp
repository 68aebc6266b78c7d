// The main window's project kinds: panels and controller per kind, the enabling of
// menus and buttons, the operation guard, captions, and the dispatch to the
// controller of the current kind.
#include "ostrel/formmain.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/signal.h"
#include "ostrel/units.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <memory>

namespace {

// One flag for the whole program, not per window. It is changed only through ClaimOperation.
std::atomic<bool> operationFlag{false};

// The controllers the window owns; the program-wide pointers name them.
std::unique_ptr<TUnitData> ownData;
std::unique_ptr<TUnitAudio> ownAudio;
std::unique_ptr<TUnitExtraMix> ownExtraMix;
std::unique_ptr<TUnitCopy> ownCopy;

// Kind values double as bit sets: StackPanels shows the audio panel for bit 1 and the data panel
// for bit 2.
bool Has(std::int32_t kind, std::int32_t bit) { return (kind & bit) != 0; }

} // namespace

void TFormMain::DestroyControllers()
{
    // Data, audio, copy, then mixed; a mixed controller's
    // halves are its own.
    if (ownData) ownData.reset();
    if (ownAudio) ownAudio.reset();
    ownCopy.reset();
    ownExtraMix.reset();
    // The pointers are cleared only after the controllers are gone, so they are still set while a
    // destructor runs. Afterwards the null tests throughout this class hold, also for the halves
    // of a mixed controller, which the owners of single controllers above do not hold.
    UnitData = nullptr;
    UnitAudio = nullptr;
    UnitCopy = nullptr;
    UnitExtraMix = nullptr;
}

// Expects DestroyControllers to have run: make_unique builds the new object before the assignment
// would free an old one, so both would exist for a moment. An unknown kind creates nothing.
void TFormMain::CreateController(std::int32_t kind)
{
    switch (kind) {
    case KIND_AUDIO:
        ownAudio = std::make_unique<TUnitAudio>(kind);
        UnitAudio = ownAudio.get();
        break;
    case KIND_DATA:
        ownData = std::make_unique<TUnitData>(kind);
        UnitData = ownData.get();
        break;
    case KIND_MIXED:
    case KIND_EXTRA:
        ownExtraMix = std::make_unique<TUnitExtraMix>(kind);
        UnitExtraMix = ownExtraMix.get();
        break;
    case KIND_COPY:
        ownCopy = std::make_unique<TUnitCopy>();
        UnitCopy = ownCopy.get();
        break;
    }
}

// Takes the old project kind down and builds the new one: lists and panels first, then the
// controllers, then the new controller, its panels, the window flags and the size limits. The
// lists are emptied while the old controllers still exist.
void TFormMain::SetProjectKind(std::int32_t kind)
{
    // While the kind is 0 the switches over ProjectMode fall through, so an event arriving during
    // the change reaches no controller.
    ProjectMode = 0;
    ListViewItems->Items().Clear();
    ListViewTracks->Items().Clear();
    StatusBar->SetSimpleText(LangText(152));
    PanelAudio->Hide();
    PanelData->Hide();
    PanelCopy->Hide();
    PanelSplitH->Hide();
    DestroyControllers();
    if (TheFormStack)
        TheFormStack->Reset(this);
    LayoutToolBar(kind);
    // An unknown kind ends the program, leaving ProjectMode at 0 and no controller behind.
    if (kind != KIND_AUDIO && kind != KIND_DATA && kind != KIND_MIXED && kind != KIND_EXTRA && kind != KIND_COPY) {
        Application->Terminate();
        return;
    }
    CreateController(kind);
    // Set only once the controller exists, so the dispatch finds it. The controller's constructor
    // therefore still sees 0.
    ProjectMode = kind;
    LayoutToolBar(kind);
    StackPanels(kind);
    const bool copy = kind == KIND_COPY;
    // True when the button's presence is wrong for the kind: a copy must not have it, the others
    // must. A copy with the button gives true == true and changes; a data project with it gives
    // true == false and stays.
    if (windowFlags().testFlag(Qt::WindowMaximizeButtonHint) == copy) {
        // Changing a window's flags hides it; a shown window comes back where it was.
        // The new native window does not know its frame yet, so its place is set by
        // the client area: a frame position would be taken as the client's and lift
        // the window by its title bar.
        const bool shown = isVisible();
        const QRect place = geometry();
        setWindowFlag(Qt::WindowMaximizeButtonHint, !copy);
        if (shown) {
            setGeometry(place);
            Show();
        }
        KeepOnScreen(this);
    }
    PanelStatus->SetVisible(!copy);
    UpdateCaption(kind);
    Application->SetTitle(LangMacro('D'));
    StatusBar->SetSizeGrip(!copy);
    // Needs the new ProjectMode and controller, since it sets the size limits of the kind and lets
    // the controller place its controls.
    FormResize();
    ShowFileSystem();
    UpdateControls(true);
    setAcceptDrops(!copy);
    ResetDriveState();
}

// The panels of the kind from the top down: data over audio for mixed mode, audio
// over data for CD-Extra, the splitter between them.
void TFormMain::StackPanels(std::int32_t kind)
{
    // A layout shows widgets in the order they were added, so all four panels are taken out and
    // added anew. removeWidget does not delete them.
    for (QWidget* panel : {static_cast<QWidget*>(PanelData), static_cast<QWidget*>(PanelSplitH),
                           static_cast<QWidget*>(PanelAudio), static_cast<QWidget*>(PanelCopy)})
        carrierLayout_->removeWidget(panel);
    std::vector<QWidget*> order;
    if (kind == KIND_EXTRA)
        order = {PanelAudio, PanelSplitH, PanelData};
    else
        order = {PanelData, PanelSplitH, PanelAudio};
    order.push_back(PanelCopy);
    // The splitter gets no stretch and keeps its own height, while the visible panels share the
    // rest equally.
    for (QWidget* panel : order)
        carrierLayout_->addWidget(panel, panel == PanelSplitH ? 0 : 1);
    carrierLayout_->activate();
    PanelAudio->SetVisible(Has(kind, 1));
    PanelData->SetVisible(Has(kind, 2));
    PanelCopy->SetVisible(Has(kind, KIND_COPY));
    PanelSplitH->SetVisible(kind == KIND_MIXED || kind == KIND_EXTRA);
}

void TFormMain::LayoutToolBar(std::int32_t kind)
{
    const bool copy = kind == KIND_COPY;
    for (TSpeedButton* button : {SpdBtnOpenSave, SpdBtnUpDown, SpdBtnDelete, SpdBtnDiscInfo, SpdBtnUpdate})
        button->SetVisible(!copy);
    SpdBtnWrite->SetGlyph(LoadResourceIcon(copy ? 1517 : 1516));
    SpdBtnWrite->SetCaption(LangText(copy ? 465 : 463));
}

// Works from coarse to fine: whole panels, then single menu items, then the controller's own
// changes, and last the edit commands and tool buttons.
void TFormMain::UpdateControls(bool enabled)
{
    // Without a project kind everything is disabled, even when the caller asks for enabled.
    const bool e = enabled && ProjectMode != 0;
    for (QWidget* child : {static_cast<QWidget*>(PanelToolBar), Carrier, static_cast<QWidget*>(PanelStatus)})
        child->setEnabled(e);
    EnableMainte(e);
    EnableClose(e);
    if (e) {
        ComboBoxMainDrive->SetEnabled(ComboBoxMainDrive->count() > 0);
        // With no drive or a locked tray these two items are not touched here and keep the state
        // they have.
        if (CurrentDrive && CurrentDrive->GetTrayState() != TRAY_LOCKED) {
            MenuDoorAction->SetEnabled(!CurrentDrive->IsVirtualRecorder());
            MenuLoadMirel->SetEnabled(CurrentDrive->IsVirtualRecorder() && FindMirelWindow() != nullptr);
        }
        const bool audio = Has(ProjectMode, 1);
        const int tracks = ListViewTracks->Items().Count();
        // The list that Select All and Sort refer to. In a data or audio project it needs no
        // focus, but in a mixed one neither list may have it; then the count is 0 and both
        // commands are off.
        TListView* active = nullptr;
        if (UnitData && !UnitData->TrackImageMode && (ListViewItems->Focused() || ProjectMode == KIND_DATA))
            active = ListViewItems;
        else if (ListViewTracks->Focused() || ProjectMode == KIND_AUDIO)
            active = ListViewTracks;
        const int entries = active ? active->Items().Count() : 0;
        MenuAudioSpeed->SetEnabled(ProjectMode == KIND_COPY || audio);
        MenuDiscInformation->SetEnabled(CurrentDrive && (CurrentDrive->TestReady(0) & 0x20));
        MenuEditCdText->SetEnabled(audio && WriteType != 0 && tracks > 0);
        MenuEditGapCtrl->SetEnabled(tracks > 0);
        MenuEditSelectAll->SetEnabled(entries > 0);
        MenuFileSave->SetEnabled(ProjectModified);
        MenuFileHalverd->SetEnabled(FindMirelWindow() != nullptr);
        MenuMakeWaveFile->SetEnabled(audio);
        MenuPlayWave->SetEnabled(tracks > 0);
        MenuSort->SetEnabled(entries > 1);
        // The controller comes after the general rules, so its settings prevail over those above.
        switch (ProjectMode) {
        case KIND_DATA: if (UnitData) UnitData->UpdateMenus(e); break;
        case KIND_AUDIO: if (UnitAudio) UnitAudio->UpdateMenus(e); break;
        case KIND_MIXED:
        case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->UpdateMenus(e); break;
        case KIND_COPY: if (UnitCopy) UnitCopy->UpdateMenus(e); break;
        }
    }
    // Has to come last, because the tool buttons copy the enabled state of menu items set above.
    UpdateEditMenus(e);
}

// Sets the edit commands from the selection in the active list, then derives the tool buttons from
// their menu items. With a false, the buttons and edit commands set here are all disabled.
void TFormMain::UpdateEditMenus(bool a)
{
    TListView* list = nullptr;
    if (UnitData && !UnitData->TrackImageMode && (ProjectMode == KIND_DATA || ListViewItems->Focused()))
        list = ListViewItems;
    else if (ProjectMode == KIND_AUDIO || ListViewTracks->Focused())
        list = ListViewTracks;
    const int count = list ? list->Items().Count() : 0;
    const bool selection = list && list->SelCount() > 0;
    bool up = false, down = false;
    if (a && count > 1 && selection) {
        // The selection can move up only if it does not hold the first entry, and down only if it
        // does not hold the last. With entries 1 and 2 of three selected, only down is offered.
        up = !list->Items().Item(0)->Selected();
        down = !list->Items().Item(count - 1)->Selected();
    }
    MenuEditUp->SetEnabled(up);
    MenuEditDown->SetEnabled(down);
    SpdBtnUpDown->SetEnabled(up || down);
    MenuEditDelete->SetEnabled(a && selection);
    // Unlike Delete, this looks at both lists and needs neither focus nor a selection.
    MenuEditDeleteAll->SetEnabled(a && ProjectMode != KIND_COPY &&
                                  (ListViewItems->Items().Count() > 0 || ListViewTracks->Items().Count() > 0));
    SpdBtnDelete->SetEnabled(MenuEditDelete->Enabled() || MenuEditDeleteAll->Enabled());
    SpdBtnDiscInfo->SetEnabled(a && MenuDiscInformation->Enabled());
    SpdBtnEject->SetEnabled(a);
    SpdBtnMirel->SetEnabled(a && MenuFileHalverd->Enabled());
    SpdBtnWrite->SetEnabled(a && (MenuWriteDisc->Enabled() || MenuTrackCopyToFile->Enabled()));
    ShowDiscStatus();
}

// The status line says what the disc panel says: no disc (the panel's "No disc") asks
// for one, a disc not ready yet is waited for, a full or closed disc or one with too
// little room cannot take the project, whatever the project could do with a disc;
// nothing before the recorder has been looked at or while its disc is read.
std::string TFormMain::DiscStatusText()
{
    // The tests run in order and the first match wins, so states that make the later values
    // meaningless come first. FreeBlocks of -1 means no figure is known; with no drive state seen
    // either, nothing is said yet.
    if (ReadingDisc || DiscUnread || (FreeBlocks == -1 && LastDriveState == 0 && !DiscNotReady))
        return {};
    if (DiscNotReady)
        return LangText(39);
    if (FreeBlocks == -1)
        return LangText(942);
    if (FullDisc)
        return LangText(727);
    if (ClosedDisc)
        return LangText(730);
    if (DiscTooSmall())
        return LangText(946);
    if (MenuWriteDisc->Enabled())
        return LangText(945);
    // Reached when the disc has room but writing is not enabled, so an accepted disc gets a text
    // of its own.
    if (DiscAccepted)
        return LangText(944);
    return LangText(946);
}

// The panel says the disc has too little free space for the project.
bool TFormMain::DiscTooSmall()
{
    // An empty project needs 0 blocks, so no ordinary free space is too small for it. With 1000
    // blocks free and 1200 required the result is true. Custom mode and an unknown size never
    // report a lack of room.
    return !CustomMode && FreeBlocks != -1 && FreeBlocks < (ProjectEmpty() ? 0 : RequiredBlocks());
}

// Nothing in the project: it needs no room on the disc.
bool TFormMain::ProjectEmpty() const
{
    // A controller that does not exist counts as empty.
    return (!UnitData || UnitData->Items.Count() == 0) && (!UnitAudio || UnitAudio->Items.Count() == 0);
}

// exchange sets the flag and returns its old value in one step, so of two callers only the one
// that found it clear gets true. Releasing always succeeds and does not check who held the claim.
bool TFormMain::ClaimOperation(bool claim)
{
    if (!claim) {
        operationFlag.store(false);
        return true;
    }
    return !operationFlag.exchange(true);
}

// Brackets a command so that no other starts during it. Call it with false only after true was
// granted, or it frees another command's claim. A null sender passes without claiming or releasing
// anything.
bool TFormMain::OperationGuard(bool begin, TObject* sender)
{
    if (!sender)
        return true;
    // A timer neither beeps when refused nor disables the window, so periodic work goes unnoticed
    // by the user.
    const bool timer = dynamic_cast<TTimer*>(sender) != nullptr;
    if (begin) {
        if (!ClaimOperation(true)) {
            if (!timer)
                Beep();
            return false;
        }
        if (!timer)
            setEnabled(false);
        return true;
    }
    ClaimOperation(false);
    if (!timer)
        setEnabled(true);
    return true;
}

void TFormMain::Beep()
{
    ++Beeps;
    MessageBeep(0);
}

void TFormMain::EnableClose(bool enabled)
{
    MenuFileExit->SetEnabled(enabled);
}

// A disc copy and a missing controller give 0.
int TFormMain::RequiredBlocks()
{
    switch (ProjectMode) {
    case KIND_DATA: return UnitData ? UnitData->RequiredBlocks() : 0;
    case KIND_AUDIO: return UnitAudio ? UnitAudio->RequiredBlocks() : 0;
    case KIND_MIXED:
    case KIND_EXTRA: return UnitExtraMix ? UnitExtraMix->RequiredBlocks() : 0;
    }
    return 0;
}

void TFormMain::UpdateCaption(std::int32_t kind)
{
    struct Look { std::int32_t kind; int text; int picture; };
    static const Look looks[] = {{KIND_AUDIO, 363, 1473}, {KIND_DATA, 362, 1485}, {KIND_MIXED, 364, 1487},
                                 {KIND_EXTRA, 365, 1486}, {KIND_COPY, 361, 1475}};
    // A kind that is not in the table leaves caption and picture unchanged.
    for (const Look& look : looks) {
        if (look.kind != kind)
            continue;
        std::string caption = LangText(look.text);
        // Instance numbers start at 0 and the first window shows none, so instance 1 reads "# 2".
        // The other kinds show the project name in brackets, if there is one.
        if (kind == KIND_COPY && InstanceNumber > 0)
            caption += "  # " + std::to_string(InstanceNumber + 1);
        else if (kind != KIND_COPY && ProjectName[0])
            caption += std::string(" [") + ProjectName + "]";
        SetCaption(caption);
        QPixmap picture;
        if (LoadResourceBitmap(look.picture, picture))
            ImageProcess->SetPicture(picture);
    }
}

void TFormMain::ShowFileSystem()
{
    if (ProjectMode == KIND_AUDIO) {
        SetFileSystemText(LangTextF(517));
    } else if (Has(ProjectMode, 2)) {
        // Values other than these four share the text 511. A disc copy does not get here, so its
        // panel keeps the text it had.
        const int text = FileSystem == 1 ? 512 : FileSystem == 2 ? 513 : FileSystem == 19 ? 514 : FileSystem == 20 ? 515 : 511;
        SetFileSystemText(LangTextF(text));
    }
}

void TFormMain::SetDiscStateText(const std::string& text)
{
    PanelDiscState->setStyleSheet("color: black");
    PanelDiscState->SetCaption(text);
}

void TFormMain::SetFileSystemText(const std::string& text)
{
    PanelFileSystem->SetCaption(text);
}

// For a disc copy the minimum equals the maximum, which fixes the window size. Before a kind is
// chosen the present minimum is kept.
QSize TFormMain::MinTrackSize() const
{
    if (ProjectMode == KIND_COPY)
        return MaxTrackSize();
    return ProjectMode ? QSize(680, 400) : minimumSize();
}

QSize TFormMain::MaxTrackSize() const
{
    if (ProjectMode == KIND_COPY) {
        // The height grows with each bar the menu shows: a tool bar of 40 and a status bar of 20
        // make 264 + 40 + 20 = 324. FormResize has to run again after either is switched.
        int height = 264;
        if (MenuFileShowToolBar->Checked()) height += PanelToolBar->Height();
        if (MenuFileShowNavi->Checked()) height += StatusBar->Height();
        return QSize(504, height);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, QWIDGETSIZE_MAX means no limit in Qt.
    return screen ? screen->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// The limits come first, so the controller places its controls within the size the window may
// really have.
void TFormMain::FormResize()
{
    if (ProjectMode) {
        setMinimumSize(MinTrackSize());
        setMaximumSize(MaxTrackSize());
    }
    switch (ProjectMode) {
    case KIND_DATA: if (UnitData) UnitData->PlaceControls(); break;
    case KIND_AUDIO: if (UnitAudio) UnitAudio->PlaceControls(); break;
    case KIND_MIXED:
    case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->PlaceControls(); break;
    case KIND_COPY: if (UnitCopy) UnitCopy->PlaceControls(); break;
    }
}

// Returns false for a disc copy, which has no project file, and for a kind whose controller is
// missing.
bool TFormMain::LoadProjectFile(const char* path)
{
    switch (ProjectMode) {
    case KIND_DATA: return UnitData && UnitData->LoadProject(path);
    case KIND_AUDIO: return UnitAudio && UnitAudio->LoadProject(path);
    case KIND_MIXED:
    case KIND_EXTRA: return UnitExtraMix && UnitExtraMix->LoadProject(path);
    }
    return false;
}

bool TFormMain::SaveProjectFile(const char* path)
{
    switch (ProjectMode) {
    case KIND_DATA: return UnitData && UnitData->SaveProject(path);
    case KIND_AUDIO: return UnitAudio && UnitAudio->SaveProject(path);
    case KIND_MIXED:
    case KIND_EXTRA: return UnitExtraMix && UnitExtraMix->SaveProject(path);
    }
    return false;
}

// OpenProject calls this only after a successful load, so that the controller can bring its
// display in line with the loaded items.
void TFormMain::ProjectOpened()
{
    switch (ProjectMode) {
    case KIND_DATA: if (UnitData) UnitData->RefreshFolders(); break;
    case KIND_AUDIO: if (UnitAudio) UnitAudio->CheckAfterOpen(); break;
    case KIND_MIXED:
    case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->RefreshAfterOpen(); break;
    }
}
