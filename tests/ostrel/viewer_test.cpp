// The block viewer against the adapter daemon's recorder: block 16 of an ISO image
// as the primary volume descriptor in Mode 1 cooked form, then raw with the sync and
// header the drive makes and the EDC and parity it computes, then with its
// sub-channel's P and Q decoded; saving writes the block as read and printing
// leaves no byte out.
#include "ostrel/formviewer.h"
#include "platform/vcl/core/printer.h"
#include "recorder_fixture.h"
#include "support/raw_sector_check.h"

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::RecorderWindowTest;

class BlockViewer : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        RecorderWindowTest::SetUp();
        image_ = Image("viewed");
        disc_ = discs_ + "/viewed";
        std::string out;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(disc_) + " " + Quote(image_), &out), 0) << out;
        Remount();
    }
    static std::string Line(TFormViewer& f, int i) { return f.Memo->Lines()[i]; }
    // Reads block 16 with the form's current settings.
    static void Read16(TFormViewer& f)
    {
        f.EditBlockAddress->SetText("16");
        f.ButtonReadClick(nullptr);
    }
    std::string image_;
};

TEST_F(BlockViewer, Block16IsTheVolumeDescriptorCookedRawAndWithItsSubChannel)
{
    std::filesystem::create_directories(HostOf("C:\\Out"));
    const std::string descriptor = ReadFile(image_).substr(16 * 2048, 2048);
    t_.OnModal<TFormViewer>([&](TFormViewer& f) {
        ASSERT_EQ(f.ComboBoxDrive->Text().find(recorder_->DisplayName) != std::string::npos, true);
        EXPECT_EQ(f.Caption(), "#1532") << "the window says what it is";
        EXPECT_EQ(f.ComboBoxMode->ItemIndex(), 1) << "Mode1";
        EXPECT_FALSE(f.CheckBoxWithSubChannel->Enabled());
        Read16(f);
        ASSERT_EQ(f.Memo->Lines().Count(), 128);
        EXPECT_EQ(Line(f, 0).substr(0, 27), "  000: 01 43 44 30 30 31 01") << Line(f, 0);
        EXPECT_NE(Line(f, 0).find(" - .CD001."), std::string::npos) << Line(f, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Block), 2048), descriptor);
        t_.AnswerFile("C:\\Out\\block16.bin");
        f.ButtonSaveClick(nullptr);

        f.CheckBoxRawMode->SetChecked(true);
        EXPECT_TRUE(f.CheckBoxWithSubChannel->Enabled());
        Read16(f);
        ASSERT_EQ(f.Memo->Lines().Count(), 147);
        // Sync, then the header: block 16 is 00:02:16 with the pre-gap, Mode 1.
        EXPECT_EQ(Line(f, 0).substr(0, 54), "  000: 00 FF FF FF FF FF FF FF FF FF FF 00 00 02 16 01") << Line(f, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Block) + 16, 2048), descriptor);
        // Bytes 2064 on are the block's real EDC and parity, not zeros.
        EXPECT_EQ(halverd::test::Mode1BlockFault(f.Block), "");
        f.ButtonPrintClick(nullptr);
        t_.AnswerFile("C:\\Out\\raw16.bin");
        f.ButtonSaveClick(nullptr);

        f.CheckBoxWithSubChannel->SetChecked(true);
        Read16(f);
        ASSERT_EQ(f.Memo->Lines().Count(), 155);
        // The sub-channel's 96 bytes in the last six dump lines, then P and Q; the
        // virtual recorder serves no sub-channel, so both are empty here.
        EXPECT_EQ(Line(f, 147).substr(0, 6), "  930:") << Line(f, 147);
        EXPECT_EQ(Line(f, 153), "Pch: 00 00 00 00 00 00 00 00 00 00 00 00");
        EXPECT_EQ(Line(f, 154), "Qch: 00 00 00 00 00 00 00 00 00 00 00 00");
        EXPECT_TRUE(t_.Grab(&f, GrabPath("FormViewer")));
        f.ButtonClose->Click();
    });
    TFormViewer form;
    form.Execute();

    const std::string saved = ReadFile(HostOf("C:\\Out\\block16.bin"));
    EXPECT_EQ(saved, descriptor) << "the block as read, 2048 bytes";
    const std::string raw = ReadFile(HostOf("C:\\Out\\raw16.bin"));
    ASSERT_EQ(raw.size(), 2352u) << "a raw block without sub-channel has no sub-channel bytes";
    EXPECT_EQ(raw.substr(16, 2048), descriptor);
    EXPECT_EQ(halverd::test::Mode1BlockFault(reinterpret_cast<const std::uint8_t*>(raw.data())), "");

    // The printout of the raw block: 74 lines of 32 bytes, the last holding 16.
    const std::string printed = ReadFile(vcl::Printer().SpoolPath());
    EXPECT_NE(printed.find("Block: 16"), std::string::npos) << printed.substr(0, 200);
    EXPECT_NE(printed.find("920: "), std::string::npos) << "the last 16 bytes are printed too";
}

TEST(BlockViewerSubChannel, PAndQAreTakenFromTheirBitsOfTheNinetySixBytes)
{
    // A pause flag and the Q position of block 16 of track 1 (00:00:16 into the
    // track, 00:02:16 on the disc), spread over the 96 bytes with R-W noise.
    const std::uint8_t p[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t q[12] = {0x41, 0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x00, 0x02, 0x16, 0x9C, 0x3E};
    std::uint8_t subcode[96];
    for (int k = 0; k < 96; ++k)
        subcode[k] = std::uint8_t((p[k / 8] >> (7 - k % 8) & 1) << 7 | (q[k / 8] >> (7 - k % 8) & 1) << 6 | (k * 7 & 0x3F));
    EXPECT_EQ(TFormViewer::SubChannel(subcode, 7), std::vector<std::uint8_t>(p, p + 12));
    EXPECT_EQ(TFormViewer::SubChannel(subcode, 6), std::vector<std::uint8_t>(q, q + 12));
}

TEST_F(BlockViewer, AFailedReadLeavesOnlyItsError)
{
    t_.OnModal<TFormViewer>([&](TFormViewer& f) {
        f.EditBlockAddress->SetText("400000");
        f.ButtonReadClick(nullptr);
        ASSERT_EQ(f.Memo->Lines().Count(), 1);
        EXPECT_EQ(Line(f, 0).rfind("#1192", 0), 0u) << Line(f, 0);
        EXPECT_EQ(f.ScrollBar->Position(), 360000) << "the bar stops at its end; the typed number is read";
        f.ButtonClose->Click();
    });
    TFormViewer form;
    form.Execute();
}

} // namespace
