// The repair wizard against the adapter daemon's recorder: a disc whose last session
// was written without a usable file system gets a new session over the first one's
// files, which xorriso then reads; the repair goes only to the recorder the user
// confirmed, and one that cannot be done leaves the disc as it was.
#include "ostrel/formrepair.h"
#include "ostrel/formselecttrack.h"
#include "recorder_fixture.h"

#include <random>

namespace {

using halverd::test::FolderSnapshot;
using halverd::test::HostOf;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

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
            f.ButtonFwdClick(nullptr);
            if (f.PanelFinish->isVisibleTo(f.PanelCarrier)) {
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
};

TEST_F(Repair, ASessionWithoutAFileSystemIsRepairedOverTheFirstSessionsFiles)
{
    const std::string image = InsertBroken("broken");
    ASSERT_TRUE(RunWizard(nullptr, "FormRepair"));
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

TEST_F(Repair, ARepairThatCannotBeDoneLeavesTheDisc)
{
    // Room for the two sessions and not for the repair's.
    InsertBroken("full", 19056);
    const int free = recorder_->GetFreeBlocks();
    ASSERT_GE(free, 1);
    ASSERT_LT(free, 300) << "the repair's session takes at least 300 blocks";
    const auto before = FolderSnapshot(disc_);
    EXPECT_FALSE(RunWizard([&](TFormRepair&) { t_.AnswerBox(vcl::IDOK); }));
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text.substr(0, 5), "#1400");
    EXPECT_TRUE(FolderSnapshot(disc_) == before) << "a repair that failed changed the disc";
    Remount();
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
}

} // namespace
