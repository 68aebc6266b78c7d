// The copy in the main window, as the user works it: the source drive chosen in its
// box and read from the adapter daemon's second drive, the source panel's totals,
// kind and volume, the status bar's next step, which commands are allowed, the
// recorder's disc state, the CD-TEXT, the write types the settings offer, and the
// read-error mode chosen in the write options and read back by the next copy.
#include "copy_fixture.h"
#include "forms/configoption_form.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/signal.h"
#include "ostrel/formcdtextinput.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel/formconfig.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formmain.h"
#include "ostrel/unitcopy.h"
#include "platform/fs.h"
#include "platform/vcl/text.h"
#include "platform/winmsg.h"

#include <QImage>
#include <QLayout>
#include <QPixmap>

#include "forms/resources.h"
#include "scsi/aspicommands.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyDiscTest;
using halverd::test::HostOf;

class CopyWindow : public CopyDiscTest {
protected:
    void SetUp() override
    {
        CopyDiscTest::SetUp();
        std::strcpy(ProjectFiles[0], "C:\\Projects\\one.dpj");
        main_->SetProjectKind(KIND_COPY);
        ASSERT_NE(UnitCopy, nullptr);
    }
    // The source chosen in its box, as a click does; its disc read.
    void ChooseSource(RVDrive* drive = nullptr)
    {
        drive = drive ? drive : source_;
        int row = -1;
        for (std::size_t i = 0; i < UnitCopy->SourceDrives.size(); ++i)
            if (UnitCopy->SourceDrives[i] == drive) row = int(i);
        ASSERT_GE(row, 0);
        t_.OnModal<TFormCopyReadContents>([](TFormCopyReadContents& f) { f.ButtonOkClick(nullptr); });
        main_->ComboBoxSrcDrive->Pick(row);
        ASSERT_EQ(UnitCopy->SourceDrive, drive);
    }
    void InsertBlankDisc(const std::string& name)
    {
        InsertBlank(name);
        main_->BlankDisc = recorder_->IsBlankDisc();
        main_->FreeBlocks = recorder_->GetFreeBlocks();
        UnitCopy->NewDisc();
        main_->UpdateControls(true);
    }
    // The size the panel shows for bytes: megabytes of 1024 × 1024, rounded up.
    // Rounded half up; above 0 at least 1.
    static int Megabytes(double bytes) { return bytes <= 0 ? 0 : std::max(1, int(std::lround(bytes / (1024.0 * 1024.0)))); }
    // The settings command of the Operation menu (it ignores a second click within 500 ms).
    void OpenSettings()
    {
        t_.Advance(1000);
        main_->MenuConfigCustom->Click();
    }
    // An ISO 9660 volume made by xorriso, padded to whole blocks of a track.
    std::string IsoVolume(const std::string& volume, int blocks)
    {
        const std::string dir = HostOf("C:\\Temp") + "/" + volume;
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/readme.txt") << "the source disc's file\n";
        const std::string image = dir + ".iso";
        std::string out;
        EXPECT_EQ(Shell("xorriso -as mkisofs -V " + volume + " -o " + Quote(image) + " " + Quote(dir), &out), 0) << out;
        std::string bytes = halverd::test::ReadFile(image);
        EXPECT_LE(bytes.size(), std::size_t(blocks) * 2048);
        bytes.resize(std::size_t(blocks) * 2048);
        return bytes;
    }
    std::string Status() const { return main_->StatusBar->SimpleText(); }
};

} // namespace

TEST_F(CopyWindow, CopyModeStartsWithoutASourceAndWithoutRecentProjects)
{
    EXPECT_STREQ(ProjectFiles[0], "");
    EXPECT_EQ(main_->ComboBoxSrcDrive->ItemIndex(), -1);
    EXPECT_GE(main_->ComboBoxSrcDrive->Items().Count(), 2);
    EXPECT_EQ(Status(), "#799");
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#798");
    EXPECT_EQ(main_->LabelSrcTotal3->Caption(), "#776 0");
    EXPECT_FALSE(main_->LabelSrcData->Enabled());
    main_->UpdateControls(true);
    EXPECT_FALSE(main_->MenuRefresh->Enabled());
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
    EXPECT_FALSE(main_->MenuEditCdText->Enabled());
}

// A mixed-mode disc read through the source box: the totals of each kind, the disc's
// kind, what the user does next, and the commands a copy on the fly allows.
TEST_F(CopyWindow, TheSourcePanelShowsTheDiscReadFromTheSourceDrive)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, IsoVolume("SOURCEVOL", 700), 0, ""}, CloneCdTrack{0, Tone(300, 3), 150, ""}};
    MountSource(CloneCdDisc("Mixed", image));
    ChooseSource();
    const CDTRACKS& tracks = UnitCopy->Tracks;
    ASSERT_EQ(tracks.Count(), 2);
    const CDTRACK& data = *tracks.Item(0);
    const CDTRACK& audio = *tracks.Item(1);
    ASSERT_EQ(tracks.DiscKind, DISC_KIND_MIXED);
    const double dataBytes = double(data.Length + data.Pregap + data.GapAfter) * 2048;
    const double audioBytes = double(audio.Length + audio.Pregap + audio.GapAfter) * 2352;
    EXPECT_EQ(main_->LabelSrcData2->Caption(), "#769 1");
    EXPECT_EQ(main_->LabelSrcData3->Caption(), "#770 " + std::to_string(Megabytes(dataBytes)));
    EXPECT_EQ(main_->LabelSrcAudio2->Caption(), "#772 1");
    EXPECT_EQ(main_->LabelSrcAudio3->Caption(), "#773 " + std::to_string(Megabytes(audioBytes)));
    // The total is the whole disc's bytes rounded, never more than the parts.
    const int total = Megabytes(dataBytes + audioBytes);
    EXPECT_LE(total, Megabytes(dataBytes) + Megabytes(audioBytes));
    EXPECT_EQ(main_->LabelSrcTotal2->Caption(), "#775 2");
    EXPECT_EQ(main_->LabelSrcTotal3->Caption(), "#776 " + std::to_string(total));
    for (TLabel* label : {main_->LabelSrcData, main_->LabelSrcAudio, main_->LabelSrcTotal})
        EXPECT_TRUE(label->Enabled());
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#794");
    EXPECT_EQ(main_->PanelFileSystem->Caption(), "#518");
    EXPECT_EQ(main_->PanelSrcVolume->Caption(), "SOURCEVOL");

    // On the fly, without a blank disc: the recorder needs one.
    ASSERT_TRUE(OnTheFlyMode);
    EXPECT_EQ(Status(), "#803");
    main_->UpdateControls(true);
    EXPECT_TRUE(main_->MenuRefresh->Enabled());
    EXPECT_FALSE(main_->MenuTrackCopyToFile->Enabled());
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
    EXPECT_FALSE(main_->MenuEditCdText->Enabled()) << "the first track holds data";
    // A virtual source disc is put in by the disc manager: only while it runs.
    EXPECT_FALSE(main_->MenuLoadSrcMirel->Enabled());
    const platform::HWND mirel = platform::CreateWindowEndpoint(
        kDummyClass, LangText(26), [](platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) {
            return platform::LRESULT(0);
        });
    ASSERT_NE(mirel, nullptr);
    main_->UpdateControls(true);
    EXPECT_TRUE(main_->MenuLoadSrcMirel->Enabled());
    platform::DestroyWindow(mirel);

    InsertBlankDisc("Mixed-copy");
    EXPECT_TRUE(DiscAccepted);
    EXPECT_EQ(Status(), "#804");
    EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
    EXPECT_TRUE(main_->PopupMenuWrite2->Enabled());

    // Through track images: reading them comes first.
    OnTheFlyMode = 0;
    UnitCopy->UpdateStatusBar();
    main_->UpdateControls(true);
    EXPECT_EQ(Status(), "#802");
    EXPECT_TRUE(main_->MenuTrackCopyToFile->Enabled());
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
    EXPECT_TRUE(t_.Grab(main_.get(), GrabPath("FormMain-copy")));

    // Refresh reads the disc again; a data disc of Mode 1 shows as such.
    CloneCdImage plain;
    plain.tracks = {CloneCdTrack{1, Data(1075, 4), 0, ""}};   // 2.1 MB
    MountSource(CloneCdDisc("Plain", plain));
    t_.OnModal<TFormCopyReadContents>([](TFormCopyReadContents& f) { f.ButtonOkClick(nullptr); });
    main_->MenuRefresh->Click();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#788");
    EXPECT_EQ(main_->PanelFileSystem->Caption(), "#516");
    EXPECT_EQ(main_->LabelSrcAudio2->Caption(), "#772 0");
    EXPECT_FALSE(main_->LabelSrcAudio->Enabled());
    EXPECT_EQ(main_->LabelSrcData3->Caption(), "#770 2") << "rounded, not up";
    EXPECT_EQ(main_->LabelSrcTotal3->Caption(), "#776 2") << "the total is no more than the data";
}

// Each name of a source disc's format shows whole in its panel, clear of the panel's
// frame, and the panel stays inside the source box of the copy window's fixed size.
TEST_F(CopyWindow, TheSourceFormatShowsWholeInsideItsBox)
{
    ResetLanguage();
    std::string lang;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/ostrel.SOE", lang));
    ASSERT_NE(LoadLangFile(lang.c_str()), nullptr);
    main_->SetCaptions();
    main_->show();
    for (int text = 788; text <= 797; ++text) {
        const std::string name = LangText(text);
        if (name.empty())
            continue;
        main_->PanelSrcFormat->SetCaption(name);
        main_->GroupBoxSrc->layout()->activate();
        const QRect panel = main_->PanelSrcFormat->geometry();
        EXPECT_GE(panel.width(), main_->PanelSrcFormat->fontMetrics().horizontalAdvance(vcl::ToQ(name)) + 12) << name;
        EXPECT_LE(panel.right(), main_->GroupBoxSrc->contentsRect().right()) << name;
    }
    EXPECT_LE(main_->width(), main_->MaxTrackSize().width());
}

// The recorder's disc: none, another, or blank, whose free space follows after a moment.
TEST_F(CopyWindow, TheDestinationShowsTheRecordersDiscAndThenItsFreeSpace)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(300, 5), 0, ""}};
    MountSource(CloneCdDisc("Small", image));
    ChooseSource();

    main_->BlankDisc = false;
    main_->FreeBlocks = -1;
    UnitCopy->NewDisc();
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#780");
    EXPECT_FALSE(DiscAccepted);

    main_->FreeBlocks = 0;
    UnitCopy->NewDisc();
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#785");

    InsertBlankDisc("Small-copy");
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#786");
    UnitCopy->Tick();
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#786") << "not before three seconds";
    t_.Advance(3100);
    UnitCopy->Tick();
    const int free = main_->FreeBlocks;
    char expected[64];
    std::snprintf(expected, sizeof expected, "#787 %.1f %d %02d", free / 512.0, (free + 74) / 4500,
                  (free + 74) / 75 % 60);
    EXPECT_EQ(main_->PanelDstStatus->Caption(), expected);
}

// A source disc another writer made with a Joliet tree is named by that tree.
TEST_F(CopyWindow, AnotherWritersJolietVolumeNameNamesTheSource)
{
    const std::string iso = halverd::test::MakeXorrisoJolietImage(HostOf("C:\\Temp"), "joliet",
                                                                  {{"Ein langer Name.txt", "x"}}, "Ferien am Meer");
    std::string bytes = halverd::test::ReadFile(iso);
    ASSERT_LE(bytes.size(), 700u * 2048);
    bytes.replace(16 * 2048 + 40, 32, std::string("PRIMARY") + std::string(25, ' '));
    bytes.resize(700 * 2048);
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, bytes, 0, ""}};
    MountSource(CloneCdDisc("Joliet", image));
    ChooseSource();
    EXPECT_EQ(main_->PanelSrcVolume->Caption(), "Ferien am Meer");
}

// An audio disc's CD-TEXT edited from the Edit menu goes into the copy's tracks.
TEST_F(CopyWindow, TheCdTextOfAnAudioSourceIsEditedForTheCopy)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{0, Tone(300, 1), 0, ""}, CloneCdTrack{0, Tone(300, 2), 150, ""}};
    MountSource(CloneCdDisc("Songs", image));
    ChooseSource();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#793");
    EXPECT_EQ(main_->PanelSrcVolume->Caption(), "#767");   // an audio disc has no volume name
    main_->UpdateControls(true);
    ASSERT_TRUE(main_->MenuEditCdText->Enabled());
    t_.OnModal<TFormCdTextList>([&](TFormCdTextList& list) {
        list.CheckBox1->SetChecked(true);
        ASSERT_EQ(list.ListView1->Items().Count(), 2);
        list.ListView1->Items().Item(0)->SetSelected(true);
        t_.OnModal<TFormCdTextInput>([&](TFormCdTextInput& f) {
            f.Edit1->SetText("Two Songs");
            f.Edit2->SetText("The Adapter");
            f.Edit3->SetText("First");
            f.Edit4->SetText("Anna");
            f.ButtonNext->Click();
            f.Edit3->SetText("Second");
            f.Edit4->SetText("Ben");
            f.ButtonOk->Click();
        });
        list.MenuInput->Click();
        list.Button4->Click();
    });
    main_->MenuEditCdText->Click();
    EXPECT_STREQ(UnitCopy->CdText.AlbumTitleE.CStr(), "Two Songs");
    EXPECT_STREQ(UnitCopy->Tracks.Item(1)->TitleE, "Second");
    // A copy made on a virtual recorder is named after the album.
    EXPECT_EQ(UnitCopy->SourceVolumeName(), "Two Songs");
}

// The write settings offer only the write types the source allows.
TEST_F(CopyWindow, TheSettingsOfferTheWriteTypesOfTheSource)
{
    struct Case { bool twoSessions; bool custom; std::vector<int> types; };
    const Case cases[] = {
        {false, false, {0, 2}},     // session at once only for CD-Extra outside custom mode
        {false, true, {0, 1, 2}},
        {true, false, {0}},         // two sessions: not at once
        {true, true, {0, 1}},
    };
    const std::string sessions = TwoSessionDisc("Two");
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(300, 6), 0, ""}};
    const std::string one = CloneCdDisc("One", image);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.twoSessions) + " " + std::to_string(c.custom));
        CustomMode = c.custom;
        MountSource(c.twoSessions ? sessions : one);
        ChooseSource();
        WriteType = 2;
        t_.OnModal<TFormConfig>([&](TFormConfig& f) {
            EXPECT_EQ(f.WriteTypeItems(), c.types);
            const int index = f.ComboBoxWriteType->ItemIndex();
            ASSERT_GE(index, 0);
            EXPECT_EQ(f.WriteTypeItems()[std::size_t(index)], c.twoSessions ? c.types.back() : 2);
            f.ButtonCancel->Click();
        });
        OpenSettings();
    }
    CustomMode = false;
}

// The read-error mode chosen in the write options goes to the copy, which keeps it
// for the next copy when that does not copy on the fly; on the fly needs mode 1.
TEST_F(CopyWindow, TheReadErrorModeOfTheOptionsIsTheCopys)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(300, 7), 0, ""}};
    MountSource(CloneCdDisc("Errors", image));
    ChooseSource();
    ASSERT_TRUE(OnTheFlyMode);
    ASSERT_EQ(UnitCopy->ReadErrorMode(), 1);
    const auto pickMode = [&](TFormConfig& settings, TRadioButton* TFormConfigOption::*radio) {
        t_.OnModal<TFormConfigOption>([&, radio](TFormConfigOption& f) {
            EXPECT_TRUE(f.TabSheet2->isEnabled());
            f.PageControl1->SetActivePage(f.TabSheet2);
            (f.*radio)->Click();
            f.Button1->Click();
        });
        settings.ButtonOption->Click();
    };
    // Filling unreadable blocks while copying on the fly: the settings ask to read
    // stopping at them instead.
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        pickMode(f, &TFormConfigOption::RadioButton22);
        EXPECT_EQ(UnitCopy->ReadErrorMode(), 16);
        EXPECT_TRUE(f.CheckBoxOnTheFly->Checked());
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOk->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1401");
    });
    OpenSettings();
    EXPECT_EQ(UnitCopy->ReadErrorMode(), 1);
    EXPECT_TRUE(OnTheFlyMode);

    // Through track images the mode stays, and the next copy starts with it.
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        f.CheckBoxOnTheFly->Click();
        pickMode(f, &TFormConfigOption::RadioButton23);
        f.ButtonOk->Click();
    });
    OpenSettings();
    EXPECT_EQ(UnitCopy->ReadErrorMode(), 4);
    EXPECT_FALSE(OnTheFlyMode);
    main_->SetProjectKind(KIND_DATA);
    EXPECT_EQ(ReadSettingInt("Copy", "ReadDiscErrorMode", 0), 4);
    main_->SetProjectKind(KIND_COPY);
    ASSERT_NE(UnitCopy, nullptr);
    EXPECT_EQ(UnitCopy->ReadErrorMode(), 4);
    ChooseSource();
    t_.OnModal<TFormConfig>([&](TFormConfig& f) {
        t_.OnModal<TFormConfigOption>([](TFormConfigOption& o) {
            EXPECT_TRUE(o.RadioButton23->Checked());
            EXPECT_EQ(o.SourceDrive(), nullptr) << "a virtual source is not listed";
            o.Button2->Click();
        });
        f.ButtonOption->Click();
        f.ButtonCancel->Click();
    });
    OpenSettings();
    EXPECT_EQ(UnitCopy->ReadErrorMode(), 4);
}

// Copying on the fly needs the source: a source taken out counts as there for two
// seconds (the system looks at its disc again meanwhile), then writing is refused.
TEST_F(CopyWindow, WritingOnTheFlyWaitsTwoSecondsForASourceTakenOut)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(300, 8), 0, ""}};
    MountSource(CloneCdDisc("Away", image));
    ChooseSource();
    InsertBlankDisc("Away-copy");
    ASSERT_TRUE(OnTheFlyMode);
    ASSERT_TRUE(main_->PopupMenuWrite2->Enabled());
    Ctl("eject 1");
    source_->InvalidateCache();
    t_.Advance(100);
    main_->UpdateControls(true);
    EXPECT_TRUE(main_->PopupMenuWrite2->Enabled());
    t_.Advance(2100);
    main_->UpdateControls(true);
    EXPECT_FALSE(main_->PopupMenuWrite2->Enabled());
    // Through track images the source is not asked.
    OnTheFlyMode = 0;
    main_->UpdateControls(true);
    EXPECT_TRUE(main_->MenuTrackCopyToFile->Enabled());
}

// A read-error mode other than none turns copying on the fly off; none leaves it.
TEST_F(CopyWindow, OnlyARealReadErrorModeTurnsOnTheFlyOff)
{
    for (int mode : {0, 1, 16, 4}) {
        OnTheFlyMode = 1;
        UnitCopy->OnTheFlyPreference = true;
        const int before = UnitCopy->ReadErrorMode();
        EXPECT_EQ(UnitCopy->SetReadErrorMode(mode), before);
        EXPECT_EQ(UnitCopy->ReadErrorMode(), mode);
        EXPECT_EQ(OnTheFlyMode != 0, mode == 0) << mode;
        EXPECT_EQ(UnitCopy->OnTheFlyPreference, mode == 0) << mode;
    }
}

namespace {

enum class Picture { OwnIcon, AudioDisc, DataDisc };

struct PictureCase {
    const char* name;
    bool audio;        // an audio disc, else a data disc
    bool icon;         // a data disc with an icon file in its root
    bool inRecorder;   // the source is the disc in the recorder itself
    Picture shown;
};

class CopySourcePicture : public CopyWindow, public ::testing::WithParamInterface<PictureCase> {};

const QColor kIconColour(200, 30, 40);

// The source panel's picture: the disc's own icon (the first icon file of its root,
// read through the drive), else the picture of a data disc; an audio disc's picture
// for an audio disc. A source read again starts without a picture.
TEST_P(CopySourcePicture, TheSourcePictureShowsTheDiscsIconOrItsKind)
{
    const PictureCase& c = GetParam();
    CloneCdImage image;
    if (c.audio) {
        image.tracks = {CloneCdTrack{0, Tone(300, 3), 0, ""}};
    } else {
        const std::string volume = c.icon ? "ICONVOL" : "PLAINVOL";
        std::filesystem::create_directories(HostOf("C:\\Temp") + "/" + volume);
        if (c.icon) {
            // Small enough for the 4096 bytes the icon reader takes.
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(kIconColour);
            ASSERT_TRUE(icon.save(QString::fromStdString(HostOf("C:\\Temp") + "/" + volume + "/DISC.ICO"), "ICO"));
        }
        image.tracks = {CloneCdTrack{1, IsoVolume(volume, 400), 0, ""}};
    }
    const std::string disc = CloneCdDisc(c.name, image);
    RVDrive* drive = source_;
    if (c.inRecorder) {
        disc_ = disc;
        Remount();
        recorder_->InvalidateCache();
        ASSERT_TRUE(recorder_->WaitReady(10));
        drive = recorder_;
    } else {
        MountSource(disc);
    }
    ChooseSource(drive);
    ASSERT_FALSE(main_->ImageSrcDisc->Empty());
    const QImage shown = main_->ImageSrcDisc->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    if (c.shown == Picture::OwnIcon) {
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), kIconColour);
    } else {
        QPixmap expected;
        ASSERT_TRUE(LoadResourceBitmap(c.shown == Picture::AudioDisc ? 1474 : 1484, expected));
        EXPECT_EQ(shown, expected.toImage().convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_TRUE(t_.Grab(main_.get(), GrabPath(std::string("FormMain-copy-") + c.name)));
    UnitCopy->ClearSourceInfo();
    EXPECT_TRUE(main_->ImageSrcDisc->Empty());
}

INSTANTIATE_TEST_SUITE_P(Discs, CopySourcePicture,
                         ::testing::Values(PictureCase{"IconInTheRecorder", false, true, true, Picture::OwnIcon},
                                           PictureCase{"IconInTheSourceDrive", false, true, false, Picture::OwnIcon},
                                           PictureCase{"DataWithoutIcon", false, false, false, Picture::DataDisc},
                                           PictureCase{"Audio", true, false, false, Picture::AudioDisc}),
                         [](const ::testing::TestParamInfo<PictureCase>& p) { return std::string(p.param.name); });

// A disc swapped quickly in the recorder (ejected and the next one mounted straight
// after, the drive's attention taken by another program) is followed by the copy
// window: the destination shows the new disc, never "not ready" for the old one.
TEST_F(CopyWindow, TheDestinationFollowsAQuickDiscSwap)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(300, 9), 0, ""}};
    MountSource(CloneCdDisc("Swap-source", image));
    ChooseSource();
    // A written disc in the recorder first: not blank.
    CloneCdImage written;
    written.tracks = {CloneCdTrack{1, Data(200, 10), 0, ""}};
    disc_ = CloneCdDisc("Swap-written", written);
    Remount();
    recorder_->InvalidateCache();
    ASSERT_TRUE(recorder_->WaitReady(10));
    main_->Show();
    main_->EnableMainte(true);
    main_->ResetDriveState();
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_EQ(main_->PanelDstStatus->Caption(), "#785");
    ASSERT_FALSE(main_->BlankDisc);

    // The swap, and another program's look that takes the unit attention.
    disc_ = discs_ + "/Swap-blank";
    std::string out;
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_), &out), 0) << out;
    ASSERT_EQ(Ctl("eject 0"), 0);
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc_), &out), 0) << out;
    for (int i = 0; i < 200 && AspiTestReady(recorder_->DeviceId) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(AspiTestReady(recorder_->DeviceId), 0);

    main_->TimerMainteTimer(main_->TimerMainte);
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#786") << "the blank disc, at the first look";
    EXPECT_TRUE(main_->BlankDisc);
    EXPECT_GT(main_->FreeBlocks, 0);
    EXPECT_TRUE(DiscAccepted) << "the small source fits the blank disc";
}

// The source drive's disc is followed at each look of the maintenance timer, as the
// recorder's is: one taken out leaves the source panel empty, one put in is read, and
// one the disc manager moves into the recorder (as its chooser for the recorder does
// with a disc of another drive) leaves the source and shows in the destination.
TEST_F(CopyWindow, TheSourcePanelFollowsTheSourceDrivesDisc)
{
    CloneCdImage data;
    data.tracks = {CloneCdTrack{1, Data(300, 11), 0, ""}};
    const std::string first = CloneCdDisc("Follow-data", data);
    CloneCdImage audio;
    audio.tracks = {CloneCdTrack{0, Tone(300, 12), 150, ""}};
    const std::string second = CloneCdDisc("Follow-audio", audio);
    MountSource(first);
    ChooseSource();
    ASSERT_EQ(main_->PanelSrcFormat->Caption(), "#788");
    main_->Show();
    main_->EnableMainte(true);
    const auto look = [&] { main_->TimerMainteTimer(main_->TimerMainte); };
    look();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#788") << "the same disc is not read again";

    ASSERT_EQ(Ctl("eject 1"), 0);
    look();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#798") << "the disc taken out";
    EXPECT_EQ(UnitCopy->Tracks.Count(), 0);
    EXPECT_EQ(Status(), "#800");
    main_->UpdateControls(true);
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());

    MountSource(second);
    t_.OnModal<TFormCopyReadContents>([](TFormCopyReadContents& f) { f.ButtonOkClick(nullptr); });
    look();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#793") << "the disc put in, read";
    EXPECT_EQ(UnitCopy->Tracks.Count(), 1);

    // Moved into the recorder: out of the source drive, into the recorder.
    ASSERT_EQ(Ctl("eject 1"), 0);
    disc_ = second;
    Remount();
    look();
    EXPECT_EQ(main_->PanelSrcFormat->Caption(), "#798");
    EXPECT_EQ(main_->PanelDstStatus->Caption(), "#785") << "the recorder holds a disc that is not blank";
    EXPECT_FALSE(DiscAccepted);
}

} // namespace
