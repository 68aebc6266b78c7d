// The blank disc dialog over mirel's main form: the name it proposes, its refusals,
// the size it returns and the disc the main form makes from the choice; and the
// properties of the disc in a virtual drive.
#include "mainform_fixture.h"

#include "mirel/dproperties.h"
#include "mirel/makeblank.h"
#include "scsi/drives.h"

namespace {

using mireltest::MainForm_;

// The folder is made on each call, which does nothing when it exists, so a test can grab without
// setting it up first.
std::string GrabPath(const std::string& name)
{
    std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
    return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
}

TEST(MakeBlank_, SizesCountMegabytesFromSixHundredAndGigabytesBelow)
{
    // The rows fit two sums. Megabytes take 512 blocks each plus 511 more: 650 * 512 + 511 =
    // 333311. Gigabytes are decimal bytes divided by 2044, fraction dropped: 4700000000 / 2044
    // gives 2299412. The 512 GB and 600 MB rows stand on either side of the change of unit.
    const struct {
        const char* item;
        std::int32_t blocks;
    } sizes[] = {{"650 MB (74 min)", 333311}, {"4.7 GB (DVD)", 2299412}, {"0.5 GB", 244618},
                 {"512 GB", 250489236}, {"600 MB", 307711}};
    for (const auto& s : sizes) EXPECT_EQ(TFormMakeBlank::BlocksOf(s.item), s.blocks) << s.item;
}

TEST_F(MainForm_, TheBlankDiscDialogProposesAFreeNameAndTheMainFormMakesTheDisc)
{
    ASSERT_NE(Disc("Alpha"), nullptr);
    ASSERT_NE(Disc("Alpha-2"), nullptr);
    const std::string parent = WinForm(roots_.scratch() + "/discs");
    // The proposal starts from the last name used. Alpha and Alpha-2 are taken, so the dialog
    // should come up with Alpha-3.
    form->LastBlank() = {parent, "Alpha", 0};
    std::filesystem::create_directories(roots_.scratch() + "/discs/Plain");
    const int count = form->Discs().Count();
    // One answer for each of the two refusals below, queued now because the boxes open while
    // RunMakeBlank is still running.
    t->AnswerBox(vcl::IDOK);
    t->AnswerBox(vcl::IDOK);

    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        EXPECT_EQ(f.Caption(), "#1146");
        EXPECT_EQ(f.EditName->Text(), "Alpha-3");
        EXPECT_EQ(f.EditPath->Text(), parent);
        EXPECT_EQ(f.ComboBoxSize->ItemIndex(), 1);
        EXPECT_TRUE(t->Grab(&f, GrabPath("mirel-makeblank")));
        // A known disc's name and a folder that holds no disc are refused.
        f.EditName->SetText("Alpha-2");
        f.ButtonOk->Click();
        f.EditName->SetText("Plain");
        f.ButtonOk->Click();
        // Still mrNone after two presses of OK, so neither refusal closed the dialog and the third
        // name can be tried in the same run.
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.EditName->SetText("Alpha-3");
        f.ComboBoxSize->Pick(3);
        f.ButtonOk->Click();
    });
    const std::int32_t blocks = RunMakeBlank(nullptr);
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[0].text, "#906 Alpha-2");
    // Only the start of the text is compared: rfind with position 0 finds "#907 " nowhere but at
    // the front.
    EXPECT_EQ(t->Boxes()[1].text.rfind("#907 ", 0), 0u);
    EXPECT_EQ(blocks, 2299412);   // the fourth size, 4.7 GB
    // Only the size is handed over. The name and folder come from what the dialog left behind, so
    // this call has to follow RunMakeBlank.
    RVQuarn* made = form->NewBlankDisc(blocks);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->DiscName(), "Alpha-3");
    EXPECT_EQ(form->Discs().Count(), count + 1);
    EXPECT_TRUE(std::filesystem::exists(roots_.scratch() + "/discs/Alpha-3"));

    // The same size is offered again; Cancel makes nothing.
    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        EXPECT_EQ(f.ComboBoxSize->ItemIndex(), 3);
        // The suffix goes on the whole last name: Alpha-3 is now taken, and the next proposal is
        // Alpha-3-2, not Alpha-4.
        EXPECT_EQ(f.EditName->Text(), "Alpha-3-2");
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(RunMakeBlank(nullptr), 0);
}

TEST_F(MainForm_, TheBlankDiscDialogGivesAnAutomaticNameTheNextFreeNumber)
{
    form->LastBlank() = {WinForm(roots_.scratch()), "", 0};
    form->SetNextDiscNumber(7);
    const std::string taken = LangTextF(1159, 7), next = LangTextF(1159, 8);
    // A bare folder is enough to use up number 7, though no disc of that name was made.
    std::filesystem::create_directories(roots_.scratch() + "/" + taken);
    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        EXPECT_EQ(f.EditName->Text(), next);
        f.ComboBoxSize->Pick(0);
        f.ButtonOk->Click();
    });
    EXPECT_EQ(RunMakeBlank(nullptr), 333311);
    // The counter moves from 7 to the number proposed, 8, and not past it; no disc is made in this
    // test.
    EXPECT_EQ(form->NextDiscNumber(), 8);
}

// The folder box takes a folder as a Linux user types it, and the disc is made there.
TEST_F(MainForm_, TheBlankDiscDialogTakesATypedLinuxFolder)
{
    form->LastBlank() = {WinForm(roots_.scratch()), "", 0};
    std::filesystem::create_directories(roots_.scratch() + "/typed");
    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        // Emptied first so that the typed path does not join the proposed one.
        f.EditPath->Clear();
        f.EditPath->Type(roots_.scratch() + "/typed");
        EXPECT_EQ(f.EditPath->Text(), WinForm(roots_.scratch() + "/typed"));
        f.EditName->SetText("Typed");
        f.ComboBoxSize->Pick(0);
        f.ButtonOk->Click();
    });
    const std::int32_t blocks = RunMakeBlank(nullptr);
    ASSERT_EQ(blocks, 333311);
    RVQuarn* made = form->NewBlankDisc(blocks);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(std::filesystem::exists(roots_.scratch() + "/typed/Typed"));
}

TEST_F(MainForm_, PropertiesShowTheDiscInAVirtualDrive)
{
    RVQuarn* disc = Disc("Beta");
    ASSERT_TRUE(form->MountDisc(disc, Drive(1)));
    t->OnModal<TFormDProperties>([&](TFormDProperties& f) {
        EXPECT_EQ(f.LabelTitle->Caption(), std::string("#555 ") + static_cast<char>(Drive(1)->Drive()->Letter()));
        EXPECT_EQ(f.EditName->Text(), "Beta");
        EXPECT_EQ(f.PanelType->Caption(), "#495");
        EXPECT_EQ(f.PanelImageLocation->Caption(), disc->Folder());
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(ShowDriveProperties(nullptr, Drive(1)), vcl::mrCancel);
    // The disc was mounted by this test, so the drive is emptied again before the test ends.
    EmptyDrives();
}

} // namespace
