// The project file: what a save writes (scrambled, in its order), what a load takes
// back, the key rules a reader follows, and a save that fails keeping the earlier file
// and the change.
#include "lurven/formmain.h"
#include "lurven_fixture.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using halverd::test::LurvenTest;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

// One mask serves for all bytes whatever their position, so the text can be recovered without
// knowing where a byte stood.
constexpr unsigned char kMask = 0xA7;

// XOR with the same mask undoes itself: '[' is 0x5B, stands in the file as 0xFC, and 0xFC ^ 0xA7
// gives 0x5B again. The argument is a copy, so the caller's bytes stay as they were read.
std::string Unscrambled(std::string bytes)
{
    for (char& c : bytes)
        c = char(static_cast<unsigned char>(c) ^ kMask);
    return bytes;
}

class ProjectTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        const std::string s = roots_.scratch();
        std::filesystem::create_directories(s + "/src/sub");
        ASSERT_TRUE(WriteFile(s + "/src/a.txt", "alpha"));
        // With the 5 bytes of a.txt this makes src 5005 bytes, the size the saved project must
        // give for the folder, subfolder included.
        ASSERT_TRUE(WriteFile(s + "/src/sub/b.bin", std::string(5000, 'b')));
        ASSERT_TRUE(WriteFile(s + "/c.txt", "gamma"));
        Start();
    }
};

TEST_F(ProjectTest, ASavedDataProjectIsScrambledAndLoadsBackTheSameItems)
{
    TFormMain& m = Main();
    m.OnDropFiles({Scratch("src"), Scratch("c.txt")});
    ASSERT_TRUE(m.RadioButtonData->Checked());
    // A dropped folder is one item however many files it holds, so src and c.txt make two.
    ASSERT_EQ(m.DataItems.Count(), 2);
    EXPECT_TRUE(m.Modified);
    ASSERT_TRUE(m.SaveProject(Scratch("p.QMX")));
    EXPECT_FALSE(m.Modified);

    const std::string bytes = ReadFile(Host("p.QMX"));
    ASSERT_NE(bytes.substr(0, 1), "[");
    const std::string text = Unscrambled(bytes);
    // The text is compared only up to 0x, which leaves the version number itself free to change.
    const std::string expected = "[CONFIG]\r\nVersion=0x";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Two stretches are looked for instead of the whole text: the value of DataItem0DirCount and
    // whatever follows it up to DataItem1 are left open. Within a stretch the order of the lines
    // counts.
    for (const std::string& line :
         {"\r\nCloseDiscMode=0\r\nCloseSessionMode=1\r\nWriteType=0\r\nWriteSpeedTimes=4\r\nOnTheFlyMode=1\r\n"
          "PreTestMode=0\r\nProjectMode=Data\r\nFileSystem=JOLIET\r\nDataItem0=" + Scratch("src") + "\r\n"
          "DataItem0Type=Directory\r\nDataItem0Size=5005\r\nDataItem0DirCount=",
          "\r\nDataItem1=" + Scratch("c.txt") + "\r\nDataItem1Type=File\r\nDataItem1Size=5\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;

    // The same lines unscrambled load the same way.
    ASSERT_TRUE(WriteFile(Host("plain.QMX"), text));
    for (const char* name : {"p.QMX", "plain.QMX"}) {
        // The list is emptied before each load, so the two items found afterwards can only come
        // from the file.
        m.ClearProject();
        ASSERT_TRUE(m.LoadProject(Scratch(name))) << name;
        EXPECT_TRUE(m.RadioButtonData->Checked());
        ASSERT_EQ(m.DataItems.Count(), 2) << name;
        EXPECT_EQ(std::string(m.DataItems.Get(0)->SourcePath), Scratch("src"));
        EXPECT_EQ(std::string(m.DataItems.Get(1)->SourcePath), Scratch("c.txt"));
        EXPECT_FALSE(m.Modified);
    }
}

TEST_F(ProjectTest, AnAudioProjectKeepsItsWaveFilesInOrder)
{
    TFormMain& m = Main();
    const std::string one = Tone("w/one.wav", 1, 440), two = Tone("w/two.wav", 2, 660);
    m.RadioButtonAudio->SetChecked(true);
    // The files are dropped against their alphabetical order, so a list that sorted them would
    // fail here.
    m.OnDropFiles({two, one});
    ASSERT_EQ(m.AudioItems.Count(), 2);
    ASSERT_TRUE(m.SaveProject(Scratch("a.QMX")));
    const std::string text = Unscrambled(ReadFile(Host("a.QMX")));
    // A second of CD audio is 75 blocks: the two-second tone gives 150 here, and the one-second
    // tone gives the 75 checked after loading.
    EXPECT_NE(text.find("ProjectMode=Audio\r\nAudioItem0Type=WaveFile\r\nAudioItem0File=" + two +
                        "\r\nAudioItem0SerialNumber=0\r\nAudioItem0Track=0\r\nAudioItem0StartBlock=0\r\n"
                        "AudioItem0NumberOfBlocks=150\r\nAudioItem1Type=WaveFile\r\n"),
              std::string::npos)
        << text;
    // The file system belongs to data projects only, so an audio project has no such line.
    EXPECT_EQ(text.find("FileSystem="), std::string::npos);
    m.ClearProject();
    ASSERT_TRUE(m.LoadProject(Scratch("a.QMX")));
    ASSERT_EQ(m.AudioItems.Count(), 2);
    EXPECT_EQ(std::string(m.AudioItems.Get(0)->Path), two);
    EXPECT_EQ(m.AudioItems.Get(1)->Length, 75);
}

TEST_F(ProjectTest, AKeyIsFoundAtALineStartWithItsFirstLetterExact)
{
    // Each row gives the text after the [CONFIG] line, whether the load succeeds, and how many
    // items are listed afterwards; %s stands for the path of an existing file.
    const struct {
        const char* body;
        bool loads;
        int items;
    } cases[] = {
        {"ProjectMode=Data\r\nDataItem0=%s\r\n", true, 1},
        {"PROJECTMODE=data\r\nDataItem0=%s\r\n", true, 1},
        {"projectmode=Data\r\nDataItem0=%s\r\n", false, 0},
        {"XProjectMode=Data\r\n", false, 0},
        {"ProjectMode=Mixed\r\n", false, 0},
        // DataItem1 is not read from a DataItem10 line, and a gap ends the list.
        {"ProjectMode=Data\r\nDataItem10=%s\r\n", true, 0},
        {"ProjectMode=Data\r\nDataItem0=%s\r\nDataItem2=%s\r\n", true, 1},
        // Entries that name nothing are skipped.
        {"ProjectMode=Data\r\nDataItem0=C:\\gone\r\nDataItem1=%s\r\n", true, 1},
    };
    TFormMain& m = Main();
    // Nothing is cleared between rows. The third row follows one that left an item, so its count
    // of 0 also shows that a refused load does not keep the earlier list.
    for (const auto& c : cases) {
        std::string body = std::string("[CONFIG]\r\n") + c.body;
        // The search restarts at the beginning after each replacement, which fills both places in
        // the row with a gap; it ends because the path put in has no %s of its own.
        for (std::size_t at; (at = body.find("%s")) != std::string::npos;)
            body.replace(at, 2, Scratch("c.txt"));
        ASSERT_TRUE(WriteFile(Host("k.QMX"), body));
        // The answer must be waiting before the load, as a refused project shows a message box.
        if (!c.loads)
            t_.AnswerBox(1);
        EXPECT_EQ(m.LoadProject(Scratch("k.QMX")), c.loads) << c.body;
        EXPECT_EQ(m.DataItems.Count(), c.items) << c.body;
    }
    // One box for each of the three rows that do not load, and none for entries that were merely
    // skipped.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "#316"));
}

TEST_F(ProjectTest, AFolderOfFiveGibibytesIsWrittenWithTheLowHalfOfItsSize)
{
    std::filesystem::create_directories(Host("big"));
    ASSERT_TRUE(WriteFile(Host("big/huge.bin"), ""));
    std::filesystem::resize_file(Host("big/huge.bin"), 5368709120ull);   // sparse
    TFormMain& m = Main();
    m.OnDropFiles({Scratch("big")});
    ASSERT_EQ(m.DataItems.Count(), 1);
    ASSERT_TRUE(m.SaveProject(Scratch("big.QMX")));
    const std::string text = Unscrambled(ReadFile(Host("big.QMX")));
    // 5368709120 is 0x140000000; its low 32 bits are 0x40000000, which is 1073741824.
    EXPECT_NE(text.find("\r\nDataItem0Size=1073741824\r\n"), std::string::npos) << text;
}

TEST_F(ProjectTest, AFailedSaveKeepsTheEarlierFileSaysSoAndStaysModified)
{
    TFormMain& m = Main();
    m.OnDropFiles({Scratch("c.txt")});
    ASSERT_TRUE(m.SaveProject(Scratch("keep.QMX")));
    const std::string before = ReadFile(Host("keep.QMX"));
    // The forty added items set Modified again and make the new project differ from the saved one,
    // so comparing the bytes later can tell whether the earlier file survived.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "many/f" + std::to_string(i) + ".txt";
        std::filesystem::create_directories(Host("many"));
        ASSERT_TRUE(WriteFile(Host(name), "x"));
        m.OnDropFiles({Scratch(name)});
    }
    ASSERT_TRUE(m.Modified);

    // A disk that fills up: writes beyond 64 bytes fail.
    t_.AnswerBox(1);
    // Starting from true, ok can become false only through the result of SaveProject.
    bool ok = true;
    ASSERT_TRUE(halverd::test::WithFileSizeLimit(64, [&] { ok = m.SaveProject(Scratch("keep.QMX")); }));

    EXPECT_FALSE(ok);
    EXPECT_TRUE(m.Modified);
    EXPECT_EQ(ReadFile(Host("keep.QMX")), before);
    // The file is named as this computer names it.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#108 " + Host("keep.QMX")});
}

} // namespace
