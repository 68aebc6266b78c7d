// The layout of a copy's source disc read by the read dialog from the adapter
// daemon's second drive: data, audio and mixed discs made from CloneCD images (the
// audio tracks with their catalogue number and ISRCs), a two-session disc written
// by the recorder; each table against the source's own TOC.
#include "copy_fixture.h"
#include "common/projectsettings.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "ostrel/formcopyread.h"

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyDiscTest;

class CopyRead : public CopyDiscTest {
protected:
    // The read dialog on the source; its modal result.
    int Read(bool* needsSao = nullptr)
    {
        int result = -1;
        t_.OnModal<TFormCopyReadContents>([&](TFormCopyReadContents& f) {
            EXPECT_EQ(f.LabelTitle->Caption(), "#805");
            f.ButtonOkClick(nullptr);
            result = f.ModalResult();
        });
        TFormCopyReadContents form(source_, &tracks_, &cdText_);
        const bool ok = form.Execute();
        EXPECT_EQ(ok, result == vcl::mrOk);
        if (needsSao) *needsSao = form.NeedsSessionAtOnce;
        return result;
    }
    // Every track of the table where the source's TOC has it.
    void ExpectTracksOfSource()
    {
        ASSERT_EQ(tracks_.Count(), source_->GetTrackCount());
        for (int k = 0; k < tracks_.Count(); ++k) {
            const CDTRACK& t = *tracks_.Item(k);
            SCOPED_TRACE(k + 1);
            EXPECT_EQ(t.TrackNumber, k + 1);
            EXPECT_EQ(t.Session, source_->GetTrackSession(k + 1));
            EXPECT_EQ(t.Start, source_->GetTrackStart(k + 1));
            EXPECT_EQ(t.Length, source_->GetTrackLength(k + 1));
            EXPECT_EQ(t.BlockMode, source_->GetTrackBlockMode(k + 1));
            EXPECT_EQ(t.BlockSize, t.BlockMode & 0x08 ? 2352 : 2048);
        }
    }

    CDTRACKS tracks_;
    CDTEXT cdText_;
};

TEST_F(CopyRead, TheTableIsTheSourcesLayoutWithItsCodes)
{
    struct Case {
        const char* name;
        std::vector<CloneCdTrack> tracks;
        const char* catalog;
        int kind;
        int blockMode;
    } cases[] = {
        {"Data", {CloneCdTrack{1, Data(400, 1), 0, ""}}, "", DISC_KIND_DATA, 0x10},
        {"Audio",
         {CloneCdTrack{0, Tone(300, 1), 0, "JPABC2400001"}, CloneCdTrack{0, Tone(200, 2), 150, "JPABC2400002"}},
         "4006381333931",
         DISC_KIND_AUDIO,
         0x08},
        {"Mixed", {CloneCdTrack{1, Data(300, 3), 0, ""}, CloneCdTrack{0, Tone(250, 3), 150, "USXYZ9900003"}}, "",
         DISC_KIND_MIXED, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloneCdImage image;
        image.tracks = c.tracks;
        image.catalog = c.catalog;
        MountSource(CloneCdDisc(c.name, image));
        WriteType = 2;
        ASSERT_EQ(Read(), vcl::mrOk);
        ExpectTracksOfSource();
        EXPECT_EQ(tracks_.DiscKind, c.kind);
        EXPECT_EQ(BlockMode, c.blockMode);
        EXPECT_EQ(WriteType, 2);
        EXPECT_STREQ(tracks_.Mcn, c.catalog);
        const std::vector<int> starts = image.Starts();
        for (int k = 0; k < tracks_.Count(); ++k) {
            EXPECT_STREQ(tracks_.Item(k)->Isrc, c.tracks[k].isrc.c_str()) << k + 1;
            // Tracks follow each other with the standard pause; the last runs to the lead-out.
            EXPECT_EQ(tracks_.Item(k)->GapAfter, 0) << k + 1;
            EXPECT_EQ(tracks_.Item(k)->Start, starts[k]) << k + 1;
        }
        EXPECT_TRUE(t_.Boxes().empty());
    }
}

TEST_F(CopyRead, ATwoSessionDiscIsCopiedTrackAtOnce)
{
    MountSource(TwoSessionDisc("Sessions"));
    WriteType = 2;
    ASSERT_EQ(Read(), vcl::mrOk);
    ExpectTracksOfSource();
    EXPECT_EQ(tracks_.Sessions, 2);
    ASSERT_EQ(tracks_.Count(), 2);
    EXPECT_EQ(tracks_.Item(0)->Session, 1);
    EXPECT_EQ(tracks_.Item(1)->Session, 2);
    EXPECT_EQ(tracks_.DiscKind, DISC_KIND_DATA);
    EXPECT_EQ(WriteType, 0);
    // Between the sessions lie the first one's lead-out and the second's lead-in.
    const CDTRACK& first = *tracks_.Item(0);
    EXPECT_EQ(first.GapAfter, tracks_.Item(1)->Start - first.Start - first.Length - 11400);
    EXPECT_GE(first.GapAfter, 0);
}

// The recorder as its own source (a copy with one drive) knows a blank disc.
TEST_F(CopyRead, ABlankSourceLeavesAnEmptyTable)
{
    InsertBlank("Blank");
    source_ = recorder_;
    t_.AnswerBox(vcl::IDOK);
    EXPECT_EQ(Read(), vcl::mrAbort);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#807");
    EXPECT_EQ(tracks_.Count(), 0);
}

} // namespace
