/*
 * Turns the answer to READ TOC into a list of tracks and reads data blocks, with Command as the
 * one way to the device. ReadMedium fills the list; until it has returned Ready once, TrackCount
 * is 0 and the other track calls give -1. Block reads do not depend on it. Tracks are counted by
 * their place in the list, and the lead-out that closes it gives the last track its end.
 */
#include "scsi/cdfsdrive.h"

#include "disc/disckind.h"
#include "platform/byteorder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kRead10 = 0x28;
// The adapter moves at most 65535 bytes a request.
constexpr std::uint32_t kBlocksPerRequest = 31;
// A 4-byte header, 8 bytes for each of up to 99 tracks and the lead-out, and 8 to spare: 812,
// which the CDB carries as 3 and 0x2C.
constexpr int kTocBytes = 4 + 100 * 8 + 8;

} // namespace

bool CdfsDrive::Command(const std::vector<std::uint8_t>& cdb, std::uint8_t* data, std::uint32_t length, int& senseKey,
                        int& asc)
{
    platform::scsi::Request request;
    std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
    request.cdbLength = static_cast<std::uint8_t>(cdb.size());
    request.direction = platform::scsi::Direction::In;
    request.data = data;
    request.length = length;
    request.timeoutMs = 20000;
    platform::scsi::Result result;
    senseKey = asc = 0;
    if (!platform::scsi::Execute(device_, request, result) || result.error != 0 ||
        result.hostStatus != platform::scsi::kHostOk) {
        senseKey = 0xFF;
        return false;
    }
    if (result.scsiStatus == 0)
        return true;
    // Fixed-format sense data has the key in byte 2 and the code in byte 12, so fewer than 13
    // bytes hold no code; 0xFE then stays apart from a real key, which is at most 15.
    if (result.senseLength >= 13) {
        senseKey = result.sense[2] & 0x0F;
        asc = result.sense[12];
    } else {
        senseKey = 0xFE;
    }
    return false;
}

CdfsDrive::Medium CdfsDrive::ReadMedium()
{
    std::vector<std::uint8_t> toc(kTocBytes);
    int key = 0, asc = 0;
    if (!Command({kReadToc, 0, 0, 0, 0, 0, 0, kTocBytes >> 8, kTocBytes & 0xFF, 0}, toc.data(), kTocBytes, key, asc)) {
        if (key == 0xFF)
            return Medium::Failed;
        return key == 6 ? Medium::Changed : Medium::Absent;
    }
    // The length field does not count its own two bytes. A disc with one track reports 18, so 20
    // bytes are kept: the header and two descriptors, track and lead-out. The cap keeps a larger
    // claim within the buffer.
    const std::size_t length = std::min<std::size_t>(platform::GetBe16(toc.data()) + 2u, toc.size());
    toc.resize(length);
    std::vector<Track> tracks;
    for (std::size_t at = 4; at + 8 <= length; at += 8) {
        Track t;
        t.number = toc[at + 2];
        t.data = (toc[at + 1] & 0x04) != 0;
        t.start = static_cast<int>(platform::GetBe32(toc.data() + at + 4));
        tracks.push_back(t);
    }
    if (tracks.size() < 2 || tracks.back().number != 0xAA)
        return Medium::Absent;
    // The first track of the last session; a drive that cannot tell has one session.
    std::uint8_t session[12] = {};
    int first = 1;
    if (Command({kReadToc, 0, 1, 0, 0, 0, 0, 0, sizeof session, 0}, session, sizeof session, key, asc))
        first = std::max(1, static_cast<int>(session[6]));
    else if (key == 6)
        return Medium::Changed;
    // Stored only now, so an answer that failed or changed midway leaves the earlier TOC and
    // tracks as they were.
    toc_ = std::move(toc);
    tracks_ = std::move(tracks);
    lastSessionFirstTrack_ = first;
    // The extra byte makes a comparison of Toc() also notice a different last session.
    toc_.push_back(static_cast<std::uint8_t>(first));
    return Medium::Ready;
}

bool CdfsDrive::ReadBlocks(std::uint32_t block, std::uint32_t count, std::uint8_t* out)
{
    // 70 blocks go out as 31, 31 and 8; a failure midway leaves the earlier pieces in the buffer.
    while (count > 0) {
        const std::uint32_t n = std::min(count, kBlocksPerRequest);
        int key = 0, asc = 0;
        if (!Command({kRead10, 0, static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
                      static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block), 0,
                      static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0},
                     out, n * 2048, key, asc))
            return false;
        block += n;
        count -= n;
        out += static_cast<std::size_t>(n) * 2048;
    }
    return true;
}

int CdfsDrive::TrackCount() { return tracks_.empty() ? 0 : static_cast<int>(tracks_.size()) - 1; }

int CdfsDrive::TrackStart(int track)
{
    return track >= 1 && track <= TrackCount() ? tracks_[static_cast<std::size_t>(track - 1)].start : -1;
}

int CdfsDrive::TrackLength(int track)
{
    if (track < 1 || track > TrackCount())
        return -1;
    // The next entry's start serves as the end, so a gap between sessions counts towards the track
    // before it.
    return tracks_[static_cast<std::size_t>(track)].start - tracks_[static_cast<std::size_t>(track - 1)].start;
}

int CdfsDrive::TrackSession(int track)
{
    if (track < 1 || track > TrackCount())
        return -1;
    return tracks_[static_cast<std::size_t>(track - 1)].number >= lastSessionFirstTrack_ ? 2 : 1;
}

int CdfsDrive::TrackBlockMode(int track)
{
    if (track < 1 || track > TrackCount())
        return -1;
    return tracks_[static_cast<std::size_t>(track - 1)].data ? BLOCK_MODE1 : BLOCK_AUDIO;
}

bool CdfsDrive::SetBlockMode(int mode, int blockSize) { return mode == BLOCK_MODE1 && blockSize == 2048; }

int CdfsDrive::BlockMode() const { return BLOCK_MODE1; }

bool CdfsDrive::Read(int address, int count, void* buffer)
{
    return address >= 0 && count > 0 &&
           ReadBlocks(static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(count),
                      static_cast<std::uint8_t*>(buffer));
}

// Asks the device afresh and leaves the stored TOC alone. The CDB has 16 bits for the size, so it
// must stay within 65535.
bool CdfsDrive::ReadToc(int format, int track, void* buffer, int size)
{
    int key = 0, asc = 0;
    return Command({kReadToc, 0, static_cast<std::uint8_t>(format), 0, 0, 0, static_cast<std::uint8_t>(track),
                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size), 0},
                   static_cast<std::uint8_t*>(buffer), static_cast<std::uint32_t>(size), key, asc);
}
