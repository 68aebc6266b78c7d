// The window's controls and texts, and the start-up's decisions.
#include "setup/main.h"

#include "platform/codepage.h"
#include "platform/delayedops.h"
#include "platform/fs.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/pathbox.h"
#include "platform/vcl/toolkittexts.h"
#include "platform/shellfolders.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/registration.h"
#include "setup/setuplib.h"
#include "setup/setupthread.h"
#include "setup/uninstall.h"

namespace {

// Builds the setup window and settles, inside the constructor, what this run will do. The controls
// come first, with every page hidden; then the arguments and the program's path give the source
// folder, and the engine starts from it. After that a "Delete" command is left to the timer, the
// installer's name leads to PrepareWizard, the uninstaller's name runs the removal at once, and
// any other name does nothing. The outcome is kept in showWindow_, which EndsWithoutWindow
// reports. SetTexts fills in the captions from the language, the visible page and any failure, and
// can be run again when one of them changes.
const char kRegistryBase[] = "\\SoftWare\\KAVRIN\\Halverd";
// Serves as both product and application name, so it also ends the default install folder.
const char kProductName[] = "Pirsel";
// PrepareWizard looks for this file in the source folder and shows no wizard without it.
const char kMainProgram[] = "mirel";

// The literals here are UTF-8 while the captions take text in the ANSI code page, so Japanese text
// passes through this before it is shown.
std::string Jp(const char* utf8)
{
    return platform::Utf8ToAnsi(utf8);
}

// Only backslashes separate, so the path must be in Windows form. A path without one is returned
// whole.
std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The backslash is dropped too: "D:\cd\setup" gives "D:\cd", and a file directly in the root gives
// "D:". A bare name gives an empty folder.
std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The equal length is asked for besides the wildcard match, so that a star cannot stand for a
// longer or shorter run of characters.
bool SameText(const std::string& a, const char* b)
{
    return a.size() == std::string(b).size() && platform::MatchesWildcard(a, b);
}

// The virtual drives come with the suite: the adapter is registered by the install and
// started by mirel, so there is nothing left to install after it.
const char kFinishText[] =
    "インストールが終わりました。\n\n"
    "仮想ドライブも一緒にインストールされています。"
    "アプリケーションメニューから Pirsel を起動してください。仮想ドライブが動き出し、"
    "仮想 Disc の取り込みが行われて、仮想 Disc が使えるようになります。";

// Plain ASCII, so it is shown without the conversion that kFinishText needs.
const char kFinishTextEnglish[] =
    "The installation is complete.\n\n"
    "The virtual drives were installed with the suite. Start Pirsel from the applications menu: it starts "
    "the virtual drives and takes the virtual discs in, and they are ready to use.";

// The licence agreement, supplied with the suite in the install source.
const char kLicenceFile[] = "LICENCE.TXT";
const char kLicenceFileJapanese[] = "LICENCE-JA.TXT";

} // namespace

TFormMain::TFormMain(QWidget* owner, const std::string& programPath, const std::vector<std::string>& args)
    : TForm(owner), args_(args)
{
    // Comes first because the code below sets the caption and the timer, and PrepareWizard fills
    // in the edit boxes.
    CreateControls();
    // Renames and deletions left for the next start of the system take effect now.
    platform::CarryOutDelayedFileOperations();

    // Folders given as host paths on the command line are taken in Windows form.
    for (std::size_t i = args_.empty() || args_[0].compare(0, 6, "Delete") != 0 ? 0 : 1; i < args_.size(); ++i)
        if (!args_[i].empty() && args_[i][0] == '/')
            args_[i] = vcl::WindowsPath(args_[i]);
    const std::string& self = programPath;
    const std::string name = FileName(self);
    // Set before the engine starts and again after it, so the value holds whatever the start
    // leaves in the engine's values.
    EngineValues().registryBase = kRegistryBase;
    SetCaption("KAVRIN Installer");
    japanese_ = RVIsJapaneseSystem();
    SetToolkitTexts();
    mainProgram_ = kMainProgram;
    Timer1->SetEnabled(false);
    thread_ = std::make_unique<TThreadSetup>();

    // Only the beginning of the first argument is compared, with case respected. Such an argument
    // is a command and not a folder, which is why the path conversion above skips it.
    const bool command = !args_.empty() && args_[0].compare(0, 6, "Delete") == 0;
    // A first argument that is no command names the source folder; otherwise it is the folder
    // setup runs from.
    sourceFolder_ = !args_.empty() && !command ? args_[0] : Folder(self);
    // Stops at three characters so that a root such as "D:\" keeps its backslash, while "D:\cd\"
    // becomes "D:\cd".
    while (sourceFolder_.size() > 3 && sourceFolder_.back() == '\\')
        sourceFolder_.pop_back();
    SetScriptFolder(sourceFolder_);
    StartSetupEngine();
    SetupValues& v = EngineValues();
    v.registryBase = kRegistryBase;
    v.productName = kProductName;
    v.applicationName = kProductName;
    // A source directory already present after the engine's start is kept; only an empty one is
    // filled in.
    if (v.srcDirectory.empty())
        v.srcDirectory = sourceFolder_;

    if (command) {
        // The command itself is carried out from the timer's event, about a second later once
        // events are handled, and not in the constructor.
        Timer1->SetEnabled(true);
        showWindow_ = false;
        return;
    }
    if (SameText(name, kInstallerName)) {
        TuneFileCache(TotalMemoryKiB());
        PrepareSystem();
        // May still clear showWindow_, so the installer's name alone does not mean that a window
        // appears.
        PrepareWizard();
    } else if (SameText(name, kUninstallerName)) {
        // The whole removal runs here, before the constructor returns.
        Uninstall();
        showWindow_ = false;
    } else {
        showWindow_ = false;
    }
    DoCreate();
}

// The body runs while the members still exist; thread_ is released only after it.
TFormMain::~TFormMain()
{
    DoDestroy();
}

// Only builds and places the controls; their words come from SetTexts, so the same layout serves
// both languages.
void TFormMain::CreateControls()
{
    SetBorderStyle(bsSingle);
    SetPosition(poScreenCenter);
    SetClientSize(504, 361);
    PanelBottom = new TPanel(this, "PanelBottom");
    PanelBottom->SetBounds(0, 300, 504, 40);
    Button0 = new TButton(PanelBottom, "Button0");
    Button1 = new TButton(PanelBottom, "Button1");
    Button2 = new TButton(PanelBottom, "Button2");
    Button3 = new TButton(PanelBottom, "Button3");
    Button2->SetDefault(true);
    Button3->SetCancel(true);
    // The buttons start at 8, 158, 272 and 386. The wider step after Button0 sets it apart from
    // the other three, and the last ends at 496, leaving the same margin of 8 on the right.
    int left = 8;
    for (TButton* b : {Button0, Button1, Button2, Button3}) {
        b->SetBounds(left, 7, 110, 26);
        left += b == Button0 ? 150 : 114;
    }
    StatusBar1 = new TStatusBar(this, "StatusBar1");
    Timer1 = new TTimer(this, "Timer1");
    Timer1->SetInterval(1000);

    // All six pages fill the same 504 by 300 area above PanelBottom, so no more than one may be
    // visible at a time; ShowPage sees to that.
    auto page = [this](const char* name) {
        TPanel* panel = new TPanel(this, name);
        panel->SetBounds(0, 0, 504, 300);
        return panel;
    };
    PanelWellCome = page("PanelWellCome");
    ImageWellCome = new TImage(PanelWellCome, "ImageWellCome");
    LabelWelCome = new TLabel(PanelWellCome, "LabelWelCome");
    PanelLicense = page("PanelLicense");
    LabelLicenseTop = new TLabel(PanelLicense, "LabelLicenseTop");
    MemoLicense = new TMemo(PanelLicense, "MemoLicense");
    MemoLicense->SetReadOnly(true);
    MemoLicense->SetScrollBars(ssVertical);
    CheckBoxLicense = new TCheckBox(PanelLicense, "CheckBoxLicense");
    PanelUserData = page("PanelUserData");
    ImageUserData = new TImage(PanelUserData, "ImageUserData");
    LabelUserData = new TLabel(PanelUserData, "LabelUserData");
    LabelCompanyName = new TLabel(PanelUserData, "LabelCompanyName");
    EditOrganization = new TEdit(PanelUserData, "EditOrganization");
    LabelUserName = new TLabel(PanelUserData, "LabelUserName");
    EditOwner = new TEdit(PanelUserData, "EditOwner");
    PanelInstallDirectory = page("PanelInstallDirectory");
    ImageInstallDirectory = new TImage(PanelInstallDirectory, "ImageInstallDirectory");
    LabelInstallDirectory = new TLabel(PanelInstallDirectory, "LabelInstallDirectory");
    GroupBoxInstallDirectory = new TGroupBox(PanelInstallDirectory, "GroupBoxInstallDirectory");
    EditInstallDirectory = new TEdit(GroupBoxInstallDirectory, "EditInstallDirectory");
    vcl::SetPathBox(EditInstallDirectory);
    ButtonInstallDirectory = new TButton(GroupBoxInstallDirectory, "ButtonInstallDirectory");
    PanelCopyFile = page("PanelCopyFile");
    MemoCopyFile = new TMemo(PanelCopyFile, "MemoCopyFile");
    MemoCopyFile->SetReadOnly(true);
    ProgressBar = new TProgressBar(PanelCopyFile, "ProgressBar");
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    PanelFinish = page("PanelFinish");
    ImageFinish = new TImage(PanelFinish, "ImageFinish");
    LabelFinish = new TLabel(PanelFinish, "LabelFinish");

    for (TImage* image : {ImageWellCome, ImageUserData, ImageInstallDirectory, ImageFinish})
        image->SetBounds(8, 8, 140, 284);
    for (TLabel* label : {LabelWelCome, LabelUserData, LabelInstallDirectory, LabelFinish}) {
        label->SetBounds(160, 16, 330, 120);
        label->SetWordWrap(true);
    }
    // Replaces the height of 120 set in the loop above, since this label also holds the longer
    // closing text or the report of a failure.
    LabelFinish->SetBounds(160, 16, 330, 270);
    LabelLicenseTop->SetBounds(8, 8, 488, 40);
    LabelLicenseTop->SetWordWrap(true);
    MemoLicense->SetBounds(8, 52, 488, 210);
    CheckBoxLicense->SetBounds(8, 270, 488, 22);
    LabelCompanyName->SetBounds(160, 150, 100, 20);
    EditOrganization->SetBounds(270, 146, 220, 24);
    LabelUserName->SetBounds(160, 186, 100, 20);
    EditOwner->SetBounds(270, 182, 220, 24);
    GroupBoxInstallDirectory->SetBounds(160, 150, 330, 64);
    EditInstallDirectory->SetBounds(10, 26, 220, 24);
    ButtonInstallDirectory->SetBounds(238, 25, 80, 26);
    MemoCopyFile->SetBounds(8, 8, 488, 250);
    ProgressBar->SetBounds(8, 268, 488, 20);

    Button0->OnClick = Bind(this, &TFormMain::Button0Click);
    Button1->OnClick = Bind(this, &TFormMain::Button1Click);
    Button2->OnClick = Bind(this, &TFormMain::Button2Click);
    Button3->OnClick = Bind(this, &TFormMain::Button3Click);
    CheckBoxLicense->OnClick = Bind(this, &TFormMain::CheckBoxLicenseClick);
    EditOwner->OnKeyUp = Bind(this, &TFormMain::EditOwnerKeyUp);
    ButtonInstallDirectory->OnClick = Bind(this, &TFormMain::ButtonInstallDirectoryClick);
    Timer1->OnTimer = Bind(this, &TFormMain::Timer1Timer);
    // The window's own Close is there exactly when Cancel is.
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = canClose && (Button3->Enabled() || closing_); };
    // No panel equals null, so this hides every page until PrepareWizard picks one.
    ShowPage(nullptr);
}

// Has three outcomes: no window when the main program is missing from the source, the wizard for a
// newer build, and otherwise at most the delivery of the sample disc, again without a window.
void TFormMain::PrepareWizard()
{
    if (platform::GetFileAttributes(JoinPath(sourceFolder_, mainProgram_)) == platform::INVALID_FILE_ATTRIBUTES) {
        showWindow_ = false;
        return;
    }
    RVRegistry base(platform::HKEY_LOCAL_MACHINE, kRegistryBase);
    // A missing value reads as 0, so on a system without the suite any build above 0 counts as
    // newer. The comparison is strict: the same build again does not open the wizard.
    const unsigned installed = static_cast<unsigned>(base.ReadInt("BuildNumber", 0));
    if (RVGetBuildNumber(nullptr) > installed) {
        MemoCopyFile->Lines().Clear();
        // The first page has nothing to go back to.
        Button1->SetEnabled(false);
        // The names registered with Windows are only a first suggestion in the edit boxes.
        RVRegistry windows(platform::HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
        EditOrganization->SetText(windows.GetString("RegisteredOrganization").CStr());
        EditOwner->SetText(windows.GetString("RegisteredOwner").CStr());
        std::string programFiles;
        platform::GetProgramFilesFolder(programFiles);
        // Gives KAVRIN\Pirsel under the program files folder. The constructor must have set
        // applicationName before this.
        EditInstallDirectory->SetText(JoinPath(JoinPath(programFiles, "KAVRIN"), EngineValues().applicationName));
        ShowPage(PanelWellCome);
        SetTexts();
        return;
    }
    // The same build or a newer one is installed: only the sample disc goes over, for
    // the manager to take in. The folder setup came from stays as it is.
    const std::string disc = JoinPath(sourceFolder_, "DISC0001.QMU");
    const std::string folder = base.GetString("InstallDirectory").CStr();
    // Needs both a disc in the source and a registered install folder, as the target path is built
    // from that folder.
    if (platform::GetFileAttributes(disc) != platform::INVALID_FILE_ATTRIBUTES && !folder.empty()) {
        const std::string target = JoinPath(folder, "DISC0001.QMU");
        // Clears away a copy from an earlier delivery so that the name is free for the move.
        platform::DeleteFile(target);
        platform::MoveFile(disc, target);
        RVRegistry2 user(platform::HKEY_CURRENT_USER, "");
        if (user.CreateKey(kRegistryBase))
            user.WriteString("RunOnce", ("-AutoInstall=" + target).c_str());
    }
    showWindow_ = false;
}

// Sets every panel, not just the old and the new one, so it works from whatever page was showing.
// Null leaves none visible.
void TFormMain::ShowPage(TPanel* page)
{
    for (TPanel* panel : {PanelWellCome, PanelLicense, PanelUserData, PanelInstallDirectory, PanelCopyFile, PanelFinish})
        panel->SetVisible(panel == page);
}

// Null when no page is showing, as after CreateControls, so callers have to allow for it.
TPanel* TFormMain::VisiblePage() const
{
    for (TPanel* panel : {PanelWellCome, PanelLicense, PanelUserData, PanelInstallDirectory, PanelCopyFile, PanelFinish})
        if (panel->Visible())
            return panel;
    return nullptr;
}

// Never reports an error to the caller: when the file can't be opened or is empty, a message
// naming it comes back in place of the agreement and is shown like one.
std::string TFormMain::LicenceText(bool japanese) const
{
    bool opened = false;
    std::string text = ReadWholeFile(JoinPath(sourceFolder_, japanese ? kLicenceFileJapanese : kLicenceFile), opened);
    if (!opened || text.empty())
        return japanese ? Jp("使用許諾契約書がインストール元にありません (") + kLicenceFileJapanese + ")。"
                        : std::string("The licence agreement is missing from the install source (") + kLicenceFile +
                              ").";
    // Leaves single line feeds, whether the file has Windows or Unix line ends.
    std::erase(text, '\r');
    // The Japanese file is read as UTF-8 and converted; the English one is shown with its bytes as
    // they are.
    return japanese ? Jp(text.c_str()) : text;
}

// Called early in the constructor, and by SetTexts so that the toolkit's words follow each change
// of language.
void TFormMain::SetToolkitTexts() { vcl::SetToolkitLanguage(japanese_ ? "ja" : ""); }

void TFormMain::SetTexts()
{
    SetToolkitTexts();
    // Button2 reads Close on the finish page and Next elsewhere, so ShowPage has to come before
    // SetTexts when the page changes.
    const bool finish = PanelFinish->Visible();
    if (japanese_) {
        // The caption names the other language, not the one in use.
        Button0->SetCaption("ENGLISH");
        Button1->SetCaption(Jp("<< 戻る"));
        Button2->SetCaption(finish ? Jp("閉じる") : Jp("先へ >>"));
        Button3->SetCaption(Jp("キャンセル"));
        LabelWelCome->SetCaption(Jp("Pirsel を選んで頂き有り難うございます。\n「先へ」のボタンを押すとインストールが実行されます。\n"));
        LabelLicenseTop->SetCaption(Jp("ソフトウェア契約書をお読み頂き、同意される場合はチェックしてください。\n"
                                       "ソフトウェア契約書に同意していただけない場合はインストールできません。\n"));
        // The agreement is read from the source folder on each call, so that folder must still be
        // reachable when the language changes.
        MemoLicense->Lines().SetText(LicenceText(true));
        CheckBoxLicense->SetCaption(Jp("ライセンスの内容に同意します。"));
        LabelUserData->SetCaption(Jp("ユーザー情報を入力してください。"));
        LabelCompanyName->SetCaption(Jp("団体名"));
        LabelUserName->SetCaption(Jp("ユーザー名"));
        LabelInstallDirectory->SetCaption(Jp("インストールするディレクトリを設定してください。"));
        GroupBoxInstallDirectory->SetCaption(Jp("インストール先"));
        ButtonInstallDirectory->SetCaption(Jp("参照"));
    } else {
        // On other systems the ANSI code page may lack the Japanese characters, so the name is
        // written in Latin letters there.
        Button0->SetCaption(RVIsJapaneseSystem() ? Jp("日本語") : "Japanese");
        Button1->SetCaption("< Back");
        Button2->SetCaption(finish ? "Close" : "Next >");
        Button3->SetCaption("Cancel");
        LabelWelCome->SetCaption("Thank you for choosing Pirsel.\nPress Next to install it on this computer.\n");
        LabelLicenseTop->SetCaption("Please read the licence agreement and tick the box below if you accept it.\n"
                                    "Pirsel can be installed only when you accept the agreement.\n");
        MemoLicense->Lines().SetText(LicenceText(false));
        CheckBoxLicense->SetCaption("I accept the terms of the licence agreement.");
        LabelUserData->SetCaption("Enter your name and the name of your organisation.");
        LabelCompanyName->SetCaption("Organisation");
        LabelUserName->SetCaption("Name");
        LabelInstallDirectory->SetCaption("Choose the folder that Pirsel is installed in.");
        GroupBoxInstallDirectory->SetCaption("Install folder");
        ButtonInstallDirectory->SetCaption("Browse...");
    }
    // A recorded failure takes the place of the closing text. Only the Japanese heading is
    // converted; failure_ is added as it stands, in the language and encoding it was stored in.
    if (!failure_.empty())
        LabelFinish->SetCaption(japanese_ ? Jp("インストールできませんでした。\n\n") + failure_
                                          : "The installation failed.\n\n" + failure_);
    else
        LabelFinish->SetCaption(japanese_ ? Jp(kFinishText) : kFinishTextEnglish);
}
