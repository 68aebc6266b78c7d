// An audio project made of the tracks of an audio disc in a virtual drive, as the
// user makes it: the drive chosen in the source drive box, its tracks added from the
// source list's pop-up, the project written to the recorder through temporary WAV
// files or on the fly, track at once or session at once. Every written track reads
// back sample for sample as its source track, and the temporary files are gone.
#include "copy_fixture.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/startup.h"
#include "ostrel/unitaudio.h"

#include <cstring>
#include <set>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyDiscTest;
using halverd::test::HostOf;

class AudioCdToCd : public CopyDiscTest {
protected:
    void SetUp() override
    {
        CopyDiscTest::SetUp();
        main_->SetProjectKind(KIND_AUDIO);
        ASSERT_NE(UnitAudio, nullptr);
        PreTestMode = 0;
        RecordingPauseMode = 0;
        CloseDiscMode = 0;
        CloseSessionMode = 1;
        VerifyMode = 0;
        std::filesystem::create_directories(HostOf("C:\\Temp"));
        std::strcpy(TempDirectory, "C:\\Temp");
    }
    // A source disc of three tones, the later ones after a pre-gap of silence.
    void MountTones()
    {
        tones_ = {Tone(420, 3), Tone(275, 4), Tone(333, 5)};
        CloneCdImage image;
        image.tracks = {CloneCdTrack{0, tones_[0], 0, ""}, CloneCdTrack{0, tones_[1], 150, ""},
                        CloneCdTrack{0, tones_[2], 150, ""}};
        MountSource(CloneCdDisc("Tones", image));
    }
    // The source drive chosen in the box, all its tracks added from the pop-up.
    void TakeSourceTracks()
    {
        int row = -1;
        for (std::size_t i = 0; i < UnitAudio->SourceDrives.size(); ++i)
            if (UnitAudio->SourceDrives[i] == source_) row = int(i);
        ASSERT_GE(row, 0);
        t_.Pick(main_.get(), "ComboBoxDrive", row);
        TListView* sources = main_->ListViewSrcTracks;
        ASSERT_EQ(sources->Items().Count(), int(tones_.size()));
        for (int i = 0; i < sources->Items().Count(); ++i)
            sources->Items().Item(i)->SetSelected(true);
        sources->SetItemFocused(sources->Items().Item(0));
        main_->PopupMenuLeft->OnPopup(main_->PopupMenuLeft);
        ASSERT_TRUE(main_->puMenuLeftAppendItem->Enabled());
        main_->puMenuLeftAppendItem->Click();
        ASSERT_EQ(UnitAudio->Items.Count(), int(tones_.size()));
    }
    // A blank disc in the recorder, taken by the project.
    void InsertBlank(const std::string& name)
    {
        RecorderWindowTest::InsertBlank(name);
        main_->FreeBlocks = -1;
        main_->BlankDisc = true;
        t_.AnswerBox(vcl::IDOK);
        UnitAudio->NewDisc();
        ASSERT_TRUE(DiscAccepted);
    }
    // Operation > Write, the write dialog run to its end.
    bool Write()
    {
        bool success = false;
        t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
            f.ButtonOkClick(nullptr);
            success = f.Success;
            EXPECT_TRUE(f.ButtonOk->Enabled()) << f.LabelTitle->Caption() << " / " << f.LabelItem->Caption();
            f.ButtonOk->Click();
        });
        main_->UpdateControls(true);
        EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
        main_->MenuWriteDisc->Click();
        return success;
    }
    // The temporary folder's files.
    static int TempFiles()
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(HostOf("C:\\Temp")))
            n += e.is_regular_file() && e.path().extension() != ".ccd" && e.path().extension() != ".img" &&
                 e.path().extension() != ".sub";
        return n;
    }

    std::vector<std::string> tones_;
};

struct Route {
    int onTheFly;
    int writeType;
};

class AudioCdToCdRoutes : public AudioCdToCd, public ::testing::WithParamInterface<Route> {};

TEST_P(AudioCdToCdRoutes, EveryTrackReadsBackAsItsSource)
{
    const Route r = GetParam();
    MountTones();
    TakeSourceTracks();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UnitAudio->Items.Item(i)->Length, int(tones_[std::size_t(i)].size() / 2352)) << i;
    InsertBlank("Copied");
    OnTheFlyMode = r.onTheFly;
    WriteType = r.writeType;
    const int files = TempFiles();
    ASSERT_TRUE(Write()) << BoxTexts();
    EXPECT_EQ(TempFiles(), files) << "the temporary waves are deleted after the write";

    Remount();
    ASSERT_EQ(recorder_->GetTrackCount(), 3);
    // Track at once leaves the recorder's two run-out blocks before each pre-gap.
    int expected = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::string& tone = tones_[std::size_t(n - 1)];
        const int blocks = int(tone.size() / 2352);
        EXPECT_TRUE(recorder_->IsAudioTrack(n)) << n;
        EXPECT_EQ(recorder_->GetTrackStart(n), expected) << "track " << n;
        EXPECT_EQ(recorder_->GetTrackLength(n), blocks) << "track " << n;
        EXPECT_TRUE(ReadAudio(recorder_->GetTrackStart(n), blocks) == tone) << "track " << n;
        expected += blocks + 150 + (r.writeType == 0 ? 2 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, AudioCdToCdRoutes,
                         ::testing::Values(Route{0, 0}, Route{0, 1}, Route{1, 0}, Route{1, 1}),
                         [](const auto& p) {
                             return std::string(p.param.onTheFly ? "OnTheFly" : "ThroughWaves") +
                                    (p.param.writeType ? "SessionAtOnce" : "TrackAtOnce");
                         });

// "Mode=AudioCd SrcDrive=n" on the command line: the project starts with every track of
// the source drive's disc.
TEST_F(AudioCdToCd, AStartWithASourceDriveTakesEveryTrackOfItsDisc)
{
    MountTones();
    const auto index = [](RVDrive* drive) {
        for (int i = 0; i < DriveKeeper->Count(); ++i)
            if (DriveKeeper->GetDrive(i) == drive) return i;
        return -1;
    };
    char recorder[32], source[32];
    std::snprintf(recorder, sizeof recorder, "Drive=%X", index(recorder_));
    std::snprintf(source, sizeof source, "SrcDrive=%X", index(source_));
    CommandLineParams = {"Mode=AudioCd", recorder, source};
    ASSERT_TRUE(RunStartUp());
    CommandLineParams.clear();
    ASSERT_NE(UnitAudio, nullptr);
    EXPECT_EQ(ProjectMode, KIND_AUDIO);
    ASSERT_EQ(UnitAudio->Items.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const AITEM* item = UnitAudio->Items.Item(i);
        EXPECT_EQ(item->TrackNumber, i + 1);
        EXPECT_EQ(DriveOfItem(*item), source_);
        EXPECT_EQ(item->Length, int(tones_[std::size_t(i)].size() / 2352));
    }
    EXPECT_EQ(main_->ListViewTracks->Items().Count(), 3);
    EXPECT_EQ(UnitAudio->SourceDrive, source_);
    EXPECT_FALSE(ProjectModified) << "nothing to save yet";
}

// A disc put into the chosen source drive is listed at the window's next look at its
// drives, without Refresh.
TEST_F(AudioCdToCd, ADiscPutIntoTheSourceDriveIsListedWithoutRefresh)
{
    MountTones();
    int row = -1;
    for (std::size_t i = 0; i < UnitAudio->SourceDrives.size(); ++i)
        if (UnitAudio->SourceDrives[i] == source_) row = int(i);
    ASSERT_GE(row, 0);
    t_.Pick(main_.get(), "ComboBoxDrive", row);
    ASSERT_EQ(main_->ListViewSrcTracks->Items().Count(), int(tones_.size()));
    Application->SetMainForm(main_.get());
    main_->Show();
    // The disc taken out: the list empties.
    Ctl("eject 1");
    source_->InvalidateCache();
    main_->UpdateControls(true);
    main_->TimerMainteTimer(main_->TimerMainte);
    ASSERT_EQ(main_->ListViewSrcTracks->Items().Count(), 0);
    // The disc put in again: listed at the next look.
    MountSource(HostOf("C:\\Discs\\Tones"));
    main_->TimerMainteTimer(main_->TimerMainte);
    EXPECT_EQ(main_->ListViewSrcTracks->Items().Count(), int(tones_.size()));
    main_->TimerMainteTimer(main_->TimerMainte);
    EXPECT_EQ(main_->ListViewSrcTracks->Items().Count(), int(tones_.size())) << "listed once";
    Application->SetMainForm(nullptr);
}

// Source tracks dragged onto the track list land where they fall; a track dragged
// within the list moves there.
TEST_F(AudioCdToCd, TracksDraggedOntoTheTrackListLandWhereTheyFall)
{
    MountTones();
    int row = -1;
    for (std::size_t i = 0; i < UnitAudio->SourceDrives.size(); ++i)
        if (UnitAudio->SourceDrives[i] == source_) row = int(i);
    t_.Pick(main_.get(), "ComboBoxDrive", row);
    TListView* sources = main_->ListViewSrcTracks;
    TListView* tracks = main_->ListViewTracks;
    ASSERT_EQ(sources->Items().Count(), 3);
    const auto order = [] {
        std::string text;
        for (int i = 0; i < UnitAudio->Items.Count(); ++i)
            text += std::to_string(UnitAudio->Items.Item(i)->TrackNumber);
        return text;
    };
    const auto pick = [sources](std::set<int> rows) {
        for (int i = 0; i < sources->Items().Count(); ++i)
            sources->Items().Item(i)->SetSelected(rows.count(i) > 0);
    };

    pick({0, 2});
    ProjectModified = false;
    ASSERT_TRUE(tracks->DropFrom(sources, nullptr));
    EXPECT_EQ(order(), "13");
    EXPECT_TRUE(ProjectModified);
    EXPECT_FALSE(sources->Items().Item(0)->Selected()) << "an added source row is unselected";
    pick({1});
    ASSERT_TRUE(tracks->DropFrom(sources, tracks->Items().Item(1)));
    EXPECT_EQ(order(), "123");
    EXPECT_TRUE(tracks->Items().Item(2)->Selected()) << "the row after the added ones";

    // The first track dragged onto the last row.
    tracks->ClearSelection();
    tracks->SetItemFocused(tracks->Items().Item(0));
    main_->ListViewTracks->OnMouseDown(tracks, mbLeft, 0, 0, 0);
    ASSERT_TRUE(tracks->DropFrom(tracks, tracks->Items().Item(2)));
    EXPECT_EQ(order(), "231");
    EXPECT_TRUE(tracks->Items().Item(2)->Selected());
    EXPECT_EQ(main_->ListViewTracks->Items().Item(2)->SubItems()[0].find("#1254"), 0u);
}

} // namespace
