#pragma once
// TFormMain: setup's one window. From where it runs, its name and its command line
// it decides whether it shows the installation wizard, delivers a sample disc to an
// installed suite, uninstalls the suite or carries out one uninstaller command. The
// wizard's six pages lead to the copying page, where the setup script's install steps
// run in the engine's worker, and to the finish page, which says how they went.
#include "platform/vcl/vcl.h"

#include <memory>
#include <string>
#include <vector>

class TThreadSetup;

class TFormMain : public TForm {
public:
    // programPath: the running program's file (Windows form), whose name and folder
    // decide the role; args: the command line after the program's name.
    TFormMain(QWidget* owner, const std::string& programPath, const std::vector<std::string>& args);
    ~TFormMain() override;

    TPanel* PanelWellCome;
    TImage* ImageWellCome;
    TLabel* LabelWelCome;
    TPanel* PanelLicense;
    TLabel* LabelLicenseTop;
    TMemo* MemoLicense;
    TCheckBox* CheckBoxLicense;
    TPanel* PanelUserData;
    TImage* ImageUserData;
    TLabel* LabelUserData;
    TLabel* LabelCompanyName;
    TEdit* EditOrganization;
    TLabel* LabelUserName;
    TEdit* EditOwner;
    TPanel* PanelInstallDirectory;
    TImage* ImageInstallDirectory;
    TLabel* LabelInstallDirectory;
    TGroupBox* GroupBoxInstallDirectory;
    TEdit* EditInstallDirectory;
    TButton* ButtonInstallDirectory;
    TPanel* PanelCopyFile;
    TMemo* MemoCopyFile;
    TProgressBar* ProgressBar;
    TPanel* PanelFinish;
    TImage* ImageFinish;
    TLabel* LabelFinish;
    TPanel* PanelBottom;
    TButton* Button0;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TStatusBar* StatusBar1;
    TTimer* Timer1;

    // True when the start-up decided that the window is not to be shown: the program
    // ends once its work (an uninstaller command's timer, if any) is done.
    bool EndsWithoutWindow() const { return !showWindow_; }
    bool JapaneseMode() const { return japanese_; }
    // What the install steps reported when one failed, empty otherwise.
    const std::string& InstallFailure() const { return failure_; }

    void SetTexts();
    // The toolkit's own words (a box's buttons, the dialogs) in the language chosen.
    void SetToolkitTexts();
    // The licence agreement of the install source, in the language asked for.
    std::string LicenceText(bool japanese) const;
    bool WaitForOldProgram();
    // The removal of an installation: the steps of the script, the adapter and the
    // file types; true when every step succeeded.
    bool RemoveInstallation(const std::string& installDirectory);
    void Uninstall();

    bool RunMoveFiles();
    bool RunCopyFiles();
    bool RunSetupRegistrys();
    bool RunCreateIcons();
    bool RunDeleteFiles();
    bool RunCleanupRegistrys();
    bool RunDeleteIcons();

private:
    void CreateControls();
    void PrepareWizard();
    void ShowPage(TPanel* page);
    TPanel* VisiblePage() const;
    bool RunStep(int step, int weight, unsigned wait, unsigned pause);
    bool Install();
    void InstallFailed();

    void Button0Click(TObject* sender);
    void Button1Click(TObject* sender);
    void Button2Click(TObject* sender);
    void Button3Click(TObject* sender);
    void CheckBoxLicenseClick(TObject* sender);
    void EditOwnerKeyUp(TObject* sender, Word& key, TShiftState shift);
    void ButtonInstallDirectoryClick(TObject* sender);
    void Timer1Timer(TObject* sender);

    std::vector<std::string> args_;
    std::string sourceFolder_;     // where the installer takes its files from
    std::string mainProgram_;      // the suite's main program's file name
    bool japanese_ = false;
    bool noPreviousProgram_ = false;
    bool showWindow_ = true;
    bool installStarted_ = false;  // the copying page ran a step
    bool installed_ = false;
    bool closing_ = false;         // the program closes the window itself
    std::string failure_;
    std::unique_ptr<TThreadSetup> thread_;
};

// Asks the suite's running programs to end; true when mirel was running.
bool CloseSuitePrograms(const std::string& installerFolder);
