// A disc copied through ostrel's copy controller from the adapter daemon's second
// drive to its recorder: a data disc, an audio disc and a two-session disc, each on
// the fly and through track images, and a mixed-mode disc; every copy against its source: sessions, track
// starts, lengths and modes by the TOC, every block of every track. A disc written
// track at once is copied without the run-out at its end, which no drive reads.
#include "copy_fixture.h"
#include "common/projectsettings.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmain.h"
#include "ostrel/unitcopy.h"
#include "scsi/drivedisc.h"
#include "support/recorded_disc.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyControllerTest;
using halverd::test::HostOf;
using halverd::test::MakeFormatterImage;
using halverd::test::Recorded;

class CopyDisc : public CopyControllerTest {
protected:
    // Where the blocks a drive reads end: the first block after the last readable
    // one below the session's lead-out.
    static int ReadableEnd(RVDrive& drive, int leadOut)
    {
        drive.SetBlockMode(0x10, 2048);
        std::vector<char> block(2048);
        while (leadOut > 0 && !drive.Read(leadOut - 1, 1, 2048, block.data())) --leadOut;
        return leadOut;
    }
    // Blocks of a Mode 1 track read back into a file under the discs folder; its path.
    std::string ReadBack(RVDrive& drive, int start, int length, const std::string& name)
    {
        const std::string file = discs_ + "/" + name + ".iso";
        std::ofstream(file, std::ios::binary) << Blocks(drive, start, length, 0x10);
        return file;
    }
    static std::string IsoInfo(const std::string& options)
    {
        int code = -1;
        const std::string out = halverd::test::RunCapture("isoinfo " + options + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        return out;
    }
    static int Blocks(const std::string& image) { return int(std::filesystem::file_size(image) / 2048); }
    using CopyControllerTest::Blocks;
};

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

// A data track written track at once ends in two run-out blocks that no drive reads;
// the source's lead-out lies after them. The copy, on the fly or through images,
// written at once or track at once, holds the source's blocks and reads no further
// than the source does: at once it has no run-out, so its lead-out comes two blocks
// earlier.
TEST_F(CopyDisc, ACopyReadsNoFurtherThanItsSource)
{
    InsertBlank("RunOut");
    const std::string image = Image("RunOut");
    const int blocks = Blocks(image);
    Record(image, Recorded::ClosedDisc);
    const std::string folder = disc_;
    Ctl("eject 0");
    recorder_->InvalidateCache();
    MountSource(folder);
    ASSERT_EQ(source_->GetSessionLeadOut(0), blocks + 2);
    ASSERT_EQ(ReadableEnd(*source_, blocks + 2), blocks);
    ASSERT_EQ(source_->GetTrackLength(1), blocks);
    const std::string volume = IsoInfo("-d -i " + Quote(image));
    ASSERT_NE(volume.find("Volume size is"), std::string::npos) << volume;
    struct Case {
        bool onTheFly;
        int writeType;
    } cases[] = {{true, 2}, {false, 2}, {true, 0}, {false, 0}};
    for (const Case& c : cases) {
        const std::string name = std::string("RunOut-") + (c.onTheFly ? "fly" : "images") + std::to_string(c.writeType);
        SCOPED_TRACE(name);
        WriteType = c.writeType;
        Copy(c.onTheFly, name);
        EXPECT_EQ(WriteType, c.writeType);
        UnitCopy->DeleteImages();
        Remount();
        ASSERT_EQ(recorder_->GetTrackCount(), 1);
        const int leadOut = recorder_->GetSessionLeadOut(0);
        EXPECT_EQ(leadOut, blocks + (c.writeType == 0 ? 2 : 0));
        EXPECT_EQ(ReadableEnd(*recorder_, leadOut), blocks);
        EXPECT_EQ(recorder_->GetTrackLength(1), blocks);
        std::string info;
        EXPECT_EQ(Shell(std::string(CDREC_PATH) + " info D", &info), 0) << info;
        EXPECT_NE(info.find("track 1 session 1 mode 10 start 0 length " + std::to_string(blocks) + "\n"),
                  std::string::npos)
            << info;
        const std::string back = ReadBack(*recorder_, 0, blocks, name);
        EXPECT_EQ(Shell("cmp " + Quote(back) + " " + Quote(image)), 0);
        EXPECT_EQ(IsoInfo("-d -i " + Quote(back)), volume);
    }
}

// Between two sessions a copy written at once keeps the first session's run-out as
// blocks of zeros: the recorder starts the second session after the first one's
// end, and the second session's file system addresses its blocks absolutely. Both
// sessions read back; only the disc's end loses its run-out.
TEST_F(CopyDisc, ACopyAtOnceKeepsTheNextSessionsStart)
{
    InsertBlank("Sessions");
    const std::string first = Image("Sessions-1");
    Record(first, Recorded::ClosedSession);
    const int next = NextTrackStart();
    const std::string second = MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "Sessions-2", 90000, next);
    Record(second, Recorded::ClosedDisc);
    const std::string folder = disc_;
    Ctl("eject 0");
    recorder_->InvalidateCache();
    MountSource(folder);
    ASSERT_EQ(source_->GetTrackStart(2), next);
    const int firstLeadOut = source_->GetSessionLeadOut(1);
    ASSERT_EQ(firstLeadOut, Blocks(first) + 2);

    ReadSource();
    WriteType = 1;
    InsertBlank("Sessions-copy");
    PreTestMode = 0;
    OnTheFlyMode = 1;
    EXPECT_TRUE(WriteCopy("Sessions"));
    EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
    Remount();
    ASSERT_EQ(recorder_->GetSessionCount(), 2);
    ASSERT_EQ(recorder_->GetTrackCount(), 2);
    EXPECT_EQ(recorder_->GetTrackStart(2), next);
    EXPECT_EQ(recorder_->GetSessionLeadOut(1), firstLeadOut);
    const int end = Blocks(second);
    EXPECT_EQ(recorder_->GetSessionLeadOut(2), next + end);
    EXPECT_EQ(ReadableEnd(*recorder_, next + end), next + end);
    const std::string back1 = ReadBack(*recorder_, 0, Blocks(first), "Sessions-back1");
    const std::string back2 = ReadBack(*recorder_, next, end, "Sessions-back2");
    EXPECT_EQ(Shell("cmp " + Quote(back1) + " " + Quote(first)), 0);
    EXPECT_EQ(Shell("cmp " + Quote(back2) + " " + Quote(second)), 0);
    // The second session's tree, where its own blocks say it is.
    const std::string tree = IsoInfo("-l -N " + std::to_string(next) + " -i " + Quote(back2));
    EXPECT_NE(tree.find("RANDOM.BIN"), std::string::npos) << tree;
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
