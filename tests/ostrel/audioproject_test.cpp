// The audio project against the adapter daemon's virtual recorder: waves made by sox
// written track at once and session at once, with and without the gaps between
// tracks, the tracks found by READ TOC where the layout puts them and read back
// sample for sample; waves whose headers lie refused; the project file's keys; the
// track limits; the gap dialog; CD-TEXT typed in English and Japanese read back.
#include "ostrel/formcdtextinput.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel/formdiscinfo.h"
#include "ostrel/formgapctrl.h"
#include "ostrel/formplaywave.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/unitaudio.h"
#include "recorder_fixture.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/pfile.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/vcl/clipbrd.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivedisc.h"
#include "support/test_roots.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <cdio/cdtext.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::ReadFile;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

using halverd::test::Wave;

// The write settings are globals that the window and the write share, so the fixture puts them at
// one starting point. WriteType is not among them: a test that writes a disc or counts its blocks
// sets it itself. The usual course of a test is InsertBlank, AddFileAtEnd, Write, then Toc and
// ReadAudio on the result.
class AudioProject : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already uses main_. A fatal failure in
        // here keeps gtest from running the test body, so the tests may use UnitAudio without a
        // null check of their own.
        RecorderWindowTest::SetUp();
        main_->SetProjectKind(KIND_AUDIO);
        ASSERT_NE(UnitAudio, nullptr);
        PreTestMode = 0;
        OnTheFlyMode = 1;
        RecordingPauseMode = 0;
        CloseDiscMode = 0;
        CloseSessionMode = 1;
    }
    // A new blank disc, taken by the project.
    void InsertBlank(const std::string& name)
    {
        // This method hides the base's method of the same name; without the qualifier the call
        // would come back here without end.
        RecorderWindowTest::InsertBlank(name);
        // The window's view of the disc is set by hand and NewDisc is called directly, so taking
        // the disc does not wait for the maintenance timer.
        main_->FreeBlocks = -1;
        main_->BlankDisc = true;
        // Answers are queued before the call that opens the box, since the box is modal and the
        // call does not return until it is answered.
        t_.AnswerBox(vcl::IDOK);   // a new audio disc
        UnitAudio->NewDisc();
        ASSERT_TRUE(DiscAccepted);
    }
    // Runs the write dialog from inside WriteDisc: the handler registered here is called when the
    // dialog opens, does the write and closes it. A project refused before the dialog opens never
    // runs the handler, so success stays false and must still agree with WriteDisc's own result.
    // The method returns a value, so it uses EXPECT; gtest's ASSERT needs a void function.
    bool Write()
    {
        bool success = false;
        t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
            // The first press is a direct call that returns with the write finished, which is why
            // Success can be read on the next line. The second press, through the button, closes
            // the dialog and must come last.
            f.ButtonOkClick(nullptr);
            success = f.Success;
            // The labels go into the failure message because they show at which step and item the
            // dialog stopped.
            EXPECT_TRUE(f.isEnabled() && f.ButtonOk->Enabled()) << f.LabelTitle->Caption() << " / " << f.LabelItem->Caption();
            f.ButtonOk->Click();
        });
        const bool result = UnitAudio->WriteDisc();
        EXPECT_EQ(result, success);
        return result;
    }
    // The recorder's tracks as READ TOC gives them: start and length.
    std::vector<std::pair<int, int>> Toc()
    {
        // The disc is mounted again first, so that the table is read after the write is complete.
        // Track numbers start at 1 and the vector at 0: entry i is track i + 1.
        Remount();
        std::vector<std::pair<int, int>> tracks;
        for (int n = 1; n <= recorder_->GetTrackCount(); ++n)
            tracks.emplace_back(recorder_->GetTrackStart(n), recorder_->GetTrackLength(n));
        return tracks;
    }
    // A block of CD audio is 2352 bytes. The division drops a remainder, so the samples must
    // already be filled up to whole blocks: 2.5 s is 441000 bytes, or 187.5 blocks, which unfilled
    // would give 187 where the project counts 188.
    static int Blocks(const Wave& w) { return int(w.samples.size() / 2352); }
};

// How the tracks follow each other: a run-out and a pre-gap between tracks written
// one at a time, the pause of the layout between tracks written in one session.
struct LayoutCase {
    // 0 is track at once and 1 is session at once, as the names made for the test cases show.
    int writeType;
    // Blocks from the end of one track's sound to the start of the next. Track at once has 2
    // run-out blocks and a pre-gap of 150, so 152; session at once has the 150 alone.
    int between;
};

class AudioLayout : public AudioProject, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AudioLayout, WavesAreWrittenWhereTheLayoutPutsThemAndReadBackSampleForSample)
{
    const LayoutCase c = GetParam();
    // 6.2 s is exactly 465 blocks, but 2.5 s is 187.5 and 4.7 s is 352.5. With a part-filled track
    // in the middle, the start of track 3 shows whether its filled-up block was counted.
    const std::vector<Wave> waves = {MakeWave("long", "6.2 sine 440"), MakeWave("short", "2.5 sine 660"),
                                     MakeWave("middle", "4.7 pluck 330")};
    InsertBlank(c.writeType ? "Sao" : "Tao");
    for (const Wave& w : waves)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str())) << BoxTexts();
    // The short wave's 2.5 s end inside a block; the rest of that block is silence.
    EXPECT_EQ(UnitAudio->Items.Item(1)->Length, 188);
    WriteType = c.writeType;
    ASSERT_TRUE(Write()) << BoxTexts();

    const auto toc = Toc();
    ASSERT_EQ(toc.size(), waves.size());
    int expected = 0;
    // Each start is the sum of all that came before. Track at once gives 0, then 465 + 152 = 617,
    // then 617 + 188 + 152 = 957; session at once gives 0, 615 and 953. One wrong length therefore
    // moves all the later tracks.
    for (std::size_t i = 0; i < waves.size(); ++i) {
        EXPECT_EQ(toc[i].first, expected) << "track " << i + 1;
        EXPECT_TRUE(ReadAudio(toc[i].first, Blocks(waves[i])) == waves[i].samples) << "track " << i + 1;
        expected += Blocks(waves[i]) + c.between;
    }
    // The fixture sets CloseSessionMode to 1 and CloseDiscMode to 0; a closed disc or a closed
    // last session both satisfy the check, and a session left open fails it.
    EXPECT_TRUE(recorder_->IsDiscClosed() || recorder_->IsClosedLastSession());
}

INSTANTIATE_TEST_SUITE_P(WriteTypes, AudioLayout,
                         ::testing::Values(LayoutCase{0, 152}, LayoutCase{1, 150}),
                         [](const auto& p) { return p.param.writeType ? "SessionAtOnce" : "TrackAtOnce"; });

// A wave file the project cannot take (one channel, 8 bits, 48 kHz) is refused with
// the shipped text saying what it must be, not that it is no wave file.
TEST_F(AudioProject, AWaveOfAnotherFormatIsRefusedSayingWhatItMustBe)
{
    // Elsewhere in these tests a text appears as its number, such as "#1249". This test judges the
    // wording itself, so it needs the real language file, whose host path must first be turned
    // into a Windows path.
    ResetLanguage();
    std::string lang;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/ostrel.SOE", lang));
    ASSERT_NE(LoadLangFile(lang.c_str()), nullptr);
    std::filesystem::create_directories(HostOf("C:\\Src"));
    // Each file differs in one property from the 44100 Hz, two channels and 16 bits that a project
    // takes, so a refusal can be put down to that property alone.
    const struct { const char* name; const char* format; } cases[] = {
        {"mono", "-r 44100 -c 1 -b 16"}, {"eight", "-r 44100 -c 2 -b 8"}, {"rate", "-r 48000 -c 2 -b 16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string win = std::string("C:\\Src\\") + c.name + ".wav";
        // Starting at -1 makes a sox run that never reports an exit code fail the check below.
        int code = -1;
        halverd::test::RunCapture(std::string("sox -D -n ") + c.format + " '" + HostOf(win) + "' synth 1 sine 440 2>&1",
                                  &code);
        ASSERT_EQ(code, 0);
        // The count is taken before the call so that the check afterwards proves exactly one box
        // for this file, not one left from an earlier round.
        const std::size_t boxes = t_.Boxes().size();
        t_.AnswerBox(vcl::IDOK);
        EXPECT_FALSE(UnitAudio->AddFileAtEnd(win.c_str()));
        ASSERT_EQ(t_.Boxes().size(), boxes + 1);
        const std::string text = t_.Boxes().back().text;
        // The message must name the file and state the needed format. The middle check rules out
        // the general text, which would hide from the user that converting the file would help.
        EXPECT_NE(text.find(win), std::string::npos) << text;
        EXPECT_EQ(text.find("is not a wave file"), std::string::npos) << text;
        EXPECT_NE(text.find("16-bit stereo"), std::string::npos) << text;
    }
    EXPECT_EQ(UnitAudio->Items.Count(), 0);
}

// A header may not promise more samples than the file holds; chunks after the
// samples are not sound.
TEST_F(AudioProject, AWaveWhoseHeaderLiesIsRefusedAndNoneIsReadPastItsSamples)
{
    const Wave good = MakeWave("good", "1.01 sine 500");
    const std::string bytes = ReadFile(HostOf(good.win));
    // The offsets used below hold only for a plain header: 12 bytes of RIFF, then a 24-byte format
    // chunk, which puts the "data" mark at 36 and its size at 40. A longer header stops the test
    // here instead of having the wrong bytes changed.
    ASSERT_EQ(bytes.substr(36, 4), "data");
    struct Lie { const char* name; int offset; int add; };
    // The first lie adds 7056 bytes, three blocks, to the size of the samples; the second adds
    // 4096 to the RIFF size at offset 4. The file itself does not grow, so both headers promise
    // bytes that are not there.
    for (const Lie& lie : {Lie{"data", 40, 2352 * 3}, Lie{"riff", 4, 4096}}) {
        std::string lying = bytes;
        std::uint32_t value = 0;
        // The size is copied out and back with memcpy because its place in the string need not be
        // aligned for a 32-bit access. The sum works in the host's byte order, which has to be
        // little-endian like the file's.
        std::memcpy(&value, lying.data() + lie.offset, 4);
        value += std::uint32_t(lie.add);
        std::memcpy(lying.data() + lie.offset, &value, 4);
        const std::string win = std::string("C:\\Src\\lie-") + lie.name + ".wav";
        WriteFile(HostOf(win), lying);
        const std::size_t boxes = t_.Boxes().size();
        t_.AnswerBox(vcl::IDOK);
        EXPECT_FALSE(UnitAudio->AddFileAtEnd(win.c_str())) << lie.name;
        ASSERT_EQ(t_.Boxes().size(), boxes + 1) << lie.name;
        EXPECT_EQ(t_.Boxes().back().text, "#1249 " + win) << lie.name;
        EXPECT_EQ(UnitAudio->Items.Count(), 0) << lie.name;
    }

    // The same samples with a chunk of text after them: taken, the text left out.
    std::string trailing = bytes + "LIST" + std::string("\x10\0\0\0", 4) + std::string(16, 'T');
    // The RIFF size leaves out its own mark and size field, hence the 8. It is brought up to date
    // for the 24 added bytes, so this header is truthful and the file may not be refused for it.
    std::uint32_t riff = std::uint32_t(trailing.size() - 8);
    std::memcpy(trailing.data() + 4, &riff, 4);
    WriteFile(HostOf("C:\\Src\\trailing.wav"), trailing);
    ASSERT_TRUE(UnitAudio->AddFileAtEnd("C:\\Src\\trailing.wav"));
    EXPECT_EQ(UnitAudio->Items.Item(0)->Length, Blocks(good));
    InsertBlank("Trailing");
    WriteType = 0;
    ASSERT_TRUE(Write()) << BoxTexts();
    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 1u);
    // 1.01 s is 75.75 blocks, so 24 more bytes would fit into the last block and the length would
    // be 76 either way. The comparison of the samples is what shows that the text was left out and
    // silence written in its place.
    EXPECT_TRUE(ReadAudio(toc[0].first, Blocks(good)) == good.samples);
}

TEST_F(AudioProject, NinetyNineTracksAreTheMostAProjectHolds)
{
    const Wave w = MakeWave("tiny", "0.2 sine 300");
    // One file may be added again and again; each addition makes a track of its own. No answer is
    // queued for these calls, because a box is expected only for the hundredth.
    for (int i = 0; i < TUnitAudio::kMaxItems; ++i)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str())) << i;
    EXPECT_EQ(main_->ListViewTracks->Items().Count(), 99);
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    EXPECT_EQ(t_.Boxes().back().text, "#1248");
    EXPECT_EQ(UnitAudio->Items.Count(), 99);
}

// A disc that already holds a track numbers the project's tracks after it; a
// project that would pass track 99 is refused before anything is written.
TEST_F(AudioProject, TracksThatWouldPassNumberNinetyNineAreRefusedBeforeWriting)
{
    const Wave w = MakeWave("one", "1 sine 300");
    InsertBlank("Numbered");
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    // Track at once with the session left open is what lets the same disc be offered to the
    // project again below.
    WriteType = 0;
    CloseSessionMode = 0;
    ASSERT_TRUE(Write()) << BoxTexts();
    ASSERT_EQ(Toc().size(), 1u);

    // The open disc takes more tracks once the user agrees.
    main_->BlankDisc = false;
    // The window is told that the disc is no longer blank, and acceptance is cleared, so that the
    // check after NewDisc sees a new decision and not the one made for the blank disc.
    main_->FreeBlocks = -1;
    DiscAccepted = false;
    t_.AnswerBox(vcl::IDYES);
    UnitAudio->NewDisc();
    ASSERT_TRUE(DiscAccepted) << BoxTexts();
    // The number after the text's own is 1, matching the one track the disc holds.
    EXPECT_EQ(t_.Boxes().back().text, "#736 1");
    // The loop starts at 1 because the wave already written is still in the project: 98 more make
    // 99, which the project itself allows.
    for (int i = 1; i < TUnitAudio::kMaxItems; ++i)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    ASSERT_EQ(UnitAudio->Items.Count(), 99);
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(Write());
    // 99 tracks numbered from 2 would end at 100. The limit therefore depends on project and disc
    // together and shows up at the write, not when the files are added.
    EXPECT_NE(BoxTexts().find("#1238 99 2"), std::string::npos) << BoxTexts();
    EXPECT_EQ(Toc().size(), 1u);
}

TEST_F(AudioProject, TheProjectFileKeepsTheTracksTheirTextsAndGaps)
{
    const Wave a = MakeWave("a", "1 sine 440"), b = MakeWave("b", "2 sine 550");
    // A raw file has no header, so all of its bytes count as sound: ten blocks and 100 bytes over
    // must come back as a length of 11, rounded up.
    WriteFile(HostOf("C:\\Src\\c.raw"), std::string(2352 * 10 + 100, '\x01'));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(a.win.c_str()));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(b.win.c_str()));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd("C:\\Src\\c.raw"));
    AITEMS& items = UnitAudio->Items;
    std::strcpy(items.AlbumTitleE, "Album");
    std::strcpy(items.AlbumArtistJ, "演奏者");
    std::strcpy(items.Item(1)->TitleE, "Second");
    std::strcpy(items.Item(1)->TitleJ, "二曲目");
    items.Item(0)->NoTrackGap = 1;
    WriteType = 1;
    ASSERT_TRUE(UnitAudio->SaveProject("C:\\Src\\audio.qmp"));

    // The project is set up anew and WriteType changed before loading, so that the values checked
    // below can only come from the file. The items are also fetched again instead of using the
    // reference taken before this call.
    main_->SetProjectKind(KIND_AUDIO);
    WriteType = 0;
    ASSERT_TRUE(UnitAudio->LoadProject("C:\\Src\\audio.qmp"));
    AITEMS& back = UnitAudio->Items;
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(WriteType, 1);
    EXPECT_STREQ(back.AlbumTitleE, "Album");
    EXPECT_STREQ(back.AlbumArtistJ, "演奏者");
    EXPECT_STREQ(back.Item(1)->TitleE, "Second");
    EXPECT_STREQ(back.Item(1)->TitleJ, "二曲目");
    EXPECT_EQ(back.Item(0)->Kind, AITEM_WAVE_FILE);
    EXPECT_EQ(back.Item(2)->Kind, AITEM_RAW_FILE);
    EXPECT_EQ(back.Item(2)->Length, 11);
    EXPECT_EQ(back.Item(1)->Length, Blocks(b));
    EXPECT_STREQ(back.Item(1)->Path, b.win.c_str());
    EXPECT_TRUE(back.Item(0)->NoTrackGap);
    EXPECT_FALSE(back.Item(2)->NoTrackGap);
    EXPECT_EQ(main_->ListViewTracks->Items().Item(1)->SubItems()[3], "#1429");
    EXPECT_EQ(main_->ListViewTracks->Items().Item(2)->SubItems()[3], "#1430");
}

TEST_F(AudioProject, TheItemListEndsAtAnUnknownTypeOrAfterNinetyNine)
{
    const Wave w = MakeWave("w", "0.5 sine 440");
    // lowerAt is the item whose type is written in lower case; -1 matches no item and leaves the
    // whole list valid.
    struct Case { int items; int lowerAt; int loaded; };
    // Of 120 good items the first 99 are kept. In the list of five, item 3 says "wavefile", which
    // is unknown because the case of letters counts: items 0 to 2 are loaded and item 4 is not
    // reached, though it is good.
    for (const Case c : {Case{120, -1, 99}, Case{5, 3, 3}}) {
        std::string text = "[CONFIG]\r\nProjectMode=Audio\r\n";
        for (int n = 0; n < c.items; ++n)
            text += "AudioItem" + std::to_string(n) + "Type=" + (n == c.lowerAt ? "wavefile" : "WaveFile") +
                    "\r\nAudioItem" + std::to_string(n) + "File=" + w.win + "\r\n";
        WriteFile(HostOf("C:\\Src\\many.qmp"), text);
        // A list cut short is still a successful load. The second round also shows that loading
        // replaces the items: 3 remain, not 99 and 3.
        ASSERT_TRUE(UnitAudio->LoadProject("C:\\Src\\many.qmp"));
        EXPECT_EQ(UnitAudio->Items.Count(), c.loaded) << c.items;
    }
    // A project of another kind is not taken.
    WriteFile(HostOf("C:\\Src\\data.qmp"), "[CONFIG]\r\nProjectMode=Data\r\n");
    EXPECT_FALSE(UnitAudio->LoadProject("C:\\Src\\data.qmp"));
}

TEST_F(AudioProject, TheBlocksAProjectNeedsFollowTheWriteType)
{
    // The item names no file, so the sum has to come from its stored length without opening
    // anything.
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    item.Length = 1000;
    UnitAudio->Items.AddItemCopy(item);
    struct Case { int writeType; int closeDisc; int blocks; };
    // The 2 blocks belong to write type 0 and are counted whether or not the disc is closed. The
    // 6750 is added for types 0 and 1 while CloseDiscMode is 0, and drops out for type 2 or when
    // the disc is closed: 7752, 1000, 7750 and 1002 blocks.
    for (const Case c : {Case{0, 0, 1000 + 2 + 6750}, Case{2, 0, 1000}, Case{1, 0, 1000 + 6750}, Case{0, 1, 1002}}) {
        WriteType = c.writeType;
        CloseDiscMode = c.closeDisc;
        EXPECT_EQ(UnitAudio->RequiredBlocks(), c.blocks) << c.writeType << " " << c.closeDisc;
    }
}

// The gap dialog from the Edit menu: the buttons for the selected tracks only with
// a selection, OK only after a choice, Cancel keeping every flag.
TEST_F(AudioProject, TheGapDialogSetsTheGapAfterTheSelectedTracksOrAfterEveryTrack)
{
    const Wave w = MakeWave("g", "0.5 sine 440");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    TListView* list = main_->ListViewTracks;
    // One digit for each track in list order, 1 where the gap after it is left out.
    const auto flags = [] {
        std::string text;
        for (int i = 0; i < UnitAudio->Items.Count(); ++i)
            text += UnitAudio->Items.Item(i)->NoTrackGap ? '1' : '0';
        return text;
    };
    // Each row is set, not just the wanted ones, so a call also clears what was selected before.
    const auto select = [list](std::set<int> rows) {
        for (int i = 0; i < list->Items().Count(); ++i)
            list->Items().Item(i)->SetSelected(rows.count(i) > 0);
    };
    main_->UpdateControls(true);
    ASSERT_TRUE(main_->MenuEditGapCtrl->Enabled());

    select({});
    t_.OnModal<TFormGapCtrl>([](TFormGapCtrl& f) {
        EXPECT_FALSE(f.RadioButton1->Enabled());
        EXPECT_FALSE(f.RadioButton2->Enabled());
        EXPECT_TRUE(f.RadioButton3->Enabled());
        EXPECT_FALSE(f.ButtonOk->Enabled());
        // No choice is made when the dialog opens, so this click is what enables OK. It acts on
        // all the tracks, which is why the flags become 11111 although nothing is selected.
        f.RadioButton4->Click();
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOk->Click();
    });
    // Cleared here so that the check after the dialog proves that the dialog marked the project as
    // changed; adding the files could have done so already.
    ProjectModified = false;
    main_->MenuEditGapCtrl->Click();
    EXPECT_EQ(flags(), "11111");
    EXPECT_TRUE(ProjectModified);

    // The first choice gives the gap back to the selected tracks alone: from 11111, rows 1 and 3
    // are cleared and 10101 is left.
    select({1, 3});
    t_.OnModal<TFormGapCtrl>([](TFormGapCtrl& f) {
        EXPECT_TRUE(f.RadioButton1->Enabled());
        f.RadioButton1->Click();
        f.ButtonOk->Click();
    });
    main_->MenuEditGapCtrl->Click();
    EXPECT_EQ(flags(), "10101");

    // The third choice acts on the whole list, so a Cancel that let it through would show as a
    // change in the flags, which must stay 10101.
    t_.OnModal<TFormGapCtrl>([](TFormGapCtrl& f) {
        f.RadioButton3->Click();
        f.ButtonCancel->Click();
    });
    main_->MenuEditGapCtrl->Click();
    EXPECT_EQ(flags(), "10101");

    // The list shows the gaps of a layout written in one session; the last track has none.
    WriteType = 1;
    // WriteType is set directly, not through the window, so the list has to be rebuilt by hand
    // before its texts are read.
    UnitAudio->UpdateTrackList();
    std::string shown;
    for (int i = 0; i < list->Items().Count(); ++i)
        shown += list->Items().Item(i)->SubItems()[4] + " ";
    // The flags 10101 appear as #1462 for a missing gap and #1461 for one that is kept. The last
    // row shows #152 despite its flag, since no track follows it.
    EXPECT_EQ(shown, "#1462 #1461 #1462 #1461 #152 ");
}

// Without the gap after a track, the next one starts where it ends; the pauses of
// the project stay as they were.
TEST_F(AudioProject, ATrackWithoutTheGapIsFollowedAtOnceByTheNext)
{
    const std::vector<Wave> waves = {MakeWave("first", "3.3 sine 440"), MakeWave("second", "2.2 sine 550"),
                                     MakeWave("third", "1.7 sine 660")};
    InsertBlank("Gapless");
    for (const Wave& w : waves)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    // The flag sits on the track before the missing gap. It is set on the first track only, so the
    // normal gap before the third serves as the comparison.
    UnitAudio->Items.Item(0)->NoTrackGap = 1;
    WriteType = 1;
    ASSERT_TRUE(Write()) << BoxTexts();
    // The pause is left out of the written layout only; the item still holds 150, so giving the
    // gap back later needs no value to be restored.
    EXPECT_EQ(UnitAudio->Items.Item(1)->Pause, 150);

    const auto toc = Toc();
    ASSERT_EQ(toc.size(), 3u);
    // 3.3 s fills 248 blocks and 2.2 s fills 165. Track 2 starts at 248 with nothing between,
    // track 3 at 248 + 165 + 150 = 563.
    const int starts[] = {0, Blocks(waves[0]), Blocks(waves[0]) + Blocks(waves[1]) + 150};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(toc[std::size_t(i)].first, starts[i]) << "track " << i + 1;
        EXPECT_TRUE(ReadAudio(starts[i], Blocks(waves[std::size_t(i)])) == waves[std::size_t(i)].samples)
            << "track " << i + 1;
    }
}

// A written disc leaves the recorder, except in custom mode an audio disc written at
// once and left open for more.
TEST_F(AudioProject, AWrittenDiscIsEjectedUnlessLeftOpenInCustomMode)
{
    const Wave wave = MakeWave("eject", "1.2 sine 440");
    struct Case {
        const char* name;
        bool custom;
        int closeSession;
        bool ejected;
    } cases[] = {{"Open", true, 0, false}, {"OpenNotCustom", false, 0, true}, {"Closed", true, 1, true}};
    const bool custom = CustomMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertBlank(std::string("Eject") + c.name);
        // The project keeps its track from one disc to the next, so the wave is added in the first
        // round only; adding it each time would make the later discs longer.
        if (UnitAudio->Items.Count() == 0) {
            ASSERT_TRUE(UnitAudio->AddFileAtEnd(wave.win.c_str()));
        }
        CustomMode = c.custom;
        CloseSessionMode = c.closeSession;
        WriteType = 2;
        // The result is held until CustomMode is back at its old value. An ASSERT around the call
        // itself would leave the test on failure with the changed mode still set.
        const bool written = Write();
        CustomMode = custom;
        ASSERT_TRUE(written) << BoxTexts();
        // The drive's remembered state is dropped first, so that the question whether a disc is
        // ready is answered by the drive as it is after the write.
        recorder_->InvalidateCache();
        EXPECT_EQ(recorder_->IsReady(0), !c.ejected);
    }
}

// The system is Japanese while it lives: its language and its code page.
class JapaneseSystem {
public:
    // 1041 is the Windows language number for Japanese. The variable is set before the caches are
    // reset, so that the next look at the system language finds the new value. The code page is a
    // parameter because one test needs a Japanese system that works in UTF-8.
    explicit JapaneseSystem(unsigned codePage = platform::CP_JAPANESE)
    {
        setenv("HALVERD_LANGUAGE", "1041", 1);
        RVResetSystemCaches();
        platform::SetSystemCodePage(codePage);
    }
    // Undoes the constructor's steps. As a local object it does so also when an ASSERT leaves the
    // test early, so the tests that follow do not run on a Japanese system.
    ~JapaneseSystem()
    {
        unsetenv("HALVERD_LANGUAGE");
        RVResetSystemCaches();
        platform::SetSystemCodePage(0);
    }
};

// The dialogs and the items hold text in the system code page, so the Japanese expected values are
// turned into Shift-JIS bytes before they are typed and compared.
std::string Sjis(const char* utf8) { return platform::Utf8ToAnsi(utf8, platform::CP_JAPANESE); }

// CD-TEXT typed in the list and input dialogs, written into the lead-in, and read
// back through the drive and by libcdio's own reader of the packs.
TEST_F(AudioProject, CdTextTypedInEnglishAndJapaneseReadsBackThroughTheDriveAndLibcdio)
{
    // Must come before the language is loaded, because which texts are chosen depends on the
    // system language.
    JapaneseSystem japanese;
    // The program has only its English texts, as the built suite has: a Japanese
    // system finds them, and still offers the Japanese block.
    ResetLanguage();
    ASSERT_TRUE(LoadLanguage()) << LangFailedPath();
    SetStartupMacros();
    EXPECT_TRUE(EnglishTexts);
    const std::vector<Wave> waves = {MakeWave("t1", "1.5 sine 440"), MakeWave("t2", "1.2 sine 550"),
                                     MakeWave("t3", "1 sine 660")};
    InsertBlank("Texts");
    for (const Wave& w : waves)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    WriteType = 1;
    main_->UpdateControls(true);
    ASSERT_TRUE(main_->MenuEditCdText->Enabled());
    struct Text { std::string title, performer, titleJ, performerJ; };
    const std::vector<Text> album = {{"Day Songs", "The Band", Sjis("一日の歌"), Sjis("楽団")}};
    const std::vector<Text> tracks = {{"Morning", "Anna", Sjis("朝"), Sjis("花子")},
                                      {"Noon", "Ben", Sjis("昼"), Sjis("太郎")},
                                      {"Night", "Cleo", Sjis("夜の歌"), Sjis("次郎")}};
    t_.OnModal<TFormCdTextList>([&](TFormCdTextList& list) {
        // Both boxes are checked so that both blocks, English and Japanese, can be filled; each
        // then has its own list with a row for each track.
        list.CheckBox1->SetChecked(true);
        list.CheckBox2->SetChecked(true);
        ASSERT_EQ(list.ListView1->Items().Count(), 3);
        ASSERT_EQ(list.ListView2->Items().Count(), 3);
        list.ListView1->Items().Item(0)->SetSelected(true);
        // The inner handler is registered before the menu click that opens the input dialog,
        // because that click does not return until the dialog is closed.
        t_.OnModal<TFormCdTextInput>([&](TFormCdTextInput& f) {
            f.Edit1->SetText(album[0].title);
            f.Edit2->SetText(album[0].performer);
            f.Edit5->SetText(album[0].titleJ);
            f.Edit6->SetText(album[0].performerJ);
            for (int i = 0; i < 3; ++i) {
                // The dialog starts at the track whose row was selected, the first, and Next moves
                // it on by one. Next is not pressed on the last track, where OK ends the input
                // instead.
                EXPECT_EQ(f.Track, i);
                f.Edit3->SetText(tracks[std::size_t(i)].title);
                f.Edit4->SetText(tracks[std::size_t(i)].performer);
                f.Edit7->SetText(tracks[std::size_t(i)].titleJ);
                // The album's title and performer and this track's title are in, its performer is
                // not. A block must be complete or OK stays off, so this check has to stand
                // between the two Japanese fields.
                EXPECT_FALSE(f.ButtonOk->Enabled()) << "three of four strings of a block";
                f.Edit8->SetText(tracks[std::size_t(i)].performerJ);
                EXPECT_TRUE(f.ButtonOk->Enabled());
                if (i < 2)
                    f.ButtonNext->Click();
            }
            f.ButtonOk->Click();
        });
        list.MenuInput->Click();
        EXPECT_EQ(list.ListView2->Items().Item(2)->SubItems()[0], tracks[2].titleJ);
        EXPECT_EQ(list.Edit1->Text(), album[0].title);
        list.Button4->Click();
    });
    main_->MenuEditCdText->Click();
    // Checked after both dialogs have closed: the typed texts must have reached the project's own
    // items, since the write takes them from there.
    EXPECT_STREQ(UnitAudio->Items.Item(1)->TitleE, "Noon");
    EXPECT_EQ(UnitAudio->Items.Item(0)->TitleJ, tracks[0].titleJ);
    EXPECT_EQ(main_->ListViewTracks->Items().Item(0)->SubItems()[3], "#1429");
    ASSERT_TRUE(Write()) << BoxTexts();

    Remount();
    RVDriveDisc disc(recorder_);
    CDTEXT back;
    ASSERT_TRUE(back.ReadFromDrive(&disc));
    EXPECT_EQ(back.AlbumTitleE.Str(), album[0].title);
    EXPECT_EQ(back.AlbumPerformerE.Str(), album[0].performer);
    EXPECT_EQ(back.AlbumTitleJ.Str(), album[0].titleJ);
    EXPECT_EQ(back.AlbumPerformerJ.Str(), album[0].performerJ);
    ASSERT_EQ(back.TrackCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.TracksE.Item(i)->Title.Str(), tracks[std::size_t(i)].title);
        EXPECT_EQ(back.TracksE.Item(i)->Performer.Str(), tracks[std::size_t(i)].performer);
        EXPECT_EQ(back.TracksJ.Item(i)->Title.Str(), tracks[std::size_t(i)].titleJ);
        EXPECT_EQ(back.TracksJ.Item(i)->Performer.Str(), tracks[std::size_t(i)].performerJ);
    }

    // The packs as READ TOC gives them, parsed by libcdio.
    std::vector<std::uint8_t> reply(CDTEXT_READ_BUFFER);
    // Format 5 of READ TOC returns the CD-TEXT packs from the lead-in.
    ASSERT_TRUE(disc.ReadToc(5, 0, reply.data(), int(reply.size())));
    // The length is big-endian and does not count its own two bytes, but does count the two after
    // them. The packs therefore start at offset 4 and take length - 2 bytes, and a length of 2
    // means that there are none.
    const int length = reply[0] << 8 | reply[1];
    ASSERT_GT(length, 2);
    cdtext_t* parsed = cdtext_init();
    ASSERT_EQ(cdtext_data_init(parsed, reply.data() + 4, std::size_t(length - 2)), 0);
    // libcdio hands its texts out in UTF-8, so the expected Shift-JIS strings are converted back
    // before they are compared.
    const auto utf8 = [](const std::string& sjis) { return platform::AnsiToUtf8(sjis.c_str(), platform::CP_JAPANESE); };
    // Track 0 stands for the album. A missing field comes back as a null pointer, from which a
    // std::string must not be made, so it is turned into an empty string that fails the comparison
    // cleanly.
    const auto field = [parsed](cdtext_field_t f, int track) {
        const char* text = cdtext_get_const(parsed, f, track_t(track));
        return std::string(text ? text : "");
    };
    ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_ENGLISH));
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 0), album[0].title);
    EXPECT_EQ(field(CDTEXT_FIELD_PERFORMER, 0), album[0].performer);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(field(CDTEXT_FIELD_TITLE, i + 1), tracks[std::size_t(i)].title);
        EXPECT_EQ(field(CDTEXT_FIELD_PERFORMER, i + 1), tracks[std::size_t(i)].performer);
    }
    ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_JAPANESE));
    EXPECT_EQ(field(CDTEXT_FIELD_TITLE, 0), utf8(album[0].titleJ));
    EXPECT_EQ(field(CDTEXT_FIELD_PERFORMER, 0), utf8(album[0].performerJ));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(field(CDTEXT_FIELD_TITLE, i + 1), utf8(tracks[std::size_t(i)].titleJ));
        EXPECT_EQ(field(CDTEXT_FIELD_PERFORMER, i + 1), utf8(tracks[std::size_t(i)].performerJ));
    }
    cdtext_destroy(parsed);
}

// In the default UTF-8 code page each block goes to the disc in the code it declares:
// German letters in ISO 8859-1, Japanese in Shift-JIS; both read back as typed.
TEST_F(AudioProject, CdTextOfTheUtf8CodePageIsWrittenInTheCodesItsBlocksDeclare)
{
    // The Japanese system is kept but its code page is UTF-8, so the bytes in the items differ
    // from those on the disc for both blocks and have to be converted each way.
    JapaneseSystem japanese(platform::CP_UTF8);
    const std::vector<Wave> waves = {MakeWave("g1", "1.5 sine 440"), MakeWave("g2", "1.2 sine 550")};
    InsertBlank("Umlauts");
    for (const Wave& w : waves)
        ASSERT_TRUE(UnitAudio->AddFileAtEnd(w.win.c_str()));
    WriteType = 1;
    AITEMS& items = UnitAudio->Items;
    std::strcpy(items.AlbumTitleE, "Töne");
    std::strcpy(items.AlbumArtistE, "Die Größten");
    std::strcpy(items.AlbumTitleJ, "音の本");
    std::strcpy(items.AlbumArtistJ, "楽団");
    const char* const titles[2][2] = {{"Fußgänger", "夜の歌"}, {"Übersicht", "朝"}};
    for (int i = 0; i < 2; ++i) {
        std::strcpy(items.Item(i)->TitleE, titles[i][0]);
        std::strcpy(items.Item(i)->ArtistE, "Jürgen");
        std::strcpy(items.Item(i)->TitleJ, titles[i][1]);
        std::strcpy(items.Item(i)->ArtistJ, "花子");
    }
    ASSERT_TRUE(Write()) << BoxTexts();

    Remount();
    RVDriveDisc disc(recorder_);
    CDTEXT back;
    ASSERT_TRUE(back.ReadFromDrive(&disc));
    // The packs as read are dropped, leaving the decoded texts to be compared with those of the
    // project.
    back.RawPacks.reset();
    EXPECT_TRUE(back.Equals(CDTEXT(items))) << back.AlbumTitleE.Str() << " / " << back.AlbumTitleJ.Str();
    EXPECT_EQ(back.AlbumTitleE.Str(), "Töne");
    EXPECT_EQ(back.TracksJ.Item(0)->Title.Str(), "夜の歌");

    std::vector<std::uint8_t> reply(CDTEXT_READ_BUFFER);
    ASSERT_TRUE(disc.ReadToc(5, 0, reply.data(), int(reply.size())));
    const int length = reply[0] << 8 | reply[1];
    ASSERT_GT(length, 2);
    std::map<int, int> codes;   // block -> declared character code
    std::string englishTitles;
    // A pack is 18 bytes and the reply is length + 2 bytes long. With one pack the length is 20:
    // the step at 4 ends at 22 and is taken, the next would end at 40 and is not, so no partial
    // pack is read.
    for (int at = 4; at + 18 <= length + 2; at += 18) {
        const std::uint8_t* pack = &reply[std::size_t(at)];
        // Pack type 0x8F describes a block. The first of its packs, number 0, carries the
        // character code in its first data byte, and bits 4 to 6 of byte 3 give the block's
        // number.
        if (pack[0] == 0x8F && pack[1] == 0) codes[(pack[3] >> 4) & 7] = pack[4];
        // Type 0x80 holds titles. Of the 18 bytes the first 4 are the header and the last 2 the
        // checksum, so 12 bytes of text are joined from each pack of block 0.
        if (pack[0] == 0x80 && ((pack[3] >> 4) & 7) == 0) englishTitles.append(reinterpret_cast<const char*>(pack + 4), 12);
    }
    EXPECT_EQ(codes, (std::map<int, int>{{0, 0x00}, {1, 0x80}}));
    // The ö is the single byte F6 of ISO 8859-1; UTF-8 would take two. The length of 5 is given so
    // that the closing zero is compared as well, which shows that the title ends there.
    EXPECT_EQ(englishTitles.substr(0, 5), std::string("T\xF6ne\0", 5));
    // libcdio reads every block in the code the last block declares: the Japanese one.
    cdtext_t* parsed = cdtext_init();
    ASSERT_EQ(cdtext_data_init(parsed, reply.data() + 4, std::size_t(length - 2)), 0);
    ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_JAPANESE));
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 0), "音の本");
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, 1), "花子");
    cdtext_destroy(parsed);
}

// Paste and play from the audio list: the clipboard's text in a plain box; the
// selected wave items, and only those, in the WAV player while the maintenance
// timer is held.
TEST_F(AudioProject, PasteAndPlayServeTheAudioList)
{
    CustomMode = true;
    vcl::SetClipboardText("Side A, take two");
    // The pop-up's items are shown and enabled when it opens, so its handler is called again after
    // each change of clipboard or focus before the items are looked at.
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_TRUE(main_->puMenuRightPaste->Visible());
    EXPECT_TRUE(main_->puMenuRightPaste->Enabled());
    EXPECT_TRUE(main_->puMenuRightInputCdtext->Visible()) << "the audio list's own items";
    t_.AnswerBox(vcl::IDOK);
    main_->puMenuRightPaste->Click();
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "Side A, take two");
    // The low byte of the flags holds the buttons and the icon; zero is an OK button with no icon.
    EXPECT_EQ(t_.Boxes().back().flags & 0xFFu, 0u) << "a plain box";
    vcl::SetClipboardText("");
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_FALSE(main_->puMenuRightPaste->Enabled());

    const Wave a = MakeWave("a", "1 sine 440"), b = MakeWave("b", "1.5 sine 550");
    // The raw file is added between the two waves, so the player's list is right only if it skips
    // a selected row and goes on after it.
    WriteFile(HostOf("C:\\Src\\c.raw"), std::string(2352 * 4, '\x01'));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(a.win.c_str()));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd("C:\\Src\\c.raw"));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(b.win.c_str()));
    // The play items show in custom mode, as a custom-mode start makes them.
    main_->puMenuRightPlayWave->SetVisible(true);
    main_->MenuPlayWave->SetVisible(true);
    TListView* list = main_->ListViewTracks;
    for (int i = 0; i < 3; ++i)
        list->Items().Item(i)->SetSelected(true);
    // All the rows stay selected and just the focus moves, which shows that the focused row alone
    // decides whether Play is offered.
    list->SetItemFocused(list->Items().Item(1));
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_FALSE(main_->puMenuRightPlayWave->Enabled()) << "the focused row is a raw file";
    list->SetItemFocused(list->Items().Item(0));
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_TRUE(main_->puMenuRightPlayWave->Enabled());

    main_->UpdateControls(true);
    const int held = MainteHoldCount;
    // The pop-up's item and the main menu's must lead to the same player, so both go through the
    // same checks, each with its own list of offered files.
    for (TMenuItem* play : {main_->puMenuRightPlayWave, main_->MenuPlayWave}) {
        std::vector<std::string> offered;
        t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
            for (int i = 0; i < f.ComboBoxFiles->Items().Count(); ++i)
                offered.push_back(f.ComboBoxFiles->Items()[i]);
            EXPECT_GT(MainteHoldCount, held) << "the maintenance timer is held while the player is up";
            f.ButtonClose->Click();
        });
        play->Click();
        EXPECT_EQ(offered, (std::vector<std::string>{a.win, b.win}));
        // The hold is a count, so it must come back to where it was after each player; one left
        // over would keep the maintenance timer held.
        EXPECT_EQ(MainteHoldCount, held);
    }
}

// The disc information window's CD-TEXT button shows what the disc holds, read only;
// a disc without CD-TEXT is said to have none.
TEST_F(AudioProject, TheDiscInformationWindowShowsTheDiscsCdText)
{
    const Wave a = MakeWave("morning", "1.2 sine 440"), b = MakeWave("evening", "1 sine 330");
    InsertBlank("Titled");
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(a.win.c_str()));
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(b.win.c_str()));
    AITEMS& items = UnitAudio->Items;
    std::strcpy(items.AlbumTitleE, "Two Tones");
    std::strcpy(items.AlbumArtistE, "The Oscillators");
    std::strcpy(items.Item(0)->TitleE, "Morning");
    std::strcpy(items.Item(0)->ArtistE, "Sine");
    std::strcpy(items.Item(1)->TitleE, "Evening");
    std::strcpy(items.Item(1)->ArtistE, "Sine");
    WriteType = 1;
    CloseDiscMode = 1;
    ASSERT_TRUE(Write()) << BoxTexts();
    Remount();

    // Set inside the inner handler, so a button that opened nothing cannot pass with all the
    // checks in that handler left out.
    bool shown = false;
    t_.OnModal<TFormDiscInfo>([&](TFormDiscInfo& info) {
        ASSERT_TRUE(info.ButtonCdText->Enabled());
        t_.OnModal<TFormCdTextList>([&](TFormCdTextList& f) {
            shown = true;
            EXPECT_EQ(f.windowTitle().toStdString(), "#1441");
            EXPECT_EQ(f.Label1->Caption(), "#1442");
            // isVisibleTo asks whether the control would show once the form does, so it finds a
            // control that was hidden on purpose even if the form itself is not on the screen.
            EXPECT_FALSE(f.CheckBox1->isVisible() || f.CheckBox1->isVisibleTo(&f));
            EXPECT_FALSE(f.Button2->isVisibleTo(&f)) << "nothing to save from a disc";
            EXPECT_FALSE(f.Button3->isVisibleTo(&f)) << "nothing to load into a disc";
            EXPECT_TRUE(f.Edit1->ReadOnly());
            EXPECT_EQ(f.Edit1->Text(), "Two Tones");
            EXPECT_EQ(f.Edit2->Text(), "The Oscillators");
            ASSERT_EQ(f.ListView1->Items().Count(), 2);
            EXPECT_EQ(f.ListView1->Items().Item(0)->Caption(), "01");
            EXPECT_EQ(f.ListView1->Items().Item(0)->SubItems()[0], "Morning");
            EXPECT_EQ(f.ListView1->Items().Item(1)->SubItems()[0], "Evening");
            EXPECT_EQ(f.ListView1->Items().Item(1)->SubItems()[1], "Sine");
            f.Button4->Click();
        });
        info.ButtonCdText->Click();
        // The information window is closed after the CD-TEXT list, as the click above returns only
        // when the list is gone.
        info.ButtonOk->Click();
    });
    main_->MenuDiscInformationClick(main_->MenuDiscInformation);
    EXPECT_TRUE(shown);

    // An audio disc without CD-TEXT.
    InsertBlank("Untitled");
    ASSERT_TRUE(UnitAudio->AddFileAtEnd(a.win.c_str()));
    // The project still holds the first disc's texts, so the album's and those of all three tracks
    // are emptied; one left behind would be written as CD-TEXT. The Japanese fields were not
    // filled in this test.
    std::memset(items.AlbumTitleE, 0, sizeof items.AlbumTitleE);
    std::memset(items.AlbumArtistE, 0, sizeof items.AlbumArtistE);
    for (int i = 0; i < items.Count(); ++i) {
        items.Item(i)->TitleE[0] = '\0';
        items.Item(i)->ArtistE[0] = '\0';
    }
    ASSERT_TRUE(Write()) << BoxTexts();
    Remount();
    t_.OnModal<TFormDiscInfo>([&](TFormDiscInfo& info) {
        // The button is offered for this disc too; that it has no CD-TEXT is said by a box after
        // the click.
        ASSERT_TRUE(info.ButtonCdText->Enabled());
        t_.AnswerBox(vcl::IDOK);
        info.ButtonCdText->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1440");
        info.ButtonOk->Click();
    });
    main_->MenuDiscInformationClick(main_->MenuDiscInformation);
    const auto& forms = t_.ModalForms();
    // The forms are counted over the whole test, so the one list is that of the first disc and the
    // second opened none.
    EXPECT_EQ(std::count(forms.begin(), forms.end(), "TFormCdTextList"), 1) << "no list for a disc without CD-TEXT";
}

// A closed audio disc of one session in the virtual recorder: the user is asked to
// have the disc manager open it again, unless it was written at once; Yes leaves the
// request in the manager's run state and has the disc examined again.
TEST_F(AudioProject, AClosedAudioDiscInTheVirtualRecorderMayBeOpenedAgain)
{
    const std::string waves = HostOf("C:\\Temp\\Waves");
    std::filesystem::create_directories(waves);
    std::string wav;
    MakeSoxAudio(HostOf("C:\\Temp"), "tone", "2 sine 440", &wav);
    std::filesystem::copy_file(wav, waves + "/tone.wav");
    InsertMade("closed", "build audio " + Quote(waves) + " FOLDER");
    ASSERT_NE(SystemIniPath, nullptr);
    const std::string ini = UseInstalledStatusFile();
    ASSERT_EQ(ini, "C:\\Suite\\HALVERD.INI");
    // The same number names the drive's section in the status file and goes into the upper 16 bits
    // of the request checked below.
    const unsigned number = recorder_->Inquiry[44];
    const std::string section = "Drive" + std::to_string(number);
    struct Case {
        const char* discAtOnce;
        int answer;
        bool asked, requested;
    } cases[] = {{"0", vcl::IDYES, true, true}, {"0", vcl::IDNO, true, false}, {"1", 0, false, false}};
    // Yes leaves a request and no further box; No leads on to the refusal #738; a disc marked as
    // written at once gets the refusal without being asked.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DiscAtOnce=") + c.discAtOnce + " answer " + std::to_string(c.answer));
        ASSERT_TRUE(platform::WritePrivateProfileString(section.c_str(), "DiscAtOnce", c.discAtOnce, ini.c_str()));
        ASSERT_TRUE(common::WriteRegString(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", ""));
        // The run state is put back in each round, since the round answered with Yes leaves its
        // request there and the next one must start from the active state.
        ASSERT_TRUE(common::WriteRegDwordExisting(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", RUNSTATUS_ACTIVE));
        // A value other than 0 is set beforehand, so that the 0 expected after a request shows a
        // reset by NewDisc.
        main_->LastDriveState = 0x20;
        DiscAccepted = false;
        const std::size_t before = t_.Boxes().size();
        // Answers are used in the order they are queued, so the one for the question must come
        // before the OK for the refusal. The round with No needs both.
        if (c.asked) t_.AnswerBox(c.answer);
        if (!c.requested) t_.AnswerBox(vcl::IDOK);
        UnitAudio->NewDisc();
        std::vector<std::string> texts;
        for (std::size_t i = before; i < t_.Boxes().size(); ++i)
            texts.push_back(t_.Boxes()[i].text);
        std::vector<std::string> expected;
        if (c.asked) expected.push_back("#737");
        if (!c.requested) expected.push_back("#738");
        EXPECT_EQ(texts, expected);
        if (c.asked) {
            // 0x124 is made up of 0x4 for Yes and No, 0x20 for the question mark and 0x100 for the
            // second button as default.
            EXPECT_EQ(t_.Boxes()[before].flags & 0xFFFu, 0x124u) << "Yes/No, No by default";
        }
        EXPECT_EQ(GetMirelRunStatus(), c.requested ? (RUNSTATUS_REQ_OPENDISC | number << 16) : RUNSTATUS_ACTIVE);
        EXPECT_EQ(main_->LastDriveState, c.requested ? 0 : 0x20) << "the disc is examined again after the request";
        EXPECT_FALSE(DiscAccepted);
    }
}

// In debug mode a disc the project cannot take may be taken after a warning.
TEST_F(AudioProject, DebugModeMayTakeADiscTheProjectCannotTake)
{
    InsertBlank("Data");
    // The disc now holds a closed data session, which the audio project does not take by itself.
    Record(Image("data"), halverd::test::Recorded::ClosedSession);
    main_->BlankDisc = false;
    struct Case {
        bool debug;
        int answer;
        bool accepted;
    } cases[] = {{false, 0, false}, {true, vcl::IDNO, false}, {true, vcl::IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.debug) + " " + std::to_string(c.answer));
        DebugMode = c.debug;
        main_->FreeBlocks = -1;
        DiscAccepted = false;
        const std::size_t before = t_.Boxes().size();
        // The first answer closes the refusal #739, shown in each round; only debug mode goes on
        // to the warning #741 and needs a second one.
        t_.AnswerBox(vcl::IDOK);
        if (c.debug) t_.AnswerBox(c.answer);
        UnitAudio->NewDisc();
        ASSERT_EQ(t_.Boxes().size(), before + (c.debug ? 2 : 1));
        EXPECT_EQ(t_.Boxes()[before].text, "#739");
        if (c.debug) {
            EXPECT_EQ(t_.Boxes().back().text, "#741");
            // 0x34 is 0x30 for the warning sign and 0x4 for Yes and No.
            EXPECT_EQ(t_.Boxes().back().flags & 0xFFu, 0x34u) << "a warning with Yes and No";
        }
        EXPECT_EQ(DiscAccepted, c.accepted);
    }
    DebugMode = false;
}

// A right click on the track list opens its pop-up, where a track's CD-TEXT is typed;
// on the source list the pop-up that adds files opens only in custom mode.
TEST_F(AudioProject, ARightClickOnTheListsOpensTheirPopups)
{
    main_->show();
    const auto rightClick = [](TListView* list) {
        // The event goes to the viewport, the inner widget on which a Qt item view receives its
        // mouse and menu events, not to the frame around it.
        QWidget* port = list->CurrentView()->viewport();
        const QPoint at(10, 10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
        // sendEvent delivers at once and does not take the event over, so it can live on the
        // stack; processEvents then handles what the click has queued before the pop-up is looked
        // at.
        QApplication::sendEvent(port, &click);
        QApplication::processEvents();
    };
    const struct {
        TListView* list;
        TPopupMenu* popup;
        bool custom, opens;
    } cases[] = {{main_->ListViewTracks, main_->PopupMenuRight, false, true},
                 {main_->ListViewSrcTracks, main_->PopupMenuLeft, false, false},
                 {main_->ListViewSrcTracks, main_->PopupMenuLeft, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list->Name() + (c.custom ? " custom" : ""));
        CustomMode = c.custom;
        rightClick(c.list);
        EXPECT_EQ(c.popup->Menu()->isVisible(), c.opens);
        // Hidden after each round, so that the next one starts with no pop-up open and sees just
        // the effect of its own click.
        c.popup->Menu()->hide();
    }
    EXPECT_TRUE(main_->puMenuRightInputCdtext->Visible());
    EXPECT_TRUE(main_->puMenuLeftAppendFile->Enabled());
    CustomMode = false;
}

} // namespace
