#pragma once
// TFormMain: the exchange program's main window: its pages, the login, the tray icon,
// the settings and the closing rules.
#include "common/gui/formdummy.h"
#include "pellix/server/datalist.h"
#include "platform/vcl/vcl.h"
#include "platform/winmsg.h"

#include <ctime>
#include <string>
#include <vector>

class PELLIXP;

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

    // Whether a running copy took over and this one is to end unseen.
    bool HandedOver() const { return handedOver_; }

    vcl::TMainMenu* MainMenu;
    vcl::TMenuItem *MenuFile, *MenuFileLogin, *MenuFileClose, *MenuFileExit;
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
    vcl::TStatusBar* StatusBar;
    vcl::TTimer* Timer;
    vcl::TPopupMenu* PopupMenu;
    vcl::TMenuItem *PMOpenMain, *PMOpenSub, *PMQuit;
    vcl::TTrayIcon* TrayIcon;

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
    bool SetTrayIcon(const QIcon& icon, const std::string& tip = {});
    static void UpdateComboHistory(vcl::TComboBox* box);
    void SaveSettings();
    // The text of the export file box of the send page (its controls come later).
    const std::string& ExportFile() const { return exportFile_; }
    const std::vector<std::string>& SendTos() const { return sendTos_; }

    // Window messages, as the window's endpoint and the hidden window hand them on.
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void WMQueryEndSession();
    void WMPowerBroadcast(platform::WPARAM event);
    void WMTrayIcon(platform::LPARAM event);
    void WMHandOver(platform::LPARAM atom);

    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);
    void MenuFileClick(vcl::TObject* sender);
    void MenuFileLoginClick(vcl::TObject* sender);
    void MenuFileCloseClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void PMOpenMainClick(vcl::TObject* sender);
    void PMOpenSubClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);

private:
    void BuildControls();
    void BuildLoginPage();
    void BuildMenus();
    bool HandOverToRunningCopy(const std::vector<std::string>& args);
    void LoadSettings();
    void ShowTabs(bool show);

    bool handedOver_ = false;
    int closeState_ = CloseHides;
    bool trayShown_ = false;
    bool passwordTyped_ = false;
    std::string exportFile_;
    std::vector<std::string> sendTos_;
    std::string sendPath_, recvPath_;
    platform::HWND handle_ = nullptr;
};

// The program's captions.
inline constexpr const char* kProductName = "Nolvaro";
