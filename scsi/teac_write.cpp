// The TEAC back-end's writing: the track layout as sub-code records with address
// limits, preparing and completing tracks, closing tracks and sessions (fixation
// and freezing), laser calibration and flushing.
#include "scsi/teac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/keeper.h"
#include "common/rvlog2.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "scsi/aspi2.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/scsilog.h"

namespace {

// Lays tracks out on the disc with vendor commands, then closes them. A layout starts with command
// 0xE4; after it, each address range is a SetLimit followed by a four-byte record naming track and
// index. PreWrite and PostWrite do this for one track and leave prepared_ set, which tells
// CloseTrack that only fixation remains. SetSubcode does it for a whole list and ends with the
// session's table. CloseSession builds the same kind of table from the PMA and hands over to
// Freeze.
constexpr std::uint32_t kCalibrationNeeded = 0x059B01;

// The bytes of a record as the log shows them.
std::string Hex(const std::uint8_t* data, int length)
{
    std::string text;
    char item[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(item, sizeof item, "%02X ", data[i]);
        text += item;
    }
    return text;
}

// 4650 frames give 01 02 00: 4650 / 4500 is 1, 4650 / 75 is 62, which leaves 2 past the whole
// minute, and no frames remain. The 150 frames between address 0 and absolute time are the
// caller's to add.
void PutMsfBcd(std::uint8_t* at, int frames)
{
    at[0] = TeacToBcd(frames / 4500);
    at[1] = TeacToBcd(frames / 75 % 60);
    at[2] = TeacToBcd(frames % 75);
}

} // namespace

// High nibble 4 marks a data track, low nibble 1 is the Q sub-code's address mode. The drive's
// current BlockMode decides, so the mode must be set before PreWrite or PostWrite runs.
int RVTeac::Control() const
{
    return drive_->BlockMode & 0x30 ? 0x41 : 0x01;
}

// Both numbers travel high byte first. A start before address 0 goes out in two's complement: -150
// is sent as FFFFFF6A.
bool RVTeac::SetLimit(int start, int count)
{
    std::uint8_t cdb[12] = {0xB3};
    platform::PutBe32(cdb + 2, static_cast<std::uint32_t>(start));
    platform::PutBe32(cdb + 6, static_cast<std::uint32_t>(count));
    return Send(cdb, sizeof cdb, kNoData, nullptr, 0, 3);
}

// A length of zero or less sends the command without a data phase, which is how SetSubcode passes
// on an empty list. The length field has 16 bits.
bool RVTeac::SendSubcode(const void* data, int length)
{
    std::uint8_t cdb[10] = {0xC2};
    platform::PutBe16(cdb + 7, static_cast<std::uint16_t>(std::max(length, 0)));
    return Send(cdb, sizeof cdb, length > 0 ? kOut : kNoData, const_cast<void*>(data),
                static_cast<std::uint32_t>(std::max(length, 0)), 10);
}

// Belongs to the range set by the SetLimit just before it. Flag 1 goes with index 0, the gap
// before a track, and flag 0 with index 1, the track itself.
bool RVTeac::SendRecord(int flag, int control, int track, int index, const char* logPrefix)
{
    const std::uint8_t record[4] = {static_cast<std::uint8_t>(flag), static_cast<std::uint8_t>(control), TeacToBcd(track),
                                    static_cast<std::uint8_t>(index)};
    ScsiLog("%s%s\n", logPrefix, Hex(record, sizeof record).c_str());
    return SendSubcode(record, sizeof record);
}

namespace {

bool SendE4(RVTeac& teac)
{
    const std::uint8_t cdb[12] = {0xE4};
    return teac.Send(cdb, sizeof cdb, RVTeac::kNoData, nullptr, 0, 3);
}

} // namespace

// For address 0 and 300 blocks in a mode with a 0x30 bit, the ranges are 150 blocks from -150 for
// the gap, then 302 blocks from 0 for the track.
bool RVTeac::PreWrite(int track, int address, int blocks)
{
    const int control = Control();
    ScsiLog("Teac->PreWrite(Track=%d, Address=%d, Size=%d);\n", track, address, blocks);
    if (drive_->BlockMode & 0x30)
        blocks += 2;
    // Kept for a later PostWrite that passes -1; the size already includes the two extra blocks.
    track_ = track;
    address_ = address;
    size_ = blocks;
    if (!SendE4(*this))
        return false;
    ScsiLog("Teac->PreWrite: WriteAddress=%d(%06X)\n", address, static_cast<unsigned>(address));
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "Teac->PreWrite: SetLimit(%d(%05X), %d(%05X)); Subcode = ", address - 150,
                  static_cast<unsigned>(address - 150), 150, 150u);
    if (!SetLimit(address - 150, 150) || !SendRecord(1, control, track, 0, prefix))
        return false;
    return LimitTrack(track, address, blocks, control);
}

bool RVTeac::LimitTrack(int track, int address, int blocks, int control)
{
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "Teac->PreWrite: SetLimit(%d(%05X), %d(%05X)); Subcode = ", address,
                  static_cast<unsigned>(address), blocks, static_cast<unsigned>(blocks));
    if (!SetLimit(address, blocks) || !SendRecord(0, control, track, 1, prefix))
        return false;
    // Set only once the drive has taken both the limit and the record, since CloseTrack goes
    // straight to fixation on the strength of it.
    prepared_ = true;
    return true;
}

// Gives the track's own range again, without the gap that PreWrite sends. An argument of -1 stands
// for the value kept from the earlier call and is accepted only while prepared_ is set.
bool RVTeac::PostWrite(int track, int address, int blocks)
{
    if (!prepared_ && (track == -1 || address == -1 || blocks == -1))
        return false;
    const int control = Control();
    ScsiLog("Teac->PostWrite(Track=%d, Address=%d, Size=%d);\n", track, address, blocks);
    // Only a size given by the caller grows by two. After a PreWrite of 300 data blocks size_ is
    // 302, so 300 and -1 both come to 302 here.
    if (blocks != -1 && (drive_->BlockMode & 0x30))
        blocks += 2;
    track_ = track = track == -1 ? track_ : track;
    address_ = address = address == -1 ? address_ : address;
    size_ = blocks = blocks == -1 ? size_ : blocks;
    if (!SendE4(*this))
        return false;
    ScsiLog("Teac->PreWrite: WriteAddress=%d(%06X)\n", address, static_cast<unsigned>(address));
    return LimitTrack(track, address, blocks, control);
}

// Sends no user data. PreWrite leaves prepared_ set, so CloseTrack takes its short path to
// FixateTrack; that is why CloseTrack can itself call this method without looping.
bool RVTeac::WriteTrack(int track, int address, int blocks)
{
    return PreWrite(track, address, blocks) && CloseTrack(track);
}

bool RVTeac::SetSubcode(const RVWItems* items)
{
    if (!items || items->Count == 0)
        return SendSubcode(nullptr, 0);
    const std::uint32_t count = std::min<std::uint32_t>(items->Count, RVWItems::kMaxItems);
    // One item with 0x20 marks the whole session; in the A0 record this value is the CD-ROM XA
    // disc type.
    std::uint8_t discType = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (items->Items[i].BlockMode & 0x20)
            discType = 0x20;
    if (!SendE4(*this))
        return false;
    // Each item's own BlockMode decides here, not the drive's as in Control().
    auto controlOf = [](const RVWItem& item) { return item.BlockMode & 0x08 ? 0x01 : 0x41; };
    // b is the end of the previous track, so each gap runs from there to the next start. Tracks at
    // 0 with length 1000 and at 1150 give gaps of 150 blocks from -150 and from 1000.
    int b = items->Items[0].Start - 150;
    for (std::uint32_t i = 0; i < count; ++i) {
        const RVWItem& item = items->Items[i];
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "SetSubcode: %6d -- %6d = ", b, item.Start);
        if (!SetLimit(b, item.Start - b) || !SendRecord(1, controlOf(item), item.Track & 0xFF, 0, prefix))
            return false;
        std::snprintf(prefix, sizeof prefix, "SetSubcode: %6d -- %6d = ", item.Start, item.Start + item.Length);
        if (!SetLimit(item.Start, item.Length) || !SendRecord(0, controlOf(item), item.Track & 0xFF, 1, prefix))
            return false;
        b = item.Start + item.Length;
    }
    // The session's table: one record per track, then A0, A1 and A2.
    const int length = 3 + 5 * (static_cast<int>(count) + 3);
    // Three leading bytes stay zero and each record takes five: two tracks need 3 + 5 * 5 = 28
    // bytes.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(length), 0);
    std::uint8_t* r = table.data() + 3;
    for (std::uint32_t i = 0; i < count; ++i, r += 5) {
        const RVWItem& item = items->Items[i];
        r[0] = static_cast<std::uint8_t>(controlOf(item));
        r[1] = TeacToBcd(item.Track & 0xFF);
        PutMsfBcd(r + 2, item.Start + 150);
    }
    // r now stands just past the track records. A0 carries the first track's number and the disc
    // type, A1 the last track's number and A2 the start of the lead-out, where the last track
    // ends.
    const RVWItem& first = items->Items[0];
    const RVWItem& last = items->Items[count - 1];
    r[0] = static_cast<std::uint8_t>(controlOf(first));
    r[1] = 0xA0;
    r[2] = TeacToBcd(first.Track & 0xFF);
    r[3] = discType;
    r += 5;
    r[0] = static_cast<std::uint8_t>(controlOf(last));
    r[1] = 0xA1;
    r[2] = TeacToBcd(last.Track & 0xFF);
    r += 5;
    r[0] = static_cast<std::uint8_t>(controlOf(last));
    r[1] = 0xA2;
    PutMsfBcd(r + 2, last.Start + 150 + last.Length);
    if (TheLog)
        TheLog->DumpSubCode(table.data(), length);
    return SendSubcode(table.data(), length);
}

// A test write reports success without sending anything. A second attempt follows any failure, but
// the calibration between them runs only when the sense asks for it.
bool RVTeac::FixateTrack()
{
    if (drive_->TestWrite)
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint8_t cdb[12] = {0xE1, static_cast<std::uint8_t>((deviceId_ & 7) << 5)};
        if (Send(cdb, sizeof cdb, kNoData, nullptr, 0, 60))
            return true;
        if (AspiSenseCode() == kCalibrationNeeded)
            PowerCalibration(true);
    }
    AspiError() = 0;
    return false;
}

bool RVTeac::CloseTrack(int track)
{
    ScsiLog("RVTeac->CloseTrack(%d); WriteAddress=%d(%05X)\n", track, address_, static_cast<unsigned>(address_));
    if (prepared_) {
        // Cleared before the attempt, so after a failed fixation the next call works out the
        // track's extent afresh.
        prepared_ = false;
        return FixateTrack();
    }
    // With no track prepared, a number already in the PMA or TOC is refused, and -1 picks the one
    // after the last, or 1 when there is none.
    const int last = std::max(GetPmaLastTrack(), GetTocLastTrack());
    if (track != -1 && track <= last)
        return false;
    if (track == -1)
        track = last == -1 ? 1 : last + 1;
    int start = drive_->GetB0Address(0);
    int nwa = GetNextWritableAddressAt(start - 150);
    if (start == -1 || nwa == start - 150) {
        const int end = std::max(GetPmaLastAddress(), GetTocLastAddress());
        start = end == -1 ? 0 : end + 150;
        // Probes every 2250 blocks, from -150, 2100, 4350 and 6600 when start is 0, and stops at
        // the first place whose next writable address lies beyond it.
        for (int j = 0; j < 4; ++j) {
            const int at = start + 2250 * j - 150;
            nwa = GetNextWritableAddressAt(at);
            if (nwa > at)
                break;
        }
    }
    int gap = nwa - start;
    // The next writable address still stands where the gap would begin, so there is no track to
    // close.
    if (gap == -150)
        return true;
    int mode = drive_->CanReadBlock(start, 2352) ? 0x08 : 0x10;
    drive_->SetRecordingMode(mode, false, -1);
    // Fills a short track with zero blocks up to 150: one of 40 blocks gets 110 more. A failed
    // write ends the filling, and gap is then taken from what was written.
    if (gap < 150) {
        std::vector<std::uint8_t> zero(2352, 0);
        while (nwa - start < 150 && drive_->Write(nwa, 1, drive_->BlockSize, zero.data()))
            ++nwa;
        drive_->Write(nwa, 0, 0, nullptr);
        gap = nwa - start;
    }
    if (WriteTrack(track, start, gap))
        return true;
    // The readability test only picks which mode goes first; if the track can't be closed in it,
    // the other is tried once.
    mode = mode == 0x08 ? 0x10 : 0x08;
    drive_->SetRecordingMode(mode, false, -1);
    return WriteTrack(track, start, gap);
}

bool RVTeac::CloseSession()
{
    ScsiLog("RVTeac->CloseSession(); Begin(SetSubcode + Freeze)\n");
    std::uint8_t pma[1200];
    if (!ReadPma(pma, sizeof pma))
        return drive_->TestWrite != 0;
    if (TheLog)
        TheLog->DumpPma(pma);
    const int pmaLast = GetLastTrack();
    int tocLast = GetTocLastTrack();
    // This sense is taken to mean that the TOC has no tracks, so the session starts at track 1. It
    // has to be read before another command replaces it.
    if (AspiSenseCode() == 0x089400)
        tocLast = 0;
    ScsiLog("LastTrack   PMA=%d, TOC=%d\n", pmaLast, tocLast);
    // With the last track 2 in the TOC and 5 in the PMA, tracks 3 to 5 go into the new session;
    // with equal numbers nothing is open.
    if (tocLast >= pmaLast)
        return true;
    const int tracks = pmaLast - tocLast;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(3 + 5 * (tracks + 3)), 0);
    std::uint8_t* r = table.data() + 3;
    int firstControl = 0x41;
    int lastControl = 0x41;
    const std::uint8_t* lastEntry = nullptr;
    for (int t = tocLast + 1; t <= pmaLast; ++t, r += 5) {
        const std::uint8_t* e = PmaEntry(t);
        if (!e)
            return false;
        const int control = e[0] == 0x10 ? 0x01 : 0x41;
        if (t == tocLast + 1)
            firstControl = control;
        lastControl = control;
        lastEntry = e;
        r[0] = static_cast<std::uint8_t>(control);
        r[1] = TeacToBcd(t);
        std::memcpy(r + 2, e + 7, 3);
    }
    // The loop ran at least once because tocLast is below pmaLast, so lastEntry is set. Its bytes
    // 3 to 5 become the lead-out address, as bytes 7 to 9 became each track's start.
    const std::uint8_t stop[3] = {lastEntry[3], lastEntry[4], lastEntry[5]};
    r[0] = static_cast<std::uint8_t>(firstControl);
    r[1] = 0xA0;
    r[2] = TeacToBcd(tocLast + 1);
    r[3] = static_cast<std::uint8_t>(drive_->BlockMode & 0x20);
    r += 5;
    r[0] = static_cast<std::uint8_t>(lastControl);
    r[1] = 0xA1;
    r[2] = TeacToBcd(pmaLast);
    r += 5;
    r[0] = static_cast<std::uint8_t>(lastControl);
    r[1] = 0xA2;
    std::memcpy(r + 2, stop, 3);
    if (TheLog) {
        TheLog->DumpSubCode(table.data(), static_cast<int>(table.size()));
    }
    if (!SendSubcode(table.data(), static_cast<int>(table.size())))
        return false;
    const bool result = Freeze(drive_->CloseDisc != 0);
    ScsiLog("RVTeac->CloseSession(); End. Result=%d\n", result ? 1 : 0);
    return result;
}

bool RVTeac::Freeze(bool closeDisc)
{
    if (drive_->TestWrite)
        return true;
    // The lower bound of 1 prevents a division by zero. Factor 4 allows 300 / 4 + 60 = 135 seconds
    // for each of three attempts.
    const int factor = std::max(drive_->SpeedFactor, 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint8_t cdb[12] = {0xE3, static_cast<std::uint8_t>((deviceId_ & 7) << 5)};
        if (closeDisc)
            cdb[5] = 0x80;
        if (Send(cdb, sizeof cdb, kNoData, nullptr, 0, 300 / factor + 60))
            return true;
        ScsiLog("RVTeac::Freeze(%d) Error=%06X\n", closeDisc ? 1 : 0, static_cast<unsigned>(AspiSenseCode()));
        if (AspiSenseCode() == kCalibrationNeeded)
            PowerCalibration(true);
    }
    AspiError() = 0;
    return false;
}

// Sends the command first with bit 0 of byte 1 set, then with it clear. A test write stops after
// the first, and so does a drive already calibrated unless force is set.
bool RVTeac::PowerCalibration(bool force)
{
    const int seconds = 180 / std::max(drive_->SpeedFactor, 1);
    std::uint8_t cdb[12] = {0xEC, static_cast<std::uint8_t>((deviceId_ & 7) << 5 | 1)};
    if (!Send(cdb, sizeof cdb, kNoData, nullptr, 0, seconds))
        return false;
    if (drive_->TestWrite)
        return AspiSenseCode() == 0;
    if (drive_->Calibrated && !force)
        return true;
    cdb[1] &= 0xFE;
    if (!Send(cdb, sizeof cdb, kNoData, nullptr, 0, seconds))
        return false;
    drive_->Calibrated = 1;
    return true;
}

bool RVTeac::FlushCache()
{
    const std::uint32_t start = platform::GetTickCount();
    const std::uint32_t limit = 180000u / static_cast<std::uint32_t>(std::max(drive_->SpeedFactor, 1));
    if (!drive_->Write(drive_->NextAddress, 0, 0, nullptr)) {
        ScsiLog("Error: Teac->FlushCache(); %06X(Tick=%d--%d)\n", static_cast<unsigned>(AspiSenseCode()),
                static_cast<int>(start), static_cast<int>(platform::GetTickCount()));
        return false;
    }
    // The unsigned difference stays right when the tick count wraps. At factor 4 the limit is
    // 45000 ms, and running out of time counts as failure.
    while (platform::GetTickCount() - start < limit) {
        if (ReloadDiscInfo())
            return true;
        // These two sense codes mean keep waiting; any other ends the wait at once.
        if (AspiSenseCode() != 0x020408 && AspiSenseCode() != 0x030C0A) {
            ScsiLog("Error: Teac->FlushCache(); %06X(Tick=%d--%d)\n", static_cast<unsigned>(AspiSenseCode()),
                    static_cast<int>(start), static_cast<int>(platform::GetTickCount()));
            return false;
        }
        WaitPumping(1000);
    }
    return false;
}
