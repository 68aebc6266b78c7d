// A session written at once ends as the write parameters page asked while it was
// written: a multi-session field of 3 (a next session allowed) leaves the disc
// appendable, with one next session start in its disc information, its track
// information and its full TOC, which a later session takes; a field of 0 or 1 closes
// the disc, which then refuses writes and cue sheets without touching its header. A
// write stopped part way, in whichever track of its cue sheet, ends its session at the
// lead-out the cue sheet set, with the cue sheet's tracks; what was never written
// reads as silence or empty blocks.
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
    // The TOC's last track and its lead-out, as block addresses.
    std::pair<int, std::int32_t> LastTrackAndLeadOut()
    {
        ScsiRequest toc = Run({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 0x324);
        EXPECT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
        for (std::size_t at = 4; at + 8 <= 2u + platform::GetBe16(toc.Data.data()); at += 8)
            if (toc.Data[at + 2] == 0xAA)
                return {toc.Data[3], platform::GetBeI32(&toc.Data[at + 4])};
        return {toc.Data[3], -1};
    }
    ScsiRequest DiscInformation() { return Run({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34); }
    // count frames of an audio track from address, through READ CD.
    std::string ReadFrames(std::int32_t address, std::int32_t count)
    {
        Bytes cdb = {0xBE, 0};
        Append(cdb, Be32Bytes(address));
        Append(cdb, {0, 0, std::uint8_t(count), 0x10, 0, 0});
        ScsiRequest r = Run(ScsiRequest(cdb, std::size_t(count) * 2352));
        EXPECT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS) << "read at " << address;
        return std::string(r.Data.begin(), r.Data.end());
    }
    // The blocks of a track from address, audio or data as kind says.
    std::string ReadTrackBlocks(char kind, std::int32_t address, std::int32_t count)
    {
        return kind == 'a' ? ReadFrames(address, count) : ReadData(address, count);
    }
    static std::size_t BlockBytes(char kind) { return kind == 'a' ? 2352 : 2048; }
    // A session of tracks of n blocks each, audio ('a') or data ('d') as kinds says,
    // with a 150-block gap before each.
    static std::int32_t StartOf(std::size_t track) { return std::int32_t(track) * (n + 150); }
    static std::int32_t LeadOut(const std::string& kinds) { return StartOf(kinds.size() - 1) + n; }
    // How a write run ends: flushed (SYNCHRONIZE CACHE, as a writer does when done
    // or stopped); its writer gone, by CLOSE SESSION (the session shown incomplete
    // till then) or by its disc unmounted; or left so by an adapter killed under it
    // (the folder as it was then, loaded into a drive again).
    enum class End { Flush, CloseSession, Unmount, AdapterKilled };
    // The first session of the blank disc in folder written at once, its tracks
    // announced and written blocks of the first one sent, under that multi-session
    // field; the write run ends as end says.
    void WriteSessionAtOnce(const std::string& kinds, int multi, std::int32_t written,
                            const std::string& folder = {}, End end = End::Flush)
    {
        ASSERT_LE(written, n) << "the writes stay in the first track";
        ASSERT_EQ(SetPage(2, false, multi, kinds[0] == 'a' ? 0 : 8).SrbStatus, SRB_STATUS_SUCCESS);
        Bytes sheet;
        for (std::size_t k = 0; k <= kinds.size(); ++k) {
            const char kind = kinds[std::min(k, kinds.size() - 1)];
            const std::uint8_t control = kind == 'a' ? 0x01 : 0x41, form = kind == 'a' ? 0x00 : 0x10;
            if (k == kinds.size()) {
                Append(sheet, CueEntry(control, 0xAA, 1, form, LeadOut(kinds)));
                break;
            }
            Append(sheet, CueEntry(control, std::uint8_t(k + 1), 0, form, StartOf(k) - 150));
            Append(sheet, CueEntry(control, std::uint8_t(k + 1), 1, form, StartOf(k)));
        }
        ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
        const std::size_t size = BlockBytes(kinds[0]);
        ASSERT_TRUE(WriteBlocks(-150, std::string(150 * size, '\0') + Sent(size, written), int(size)));
        if (end == End::Flush) {
            ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
            return;
        }
        if (end == End::CloseSession) {
            EXPECT_EQ(DiscInformation().Data[2] & 0x0F, 0x05) << "its session incomplete";
            ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
            return;
        }
        if (end == End::Unmount) {
            drive->Unload();
        } else {
            const std::string left = folder + ".left";
            std::filesystem::copy(folder, left, std::filesystem::copy_options::recursive);
            drive->Unload();
            std::filesystem::remove_all(folder);
            std::filesystem::rename(left, folder);
        }
        ASSERT_TRUE(port.LoadDisc(folder));
        drive = port.Drive();
    }
    // The blocks sent into the first track: never zero, so that what was not written shows.
    static std::string Sent(std::size_t size, std::int32_t blocks)
    {
        std::string bytes(size * std::size_t(blocks), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(1 + i * 7 % 251);
        return bytes;
    }
    // Every track of the disc's first session reads back as sent: the blocks written,
    // then zeros (silence or empty blocks) to the end of the track, for each track.
    void ExpectFirstSessionAsSent(const std::string& kinds, std::int32_t written)
    {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const std::int32_t sent = k == 0 ? written : 0;
            const std::size_t size = BlockBytes(kinds[k]);
            // Its head, what the stop left, and its last blocks.
            for (std::int32_t from : {0, std::clamp(sent - 4, 0, n - 8), n - 8}) {
                std::string expected = Sent(size, sent).substr(std::min(std::size_t(from) * size, std::size_t(sent) * size),
                                                               8 * size);
                expected.resize(8 * size, '\0');
                EXPECT_TRUE(ReadTrackBlocks(kinds[k], StartOf(k) + from, 8) == expected) << "from " << from;
            }
        }
    }
    // Reloaded from its folder, the header names the cue sheet's tracks; a data
    // track's blocks lie in the header file, apart from every other's, and an audio
    // track has its wave.
    void ExpectHeaderHoldsTheTracks(const std::string& folder, const std::string& kinds)
    {
        MirelHeader h;
        ASSERT_TRUE(h.Load(folder));
        ASSERT_EQ(h.TrackCount, kinds.size());
        const auto fileSize = std::int64_t(std::filesystem::file_size(folder + "/" + DISCINFO_QMR));
        std::int64_t taken = MIREL_HEADER_SIZE;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const MirelTrack& t = h.Tracks[k];
            EXPECT_EQ(t.Start, StartOf(k));
            EXPECT_EQ(t.Count, n);
            if (kinds[k] == 'a') {
                EXPECT_EQ(t.Storage, STORAGE_WAVE_FILE);
                char name[16];
                std::snprintf(name, sizeof name, TRACK_WAV_FORMAT, int(k + 1));
                EXPECT_TRUE(std::filesystem::exists(folder + "/" + name));
                continue;
            }
            EXPECT_EQ(t.BlockSize, 2048);
            EXPECT_GE(std::int64_t(t.Offset), taken);
            taken = std::int64_t(t.Offset) + std::int64_t(t.BlockSize) * t.Count;
            EXPECT_LE(taken, fileSize);
        }
    }
    static constexpr std::int32_t n = 600;
};

TEST_F(SessionEndTest, ASessionAtOnceEndsAsItsWriteParametersAsked)
{
    const struct {
        const char* name;
        const char* kinds;   // the cue sheet's tracks: 'a' audio, 'd' data
        int multi;           // the page's multi-session field
        bool stopped;        // the write ends a third of the way into the first track
        End end = End::Flush;
    } rows[] = {
        {"DataNextAllowed", "d", 3, false},
        {"AudioNextAllowed", "a", 3, false},
        {"AudioStoppedNextAllowed", "a", 3, true},
        {"DataNoNextSession", "d", 0, false},
        {"AudioNoNextSession", "a", 1, false},
        {"DataStoppedNoNextSession", "d", 0, true},
        {"ThreeAudioStoppedInTheFirstNextAllowed", "aaa", 3, true},
        {"DataDataAudioStoppedInTheFirstNextAllowed", "dda", 3, true},
        {"DataAudioAudioStoppedInTheFirstNoNextSession", "daa", 0, true},
        {"ThreeDataStoppedInTheFirstNoNextSession", "ddd", 1, true},
        {"ThreeDataClosedInTheFirstNextAllowed", "ddd", 3, true, End::CloseSession},
        {"DataAudioAudioUnmountedInTheFirstNoNextSession", "daa", 0, true, End::Unmount},
        {"ThreeAudioUnmountedInTheFirstNextAllowed", "aaa", 3, true, End::Unmount},
        // The write's choice went with the adapter: the disc stays appendable.
        {"DataAudioAudioLeftByAKilledAdapter", "daa", 0, true, End::AdapterKilled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (drive)
            drive->Unload();
        const std::string folder = LoadBlank(row.name);
        const std::string kinds = row.kinds;
        const bool open = row.multi == 3 || row.end == End::AdapterKilled;
        const std::int32_t written = row.stopped ? n / 3 : n;
        // Past the lead-out and the next lead-in.
        const std::int32_t next = LeadOut(kinds) + 11250;
        WriteSessionAtOnce(kinds, row.multi, written, folder, row.end);
        // The recorder answers alike as the session ends and once the disc is loaded again.
        for (const char* when : {"as written", "reloaded"}) {
            SCOPED_TRACE(when);
            if (std::string(when) == "reloaded") {
                Reload(folder);
                drive = port.Drive();
                ExpectHeaderHoldsTheTracks(folder, kinds);
            }
            ScsiRequest disc = DiscInformation();
            ASSERT_EQ(disc.SrbStatus, SRB_STATUS_SUCCESS);
            ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
            EXPECT_EQ(LastTrackAndLeadOut(), std::make_pair(int(kinds.size()), LeadOut(kinds)));
            if (open) {
                EXPECT_EQ(disc.Data[2] & 0x0F, 0x01) << "appendable, no session left open";
                EXPECT_EQ(disc.Data[4], 2) << "an empty session after the one written";
                EXPECT_EQ(platform::GetMsf(&disc.Data[17]), next);
                EXPECT_EQ(TrackInfoNwa(), next + 150) << "the next session's first track";
                EXPECT_EQ(NextSessionInToc(1), next);
            } else {
                EXPECT_EQ(disc.Data[2] & 0x0F, 0x0E) << "disc and session complete";
                EXPECT_EQ(disc.Data[4], 1) << "no empty session after the one written";
                EXPECT_EQ(HexText(&disc.Data[16], 8), "00 ff ff ff 00 ff ff ff ")
                    << "no next lead-in, and no lead-out to come";
                EXPECT_NE(Run({0x52, 1, 0, 0, 0, 0xFF, 0, 0, 28, 0}, 28).SrbStatus, SRB_STATUS_SUCCESS)
                    << "no invisible track";
                EXPECT_EQ(NextSessionInToc(1), -1);
            }
            ExpectFirstSessionAsSent(kinds, written);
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
            EXPECT_EQ(drive->Disc.TrackCount, kinds.size());
            continue;
        }
        // A session track at once follows where the disc said; the next one is named
        // where the writing leaves it, and stays there after a reload. The first
        // session's tracks keep what they held.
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
        EXPECT_EQ(ReadData(next + 150, 300), std::string(300 * 2048, 's'));
        ExpectFirstSessionAsSent(kinds, written);
    }
}

// A track at once left open after a session written at once (its writer killed, the
// disc loaded again) is the open track again: it and its session close with its
// blocks, and the next session is named where they end.
TEST_F(SessionEndTest, ATrackLeftOpenAfterASessionAtOnceClosesWithItsBlocks)
{
    const std::string folder = LoadBlank("LeftOpen");
    WriteSessionAtOnce("d", 3, n);
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    const std::int32_t start = TrackInfoNwa();
    ASSERT_EQ(start, LeadOut("d") + 11250 + 150);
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
