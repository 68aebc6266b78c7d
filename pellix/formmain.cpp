/*
 * Builds the main window and carries the program from its start to its end. The constructor
 * creates the controls, then either leaves the work to another copy and ends, or creates the
 * dialogs, installs the request callbacks, loads the settings and starts the timer. Messages from
 * other programs and later starts come in through WindowProc, which passes them to the WM
 * handlers. The ways to close share closeState_, which FormCloseQuery reads to let the window go,
 * hide it or ask. Once ended_ is set or the application has terminated, Ended() keeps message
 * boxes shut and tells waiting requests so.
 */
#include "pellix/formmain.h"

#include "forms/discplace.h"
#include "forms/listviewlayout.h"
#include "common/signal.h"
#include "pellix/arguments.h"
#include "pellix/client/client.h"
#include "pellix/formconfigpwin.h"
#include "pellix/formforward.h"
#include "pellix/formmyserver.h"
#include "pellix/formregist.h"
#include "pellix/popupwindow.h"
#include "pellix/process.h"
#include "pellix/programicon.h"
#include "pellix/waits.h"
#include "platform/atoms.h"
#include "platform/module.h"
#include "platform/sysinfo.h"
#include "platform/vcl/dropfiles.h"
#include "platform/vcl/heldbox.h"
#include "platform/vcl/toolkittexts.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <QApplication>
#include <QFormLayout>
#include <QPixmap>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vcl;

namespace {

constexpr int kVkControl = 0x11;

// A first "*", "?" or "!" marks a message's kind and is not shown.
std::string Shown(const std::string& text)
{
    // Only one mark is taken off: "!!a" shows as "!a". A text of just "*" shows as nothing.
    if (!text.empty() && (text[0] == '*' || text[0] == '?' || text[0] == '!'))
        return text.substr(1);
    return text;
}

using pellix::IsExistingFile;
using pellix::SuitePath;


// The program's pictures are not part of the suite: plain squares stand in for them.
} // namespace

// There are two ways out. A start that installs itself or hands its arguments to a running copy
// leaves early with handedOver_ set and without dialogs, callbacks or settings; otherwise the
// window is set up in full. Both call DoCreate, as the destructor calls DoDestroy in both cases.
TFormMain::TFormMain(QWidget* owner, const std::vector<std::string>& args) : TForm(owner)
{
    // The program speaks Japanese only: so do the toolkit's dialogs and buttons.
    vcl::SetToolkitLanguage("ja");
    UseFixedJapaneseTexts();
    SetName("FormMain");
    BuildControls();
    SetCaption("Nolvaro startup");
    MakeSmallWindows();

    std::string line;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + arg;
    std::string self;
    platform::GetProgramFileName(self);
    // The order matters: when the installed copy is older and InstallSelf succeeds, no running
    // copy is looked for. If there is nothing to install or the install fails, the hand-over is
    // tried, unless "-Multi" asks for a further copy.
    if ((IsInstalledCopyOlder(self) && InstallSelf(self)) ||
        (line.find("-Multi") == std::string::npos && HandOverToRunningCopy(args))) {
        // Tells the destructor to skip saving: LoadSettings has not run in this case, so the
        // controls hold no settings worth keeping.
        handedOver_ = true;
        if (Application) {
            Application->SetShowMainForm(false);
            Application->Terminate();
        }
        DoCreate();
        return;
    }

    // Set only after the hand-over check, because HandOverToRunningCopy looks for a window by this
    // very caption and could otherwise find this one. From here on, a later start can find this
    // copy.
    SetCaption(kProductName);
    if (Application)
        Application->SetTitle(Caption());
    // The dialogs come after BuildControls because they work on the main window's controls; the
    // forward dialog, for example, copies ComboBoxSendTo in and out.
    popupWindow_ = new TFormPopupWindow(this);
    formForward_ = new TFormForward(this);
    formRegist_ = new TFormRegist(this);
    formChangePassword_ = new TFormChangePassword(this);
    formConfigPwin_ = new TFormConfigPwin(this);
    formMyServer_ = new TFormMyServer(this);
    pellix::DebugMode() = line.find("-Debug") != std::string::npos;
    SetKeyPreview(true);
    SetIcon(pellix::ProgramIcon());
    // The handler is set before the handle is asked for, so that a message to the handle already
    // finds WindowProc.
    SetWindowProc([this](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) { return WindowProc(msg, w, l); });
    Handle();
    PageControl->SetActivePage(TabSheetWelcome);
    // The user's name and password go to another server only with the user's word,
    // asked by the window for the request's thread.
    pellix::SetRedirectQuestion([this](const STRING& from, const STRING& to) {
        const std::string text = pellix::JText("サーバ ") + from + pellix::JText(" から ") + to +
                                 pellix::JText(" への接続を求められました。\nユーザー名とパスワードをこのサーバへ送っても良いですか?");
        // Starts as false, so that only a plain OK lets the name and password go. The box fills it
        // in by reference, and it is read once SynchronizeCall has returned.
        bool agreed = false;
        vcl::SynchronizeCall([&] {
            agreed = vcl::MessageBox(this, text, Caption(), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) ==
                     platform::IDOK;
        });
        return agreed;
    });
    // A command's requests to the server wait with the windows at work; the start and
    // the end of the program run no command, and their requests wait in place.
    pellix::SetRequestWait({[] { return vcl::IsMainThread() && vcl::HandlerRunning(); },
                            [this] { return ServeWhileTalking(); }});

    LabelVersion->SetCaption(pellix::VersionText());
    LabelProgress->SetCaption("");
    ButtonPassword->SetEnabled(false);
    UpDownPolling->SetMax(17);
    UpDownPolling->OnClick = [this](TObject* s, TUDBtnType) { UpDownPollingClick(s); };
    LoadSettings();
    // Comes after LoadSettings, so that the text shows the position as it stands once the settings
    // are loaded.
    EditPolling->SetText(PollingText(UpDownPolling->Position()));
    LastListTime = LastPollTime = 0;
    LoggedIn = Sending = Receiving = false;

    // "-AutoLogin" must match in full, while rfind with position 0 tests only whether the argument
    // begins with "-Remove=". Each existing file overwrites the one before, so the last one stays
    // in the box; a hand-over to a running copy takes the first instead.
    for (const std::string& arg : args) {
        if (arg == "-AutoLogin")
            AutoLogin = true;
        else if (arg.rfind("-Remove=", 0) == 0)
            vcl::MessageBox(this, pellix::JText("アップデートが完了しました。"), kProductName, platform::MB_OK);
        else if (IsExistingFile(arg))
            EditExportFile->SetText(SuitePath(arg));
    }
    ShowTabs(false);
    SetStatus("");

    OnShow = [this](TObject* s) { FormShow(s); };
    OnHide = [this](TObject* s) { FormHide(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    // Started only after the handlers, fields and dialogs are in place, as a tick may use them.
    Timer->SetEnabled(true);
    if (RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadInt("MyServerRun", 0) != 0)
        StartMyServer();
    DoCreate();
}

// A copy that handed over has nothing to undo beyond DoDestroy. Otherwise the two callbacks go
// first, since they capture this and must not be called on a window that is gone. SaveSettings
// runs while the controls still exist.
TFormMain::~TFormMain()
{
    DoDestroy();
    if (handedOver_)
        return;
    pellix::SetRedirectQuestion(nullptr);
    pellix::SetRequestWait({});
    SetTrayIcon(QIcon());
    SaveSettings();
    DestroyHandle();
    delete popupWindow_;
}

// Creates the controls that the rest of the constructor relies on, so it must run before
// LoadSettings, ShowTabs and the dialogs. The pages take their look from layouts; handlers are
// connected here, but the timer stays off until the constructor has finished its setup.
void TFormMain::BuildControls()
{
    BuildMenus();
    auto* frame = new QVBoxLayout(ClientArea());
    PageControl = new TPageControl(this, "PageControl");
    frame->addWidget(PageControl);
    TabSheetWelcome = new TTabSheet(PageControl, "TabSheetWelcome", pellix::JText("ようこそ"));
    TabSheetRegist = new TTabSheet(PageControl, "TabSheetRegist", "LOGIN");
    TabSheetSend = new TTabSheet(PageControl, "TabSheetSend", pellix::JText("送信登録"));
    TabSheetRecv = new TTabSheet(PageControl, "TabSheetRecv", pellix::JText("受信一覧"));

    auto* welcome = new QVBoxLayout(TabSheetWelcome);
    Image1 = new TImage(TabSheetWelcome, "Image1");
    welcome->addWidget(Image1);
    GroupBox1 = new TGroupBox(TabSheetWelcome, "GroupBox1", pellix::JText("Nolvaro POP Window の設定"));
    auto* popup = new QFormLayout(GroupBox1);
    ComboBoxPWMode = new TComboBox(GroupBox1, "ComboBoxPWMode");
    ComboBoxPWMode->SetStyle(csDropDownList);
    // The index is the setting: 0 always, 1 on arrival, 2 hidden. PMOpenSubClick and the settings
    // dialog test these numbers, so a changed order has to be changed there as well.
    for (const char* item : {"常時", "着信時", "非表示"})
        ComboBoxPWMode->Items().Add(pellix::JText(item));
    ComboBoxPWComment = new TComboBox(GroupBox1, "ComboBoxPWComment");
    ComboBoxPWComment->SetStyle(csDropDownList);
    for (const char* item : {"表示する", "表示しない"})
        ComboBoxPWComment->Items().Add(pellix::JText(item));
    popup->addRow("Nolvaro POP Window の表示", ComboBoxPWMode);
    popup->addRow("Nolvaro の添付コメント表示", ComboBoxPWComment);
    // The group is never meant to be seen here: its two boxes hold the notification window's
    // settings, which the user edits through TFormConfigPwin.
    GroupBox1->SetVisible(false);
    welcome->addWidget(GroupBox1);
    welcome->addStretch();

    BuildLoginPage();

    BuildSendPage();
    BuildRecvPage();
    PageControl->OnChange = [this](TObject* s) { PageControlChange(s); };

    LabelProgress = new TLabel(this, "LabelProgress");
    frame->addWidget(LabelProgress);
    PanelProgress = new TPanel(this, "PanelProgress");
    PanelProgress->setFixedHeight(8);
    PanelPosition = new TPanel(PanelProgress, "PanelPosition");
    // Lies in PanelProgress without a layout, so its width can be set freely; at 0 the bar is
    // empty.
    PanelPosition->setGeometry(0, 0, 0, 8);
    PanelPosition->SetColor(Qt::darkBlue);
    frame->addWidget(PanelProgress);
    ButtonClose = new TButton(this, "ButtonClose", pellix::JText("閉じる"));
    ButtonClose->OnClick = [this](TObject*) { Close(); };
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ButtonClose);
    frame->addLayout(bottom);
    StatusBar = new TStatusBar(this, "StatusBar");

    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(1000);
    Timer->SetEnabled(false);
    Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };

    PopupMenu = new TPopupMenu(this, "PopupMenu");
    PMDelete = new TMenuItem(PopupMenu, "PMDelete", pellix::JText("削除(&D)"));
    PMRecv = new TMenuItem(PopupMenu, "PMRecv", pellix::JText("受信(&R)"));
    PMInstall = new TMenuItem(PopupMenu, "PMInstall", "Install");
    PMComment = new TMenuItem(PopupMenu, "PMComment", pellix::JText("コメント(&C)"));
    PMForward = new TMenuItem(PopupMenu, "PMForward", pellix::JText("転送(&F)"));
    PMOpenMain = new TMenuItem(PopupMenu, "PMOpenMain", pellix::JText("メインウィンドウを開く(&M)"));
    PMOpenSub = new TMenuItem(PopupMenu, "PMOpenSub", pellix::JText("POP Windowを開く(&O)"));
    PMQuit = new TMenuItem(PopupMenu, "PMQuit", pellix::JText("終了(&X)"));
    for (TMenuItem* item : {PMDelete, PMRecv, PMInstall, PMComment, PMForward, PMOpenMain, PMOpenSub, PMQuit})
        PopupMenu->Items()->Add(item);
    PopupMenu->OnPopup = [this](TObject* s) { PopupMenuPopup(s); };
    PMDelete->OnClick = [this](TObject* s) { ButtonDeleteClick(s); };
    PMRecv->OnClick = [this](TObject* s) { ButtonRecvClick(s); };
    PMComment->OnClick = [this](TObject* s) { ButtonCommentClick(s); };
    PMForward->OnClick = [this](TObject* s) { PMForwardClick(s); };
    PMOpenMain->OnClick = [this](TObject* s) { PMOpenMainClick(s); };
    PMOpenSub->OnClick = [this](TObject* s) { PMOpenSubClick(s); };
    PMQuit->OnClick = [this](TObject* s) { MenuFileExitClick(s); };
    // Null means that no icon is in the tray; SetTrayIcon creates the object at first use and sets
    // this back to null on removal.
    TrayIcon = nullptr;
    Drops = new TDropFiles(this, [this](const std::vector<std::string>& paths) { WMDropFiles(paths); });
}

void TFormMain::BuildLoginPage()
{
    auto* page = new QFormLayout(TabSheetRegist);
    EditAlias = new TEdit(TabSheetRegist, "EditAlias");
    EditAlias->SetMaxLength(32);
    page->addRow("ユーザー名", EditAlias);
    EditPassword = new TEdit(TabSheetRegist, "EditPassword");
    EditPassword->SetMaxLength(16);
    EditPassword->SetPasswordChar('*');
    // Marks the password as typed on a change; code that fills the box itself goes through
    // SetPasswordText to set the flag as it needs.
    EditPassword->OnChange = [this](TObject*) { passwordTyped_ = true; };
    CheckBoxPassword = new TCheckBox(TabSheetRegist, "CheckBoxPassword", pellix::JText("保存"));
    ButtonPassword = new TButton(TabSheetRegist, "ButtonPassword", pellix::JText("変更"));
    auto* password = new QHBoxLayout;
    password->addWidget(EditPassword);
    password->addWidget(CheckBoxPassword);
    password->addWidget(ButtonPassword);
    page->addRow("パスワード", password);
    ComboBoxHost = new TComboBox(TabSheetRegist, "ComboBoxHost");
    page->addRow("サーバ", ComboBoxHost);
    EditPolling = new TEdit(TabSheetRegist, "EditPolling");
    UpDownPolling = new TUpDown(TabSheetRegist, "UpDownPolling");
    auto* polling = new QHBoxLayout;
    polling->addWidget(EditPolling);
    polling->addWidget(UpDownPolling);
    page->addRow("ポーリング周期(分)", polling);
    ButtonRegist = new TButton(TabSheetRegist, "ButtonRegist", pellix::JText("ログイン"));
    ButtonRegist->OnClick = [this](TObject* s) { ButtonRegistClick(s); };
    ButtonPassword->OnClick = [this](TObject* s) { MenuOptiPasswordClick(s); };
    page->addRow("", ButtonRegist);
    LabelVersion = new TLabel(TabSheetRegist, "LabelVersion");
    LabelRegist = new TLabel(TabSheetRegist, "LabelRegist");
    page->addRow(LabelVersion, LabelRegist);
}

// Menu items share their handlers with the buttons and the popup menu, so a command behaves alike
// wherever it is chosen. The handlers on the top items, such as MenuFileClick, set which entries
// are enabled, and do not run a command.
void TFormMain::BuildMenus()
{
    MainMenu = new TMainMenu(this, "MainMenu");
    MenuFile = new TMenuItem(MainMenu, "MenuFile", pellix::JText("ファイル(&F)"));
    MenuFileRegist = new TMenuItem(MainMenu, "MenuFileRegist", pellix::JText("登録(&R)"));
    MenuFileLogin = new TMenuItem(MainMenu, "MenuFileLogin", pellix::JText("ログイン(&L)"));
    MenuFileClose = new TMenuItem(MainMenu, "MenuFileClose", pellix::JText("閉じる(&C)"));
    auto* separator = new TMenuItem(MainMenu, "N1", "-");
    MenuFileExit = new TMenuItem(MainMenu, "MenuFileExit", pellix::JText("Nolvaro の終了(&X)"));
    MainMenu->Items()->Add(MenuFile);
    for (TMenuItem* item : {MenuFileRegist, MenuFileLogin, MenuFileClose, separator, MenuFileExit})
        MenuFile->Add(item);
    MenuFile->OnClick = [this](TObject* s) { MenuFileClick(s); };
    MenuFileLogin->OnClick = [this](TObject* s) { MenuFileLoginClick(s); };
    MenuFileRegist->OnClick = [this](TObject* s) { MenuFileRegistClick(s); };
    MenuFileClose->OnClick = [this](TObject* s) { MenuFileCloseClick(s); };
    MenuFileExit->OnClick = [this](TObject* s) { MenuFileExitClick(s); };

    MenuView = new TMenuItem(MainMenu, "MenuView", pellix::JText("表示(&V)"));
    MenuViewComment = new TMenuItem(MainMenu, "MenuViewComment", pellix::JText("コメントの表示(&C)..."));
    MenuViewUpdate = new TMenuItem(MainMenu, "MenuViewUpdate", pellix::JText("最新の情報に更新(&N)"));
    MainMenu->Items()->Add(MenuView);
    for (TMenuItem* item : {MenuViewComment, new TMenuItem(MainMenu, "N2", "-"), MenuViewUpdate})
        MenuView->Add(item);
    MenuView->OnClick = [this](TObject* s) { MenuViewClick(s); };
    MenuViewComment->OnClick = [this](TObject* s) { ButtonCommentClick(s); };
    MenuViewUpdate->OnClick = [this](TObject* s) { ButtonListClick(s); };

    MenuOption = new TMenuItem(MainMenu, "MenuOption", pellix::JText("オプション(&O)"));
    MenuOptiPassword = new TMenuItem(MainMenu, "MenuOptiPassword", pellix::JText("パスワードの変更(&C)..."));
    MenuOptiConfigPwin = new TMenuItem(MainMenu, "MenuOptiConfigPwin", pellix::JText("Nolvaro POP Window の設定(&S)..."));
    MenuOptiConfigMysvr = new TMenuItem(MainMenu, "MenuOptiConfigMysvr", pellix::JText("マイサーバの設定(&M)..."));
    MainMenu->Items()->Add(MenuOption);
    for (TMenuItem* item : {MenuOptiPassword, MenuOptiConfigPwin, MenuOptiConfigMysvr})
        MenuOption->Add(item);
    MenuOptiConfigMysvr->OnClick = [this](TObject* s) { MenuOptiConfigMysvrClick(s); };
    MenuOptiConfigPwin->OnClick = [this](TObject* s) { MenuOptiConfigPwinClick(s); };
    MenuOption->OnClick = [this](TObject* s) { MenuOptionClick(s); };
    MenuOptiPassword->OnClick = [this](TObject* s) { MenuOptiPasswordClick(s); };

    MenuComm = new TMenuItem(MainMenu, "MenuComm", pellix::JText("通信(&S)"));
    MenuCommSendFile = new TMenuItem(MainMenu, "MenuCommSendFile", pellix::JText("送信(&S)"));
    MenuCommRecvFile = new TMenuItem(MainMenu, "MenuCommRecvFile", pellix::JText("受信(&M)"));
    MenuCommForward = new TMenuItem(MainMenu, "MenuCommForward", pellix::JText("他ユーザへ転送(&F)"));
    MenuCommDelete = new TMenuItem(MainMenu, "MenuCommDelete", pellix::JText("サーバから削除(&D)"));
    MainMenu->Items()->Add(MenuComm);
    for (TMenuItem* item : {MenuCommSendFile, new TMenuItem(MainMenu, "N3", "-"), MenuCommRecvFile, MenuCommForward, MenuCommDelete})
        MenuComm->Add(item);
    MenuComm->OnClick = [this](TObject* s) { MenuCommClick(s); };
    MenuCommSendFile->OnClick = [this](TObject* s) { ButtonSendClick(s); };
    MenuCommRecvFile->OnClick = [this](TObject* s) { MenuCommRecvFileClick(s); };
    MenuCommForward->OnClick = [this](TObject* s) { MenuCommForwardClick(s); };
    MenuCommDelete->OnClick = [this](TObject* s) { ButtonDeleteClick(s); };

    MenuHelp = new TMenuItem(MainMenu, "MenuHelp", pellix::JText("ヘルプ(&H)"));
    MenuHelpAbout = new TMenuItem(MainMenu, "MenuHelpAbout", pellix::JText("バージョン情報(&V)..."));
    MainMenu->Items()->Add(MenuHelp);
    MenuHelp->Add(MenuHelpAbout);
    MenuHelpAbout->OnClick = [this](TObject* s) { MenuHelpAboutClick(s); };
}

// True means that a running copy was found and this one should end. Holding Ctrl, which makes
// GetKeyState negative, starts a further copy instead. The path travels as a global atom, because
// a pointer of this process would mean nothing in the other one.
bool TFormMain::HandOverToRunningCopy(const std::vector<std::string>& args)
{
    platform::HWND running = platform::FindWindow("TFormMain", kProductName);
    if (!running || platform::GetKeyState(kVkControl) < 0)
        return false;
    std::string line, path;
    for (const std::string& arg : args)
        line += (line.empty() ? "" : " ") + arg;
    // The joined line is tried first, as a path with blanks may arrive in pieces: "my" and
    // "list.txt" become "my list.txt". Only if no such file exists is the first argument that
    // names a file taken.
    if (IsExistingFile(line)) {
        path = SuitePath(line);
    } else {
        for (const std::string& arg : args)
            if (IsExistingFile(arg)) {
                path = SuitePath(arg);
                break;
            }
    }
    // With no file to pass on, the running copy is only asked to show itself; its WindowProc turns
    // the 1 into SetVisible(true).
    if (path.empty()) {
        platform::PostMessage(running, platform::WM_SHOWWINDOW, 1, 0);
        return true;
    }
    // Once posted, the atom belongs to the receiver, and WMHandOver deletes it. If the post fails
    // nobody else would, so it is deleted here.
    platform::ATOM atom = platform::GlobalAddAtom(path.c_str());
    if (atom && !platform::PostMessage(running, WM_PELLIX_OPENPATH, 0, atom))
        platform::GlobalDeleteAtom(atom);
    return true;
}

// Besides hiding the pages this sets a state others read: dropped and handed-over files are taken
// only while the send page is visible, and FormCloseQuery asks or hides only while the receive
// page is.
void TFormMain::ShowTabs(bool show)
{
    TabSheetSend->SetTabVisible(show);
    TabSheetRecv->SetTabVisible(show);
}

// The suite ships no help viewer, so an empty status points to no help either.
void TFormMain::SetStatus(const std::string& text) { StatusBar->SetSimpleText(Shown(text)); }

// A window that has ended tells nothing more: what its commands ran into then is
// the end's doing.
int TFormMain::ShowInfo(const std::string& text)
{
    if (Ended())
        return platform::IDOK;
    return vcl::MessageBox(this, Shown(text), Caption(), platform::MB_OK);
}

// Tells whether a box was shown: an empty text from ErrorText means there is nothing to report,
// and an ended window stays silent.
bool TFormMain::ShowError(const PELLIXP& client, const std::string& prefix)
{
    const std::string text = ErrorText(client, prefix);
    if (text.empty() || Ended())
        return false;
    vcl::MessageBox(this, Shown(text), Caption(), platform::MB_OK | platform::MB_ICONERROR);
    return true;
}

// Both tests are needed: FormClose sets ended_ when the window closes, while WMQueryEndSession
// terminates the application without going through FormClose first.
bool TFormMain::Ended() const { return ended_ || (Application && Application->Terminated()); }

namespace {

// The timer's commands wait while another command waits: they would run inside it.
class TimerPaused {
public:
    // Takes the handler away rather than stopping the timer, so whether the timer is enabled stays
    // untouched. Pauses may nest: an inner one saves the empty handler and puts it back, and only
    // the outermost restores the real one.
    explicit TimerPaused(TTimer* timer) : timer_(timer), handler_(timer->OnTimer) { timer->OnTimer = nullptr; }
    ~TimerPaused() { timer_->OnTimer = handler_; }
    TimerPaused(const TimerPaused&) = delete;
    TimerPaused& operator=(const TimerPaused&) = delete;

private:
    TTimer* timer_;
    TNotifyEvent handler_;
};

} // namespace

// For waits inside a command: messages are still handled, but a tick cannot start the timer's
// commands in the middle of it.
void TFormMain::WaitTimerPaused(unsigned ms)
{
    const TimerPaused paused(Timer);
    pellix::WaitWithMessages(ms);
}

// Called again and again by a request that waits on the main thread. It handles the messages that
// have come in and then reports whether the program has ended meanwhile.
bool TFormMain::ServeWhileTalking()
{
    const TimerPaused paused(Timer);
    if (Application)
        Application->ProcessMessages();
    return Ended();
}

// A null icon removes the tray icon and gives false if there was none to remove; any other icon
// creates the object when needed and updates it. FormClose and the destructor can therefore both
// ask for the removal.
bool TFormMain::SetTrayIcon(const QIcon& icon, const std::string& tip)
{
    if (icon.isNull()) {
        if (!TrayIcon)
            return false;
        TrayIcon->SetVisible(false);
        delete TrayIcon;
        TrayIcon = nullptr;
        return true;
    }
    if (!TrayIcon) {
        TrayIcon = new TTrayIcon(this, "TrayIcon");
        // The numbers are the event codes that WMTrayIcon also gets through WM_TRAYICON, so both
        // ways lead to the same actions.
        TrayIcon->OnDblClick = [this](TObject*) { WMTrayIcon(0x203); };
        TrayIcon->OnRightUp = [this](TObject*) { WMTrayIcon(0x205); };
    }
    TrayIcon->SetIcon(icon);
    // Without a tip the product name is used; either is cut to 63 bytes.
    TrayIcon->SetHint((tip.empty() ? std::string(kProductName) : tip).substr(0, 63));
    TrayIcon->SetVisible(true);
    return true;
}

// Moves the current text to the top of the box's list and keeps at most ten entries. With "b"
// typed over the list a, b, c the result is b, a, c: the text goes in first, so its older entry is
// then skipped as a duplicate.
void TFormMain::UpdateComboHistory(TComboBox* box)
{
    std::vector<std::string> list{box->Text()};
    for (int i = 0; i < box->Items().Count(); ++i) {
        const std::string entry = box->Items()[i];
        if (std::find(list.begin(), list.end(), entry) == list.end())
            list.push_back(entry);
    }
    // Takes out the empty entry that an empty box would put on top. This comes before the cut to
    // ten, so it costs no real entry its place.
    list.erase(std::remove(list.begin(), list.end(), std::string()), list.end());
    if (list.size() > 10)
        list.resize(10);
    // Kept aside because clearing and refilling the list may change the box's text.
    const std::string text = box->Text();
    box->Items().Clear();
    for (const std::string& entry : list)
        box->Items().Add(entry);
    box->SetText(text);
}

// Takes messages from the window's handle and, through HandleSuiteMessage, from elsewhere in the
// suite. The 1 for WM_QUERYENDSESSION agrees to the end of the session; the other messages give 0.
platform::LRESULT TFormMain::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (msg) {
    case platform::WM_QUERYENDSESSION:
        WMQueryEndSession();
        return 1;
    case platform::WM_QUIT:
        // Another program ends this one, as the session's end does.
        WMQueryEndSession();
        return 0;
    case WM_POWERBROADCAST:
        WMPowerBroadcast(wParam);
        return 0;
    case WM_TRAYICON:
        WMTrayIcon(lParam);
        return 0;
    case WM_PELLIX_OPENPATH:
        WMHandOver(lParam);
        return 0;
    case platform::WM_SHOWWINDOW:
        SetVisible(wParam != 0);
        return 0;
    default:
        return 0;
    }
}

void TFormMain::HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    WindowProc(msg, wParam, lParam);
}

// The session ends, or another program asks pellix to end before it replaces its
// files: the settings are kept and the program ends at once, whatever command runs
// (its boxes close unanswered, its waits and transfers stop).
void TFormMain::WMQueryEndSession()
{
    // Set before anything else, so that a close that follows passes FormCloseQuery without a
    // question or hiding.
    closeState_ = CloseAtOnce;
    SaveSettings();
    if (Application && !Application->Terminated())
        Application->Terminate();
}

void TFormMain::WMPowerBroadcast(platform::WPARAM event)
{
    if (event == 0)
        closeState_ = CloseAtOnce;
}

void TFormMain::WMTrayIcon(platform::LPARAM event)
{
    if (event == 0x203) {
        PMOpenSubClick(this);
    } else if (event == 0x205) {
        QPoint at = QCursor::pos();
        PopupMenu->Popup(at.x(), at.y());
    }
}

// The receiving half of HandOverToRunningCopy. The name is read before the atom is deleted, and
// the atom is deleted before any return, so it is released even when the send page is hidden and
// the path is dropped.
void TFormMain::WMHandOver(platform::LPARAM atom)
{
    char name[261] = {};
    unsigned n = platform::GlobalGetAtomName(static_cast<platform::ATOM>(atom), name, sizeof name);
    platform::GlobalDeleteAtom(static_cast<platform::ATOM>(atom));
    if (n == 0 || !TabSheetSend->TabVisible())
        return;
    Show();
    TakeExportFile(name);
}

// Runs on each show, not just the first. AcceptDroppedFiles has to follow ShowTabs, since it
// decides by the send page's visibility.
void TFormMain::FormShow(TObject*)
{
    if (Application)
        Application->SetIcon(windowIcon());
    if (!LoggedIn)
        ShowTabs(false);
    AcceptDroppedFiles();
    SetStatus("");
}

void TFormMain::FormHide(TObject*) {}

// Closes at once when the receive page is hidden or closeState_ is CloseAtOnce. With CloseHides
// the window only hides and the program goes on. Otherwise a running transfer brings up a
// question, and only OK lets the window close; with no transfer running it closes unasked.
void TFormMain::FormCloseQuery(TObject*, bool& canClose)
{
    canClose = true;
    if (!TabSheetRecv->TabVisible() || closeState_ == CloseAtOnce)
        return;
    if (closeState_ == CloseHides) {
        canClose = false;
        Hide();
        return;
    }
    const char* question = Sending && Receiving ? "送受信処理を中止しても良いですか?"
                           : Sending           ? "送信処理を中止しても良いですか?"
                           : Receiving         ? "受信処理を中止しても良いですか?"
                                               : nullptr;
    if (question)
        canClose = vcl::MessageBox(this, pellix::JText(question), kProductName, platform::MB_OKCANCEL) == platform::IDOK;
    // A hidden main window leaves the user only the notification window to go on with.
    if (!canClose && !isVisible())
        popupWindow_->Show();
}

// Both states are set before the transfers are cancelled, so that an error a cancelled transfer
// reports through ShowError opens no box.
void TFormMain::FormClose(TObject*, TCloseAction&)
{
    closeState_ = CloseAtOnce;
    ended_ = true;
    for (TButton* button : {ButtonSend, ButtonRecv})
        if (button->Caption() == pellix::JText("中止") && button->Tag())
            reinterpret_cast<PELLIXP*>(button->Tag())->Cancel();
    SetTrayIcon(QIcon());
}

// Login is offered only while the login page is in front, as it works on that page's fields.
void TFormMain::MenuFileClick(TObject*) { MenuFileLogin->SetEnabled(PageControl->ActivePage() == TabSheetRegist); }
void TFormMain::MenuFileLoginClick(TObject* sender) { ButtonRegistClick(sender); }

void TFormMain::MenuFileRegistClick(TObject*)
{
    if (formRegist_->Execute())
        Login(true);
}

void TFormMain::MenuOptionClick(TObject*) { MenuOptiPassword->SetEnabled(LoggedIn); }
void TFormMain::MenuOptiPasswordClick(TObject*) { formChangePassword_->Execute(); }
void TFormMain::MenuOptiConfigPwinClick(TObject*) { formConfigPwin_->Execute(); }

// The flag is set after the text, because the box's OnChange can set passwordTyped_ to true during
// SetText and would undo a false given here.
void TFormMain::SetPasswordText(const std::string& text, bool typed)
{
    EditPassword->SetText(text);
    passwordTyped_ = typed;
}
void TFormMain::MenuFileCloseClick(TObject*) { Close(); }

// CloseEnds has to be set before Close(), or a state of CloseHides would only hide the window.
// FormCloseQuery may still ask about a running transfer.
void TFormMain::MenuFileExitClick(TObject*)
{
    closeState_ = CloseEnds;
    popupWindow_->Close();
    Close();
}

void TFormMain::PMOpenMainClick(TObject*) { Show(); }
// In debug mode with the notification window set to hidden (index 2), the main window opens in its
// place.
void TFormMain::PMOpenSubClick(TObject*)
{
    if (pellix::DebugMode() && ComboBoxPWMode->ItemIndex() == 2)
        Show();
    else
        popupWindow_->Show();
}
