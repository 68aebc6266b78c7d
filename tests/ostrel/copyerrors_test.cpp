// A source disc with unreadable blocks (marked in its error map, so that the adapter's
// drive refuses to read them) copied through ostrel's copy controller under each
// read-error mode the write options offer: filled blocks stand in for the unreadable
// ones, every readable block comes along, and the mode that stops ends the copy with
// its message and without a success.
#include "copy_fixture.h"
#include "common/projectsettings.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/unitcopy.h"
#include "recording/thrdcd.h"

#include <filesystem>
#include <set>

namespace {

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::CopyControllerTest;

class CopyErrors : public CopyControllerTest {
protected:
    // A data track of 600 blocks, then an audio track of 300 after a silent pause
    // of 150 (blocks 600 to 749); unreadable blocks in the middle of both tracks.
    static CloneCdImage Damaged()
    {
        CloneCdImage image;
        image.tracks = {CloneCdTrack{1, Data(600, 9), 0, ""}, CloneCdTrack{0, Tone(300, 9), 150, ""}};
        image.unreadable = {100, 101, 102, 400, 800, 950};
        return image;
    }
    // The copy in the recorder holds the source's tracks where the source has them;
    // each block is the source's, or zeros where filled says so.
    void ExpectCopy(const CloneCdImage& image, const std::function<bool(int block)>& filled)
    {
        Remount();
        recorder_->InvalidateCache();
        ASSERT_TRUE(recorder_->WaitReady(10));
        const std::vector<int> starts = image.Starts();
        ASSERT_EQ(recorder_->GetTrackCount(), int(image.tracks.size()));
        for (int k = 0; k < int(image.tracks.size()); ++k) {
            SCOPED_TRACE(k + 1);
            const CloneCdTrack& t = image.tracks[std::size_t(k)];
            const int length = CloneCdImage::Blocks(t);
            const int mode = t.mode == 0 ? 0x08 : 0x10;
            const std::size_t size = t.mode == 0 ? 2352 : 2048;
            EXPECT_EQ(recorder_->GetTrackStart(k + 1), starts[std::size_t(k)]);
            EXPECT_EQ(recorder_->GetTrackLength(k + 1), length);
            EXPECT_EQ(recorder_->GetTrackBlockMode(k + 1), mode);
            const std::string copy = Blocks(*recorder_, starts[std::size_t(k)], length, mode);
            ASSERT_EQ(copy.size(), std::size_t(length) * size);
            int wrong = 0;
            for (int b = 0; b < length; ++b) {
                const int address = starts[std::size_t(k)] + b;
                const std::string expected =
                    filled(address) ? std::string(size, '\0') : t.content.substr(std::size_t(b) * size, size);
                if (copy.compare(std::size_t(b) * size, size, expected) != 0 && wrong++ < 5)
                    ADD_FAILURE() << "block " << address << (filled(address) ? " is not filled" : " differs");
            }
        }
    }
    // Temporary track images left in the temporary folder.
    static int ImagesLeft()
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(halverd::test::HostOf("C:\\Temp")))
            if (e.path().extension() == ".TMP" || e.path().extension() == ".tmp") ++n;
        return n;
    }
};

// Mode 4 fills each unreadable block and reads on; mode 16 fills each track from its
// first unreadable block on. Both copies are written whole and compare equal.
TEST_F(CopyErrors, FilledBlocksStandInForTheUnreadableOnes)
{
    const CloneCdImage image = Damaged();
    const std::set<int> bad(image.unreadable.begin(), image.unreadable.end());
    struct Case {
        const char* name;
        int mode;
        std::function<bool(int)> filled;
    } cases[] = {
        {"Fill", READ_ERROR_FILL, [&](int b) { return bad.count(b) > 0; }},
        // Each track's first unreadable block: 100 in the data track, 800 in the audio.
        {"FillRest", READ_ERROR_FILL_REST, [](int b) { return (b >= 100 && b < 600) || b >= 800; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MountSource(CloneCdDisc(std::string("Damaged") + c.name, image));
        ReadSource();
        InsertBlank(std::string(c.name) + "-copy");
        PreTestMode = 0;
        VerifyMode = 1;
        UnitCopy->SetReadErrorMode(c.mode);
        ASSERT_EQ(OnTheFlyMode, 0);
        MakeImages();
        EXPECT_TRUE(WriteCopy(c.name));
        EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
        ExpectCopy(image, c.filled);
        UnitCopy->DeleteImages();
    }
}

// Mode 1 stops the read at the first unreadable block: the reason in a box, the
// title says the images could not be made, no image is kept and nothing is written.
TEST_F(CopyErrors, TheModeThatStopsEndsTheCopyWithItsMessage)
{
    MountSource(CloneCdDisc("DamagedStop", Damaged()));
    ReadSource();
    InsertBlank("Stop-copy");
    UnitCopy->SetReadErrorMode(READ_ERROR_STOP);
    t_.AnswerBox(vcl::IDOK);
    std::string title;
    bool success = true;
    t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
        EXPECT_TRUE(f.ReadMode());
        f.ButtonOkClick(nullptr);
        title = f.LabelTitle->Caption();
        success = f.Success;
        EXPECT_FALSE(f.PanelComment->isVisible());
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOkClick(nullptr);   // OK after a failed read closes the dialog
    });
    EXPECT_FALSE(UnitCopy->TrackCopyToFile());
    EXPECT_FALSE(success);
    EXPECT_EQ(title, "#818");
    ASSERT_EQ(t_.Boxes().size(), 1u);
    // The reason: a read error (sense 031100) in mode 1.
    EXPECT_EQ(t_.Boxes()[0].text.rfind("#1054", 0), 0u) << t_.Boxes()[0].text;
    EXPECT_NE(t_.Boxes()[0].text.find("031100"), std::string::npos) << t_.Boxes()[0].text;
    EXPECT_FALSE(UnitCopy->ImagesPresent);
    EXPECT_EQ(ImagesLeft(), 0);
    EXPECT_TRUE(recorder_->IsBlankDisc());
}

// On the fly the source is read as the copy is written, and a copy that meets an
// unreadable block stops there: the write thread's reason, the failed title, no
// success.
TEST_F(CopyErrors, AnOnTheFlyCopyStopsAtTheFirstUnreadableBlock)
{
    MountSource(CloneCdDisc("DamagedFly", Damaged()));
    ReadSource();
    InsertBlank("Fly-copy");
    PreTestMode = 0;
    OnTheFlyMode = 1;
    EXPECT_EQ(UnitCopy->ReadErrorMode(), READ_ERROR_STOP);
    t_.AnswerBox(vcl::IDOK);
    std::string title;
    EXPECT_FALSE(WriteCopy("Fly", &title));
    EXPECT_EQ(title, "#833");
    ASSERT_EQ(t_.Boxes().size(), 1u);
    EXPECT_EQ(t_.Boxes()[0].text.rfind("#1063", 0), 0u) << t_.Boxes()[0].text;
}

} // namespace
