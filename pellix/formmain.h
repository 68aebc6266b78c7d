#pragma once
// TFormMain: the exchange program's main window: its pages, the login, the tray icon,
// the settings and the closing rules.
#include "forms/formdummy.h"
#include "pellix/client/signature.h"
#include "pellix/server/datalist.h"
#include "platform/vcl/vcl.h"
#include "platform/winmsg.h"

#include <ctime>
#include <string>
#include <vector>

class PELLIXP;
namespace vcl { class TDropFiles; }
class TFormChangePassword;
class TFormConfigPwin;
class TFormForward;
class TFormMyServer;
class TFormRegist;
class TFormPopupWindow;
class TFormSplash;
class TFormVersion;

class TFormMain : public vcl::TForm, public TSuiteMessageHandler {
public:
    static constexpr platform::UINT WM_TRAYICON = 0xEB6D;
    static constexpr platform::UINT WM_POWERBROADCAST = 0x218;
    static constexpr unsigned kTrayIconId = 0xEB6E;
    // The close state: closing hides the window, ends after asking, ends at once.
    enum : int { CloseHides = 0, CloseEnds = 2, CloseAtOnce = 3 };

    // args: the command line's arguments after the program.
    TFormMain(QWidget* owner, const std::vector<std::string>& args);
    ~TFormMain() override;

    // Whether another copy took over (a running one, or the installed one this copy
    // has just updated) and this one is to end unseen.
    bool HandedOver() const { return handedOver_; }

    vcl::TMainMenu* MainMenu;
    vcl::TMenuItem *MenuFile, *MenuFileRegist, *MenuFileLogin, *MenuFileClose, *MenuFileExit;
    vcl::TMenuItem *MenuOption, *MenuOptiPassword, *MenuOptiConfigPwin, *MenuOptiConfigMysvr;
    vcl::TMenuItem *MenuView, *MenuViewComment, *MenuViewUpdate;
    vcl::TMenuItem *MenuComm, *MenuCommSendFile, *MenuCommRecvFile, *MenuCommForward, *MenuCommDelete;
    vcl::TMenuItem *MenuHelp, *MenuHelpAbout;
    vcl::TPageControl* PageControl;
    vcl::TTabSheet *TabSheetWelcome, *TabSheetRegist, *TabSheetSend, *TabSheetRecv;
    vcl::TImage* Image1;
    vcl::TGroupBox* GroupBox1;
    vcl::TComboBox *ComboBoxPWMode, *ComboBoxPWComment;
    vcl::TEdit *EditAlias, *EditPassword, *EditPolling;
    vcl::TCheckBox* CheckBoxPassword;
    vcl::TButton *ButtonPassword, *ButtonRegist, *ButtonClose;
    vcl::TComboBox* ComboBoxHost;
    vcl::TUpDown* UpDownPolling;
    vcl::TLabel *LabelVersion, *LabelRegist, *LabelProgress;
    vcl::TListView* ListView1;
    vcl::TButton *ButtonComment, *ButtonList, *ButtonDelete, *ButtonRecv;
    vcl::TLabel *LabelSend, *LabelSendTo, *LabelDiscName, *LabelFileSize, *LabelComment;
    vcl::TComboBox* ComboBoxSendTo;
    vcl::TEdit *EditExportFile, *EditComment;
    vcl::TButton *ButtonBrowes, *ButtonSend;
    vcl::TPanel *PanelFileSize, *PanelProgress, *PanelPosition;
    vcl::TStatusBar* StatusBar;
    vcl::TTimer* Timer;
    vcl::TPopupMenu* PopupMenu;
    vcl::TMenuItem *PMDelete, *PMRecv, *PMInstall, *PMComment, *PMForward, *PMOpenMain, *PMOpenSub, *PMQuit;
    vcl::TTrayIcon* TrayIcon;
    // DragAcceptFiles and WM_DROPFILES of the window.
    vcl::TDropFiles* Drops;

    // State the other handlers share.
    PELLIXDS Items;
    std::time_t LastListTime = 0;
    std::time_t LastPollTime = 0;
    std::uint32_t LastItemTime = 0;
    bool LoggedIn = false;
    bool Sending = false;
    bool Receiving = false;
    bool AutoLogin = false;

    void ButtonRegistClick(vcl::TObject* sender);
    void Login(bool automatic);
    std::string ErrorText(const PELLIXP& client, const std::string& prefix) const;
    void SetStatus(const std::string& text);
    int ShowInfo(const std::string& text);
    bool ShowError(const PELLIXP& client, const std::string& prefix);
    void WaitTimerPaused(unsigned ms);
    // Closed for good, or the program is ending: the window's waits stop, and it shows
    // no more boxes.
    bool Ended() const;
    bool SetTrayIcon(const QIcon& icon, const std::string& tip = {});
    static void UpdateComboHistory(vcl::TComboBox* box);
    void SaveSettings();
    std::string ExportFile() const;
    std::vector<std::string> SendTos() const;
    // The windows the main window opens: made with it, they live as long as it does.
    TFormPopupWindow* PopupWindow() const { return popupWindow_; }
    TFormForward* FormForward() const { return formForward_; }
    TFormRegist* FormRegist() const { return formRegist_; }
    TFormChangePassword* FormChangePassword() const { return formChangePassword_; }
    TFormConfigPwin* FormConfigPwin() const { return formConfigPwin_; }
    TFormMyServer* FormMyServer() const { return formMyServer_; }
    TFormVersion* FormVersion() const { return formVersion_; }
    // The password box: whether the user typed into it (else it holds the encoded
    // password), and its text set with that mark.
    bool PasswordTyped() const { return passwordTyped_; }
    void SetPasswordText(const std::string& text, bool typed);

    // Item lists and polling.
    bool RefreshItemList();
    void UpdateButtons();
    void ListView1Click(vcl::TObject* sender);
    void ButtonCommentClick(vcl::TObject* sender);
    void ButtonListClick(vcl::TObject* sender);
    void PageControlChange(vcl::TObject* sender);
    void PopupMenuPopup(vcl::TObject* sender);
    void PMForwardClick(vcl::TObject* sender);
    void MenuCommForwardClick(vcl::TObject* sender);
    void MenuViewClick(vcl::TObject* sender);
    void MenuCommClick(vcl::TObject* sender);
    void UpDownPollingClick(vcl::TObject* sender);
    // The polling box's text for a step: its minutes, or the words of no polling.
    static std::string PollingText(int step);

    // Sending, receiving and deleting.
    void ButtonSendClick(vcl::TObject* sender);
    void ButtonBrowesClick(vcl::TObject* sender);
    void UpdateSendButton();
    void EditExportFileChange(vcl::TObject* sender);
    void ButtonRecvClick(vcl::TObject* sender);
    void MenuCommRecvFileClick(vcl::TObject* sender);
    void ButtonDeleteClick(vcl::TObject* sender);

    // Self-update: the download a login names, checked against the key, and applied;
    // true when the program is to end for the restart.
    bool ReceiveUpdate(const std::string& fileName);
    static std::string GetInstallDirectory();
    // At the start, for the running program self: whether the install folder's pellix is
    // missing or of an earlier build; and a new copy that a signed update unpacked
    // putting the suite's newer files beside it in place in the install folder and
    // starting the installed copy (true: this copy is to end unseen).
    bool IsInstalledCopyOlder(const std::string& self);
    bool InstallSelf(const std::string& self);
    // Starts the own exchange server from the settings (and registers its name when a
    // name and its password are stored); true when it runs.
    bool StartMyServer();
    // After a login: the update the server names, asked for when it comes with a
    // question; true when the program ends for the restart.
    bool OfferUpdate(const STRING& question, const STRING& file);
    pellix::PublicKey UpdateKey = pellix::ReleaseKey();
    // Shows a running transfer's progress in the window and the title ("TX", "RX"); its percentage.
    int ShowProgress(std::uint32_t total, std::uint32_t done, const char* direction);
    // Clears the progress; the status bar keeps how an unfinished transfer ended.
    void ClearProgress();

    // Window messages, as the window's endpoint and the hidden window hand them on.
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void WMQueryEndSession();
    void WMPowerBroadcast(platform::WPARAM event);
    void WMTrayIcon(platform::LPARAM event);
    void WMHandOver(platform::LPARAM atom);
    void WMDropFiles(const std::vector<std::string>& paths);
    // Dropped files are taken while the send tab shows and no transfer runs.
    void AcceptDroppedFiles();

    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void MenuFileClick(vcl::TObject* sender);
    void MenuFileLoginClick(vcl::TObject* sender);
    void MenuFileRegistClick(vcl::TObject* sender);
    void MenuOptionClick(vcl::TObject* sender);
    void MenuOptiPasswordClick(vcl::TObject* sender);
    void MenuOptiConfigPwinClick(vcl::TObject* sender);
    void MenuOptiConfigMysvrClick(vcl::TObject* sender);
    void MenuHelpAboutClick(vcl::TObject* sender);
    void MenuFileCloseClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void PMOpenMainClick(vcl::TObject* sender);
    void PMOpenSubClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);

private:
    void BuildControls();
    void BuildLoginPage();
    void BuildMenus();
    void BuildSendPage();
    void BuildRecvPage();
    // The status window and the about box.
    void MakeSmallWindows();
    // The selected row's record, or nullptr.
    PELLIXD* SelectedItem() const;
    // The current user sent the record, or it is addressed to the user's alias.
    bool MayDelete(const PELLIXD& item) const;
    void Receive(bool fromStopButton);
    // Fetches one file the server publishes; quiet: no box when it is not there.
    bool DownloadFile(const std::string& name, const std::string& target, bool quiet);
    // Shows a started transfer until it ends, the button (caption: its idle caption)
    // serving to stop it; the transfer's end state.
    std::uint32_t WatchTransfer(PELLIXP& client, vcl::TButton* button, const char* caption, const char* direction);
    // The box for a transfer that did not finish, unless the program is ending; its
    // text stays in the status bar once the box is gone.
    void ReportUnfinished(const PELLIXP& client, std::uint32_t state, const char* stopped, const char* failed);
    std::string unfinished_;
    // One pass of the windows' events while a request waits for the server; true once
    // the window has ended and the request is to stop.
    bool ServeWhileTalking();
    bool HandOverToRunningCopy(const std::vector<std::string>& args);
    void LoadSettings();
    void ShowTabs(bool show);
    // A dropped or handed-over file into the export file box, the send page active.
    void TakeExportFile(const std::string& path);

    bool handedOver_ = false;
    int closeState_ = CloseHides;
    bool ended_ = false;
    bool trayShown_ = false;
    bool passwordTyped_ = false;
    std::vector<std::string> sendTos_;
    std::string sendPath_, recvPath_;
    TFormPopupWindow* popupWindow_ = nullptr;
    TFormForward* formForward_ = nullptr;
    TFormRegist* formRegist_ = nullptr;
    TFormChangePassword* formChangePassword_ = nullptr;
    TFormConfigPwin* formConfigPwin_ = nullptr;
    TFormMyServer* formMyServer_ = nullptr;
    TFormSplash* splash_ = nullptr;
    TFormVersion* formVersion_ = nullptr;
    std::uint32_t ticks_ = 0;
};

// The program's captions.
inline constexpr const char* kProductName = "Nolvaro";
// The program's registry key: the window's settings under HKEY_CURRENT_USER, the
// installation under HKEY_LOCAL_MACHINE.
inline constexpr const char* kPellixKey = "\\Software\\KAVRIN\\Pellix";

namespace pellix {
// The four dot-separated fields of the program's file version (missing ones empty).
std::vector<std::string> VersionFields();
// "Version: a.b.d" of the file version a.b.c.d, as the login page and the about box show it.
std::string VersionText();
} // namespace pellix
