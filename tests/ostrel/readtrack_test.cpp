// The read-track dialog against the adapter daemon's recorder: a data track read
// into a file is the image it was written from, whether the disc holds the image
// whole or the track was written track at once (its run-out blocks left out); an
// audio track read into a raw file is its samples.
#include "ostrel/formreadtrack.h"
#include "recorder_fixture.h"

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::ReadFile;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;

class ReadTrack : public RecorderWindowTest {
protected:
    // Reads the track into the file (Windows form) through the dialog; true on success.
    bool RunDialog(int track, const std::string& file, const std::string& grab = {})
    {
        std::filesystem::create_directories(HostOf("C:\\Out"));
        t_.AnswerFile(file);
        bool ok = false;
        t_.OnModal<TFormReadTrack>([&](TFormReadTrack& f) {
            EXPECT_EQ(f.ComboBoxTrack->Items().Count(), recorder_->GetLastTrack());
            f.ComboBoxTrack->Pick(track - 1);
            EXPECT_EQ(f.LabelStartBlock->Caption(), "Block " + std::to_string(recorder_->GetTrackStart(track)));
            blocksText_ = f.LabelNumberOfBlocks->Caption();
            sizeText_ = f.LabelTrackSize->Caption();
            EXPECT_EQ(f.LabelTrackNumber->buddy(), f.ComboBoxTrack) << "the label's & marks a shortcut";
            f.ButtonStartClick(nullptr);
            ok = f.ModalResult() == vcl::mrOk;
            readBlocks_ = f.ReadBlocks;
            if (!grab.empty()) {
                EXPECT_TRUE(t_.Grab(&f, GrabPath(grab)));
            }
        });
        TFormReadTrack form;
        EXPECT_EQ(form.Execute(), ok);
        return ok;
    }
    int readBlocks_ = 0;
    std::string blocksText_, sizeText_;
};

TEST_F(ReadTrack, ADataTrackReadIntoAFileIsTheImage)
{
    struct Case {
        const char* name;
        bool trackAtOnce;
    } cases[] = {
        {"image", false},
        {"tao", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Image(c.name);
        if (c.trackAtOnce) {
            InsertBlank(c.name);
            Record(image, Recorded::ClosedDisc);
        } else {
            InsertMade(c.name, "image FOLDER " + Quote(image));
        }
        const std::string file = std::string("C:\\Out\\") + c.name + ".iso";
        ASSERT_TRUE(RunDialog(1, file, std::string("FormReadTrack-") + c.name));
        EXPECT_EQ(Shell("cmp " + Quote(image) + " " + Quote(HostOf(file))), 0);
        EXPECT_STREQ(TrackFilePath, file.c_str());
        EXPECT_EQ(readBlocks_, int(std::filesystem::file_size(image) / 2048));
        const int length = recorder_->GetTrackLength(1);
        EXPECT_EQ(blocksText_, std::to_string(length) + " Block(s)");
        EXPECT_EQ(sizeText_, std::to_string((length * 2048 + 512) / 1024) + " kB");
    }
}

TEST_F(ReadTrack, AnAudioTrackReadIntoARawFileIsItsSamples)
{
    const std::string source = HostOf("C:\\Temp\\Waves");
    std::filesystem::create_directories(source);
    std::string wav;
    const std::string samples = MakeSoxAudio(HostOf("C:\\Temp"), "tone", "5 sine 440", &wav);
    std::filesystem::copy_file(wav, source + "/tone.wav");
    InsertMade("audio", "build audio " + Quote(source) + " FOLDER");
    ProjectMode = 1;
    ASSERT_TRUE(RunDialog(1, "C:\\Out\\tone.trk"));
    // Blocks, with the playing time; the size of the 2352-byte blocks the copy writes.
    const int length = recorder_->GetTrackLength(1);
    char time[32];
    std::snprintf(time, sizeof time, " Block(s) (%d'%02d\"%02d)", length / 4500, length % 4500 / 75, length % 75);
    EXPECT_EQ(blocksText_, std::to_string(length) + time);
    EXPECT_EQ(sizeText_, std::to_string((std::int64_t(length) * 2352 + 512) / 1024) + " kB");
    std::string out;
    EXPECT_EQ(Shell("cmp " + Quote(samples) + " " + Quote(HostOf("C:\\Out\\tone.trk")), &out), 0)
        << out << std::filesystem::file_size(samples) << " / " << std::filesystem::file_size(HostOf("C:\\Out\\tone.trk"));
}

} // namespace
