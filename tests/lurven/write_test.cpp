// Writing the project to the adapter's recorder: a data project on a blank disc read
// back by xorriso file for file, an audio project read back sample for sample, and the
// audio capacity measured by the tracks as they are written.
#include "lurven/formmain.h"
#include "lurven/pictures.h"
#include "lurven/radiobox.h"
#include "lurven/writedisc.h"
#include "lurven_fixture.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace {

using halverd::test::FilesBelow;
using halverd::test::LurvenTest;
using halverd::test::PaddedPcm;
using halverd::test::Quote;
using halverd::test::ReadFile;
using halverd::test::RunCapture;
using halverd::test::WriteFile;
namespace fs = std::filesystem;

class WriteTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        fs::create_directories(Host("discs"));
        Tool(VDISC_PATH, "blank " + Quote(Host("discs/Blank")));
        StartAdapter();
        Tool(VDRIVECTL_PATH, "mount 0 " + Quote(Host("discs/Blank")));
        Start();
        for (int i = 0; i < DriveKeeper->Count(); ++i) {
            RVDrive* drive = DriveKeeper->GetDrive(i);
            if (drive->IsVirtualRecorder() && drive->Attach())
                DriveKeeper->SelectDrive(drive);
        }
        ASSERT_NE(CurrentDrive, nullptr);
        // The test's clock does not run by itself: the disc's spin-up is waited for here.
        for (int i = 0; i < 100 && !CurrentDrive->IsReady(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(CurrentDrive->IsReady(0));
        Main().PollDrive();
        ASSERT_GT(Main().DiscFree, 300000);
        ASSERT_TRUE(Main().DiscBlank);
    }
    // The final question answered with OK; the close-disc box as it was offered.
    void Write(bool closeFixed)
    {
        t_.OnModal<TFormRadioBox>([this, closeFixed](TFormRadioBox& f) {
            EXPECT_EQ(f.Label1->Caption(), "#326");
            EXPECT_EQ(f.CheckBox1->Checked(), closeFixed);
            EXPECT_EQ(f.CheckBox1->Enabled(), !closeFixed);
            t_.Press(&f, "ButtonOk");
        });
        TFormMain& m = Main();
        m.MenuSpecialClick(nullptr);
        ASSERT_TRUE(m.MenuSpecialWriteDisc->Enabled());
        m.MenuSpecialWriteDisc->Click();
        ASSERT_TRUE(m.Writing);
        TFormWriteDisc& f = *FormWriteDisc;
        // The LED blinks while the steps run: looked at whenever the gauge moves. How often
        // it moves depends on how fast the steps go; a return to 0 between steps is no move.
        int moves = 0, dark = 0;
        std::string seen;
        auto probe = QObject::connect(f.ProgressBar, &QProgressBar::valueChanged, [&](int value) {
            const bool blinking = f.TimerBlink->Enabled();
            seen += " " + std::to_string(value) + (blinking ? "*" : "");
            if (value == 0)
                return;
            ++moves;
            dark += !blinking;
        });
        f.ButtonOk->Click();
        QObject::disconnect(probe);
        ASSERT_TRUE(f.LabelFinish->isVisible()) << f.LabelTitle->Caption() << " / " << f.LabelItem->Caption();
        EXPECT_GT(moves, 0);
        EXPECT_EQ(dark, 0) << "the gauge's moves, * while the LED blinks:" << seen;
        EXPECT_FALSE(f.TimerBlink->Enabled());
        EXPECT_EQ(f.LedPicture, kLedLit);
        EXPECT_FALSE(f.ImageLed->isVisible());
        // The virtual recorder's gauge went by its blocks, not by a clock.
        EXPECT_EQ(f.Estimate, 0);
        EXPECT_FALSE(f.TimerGauge->Enabled());
        EXPECT_EQ(f.LabelGauge->Caption(), "#157 100");
        // The finished box closes on Return and on Escape, as on its OK.
        FormWriteDisc->SendKey(closeFixed ? vcl::VK_ESCAPE : vcl::VK_RETURN);
        EXPECT_FALSE(m.Writing);
        EXPECT_FALSE(FormWriteDisc->isVisible());
        // The written disc was ejected; it goes back in to be read.
        Tool(VDRIVECTL_PATH, "mount 0 " + Quote(Host("discs/Blank")));
    }
    // Track starts as the drive's table of contents gives them.
    std::vector<int> Starts()
    {
        const std::string toc = Tool(SCSITOOL_PATH, "toc D:");
        std::vector<int> starts;
        const std::regex line("Track +([0-9]+) +Session +[0-9]+ +Start +([0-9]+)");
        for (auto it = std::sregex_iterator(toc.begin(), toc.end(), line); it != std::sregex_iterator(); ++it)
            starts.push_back(std::stoi((*it)[2]));
        return starts;
    }
};

TEST_F(WriteTest, ADataProjectIsWrittenAndReadsBackFileForFile)
{
    std::mt19937 random(11);
    std::string bytes(300000, '\0');
    for (char& c : bytes)
        c = char(random());
    fs::create_directories(Host("src/tree/sub"));
    ASSERT_TRUE(WriteFile(Host("src/tree/big.bin"), bytes));
    ASSERT_TRUE(WriteFile(Host("src/tree/sub/small.txt"), "small"));
    ASSERT_TRUE(WriteFile(Host("src/top.txt"), "top"));
    Main().OnDropFiles({Scratch("src/tree"), Scratch("src/top.txt")});
    Write(false);

    const std::vector<int> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    Tool(SCSITOOL_PATH, "read D " + std::to_string(starts[0]) + " " + std::to_string(FormWriteDisc->ImageBlocks) +
                            " back.iso");
    Tool("xorriso", "-osirrox on -joliet on -indev back.iso -extract / out");
    EXPECT_EQ(FilesBelow(Host("out")), FilesBelow(Host("src")));
}

// The written disc goes back in while the finished dialog still shows, and later
// another disc takes its place between two passes: each is shown as it is.
TEST_F(WriteTest, TheWindowFollowsEveryChangeOfTheDiscInTheRecorder)
{
    ASSERT_TRUE(WriteFile(Host("src/top.txt"), "top"));
    TFormMain& m = Main();
    m.OnDropFiles({Scratch("src/top.txt")});
    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) { t_.Press(&f, "ButtonOk"); });
    m.MenuSpecialWriteDisc->Click();
    TFormWriteDisc& f = *FormWriteDisc;
    f.ButtonOk->Click();
    ASSERT_TRUE(f.LabelFinish->isVisible());
    Tool(VDRIVECTL_PATH, "mount 0 " + Quote(Host("discs/Blank")));
    for (int i = 0; i < 100 && !CurrentDrive->IsReady(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.ButtonOk->Click();
    ASSERT_FALSE(m.Writing);
    m.PollDrive();
    EXPECT_FALSE(m.DiscBlank);
    EXPECT_LT(m.DiscFree, m.DiscCapacity);
    const std::string drive = std::string("(") + char(CurrentDrive->Letter()) + ":) ";
    EXPECT_EQ(m.StatusPanels[0]->Caption(), drive + "#289");
    EXPECT_TRUE(m.FindOnDisc(Scratch("src/top.txt").c_str())) << "the disc's root folder was read anew";
    // A new project's item of that name is refused by the name the disc has for it.
    ASSERT_TRUE(WriteFile(Host("again/TOP.TXT"), "again"));
    m.DataItems.Clear();
    t_.AnswerBox(1);
    m.OnDropFiles({Scratch("again/TOP.TXT")});
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "#433 top.txt");

    Tool(VDISC_PATH, "blank " + Quote(Host("discs/Other")));
    Tool(VDRIVECTL_PATH, "mount 0 " + Quote(Host("discs/Other")));
    for (int i = 0; i < 100 && !CurrentDrive->IsReady(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m.PollDrive();
    EXPECT_TRUE(m.DiscBlank);
    EXPECT_EQ(m.StatusPanels[0]->Caption(), drive + "#286");
    EXPECT_FALSE(m.FindOnDisc(Scratch("src/top.txt").c_str()));
}

TEST_F(WriteTest, AnAudioProjectIsWrittenTrackByTrackAndReadsBackSampleForSample)
{
    const std::vector<std::string> tones = {Tone("w/a.wav", 1.5, 440), Tone("w/b.wav", 1, 660)};
    Main().RadioButtonAudio->SetChecked(true);
    Main().OnDropFiles(tones);
    Write(true);

    const std::vector<int> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    const char* names[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        const std::string pcm = PaddedPcm(ReadFile(Host(std::string("w/") + names[i] + ".wav")).substr(44));
        Tool(SCSITOOL_PATH, "read --force D: " + std::to_string(starts[i]) + " " + std::to_string(pcm.size() / 2352) +
                                " t.raw");
        EXPECT_TRUE(ReadFile(Host("t.raw")) == pcm) << "track " << i + 1;
    }
}

TEST_F(WriteTest, ACdTrackIsReadFromItsDriveAtItsBestSpeedAndWrittenSampleForSample)
{
    // An audio disc of one tone in the adapter's second drive, as a CD in a reader.
    const std::string tone = Tone("cd/a.wav", 1, 550);
    Tool(VDISC_PATH, "build audio " + Quote(Host("cd")) + " " + Quote(Host("discs/Tones")));
    Tool(VDRIVECTL_PATH, "mount 1 " + Quote(Host("discs/Tones")));
    RVDrive* reader = nullptr;
    for (int i = 0; i < DriveKeeper->Count(); ++i)
        if (DriveKeeper->GetDrive(i)->IsVirtualDrive() && (DriveKeeper->GetDrive(i)->DeviceId & 0xFF) == 1)
            reader = DriveKeeper->GetDrive(i);
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < 100 && !reader->IsReady(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(reader->IsReady(0));
    RVDriveDisc cd(reader);
    Main().RadioButtonAudio->SetChecked(true);
    ASSERT_NE(Main().AudioItems.AddTrack(&cd, 1), nullptr);
    Main().RefreshList();
    // Only a speed set on the drive clears what the layer knows of its calibration
    // and reads its speeds anew.
    reader->Calibrated = 1;
    reader->WriteSpeed = 0;
    Write(true);
    EXPECT_EQ(reader->Calibrated, 0);
    EXPECT_EQ(reader->WriteSpeed, 176);
    EXPECT_EQ(reader->GetReadSpeed(), 2822);

    const std::vector<int> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    const std::string pcm = PaddedPcm(ReadFile(Host("cd/a.wav")).substr(44));
    Tool(SCSITOOL_PATH, "read --force D: " + std::to_string(starts[0]) + " " + std::to_string(pcm.size() / 2352) + " t.raw");
    EXPECT_TRUE(ReadFile(Host("t.raw")) == pcm);
}

TEST_F(WriteTest, ATrackThatFailsLeavesTheLedShowingTheFailure)
{
    const std::string tone = Tone("w/gone.wav", 1, 440);
    Main().RadioButtonAudio->SetChecked(true);
    Main().OnDropFiles({tone});
    fs::remove(Host("w/gone.wav"));
    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) { t_.Press(&f, "ButtonOk"); });
    Main().MenuSpecialWriteDisc->Click();
    ASSERT_TRUE(Main().Writing);
    TFormWriteDisc& f = *FormWriteDisc;
    t_.AnswerBox(IDOK);
    f.ButtonOk->Click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(Main().Writing);
    EXPECT_EQ(BoxTexts().back().rfind("#412", 0), 0u) << BoxTexts().back();
    EXPECT_EQ(f.LedPicture, kLedFailed);
    EXPECT_FALSE(f.TimerBlink->Enabled());
    EXPECT_FALSE(f.TimerGauge->Enabled());
}

// A file cut short after it was added (its header promises more sound than it holds)
// is refused by its host path before the recorder gets any block.
TEST_F(WriteTest, AFileCutShortAfterItWasAddedIsRefusedBeforeAnythingIsWritten)
{
    const std::string tone = Tone("w/cut.wav", 3, 440);
    Main().RadioButtonAudio->SetChecked(true);
    Main().OnDropFiles({tone});
    fs::resize_file(Host("w/cut.wav"), fs::file_size(Host("w/cut.wav")) / 3);
    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) { t_.Press(&f, "ButtonOk"); });
    Main().MenuSpecialWriteDisc->Click();
    ASSERT_TRUE(Main().Writing);
    TFormWriteDisc& f = *FormWriteDisc;
    t_.AnswerBox(IDOK);
    f.ButtonOk->Click();
    EXPECT_FALSE(Main().Writing);
    EXPECT_EQ(BoxTexts().back().rfind("#1743", 0), 0u) << BoxTexts().back();
    EXPECT_NE(BoxTexts().back().find(Host("w/cut.wav")), std::string::npos) << BoxTexts().back();
    EXPECT_EQ(f.LedPicture, kLedFailed);
    const std::string header = Tool(VDISC_PATH, "info " + Quote(Host("discs/Blank")));
    EXPECT_NE(header.find("Tracks=0\n"), std::string::npos) << header;
}

TEST_F(WriteTest, AnAudioProjectFitsOnlyWithTheGapsOfItsTracks)
{
    TFormMain& m = Main();
    m.RadioButtonAudio->SetChecked(true);
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    item.Length = 1000;
    for (int i = 0; i < 3; ++i)
        m.AudioItems.AddItemCopy(item);
    m.RefreshList();
    ASSERT_EQ(m.ProjectBlocks, 3300);
    const int needed = 3 * (1000 + 150 + CurrentDrive->GetRunOutBlocks());
    EXPECT_EQ(m.AudioBlocksNeeded(), needed);
    m.DiscFree = needed + 1;
    EXPECT_TRUE(m.CanWrite());
    m.DiscFree = needed;
    EXPECT_FALSE(m.CanWrite()) << "the project's own length would still fit";
    m.AudioItems.Clear();
}

} // namespace
