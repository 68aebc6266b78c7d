// The disc information window and the disc analysis against the adapter daemon's
// recorder: what a two-session data disc, a blank disc, an audio disc and a bootable
// disc show; the analysis written into the program log and shown in its window,
// checked against READ TOC;
// the drawn disc's proportions.
#include "common/modes.h"
#include "common/rvlog2.h"
#include "ostrel/formdiscanal.h"
#include "ostrel/formdiscinfo.h"
#include "platform/byteorder.h"
#include "recorder_fixture.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeFormatterImage;
using halverd::test::MakeSoxAudio;
using halverd::test::ReadFile;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

// The tests put a made disc into the recorder, open the disc information window through the main
// window's menu and compare the captions it showed. The window is modal, so Open registers a
// handler that copies the captions, runs the test's own steps and presses OK; the menu click
// returns only after that. What is shown is checked against how the disc was made or against the
// recorder's own answers.
class DiscInfo : public RecorderWindowTest {
protected:
    void TearDown() override
    {
        // The analysis test turns this global on. It is switched off here so that it also goes off
        // when that test stops early.
        DevelopmentMode = false;
        RecorderWindowTest::TearDown();
    }
    // Session 1 ("one", ISO names) and session 2 ("Two", Joliet), both closed.
    void InsertTwoSessions()
    {
        InsertBlank("sessions");
        Record(MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "one"), Recorded::ClosedSession);
        // Asked for only after session 1 is on the disc, because the second image is built for the
        // block where its track will begin.
        const int second = NextTrackStart();
        Record(MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "Two", 90000, second, "joliet"),
               Recorded::ClosedSession);
    }
    // Copies of the captions, since the form is gone by the time Open returns.
    struct Shown {
        std::string state, sessions, tracks, mode, volume;
        bool cdText = false;
    };
    // The window as the main window's command opens it; what it showed.
    Shown Open(const std::string& grab = {}, std::function<void(TFormDiscInfo&)> more = nullptr)
    {
        Shown shown;
        t_.OnModal<TFormDiscInfo>([&](TFormDiscInfo& f) {
            shown = {f.LabelState->Caption(), f.LabelSessions->Caption(), f.LabelTracks->Caption(),
                     f.LabelMode->Caption(), f.EditVolumeName->Text(), f.ButtonCdText->Enabled()};
            if (!grab.empty()) {
                EXPECT_TRUE(t_.Grab(&f, GrabPath(grab)));
            }
            if (more) more(f);
            f.ButtonOk->Click();
        });
        main_->MenuDiscInformationClick(main_->MenuDiscInformation);
        const auto& forms = t_.ModalForms();
        // Without this check a window that did not open would only show up as empty captions.
        EXPECT_NE(std::find(forms.begin(), forms.end(), "TFormDiscInfo"), forms.end());
        return shown;
    }
};

TEST_F(DiscInfo, WhatTheDiscHoldsIsShown)
{
    InsertTwoSessions();
    const Shown two = Open("FormDiscInfo");
    EXPECT_EQ(two.state, "#1204") << "written, more can be added";
    EXPECT_EQ(two.sessions, "2");
    EXPECT_EQ(two.tracks, "2");
    EXPECT_EQ(two.mode, "#1216") << "Mode 1 data";
    EXPECT_EQ(two.volume, "Two") << "the last session's Joliet name";
    EXPECT_FALSE(two.cdText);

    InsertBlank("blank");
    const Shown blank = Open("FormDiscInfo-blank");
    EXPECT_EQ(blank.state, "#1207");
    EXPECT_EQ(blank.sessions, "0");
    EXPECT_EQ(blank.mode, "#1208 #160") << "a blank disc of the rewritable virtual recorder";
    EXPECT_EQ(blank.volume, "#152") << "the empty name";

    const std::string waves = HostOf("C:\\Temp\\Waves");
    std::filesystem::create_directories(waves);
    std::string wav;
    MakeSoxAudio(HostOf("C:\\Temp"), "tone", "3 sine 440", &wav);
    std::filesystem::copy_file(wav, waves + "/tone.wav");
    InsertMade("audio", "build audio " + Quote(waves) + " FOLDER");
    const Shown audio = Open();
    EXPECT_EQ(audio.mode, "#1211");
    EXPECT_EQ(audio.volume, "#152") << "an audio disc has no volume name";
    EXPECT_TRUE(audio.cdText);
    EXPECT_EQ(audio.state, "#1205");

    // A bootable image: its mode is followed by the boot note.
    const std::string boot = HostOf("C:\\Temp") + "/floppy.img";
    // 1474560 bytes are 2880 sectors of 512 bytes, the size of a 1.44 MB floppy, which El Torito
    // can boot by emulation.
    WriteFile(boot, std::string(1474560, '\xF6'));
    const std::string files = HostOf("C:\\Temp") + "/bootfiles";
    std::filesystem::create_directories(files);
    WriteFile(files + "/a.txt", "boot disc\n");
    const std::string iso = HostOf("C:\\Temp") + "/boot.iso";
    std::string out;
    ASSERT_EQ(Shell(std::string(MKIMAGE_PATH) + " --fs iso --volume BOOTED --boot " + Quote(boot) + " " + Quote(files) +
                        " " + Quote(iso), &out), 0) << out;
    // A second program confirms the boot record in the image, so if the note is missing from the
    // caption, the image is not to blame.
    ASSERT_EQ(Shell("xorriso -indev " + Quote(iso) + " -report_el_torito plain", &out), 0) << out;
    ASSERT_NE(out.find("El Torito"), std::string::npos) << out;
    InsertMade("boot", "image FOLDER " + Quote(iso));
    // These steps run before Open presses OK, so the modal result seen here is the one Escape set.
    const Shown booted = Open({}, [](TFormDiscInfo& f) {
        f.SendKey(vcl::VK_ESCAPE);
        EXPECT_EQ(f.ModalResult(), vcl::mrOk) << "Escape closes the box as its only button does";
    });
    EXPECT_EQ(booted.mode, "#1216#1221");
    EXPECT_EQ(booted.volume, "BOOTED");
}

// Another writer's Joliet tree names the volume as that writer meant, whatever its
// primary descriptor says.
TEST_F(DiscInfo, AnotherWritersJolietVolumeNameIsShown)
{
    InsertBlank("other");
    const std::string iso = halverd::test::MakeXorrisoJolietImage(HostOf("C:\\Temp"), "other",
                                                                  {{"Ein langer Name.txt", "x"}}, "Ferien am Meer");
    std::string bytes = ReadFile(iso);
    // The volume descriptors begin at sector 16. The image must reach past sectors 16 and 17
    // before the patch below writes at a fixed place.
    ASSERT_GT(bytes.size(), 18u * 2048);
    // The volume name of the primary descriptor is a field of 32 characters at byte 40 of sector
    // 16, padded with spaces. Seven letters and 25 spaces fill it exactly, so nothing behind it
    // moves and the two descriptors now disagree.
    bytes.replace(16 * 2048 + 40, 32, std::string("PRIMARY") + std::string(25, ' '));
    WriteFile(iso, bytes);
    Record(iso, Recorded::ClosedSession);
    EXPECT_EQ(Open().volume, "Ferien am Meer");
}

TEST_F(DiscInfo, TheAnalysisReportListsWhatTheTocHolds)
{
    InsertTwoSessions();
    const std::string logFile = HostOf("C:\\Temp") + "/analysis.log";
    RVLog2 log;
    ASSERT_TRUE(log.Open("C:\\Temp\\analysis.log"));
    RVLog2* programLog = TheLog;
    // The program log is pointed at a local object, so the old pointer must be back before this
    // function ends. The ASSERT in the handler below leaves only the handler, not the test, so the
    // line that restores it is still reached.
    TheLog = &log;
    DevelopmentMode = true;
    std::string shown, title;
    Open("", [&](TFormDiscInfo& f) {
        ASSERT_TRUE(f.Button2->isVisibleTo(&f));
        // The handler for the inner window is registered while the outer one is open; the click on
        // Button2 further down then runs it.
        t_.OnModal<TFormDiscAnaliysis>([&](TFormDiscAnaliysis& a) {
            EXPECT_EQ(a.ComboBoxDrive->Text(), recorder_->DisplayName);
            EXPECT_EQ(a.Caption(), "#1495");
            // The buttons speak the user's language, spelled right.
            EXPECT_EQ(a.ButtonAnaliysis->Caption(), "#1530");
            EXPECT_EQ(a.ButtonClose->Caption(), "#47");
            EXPECT_EQ(a.ButtonPrint->Caption(), "#1531");
            a.ButtonAnaliysis->Click();
            shown = a.Memo->Text();
            // The memo's text may have carriage returns. Without them the same "\n" endings can be
            // searched for in the window's text and in the log.
            shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
            title = a.Caption();
            EXPECT_TRUE(t_.Grab(&a, GrabPath("FormDiscAnaliysis")));
            a.ButtonClose->Click();
        });
        f.Button2->Click();
    });
    // The report has to be in the file before it is read back.
    log.Flush();
    TheLog = programLog;
    const std::string text = ReadFile(logFile);
    SCOPED_TRACE(text);

    // The recorder's own answers, read directly.
    recorder_->InvalidateCache();
    std::uint8_t toc[4096] = {};
    ASSERT_TRUE(recorder_->ReadToc(0, toc, false, sizeof toc));
    // The TOC begins with a length of two bytes, followed by the first and the last track number.
    // The loop below relies on there being exactly two tracks.
    const int firstTrack = toc[2], lastTrack = toc[3];
    ASSERT_EQ(lastTrack - firstTrack + 1, 2);
    EXPECT_NE(text.find("###############  Ostrel Disc analysis data  ###############\n"), std::string::npos);
    EXPECT_NE(text.find("NumberOfSessions   = 2\n"), std::string::npos);
    EXPECT_NE(text.find("NumberOfTracks     = 2\n"), std::string::npos);
    EXPECT_NE(text.find("FreeBlocks         = " + std::to_string(recorder_->GetFreeBlocks()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("VolumeName         = Two\n"), std::string::npos);
    // The window shows the report where the user asked for it.
    EXPECT_EQ(title, "#1497 " + recorder_->DisplayName);
    EXPECT_EQ(shown.rfind("###############  Ostrel Disc analysis data  ###############\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("NumberOfSessions   = 2\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("VolumeName         = Two\n"), std::string::npos) << shown;
    // One row of the track table per TOC entry: its session, its number, Mode 1 and
    // the start the TOC gives.
    for (int i = 0; i < 2; ++i) {
        // Entries of 8 bytes follow the 4-byte header, so the second starts at byte 12. Byte 2 of
        // an entry is the track number, and bytes 4 to 7 hold the start block, high byte first.
        // Each session has one track, so entry i belongs to session i + 1.
        const std::uint8_t* entry = toc + 4 + 8 * i;
        char row[80];
        std::snprintf(row, sizeof row, "%5d %7d %5d   DATA 1 %6d %7d", i, i + 1, entry[2], 0,
                      platform::GetBeI32(entry + 4));
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
}

TEST(DiscInfoGraph, TheUsedPartGrowsWithTheUsedSpace)
{
    // 6 of 650 MB is 0.92 percent and counts as 1. A QRect made from two points includes both
    // corners, so at 0 percent an ellipse of 38 by 16 is still drawn, from 73 to 110 across and 23
    // to 38 down.
    struct Case {
        int usedMB, totalMB, percent;
        QRect ellipse;   // in a 184 x 76 box
    } cases[] = {
        {0, 650, 0, QRect(QPoint(73, 23), QPoint(110, 38))},
        {6, 650, 1, QRect(QPoint(58, 19), QPoint(125, 44))},     // 1 % is drawn at 20 %
        {325, 650, 50, QRect(QPoint(33, 10), QPoint(150, 57))},
        {650, 650, 100, QRect(QPoint(0, 0), QPoint(184, 72))},   // full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedMB);
        const int percent = TFormDiscInfo::UsedPercent(c.usedMB, c.totalMB);
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(TFormDiscInfo::UsedEllipse(percent, 184, 76), c.ellipse);
    }
}

} // namespace
