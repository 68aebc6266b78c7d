// The repair wizard against the adapter daemon's recorder: a disc whose last session
// was written without a usable file system gets a new session over the first one's
// files, which xorriso then reads; the repair goes only to the recorder the user
// confirmed, and one that cannot be done leaves the disc as it was; a write killed
// part-way is offered for repair as the disc is first read, and repaired.
#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "ostrel/formclosesession.h"
#include "ostrel/formrepair.h"
#include "ostrel/formselecttrack.h"
#include "recorder_fixture.h"
#include "support/running_program.h"

#include <cctype>
#include <cstdio>
#include <csignal>
#include <map>
#include <random>
#include <sstream>

namespace {

using halverd::test::FolderSnapshot;
using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class Repair : public RecorderWindowTest {
protected:
    // Session 1 of the formatter's files, then a session of noise; blocks 0: the
    // usual capacity.
    std::string InsertBroken(const std::string& name, int blocks = 0)
    {
        disc_ = discs_ + "/" + name;
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_) + (blocks ? " " + std::to_string(blocks) : "")),
                  0);
        Remount();
        const std::string image = Image(name);
        Record(image, Recorded::ClosedSession);
        Record(Noise(name + "-noise", 300), Recorded::ClosedSession);
        recorder_->InvalidateCache();
        EXPECT_EQ(recorder_->GetSessionCount(), 2);
        return image;
    }
    std::string Noise(const std::string& name, int blocks)
    {
        std::mt19937 random(5);
        std::string bytes(std::size_t(blocks) * 2048, '\0');
        for (char& c : bytes) c = char(random());
        const std::string file = HostOf("C:\\Temp") + "/" + name + ".bin";
        WriteFile(file, bytes);
        return file;
    }
    // The wizard from the main window's command, session 1 chosen in the chooser.
    // step runs on the select page before Next; the wizard's result.
    bool RunWizard(std::function<void(TFormRepair&)> beforeSelectNext = nullptr, const std::string& grab = {})
    {
        bool result = false;
        t_.OnModal<TFormRepair>([&](TFormRepair& f) {
            EXPECT_EQ(f.LabelTop->Caption(), "#660 " + recorder_->DisplayName) << "the page names the recorder";
            f.ButtonFwdClick(nullptr);
            ASSERT_TRUE(f.PanelSelect->isVisibleTo(f.PanelCarrier));
            EXPECT_TRUE(f.RadioButtonAppend->Checked());
            t_.OnModal<TFormSelectTrack>([](TFormSelectTrack& chooser) {
                EXPECT_FALSE(chooser.CheckBoxLastTrack->Enabled());
                ASSERT_EQ(chooser.ListViewTrackList->Items().Count(), 1) << "the session of noise is no choice";
                chooser.ButtonOk->Click();
            });
            if (beforeSelectNext) beforeSelectNext(f);
            freeBefore_ = f.LabelSelect1->Caption();
            f.ButtonFwdClick(nullptr);
            freeWriting_ = f.LabelProgress1->Caption();
            if (f.PanelFinish->isVisibleTo(f.PanelCarrier)) {
                finishTitle_ = f.LabelFinishTitle->Caption();
                freeAfter_ = f.LabelSizeMB->Caption();
                freeTime_ = f.LabelSizeMSF->Caption();
                if (!grab.empty()) {
                    EXPECT_TRUE(t_.Grab(&f, GrabPath(grab)));
                }
                f.ButtonFwdClick(nullptr);
            } else {
                f.ButtonCancel->Click();
            }
        });
        TFormRepair wizard(main_.get());
        result = wizard.Execute();
        return result;
    }
    // A Joliet image (so that both trees are cut alike) of big.bin of random bytes,
    // tail.txt and the folder sub with readme.txt, laid out in that order; its path.
    std::string CutShortImage(const std::string& name, std::size_t bigSize, std::string& big)
    {
        const std::string src = HostOf("C:\\Temp") + "/" + name + "-files";
        std::filesystem::create_directories(src + "/sub");
        std::mt19937 random(11);
        big.assign(bigSize, '\0');
        for (char& c : big) c = char(random());
        WriteFile(src + "/big.bin", big);
        WriteFile(src + "/tail.txt", "never written\n");
        WriteFile(src + "/sub/readme.txt", "nor this\n");
        const std::string image = HostOf("C:\\Temp") + "/" + name + ".iso";
        std::string out;
        EXPECT_EQ(Shell(std::string(MKIMAGE_PATH) + " --fs joliet --volume CUTSHORT " + Quote(src + "/big.bin") + " " +
                            Quote(src + "/tail.txt") + " " + Quote(src + "/sub") + " " + Quote(image),
                        &out),
                  0)
            << out;
        return image;
    }

    // The files of the image's last session as xorriso extracts them: lower-case path
    // on the disc -> extracted file.
    std::map<std::string, std::string> ExtractLastSession(const std::string& image)
    {
        const std::string dir = image + ".out";
        std::string out;
        EXPECT_EQ(Shell("xorriso -load sbsector " + std::to_string(lastStart_) + " -indev " + Quote(image) +
                            " -osirrox on -extract / " + Quote(dir),
                        &out),
                  0)
            << out;
        std::map<std::string, std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            found[Lower(e.path().string().substr(dir.size()))] = e.path().string();
        return found;
    }

    std::string finishTitle_;   // the last page's title, when the wizard reached it
    std::string freeBefore_;    // the free space the select page and the last page name
    std::string freeAfter_;
    std::string freeWriting_;   // the progress page's words
    std::string freeTime_;      // the last page's free space as minutes:seconds:blocks
};

TEST_F(Repair, ASessionWithoutAFileSystemIsRepairedOverTheFirstSessionsFiles)
{
    const std::string image = InsertBroken("broken");
    const int end = recorder_->GetNextWritableAddress() + recorder_->GetFreeBlocks();
    ASSERT_TRUE(RunWizard(nullptr, "FormRepair"));
    // Every page names the free space the repaired disc has, and the recorder agrees.
    int before = -1, writing = -1, after = -1;
    char unit[8] = {};
    ASSERT_EQ(std::sscanf(freeBefore_.c_str(), "#662 %d", &before), 1) << freeBefore_;
    ASSERT_EQ(std::sscanf(freeWriting_.c_str(), "#667 %d", &writing), 1) << freeWriting_;
    ASSERT_EQ(std::sscanf(freeAfter_.c_str(), "%d %7s", &after, unit), 2) << freeAfter_;
    EXPECT_STREQ(unit, "MB") << freeAfter_;
    EXPECT_EQ(before, after) << freeBefore_ << " then " << freeAfter_;
    EXPECT_EQ(writing, after) << freeWriting_ << " then " << freeAfter_;
    std::string info;
    ASSERT_EQ(Shell(std::string(CDREC_PATH) + " info D", &info), 0) << info;
    int next = -1;
    const auto at = info.find("next session start ");
    ASSERT_NE(at, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + at, "next session start %d", &next), 1) << info;
    int m = -1, sec = -1, f = -1;
    ASSERT_EQ(std::sscanf(freeTime_.c_str(), "%d:%d:%d", &m, &sec, &f), 3) << freeTime_;
    EXPECT_EQ(end - next, (m * 60 + sec) * 75 + f) << info << freeTime_;
    EXPECT_EQ((end - next) / 512, after) << info;
    Remount();
    EXPECT_EQ(recorder_->GetSessionCount(), 3);
    EXPECT_TRUE(recorder_->IsClosedLastSession());
    ExpectReadable(ReadBack("repaired"), image.substr(0, image.size() - 4));
}

TEST_F(Repair, OnlyTheConfirmedRecorderIsRepaired)
{
    InsertBroken("confirmed");
    const auto before = FolderSnapshot(disc_);
    RVDrive* other = nullptr;
    for (int i = 0; i < DriveKeeper->Count(); ++i)
        if (DriveKeeper->GetDrive(i) != recorder_) other = DriveKeeper->GetDrive(i);
    ASSERT_NE(other, nullptr);
    bool asked = false;
    t_.OnModal<TFormRepair>([&](TFormRepair& f) {
        f.ButtonFwdClick(nullptr);
        ASSERT_TRUE(f.PanelSelect->isVisibleTo(f.PanelCarrier));
        // The program's recorder changes under the open wizard.
        CurrentDrive = other;
        t_.AnswerBox(vcl::IDOK);
        f.ButtonFwdClick(nullptr);
        asked = std::find(t_.ModalForms().begin(), t_.ModalForms().end(), "TFormSelectTrack") != t_.ModalForms().end();
        EXPECT_TRUE(f.PanelSelect->isVisibleTo(f.PanelCarrier));
        CurrentDrive = recorder_;
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(TFormRepair(main_.get()).Execute());
    EXPECT_FALSE(asked);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#1395 " + recorder_->DisplayName);
    EXPECT_TRUE(FolderSnapshot(disc_) == before) << "nothing was written";
}

// Room for the two sessions and not for the repair's, whose track takes at least 300
// blocks: the disc is full, and the wizard says so before anything is chosen or written.
TEST_F(Repair, ARepairThatCannotBeDoneLeavesTheDisc)
{
    InsertBroken("full", 19056);
    EXPECT_EQ(recorder_->GetFreeBlocks(), 0);
    const auto before = FolderSnapshot(disc_);
    t_.OnModal<TFormRepair>([&](TFormRepair& f) {
        t_.AnswerBox(vcl::IDOK);
        f.ButtonFwdClick(nullptr);
        EXPECT_FALSE(f.PanelSelect->isVisibleTo(f.PanelCarrier));
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(TFormRepair(main_.get()).Execute());
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#716");
    EXPECT_TRUE(FolderSnapshot(disc_) == before) << "a repair that failed changed the disc";
    Remount();
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
}

// Where each file of an image lies: its first block and its size, by its name in
// lower case without the version.
std::map<std::string, std::pair<int, std::uint32_t>> Extents(const std::string& image)
{
    int code = -1;
    const std::string out = halverd::test::RunCapture("isoinfo -l -i " + halverd::test::Quote(image), &code);
    EXPECT_EQ(code, 0) << out;
    std::map<std::string, std::pair<int, std::uint32_t>> extents;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find('['), close = line.find(']');
        if (line.empty() || line[0] != '-' || open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream before(line.substr(0, open)), inside(line.substr(open + 1));
        std::vector<std::string> words;
        for (std::string w; before >> w;) words.push_back(w);
        int extent = 0;
        inside >> extent;
        std::string name = Lower(line.substr(close + 1));
        name.erase(0, name.find_first_not_of(' '));
        name = name.substr(0, name.find_first_of("; "));
        extents[name] = {extent, std::uint32_t(std::stoul(words.at(4)))};
    }
    return extents;
}

TEST_F(Repair, WhatARecordingCutShortNeverFinishedIsCutOrLeftOutAndNamed)
{
    // Joliet, so that both trees are cut alike. The formatter lays out the root's
    // records, big.bin, tail.txt, then the folder sub with readme.txt; the write
    // stops inside big.bin.
    InsertBlank("cutshort");
    std::string big;
    const std::string image = CutShortImage("cutshort", 2000000, big);
    std::string out;
    auto extents = Extents(image);
    ASSERT_TRUE(extents.count("big.bin") && extents.count("tail.txt") && extents.count("readme.txt")) << out;
    const int bigAt = extents["big.bin"].first;
    ASSERT_GT(extents["tail.txt"].first, bigAt + 500) << "the test needs tail.txt after big.bin";
    const int written = bigAt + 500;
    Record(image, Recorded::OpenTrack, written);
    recorder_->InvalidateCache();
    ASSERT_FALSE(recorder_->IsClosedLastSession());

    // Close an open track (1350), then the session (901) in the close-session dialog.
    const std::size_t warningAt = recorder_->AreTracksClosed() ? 1 : 2;
    for (std::size_t i = 0; i < warningAt; ++i)
        t_.AnswerBox(vcl::IDOK);
    t_.OnModal<TFormCloseSession>([](TFormCloseSession& f) {
        f.ButtonOkClick(nullptr);
        EXPECT_EQ(f.LabelTitle->Caption(), "#1083");
        f.ButtonOk->Click();
    });
    t_.AnswerBox(vcl::IDOK);   // the warning naming what was not written
    ASSERT_TRUE(RunWizard(nullptr, "FormRepair-cutshort")) << BoxTexts();
    EXPECT_EQ(finishTitle_, "#1493") << "never repaired whole";
    ASSERT_GT(t_.Boxes().size(), warningAt);
    const std::string warning = t_.Boxes()[warningAt].text;
    EXPECT_EQ(warning.rfind("#1490", 0), 0u) << warning;
    EXPECT_NE(warning.find("#1491 /big.bin 1024000 2000000"), std::string::npos) << warning;
    EXPECT_NE(warning.find("#1492 /tail.txt 14"), std::string::npos) << warning;
    EXPECT_NE(warning.find("#1498 /sub"), std::string::npos) << warning;

    Remount();
    ASSERT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_EQ(recorder_->GetTrackLength(1), written) << "the track holds what was written";
    const std::string back = ReadBack("cutshort-repaired");
    // Both trees of the new session, as xorriso and isoinfo read them.
    std::map<std::string, std::string> found = ExtractLastSession(back);
    ASSERT_TRUE(found.count("/big.bin")) << out;
    const std::string kept = ReadFile(found["/big.bin"]);
    EXPECT_EQ(kept.size(), 1024000u);
    EXPECT_TRUE(kept == big.substr(0, kept.size())) << "the part written, as written";
    EXPECT_EQ(found.size(), 1u) << "nothing else was written";
    int code = -1;
    const std::string joliet = halverd::test::RunCapture(
        "isoinfo -J -l -i " + Quote(back) + " -T " + std::to_string(lastStart_) + " 2>&1", &code);
    EXPECT_NE(joliet.find("1024000"), std::string::npos) << joliet;
    EXPECT_EQ(joliet.find("tail.txt"), std::string::npos) << joliet;
    EXPECT_EQ(joliet.find("sub"), std::string::npos) << joliet;
}

// The recorder's WRITE commands pass through a gate, so that a writer is killed at a
// known point of its track.
using KilledWriteRepair = halverd::test::Gated<Repair>;

TEST_F(KilledWriteRepair, AWriteKilledPartWayIsRepairedWhenTheDiscIsFirstReadOrFromTheMenu)
{
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "as the disc is first read" : "from the menu");
        const std::string name = atStart ? "killed" : "killed-menu";
        // The window does not watch the recorder while the write is made and killed:
        // it would take the blank disc for a new project's (box 723) before the write.
        main_->EnableMainte(false);
        InsertBlank(name);
        const std::size_t boxes = t_.Boxes().size();
        std::string big;
        const std::string image = CutShortImage(name, 3000000, big);
        std::string out;
        // The writer is killed while its 31st WRITE waits at the gate, inside big.bin.
        // The window lets the recorder go meanwhile, as a writer that is not running does.
        recorder_->Detach();
        const int dropped = relay_->Dropped();
        relay_->Arm(30);
        {
            halverd::test::Running writer(CDREC_PATH, {"write", "D", image});
            ASSERT_TRUE(halverd::test::WaitUntil([&] { return relay_->Holding(); }, 60000));
            writer.Signal(SIGKILL);
            EXPECT_EQ(writer.Wait(20000), 128 + SIGKILL);
        }
        // The disc is read from here on: the killed writer's last WRITE must not land
        // on it at some later moment.
        relay_->Open();
        EXPECT_EQ(relay_->Dropped(), dropped + 1) << "the WRITE of the killed writer reached the recorder";
        ASSERT_TRUE(recorder_->Attach());

        // The main window reads the disc as it does at start, or the user asks.
        if (atStart) t_.AnswerBox(vcl::IDYES);   // repair the damaged disc now
        t_.AnswerBox(vcl::IDOK);    // close the open session
        t_.AnswerBox(vcl::IDOK);    // keep what was written of the files
        bool finished = false;
        t_.OnModal<TFormRepair>([&](TFormRepair& f) {
            EXPECT_FALSE(FormSplash && FormSplash->isVisible()) << "no reading note over the wizard";
            f.ButtonFwdClick(nullptr);
            EXPECT_TRUE(f.isVisible()) << "the wizard stays shown after the session is closed";
            ASSERT_TRUE(f.PanelSelect->isVisibleTo(f.PanelCarrier)) << BoxTexts();
            EXPECT_TRUE(f.RadioButtonAppend->Enabled()) << "the session written is there to repair";
            t_.OnModal<TFormSelectTrack>([](TFormSelectTrack& chooser) { chooser.ButtonOk->Click(); });
            f.ButtonFwdClick(nullptr);
            ASSERT_TRUE(f.PanelFinish->isVisibleTo(f.PanelCarrier)) << BoxTexts();
            EXPECT_EQ(f.LabelFinishTitle->Caption(), "#1493");
            finished = true;
            f.ButtonFwdClick(nullptr);
        });
        t_.OnModal<TFormCloseSession>([](TFormCloseSession& f) {
            f.ButtonOkClick(nullptr);
            EXPECT_EQ(f.LabelTitle->Caption(), "#1083");
            f.ButtonOk->Click();
        });
        main_->Show();
        if (atStart) {
            main_->EnableMainte(true);
            main_->ResetDriveState();
            main_->TimerMainteTimer(main_->TimerMainte);
        } else {
            main_->MenuRepairDiscClick(nullptr);
            main_->EnableMainte(true);
        }
        EXPECT_TRUE(finished);
        std::vector<std::string> texts;
        for (std::size_t i = boxes; i < t_.Boxes().size(); ++i) texts.push_back(t_.Boxes()[i].text.substr(0, 5));
        std::vector<std::string> expected{"#726", "#901", "#1490"};
        if (!atStart) expected.erase(expected.begin());
        EXPECT_EQ(texts, expected) << BoxTexts();
        EXPECT_TRUE(main_->isEnabled()) << "the main window is usable again";
        EXPECT_EQ(TheFormStack->Top(), main_.get());

        // Both trees of the new session, as xorriso and isoinfo read them.
        Remount();
        ASSERT_EQ(recorder_->GetSessionCount(), 2);
        const int written = recorder_->GetTrackLength(1);
        const std::string back = ReadBack(name + "-repaired");
        std::map<std::string, std::string> found = ExtractLastSession(back);
        ASSERT_TRUE(found.count("/big.bin")) << out;
        const std::string kept = ReadFile(found["/big.bin"]);
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LT(kept.size(), big.size());
        EXPECT_LE(kept.size(), std::size_t(written) * 2048);
        EXPECT_TRUE(kept == big.substr(0, kept.size())) << "the part written, as written";
        EXPECT_EQ(found.size(), 1u) << "nothing else was written";
        int code = -1;
        const std::string joliet = halverd::test::RunCapture(
            "isoinfo -J -l -i " + Quote(back) + " -T " + std::to_string(lastStart_) + " 2>&1", &code);
        EXPECT_NE(joliet.find(std::to_string(kept.size())), std::string::npos) << joliet;
        EXPECT_EQ(joliet.find("tail.txt"), std::string::npos) << joliet;
        // Both roots are dated in this computer's zone, as every record of the suite is.
        const std::string bytes = ReadFile(back);
        std::vector<int> zones;
        for (int block = lastStart_ + 16; block <= lastStart_ + 18; ++block) {
            const std::size_t at = std::size_t(block) * 2048;
            if (bytes.compare(at + 1, 5, "CD001") == 0 && (bytes[at] == 1 || bytes[at] == 2))
                zones.push_back(std::int8_t(bytes[at + 156 + 24]));
        }
        EXPECT_GE(zones.size(), 2u) << "the primary and Joliet roots";
        EXPECT_EQ(zones, std::vector<int>(zones.size(), FormatterTimeZone));
    }
}

} // namespace
