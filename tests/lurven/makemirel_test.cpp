// A virtual disc from the project: a data project of a generated tree, mounted in the
// adapter and read back by xorriso file for file; an audio project of sox tones, one
// TRACKnn.WAV per track, read back through the drive sample for sample; the header a
// disc manager reads, and the capacity an audio disc gets from its real tracks.
#include "lurven/configmirel.h"
#include "lurven/formmain.h"
#include "lurven/makemirel.h"
#include "lurven/radiobox.h"
#include "lurven_fixture.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

namespace {

using halverd::test::FilesBelow;
using halverd::test::LurvenTest;
using halverd::test::PaddedPcm;
using halverd::test::Quote;
using halverd::test::ReadFile;
using halverd::test::RunCapture;
using halverd::test::WriteFile;
namespace fs = std::filesystem;

// Reads four bytes, lowest first; bytes must reach at least to at + 3. Each goes through uint8_t
// because a plain char of 0x80 or more may be negative and would spoil the higher bits: DB 79 05
// 00 gives 358875.
std::int32_t Le32(const std::string& bytes, std::size_t at)
{
    return std::int32_t(std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
                        std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
                        std::uint32_t(std::uint8_t(bytes[at + 3])) << 24);
}

// Plays the user's part in making a virtual disc. drivesFirst_ decides whether the adapter runs
// before the forms are made or is first started by Mount.
class MakeMirelTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        fs::create_directories(Host("discs"));
        if (drivesFirst_)
            StartAdapter();
        Start();
    }
    // The settings dialog answers with the scratch folder "discs" (or folder) and this name.
    void AnswerSettings(const std::string& name, const std::string& folder = "discs")
    {
        // The handler runs later, when the dialog comes up, so it holds copies of both strings and
        // not references to the caller's.
        t_.OnModal<TFormConfigMirel>([this, name, folder](TFormConfigMirel& f) {
            t_.SetText(&f, "EditPath", Scratch(folder));
            t_.SetText(&f, "EditName", name);
            t_.Press(&f, "ButtonOk");
        });
    }
    // The user's round: the questions, the dialog's OK to start and OK to confirm.
    void Make(const std::string& name)
    {
        // The answer has to be waiting before the calls that bring up the dialog. A failed ASSERT
        // below returns only from Make, and the calling test goes on.
        AnswerSettings(name);
        TFormMain& m = Main();
        ASSERT_TRUE(m.ConfirmMakeMirel());
        ASSERT_TRUE(m.StartMakeMirel());
        EXPECT_TRUE(m.Making);
        ASSERT_TRUE(FormMakeMirel->isVisible());
        // The disc is made inside this click: the finish label is checked as soon as it returns.
        // The same button then closes the dialog, and Making falls back to false.
        FormMakeMirel->ButtonOk->Click();
        EXPECT_TRUE(FormMakeMirel->LabelFinish->isVisible()) << FormMakeMirel->LabelTitle->Caption();
        EXPECT_FALSE(FormMakeMirel->ButtonCancel->Enabled());
        FormMakeMirel->ButtonOk->Click();
        EXPECT_FALSE(FormMakeMirel->isVisible());
        EXPECT_FALSE(m.Making);
    }
    void Mount(const std::string& folder)
    {
        if (!adapter_)
            StartAdapter();
        Tool(VDRIVECTL_PATH, "mount D " + Quote(Host("discs/" + folder)));
    }
    // Read by SetUp, so a derived fixture must set it before calling the base SetUp.
    bool drivesFirst_ = false;
};

// The adapter serves its drives from the program's start, as on a computer set up for it.
class MakeMirelWithDrivesTest : public MakeMirelTest {
protected:
    void SetUp() override
    {
        drivesFirst_ = true;
        MakeMirelTest::SetUp();
    }
};

TEST_F(MakeMirelTest, ADataProjectBecomesADiscThatReadsBackFileForFile)
{
    // The fixed seed gives the same contents in every run, and successive calls of bytes continue
    // one sequence, so the files differ from each other.
    std::mt19937 random(7);
    auto bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = char(random());
        return s;
    };
    fs::create_directories(Host("src/tree/deeper/deepest"));
    // The sizes cover a part-filled last block (100000 is 48 blocks and 1696 bytes), exactly three
    // blocks, a few bytes and an empty file.
    ASSERT_TRUE(WriteFile(Host("src/tree/a.bin"), bytes(100000)));
    ASSERT_TRUE(WriteFile(Host("src/tree/deeper/b.txt"), "bee"));
    ASSERT_TRUE(WriteFile(Host("src/tree/deeper/deepest/c.bin"), bytes(2048 * 3)));
    ASSERT_TRUE(WriteFile(Host("src/tree/empty.txt"), ""));
    ASSERT_TRUE(WriteFile(Host("src/Long file name with blanks.dat"), bytes(70001)));
    Main().OnDropFiles({Scratch("src/tree"), Scratch("src/Long file name with blanks.dat")});
    Make("DataDisc");

    const std::string header = ReadFile(Host("discs/DataDisc/DISCINFO.QMR"));
    // Makes sure the file reaches block 16 of the track, past the 4096-byte header, before the
    // offsets below are read.
    ASSERT_GT(header.size(), 4096u + 16 * 2048);
    EXPECT_EQ(header.substr(4, 8), "RVQUARN ");
    // The explicit length keeps the closing zero in the comparison, so a longer name starting with
    // "DataDisc" would fail.
    EXPECT_EQ(header.substr(16, 9), std::string("DataDisc\0", 9));
    EXPECT_EQ(std::uint8_t(header[140]), 5) << "disc flags";
    EXPECT_EQ(std::uint8_t(header[143]), 1) << "one track";
    const std::int32_t blocks = Le32(header, 152);
    // Widened to 64 bits before multiplying, as 1048576 blocks of 2048 bytes would already
    // overflow a 32-bit int.
    EXPECT_GE(std::int64_t(header.size()), 4096 + std::int64_t(blocks) * 2048) << "the track lies in the file";
    // Track entries start at 896 and hold their length in blocks at offset 16; with a single data
    // track it equals the disc's capacity at 152.
    EXPECT_EQ(Le32(header, 896 + 16), blocks);
    // An ISO 9660 volume descriptor sits in block 16, its identifier after one type byte: 4096 +
    // 32768 + 1 is byte 36865 of the file.
    EXPECT_EQ(header.substr(4096 + 16 * 2048 + 1, 5), "CD001");
    EXPECT_TRUE(fs::exists(Host("discs/DataDisc/DISCINFO.ICO")));

    Mount("DataDisc");
    Tool(SCSITOOL_PATH, "read D 0 " + std::to_string(blocks) + " back.iso");
    // The Joliet tree is the one read, as it keeps the long name with its blanks and lower case.
    Tool("xorriso", "-osirrox on -joliet on -indev back.iso -extract / out");
    auto expected = FilesBelow(Host("src"));
    EXPECT_EQ(FilesBelow(Host("out")), expected);
    // Two empty maps would also be equal, so the count proves that files were compared at all.
    EXPECT_EQ(expected.size(), 5u);
}

// The files' times on the disc are this computer's: the zone byte of each record is the
// local offset east of Greenwich, so the recorded time names the file's own moment.
TEST_F(MakeMirelTest, TheDiscRecordsFileTimesInThisComputersZone)
{
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards old only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    ASSERT_TRUE(WriteFile(Host("src/when.txt"), "then"));
    // EST5 names no daylight time, so the offset is five hours on every date.
    const std::time_t stamp = 1700000000;   // 2023-11-14 22:13:20 UTC
    fs::last_write_time(Host("src/when.txt"),
                        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(stamp)));
    Main().OnDropFiles({Scratch("src/when.txt")});
    Make("Timed");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    // Without the 4096-byte header, block n of the disc starts at n * 2048.
    const std::string disc = ReadFile(Host("discs/Timed/DISCINFO.QMR")).substr(4096);
    ASSERT_GT(disc.size(), 17u * 2048);
    const std::string pvd = disc.substr(16 * 2048, 2048);
    // The root directory's own record lies at 156 in the primary descriptor, with its first block
    // at offset 2 of the record.
    const std::size_t root = std::size_t(Le32(pvd, 156 + 2)) * 2048;
    std::size_t at = root;
    std::string record;
    // Each record begins with its length, which leads to the next one. A zero length ends the
    // records of a block; without that test the loop would stand still. Only the root's first
    // block is searched, enough for one file.
    while (at < root + 2048 && std::uint8_t(disc[at]) != 0) {
        const std::size_t length = std::uint8_t(disc[at]);
        // The name starts at byte 33 of a record. Four characters are enough here, so the
        // extension and any version number do not matter.
        if (disc.compare(at + 33, 4, "WHEN") == 0)
            record = disc.substr(at, length);
        at += length;
    }
    ASSERT_FALSE(record.empty()) << "the file's record in the primary root";
    // The zone counts quarter hours: -20 * 15 is -300 minutes.
    EXPECT_EQ(std::int8_t(record[24]), -20) << "five hours west of Greenwich";
    std::tm recorded{};
    // Record and tm both count years from 1900, so 2023 is 123 in each; months count from 1 in the
    // record but from 0 in tm.
    recorded.tm_year = std::uint8_t(record[18]);
    recorded.tm_mon = std::uint8_t(record[19]) - 1;
    recorded.tm_mday = std::uint8_t(record[20]);
    recorded.tm_hour = std::uint8_t(record[21]);
    recorded.tm_min = std::uint8_t(record[22]);
    recorded.tm_sec = std::uint8_t(record[23]);
    // timegm takes the fields as UTC whatever TZ holds. The record reads 17:13:20, and taking away
    // -20 quarter hours adds the five hours that lead back to 22:13:20.
    EXPECT_EQ(::timegm(&recorded) - std::int8_t(record[24]) * 15 * 60, stamp);
}

TEST_F(MakeMirelTest, AnAudioProjectBecomesOneWaveFilePerTrackThatReadsBackSampleForSample)
{
    const std::vector<std::string> tones = {Tone("w/a.wav", 1.5, 440), Tone("w/b.wav", 2, 550), Tone("w/c.wav", 1, 660)};
    Main().RadioButtonAudio->SetChecked(true);
    Main().OnDropFiles(tones);
    ASSERT_EQ(Main().AudioItems.Count(), 3);
    Make("Tones");

    const std::string header = ReadFile(Host("discs/Tones/DISCINFO.QMR"));
    // The header stands alone here: the sound is in the TRACKnn.WAV files, not behind it as a data
    // track is.
    ASSERT_EQ(header.size(), 4096u);
    EXPECT_EQ(std::uint8_t(header[143]), 3);
    EXPECT_EQ(Le32(header, 152), 358875) << "the capacity of a CD when the tracks fit it";
    // At 75 blocks a second, 1.5 seconds are 112.5 blocks, rounded up to 113; 2 seconds are 150
    // and 1 second is 75.
    const int counts[] = {113, 150, 75};
    int start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t entry = 896 + 32 * std::size_t(i);
        EXPECT_EQ(std::uint8_t(header[entry + 1]), 0x08) << i;
        EXPECT_EQ(std::uint8_t(header[entry + 3]), i + 1) << i;
        EXPECT_EQ(Le32(header, entry + 12), start) << i;
        EXPECT_EQ(Le32(header, entry + 16), counts[i]) << i;
        // A gap of 150 blocks follows each track, so the starts are 0, 263 and 563.
        start += counts[i] + 150;
    }

    Mount("Tones");
    const char* names[] = {"a", "b", "c"};
    start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string source = ReadFile(Host(std::string("w/") + names[i] + ".wav"));
        const std::string copy = ReadFile(Host("discs/Tones/TRACK0" + std::to_string(i + 1) + ".WAV"));
        EXPECT_TRUE(copy == source) << "a byte copy of " << names[i];
        Tool(SCSITOOL_PATH, "read --force D: " + std::to_string(start) + " " + std::to_string(counts[i]) + " t.raw");
        // The 44 bytes are the WAV header, which a drive does not return. The first track's 264600
        // bytes of sound are padded to 265776, the 113 blocks just read.
        EXPECT_TRUE(ReadFile(Host("t.raw")) == PaddedPcm(source.substr(44))) << "track " << i + 1;
        start += counts[i] + 150;
    }
}

TEST_F(MakeMirelTest, AnAudioDiscIsMeasuredByItsRealTracks)
{
    TFormMain& m = Main();
    m.RadioButtonAudio->SetChecked(true);
    // No wave file stands behind these items; the measuring works from Length, in blocks, alone.
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    item.Length = 200000;
    m.AudioItems.AddItemCopy(item);
    // The gap between the two tracks counts too: 200000 + 150 + 158725 is exactly 358875.
    item.Length = 158875 - 150;
    m.AudioItems.AddItemCopy(item);
    m.RefreshList();
    ASSERT_EQ(m.ProjectBlocks, 358875);
    MirelHeader fits = TFormMakeMirel::AudioHeader("Fits", m.AudioItems);
    EXPECT_EQ(fits.Capacity, 358875);

    // One block more than a CD's capacity, still below 360000: asked about, and a
    // disc made all the same is as long as its tracks.
    m.AudioItems.Get(1)->Length += 1;
    m.RefreshList();
    EXPECT_EQ(TFormMakeMirel::AudioHeader("Long", m.AudioItems).Capacity, 358876);
    // The handler presses OK without touching the choices, so the preselected second one is the
    // answer.
    t_.OnModal<TFormRadioBox>([this](TFormRadioBox& f) {
        EXPECT_EQ(f.Label1->Caption(), "#336");
        EXPECT_TRUE(f.RadioButton2->Checked());
        t_.Press(&f, "ButtonOk");
    });
    EXPECT_FALSE(m.ConfirmMakeMirel()) << "choice 2 does not make the disc";
}

TEST_F(MakeMirelTest, AFailedAudioDiscLeavesNoFolder)
{
    const std::string tone = Tone("w/a.wav", 1, 440);
    Main().RadioButtonAudio->SetChecked(true);
    Main().OnDropFiles({tone});
    AnswerSettings("Gone");
    ASSERT_TRUE(Main().ConfirmMakeMirel());
    ASSERT_TRUE(Main().StartMakeMirel());
    // Removed only after the dialog is up, so that the loss is met while the disc is being made
    // and not when the project is checked.
    fs::remove(Host("w/a.wav"));
    t_.AnswerBox(1);
    FormMakeMirel->ButtonOk->Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#2071 #107 " + Host("w/a.wav")}) << "the file and why";
    // A failure during the making takes the started folder away and also closes the dialog, unlike
    // a refusal, which leaves it open.
    EXPECT_FALSE(fs::exists(Host("discs/Gone")));
    EXPECT_FALSE(FormMakeMirel->isVisible());
    EXPECT_FALSE(Main().Making);
}

// A dropped file deleted before the make: the box names it and says what became of it.
TEST_F(MakeMirelTest, AFailedDataDiscNamesTheFileAndLeavesNoFolder)
{
    ASSERT_TRUE(WriteFile(Host("src/keep.txt"), "keep"));
    ASSERT_TRUE(WriteFile(Host("src/file1.bin"), std::string(5000, 'x')));
    Main().OnDropFiles({Scratch("src/keep.txt"), Scratch("src/file1.bin")});
    AnswerSettings("Gone");
    ASSERT_TRUE(Main().ConfirmMakeMirel());
    ASSERT_TRUE(Main().StartMakeMirel());
    fs::remove(Host("src/file1.bin"));
    t_.AnswerBox(1);
    FormMakeMirel->ButtonOk->Click();
    ASSERT_EQ(BoxTexts().size(), 1u);
    // rfind with position 0 matches only at the start, so this tests a prefix; the text between
    // the number and the path is left open.
    EXPECT_EQ(BoxTexts()[0].rfind("#2071 ", 0), 0u) << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[0].find(Host("src/file1.bin")), std::string::npos) << BoxTexts()[0];
    EXPECT_FALSE(fs::exists(Host("discs/Gone")));
    EXPECT_FALSE(Main().Making);
}

// The finished dialog ends on Return as on Escape, as its only button does.
TEST_F(MakeMirelTest, TheFinishedDialogEndsOnReturnAndEscape)
{
    ASSERT_TRUE(WriteFile(Host("src/a.txt"), "a"));
    Main().OnDropFiles({Scratch("src/a.txt")});
    for (const vcl::Word key : {vcl::VK_RETURN, vcl::VK_ESCAPE}) {
        // Each round gets its own disc name, so the second does not meet the folder the first one
        // made; the project's items serve both.
        AnswerSettings(key == vcl::VK_RETURN ? "ByReturn" : "ByEscape");
        ASSERT_TRUE(Main().ConfirmMakeMirel());
        ASSERT_TRUE(Main().StartMakeMirel());
        FormMakeMirel->ButtonOk->Click();
        ASSERT_TRUE(FormMakeMirel->LabelFinish->isVisible()) << FormMakeMirel->LabelTitle->Caption();
        FormMakeMirel->SendKey(key);
        EXPECT_FALSE(FormMakeMirel->isVisible()) << key;
        EXPECT_FALSE(Main().Making) << key;
    }
}

// Refused before anything is made, the dialog left open for another choice: a new
// disc in the folder of a disc a drive serves, and a WAV file cut short (its header
// claims more sound than the file holds), named.
TEST_F(MakeMirelWithDrivesTest, ADiscIsRefusedBeforeAnythingIsMadeInAServedDiscOrFromACutWave)
{
    ASSERT_TRUE(WriteFile(Host("src/a.txt"), "on the served disc\n"));
    Main().OnDropFiles({Scratch("src/a.txt")});
    Make("Served");
    Mount("Served");
    Tone("w/cut.wav", 1, 440);
    const std::string cut = Host("w/cut.wav");
    // box is the beginning of the expected message, and unmade the folder that must not exist
    // afterwards.
    struct Case {
        const char* name;
        bool audio;
        std::string folder;
        std::string box;
        std::string unmade;
    } cases[] = {
        {"in a served disc", false, "discs/Served", "#1722 " + Host("discs/Served/Inner") + " ",
         Host("discs/Served/Inner")},
        {"from a cut WAV file", true, "discs", "#1924 " + cut, Host("discs/Inner")},
    };
    for (const Case& c : cases) {
        if (c.audio) {
            t_.AnswerBox(IDYES);   // the data items leave the project
            Main().RadioButtonAudio->SetChecked(true);
            Main().OnDropFiles({Scratch("w/cut.wav")});
        }
        AnswerSettings("Inner", c.folder);
        ASSERT_TRUE(Main().ConfirmMakeMirel()) << c.name;
        ASSERT_TRUE(Main().StartMakeMirel()) << c.name;
        // The file is cut after the drop and the start, which see it whole. One second is 44 +
        // 176400 bytes; 166444 remain while the header still claims all the sound.
        if (c.audio)
            fs::resize_file(cut, fs::file_size(cut) - 10000);
        // Counted here because the audio case may already have shown the box about leaving data
        // items; only the one from OK should be added.
        const std::size_t before = BoxTexts().size();
        t_.AnswerBox(1);
        FormMakeMirel->ButtonOk->Click();
        ASSERT_EQ(BoxTexts().size(), before + 1) << c.name;
        EXPECT_EQ(BoxTexts().back().rfind(c.box, 0), 0u) << c.name << ": " << BoxTexts().back();
        EXPECT_FALSE(fs::exists(c.unmade)) << c.name;
        EXPECT_TRUE(FormMakeMirel->isVisible()) << c.name;
        EXPECT_TRUE(FormMakeMirel->ButtonOk->Enabled()) << c.name;
        // Closes the dialog that the refusal left open, so the next case starts from a fresh one.
        FormMakeMirel->ButtonCancel->Click();
    }
}

} // namespace
