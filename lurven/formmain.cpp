/*
 * Builds the main window and ties its life cycle together: controls and menus, start-up arguments,
 * requests from other programs, closing, and the hand-over when a write or make run ends. The
 * constructor holds the busy flag until the form is complete, and command handlers are meant to
 * take that flag through LockBusy before they change anything. Closing, Writing and Making are the
 * shared state: a close asked for during a run sends the window to the tray, and EndOperation
 * later decides between ending the program and showing the window again. The destructor saves what
 * is left over and gives up the drive list.
 */
#include "lurven/formmain.h"

#include "forms/formplacement.h"
#include "forms/resources.h"
#include "forms/versiondialog.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/settings.h"
#include "common/signal.h"
#include "lurven/radiobox.h"
#include "platform/vcl/dropfiles.h"
#include "platform/vcl/heldbox.h"
#include "platform/vcl/tray.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <cstring>

TFormMain* FormMain = nullptr;
bool StartedFromMirel = false;

using namespace vcl;

// The two limits meet without a jump: a width of 1600 gives 1600 / 4 = 400 and a height of 640
// gives 640 / 4 = 160, the same as the fixed values below them. A 1920 x 1080 screen gives 480 x
// 270. Width and height are judged separately, so a wide but low screen can mix both rules.
QSize TFormMain::MinTrackSize(const QSize& screen)
{
    return QSize(screen.width() > 1599 ? screen.width() / 4 : 400, screen.height() > 639 ? screen.height() / 4 : 160);
}

TFormMain::TFormMain(const std::vector<std::string>& args)
{
    // Set before anything else, so that code run during construction can already reach the form
    // through the global pointer.
    FormMain = this;
    SetName("FormMain");
    SetCaption(LangText(14));
    if (Application)
        Application->SetTitle(Caption());
    SetIcon(LoadResourceIcon(465));
    CreateControls();
    CreateMenus();
    IsoRoot.SetNameKind(2);
    JolietRoot.SetNameKind(19);

    // Held through the whole constructor, so a handler that asks LockBusy with an owner is refused
    // while the form is half built. It is given back just before the last RefreshList.
    busy_ = 1;
    Modified = DiscBlank = false;
    ProjectBlocks = DiscCapacity = DiscFree = 0;
    ProjectMode = PROJECT_NONE;

    // A keeper that already exists is used as it is, but the destructor deletes it either way:
    // from here on the form owns it.
    if (!DriveKeeper)
        DriveKeeper = new RVDriveKeeper(RVDriveKeeper::Choose::Nothing);
    RecorderCount = 0;
    for (int i = 0; i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        // Passive drives are left out of the count, because the program does not poll them.
        if (drive->IsRecorder() && !IsPassiveDrive(drive))
            ++RecorderCount;
    }
    // The saved drive is taken up only when the setting is 0. With no setting stored the default
    // of 1 applies and this step is skipped.
    if (ReadSettingInt("FormSelectDriveShow", 1) == 0)
        ReadDefaultDrive();

    // The limits come before resize and the restored placement because Qt clamps a new size to
    // them. On a 2560 x 1600 screen the minimum is 640 x 400, so the default width of 600 becomes
    // 640.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setMinimumSize(MinTrackSize(screen->size()));
        setMaximumSize(screen->size());
    }
    resize(600, 400);
    RestoreFormPlacement(this);
    FindStartupTempDirectory();

    // Checked exactly when ShowNavi is set, through the item's own handler.
    MenuViewShowNavi->SetChecked(ReadSettingInt("ShowNavi", 1) == 0);
    MenuViewShowNaviClick(MenuViewShowNavi);

    RefreshList();
    // CreateControls set the style directly on the list, not through MenuViewStyleClick, so the
    // menu mark has to be brought into line here.
    MenuViewReport->SetChecked(ListView->ViewStyle() == vsReport);
    NaviBar->SetSimpleText(LangText(292));

    Shown = true;
    // Without a current drive this is false, which also keeps FormCloseQuery from offering a
    // second operation beside a running one.
    UnderrunProtection = CurrentDrive && CurrentDrive->SupportsUnderrunProtection();
    Writing = Making = Blanking = Closing = false;
    // The flag is process-wide and would outlive an earlier form, so it is cleared before the
    // arguments are read.
    StartedFromMirel = false;
    // Arguments are handled in order. Other words starting with '-' are ignored, as are empty
    // ones, directories and paths that do not exist; each remaining one goes to LoadProject.
    for (const std::string& arg : args) {
        if (arg == "-OnMirel")
            StartedFromMirel = true;
        else if (!arg.empty() && arg[0] != '-' && RVPathExists(arg.c_str(), 0) && !RVIsDirectory(arg.c_str()))
            LoadProject(arg);
    }

    // Posted, not called: the form handles what a second start hands over from its loop.
    SetWindowProc([this](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
        // The queued call may come up when the form is already gone; the QPointer is null by then
        // and the message is dropped. The sender gets its 0 at once, before the message has been
        // handled.
        QPointer<TFormMain> self(this);
        QMetaObject::invokeMethod(
            this, [self, msg, w, l] { if (self) self->HandleSuiteMessage(msg, w, l); }, Qt::QueuedConnection);
        return platform::LRESULT(0);
    });
    Handle();
    drop_ = new TDropFiles(this, [this](const std::vector<std::string>& paths) { OnDropFiles(paths); });
    drop_->SetAccept(true);
    Shown = true;
    // Milliseconds, so about five ticks a second. Ticks are delivered from the event loop and
    // therefore find the busy flag already released.
    Timer->SetInterval(200);
    Timer->SetEnabled(true);
    busy_ = 0;
    RefreshList();
}

TFormMain::~TFormMain()
{
    DestroyHandle();
    SetTrayIcon(false);
    if (drop_)
        drop_->SetAccept(false);
    Timer->SetEnabled(false);
    WriteSettingInt("ShowNavi", MenuViewShowNavi->Checked() ? 1 : 0);
    // Nobody is left to ask: changes go to the project file rather than being lost.
    if (Modified && ListView->Items().Count() > 0) {
        std::string path = ProjectPath.CStr();
        // A project that has no file yet goes to a fixed name in the temporary directory.
        if (path.empty())
            path = std::string(TempDirectory) + "\\LURVEN.QMX";
        SaveProject(path);
    }
    SetProjectMode(PROJECT_NONE);
    // Reads the id through CurrentDrive, so it stays ahead of deleting the keeper below. 0 stands
    // for no drive.
    WriteSettingInt("DefaultDrive", CurrentDrive ? CurrentDrive->DeviceId : 0);
    SaveFormPlacement(this);
    if (DriveKeeper) {
        delete DriveKeeper;
        DriveKeeper = nullptr;
    }
    if (StartedFromMirel)
        PostToMirel(WM_SUITE, SUITE_SHOW, 0);
    // Cleared only if it still points here, so a form created later keeps its own entry.
    if (FormMain == this)
        FormMain = nullptr;
}

// Lays the window out from top to bottom: the kind buttons with the size panel, then the list,
// which takes the spare height. The handlers are connected here, while the data they work on is
// set up afterwards by the constructor.
void TFormMain::CreateControls()
{
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(4, 4, 4, 0);
    auto* top = new QHBoxLayout;
    RadioButtonData = new TRadioButton(this, "RadioButtonData", LangText(276));
    RadioButtonAudio = new TRadioButton(this, "RadioButtonAudio", LangText(277));
    PanelDataSize = new TPanel(this, "PanelDataSize");
    PanelDataSize->SetCaption("");
    PanelDataSize->setMinimumWidth(140);
    top->addWidget(RadioButtonData);
    top->addWidget(RadioButtonAudio);
    top->addStretch(1);
    top->addWidget(PanelDataSize);
    frame->addLayout(top);
    RadioButtonData->OnClick = [this](TObject* s) { RadioButtonDataClick(s); };
    RadioButtonAudio->OnClick = [this](TObject* s) { RadioButtonAudioClick(s); };

    ListView = new TListView(this, "ListView");
    ListView->SetMultiSelect(true);
    ListView->SetReadOnly(true);
    ListView->SetViewStyle(vsReport);
    for (int i = 0; i < 4; ++i)
        ListView->Columns().Add()->SetWidth(200);
    ListView->SetLargeImages(new TImageList(this, 32, 32));
    ListView->SetSmallImages(new TImageList(this, 16, 16));
    ListView->OnSelectItem = [this](TObject*, TListItem*, bool) { ListViewChange(); };
    ListView->OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { ListViewKeyDown(s, key, shift); };
    ListView->SetDragMode(dmAutomatic);
    ListView->OnDragOver = [this](TObject*, TObject* source, int, int, bool& accept) { ListViewDragOver(source, accept); };
    ListView->OnDragDrop = [this](TObject*, TObject*, int, int) {
        // The target is the row under the pointer; -1 tells ListViewDragDrop that the item was
        // dropped on no row.
        ListViewDragDrop(ListView->DropTarget() ? ListView->DropTarget()->Index() : -1);
    };
    frame->addWidget(ListView, 1);

    NaviBar = new TStatusBar(this, "NaviBar");
    StatusBar = new TStatusBar(this, "StatusBar");
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new TLabel(StatusBar, "StatusPanel" + std::to_string(i));
        StatusPanels[i]->SetCaption("");
        // Only the first panel stretches; the other two keep to their text and the minimum widths
        // set below.
        StatusBar->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    // The panels keep a little room on either side, so that the last one's text does
    // not run into the window's edge and a wider text widens its panel.
    for (TLabel* panel : StatusPanels)
        panel->setContentsMargins(6, 0, 6, 0);
    StatusPanels[1]->setMinimumWidth(144);
    StatusPanels[2]->setMinimumWidth(80);

    Timer = new TTimer(this, "Timer");
    // Stays off until the constructor has finished its set-up, so that no tick meets an incomplete
    // form.
    Timer->SetEnabled(false);
    Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
}

// Works in three passes: create the items, hang them into the tree, connect the handlers. A new
// item needs an entry in the tree as well, or it exists without appearing in a menu.
void TFormMain::CreateMenus()
{
    MainMenu = new TMainMenu(this, "MainMenu");
    auto item = [this](const char* name, int text) { return new TMenuItem(MainMenu, name, LangText(text)); };
    MenuFile = item("MenuFile", 251);
    MenuFileNew = item("MenuFileNew", 252);
    MenuFileOpen = item("MenuFileOpen", 253);
    MenuFileSave = item("MenuFileSave", 254);
    MenuFileSaveAs = item("MenuFileSaveAs", 255);
    MenuFileExit = item("MenuFileExit", 256);
    MenuEdit = item("MenuEdit", 257);
    MenuEditUp = item("MenuEditUp", 258);
    MenuEditDown = item("MenuEditDown", 259);
    MenuEditDelete = item("MenuEditDelete", 260);
    MenuEditDeleteAll = item("MenuEditDeleteAll", 261);
    MenuView = item("MenuView", 262);
    MenuViewIcon = item("MenuViewIcon", 263);
    MenuViewSmallIcon = item("MenuViewSmallIcon", 264);
    MenuViewList = item("MenuViewList", 265);
    MenuViewReport = item("MenuViewReport", 266);
    MenuViewShowNavi = item("MenuViewShowNavi", 267);
    MenuSpecial = item("MenuSpecial", 268);
    MenuSpecialMakeMirel = item("MenuSpecialMakeMirel", 269);
    MenuSpecialWriteDisc = item("MenuSpecialWriteDisc", 270);
    MenuSpecialSelectDrive = item("MenuSpecialSelectDrive", 271);
    MenuSpecialBlankDisc = item("MenuSpecialBlankDisc", 272);
    MenuHelp = item("MenuHelp", 273);
    MenuHelpTopic = item("MenuHelpTopic", 274);
    MenuHelpVersion = item("MenuHelpVersion", 275);

    const std::vector<std::pair<TMenuItem*, std::vector<TMenuItem*>>> tree = {
        {MenuFile, {MenuFileNew, MenuFileOpen, MenuFileSave, MenuFileSaveAs, MenuFileExit}},
        {MenuEdit, {MenuEditUp, MenuEditDown, MenuEditDelete, MenuEditDeleteAll}},
        {MenuView, {MenuViewIcon, MenuViewSmallIcon, MenuViewList, MenuViewReport, MenuViewShowNavi}},
        {MenuSpecial, {MenuSpecialMakeMirel, MenuSpecialWriteDisc, MenuSpecialSelectDrive, MenuSpecialBlankDisc}},
        {MenuHelp, {MenuHelpTopic, MenuHelpVersion}},
    };
    for (const auto& [top, children] : tree) {
        MainMenu->Items()->Add(top);
        for (TMenuItem* child : children)
            top->Add(child);
    }
    // Sharing one group makes these four exclude each other: checking one unchecks the rest.
    // MenuViewShowNavi stays outside the group because it is an independent switch.
    for (TMenuItem* view : {MenuViewIcon, MenuViewSmallIcon, MenuViewList, MenuViewReport}) {
        view->SetRadioItem(true);
        view->SetGroupIndex(1);
    }

    MenuFile->OnClick = [this](TObject* s) { MenuFileClick(s); };
    MenuFileNew->OnClick = [this](TObject* s) { MenuFileNewClick(s); };
    MenuFileOpen->OnClick = [this](TObject* s) { MenuFileOpenClick(s); };
    MenuFileSave->OnClick = [this](TObject* s) { MenuFileSaveClick(s); };
    MenuFileSaveAs->OnClick = [this](TObject* s) { MenuFileSaveAsClick(s); };
    MenuFileExit->OnClick = [this](TObject*) { Close(); };
    MenuEdit->OnClick = [this](TObject* s) { MenuEditClick(s); };
    MenuEditUp->OnClick = [this](TObject* s) { MenuEditUpClick(s); };
    MenuEditDown->OnClick = [this](TObject* s) { MenuEditDownClick(s); };
    MenuEditDelete->OnClick = [this](TObject* s) { MenuEditDeleteClick(s); };
    MenuEditDeleteAll->OnClick = [this](TObject* s) { MenuEditDeleteAllClick(s); };
    MenuViewIcon->OnClick = [this](TObject*) { MenuViewStyleClick(MenuViewIcon, vsIcon); };
    MenuViewSmallIcon->OnClick = [this](TObject*) { MenuViewStyleClick(MenuViewSmallIcon, vsSmallIcon); };
    MenuViewList->OnClick = [this](TObject*) { MenuViewStyleClick(MenuViewList, vsList); };
    MenuViewReport->OnClick = [this](TObject*) { MenuViewStyleClick(MenuViewReport, vsReport); };
    MenuViewShowNavi->OnClick = [this](TObject* s) { MenuViewShowNaviClick(s); };
    MenuSpecial->OnClick = [this](TObject* s) { MenuSpecialClick(s); };
    MenuSpecialMakeMirel->OnClick = [this](TObject* s) { MenuSpecialMakeMirelClick(s); };
    MenuSpecialWriteDisc->OnClick = [this](TObject* s) { MenuSpecialWriteDiscClick(s); };
    MenuSpecialSelectDrive->OnClick = [this](TObject* s) { MenuSpecialSelectDriveClick(s); };
    MenuSpecialBlankDisc->OnClick = [this](TObject* s) { MenuSpecialBlankDiscClick(s); };
    MenuHelpVersion->OnClick = [this](TObject* s) { MenuHelpVersionClick(s); };
}

// Taking swaps 0 for 1 in one atomic step and fails at once, without waiting, if the flag is
// already 1. Giving back does not check who holds it, so call it only after a successful take. A
// nested handler passes a null owner to both calls and so leaves the outer handler's hold
// untouched.
bool TFormMain::LockBusy(bool take, TObject* owner)
{
    if (!owner)
        return true;
    if (!take) {
        busy_ = 0;
        return true;
    }
    int expected = 0;
    return busy_.compare_exchange_strong(expected, 1);
}

// Hiding has two forms: during a write or make the window disappears into the tray, otherwise it
// is merely minimised and no tray icon is made.
void TFormMain::ShowMain(bool show)
{
    Shown = show;
    if (show) {
        SetTrayIcon(false);
        Show();
        // Removes just the minimised bit, so a maximised window comes back maximised.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    } else if (Writing || Making) {
        Hide();
        SetTrayIcon(true);
    } else {
        setWindowState(windowState() | Qt::WindowMinimized);
    }
}

// The argument says whether the window is hidden, and so whether the icon is wanted. Repeated
// calls are harmless: true reuses the existing icon and refreshes its picture and hint, false does
// nothing once the icon is gone.
void TFormMain::SetTrayIcon(bool hidden)
{
    if (hidden) {
        if (!tray_)
            tray_ = new TTrayIcon(this, "TrayIcon");
        tray_->SetIcon(windowIcon());
        tray_->SetHint(Caption());
        tray_->SetVisible(true);
    } else if (tray_) {
        tray_->SetVisible(false);
        delete tray_;
        tray_ = nullptr;
    }
}

void TFormMain::HandleSuiteMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM lParam)
{
    switch (msg) {
    // Another program ends this one with WM_QUIT as well as with the session's end.
    case platform::WM_QUERYENDSESSION:
    case platform::WM_QUIT: OnQueryEndSession(); break;
    case WM_LURVEN_ACTIVATE: OnShowRequest(); break;
    case WM_LURVEN_OPENFILES: OnOpenRequest(lParam); break;
    default: break;
    }
}

// A second start without a file only brings the window forward; the project, which
// a running write or make has copied already, stays as the user left it.
void TFormMain::OnShowRequest()
{
    // Calling the window back takes back an earlier wish to close. Otherwise EndOperation would
    // end the program after a successful run while the user is looking at it.
    if (Writing || Making)
        Closing = false;
    ShowMain(true);
    activateWindow();
    raise();
}

void TFormMain::OnOpenRequest(platform::LPARAM atom)
{
    // Read ahead of the busy test, so the text is taken from the atom even when the request is
    // then turned away. Such a request is dropped, not queued.
    const std::string path = TakeAtomText(atom);
    if (!LockBusy(true, this))
        return;
    if (AskAboutChanges())
        LoadProject(path);
    RefreshList();
    UpdateStatus();
    LockBusy(false, this);
}

// Refused while a disc is written or made; otherwise the window closes through its
// close question, so changed work is not dropped unasked. Under a command's box or wait
// nobody is asked: its boxes close unanswered, and the changed project goes to its
// file as the window goes at the end.
void TFormMain::OnQueryEndSession()
{
    if (Writing || Making)
        return;
    if (vcl::CommandWaits()) {
        Application->Terminate();
        return;
    }
    Close();
}

// Decides whether the window may close now. Changed work brings up four choices: close without
// saving, save and close, make a virtual disc, or write a disc. Closing is set first because it
// must outlast this call when a run has to finish: EndOperation reads it then. Cancelling the box
// or a failed save clears it again.
void TFormMain::FormCloseQuery(TObject*, bool& canClose)
{
    Closing = true;
    if (Modified && ListView->Items().Count() > 0) {
        canClose = false;
        TFormRadioBox& box = *FormRadioBox;
        // The box is a shared global one, so settings left from its last use are cleared first.
        box.Reset();
        box.SetCaption(LangText(321));
        box.Label1->SetCaption(LangText(322));
        SetChoices(box, 323);
        box.RadioButton1->SetChecked(true);
        // A second run beside a running one needs underrun protection. Making is therefore offered
        // when idle, or during a write with protection, but not during another make.
        box.RadioButton3->SetEnabled(!Making && (!Writing || UnderrunProtection));
        // Writing is never offered during a write. During a make it needs both protection and a
        // disc that CanWrite accepts; when idle, CanWrite alone decides.
        box.RadioButton4->SetEnabled(Writing ? false : Making ? UnderrunProtection && CanWrite() : CanWrite());
        if (!box.Execute()) {
            Closing = false;
            return;
        }
        if (box.RadioButton1->Checked() || box.RadioButton2->Checked()) {
            if (box.RadioButton2->Checked() && !SaveProject("")) {
                Closing = false;
                return;
            }
            // The choice is made, but the run must finish first: the window goes to the tray with
            // canClose false and Closing still set.
            if (Writing || Making) {
                ShowMain(false);
                return;
            }
            // Also keeps the destructor from saving a project whose changes the user has just
            // given up.
            Modified = false;
            canClose = true;
            return;
        }
        // canClose stays false for both disc choices, since the window has to live through the
        // run. With Closing still set, a successful run then ends the program.
        if (box.RadioButton3->Checked()) {
            if (ConfirmMakeMirel())
                StartMakeMirel();
            return;
        }
        if (ConfirmWrite())
            StartWrite();
        return;
    }
    if (Writing || Making) {
        canClose = false;
        ShowMain(false);
        return;
    }
    canClose = true;
}

// The flag is cleared before EndOperation, which tests it to see whether anything still runs. A
// second call for the same run finds it cleared and returns false.
bool TFormMain::EndWrite(bool success)
{
    if (!Writing)
        return false;
    Writing = false;
    EndOperation(success);
    return true;
}

// A write or make run has ended: the program ends when the user had asked to close
// and the run succeeded, else the window comes back once nothing runs.
void TFormMain::EndOperation(bool success)
{
    if (Closing && success) {
        Closing = false;
        // The user's answer in the close box covered these changes, so the destructor must not
        // save them again.
        Modified = false;
        Application->Terminate();
    } else if (Closing) {
        // A failed run cancels the close, so the user gets the window back with the project still
        // in it.
        Closing = false;
        ShowMain(true);
    } else if (!Making && !Writing) {
        ShowMain(true);
    }
    UpdateStatus();
}

void TFormMain::MenuViewStyleClick(TMenuItem* item, TViewStyle style)
{
    item->SetChecked(true);
    ListView->SetViewStyle(style);
    RefreshList();
}

// Flips the mark itself, so a caller that wants a given state must set the opposite first, as the
// constructor does. The size grip belongs to the status bar only while the navigation bar is
// hidden.
void TFormMain::MenuViewShowNaviClick(TObject*)
{
    StatusBar->hide();
    MenuViewShowNavi->SetChecked(!MenuViewShowNavi->Checked());
    NaviBar->setVisible(MenuViewShowNavi->Checked());
    StatusBar->SetSizeGrip(!MenuViewShowNavi->Checked());
    StatusBar->show();
    UpdateStatus();
}

void TFormMain::MenuHelpVersionClick(TObject*)
{
    TFormVersion version(this);
    version.Execute();
    activateWindow();
}
