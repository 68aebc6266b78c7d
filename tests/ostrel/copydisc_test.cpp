// A disc copied through ostrel's copy controller from the adapter daemon's second
// drive to its recorder: a data disc, an audio disc and a two-session disc, each on
// the fly and through track images, and a mixed-mode disc; every copy against its source: sessions, track
// starts, lengths and modes by the TOC, every block of every track.
#include "copy_fixture.h"
#include "common/projectsettings.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmain.h"
#include "ostrel/unitcopy.h"
#include "scsi/drivedisc.h"

#include <vector>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyControllerTest;

class CopyDisc : public CopyControllerTest {};

TEST_F(CopyDisc, DataAndMixedDiscsAreCopiedBlockForBlock)
{
    struct Case {
        const char* name;
        std::vector<CloneCdTrack> tracks;
        bool onTheFly;
    } cases[] = {
        {"DataFly", {CloneCdTrack{1, Data(700, 5), 0, ""}}, true},
        {"Mixed", {CloneCdTrack{1, Data(500, 6), 0, ""}, CloneCdTrack{0, Tone(300, 6), 150, ""}}, true},
        {"DataImages", {CloneCdTrack{1, Data(700, 5), 0, ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloneCdImage image;
        image.tracks = c.tracks;
        MountSource(CloneCdDisc(c.name, image));
        VerifyMode = 1;
        Copy(c.onTheFly, c.name);
        ExpectCopyOfSource();
    }
}

// An audio disc with its catalogue number and ISRCs copied, then given CD-TEXT as
// the CD-TEXT dialog does, and that copy copied again: its CD-TEXT comes along.
TEST_F(CopyDisc, AnAudioDiscIsCopiedWithItsCdText)
{
    CloneCdImage image;
    image.catalog = "4006381333931";
    image.tracks = {CloneCdTrack{0, Tone(400, 1), 0, "JPABC2400001"}, CloneCdTrack{0, Tone(300, 2), 150, "JPABC2400002"}};
    MountSource(CloneCdDisc("Tones", image));
    Copy(true, "Tones");
    ExpectCopyOfSource();

    // The copy, with CD-TEXT added, becomes the next source.
    const std::string first = disc_;
    Ctl("eject 0");
    MountSource(first);
    ReadSource();
    CDTEXT text;
    text.EnglishPresent = 1;
    text.AlbumTitleE = "Two tones";
    text.AlbumPerformerE = "The adapter";
    text.SetTrackCount(2);
    text.TracksE.Item(0)->Title = "Low";
    text.TracksE.Item(0)->Performer = "The adapter";
    text.TracksE.Item(1)->Title = "High";
    text.TracksE.Item(1)->Performer = "The adapter";
    UnitCopy->CdText = text;
    UnitCopy->CdText.ToTracks(UnitCopy->Tracks);
    InsertBlank("Tones-texted");
    OnTheFlyMode = 1;
    UnitCopy->DefaultsApplied = false;
    t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
        // Both drives are kept from spinning down while the copy runs.
        EXPECT_NE(source_->SavedInactivity, -1);
        EXPECT_NE(recorder_->SavedInactivity, -1);
        f.ButtonOkClick(nullptr);
        EXPECT_TRUE(f.Success);
        f.ButtonCancel->Click();
    });
    EXPECT_TRUE(UnitCopy->WriteDisc());
    const std::string texted = disc_;
    Ctl("eject 0");
    MountSource(texted);
    EXPECT_TRUE(CdTextOf(*source_).Equals(text));
    Copy(false, "Tones-again");
    ExpectCopyOfSource();
    EXPECT_TRUE(CdTextOf(*recorder_).Equals(CdTextOf(*source_)));
    // The catalogue number and the ISRCs came along both times.
    RVDriveDisc copy(recorder_), original(source_);
    char mcn[16] = {}, isrc[16] = {};
    EXPECT_TRUE(ReadSubChannelText(&copy, 2, 0, mcn, sizeof mcn));
    EXPECT_STREQ(mcn, "4006381333931");
    for (int track = 1; track <= 2; ++track) {
        EXPECT_TRUE(ReadSubChannelText(&copy, 3, track, isrc, sizeof isrc)) << track;
        EXPECT_STREQ(isrc, image.tracks[track - 1].isrc.c_str()) << track;
    }
}

TEST_F(CopyDisc, ATwoSessionDiscIsCopiedSessionBySession)
{
    const std::string folder = TwoSessionDisc("Sessions");
    MountSource(folder);
    VerifyMode = 1;
    Copy(true, "Sessions");
    ExpectCopyOfSource();
}

// What a copy needs of the disc: its tracks and gaps, each track's pause, the
// run-out of a track written at once, and between sessions the lead-out and lead-in
// the writer leaves there.
TEST_F(CopyDisc, TheCopyCountsEveryBlockItTakesOnTheDisc)
{
    struct Case {
        int sessions, writeType, expected;
    } cases[] = {
        {1, 2, 1000 + 2 * 150},
        {1, 0, 1000 + 2 * 150 + 2 * 2},
        {2, 1, 1000 + 2 * 150 + 11250},
        {3, 0, 1500 + 3 * 150 + 3 * 2 + 11250 + 6750},
    };
    for (const Case& c : cases) {
        UnitCopy->Tracks.Clear();
        for (int k = 0; k < std::max(c.sessions, 2); ++k) {
            CDTRACK* t = UnitCopy->Tracks.AddTrack();
            t->TrackNumber = k + 1;
            t->Session = c.sessions == 1 ? 1 : k + 1;
            t->Length = 498;
            t->GapAfter = 2;
        }
        UnitCopy->Tracks.Sessions = c.sessions;
        WriteType = c.writeType;
        EXPECT_EQ(UnitCopy->RequiredBlocks(), c.expected) << c.sessions << " " << c.writeType;
    }
}

// A copy shortened to fit the disc is written, but is no success.
TEST_F(CopyDisc, ACopyShortenedToFitIsNoSuccess)
{
    CloneCdImage image;
    image.tracks = {CloneCdTrack{1, Data(1000, 7), 0, ""}};
    MountSource(CloneCdDisc("Long", image));
    ReadSource();
    disc_ = discs_ + "/Small";
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_) + " 1100"), 0);
    Remount();
    main_->BlankDisc = recorder_->IsBlankDisc();
    main_->FreeBlocks = recorder_->GetFreeBlocks();
    ASSERT_LT(main_->FreeBlocks, UnitCopy->RequiredBlocks());
    OnTheFlyMode = 1;
    PreTestMode = 0;
    VerifyMode = 0;
    DiscAccepted = true;
    UnitCopy->DefaultsApplied = false;
    t_.AnswerBox(vcl::IDYES);   // leave out the end
    bool success = true;
    std::string title;
    t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
        f.ButtonOkClick(nullptr);
        success = f.Success;
        title = f.LabelTitle->Caption();
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(UnitCopy->WriteDisc());
    EXPECT_FALSE(success);
    EXPECT_EQ(title, "#834");
    EXPECT_EQ(t_.Boxes().front().text, "#958");
    EXPECT_GT(UnitCopy->BlocksCut, 0);
    Remount();
    EXPECT_EQ(recorder_->GetTrackLength(1), 1000 - UnitCopy->BlocksCut);
}

} // namespace
