// The disc window's commands that open mirel's dialogs and the ones that make, copy
// and take in discs: each is given through its menu item or button as the user would,
// and what the dialog did shows afterwards (a disc on the rack, a file written, a
// setting stored, a player started).
#include "mountdisc_fixture.h"
#include "started_log.h"

#include "forms/buildmirel_form.h"
#include "forms/convertiso_form.h"
#include "forms/copydisc2_form.h"
#include "forms/copydisc_form.h"
#include "forms/copymirel_form.h"
#include "forms/versiondialog.h"
#include "mirel/helpers.h"
#include "common/modes.h"
#include "mirel/dproperties.h"
#include "mirel/makeblank.h"
#include "mirel/netconfig.h"
#include "mirel/onrack.h"
#include "mirel/playmmd.h"
#include "mirel/playmmdform.h"
#include "mirel/reportsettings.h"
#include "mirel/vdcfg.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "platform/vcl/paths.h"
#include "platform/winmsg.h"
#include "rvl/rvshlink.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::ScopedEnv;
using halverd::test::WriteFile;
using mireltest::MountDisc_;

class DiscWindowDialogs_ : public MountDisc_ {
protected:
    TFormMountDisc* Open()
    {
        form->ShowWindows(true);
        EXPECT_NE(FormMountDisc, nullptr);
        return FormMountDisc;
    }
    // The disc list's item of the disc, selected alone.
    void SelectDisc(TFormMountDisc* w, RVQuarn* disc)
    {
        vcl::TListItems& items = w->ListViewDisc->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (w->DiscOfItem(items[i]) == disc) w->ListViewDisc->SetSelected(items[i]);
        w->SetActiveControl(w->ListViewDisc);
    }
    bool OnRack(TFormMountDisc* w, const std::string& name)
    {
        vcl::TListItems& items = w->ListViewDisc->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (items[i]->Caption() == name) return true;
        return false;
    }
    std::string Recorder(const std::string& path) { return started.Recorder(path); }
    std::vector<std::string> Logged(std::size_t lines) { return started.Logged(lines); }
    // The image window waits for OK once the image is written: pressed at a later
    // message pump, as the user would.
    void PressOkOfImageWindowWhenReady()
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                for (QWidget* top : QApplication::allWidgets())
                    if (auto* iso = dynamic_cast<TFormConvertIso*>(top); iso && iso->ButtonOk->Enabled()) {
                        t->Press(iso, "ButtonOk");
                        return;
                    }
                PressOkOfImageWindowWhenReady();
            },
            Qt::QueuedConnection);
    }
    mireltest::StartedLog started{roots_.scratch() + "/started.log"};
};

TEST_F(DiscWindowDialogs_, TheBlankButtonMakesADiscOnTheRackAndCancelMakesNone)
{
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    std::filesystem::create_directories(HostOf("C:\\Discs"));
    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        EXPECT_FALSE(w->isEnabled());   // the window waits for the dialog
        f.EditPath->SetText("C:\\Discs");
        f.EditName->SetText("Fresh");
        f.ButtonOk->Click();
    });
    w->SpdBtnBlank->Click();
    EXPECT_TRUE(t->Boxes().empty());
    ASSERT_TRUE(OnRack(w, "Fresh"));
    RVQuarn* made = form->Discs().FindByPath("Fresh", "");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetCdType(), 0x10000);
    EXPECT_TRUE(std::filesystem::is_directory(HostOf("C:\\Discs\\Fresh")));
    EXPECT_TRUE(w->isEnabled());

    const int count = w->ListViewDisc->Items().Count();
    t->OnModal<TFormMakeBlank>([](TFormMakeBlank& f) { f.ButtonCancel->Click(); });
    w->MenuOperation->Click();
    ASSERT_TRUE(w->MenuOperationMakeBlank->Enabled());
    w->MenuOperationMakeBlank->Click();
    EXPECT_EQ(w->ListViewDisc->Items().Count(), count);
    EXPECT_TRUE(t->Boxes().empty());
}

TEST_F(DiscWindowDialogs_, PropertiesShowTheFocusedListsDisc)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    ASSERT_TRUE(form->MountDisc(beta, Drive(1)));
    CustomMode = true;
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, alpha);
    w->MenuView->Click();
    EXPECT_TRUE(w->MenuViewShowProperties->Enabled());
    t->OnModal<TFormDProperties>([&](TFormDProperties& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), "#556");
        EXPECT_EQ(f.EditName->Text(), "Alpha");
        EXPECT_EQ(f.PanelImageLocation->Caption(), alpha->Folder());
        f.ButtonOk->Click();
    });
    w->MenuViewShowProperties->Click();

    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[1]);
    w->SetActiveControl(w->ListViewDrive);
    const std::string letter(1, static_cast<char>(Drive(1)->Drive()->Letter()));
    t->OnModal<TFormDProperties>([&](TFormDProperties& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), "#555 " + letter);
        EXPECT_EQ(f.EditName->Text(), "Beta");
        f.ButtonOk->Click();
    });
    w->pMenuRightProperties->Click();
    EXPECT_EQ(t->ModalForms().size(), 2u);

    // A name changed there renames the disc, on the rack and in its header.
    SelectDisc(w, alpha);
    w->SetActiveControl(w->ListViewDisc);
    t->OnModal<TFormDProperties>([&](TFormDProperties& f) {
        f.EditName->SetText("Gamma");
        f.ButtonOk->Click();
    });
    w->MenuViewShowProperties->Click();
    EXPECT_EQ(alpha->DiscName(), "Gamma");
    RVQuarn reread;
    ASSERT_TRUE(reread.Load(alpha->Folder()));
    EXPECT_EQ(reread.DiscName(), "Gamma");
    // Cancel changes nothing.
    t->OnModal<TFormDProperties>([&](TFormDProperties& f) {
        f.EditName->SetText("Delta");
        f.ButtonCancel->Click();
    });
    w->MenuViewShowProperties->Click();
    EXPECT_EQ(alpha->DiscName(), "Gamma");
    EXPECT_TRUE(t->Boxes().empty());
    CustomMode = false;
    EmptyDrives();
}

// Custom mode's media information path: the first folder the disc is published in, in
// a plain box; nothing for a disc published nowhere.
TEST_F(DiscWindowDialogs_, TheMediaInformationPathIsShownForAPublishedDisc)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    alpha->MediaInfo() = {"\\\\TESTPC\\MI", "\\\\PC2\\MI"};
    CustomMode = true;
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, alpha);
    w->SetActiveControl(w->ListViewDisc);
    w->MenuView->Click();
    EXPECT_TRUE(w->MenuViewShowMediaInfoPath->Visible());
    EXPECT_EQ(w->MenuViewShowMediaInfoPath->Caption(), "#1577");
    t->AnswerBox(vcl::IDOK);
    w->MenuViewShowMediaInfoPath->Click();
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "\\\\TESTPC\\MI");
    SelectDisc(w, beta);
    w->pMenuRightMediaInfoPath->Click();
    EXPECT_EQ(t->Boxes().size(), 1u);
    CustomMode = false;
}

// The settings dialogs: each stores what the user chose.
TEST_F(DiscWindowDialogs_, SettingsCommandsStoreWhatTheirDialogsChose)
{
    DevelopmentMode = true;   // the report settings are offered to developers
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    w->MenuSpecial->Click();
    for (vcl::TMenuItem* item :
         {w->MenuSpecialConfig, w->MenuSpecialConfigPlayer, w->MenuSpecialDebug, w->MenuSpecialMediainfo})
        EXPECT_TRUE(item->Enabled()) << item->objectName().toStdString();

    // Drive settings: the size limit; the window is off meanwhile and its drives shown again.
    t->OnModal<TFormConfig>([&](TFormConfig& f) {
        EXPECT_FALSE(w->isEnabled());
        f.RadioButtonMin->Click();
        vcl::Word up = vcl::VK_UP;
        f.EditSize->OnKeyDown(f.EditSize, up, 0);
        f.ButtonOk->Click();
    });
    w->MenuSpecialConfig->Click();
    EXPECT_EQ(ReadSettingInt("SizeLimitMBytes", 0), 1102);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->ListViewDrive->Items().Count(), 3);

    // Auto-play settings: the player and its delay.
    const std::string player = Recorder(roots_.scratch() + "/player");
    t->OnModal<TFormPlayMmd>([&](TFormPlayMmd& f) {
        f.Edit1->SetText(WinForm(player));
        vcl::Word key = 'R';
        f.Edit1->OnKeyUp(f.Edit1, key, 0);
        f.UpDown1->SetPosition(5);
        f.ButtonOk->Click();
    });
    w->MenuSpecialConfigPlayer->Click();
    EXPECT_EQ(form->PlayMmd().Player, WinForm(player));
    char stored[300] = {};
    ReadSettingString("PlayMmd", "Player", stored, sizeof stored, "");
    EXPECT_EQ(std::string(stored), WinForm(player));
    EXPECT_EQ(ReadSettingInt("PlayMmd", "Delay", 0), 5000);

    // Report settings reach the driver's file while the dialog is open (the 9x
    // adapter's entry says where its settings live).
    RVRegistry2 adapter(platform::HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(adapter.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\Enum\\Root\\SCSIAdapter\\0000", true));
    adapter.WriteString("Mfg", "KAVRIN Virtual Drive Adapter");
    adapter.WriteString("AdapterSettings", "DriveCount=3 AssignMode=0");
    t->OnModal<TFormDebug>([&](TFormDebug& f) {
        f.ComboBoxSerialPort->Pick(1);
        f.ComboBoxSerialReportLevel->Pick(3);
        f.ButtonSend->Click();
        char value[8] = {};
        platform::GetPrivateProfileString("Report", "SerialReportPort", "", value, sizeof value, "C:\\GAVLIN.INI");
        EXPECT_STREQ(value, "1");
        f.ButtonClose->Click();
    });
    w->MenuSpecialDebug->Click();
    EXPECT_EQ(t->ModalForms().size(), 3u);
    DevelopmentMode = false;
}

// The emulated identity: the setting and the first drive's type follow the radio items.
TEST_F(DiscWindowDialogs_, TheEmulationItemsSetTheFirstDrivesType)
{
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    const struct {
        vcl::TMenuItem* item;
        int mode;
    } cases[] = {{w->MenuSpecialEmulationNec, 2}, {w->MenuSpecialEmulationPlexter, 1}, {w->MenuSpecialEmulationNone, 0}};
    for (const auto& c : cases) {
        c.item->Click();
        EXPECT_TRUE(c.item->Checked()) << c.mode;
        EXPECT_EQ(ReadSettingInt("EmulationMode", -1), c.mode);
        EXPECT_EQ(Drive(0)->SetDriveType(-1), c.mode);
    }
    EXPECT_FALSE(w->MenuSpecialEmulationNec->Checked());
}

// Start mounts a disc and plays it; Play and Open act on the selected drive.
TEST_F(DiscWindowDialogs_, StartPlayAndOpenGoToThePlayerAndTheDesktop)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    RVQuarn* songs = DiscWith("Songs", {{"one.mp3", "one"}});
    // Where the system's CD file system will show the disc once Start has mounted it.
    const std::string root = CdFileSystem::DriveFolder(static_cast<char>(Drive(0)->Drive()->Letter()));
    form->PlayMmd().Player = WinForm(Recorder(roots_.scratch() + "/player"));
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, songs);
    w->MenuOperation->Click();
    ASSERT_TRUE(w->MenuOperationStart->Enabled());
    w->MenuOperationStart->Click();
    EXPECT_EQ(Drive(0)->MountedDisc(), songs);
    EXPECT_EQ(Logged(1), std::vector<std::string>{root + "/one.mp3"});

    // Play again from the drive's menu.
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[0]);
    w->PopupMenuLeft->Popup(0, 0);
    w->PopupMenuLeft->Menu()->hide();
    ASSERT_TRUE(w->pMenuLeftPlay->Enabled());
    ASSERT_TRUE(w->pMenuLeftOpen->Enabled());
    w->pMenuLeftPlay->Click();
    EXPECT_EQ(Logged(2).size(), 2u);

    // Open gives the drive's folder to the desktop's opener.
    const std::string bin = roots_.scratch() + "/bin";
    std::filesystem::create_directories(bin);
    Recorder(bin + "/xdg-open");
    ScopedEnv path{"PATH", (bin + ":" + std::getenv("PATH")).c_str()};
    w->pMenuLeftOpen->Click();
    const std::vector<std::string> seen = Logged(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::filesystem::path(seen[2]).lexically_normal(), std::filesystem::path(root));
    EmptyDrives();
}

// A data disc in a drive: Mount is off in the Operation menu as in the rack's, Start
// shows the disc's folder, Play says there is nothing to play and Open says why the
// desktop's opener did not open it; the disc copier starts without a drive as well.
TEST_F(DiscWindowDialogs_, EveryCommandOnADataDiscInADriveDoesOrSaysWhy)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    RVQuarn* plain = DiscWith("Plain", {{"readme.txt", "text"}});
    ASSERT_TRUE(form->MountDisc(plain, Drive(0)));
    const std::string root = Mounted(Drive(0), "readme.txt");
    const std::string letter(1, static_cast<char>(Drive(0)->Drive()->Letter()));
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, plain);
    w->PopupMenuRight->Popup(0, 0);
    w->PopupMenuRight->Menu()->hide();
    EXPECT_FALSE(w->pMenuRightMount->Enabled());
    w->MenuOperation->Click();
    EXPECT_FALSE(w->MenuOperationMount->Enabled());
    ASSERT_TRUE(w->MenuOperationStart->Enabled());

    const std::string bin = roots_.scratch() + "/bin";
    std::filesystem::create_directories(bin);
    Recorder(bin + "/xdg-open");
    ScopedEnv path{"PATH", (bin + ":" + std::getenv("PATH")).c_str()};
    w->MenuOperationStart->Click();
    const std::vector<std::string> opened = Logged(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]).lexically_normal(), std::filesystem::path(root));
    EXPECT_TRUE(t->Boxes().empty());

    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[0]);
    w->PopupMenuLeft->Popup(0, 0);
    w->PopupMenuLeft->Menu()->hide();
    t->AnswerBox(platform::IDOK);
    w->pMenuLeftPlay->Click();
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1823 " + letter);
    // The opener finds no program for folders, as on a desktop without a file manager.
    ASSERT_TRUE(WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"));
    t->AnswerBox(platform::IDOK);
    w->pMenuLeftOpen->Click();
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#1821 " + letter);

    // The copier's item shows where the writer is found.
    ASSERT_TRUE(WriteFile(vcl::HostPath(ProgramFolder() + "\\ostrel"), "#!/bin/sh\n"));
    w->ListViewDrive->ClearSelection();
    w->MenuSpecial->Click();
    ASSERT_TRUE(w->MenuSpecialDiscCopier->Visible());
    EXPECT_TRUE(w->MenuSpecialDiscCopier->Enabled());
    EmptyDrives();
}

// Make a Shortcut: without a desktop folder a box says so; with one the desktop entry
// is made there and a box names it, its icon in the user's state folder, none beside
// the program.
TEST_F(DiscWindowDialogs_, MakeAShortcutPutsItOnTheDesktopOrSaysWhyNot)
{
    const std::string desktop = roots_.scratch() + "/Desktop";
    ScopedEnv desktopEnv{"HALVERD_DESKTOP", desktop.c_str()};
    RVQuarn* alpha = Disc("Alpha");
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, alpha);
    w->MenuOperation->Click();
    ASSERT_TRUE(w->MenuOperationMakeShortcut->Enabled());
    t->AnswerBox(platform::IDOK);
    w->MenuOperationMakeShortcut->Click();
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1824 " + desktop);
    EXPECT_FALSE(std::filesystem::exists(desktop));

    std::filesystem::create_directories(desktop);
    t->AnswerBox(platform::IDOK);
    w->MenuOperationMakeShortcut->Click();
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#1825 " + desktop + "/Alpha.desktop");
    RVShellLinkData link;
    ASSERT_TRUE(RVReadShellLinkFile(WinForm(desktop + "/Alpha.desktop").c_str(), link));
    EXPECT_EQ(link.target, alpha->HeaderPath());
    const std::string icon = vcl::HostPath(link.iconFile);
    EXPECT_TRUE(std::filesystem::exists(icon)) << icon;
    EXPECT_EQ(icon.rfind(platform::HomeRoot() + "/", 0), 0u) << icon;
    EXPECT_FALSE(std::filesystem::exists(vcl::HostPath(ProgramFolder()) + "/scicons"));
}

// The web page: asked first, then given to the desktop's opener; without a stored
// address the default one is offered.
TEST_F(DiscWindowDialogs_, TheWebPageOpensTheStoredAddressOrTheDefault)
{
    const std::string bin = roots_.scratch() + "/bin";
    std::filesystem::create_directories(bin);
    Recorder(bin + "/xdg-open");
    ScopedEnv path{"PATH", (bin + ":" + std::getenv("PATH")).c_str()};
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    t->AnswerBox(platform::IDCANCEL);
    w->MenuSpecialOpenWeb->Click();
    t->AnswerBox(platform::IDOK);
    t->AnswerBox(platform::IDOK);
    w->MenuSpecialOpenWeb->Click();
    ASSERT_TRUE(WriteSettingString("MediaInfoWeb", "https://example.org/discs"));
    t->AnswerBox(platform::IDOK);
    w->PopupMenuInternet0->Click();
    ASSERT_EQ(t->Boxes().size(), 4u);
    EXPECT_EQ(t->Boxes()[0].text, "#1096 #1161");
    // "#1161", the test's stand-in for the default address, is no address: a box says
    // it could not be opened.
    EXPECT_EQ(t->Boxes()[2].text, "#1883 #1161");
    EXPECT_EQ(t->Boxes()[3].text, "#1096 https://example.org/discs");
    EXPECT_EQ(Logged(1), std::vector<std::string>{"https://example.org/discs"});
    // An opener with no program for the address is said in a box too.
    ASSERT_TRUE(WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"));
    t->AnswerBox(platform::IDOK);
    t->AnswerBox(platform::IDOK);
    w->PopupMenuInternet0->Click();
    ASSERT_EQ(t->Boxes().size(), 6u);
    EXPECT_EQ(t->Boxes()[5].text, "#1881 https://example.org/discs");
}

// The disc commands: an ISO image equal to the one the disc was made from, an export
// archive that imports again, a copy in another folder.
TEST_F(DiscWindowDialogs_, DiscCommandsWriteImagesArchivesAndCopies)
{
    RVQuarn* alpha = Disc("Alpha");
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    SelectDisc(w, alpha);
    w->MenuOperation->Click();
    for (vcl::TMenuItem* item : {w->MenuOperationMakeIso, w->MenuOperationExportDisc, w->MenuOperationImportDisc,
                                 w->MenuOperationMakeShortcut})
        EXPECT_TRUE(item->Enabled()) << item->objectName().toStdString();
    const std::string out = roots_.scratch() + "/out";
    std::filesystem::create_directories(out);

    t->AnswerFile(WinForm(out + "/Alpha.iso"));
    PressOkOfImageWindowWhenReady();
    w->MenuOperationMakeIso->Click();
    EXPECT_EQ(ReadFile(out + "/Alpha.iso"), ReadFile(roots_.scratch() + "/Alpha.iso"));


    t->AnswerFile(WinForm(out + "/Alpha.QMU"));
    t->AnswerBox(platform::IDOK);
    w->pMenuRightExportDisc->Click();
    ASSERT_TRUE(std::filesystem::exists(out + "/Alpha.QMU"));
    // Nothing remembered yet: the export and import file dialogs open in the discs' folder.
    ASSERT_EQ(t->FileDialogs().size(), 2u);
    EXPECT_EQ(t->FileDialogs()[1].initialDir, form->DefaultDiscFolder());
    // Taken in again once the rack has forgotten the disc.
    form->Discs().Remove(alpha);
    w->UpdateDisc(nullptr);
    ASSERT_FALSE(OnRack(w, "Alpha"));
    const std::string in = roots_.scratch() + "/in";
    std::filesystem::create_directories(in);
    t->AnswerFile(WinForm(out + "/Alpha.QMU"));
    t->AnswerFolder(WinForm(in));
    t->AnswerBox(platform::IDOK);
    w->MenuOperationImportDisc->Click();
    ASSERT_EQ(t->FileDialogs().size(), 3u);
    EXPECT_EQ(t->FileDialogs()[2].initialDir, form->DefaultDiscFolder());
    ASSERT_TRUE(OnRack(w, "Alpha"));
    RVQuarn* imported = form->Discs().FindByPath("Alpha", "");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(vcl::HostPath(imported->Folder()), in + "/Alpha");
    RVStr folder;
    ReadSettingString("ImportFileDirectory", folder);
    EXPECT_EQ(std::string(folder.CStr()), WinForm(out));

    // The copy dialog moves the disc; the rack takes it at its new place.
    const std::string copies = roots_.scratch() + "/copies";
    std::filesystem::create_directories(copies);
    SelectDisc(w, imported);
    t->OnModal<TFormCopyMirel>([&](TFormCopyMirel& f) {
        t->SetText(&f, "EditDst", WinForm(copies));
        t->Press(&f, "ButtonOk");
    });
    // The rack still knows the disc by its name at its old place: the copy is named anew.
    t->OnModal<TFormOnRack>([&](TFormOnRack& f) {
        t->SetText(&f, "EditCdName", "Alpha Copy");
        t->Press(&f, "ButtonOk");
    });
    FormulateMode = true;   // the command is offered in that mode only
    w->MenuFile->Click();
    FormulateMode = false;
    ASSERT_TRUE(w->MenuFileCopyDisc->Enabled());
    w->MenuFileCopyDisc->Click();
    RVQuarn* copied = nullptr;
    for (int i = 0; i < form->Discs().Count(); ++i)
        if (vcl::HostPath(form->Discs().Get(i)->Folder()).rfind(copies + "/", 0) == 0) copied = form->Discs().Get(i);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(OnRack(w, "Alpha Copy"));
    // A disc of this computer is moved: the folder it came from has gone.
    EXPECT_FALSE(std::filesystem::exists(in + "/Alpha"));
}

// The dialogs of the main window's: building a disc from files puts it on the rack;
// the copy of a real CD runs with the window off; the version box.
TEST_F(DiscWindowDialogs_, BuildCopyAndVersionReachTheirDialogs)
{
    const std::string source = roots_.scratch() + "/waves";
    std::filesystem::create_directories(source);
    for (const char* name : {"a.wav", "b.wav"}) {
        int code = -1;
        halverd::test::RunCapture("sox -n -r 44100 -c 2 -b 16 " + halverd::test::Quote(source + "/" + name) +
                                      " synth 1 sine 440 2>&1",
                                  &code);
        ASSERT_EQ(code, 0);
    }
    TFormMountDisc* w = Open();
    ASSERT_NE(w, nullptr);
    t->OnModal<TFormBuildMirel>([&](TFormBuildMirel& f) {
        EXPECT_FALSE(w->isEnabled());
        t->SetText(&f, "EditSrcPath", WinForm(source));
        t->Press(&f, "ButtonSrcFix");
        ASSERT_EQ(f.CurrentState(), TFormBuildMirel::StateAccepted);
        t->Press(&f, "ButtonStart");
    });
    t->OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& r) { r.Close(); });
    w->MenuSpecialBuild->Click();
    EXPECT_TRUE(OnRack(w, "MMD00000"));
    EXPECT_TRUE(w->isEnabled());

    t->OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        EXPECT_FALSE(w->isEnabled());
        f.Close();
    });
    w->MenuSpecialCopy->Click();
    EXPECT_TRUE(w->isEnabled());

    t->OnModal<TFormVersion>([&](TFormVersion& f) { f.Button1->Click(); });
    w->MenuHelpVersion->Click();
    EXPECT_EQ(t->ModalForms().size(), 4u);
}

} // namespace

// The kinds of box the end is asked for under, one test each.
const char* const kEndUnder[] = {"ErrorBox",      "Question",      "FolderDialog",
                                 "Properties",    "DriveSettings", "NetworkMediaSettings",
                                 "BuildResult",   "CopyOfARealCd", "CopyOfARealCdEndedByASignal",
                                 "RememberedDiscBox"};

class EndUnderABox : public DiscWindowDialogs_, public ::testing::WithParamInterface<std::size_t> {};

// mirel -Exit while each kind of box mirel shows waits for an answer, with the real
// boxes and dialogs: the box closes unanswered, the command under it ends, and the end
// that follows (the program's own, once its loop is over) takes out mirel's disc and
// remembers it. A disc the build dialog said it made is on the saved rack.
TEST_P(EndUnderABox, ClosesItAndEndsWhole)
{
    const std::string alphaFolder = Disc("Alpha")->Folder(), betaFolder = Disc("Beta")->Folder();
    const std::string gammaFolder = Disc("Gamma")->Folder();
    const std::string waves = Tones("Build");
    auto disc = [&](const std::string& folder) { return form->Discs().FindByPath(folder, nullptr); };
    auto message = [](int number) {
        return [number](QWidget* box) {
            auto* m = qobject_cast<QMessageBox*>(box);
            const std::string text = m ? m->text().toStdString() : box->metaObject()->className();
            EXPECT_EQ(text.substr(0, text.find(' ')), "#" + std::to_string(number)) << text;
            return true;
        };
    };
    struct Row {
        const char* kind;
        std::function<void(TFormMountDisc* w)> open;
        // Is this the box to end under? It may act in a box on the way and say no.
        std::function<bool(QWidget* box)> under;
        // Ended as SIGTERM ends it (the loop told to end), not by the end message.
        bool signal = false;
    };
    auto is = [](auto* typed) {
        EXPECT_NE(typed, nullptr);
        return true;
    };
    const Row rows[] = {
        {"error box",
         [&](TFormMountDisc* w) {
             SelectDisc(w, disc(alphaFolder));
             w->MenuEditUnmountRackClick(w->MenuEditUnmountRack);
         },
         message(882)},
        {"question",
         [&](TFormMountDisc* w) {
             SelectDisc(w, disc(betaFolder));
             w->MenuFileDeleteClick(w->MenuFileDelete);
         },
         [&](QWidget* box) { return is(qobject_cast<QMessageBox*>(box)); }},
        {"folder dialog", [&](TFormMountDisc* w) { w->MenuEditMountRackClick(w->MenuEditMountRack); },
         [&](QWidget* box) { return is(qobject_cast<QFileDialog*>(box)); }},
        {"properties",
         [&](TFormMountDisc* w) {
             SelectDisc(w, disc(betaFolder));
             w->MenuViewShowPropertiesClick(w->MenuViewShowProperties);
         },
         [&](QWidget* box) { return is(dynamic_cast<TFormDProperties*>(box)); }},
        {"drive settings", [&](TFormMountDisc* w) { w->MenuSpecialConfigClick(w->MenuSpecialConfig); },
         [&](QWidget* box) { return is(dynamic_cast<TFormConfig*>(box)); }},
        {"network media settings", [&](TFormMountDisc*) { form->MenuConfigMediainfoClick(nullptr); },
         [&](QWidget* box) { return is(dynamic_cast<TFormNetConfig*>(box)); }},
        {"build result",
         [&](TFormMountDisc* w) { w->MenuSpecialBuildClick(w->MenuSpecialBuild); },
         [&](QWidget* box) {
             if (auto* f = dynamic_cast<TFormBuildMirel*>(box)) {
                 // From a pass of its own, so that the asker sees the box the start opens.
                 QTimer::singleShot(0, f, [&, f] {
                     t->SetText(f, "EditSrcPath", WinForm(waves));
                     t->Press(f, "ButtonSrcFix");
                     t->Press(f, "ButtonStart");   // says "The virtual disc was made." in a box of its own
                 });
                 return false;
             }
             return is(dynamic_cast<TFormCopyDisc2*>(box));
         }},
        // The command goes on after its dialog: it stops there, over drives still whole.
        {"copy of a real CD", [&](TFormMountDisc* w) { w->MenuSpecialCopyClick(w->MenuSpecialCopy); },
         [&](QWidget* box) { return is(dynamic_cast<TFormCopyDisc*>(box)); }},
        {"copy of a real CD, ended by a signal", [&](TFormMountDisc* w) { w->MenuSpecialCopyClick(w->MenuSpecialCopy); },
         [&](QWidget* box) { return is(dynamic_cast<TFormCopyDisc*>(box)); }, true},
        {"remembered disc box",
         [&](TFormMountDisc*) {
             // Gamma stands where Beta was remembered: the box names Beta.
             ASSERT_TRUE(form->MountDisc(disc(gammaFolder), Drive(1)));
             Drive(1)->PendingDisc = disc(betaFolder);
             form->Timer->SetTag(0);
             Tick();
         },
         message(1596)},
    };
    ASSERT_EQ(std::size(rows), std::size(kEndUnder));
    {
        const Row& row = rows[GetParam()];
        SCOPED_TRACE(row.kind);
        ASSERT_TRUE(form->MountDisc(disc(alphaFolder), Drive(0)));
        const std::string letter(1, static_cast<char>(Drive(0)->Drive()->Letter()));
        TFormMountDisc* w = Open();
        ASSERT_NE(w, nullptr);
        bool asked = false;
        std::vector<QWidget*> seen;
        QTimer end;   // the end is asked for once the box waits
        end.setInterval(0);
        QObject::connect(&end, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || std::find(seen.begin(), seen.end(), box) != seen.end()) return;
            seen.push_back(box);
            if (!row.under(box)) return;
            end.stop();
            asked = true;
            if (row.signal) vcl::Application->Terminate();
            else form->HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
        });
        end.start();
        vcl::SetModalRunner(nullptr);
        vcl::SetMessageBoxService(nullptr);
        vcl::SetDialogService(nullptr);
        row.open(w);
        vcl::SetModalRunner(t.get());
        vcl::SetMessageBoxService(t.get());
        vcl::SetDialogService(t.get());
        end.stop();
        EXPECT_TRUE(asked) << "no box showed";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(vcl::Application->Terminated()) << "the end waits for nobody";
        // What the program does once its loop has ended.
        delete form;
        form = nullptr;
        int code = -1;
        const std::string listed = mireltest::RunCapture(std::string(VDRIVECTL_PATH) + " list 2>&1", &code);
        const std::size_t at = listed.find(letter + ": ");
        ASSERT_NE(at, std::string::npos) << listed;
        EXPECT_NE(listed.substr(at, listed.find('\n', at) - at).find(" empty"), std::string::npos) << listed;
        std::string remembered;
        EXPECT_TRUE(ReadSettingStringF("Drive%d", 0, remembered));
        EXPECT_EQ(remembered, alphaFolder);
    }
    if (std::string(kEndUnder[GetParam()]) == "BuildResult") {
        RVQuarns saved;
        ASSERT_TRUE(saved.LoadFromRegistry(LangText(22)));
        bool made = false;
        for (int i = 0; i < saved.Count(); ++i) made = made || saved.Get(i)->DiscName() == "MMD00000";
        EXPECT_TRUE(made) << "the disc the build said it made";
    }
}

INSTANTIATE_TEST_SUITE_P(DiscWindowDialogs_, EndUnderABox, ::testing::Range<std::size_t>(0, std::size(kEndUnder)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(kEndUnder[info.param]); });

