// Mixed-mode and CD-Extra projects against the adapter daemon's virtual recorder:
// files and sox-made waves written track at once and session at once, the disc read
// back by READ TOC (starts, modes, sessions), its data by xorriso and its audio
// sample for sample; a CD-Extra's data session added to a disc that holds the audio
// session open or closed; the disc judgement, the write command, the blocks the
// project needs, the test write's refusals and the project file.
#include "forms/reportdialog.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/unitaudio.h"
#include "ostrel/unitmixed.h"
#include "recorder_fixture.h"

#include "common/pfile.h"
#include "common/settings.h"
#include "disc/cdtext.h"
#include "scsi/drivedisc.h"

#include <fstream>
#include <map>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::ReadFile;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

using halverd::test::Wave;

struct Track {
    int start, length, session;
    bool audio;
};

class MixedProject : public RecorderWindowTest {
protected:
    void Open(std::int32_t kind)
    {
        main_->SetProjectKind(kind);
        ASSERT_NE(UnitExtraMix, nullptr);
        ASSERT_EQ(UnitData, UnitExtraMix->Data());
        ASSERT_EQ(UnitAudio, UnitExtraMix->Audio());
        PreTestMode = 0;
        OnTheFlyMode = 1;
        RecordingPauseMode = 0;
        CloseDiscMode = 0;
        CloseSessionMode = 1;
        VerifyMode = 1;
        FileSystem = 19;
        std::strcpy(VolumeName, "HALVERDMIX");
        std::strcpy(AltVolumeName, "HALVERDMIX");
    }
    void AddWaves(const std::vector<Wave>& waves)
    {
        for (const Wave& w : waves)
            ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str())) << BoxTexts();
    }
    // A folder of files under C:\Src, added to the data half.
    void AddFolder(const std::string& folder)
    {
        File(folder + "\\a.txt", "mixed data\n");
        File(folder + "\\Sub\\big.bin", std::string(300000, 'b'));
        ASSERT_TRUE(Add("C:\\Src\\" + folder));
    }
    void ExpectFolder(const std::string& image, int sessionStart, const std::string& folder)
    {
        const std::string dir = image + ".out";
        std::filesystem::remove_all(dir);
        std::string out;
        ASSERT_EQ(Shell("xorriso -joliet on -load sbsector " + std::to_string(sessionStart) + " -indev " + Quote(image) +
                            " -osirrox on -extract / " + Quote(dir),
                        &out),
                  0)
            << out;
        for (const char* rel : {"\\a.txt", "\\Sub\\big.bin"}) {
            std::string onDisc = "/" + folder + rel;
            std::replace(onDisc.begin(), onDisc.end(), '\\', '/');
            EXPECT_TRUE(ReadFile(dir + onDisc) == ReadFile(HostOf("C:\\Src\\" + folder + rel))) << onDisc << "\n" << out;
        }
    }
    // The recorder's disc as the project sees it when it comes in.
    void Judge(int answer = vcl::IDOK)
    {
        Remount();
        main_->FreeBlocks = -1;
        main_->BlankDisc = recorder_->IsBlankDisc();
        t_.AnswerBox(answer);
        UnitExtraMix->NewDisc();
    }
    void InsertBlank(const std::string& name)
    {
        RecorderWindowTest::InsertBlank(name);
        Judge();
        ASSERT_TRUE(DiscAccepted);
    }
    // The write command as the user gives it; the write dialog's answer.
    bool Write()
    {
        bool success = false, shown = false;
        t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
            shown = true;
            f.ButtonOkClick(nullptr);
            success = f.Success;
            EXPECT_TRUE(f.ButtonOk->Enabled()) << f.LabelTitle->Caption() << " / " << f.LabelItem->Caption();
            f.ButtonOk->Click();
        });
        UnitExtraMix->UpdateMenus(true);
        EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
        main_->MenuWriteDisc->Click();
        EXPECT_TRUE(shown);
        return success;
    }
    std::vector<Track> Toc()
    {
        Remount();
        std::vector<Track> tracks;
        for (int n = 1; n <= recorder_->GetTrackCount(); ++n)
            tracks.push_back({recorder_->GetTrackStart(n), recorder_->GetTrackLength(n), recorder_->GetTrackSession(n),
                              recorder_->IsAudioTrack(n)});
        return tracks;
    }
    // The data track read into an image file, each block at its own address. A
    // session after audio tracks gets its volume descriptors copied to the image's
    // start as well, so that xorriso takes the image for a disc with sessions.
    std::string ReadData(const std::string& name, const Track& track)
    {
        recorder_->SetBlockMode(0x10, 2048);
        const std::string image = discs_ + "/" + name + ".iso";
        std::ofstream out(image, std::ios::binary);
        std::vector<char> buffer(24 * 2048);
        if (track.start >= 24) {
            EXPECT_TRUE(recorder_->Read(track.start, 24, 2048, buffer.data()));
            out.write(buffer.data(), std::streamsize(buffer.size()));
        }
        out.seekp(std::streamoff(track.start) * 2048);
        for (int at = track.start; at < track.start + track.length; at += 24) {
            const int n = std::min(24, track.start + track.length - at);
            EXPECT_TRUE(recorder_->Read(at, n, 2048, buffer.data())) << at;
            out.write(buffer.data(), std::streamsize(n) * 2048);
        }
        return image;
    }
    static int Blocks(const Wave& w) { return int(w.samples.size() / 2352); }
};

// Track at once a run-out and a pre-gap lie between tracks; at once only the pause.
struct LayoutCase {
    int writeType;
    int between;       // blocks between two audio tracks
    int sessionGap;    // from the end of the audio session to the data track's start
};

class MixedLayout : public MixedProject, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MixedLayout, AMixedModeDiscHoldsTheDataTrackThenTheAudioTracksInOneSession)
{
    const LayoutCase c = GetParam();
    Open(KIND_MIXED);
    const std::vector<Wave> waves = {MakeWave("first", "3.1 sine 440"), MakeWave("second", "2.3 pluck 330")};
    InsertBlank(c.writeType ? "MixSao" : "MixTao");
    AddFolder("Mix");
    AddWaves(waves);
    WriteType = c.writeType;
    UnitExtraMix->UpdateMenus(true);
    EXPECT_FALSE(main_->MenuEditCdText->Enabled());
    ASSERT_TRUE(Write()) << BoxTexts();

    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(recorder_->GetSessionCount(), 1);
    EXPECT_EQ(toc[0].start, 0);
    EXPECT_FALSE(toc[0].audio);
    EXPECT_EQ(recorder_->GetTrackBlockMode(1) & 0x30, 0x10) << "Mode 1";
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(toc[i].audio) << i;
        EXPECT_EQ(toc[i].session, 1) << i;
        EXPECT_TRUE(ReadAudio(toc[i].start, Blocks(waves[i - 1])) == waves[i - 1].samples) << "track " << i + 1;
    }
    EXPECT_GE(toc[1].start, toc[0].start + toc[0].length + 150) << "the pause after the data track";
    EXPECT_EQ(toc[2].start, toc[1].start + Blocks(waves[0]) + c.between);
    ExpectFolder(ReadData("mixed", toc[0]), 0, "Mix");
}

TEST_P(MixedLayout, ACdExtraDiscHoldsTheAudioSessionThenTheDataSession)
{
    const LayoutCase c = GetParam();
    Open(KIND_EXTRA);
    EXPECT_EQ(BlockMode, 0x21);
    const std::vector<Wave> waves = {MakeWave("one", "2.7 sine 550"), MakeWave("two", "1.9 sine 220")};
    InsertBlank(c.writeType ? "ExtraSao" : "ExtraTao");
    AddWaves(waves);
    AddFolder("Extra");
    WriteType = c.writeType;
    // Written at once, the audio session carries the tracks' CD-TEXT.
    UnitExtraMix->UpdateMenus(true);
    EXPECT_EQ(main_->MenuEditCdText->Enabled(), c.writeType != 0);
    if (c.writeType) {
        std::strcpy(UnitAudio->Items.AlbumTitleE, "Extra album");
        std::strcpy(UnitAudio->Items.AlbumArtistE, "Extra band");
        for (int i = 0; i < 2; ++i) {
            std::strcpy(UnitAudio->Items.Item(i)->TitleE, i ? "Closing" : "Opening");
            std::strcpy(UnitAudio->Items.Item(i)->ArtistE, "Extra band");
        }
    }
    ASSERT_TRUE(Write()) << BoxTexts();

    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_EQ(toc[0].start, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(toc[i].audio) << i;
        EXPECT_EQ(toc[i].session, 1) << i;
        EXPECT_TRUE(ReadAudio(toc[i].start, Blocks(waves[i])) == waves[i].samples) << "track " << i + 1;
    }
    EXPECT_EQ(toc[1].start, Blocks(waves[0]) + c.between);
    EXPECT_FALSE(toc[2].audio);
    EXPECT_EQ(toc[2].session, 2);
    EXPECT_EQ(recorder_->GetTrackBlockMode(3) & 0x30, 0x20) << "Mode 2";
    EXPECT_EQ(toc[2].start, toc[1].start + Blocks(waves[1]) + c.sessionGap);
    ExpectFolder(ReadData("extra", toc[2]), toc[2].start, "Extra");
    if (c.writeType) {
        RVDriveDisc disc(recorder_);
        CDTEXT back;
        ASSERT_TRUE(back.ReadFromDrive(&disc));
        EXPECT_EQ(back.AlbumTitleE.Str(), "Extra album");
        ASSERT_EQ(back.TrackCount(), 2);
        EXPECT_EQ(back.TracksE.Item(0)->Title.Str(), "Opening");
        EXPECT_EQ(back.TracksE.Item(1)->Title.Str(), "Closing");
    }
}

// A test pass writes nothing; the real pass after it lays the sessions out as
// without it.
TEST_F(MixedProject, ACdExtraDiscTestedFirstIsWrittenAsWithoutTheTest)
{
    Open(KIND_EXTRA);
    const Wave wave = MakeWave("tested", "1.6 sine 500");
    InsertBlank("Tested");
    AddWaves({wave});
    AddFolder("Tested");
    PreTestMode = 1;
    std::string prompt;
    t_.OnModal<TFormReport>([&](TFormReport& f) {   // write after the test
        prompt = f.LabelPrompt->Caption();
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(Write()) << BoxTexts();
    EXPECT_EQ(prompt, "#573");
    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_TRUE(ReadAudio(toc[0].start, Blocks(wave)) == wave.samples);
    EXPECT_EQ(toc[1].start, Blocks(wave) + 2 + 11250 + 150);
    ExpectFolder(ReadData("tested", toc[1]), toc[1].start, "Tested");
}

INSTANTIATE_TEST_SUITE_P(WriteTypes, MixedLayout,
                         ::testing::Values(LayoutCase{0, 152, 2 + 11250 + 150}, LayoutCase{1, 150, 11250 + 150}),
                         [](const auto& p) { return p.param.writeType ? "SessionAtOnce" : "TrackAtOnce"; });

// A disc that already holds the audio tracks takes only the data session: after an
// open audio session (closed first, when the user agrees) or a closed one.
struct HeldAudioCase {
    const char* name;
    int closeSession;   // how the audio project left its session
    const char* judged; // what the CD-Extra project says of the disc
    int answer;         // and the user's answer
    int writeType;      // how the data session is written
};

class HeldAudio : public MixedProject, public ::testing::WithParamInterface<HeldAudioCase> {};

TEST_P(HeldAudio, OnlyTheDataSessionIsAddedBehindTheAudioSession)
{
    const HeldAudioCase c = GetParam();
    const Wave wave = MakeWave("held", "2.2 sine 440");
    main_->SetProjectKind(KIND_AUDIO);
    PreTestMode = 0;
    OnTheFlyMode = 1;
    CloseDiscMode = 0;
    CloseSessionMode = c.closeSession;
    WriteType = 0;
    RecorderWindowTest::InsertBlank(c.name);
    main_->FreeBlocks = -1;
    main_->BlankDisc = true;
    t_.AnswerBox(vcl::IDOK);
    UnitAudio->NewDisc();
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(wave.win.c_str()));
    t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
        f.ButtonOkClick(nullptr);
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(UnitAudio->WriteDisc()) << BoxTexts();

    Open(KIND_EXTRA);
    WriteType = c.writeType;
    AddFolder("Held");
    const std::size_t boxes = t_.Boxes().size();
    Judge(c.answer);
    ASSERT_EQ(t_.Boxes().size(), boxes + 1);
    EXPECT_EQ(t_.Boxes().back().text, c.judged);
    ASSERT_TRUE(DiscAccepted);
    EXPECT_EQ(UnitExtraMix->AudioSessionOpen, c.closeSession == 0);
    EXPECT_EQ(UnitExtraMix->AudioSessionClosed, c.closeSession != 0);
    UnitExtraMix->UpdateMenus(true);
    EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
    ASSERT_TRUE(Write()) << BoxTexts();

    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_TRUE(toc[0].audio);
    EXPECT_TRUE(ReadAudio(toc[0].start, Blocks(wave)) == wave.samples);
    EXPECT_FALSE(toc[1].audio);
    EXPECT_EQ(toc[1].session, 2);
    EXPECT_EQ(toc[1].start, Blocks(wave) + 2 + 11250 + 150);
    ExpectFolder(ReadData("held", toc[1]), toc[1].start, "Held");
}

INSTANTIATE_TEST_SUITE_P(Sessions, HeldAudio,
                         ::testing::Values(HeldAudioCase{"Open", 0, "#748 1", vcl::IDYES, 0},
                                           HeldAudioCase{"OpenDataAtOnce", 0, "#748 1", vcl::IDYES, 1},
                                           HeldAudioCase{"Closed", 1, "#749", vcl::IDOK, 0},
                                           HeldAudioCase{"ClosedDataAtOnce", 1, "#749", vcl::IDOK, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MixedProject, AudioTracksAddedForADiscWithAClosedAudioSessionAreDroppedOnlyWhenTheUserAgrees)
{
    // The disc judged to hold a closed audio session, then a track added after all.
    Open(KIND_EXTRA);
    const Wave wave = MakeWave("late", "0.5 sine 300");
    AddFolder("Late");
    UnitExtraMix->AudioSessionClosed = true;
    DiscAccepted = true;
    AddWaves({wave});
    UnitExtraMix->UpdateMenus(true);
    EXPECT_FALSE(main_->MenuWriteDisc->Enabled());
    t_.AnswerBox(vcl::IDCANCEL);
    EXPECT_FALSE(UnitExtraMix->WriteDisc());
    EXPECT_EQ(t_.Boxes().back().text, "#1004");
    EXPECT_EQ(UnitAudio->Items.Count(), 1);
}

// Only a blank disc takes a mixed-mode project; a CD-Extra project also takes a
// disc that holds its audio session (above), and no disc with data or a closed disc.
TEST_F(MixedProject, TheDiscInTheRecorderIsJudgedForTheWholeProject)
{
    struct Case { const char* name; std::int32_t kind; int recorded; const char* text; bool accepted; };
    const int kBlank = -1;
    for (const Case& c : {Case{"BlankMix", KIND_MIXED, kBlank, "#747", true},
                          Case{"BlankExtra", KIND_EXTRA, kBlank, "#747", true},
                          Case{"DataMix", KIND_MIXED, int(halverd::test::Recorded::OpenSession), "#746", false},
                          Case{"DataExtra", KIND_EXTRA, int(halverd::test::Recorded::ClosedSession), "#750", false},
                          Case{"ClosedMix", KIND_MIXED, int(halverd::test::Recorded::ClosedDisc), "#750", false},
                          Case{"ClosedExtra", KIND_EXTRA, int(halverd::test::Recorded::ClosedDisc), "#750", false}}) {
        Open(c.kind);
        RecorderWindowTest::InsertBlank(c.name);
        if (c.recorded != kBlank)
            Record(Image(c.name), halverd::test::Recorded(c.recorded));
        DiscAccepted = false;
        Judge();
        EXPECT_EQ(t_.Boxes().back().text, c.text) << c.name;
        EXPECT_EQ(DiscAccepted, c.accepted) << c.name;
    }
}

// The write command needs data, and audio tracks unless the disc holds them.
TEST_F(MixedProject, TheWriteCommandWaitsForWhatTheDiscNeeds)
{
    const Wave wave = MakeWave("menu", "0.4 sine 300");
    for (std::int32_t kind : {KIND_MIXED, KIND_EXTRA}) {
        Open(kind);
        InsertBlank(kind == KIND_MIXED ? "MenuMix" : "MenuExtra");
        AddFolder("Menu");
        UnitExtraMix->UpdateMenus(true);
        EXPECT_FALSE(main_->MenuWriteDisc->Enabled()) << kind << ": data without audio";
        AddWaves({wave});
        UnitExtraMix->UpdateMenus(true);
        EXPECT_TRUE(main_->MenuWriteDisc->Enabled()) << kind;
        UnitData->Clear();
        UnitExtraMix->UpdateMenus(true);
        EXPECT_FALSE(main_->MenuWriteDisc->Enabled()) << kind << ": audio without data";
    }
    // A CD-Extra without audio tracks is written onto a disc holding its audio session.
    Open(KIND_EXTRA);
    AddFolder("Menu");
    DiscAccepted = true;
    UnitExtraMix->AudioSessionOpen = true;
    UnitExtraMix->UpdateMenus(true);
    EXPECT_TRUE(main_->MenuWriteDisc->Enabled());
}

TEST_F(MixedProject, TheTestWriteIsRefusedForWhatCannotBeWritten)
{
    struct Case { bool audio, data, closed; const char* text; };
    const Wave wave = MakeWave("pre", "0.3 sine 300");
    for (const Case& c : {Case{false, true, false, "#1314"}, Case{true, true, true, "#1315"},
                          Case{true, false, false, "#1316"}}) {
        Open(KIND_EXTRA);
        if (c.audio) AddWaves({wave});
        if (c.data) AddFolder("Pre");
        UnitExtraMix->AudioSessionClosed = c.closed;
        const std::size_t boxes = t_.Boxes().size();
        t_.AnswerBox(vcl::IDOK);
        EXPECT_FALSE(UnitExtraMix->PreTest()) << c.text;
        ASSERT_EQ(t_.Boxes().size(), boxes + 1) << c.text;
        EXPECT_EQ(t_.Boxes().back().text, c.text);
    }
}

TEST_F(MixedProject, RequiredBlocksCountBothHalvesAndTheLeadOut)
{
    struct Case { int writeType, closeDisc, expected; };
    Open(KIND_EXTRA);
    AITEM track;
    track.Kind = AITEM_WAVE_FILE;
    track.Length = 4500;
    UnitAudio->Items.AddItemCopy(track);
    for (const Case& c : {Case{0, 0, 4500 + 150 + 2 + 20 + 2 + 150 + 6750}, Case{1, 0, 4500 + 150 + 20 + 150 + 6750},
                          Case{2, 0, 4500 + 150 + 20 + 150}, Case{0, 1, 4500 + 150 + 2 + 20 + 2 + 150}}) {
        WriteType = c.writeType;
        CloseDiscMode = c.closeDisc;
        EXPECT_EQ(UnitExtraMix->RequiredBlocks(), c.expected) << c.writeType << "/" << c.closeDisc;
        EXPECT_EQ(main_->RequiredBlocks(), c.expected);
    }
    // A data item: its blocks, a block per folder, and its records in 64-byte entries.
    DITEM item;
    item.Blocks = 1000;
    item.Folders = 40;
    item.Files = 33;
    UnitData->Items.AddItemCopy(item);
    WriteType = 0;
    CloseDiscMode = 0;
    EXPECT_EQ(UnitExtraMix->RequiredBlocks(), 11574 + 1000 + 40 + 2 + 2);
}

TEST_F(MixedProject, AProjectFileKeepsBothHalvesAndRefusesAnotherKind)
{
    Open(KIND_MIXED);
    const Wave wave = MakeWave("kept", "1.2 sine 440");
    AddFolder("Kept");
    AddWaves({wave});
    std::strcpy(UnitAudio->Items.Item(0)->TitleE, "Kept title");
    WriteType = 1;
    std::strcpy(ProjectName, "Both");
    const std::string mix = "C:\\Projects\\both.qmp";
    std::filesystem::create_directories(HostOf("C:\\Projects"));
    ASSERT_TRUE(UnitExtraMix->SaveProject(mix.c_str()));
    EXPECT_FALSE(ProjectModified);
    PFILE file;
    ASSERT_TRUE(file.Open(mix.c_str()));
    char value[300];
    const std::map<std::string, std::string> keys = {{"ProjectMode", "Mix"},
                                                      {"DataItem0", "C:\\Src\\Kept"},
                                                      {"AudioItem0File", wave.win},
                                                      {"AudioItem0TitleEng", "Kept title"},
                                                      {"WriteType", "1"}};
    for (const auto& [key, expected] : keys) {
        ASSERT_TRUE(file.GetString(key.c_str(), value, "", sizeof value)) << key;
        EXPECT_EQ(std::string(value), expected) << key;
    }
    file.Close();

    Open(KIND_MIXED);
    WriteType = 0;
    EXPECT_EQ(UnitData->Items.Count(), 0);
    ASSERT_TRUE(UnitExtraMix->LoadProject(mix.c_str()));
    ASSERT_EQ(UnitData->Items.Count(), 1);
    EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, "C:\\Src\\Kept");
    ASSERT_EQ(UnitAudio->Items.Count(), 1);
    EXPECT_STREQ(UnitAudio->Items.Item(0)->Path, wave.win.c_str());
    EXPECT_EQ(UnitAudio->Items.Item(0)->Length, Blocks(wave));
    EXPECT_STREQ(UnitAudio->Items.Item(0)->TitleE, "Kept title");
    EXPECT_EQ(WriteType, 1);
    EXPECT_STREQ(ProjectName, "Both");

    // The same file is no CD-Extra project: neither half is touched.
    Open(KIND_EXTRA);
    AddFolder("Other");
    EXPECT_FALSE(UnitExtraMix->LoadProject(mix.c_str()));
    EXPECT_EQ(UnitData->Items.Count(), 1);
    EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, "C:\\Src\\Other");
}

} // namespace
