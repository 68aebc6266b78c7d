// A session written at once ends as the write parameters page asked while it was
// written: a multi-session field of 3 (a next session allowed) leaves the disc
// appendable, with one next session start in its disc information, its track
// information and its full TOC, which a later session takes; a field of 0 or 1 closes
// the disc, which then refuses writes and cue sheets without touching its header. A
// write stopped part way ends its session at the lead-out its cue sheet set.
#include "recording_fixture.h"

using namespace driver;
using namespace drivetest;

namespace {

class SessionEndTest : public RecordingTest {
protected:
    // Where the full TOC's B0 point of a session says the next session starts; -1 when
    // it names none (no B0 point, or FF:FF:FF).
    std::int32_t NextSessionInToc(int session)
    {
        ScsiRequest toc = Run({0x43, 2, 2, 0, 0, 0, 1, 0x10, 0, 0}, 4096);
        EXPECT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
        for (std::size_t at = 4; at + 11 <= 2u + platform::GetBe16(toc.Data.data()); at += 11)
            if (toc.Data[at] == session && toc.Data[at + 3] == 0xB0)
                return toc.Data[at + 4] == 0xFF ? -1 : platform::GetMsf(&toc.Data[at + 4]) - 150;
        return -1;
    }
    ScsiRequest DiscInformation() { return Run({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34); }
    // The first session of a blank disc written at once, its one track of n blocks
    // announced and so many of them written, under that multi-session field.
    void WriteSessionAtOnce(bool audio, int multi, std::int32_t written)
    {
        const int size = audio ? 2352 : 2048;
        const std::uint8_t control = audio ? 0x01 : 0x41, form = audio ? 0x00 : 0x10;
        ASSERT_EQ(SetPage(2, false, multi, audio ? 0 : 8).SrbStatus, SRB_STATUS_SUCCESS);
        Bytes sheet = CueEntry(control, 1, 0, form, -150);
        Append(sheet, CueEntry(control, 1, 1, form, 0));
        Append(sheet, CueEntry(control, 0xAA, 1, form, n));
        ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
        ASSERT_TRUE(WriteBlocks(-150, std::string(std::size_t(150 + written) * size, 'w'), size));
        ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    }
    static constexpr std::int32_t n = 600;
    static constexpr std::int32_t next = n + 11250;   // past the lead-out and the next lead-in
};

TEST_F(SessionEndTest, ASessionAtOnceEndsAsItsWriteParametersAsked)
{
    const struct {
        const char* name;
        bool audio;
        int multi;      // the page's multi-session field
        bool stopped;   // the write ends a third of the way into the track
    } rows[] = {
        {"DataNextAllowed", false, 3, false},      {"AudioNextAllowed", true, 3, false},
        {"AudioStoppedNextAllowed", true, 3, true}, {"DataNoNextSession", false, 0, false},
        {"AudioNoNextSession", true, 1, false},     {"DataStoppedNoNextSession", false, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (drive)
            drive->Unload();
        const std::string folder = LoadBlank(row.name);
        const bool open = row.multi == 3;
        WriteSessionAtOnce(row.audio, row.multi, row.stopped ? n / 3 : n);
        // The recorder answers alike as the session ends and once the disc is loaded again.
        for (const char* when : {"as written", "reloaded"}) {
            SCOPED_TRACE(when);
            if (std::string(when) == "reloaded") {
                Reload(folder);
                drive = port.Drive();
            }
            ScsiRequest disc = DiscInformation();
            ASSERT_EQ(disc.SrbStatus, SRB_STATUS_SUCCESS);
            ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
            if (open) {
                EXPECT_EQ(disc.Data[2] & 0x0F, 0x01) << "appendable, no session left open";
                EXPECT_EQ(disc.Data[4], 2) << "an empty session after the one written";
                EXPECT_EQ(platform::GetMsf(&disc.Data[17]), next);
                EXPECT_EQ(TrackInfoNwa(), next + 150) << "the next session's first track";
                EXPECT_EQ(NextSessionInToc(1), next);
            } else {
                EXPECT_EQ(disc.Data[2] & 0x0F, 0x0E) << "disc and session complete";
                EXPECT_EQ(disc.Data[4], 1) << "no empty session after the one written";
                EXPECT_NE(Run({0x52, 1, 0, 0, 0, 0xFF, 0, 0, 28, 0}, 28).SrbStatus, SRB_STATUS_SUCCESS)
                    << "no invisible track";
                EXPECT_EQ(NextSessionInToc(1), -1);
            }
        }
        const std::string header = ReadFile(folder + "/" + DISCINFO_QMR);
        Bytes cdb = {0x2A, 0};
        Append(cdb, Be32Bytes(next + 150));
        Append(cdb, {0, 0, 1, 0});
        if (!open) {
            // Track at once, then a cue sheet for session at once: refused, the header as it was.
            EXPECT_NE(Run(ScsiRequest(cdb, 2048)).SrbStatus, SRB_STATUS_SUCCESS);
            ASSERT_EQ(SetPage(2, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
            Bytes more = CueEntry(0x41, 2, 0, 0x10, next);
            Append(more, CueEntry(0x41, 2, 1, 0x10, next + 150));
            Append(more, CueEntry(0x41, 0xAA, 1, 0x10, next + 450));
            EXPECT_NE(SendCue(more).SrbStatus, SRB_STATUS_SUCCESS);
            EXPECT_TRUE(ReadFile(folder + "/" + DISCINFO_QMR) == header);
            Reload(folder);
            drive = port.Drive();
            EXPECT_EQ(drive->Disc.TrackCount, 1);
            continue;
        }
        // A session track at once follows where the disc said; the next one is named
        // where the writing leaves it, and stays there after a reload.
        ASSERT_TRUE(WriteBlocks(next + 150, std::string(300 * 2048, 's'), 2048));
        ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
        ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
        ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
        const std::int32_t third = drive->GetNextWritableAddress();
        EXPECT_EQ(NextSessionInToc(2), third);
        EXPECT_EQ(platform::GetMsf(&DiscInformation().Data[17]), third);
        Reload(folder);
        drive = port.Drive();
        EXPECT_EQ(drive->GetNextWritableAddress(), third);
        EXPECT_EQ(NextSessionInToc(2), third);
        EXPECT_EQ(ReadData(next + 150, 1), std::string(2048, 's'));
    }
}

// A track at once left open after a session written at once (its writer killed, the
// disc loaded again) is the open track again: it and its session close with its
// blocks, and the next session is named where they end.
TEST_F(SessionEndTest, ATrackLeftOpenAfterASessionAtOnceClosesWithItsBlocks)
{
    const std::string folder = LoadBlank("LeftOpen");
    WriteSessionAtOnce(false, 3, n);
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    const std::int32_t start = TrackInfoNwa();
    ASSERT_EQ(start, next + 150);
    const std::string blocks(100 * 2048, 'k');
    ASSERT_TRUE(WriteBlocks(start, blocks, 2048));
    Reload(folder);
    drive = port.Drive();
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(DiscInformation().Data[2] & 0x0F, 0x05) << "appendable, its last session open";
    EXPECT_EQ(TrackInfoNwa(), start + 100 + 150) << "the track after the open one";
    ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 2);
    EXPECT_EQ(drive->GetNextWritableAddress(), start + 100 + 6750);
    EXPECT_EQ(NextSessionInToc(2), start + 100 + 6750);
    EXPECT_EQ(ReadData(start, 100), blocks);
}

} // namespace
