/*
 * Turns calls such as read, write, blank or close session into SCSI command blocks for optical
 * drives and sends them through the request transport. A builder fills a local Command, choosing
 * opcode, field layout and length by the kind of device, and Issue copies it into the request
 * block and posts it. Without a pending pointer the call waits for the outcome. With one it
 * returns after the post, and the caller must wait for the block it was handed, because the
 * program has just one.
 */
#include "scsi/aspicommands.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/scsi_opcodes.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"

namespace aspi = platform::scsi::aspi;
namespace op = platform::scsi::op;

namespace {

enum class Dir { None, In, Out };

// Compared with AspiSenseCode: sense key 2, code 04, qualifier 01, the drive's answer while it is
// becoming ready.
constexpr std::uint32_t kBecomingReady = 0x020401;
constexpr std::uint32_t kBecomingReadyWaitMs = 10000;

// One command as a builder writes it; unused CDB bytes stay 0.
struct Command {
    std::uint8_t cdb[12] = {};
    // Builders for shorter commands lower this. The array keeps its 12 bytes, so a short command
    // sent as 12 bytes ends in zeros.
    int cdbLength = 12;
    Dir dir = Dir::None;
    // Not owned, and only the pointer reaches the request block. With a pending request the buffer
    // must therefore stay valid until the request has ended, not just until the builder returns.
    void* data = nullptr;
    std::uint32_t length = 0;
    int seconds = 10;
    AspiPacket** pending = nullptr;   // given: return after the post
    // Milliseconds; 0 leaves the block's own time limit alone.
    std::uint32_t timeoutAfterPost = 0;

    void In(void* to, std::uint32_t n)
    {
        dir = Dir::In;
        data = to;
        length = n;
    }
    void Out(const void* from, std::uint32_t n)
    {
        dir = Dir::Out;
        // The cast is needed because one non-const pointer serves both directions.
        data = const_cast<void*>(from);
        length = n;
    }
    void Wait(int s, AspiPacket** p = nullptr)
    {
        seconds = s;
        pending = p;
    }
    // Keeps the low 16 bits, so a count of 65536 would go out as 0. Callers must stay within the
    // field.
    void Be16(int at, std::uint32_t v) { platform::PutBe16(cdb + at, static_cast<std::uint16_t>(v)); }
    void Be24(int at, std::uint32_t v) { platform::PutBe24(cdb + at, v); }
    void Be32(int at, std::uint32_t v) { platform::PutBe32(cdb + at, v); }
};

// The low three bits of the id are the logical unit, which older SCSI commands carry in the top
// three bits of CDB byte 1: unit 3 gives 0x60.
std::uint8_t Lun(std::uint16_t id) { return static_cast<std::uint8_t>((id & 7) << 5); }

// Returns the thread's AspiError when no block is available or the post fails, otherwise the
// result of the wait, or 0 for a pending request.
int Issue(std::uint16_t id, Command& c)
{
    // Cleared first, so that after a failure the caller finds null and not a block from an earlier
    // request.
    if (c.pending)
        *c.pending = nullptr;
    AspiPacket* b = AspiGetPacket(id);
    if (!b)
        return AspiError();
    auto& exec = b->Srb.Exec;
    // The bit is added to the flags already in the block; a command without data sets neither
    // direction.
    if (c.dir == Dir::In)
        b->Srb.Header.Flags |= aspi::SRB_DIR_IN;
    else if (c.dir == Dir::Out)
        b->Srb.Header.Flags |= aspi::SRB_DIR_OUT;
    exec.BufPointer = static_cast<std::uint8_t*>(c.data);
    exec.BufLen = c.length;
    exec.CDBLen = static_cast<std::uint8_t>(c.cdbLength);
    std::memcpy(exec.CDBByte, c.cdb, sizeof c.cdb);
    if (AspiPost(b) != 0)
        return AspiError();
    // Written after the post so that it replaces whatever limit the block holds by then, and
    // before the wait or the handover.
    if (c.timeoutAfterPost)
        b->TimeOut = c.timeoutAfterPost;
    if (c.pending) {
        *c.pending = b;
        // This 0 says only that the request was posted. The drive's own outcome comes from the
        // later wait.
        return 0;
    }
    return AspiWait(b, c.seconds);
}

// Builders for MMC devices only refuse other devices without a request.
bool RefuseNonMmc(std::uint16_t id)
{
    if (AspiSupportsMmc(id))
        return false;
    // Callers return AspiError() after a refusal, so without this they would report the outcome of
    // an earlier request.
    AspiSetError(ASPI_ILLEGAL_PARAMETER);
    return true;
}

// ATAPI devices take 12-byte command packets, others the command's own length: Test Unit Ready
// goes out as 12 bytes or as 6.
int Short(std::uint16_t id, int shortLength) { return AspiIsAtapi(id) ? 12 : shortLength; }

// The 12-byte forms that this model takes only as 10-byte commands.
int TenForSomeModels(std::uint16_t id) { return AspiGetDriveType(id) == 0x0904 ? 10 : 12; }

} // namespace

int AspiTestReady(std::uint16_t id, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kTestUnitReady;
    c.cdb[1] = Lun(id);
    c.cdbLength = Short(id, 6);
    c.Wait(10, pending);
    c.timeoutAfterPost = 15000;
    return Issue(id, c);
}

int AspiInquiry(std::uint16_t id, void* data, int length)
{
    Command c;
    // The allocation length is a single byte, so 300 becomes 255. The same clamped value is the
    // transfer length, which keeps the two in step.
    std::uint32_t n = static_cast<std::uint32_t>(std::clamp(length, 0, 255));
    c.cdb[0] = op::kInquiry;
    c.cdb[4] = static_cast<std::uint8_t>(n);
    c.cdbLength = Short(id, 6);
    c.In(data, n);
    c.seconds = 15;
    return Issue(id, c);
}

int AspiMechanismStatus(std::uint16_t id, void* data, int length)
{
    Command c;
    c.cdb[0] = op::kMechanismStatus;
    c.Be16(8, static_cast<std::uint32_t>(length));
    c.In(data, static_cast<std::uint32_t>(length));
    return Issue(id, c);
}

int AspiSetCdSpeed(std::uint16_t id, int readSpeed, int writeSpeed)
{
    if (RefuseNonMmc(id))
        return AspiError();
    Command c;
    c.cdb[0] = op::kSetCdSpeed;
    c.Be16(2, static_cast<std::uint32_t>(readSpeed));
    c.Be16(4, static_cast<std::uint32_t>(writeSpeed));
    return Issue(id, c);
}

// The two forms answer with different headers, 4 bytes for the 6-byte command and 8 for the
// 10-byte one, so the caller must parse the reply by the same ATAPI test.
int AspiModeSense(std::uint16_t id, int page, void* data, int length)
{
    return AspiIsAtapi(id) ? AspiModeSense10(id, page, data, length) : AspiModeSense6(id, page, data, length);
}

int AspiModeSense6(std::uint16_t id, int page, void* data, int length)
{
    Command c;
    std::uint32_t n = static_cast<std::uint32_t>(std::clamp(length, 0, 255));
    c.cdb[0] = op::kModeSense6;
    c.cdb[1] = Lun(id);
    // The whole byte is passed on, so the caller may add the page control bits: 0x6A asks for the
    // changeable values of page 0x2A.
    c.cdb[2] = static_cast<std::uint8_t>(page);
    c.cdb[4] = static_cast<std::uint8_t>(n);
    c.cdbLength = 6;
    c.In(data, n);
    return Issue(id, c);
}

int AspiModeSense10(std::uint16_t id, int page, void* data, int length)
{
    Command c;
    c.cdb[0] = op::kModeSense10;
    c.cdb[1] = Lun(id);
    c.cdb[2] = static_cast<std::uint8_t>(page);
    c.Be16(7, static_cast<std::uint32_t>(length));
    c.cdbLength = TenForSomeModels(id);
    c.In(data, static_cast<std::uint32_t>(length));
    return Issue(id, c);
}

// The data must start with the mode parameter header of the form chosen here, 8 bytes for ATAPI
// and 4 otherwise.
int AspiModeSelect(std::uint16_t id, const void* data, int length, int seconds)
{
    Command c;
    c.dir = Dir::Out;
    c.data = const_cast<void*>(data);
    c.seconds = seconds;
    if (AspiIsAtapi(id)) {
        c.cdb[0] = op::kModeSelect10;
        // 0x10 says that the data is in page format. The save bit stays clear.
        c.cdb[1] = 0x10;
        c.Be16(7, static_cast<std::uint32_t>(length));
        c.cdbLength = TenForSomeModels(id);
        c.length = static_cast<std::uint32_t>(length);
    } else {
        std::uint32_t n = static_cast<std::uint32_t>(std::clamp(length, 0, 255));
        c.cdb[0] = op::kModeSelect6;
        c.cdb[1] = static_cast<std::uint8_t>(Lun(id) | 0x10);
        c.cdb[4] = static_cast<std::uint8_t>(n);
        c.cdbLength = 6;
        c.length = n;
    }
    return Issue(id, c);
}

int AspiBlank(std::uint16_t id, int byte1, std::int32_t start, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kBlank;
    c.cdb[1] = static_cast<std::uint8_t>(byte1);
    c.Be32(2, static_cast<std::uint32_t>(start));
    // 80 minutes, since a blank without the immediate bit in byte1 ends only when the whole disc
    // is done.
    c.Wait(4800, pending);
    return Issue(id, c);
}

// The block count has 32 bits in the 12-byte form but 16 in the 10-byte one, so other than ATAPI
// drives take at most 65535 blocks. The transfer length is passed separately and must match blocks
// times the sector size.
int AspiRead(std::uint16_t id, std::int32_t lba, int blocks, void* data, std::uint32_t bytes, AspiPacket** pending)
{
    Command c;
    c.cdb[1] = Lun(id);
    c.Be32(2, static_cast<std::uint32_t>(lba));
    if (AspiIsAtapi(id)) {
        c.cdb[0] = op::kRead12;
        c.Be32(6, static_cast<std::uint32_t>(blocks));
    } else {
        c.cdb[0] = op::kRead10;
        c.Be16(7, static_cast<std::uint32_t>(blocks));
        c.cdbLength = 10;
    }
    c.In(data, bytes);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadData(std::uint16_t id, std::int32_t lba, int blocks, void* data, AspiPacket** pending)
{
    // A disc just put in spins up, and the drive says so: a read that waits for its
    // answer waits for the disc too, a bounded time.
    const std::uint32_t start = platform::GetTickCount();
    for (;;) {
        const int error = AspiRead(id, lba, blocks, data, static_cast<std::uint32_t>(blocks) * 2048u, pending);
        // A pending read is returned at once, as its outcome is not known yet. The time is checked
        // only between attempts, so the last read can run past the 10 seconds.
        if (error == 0 || pending || AspiSenseCode() != kBecomingReady ||
            platform::GetTickCount() - start >= kBecomingReadyWaitMs)
            return error;
        platform::Sleep(100);
    }
}

// The subcode argument counts only for devices without MMC support; the MMC form asks for plain
// audio.
int AspiReadCdda(std::uint16_t id, std::int32_t lba, int blocks, void* data, std::uint32_t bytes, int subcode,
                 AspiPacket** pending)
{
    Command c;
    c.Be32(2, static_cast<std::uint32_t>(lba));
    if (AspiSupportsMmc(id)) {
        c.cdb[0] = op::kReadCd;
        // Sector type 1, CD audio, shifted into bits 2 to 4.
        c.cdb[1] = 0x04;
        c.Be24(6, static_cast<std::uint32_t>(blocks));
        c.cdb[9] = 0x10;
    } else {
        c.cdb[0] = op::kReadCdDa;
        c.cdb[1] = Lun(id);
        c.Be32(6, static_cast<std::uint32_t>(blocks));
        c.cdb[10] = static_cast<std::uint8_t>(subcode);
    }
    c.In(data, bytes);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadAudioBlocks(std::uint16_t id, std::int32_t lba, int blocks, void* data, AspiPacket** pending)
{
    return AspiReadCdda(id, lba, blocks, data, static_cast<std::uint32_t>(blocks) * 2352u, 0, pending);
}

int AspiReadCd(std::uint16_t id, int sectorType, int byte9, std::int32_t lba, int blocks, void* data,
               std::uint32_t bytes, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kReadCd;
    // Unit 1 with sector type 2 gives 0x20 | 0x08 = 0x28.
    c.cdb[1] = static_cast<std::uint8_t>(Lun(id) | (sectorType & 7) << 2);
    c.Be32(2, static_cast<std::uint32_t>(lba));
    c.Be24(6, static_cast<std::uint32_t>(blocks));
    // 0x10 selects the user data alone, and stands in when the caller passes 0.
    c.cdb[9] = static_cast<std::uint8_t>(byte9 ? byte9 : 0x10);
    c.In(data, bytes);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadCdRaw(std::uint16_t id, const std::uint8_t* cdb12, void* data, std::uint32_t bytes,
                  AspiPacket** pending)
{
    Command c;
    std::memcpy(c.cdb, cdb12, 12);
    // The opcode is forced, so the caller's first byte does not matter, but all 12 bytes must be
    // readable.
    c.cdb[0] = op::kReadCd;
    c.In(data, bytes);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadToc(std::uint16_t id, int trackOrSession, int format, void* data, int length, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kReadToc;
    c.cdb[1] = format == 2 ? 0x02 : 0;
    // Formats from 4 up go into byte 2, formats 0 to 3 into the top two bits of byte 9, where
    // older drives look. Format 5 gives byte 2 = 5 and byte 9 = 0; format 2 gives 0 and 0x80. A
    // negative format leaves both 0.
    c.cdb[2] = static_cast<std::uint8_t>(format >= 4 ? format : 0);
    c.cdb[6] = static_cast<std::uint8_t>(trackOrSession);
    c.Be16(7, static_cast<std::uint32_t>(length));
    c.cdb[9] = static_cast<std::uint8_t>(format >= 0 && format <= 3 ? format << 6 : 0);
    c.cdbLength = Short(id, 10);
    c.In(data, static_cast<std::uint32_t>(length));
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadDiscInformation(std::uint16_t id, void* data, AspiPacket** pending)
{
    // Issue would clear this too, but a refusal returns before reaching it.
    if (pending)
        *pending = nullptr;
    if (RefuseNonMmc(id))
        return AspiError();
    Command c;
    c.cdb[0] = op::kReadDiscInformation;
    c.cdb[1] = Lun(id);
    // The length is fixed, so the caller's buffer must hold at least 162 bytes.
    c.Be16(7, 162);
    c.cdbLength = Short(id, 10);
    c.In(data, 162);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiReadTrackInformation(std::uint16_t id, int track, void* data, AspiPacket** pending)
{
    if (pending)
        *pending = nullptr;
    if (RefuseNonMmc(id))
        return AspiError();
    Command c;
    c.cdb[0] = op::kReadTrackInformation;
    // The low bit makes byte 5 onwards a track number instead of a block address. The reply takes
    // 28 bytes of the caller's buffer.
    c.cdb[1] = static_cast<std::uint8_t>(Lun(id) | 0x01);
    c.cdb[5] = static_cast<std::uint8_t>(track);
    c.Be16(7, 28);
    c.cdbLength = Short(id, 10);
    c.In(data, 28);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiSendCueSheet(std::uint16_t id, const void* data, int length)
{
    Command c;
    c.cdb[0] = op::kSendCueSheet;
    c.Be24(6, static_cast<std::uint32_t>(length));
    c.cdbLength = Short(id, 10);
    c.Out(data, static_cast<std::uint32_t>(length));
    c.seconds = 60;
    return Issue(id, c);
}

int AspiReserveTrack(std::uint16_t id, std::uint32_t blocks)
{
    Command c;
    c.cdb[0] = op::kReserveTrack;
    c.Be32(5, blocks);
    c.seconds = 60;
    return Issue(id, c);
}

int AspiWrite(std::uint16_t id, std::int32_t lba, int blocks, const void* data, std::uint32_t bytes,
              AspiPacket** pending)
{
    Command c;
    c.Be32(2, static_cast<std::uint32_t>(lba));
    if (AspiIsAtapi(id)) {
        c.cdb[0] = op::kWrite12;
        c.Be32(6, static_cast<std::uint32_t>(blocks));
    } else {
        c.cdb[0] = op::kWrite10;
        c.Be16(7, static_cast<std::uint32_t>(blocks));
        // This drive type gets the top bit of the last CDB byte, except on a write of zero blocks.
        if (blocks != 0 && AspiGetDriveType(id) == 0x0501)
            c.cdb[9] = 0x80;
        c.cdbLength = 10;
    }
    c.Out(data, bytes);
    c.Wait(180, pending);
    return Issue(id, c);
}

int AspiReadBufferCapacity(std::uint16_t id, void* data, int length, int seconds)
{
    Command c;
    c.cdb[0] = op::kReadBufferCapacity;
    c.Be16(7, static_cast<std::uint32_t>(length));
    c.cdbLength = Short(id, 10);
    c.In(data, static_cast<std::uint32_t>(length));
    c.seconds = seconds;
    return Issue(id, c);
}

int AspiSynchronizeCache(std::uint16_t id, bool immediate, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kSynchronizeCache;
    // With the immediate bit the drive answers before its cache is written, so success then does
    // not mean the data is on the disc. Address and count stay 0, which covers the whole cache.
    c.cdb[1] = static_cast<std::uint8_t>(Lun(id) | (immediate ? 0x02 : 0));
    c.cdbLength = Short(id, 10);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiPlayAudio(std::uint16_t id, std::int32_t lba, std::uint32_t blocks, AspiPacket** pending)
{
    Command c;
    c.cdb[1] = Lun(id);
    c.Be32(2, static_cast<std::uint32_t>(lba));
    if (AspiIsAtapi(id)) {
        c.cdb[0] = op::kPlayAudio12;
        c.Be32(6, blocks);
    } else {
        c.cdb[0] = op::kPlayAudio10;
        // 16 bits hold 65535 blocks, about 14.5 minutes at 75 blocks a second, so longer plays
        // must be split for these drives.
        c.Be16(7, blocks);
        c.cdbLength = 10;
    }
    c.Wait(16, pending);
    return Issue(id, c);
}

int AspiStopPlay(std::uint16_t id)
{
    Command c;
    c.cdb[0] = op::kStopPlayScan;
    c.cdbLength = Short(id, 10);
    return Issue(id, c);
}

int AspiPauseResume(std::uint16_t id, bool resume)
{
    Command c;
    c.cdb[0] = op::kPauseResume;
    c.cdb[8] = resume ? 1 : 0;
    c.cdbLength = Short(id, 10);
    return Issue(id, c);
}

int AspiStartStopUnit(std::uint16_t id, int byte4, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kStartStopUnit;
    c.cdb[1] = Lun(id);
    c.cdb[4] = static_cast<std::uint8_t>(byte4);
    c.cdbLength = Short(id, 6);
    c.Wait(30, pending);
    return Issue(id, c);
}

// In byte 4, bit 1 moves the tray and bit 0 starts the disc: 2 ejects, 3 loads and spins up.
int AspiEject(std::uint16_t id, AspiPacket** pending) { return AspiStartStopUnit(id, 2, pending); }
int AspiLoad(std::uint16_t id, AspiPacket** pending) { return AspiStartStopUnit(id, 3, pending); }

int AspiPreventAllow(std::uint16_t id, bool prevent)
{
    Command c;
    c.cdb[0] = op::kPreventAllowMediumRemoval;
    c.cdb[1] = Lun(id);
    c.cdb[4] = prevent ? 1 : 0;
    c.cdbLength = Short(id, 6);
    return Issue(id, c);
}

int AspiAllowRemoval(std::uint16_t id) { return AspiPreventAllow(id, false); }

int AspiReadSubChannel(std::uint16_t id, bool msf, bool subQ, int format, int track, void* data, int length,
                       AspiPacket** pending)
{
    Command c;
    std::uint32_t n = static_cast<std::uint32_t>(std::clamp(length, 0, 0xFFFF));
    c.cdb[0] = op::kReadSubChannel;
    c.cdb[1] = msf ? 0x02 : 0;
    c.cdb[2] = subQ ? 0x40 : 0;
    c.cdb[3] = static_cast<std::uint8_t>(format);
    // Only format 3 asks about a particular track; for the others the field stays 0.
    c.cdb[6] = static_cast<std::uint8_t>(format == 3 ? track : 0);
    c.Be16(7, n);
    c.cdbLength = Short(id, 10);
    c.In(data, n);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiCloseTrack(std::uint16_t id, int track, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kCloseTrackSession;
    // Function 1 closes the track named in byte 5; AspiCloseSession uses 2 for the session.
    c.cdb[2] = 1;
    c.cdb[5] = static_cast<std::uint8_t>(track);
    c.cdbLength = Short(id, 10);
    c.Wait(60, pending);
    return Issue(id, c);
}

int AspiCloseSession(std::uint16_t id, AspiPacket** pending)
{
    Command c;
    c.cdb[0] = op::kCloseTrackSession;
    // ATAPI drives get the immediate bit and may answer while still closing, so the end of the
    // request is not the end of the work. Others hold the request until done, hence the 300
    // seconds.
    if (AspiIsAtapi(id))
        c.cdb[1] = 0x01;
    c.cdb[2] = 2;
    c.cdbLength = Short(id, 10);
    c.Wait(300, pending);
    return Issue(id, c);
}
