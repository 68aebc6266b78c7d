// The drive information dialog, filled from the test devices.
#include "forms/driveinfo_form.h"
#include "forms/writerservices.h"
#include "drive_form_fixture.h"

namespace {

using namespace drivetest;

// Checks the drive information dialog, and the text made from a list of speeds, against a test
// drive whose capabilities page the tests shape. The fixture writes that page into the master
// drive, makes the drive list and sets the master as the current drive, so the dialog has a known
// drive to describe. Dialogs are either run modally with a script queued beforehand, or built and
// filled without being shown. The writer's services are shared state that outlives a test, so the
// hooks set there are cleared at the end.
class DriveInfoForm : public DriveFormTest {
protected:
    void TearDown() override
    {
        // The tests put lambdas here that hold references to their own local counters; one left
        // behind would write to a dead variable when called later.
        Writer() = WriterServices{};
        DriveFormTest::TearDown();
    }
    // The master drive as the current drive, with its capabilities page.
    void UseMaster(const Page2A& page, int bufferKb)
    {
        auto bytes = page.Bytes();
        // The buffer size goes in high byte first: 2048 KB is 0x0800, so byte 12 gets 0x08 and
        // byte 13 gets 0x00. The page is set before the keeper is made, so the drives it finds
        // already answer with it.
        bytes[12] = static_cast<std::uint8_t>(bufferKb >> 8);
        bytes[13] = static_cast<std::uint8_t>(bufferKb);
        master.SetModePage(0x2A, bytes);
        MakeKeeper();
        CurrentDrive = ById(kMaster);
        ASSERT_NE(CurrentDrive, nullptr);
    }
};

} // namespace

TEST(SpeedFactors, SixSpeedsThenTheHighest)
{
    struct Case { std::vector<int> speeds; const char* text; };
    // The factors are the speeds divided by 176 without the fraction: 353 gives 2x and 4234 gives
    // 24x. Exactly six speeds need no dots; with twelve, 12x to 20x are left out.
    const Case cases[] = {
        {{176, 353, 706}, "1x, 2x, 4x"},
        {{176, 353, 706, 1058, 1411, 1764}, "1x, 2x, 4x, 6x, 8x, 10x"},
        {{176, 353, 706, 1058, 1411, 1764, 2117, 2470, 2822, 3175, 3528, 4234}, "1x, 2x, 4x, 6x, 8x, 10x... 24x"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SpeedFactorsText(c.speeds), c.text);
}

TEST_F(DriveInfoForm, ACdRwWriterShowsItsKindMediaAndBuffer)
{
    Page2A page;
    // Bits 0, 1 and 2 stand for writing CD-R, writing CD-RW and test writing.
    page.writes = 0x07;
    UseMaster(page, 2048);
    int stops = 0;
    // Each stop adds one and each release takes one away, so 1 inside the dialog and 0 after it
    // show that the calls are paired.
    Writer().EnableMainte = [&](bool on) { stops += on ? -1 : 1; return stops == 0; };
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        CustomMode = custom;
        t.OnModal<TFormDriveInfo>([&](TFormDriveInfo& f) {
            EXPECT_EQ(stops, 1);
            EXPECT_EQ(f.GroupBoxDrive->Caption(), "#1332 #160");
            EXPECT_EQ(f.LabelInterFace->Caption(), "IDE(ATAPI)");
            EXPECT_EQ(f.LabelVendor->Caption(), "HALTEST");
            EXPECT_EQ(f.LabelProduct->Caption(), "CD-RW ONE");
            EXPECT_EQ(f.LabelMediaType->Caption(), "CD-R, CD-RW");
            EXPECT_EQ(f.LabelWriteTest->Caption(), "#1333");
            EXPECT_EQ(f.LabelTrackAtOnce->Caption(), "#1333");
            EXPECT_EQ(f.LabelFormatType->Caption(), "#1330");
            EXPECT_EQ(f.LabelCacheSize->Caption(), "2MB");
            if (!custom) {
                EXPECT_TRUE(t.Grab(&f, GrabPath("FormDriveInfo")));
            }
            f.ButtonOk->Click();
        });
        {
            // The inner block destroys the form before the count is checked, so a release made as
            // late as the destructor still counts.
            TFormDriveInfo form(nullptr);
            form.Execute();
        }
        EXPECT_EQ(stops, 0);
    }
}

// Every caption of the form holds its English text in the label's own font.
TEST_F(DriveInfoForm, CaptionsAreWideEnoughForTheirTexts)
{
    // The other tests see placeholders such as "#1333", whose widths would say nothing about the
    // real captions.
    ASSERT_TRUE(UseEnglishTexts());
    TFormDriveInfo f(nullptr);
    for (vcl::TLabel* label : {f.Label1, f.Label2, f.Label3, f.Label4, f.Label5, f.Label11, f.Label12, f.Label13,
                               f.Label14, f.Label15, f.Label16, f.Label17, f.Label18})
        EXPECT_GE(label->Width(), label->fontMetrics().horizontalAdvance(vcl::ToQ(label->Caption())))
            << label->Caption();
}

TEST_F(DriveInfoForm, TheKindFollowsTheWritableMedia)
{
    struct Case { std::uint8_t writes; const char* media; };
    for (Case c : {Case{0x00, ""}, Case{0x01, "CD-R"}, Case{0x11, "CD-R, DVD-R"}, Case{0x21, "CD-R, DVD-RAM"}}) {
        SCOPED_TRACE(int(c.writes));
        Page2A page;
        page.writes = c.writes;
        UseMaster(page, 1024);
        TFormDriveInfo form(nullptr);
        form.ShowMmcDrive();
        EXPECT_EQ(form.LabelMediaType->Caption(), c.media);
        // The mask takes in the CD-R and CD-RW bits: 0x21 & 0x03 is 1 and gives "#1333", while
        // 0x00 is the one case here that gives "#1334".
        EXPECT_EQ(form.LabelTrackAtOnce->Caption(), c.writes & 0x03 ? "#1333" : "#1334");
        keeper.reset();
    }
}

TEST_F(DriveInfoForm, ADriveWithoutDiscAsksTheMainWindowToLookAgain)
{
    master.SetImage({});
    UseMaster(Page2A{}, 512);
    int resets = 0;
    Writer().ResetDriveState = [&] { ++resets; };
    TFormDriveInfo form(nullptr);
    // Firing the timer by hand replaces real waiting; one tick over the empty drive must give
    // exactly one reset.
    form.Timer->SetEnabled(true);
    form.Timer->Fire();
    EXPECT_EQ(resets, 1);
}
