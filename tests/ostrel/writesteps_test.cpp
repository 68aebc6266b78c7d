// The write dialog's recorder-dependent steps and what surrounds a pass: where each
// recorder family's data track starts, the report after a test pass and the slower
// test after an underrun, the speed the recorder takes, the time gauge, a large data
// track reserved, and the disc ejected with its icon once written.
#include "common/keeper.h"
#include "common/modes.h"
#include "forms/reportdialog.h"
#include "ostrel/writesteps.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "writedisc_fixture.h"

#include <QImage>

#include <filesystem>
#include <string>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteDisc;
using halverd::test::WriteFile;

TEST(WriteSteps, EachRecorderFamilyPlacesTheDataTrackItsWay)
{
    struct Case {
        const char* name;
        int next, imageStart;
        bool test;
        int writeType, driveType;
        int address, preGap;
    } cases[] = {
        {"track at once, blank disc", -150, 0, false, 0, 0x3F01, 0, 0},
        {"track at once, 0x0501 writes 145 gap blocks", -150, 0, false, 0, 0x0501, -145, 145},
        {"0x0501, second session", 11400, 11550, false, 0, 0x0501, 11405, 145},
        {"0x0501 test pass", 11400, 11550, true, 0, 0x0501, 11405, 145},
        {"disc at once writes the gap itself", -150, 0, false, 2, 0x0501, -150, 150},
        {"test pass, disc at once", 300, 900, true, 2, 0x3F01, 300, 150},
    };
    for (const Case& c : cases) {
        const TrackPlacement at = PlaceDataTrack(c.next, c.imageStart, c.test, c.writeType, c.driveType);
        EXPECT_EQ(at.address, c.address) << c.name;
        EXPECT_EQ(at.preGap, c.preGap) << c.name;
        // The image's first block lands at the image start.
        if (!c.test) {
            EXPECT_EQ(at.address + at.preGap, c.imageStart) << c.name;
        }
    }
    EXPECT_EQ(PassWriteType(2, 0x0509, true), 0) << "the 0x0509 family tests track at once";
    EXPECT_EQ(PassWriteType(2, 0x0509, false), 2);
    EXPECT_EQ(PassWriteType(1, 0x3F01, true), 1);
    EXPECT_TRUE(TogglesTestWriteAfterTest(0x0601, true));
    EXPECT_FALSE(TogglesTestWriteAfterTest(0x0601, false));
    EXPECT_FALSE(TogglesTestWriteAfterTest(0x3F01, true));
    EXPECT_TRUE(ReservesDataTrack(true, 1000, 0));
    EXPECT_TRUE(ReservesDataTrack(false, 449000, 1000)) << "more than 449,999 blocks with the padding";
    EXPECT_FALSE(ReservesDataTrack(false, 449000, 999));
    EXPECT_TRUE(AsksTrackAtOnceOnDvd(true, false, 2, 2));
    EXPECT_FALSE(AsksTrackAtOnceOnDvd(true, true, 2, 2)) << "the virtual recorder";
    EXPECT_FALSE(AsksTrackAtOnceOnDvd(true, false, 0, 2)) << "already track at once";
    EXPECT_FALSE(AsksTrackAtOnceOnDvd(true, false, 1, 0x13)) << "not a data project";
    EXPECT_FALSE(AsksTrackAtOnceOnDvd(false, false, 2, 2));
}

// The test pass's report as each recording pause mode has it, and what follows each
// answer: the disc written, or left blank.
TEST_F(WriteDisc, TheTestPassIsReportedAndTheWriteFollowsTheAnswer)
{
    struct Case {
        const char* name;
        int pauseMode;
        int answer;   // vcl::mrOk, mrCancel, or mrNone: the report's bar runs full
        bool report, written;
    } cases[] = {
        {"AskYes", 0, vcl::mrOk, true, true},
        {"AskNo", 0, vcl::mrCancel, true, false},
        {"Countdown", 1, vcl::mrNone, true, true},
        {"GoOn", 2, vcl::mrOk, false, true},
    };
    File("T\\t.txt", "tested first\n");
    ASSERT_TRUE(Add("C:\\Src\\T"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertBlank(std::string("Tested") + c.name);
        PreTestMode = 1;
        VerifyMode = 0;   // the disc is read back below
        RecordingPauseMode = c.pauseMode;
        const std::size_t boxes = t_.Boxes().size();
        bool reported = false;
        if (c.report)
            t_.OnModal<TFormReport>([&](TFormReport& f) {
                reported = true;
                EXPECT_EQ(f.LabelTitle->Caption(), "#568");
                EXPECT_EQ(f.LabelNote->Caption(), "#608 " + std::to_string(WriteSpeedTimes)) << "virtual recorder, from the image";
                EXPECT_EQ(f.LabelPrompt->Caption(), c.pauseMode == 0 ? "#573" : "#574");
                EXPECT_TRUE(f.ImageQuestion->isVisible());
                EXPECT_EQ(f.ProgressBar->isVisible(), c.pauseMode == 1);
                recorder_->InvalidateCache();
                EXPECT_TRUE(recorder_->IsBlankDisc()) << "the test wrote nothing";
                EXPECT_TRUE(t_.Grab(&f, GrabPath("WriteTestReport-" + std::string(c.name))));
                AnswerReport(f, c.answer);
            });
        EXPECT_EQ(Write(), c.written);
        EXPECT_EQ(reported, c.report);
        EXPECT_EQ(t_.Boxes().size(), boxes) << BoxTexts();
        Remount();
        EXPECT_EQ(recorder_->IsBlankDisc(), !c.written);
        if (c.written)
            ExpectFiles(ReadBack(std::string("tested") + c.name), {{"T\\t.txt", "/T/t.txt"}});
    }
}

// An underrun in the test: a slower test while the recorder can write more slowly,
// else a note that ends the write.
TEST_F(WriteDisc, AnUnderrunInTheTestOffersASlowerTest)
{
    InsertBlank("Underrun");
    File("U\\u.txt", "u\n");
    ASSERT_TRUE(Add("C:\\Src\\U"));
    const int top = recorder_->GetWriteSpeed() / 176;
    ASSERT_GT(top, 1);
    TFormWriteDisc form;
    struct Case {
        int speed;
        bool yes, again;
        int note, speedAfter;
    } cases[] = {{top + 3, true, true, 610, top}, {top + 3, false, false, 610, top + 3}, {top, true, false, 612, top}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        WriteSpeedTimes = c.speed;
        t_.OnModal<TFormReport>([&](TFormReport& f) {
            EXPECT_EQ(f.LabelTitle->Caption(), "#568");
            EXPECT_EQ(f.LabelNote->Caption(), "#" + std::to_string(c.note) + " " + std::to_string(c.speed));
            EXPECT_EQ(f.ImageQuestion->isVisible(), c.note == 610);
            if (c.note == 610) {
                EXPECT_EQ(f.LabelPrompt->Caption(), "#575");
            }
            (c.yes ? f.ButtonOk : f.ButtonCancel)->Click();
        });
        EXPECT_EQ(form.SlowerAfterUnderrun(), c.again);
        EXPECT_EQ(WriteSpeedTimes, c.speedAfter);
    }
}

// A recorder that takes another speed than the one asked: the user is told the
// speed it writes at, and may stop.
TEST_F(WriteDisc, TheSpeedTheRecorderTakesIsConfirmed)
{
    InsertBlank("Speed");
    const int top = recorder_->GetWriteSpeed() / 176;
    TFormWriteDisc form;
    const std::size_t boxes = t_.Boxes().size();
    WriteSpeedTimes = top;
    EXPECT_TRUE(form.ConfirmWriteSpeed());
    EXPECT_EQ(t_.Boxes().size(), boxes) << "the speed asked is taken";

    WriteSpeedTimes = top + 4;
    t_.AnswerBox(vcl::IDOK);
    EXPECT_TRUE(form.ConfirmWriteSpeed());
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().text, "#1143 " + std::to_string(top));
    EXPECT_EQ(WriteSpeedTimes, top);

    WriteSpeedTimes = top + 4;
    t_.AnswerBox(vcl::IDCANCEL);
    EXPECT_FALSE(form.ConfirmWriteSpeed());
    EXPECT_EQ(form.Result, WRITE_DRIVE_REFUSED);
}

// The gauge of a recorder that reports no progress: the estimate's share of time gone,
// tempered by what the write reports, with the minutes left in custom mode.
TEST_F(WriteDisc, TheGaugeFollowsTheEstimate)
{
    InsertBlank("Gauge");
    TFormWriteDisc form;
    struct Case {
        bool custom;
        int reported;
        std::uint64_t elapsedMs;
        int bar;
        std::string gauge;
    } cases[] = {
        {false, -1, 300000, 50, "#157 50"},
        {true, -1, 300000, 50, "#1153 50 5.0"},
        {true, 70, 300000, 60, "#1153 60 5.0"},
        {false, -1, 660000, 100, "#135"},
    };
    const bool custom = CustomMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gauge);
        CustomMode = c.custom;
        form.EstimateStart = platform::WallClockSeconds();
        form.EstimateSeconds = 600;
        form.ReportedPercent = c.reported;
        form.ProgressBar->SetPosition(0);
        form.TimerGauge->SetEnabled(true);
        t_.Advance(c.elapsedMs);
        form.TimerGaugeTimer(nullptr);
        EXPECT_EQ(form.ProgressBar->Position(), c.bar);
        EXPECT_EQ(form.LabelGauge->Caption(), c.gauge);
        form.TimerGauge->SetEnabled(false);
    }
    CustomMode = custom;
}

// A data project written to the virtual recorder: the screen saver is held off while
// it runs, the disc is ejected afterwards, and the disc's folder gets the icon that
// the project's autorun.inf names, or else the project's first icon file, hidden.
TEST_F(WriteDisc, AWrittenDiscIsEjectedAndGetsItsIcon)
{
    const std::string status = UseInstalledStatusFile();
    std::filesystem::create_directories(HostOf("C:\\Src\\Pics"));
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(HostOf("C:\\Src\\Pics\\disc.ico")), "ICO"));
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(HostOf("C:\\Src\\first.ico")), "ICO"));
    File("autorun.inf", "[autorun]\r\nopen=setup.exe\r\nicon=Pics\\disc.ico,0\r\n");
    struct Case {
        const char* name;
        bool autorun;
        QRgb colour;
    } cases[] = {{"Named", true, qRgb(255, 0, 0)}, {"FirstIcon", false, qRgb(0, 0, 255)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertBlank(std::string("Icon") + c.name);
        ASSERT_TRUE(platform::WritePrivateProfileString("Drive0", "Path", ("C:\\Discs\\Icon" + std::string(c.name)).c_str(),
                                                        status.c_str()));
        UnitData->Clear();
        ASSERT_TRUE(Add("C:\\Src\\first.ico"));
        if (c.autorun) {
            ASSERT_TRUE(Add("C:\\Src\\autorun.inf"));
            ASSERT_TRUE(Add("C:\\Src\\Pics"));
        }
        SystemScreenSaverState() = ScreenSaverState{};
        bool saverOff = false;
        ASSERT_TRUE(Write([&](TFormWriteDisc& f) {
            if (f.LabelItem->Caption() != "#1133") return false;   // written, waiting for the verify
            saverOff = !SystemScreenSaverState().screenSaver && !SystemScreenSaverState().powerOff;
            return true;
        }));
        EXPECT_TRUE(saverOff) << "held off while writing";
        EXPECT_TRUE(SystemScreenSaverState().screenSaver) << "given back afterwards";
        recorder_->InvalidateCache();
        EXPECT_FALSE(recorder_->IsReady(0)) << "the written disc is ejected";

        const std::string icon = disc_ + "/DISCINFO.ICO";
        ASSERT_TRUE(std::filesystem::exists(icon));
        const std::string win = "C:\\Discs\\Icon" + std::string(c.name) + "\\DISCINFO.ICO";
        EXPECT_NE(platform::GetFileAttributes(win) & platform::FILE_ATTRIBUTE_HIDDEN, 0u);
        QImage saved;
        ASSERT_TRUE(saved.load(QString::fromStdString(icon), "ICO"));
        EXPECT_EQ(saved.pixel(16, 16), c.colour);
    }
}

// A data track on a disc of more than 450,000 blocks is written disc at once into a
// reserved track, after the user agrees.
TEST_F(WriteDisc, ALargeDiscsDataTrackIsReserved)
{
    InsertBlank("Large", 460000);
    File("L\\l.bin", std::string(200000, 'l'));
    ASSERT_TRUE(Add("C:\\Src\\L"));
    WriteType = 0;
    t_.AnswerBox(vcl::IDOK);   // written disc at once
    ASSERT_TRUE(Write()) << BoxTexts();
    EXPECT_EQ(t_.Boxes().back().text, "#912");
    EXPECT_EQ(WriteType, 2);
    std::string info;
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " info " + Quote(disc_), &info), 0) << info;
    const std::size_t at = info.find("Flags=");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_NE(std::stoul(info.substr(at + 6), nullptr, 0) & 0x80u, 0u) << "a reserved large track: " << info;
    ExpectFiles(ReadBack("large"), {{"L\\l.bin", "/L/l.bin"}});
}

} // namespace
