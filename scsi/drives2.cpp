/*
 * Works out track positions, session state, disc capacity and read speeds for one drive from its
 * TOC data and mode pages, and sets its block length. The disc queries fetch their data through
 * the owning RVDrive and parse a local copy on each call. Measuring a track can also read its last
 * blocks, which may switch the drive's block mode for a moment. Two things last between calls: the
 * layout of the speed page, once learned, and the block mode last applied.
 */
#include "scsi/drives2.h"

#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "scsi/tocbytes.h"

using namespace toc;

namespace {

// GetTrackLength treats a next-track or lead-out address above this as absent.
constexpr int kFarAddress = 1151848;
// ASC << 8 | ASCQ of a failed read that marks unreadable run-out blocks.
constexpr int kEndProbeSenses[] = {0x0000, 0xC600, 0x6300, 0x6400, 0x1100};

} // namespace

RVScsi2::RVScsi2(RVDrive* drive)
    : drive_(drive), blockMode_(drive ? drive->BlockMode : 0x10) {}

// The answer is simply whether TOC format 0 can be read; the data itself is discarded.
bool RVScsi2::IsClosedLastSession()
{
    std::uint8_t toc0[1200];
    return drive_->ReadToc(0, toc0, false, sizeof toc0);
}

// Leaves lastSession at -1 when the TOC read fails, so callers can tell that from a session
// without a B0 descriptor. b0 is filled only when the result is true.
bool RVScsi2::LastSessionB0(std::uint8_t* b0, int& lastSession)
{
    std::uint8_t full[kFullTocSize];
    lastSession = -1;
    if (!drive_->ReadToc(2, full, true, sizeof full))
        return false;
    lastSession = full[3];
    bool found = false;
    EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
        if (d[D_SESSION] == lastSession && d[D_POINT] == 0xB0) {
            std::memcpy(b0, d, D_SIZE);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool RVScsi2::IsDiscClosed()
{
    std::uint8_t b0[D_SIZE];
    int last = -1;
    bool found = LastSessionB0(b0, last);
    if (last <= 0)
        return false;
    // A last session without B0, or with 0xFF as its minute, offers no address for another
    // session.
    return !found || b0[D_MIN] == 0xFF;
}

int RVScsi2::GetSessionStart(int session)
{
    std::uint8_t full[kFullTocSize];
    if (!drive_->ReadToc(2, full, true, sizeof full))
        return -1;
    int start = -1;
    EachDescriptor(
        full, sizeof full,
        [&](const std::uint8_t* d) {
            // Points above 0x99 are pointers such as A0, A2 or B0, not tracks, so the first match
            // is a track of the session.
            if (d[D_SESSION] == session && d[D_POINT] <= 0x99) {
                start = platform::GetMsfLba(d + D_PMIN);
                return false;
            }
            return true;
        },
        true);
    return start;
}

int RVScsi2::GetTrackStart(int track)
{
    std::uint8_t toc0[2000];
    if (!drive_->ReadToc(0, toc0, false, sizeof toc0))
        return -1;
    int start = -1;
    EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
        if (d[2] == track) {
            start = platform::GetBeI32(d + 4);
            return false;
        }
        return true;
    });
    return start;
}

// Tries the TOC first and falls back to the PMA when it gives no start or no length. Only
// descriptors of the track's own session count, so the last track of a session has no next and
// ends at the lead-out.
int RVScsi2::GetTrackLength(int track)
{
    std::uint8_t full[kFullTocSize];
    if (!drive_->ReadToc(2, full, true, sizeof full))
        return -1;
    int session = drive_->GetTrackSession(track);
    int highestSession = 0, start = -1, next = -1, leadOut = -1;
    bool data = false, xa = false;
    EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
        highestSession = std::max<int>(highestSession, d[D_SESSION]);
        if (d[D_SESSION] != session)
            return true;
        if (d[D_POINT] == track) {
            start = platform::GetMsfLba(d + D_PMIN);
            data = d[D_CONTROL] & 0x04;
        } else if (d[D_POINT] == track + 1) {
            next = platform::GetMsfLba(d + D_PMIN);
        } else if (d[D_POINT] == 0xA0) {
            xa = d[D_PSEC] != 0;
        } else if (d[D_POINT] == 0xA2) {
            leadOut = std::max(leadOut, platform::GetMsfLba(d + D_PMIN));
        }
        return true;
    });
    // The A0 descriptor's PSEC tells 2336-byte data sessions from 2048-byte ones; audio is always
    // 2352.
    int blockSize = !data ? 2352 : xa ? 2336 : 2048;

    int length = -1;
    std::uint8_t toc0[5440];
    if (start != -1) {
        if (highestSession == 1 && drive_->ReadToc(0, toc0, false, sizeof toc0)) {
            int own = -1;
            bool done = false;
            EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
                if (own != -1) {
                    // The 150 blocks before a following track are not part of this one, but a
                    // lead-out (0xAA) has no such gap. From 0 to a track at 10000 gives 9850, to a
                    // lead-out at 10000 gives 10000.
                    length = platform::GetBeI32(d + 4) - own - (d[2] == 0xAA ? 0 : 150);
                    done = true;
                    return false;
                }
                if (d[2] == track)
                    own = platform::GetBeI32(d + 4);
                return true;
            });
            if (!done)
                length = -1;
        } else if (next == -1 || next > kFarAddress) {
            length = leadOut == -1 || leadOut > kFarAddress ? -1 : leadOut - start;
        } else {
            length = next - start - 150;
        }
        if (length != -1) {
            if (drive_->DriveType == 0x0903 && next == -1)
                length -= 1;
            if (ProbeTrackEnd(start, length, blockSize))
                length -= 2;
        }
    }
    if (start == -1 || length == -1) {
        std::uint8_t pma[kFullTocSize];
        if (!drive_->ReadToc(3, pma, true, sizeof pma))
            return -1;
        length = -1;
        EachDescriptor(pma, sizeof pma, [&](const std::uint8_t* d) {
            if (d[D_POINT] == track) {
                length = platform::GetMsf(d + D_MIN) - platform::GetMsf(d + D_PMIN) - 2;
                return false;
            }
            return true;
        });
    }
    return length;
}

// The probe reads in the mode that suits its block size (an audio track is not
// read as Mode 1), and puts the drive back as it was.
bool RVScsi2::ProbeTrackEnd(int start, int length, int blockSize)
{
    endProbe_ = 0;
    std::uint8_t savedMode = drive_->BlockMode;
    int savedSize = drive_->BlockSize;
    if (blockSize == 2352)
        drive_->SetBlockMode(0x08, 2352);
    else if (blockSize == 2336)
        drive_->SetBlockMode(0x20, 2336);
    std::uint8_t block[2448];
    for (int lba = start + length - 2; lba <= start + length - 1 && !endProbe_; ++lba) {
        // Cleared first, so that a code left by an earlier command cannot be taken for this
        // read's.
        AspiSenseCode() = 0;
        if (drive_->Read(lba, 1, blockSize, block))
            continue;
        // Drops the sense key. A failed read that left no code gives 0x0000, which is listed too
        // and counts as run-out.
        int code = static_cast<int>(AspiSenseCode() & 0xFFFF);
        for (int listed : kEndProbeSenses)
            if (code == listed)
                endProbe_ = 1;
    }
    if (drive_->BlockMode != savedMode || drive_->BlockSize != savedSize)
        drive_->SetBlockMode(savedMode, savedSize);
    return endProbe_ != 0;
}

int RVScsi2::GetUsedBlocks()
{
    std::uint8_t b0[D_SIZE];
    int last = -1;
    bool found = LastSessionB0(b0, last);
    if (last < 0)
        return -1;
    if (last == 0)
        return 0;
    if (!found)
        return -1;
    // With no further session possible the B0 descriptor's PMIN address is used; otherwise the
    // start of the next session marks the used space.
    return b0[D_MIN] == 0xFF ? platform::GetMsf(b0 + D_PMIN) : platform::GetMsf(b0 + D_MIN);
}

// Returns -1 for a failed read or no session, and 0 when no further session can be added.
int RVScsi2::GetFreeBlocks()
{
    std::uint8_t b0[D_SIZE];
    int last = -1;
    bool found = LastSessionB0(b0, last);
    if (last <= 0)
        return -1;
    if (!found || b0[D_MIN] == 0xFF)
        return 0;
    return platform::GetMsf(b0 + D_PMIN) - platform::GetMsf(b0 + D_MIN);
}

// The layout is settled by the first page with a nonzero speed byte and then kept. Byte 3 of 16 or
// more means the speed sits in its high nibble (3), otherwise a nonzero byte 2 holds it (2). Form
// 4 is recognised, but neither read nor set.
bool RVScsi2::LearnSpeedForm(const std::uint8_t* page)
{
    if (speedForm_ == 0 && (page[2] != 0 || page[3] != 0))
        speedForm_ = page[3] >= 16 ? 3 : page[2] != 0 ? 2 : 4;
    return speedForm_ != 0;
}

bool RVScsi2::GetSpeedPage(int& speed)
{
    std::uint8_t page[16] = {};
    if (!drive_->ModeSense(0x31, page, sizeof page) || page[1] != 2)
        return false;
    LearnSpeedForm(page);
    int factor = speedForm_ == 2 ? page[2] * 2 : speedForm_ == 3 ? page[3] / 16 * 2 : 0;
    if (factor == 0)
        return false;
    // One factor is 176.4 KB/s, rounded. Byte 2 = 4, or byte 3 = 0x40, gives factor 8 and 1411
    // KB/s.
    speed = (factor * 1764 + 5) / 10;
    return true;
}

bool RVScsi2::SetSpeed(int speed)
{
    if (speedForm_ == 0) {
        std::uint8_t page[16] = {};
        if (drive_->ModeSense(0x31, page, sizeof page) && page[1] == 2)
            LearnSpeedForm(page);
    }
    int factor = speed;
    if (speed == 0x7FFFFFFF)
        factor = 0xFF * 2;
    else if (speed >= 176 && speed <= 20000)
        factor = speed / 176;
    // The page counts in double-speed steps: 1411 / 176 = 8, stored as 4. Odd factors round down,
    // and the maximum is clamped to what the field holds.
    int value = factor / 2;
    std::uint8_t page[4] = {0x31, 2, 0, 0};
    if (speedForm_ == 2)
        page[2] = static_cast<std::uint8_t>(std::min(value, 0xFF));
    else if (speedForm_ == 3)
        page[3] = static_cast<std::uint8_t>(std::min(value, 0x0F) * 16);
    else
        return false;
    return drive_->ModeSelect(page, sizeof page, 15);
}

bool RVScsi2::GetReadSpeeds(std::vector<int>& speeds)
{
    speeds.clear();
    int highest = 0;
    if (!SetSpeed(0x7FFFFFFF) || !GetSpeedPage(highest))
        return false;
    // Factors 2 and 3 both send step 1, so only a speed above the last one kept is added. The
    // drive stays at the last speed it accepted.
    for (int factor = 1; factor <= highest / 176; ++factor) {
        int speed = 0;
        if (SetSpeed(factor) && GetSpeedPage(speed) && (speeds.empty() || speed > speeds.back()))
            speeds.push_back(speed);
    }
    return !speeds.empty();
}

bool RVScsi2::SetBlockLength(int length)
{
    std::uint8_t list[12] = {};
    // Length of the single block descriptor after the 4-byte header; the block length goes into
    // its last two bytes.
    list[3] = 8;
    platform::PutBe16(list + 10, static_cast<std::uint16_t>(length));
    if (AspiModeSelect(drive_->DeviceId, list, sizeof list, 16) == 0)
        return true;
    // Sense 05/26/02, parameter value invalid, counts as success.
    return AspiSenseCode() == 0x052602;
}

bool RVScsi2::SetBlockMode()
{
    bool ok = SetBlockLength(drive_->BlockSize);
    // Only a change into a mode with bit 0x08, on a drive that is no recorder, starts and stops
    // audio play. blockMode_ still holds the previous mode here, so it must be updated afterwards.
    if (!drive_->IsRecorder() && !(blockMode_ & 0x08) && (drive_->BlockMode & 0x08)) {
        if (AspiPlayAudio(drive_->DeviceId, -1, 15) != 0)
            AspiPlayAudio(drive_->DeviceId, 0, 15);
        platform::Sleep(100);
        AspiStopPlay(drive_->DeviceId);
    }
    blockMode_ = drive_->BlockMode;
    return ok;
}

// Does nothing once kCapacity drives are held, and the caller is not told.
void RVDrives::Add(RVDrive* drive)
{
    if (count_ < kCapacity)
        drives_[count_++] = drive;
}

RVDrive* RVDrives::Get(int index) const { return index >= 0 && index < count_ ? drives_[index] : nullptr; }
