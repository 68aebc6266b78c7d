// The write thread: its flush time-out, the lead-in's CD-TEXT symbols, which failures
// count as an underrun, and the CD-TEXT of a disc written at once on the adapter's
// recorder read back as the drive reports it, and the numbered text a refused close leaves.
#include "engine_fixture.h"

#include "common/langtext.h"
#include "disc/cdtext.h"
#include "disc/zvfile.h"
#include "platform/fs.h"
#include "recording/thwrcd.h"
#include "recording/threadwait.h"
#include "scsi/drivedisc.h"
#include "scsi/drives3.h"
#include "support/test_roots.h"

namespace {

using namespace enginetest;

TEST(WriteThread, TheFlushTimeOutNeverFallsBelowTheBase)
{
    struct Case {
        std::uint32_t mode;
        int blocks;
        int ms;
    } cases[] = {
        {0, 300000, 180000},
        {WRITE_FLUSH, 2000000, 180000},
        {WRITE_LARGE_DISC, 500000, 180000 + 13 * 40000},
        {WRITE_LARGE_DISC, 540000, 180000},
        {WRITE_LARGE_DISC, 553847, 180000},
        {WRITE_LARGE_DISC, 2407500, 180000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TThreadWriteCd::FlushTimeout(c.mode, c.blocks), c.ms) << c.blocks;
}

TEST(WriteThread, FailuresOfTheUnderrunClass)
{
    struct Case {
        DWORD sense;
        int error, address;
        std::uint32_t status;
    } cases[] = {
        {0x0BBA00, 11, 500, WRITE_UNDERRUN},   {0x030C09, 3, 500, WRITE_UNDERRUN},
        {0x052102, 5, 0, WRITE_UNDERRUN},      {0x031100, 3, 500, WRITE_MEDIUM_ERROR},
        {0x052400, 5, 0, WRITE_FAILED},        {0x052400, 5, -150, WRITE_FAILED},
        {0x052400, 5, 1, WRITE_UNDERRUN},      {0, 195, 500, WRITE_UNDERRUN},
        {0x020407, 2, 500, WRITE_UNDERRUN},    {0x020401, 2, 500, WRITE_FAILED},
        {0, 16, 500, WRITE_FAILED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TThreadWriteCd::FailureStatus(c.sense, c.error, c.address), c.status) << std::hex << c.sense;
}

// Each 18-byte pack becomes 24 six-bit symbols, four packs to a block's 96 bytes,
// and the packs start again after the last one.
TEST(WriteThread, LeadInSymbolsCycleThePacks)
{
    std::uint8_t packs[2 * 18 + 1] = {};
    for (int i = 0; i < 36; ++i)
        packs[i] = static_cast<std::uint8_t>(0x80 + i * 7);
    std::string symbols = TThreadWriteCd::LeadInSymbols(packs, 2);
    ASSERT_EQ(symbols.size(), 192u);
    for (int pack = 0; pack < 8; ++pack) {
        const std::uint8_t* p = packs + (pack % 2) * 18;
        for (int i = 0; i < 18; i += 3) {
            std::uint32_t v = std::uint32_t{p[i]} << 16 | p[i + 1] << 8 | p[i + 2];
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(static_cast<std::uint8_t>(symbols[pack * 24 + i / 3 * 4 + k]), v >> (18 - 6 * k) & 0x3F)
                    << "pack " << pack << " byte " << i;
        }
    }
}

// Drive 0: WAV TITLE [TRACK-TO-CLOSE]: one audio track written at once with its CD-TEXT in the lead-in.
HALVERD_CHILD(WriteWithCdText)
{
    std::string texts;
    if (!platform::HostToWinPath(halverd::test::BinaryDir() + "/lang/test.SOE", texts) ||
        !LoadLangFile(texts.c_str()))
        return 4;
    ProgramDrives d;
    RVDrive* drive = Recorder(d);
    int track = 0, address = 0;
    if (!drive || !drive->Lock(true) || !drive->SetWriteType(1) || !drive->SetCloseDisc(true) ||
        !drive->SetRecordingMode(0x08, false, -1) || !drive->GetWritePosition(track, address))
        return 2;
    CDTEXT text;
    text.SetTrackCount(1);
    text.AlbumTitleE = "Lead-in";
    text.AlbumPerformerE = "The engine";
    text.TracksE.Item(0)->Title = args.at(1).c_str();
    text.TracksE.Item(0)->Performer = "The engine";
    int bytes = 0;
    const std::uint8_t* packs = text.GetPacks(&bytes);
    RVWItems items;
    items.BeginAddress = address + 150;
    items.Items[0] = {track, 0x08, items.BeginAddress, 0};
    items.Count = 1;
    items.CdText = 1;
    TThreadWriteCd t;
    t.DstDrive = drive;
    t.File = args.at(0);
    t.DstAddress = address;
    t.PreGap = 150;
    t.Mode = WRITE_FLUSH;
    t.CdTextPacks = packs;
    if (args.size() > 2) {
        t.Mode |= WRITE_CLOSE_TRACK;
        t.WriteTrack = std::stoi(args.at(2));
    }
    {
        ZvFile wave(args.at(0).c_str());
        t.Blocks = static_cast<int>((wave.Size() + 2351) / 2352);
        items.Items[0].Length = t.Blocks;
    }
    if (!packs || !drive->SendCueSheet(&items))
        return 3;
    DiscThreadView view;
    t.Resume();
    std::printf("status %X\n", static_cast<unsigned>(WaitDiscThread(t, view)));
    std::printf("%s\n", t.Message);
    drive->Unlock();
    return 0;
}

// Drive 0: the disc's CD-TEXT as the drive reports it.
HALVERD_CHILD(ReadCdText)
{
    ProgramDrives d;
    RVDrive* drive = Recorder(d);
    if (!drive)
        return 2;
    RVDriveDisc disc(drive);
    CDTEXT text;
    if (!text.ReadFromDrive(&disc) || text.TracksE.Count() < 1)
        return 3;
    std::printf("%s / %s: %s / %s\n", text.AlbumTitleE.CStr(), text.AlbumPerformerE.CStr(),
                text.TracksE.Item(0)->Title.CStr(), text.TracksE.Item(0)->Performer.CStr());
    return 0;
}

TEST_F(EngineTest, CdTextWrittenIntoTheLeadInIsWhatTheDriveReports)
{
    std::string disc = roots.scratch() + "/With text";
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc)), 0);
    Mount(disc);
    std::string wav;
    std::string samples = ReadFile(MakeAudio("titled", "3 sine 550", &wav));
    EXPECT_EQ(Record("WriteWithCdText", {wav, "A sine of 550 Hz"}), (std::vector<std::string>{"status 1", ""}));
    Eject();
    Mount(disc);
    EXPECT_EQ(Record("ReadCdText", {}),
              (std::vector<std::string>{"Lead-in / The engine: A sine of 550 Hz / The engine"}));
    ExpectWave(disc + "/TRACK01.WAV", samples);
}

// The text the thread leaves when the recorder refuses to close the track is a
// numbered one, with the sense code.
TEST_F(EngineTest, ARefusedCloseOfTheTrackLeavesANumberedText)
{
    std::string disc = roots.scratch() + "/Refused close";
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc)), 0);
    Mount(disc);
    std::string wav;
    MakeAudio("closed", "1 sine 440", &wav);
    std::vector<std::string> out = Record("WriteWithCdText", {wav, "Closed", "99"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "status 800A");
    EXPECT_EQ(out[1].rfind("#1397 ", 0), 0u) << out[1];
}

} // namespace
