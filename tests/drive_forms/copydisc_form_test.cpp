// The real-disc copy dialogs, driven headless: a disc in a test drive read and copied
// into a new virtual disc folder.
#include "forms/copydisc2_form.h"
#include "forms/copydisc_form.h"
#include "common/support/common_fixture.h"
#include "drive_form_fixture.h"
#include "forms/selecticon_form.h"
#include "platform/byteorder.h"
#include "recording/copydisc.h"
#include "recording/thrdcd.h"
#include "scsi/aspi2.h"
#include "virtual/format/header_file.h"
#include "virtual/format/image_disc.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

namespace {

using namespace drivetest;
using halverd::test::HostOf;

constexpr int kBlocks = 300;

class CopyDiscForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        MakeKeeper();
        std::filesystem::create_directories(HostOf("C:\\Discs"));
        // A track of a disc is at least two seconds (150 blocks) long.
        master.SetImage(halverd::test::PatternImage(kBlocks));
        // A name the user typed stays when the disc is read.
        CustomMode = true;
    }
    // Moves the clock on in the timer's steps until the dialog has a result.
    void TimerUntilResult(TFormCopyDisc& f, int steps)
    {
        for (int i = 0; i < steps && f.ModalResult() == vcl::mrNone; ++i) t.Advance(500);
    }
};

} // namespace

TEST_F(CopyDiscForm, OpenedForADriveItReadsTheDiscCopiesItAndCloses)
{
    RVDrive* source = ById(kMaster);
    const char letter = static_cast<char>(source->Letter());
    t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
        EXPECT_FALSE(f.ButtonStart->Enabled());
        f.EditDiscPath->SetText("C:\\Discs");
        f.EditDiscName->SetText("Copy1");
        f.EditDiscName->SetModified(true);
        TimerUntilResult(f, 20);
    });
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& f) {
        EXPECT_TRUE(f.ButtonExit->Visible());
        EXPECT_EQ(f.Label01->Caption(), "#641 1");
        EXPECT_EQ(f.Label02->Caption(), "#642 1");
        EXPECT_TRUE(t.Grab(&f, GrabPath("FormCopyDisc2")));
        f.ButtonExit->Click();
    });
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive(letter), vcl::mrOk);
    DiscInfo info;
    DiscError error;
    ASSERT_TRUE(ReadDiscInfo(HostOf("C:\\Discs\\Copy1"), info, error));
    EXPECT_EQ(info.Header.TrackCount, 1);
    EXPECT_EQ(info.Header.Tracks[0].Count, kBlocks);
    const std::string bytes = halverd::test::ReadFile(HostOf("C:\\Discs\\Copy1\\DISCINFO.QMR"));
    const auto image = halverd::test::PatternImage(kBlocks);
    ASSERT_EQ(bytes.size(), info.Header.Tracks[0].Offset + image.size());
    EXPECT_TRUE(bytes.substr(info.Header.Tracks[0].Offset) == std::string(image.begin(), image.end()));
}

TEST_F(CopyDiscForm, ALetterNoListedDriveHasShowsNothing)
{
    TFormCopyDisc form(nullptr);
    EXPECT_EQ(form.ExecuteForDrive('B'), vcl::mrNone);
    EXPECT_TRUE(t.ModalForms().empty());
}

TEST_F(CopyDiscForm, TheErrorChoicesGiveTheReadThreadsModes)
{
    TFormCopyDisc form(nullptr);
    ASSERT_TRUE(UseMirelTexts());
    TFormCopyDisc english(nullptr);
    struct Case { int error; int test; int mode; };
    for (Case c : {Case{0, 0, 1}, Case{1, 0, 4}, Case{1, 1, 8}, Case{2, 0, 68}, Case{2, 1, 72}}) {
        english.ComboBoxError->SetItemIndex(c.error);
        english.ComboBoxTest->SetItemIndex(c.test);
        EXPECT_EQ(english.ErrorMode(), c.mode) << c.error << " " << c.test;
    }
}

// Refused before anything is made: a name taken, and a place the disc rule keeps (a
// name of a disc's own file in the folder of a disc).
TEST_F(CopyDiscForm, ACopyIntoATakenNameIsRefused)
{
    std::filesystem::create_directories(HostOf("C:\\Discs\\Taken"));
    std::filesystem::create_directories(HostOf("C:\\Held"));
    ASSERT_TRUE(halverd::test::WriteFile(HostOf("C:\\held.iso"), std::string(20 * 2048, 'h')));
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(HostOf("C:\\Held"), HostOf("C:\\held.iso"), error));
    RVDrive* source = ById(kMaster);
    const struct {
        const char* folder;
        const char* name;
        const char* box;
        const char* unmade;
    } cases[] = {
        {"C:\\Discs", "Taken", "#653 Taken", "C:\\Discs\\Taken\\DISCINFO.QMR"},
        {"C:\\Held", "DISCDATA", "#1720 ", "C:\\Held\\DISCDATA"},
    };
    for (const auto& c : cases) {
        t.AnswerBox(vcl::IDOK);
        t.OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
            f.EditDiscPath->SetText(c.folder);
            f.EditDiscName->SetText(c.name);
            f.EditDiscName->SetModified(true);
            TimerUntilResult(f, 20);
        });
        const std::size_t before = t.Boxes().size();
        TFormCopyDisc form(nullptr);
        EXPECT_EQ(form.ExecuteForDrive(source->Letter()), vcl::mrAbort) << c.name;
        ASSERT_EQ(t.Boxes().size(), before + 1) << c.name;
        EXPECT_EQ(t.Boxes().back().text.rfind(c.box, 0), 0u) << c.name << ": " << t.Boxes().back().text;
        EXPECT_FALSE(std::filesystem::exists(HostOf(c.unmade))) << c.name;
    }
}

namespace {

// The copy dialog's own steps over a disc already read: the copy runs through the
// progress dialog as the options dialog starts it.
class CopyDiscReading : public CopyDiscForm {
protected:
    void SetUp() override
    {
        CopyDiscForm::SetUp();
        ASSERT_TRUE(UseManagerTestTexts());
    }
    // Reads of the test device fail at one block with the sense; the others give the
    // image.
    void FailBlock(std::uint32_t bad, std::uint32_t sense)
    {
        image = halverd::test::PatternImage(kBlocks);
        auto read = [this, bad, sense](platform::scsi::Request& r, platform::scsi::Result& res) {
            const std::uint32_t lba = platform::GetBe32(&r.cdb[2]);
            const std::uint32_t count = r.cdb[0] == 0x28 ? platform::GetBe16(&r.cdb[7]) : platform::GetBe32(&r.cdb[6]);
            if (bad >= lba && bad < lba + count) return sense;
            std::memcpy(r.data, image.data() + std::size_t(lba) * 2048, std::size_t(count) * 2048);
            res.transferred = count * 2048;
            return 0u;
        };
        master.SetHandler(0x28, read);
        master.SetHandler(0xA8, read);
    }
    bool Copy(TFormCopyDisc2& progress, const std::string& name, std::uint8_t errorMode = 1)
    {
        if (!progress.ExecuteRead(ById(kMaster))) return false;
        progress.Copier()->ErrorMode = errorMode;
        return progress.ExecuteCopy("C:\\Discs\\" + name);
    }
    std::vector<std::uint8_t> image;
};

QRgb Centre(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

} // namespace

// A failed read names what the sense says: a protected disc, a drive that lost the
// track, any other sense by its number, and a failure that is no read by its text.
TEST_F(CopyDiscReading, AFailedReadSaysWhatTheDriveReported)
{
    struct Case { std::uint32_t sense; const char* box; };
    for (const Case c : {Case{0x056F01, "#123 056F01"}, Case{0x030901, "#916 030901"}, Case{0x031100, "#917 031100"}}) {
        SCOPED_TRACE(c.box);
        FailBlock(200, c.sense);
        t.AnswerBox(vcl::IDOK);
        TFormCopyDisc2 progress;
        EXPECT_FALSE(Copy(progress, "Failed"));
        ASSERT_FALSE(t.Boxes().empty());
        EXPECT_EQ(t.Boxes().back().text, c.box);
        EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Discs\\Failed")));
    }
    // Any other way of failing gives the sense's own words, not its number.
    EXPECT_EQ(SenseErrorText(0x052400), AspiSenseDescription(0x052400));
    EXPECT_EQ(std::string(AspiSenseDescription(0x052400)).find("052400"), std::string::npos);
}

// A write that fails (a file system that fills up; here a file size limit) names the
// file that could not be written, and the copy leaves nothing behind.
TEST_F(CopyDiscReading, AFailedWriteNamesItsFile)
{
    FailBlock(kBlocks, 0);   // every block reads
    t.AnswerBox(vcl::IDOK);
    TFormCopyDisc2 progress;
    ASSERT_TRUE(progress.ExecuteRead(ById(kMaster)));
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 256 * 1024;   // less than the disc's 600 KiB
    auto* const signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = progress.ExecuteCopy("C:\\Discs\\Full");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    EXPECT_FALSE(copied);
    ASSERT_FALSE(t.Boxes().empty());
    EXPECT_EQ(t.Boxes().back().text, "#108 C:\\Discs\\Full\\DISCINFO.QMR");
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Discs\\Full")));
}

// Blocks read again one by one are counted where the time left is shown.
TEST_F(CopyDiscReading, BlocksReadAgainAreCounted)
{
    FailBlock(200, 0x031100);
    bool shown = false;
    t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& f) {
        shown = true;
        EXPECT_EQ(f.Label3->Caption().rfind("#637 ", 0), 0u) << f.Label3->Caption();
        EXPECT_GT(f.Copier()->Retries, 0);
        f.ButtonExit->Click();
    });
    TFormCopyDisc2 progress;
    EXPECT_TRUE(Copy(progress, "Filled", READ_ERROR_FILL));
    EXPECT_TRUE(shown);
}

// In custom mode a copied disc leaves the drive; otherwise it stays in.
TEST_F(CopyDiscReading, InCustomModeTheCopiedDiscIsEjected)
{
    std::vector<std::uint8_t> startStop;
    master.SetHandler(0x1B, [&](platform::scsi::Request& r, platform::scsi::Result&) {
        startStop.push_back(r.cdb[4] & 0x03);
        return 0u;
    });
    for (const bool custom : {true, false}) {
        SCOPED_TRACE(custom);
        CustomMode = custom;
        startStop.clear();
        t.OnModal<TFormCopyDisc2>([&](TFormCopyDisc2& f) { f.ButtonExit->Click(); });
        TFormCopyDisc2 progress;
        ASSERT_TRUE(Copy(progress, custom ? "Custom" : "Plain"));
        EXPECT_EQ(std::count(startStop.begin(), startStop.end(), 0x02), custom ? 1 : 0);
    }
}

// A data disc shows its own icon, read from the disc in the drive; without one it
// shows the data picture.
TEST_F(CopyDiscReading, ADataDiscShowsItsOwnIcon)
{
    const QRgb red = QColor(200, 0, 0).rgb();
    // Small enough for the first 4096 bytes the drive's view reads.
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(red);
    const std::vector<std::uint8_t> ico = IconFileBytes(QIcon(QPixmap::fromImage(square)));
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon);
        const std::string tree = roots.scratch() + (withIcon ? "/icon" : "/plain");
        ASSERT_TRUE(halverd::test::WriteFile(tree + "/README.TXT", "read me\n"));
        if (withIcon) {
            ASSERT_TRUE(halverd::test::WriteFile(tree + "/DISC.ICO", std::string(ico.begin(), ico.end())));
        }
        const std::string iso = tree + ".iso";
        ASSERT_EQ(std::system(("genisoimage -quiet -o '" + iso + "' '" + tree + "'").c_str()), 0);
        const std::string bytes = halverd::test::ReadFile(iso);
        master.SetImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        TFormCopyDisc2 progress;
        ASSERT_TRUE(progress.ExecuteRead(ById(kMaster)));
        ASSERT_FALSE(progress.Picture().isNull());
        EXPECT_EQ(Centre(progress.Picture()) == red, withIcon);
        EXPECT_FALSE(progress.Copier()->Icon.empty());
    }
}
