// Block modes and reading blocks: the read command for each mode and size, retries,
// and the block-by-block recovery of Mode 2 discs that mix Form 1 and Form 2.
#include <cstring>

#include "platform/byteorder.h"
#include "platform/scsi_opcodes.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "scsi/teac.h"
#include "scsi/drives2.h"
#include "scsi/scsilog.h"
#include "scsi/tocbytes.h"

namespace {

// Turns a read request into drive commands and recovers when the current block mode does not fit
// the disc. Read cuts the request into pieces for ReadBlocks, which tries a whole piece through
// ReadRetry and SendRead and then, for Mode 2, goes block by block through the mode variants.
// BlockMode and BlockSize are shared state: a size passed in, or a variant that worked, stays in
// force for later reads. AspiError carries the cause of a failure between the layers and decides
// whether recovery is tried.
constexpr int kPieceBlocks = 24;
// Also stored by the code itself, because this is the error that opens the block-by-block
// recovery.
constexpr int kIllegalRequest = 5;

const char* ModeName(int mode)
{
    return mode == 0x21 ? "Mode2 Form1" : mode == 0x22 ? "Mode2 Form2" : "Mode2";
}

// The next Mode 2 variant to try after mode m failed, saved being the mode the
// block's read began with.
int NextMode2(int attempt, int m, int saved)
{
    // The first three failures lead through all variants and back to the start: 0x21 goes to 0x22,
    // 0x20, 0x21, and 0x22 goes to 0x21, 0x20, 0x22. Later ones follow the fixed cycle 0x20, 0x21,
    // 0x22.
    if (attempt <= 3) {
        if (m == 0x20)
            return saved == 0x22 ? 0x22 : 0x21;
        if (m == 0x21)
            return saved == 0x22 ? 0x20 : 0x22;
        return saved == 0x22 ? 0x21 : 0x20;
    }
    return m == 0x20 ? 0x21 : m == 0x21 ? 0x22 : 0x20;
}

} // namespace

bool RVDrive::SetBlockMode(int mode, int size)
{
    switch (mode & 0x38) {
    case 0x08:
        BlockSize = RawBlockSize = size == -1 ? 2352 : size;
        break;
    case 0x30:
        // With both mode bits set the block is handled as Mode 1, and the low variant bits are
        // dropped.
        mode = 0x10;
        [[fallthrough]];
    case 0x10:
        BlockSize = RawBlockSize = size == -1 ? 2048 : size;
        break;
    case 0x20: {
        BlockSize = size == -1 ? 2048 : size;
        // Raw blocks never go below this size while BlockSize may: a size of 2048 with a floor of
        // 2336 gives BlockSize 2048 and RawBlockSize 2336.
        int floor = Scsi3 && WriteType == 0 ? 2332 : 2336;
        RawBlockSize = size > floor ? size : floor;
        break;
    }
    default:
        // An unknown mode sets both sizes but leaves BlockMode and the device as they were.
        BlockSize = RawBlockSize = 2352;
        return false;
    }
    BlockMode = static_cast<std::uint8_t>(mode);
    // The device calls take no arguments, so the fields above must be set first. Teac is asked
    // before the SCSI object.
    if (Teac)
        return Teac->SetBlockMode();
    if (IsScsiDevice())
        return Scsi2->SetBlockMode();
    return true;
}

bool RVDrive::Read(int lba, int count, int size, void* buffer)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int done = 0; done < count;) {
        // A request for 60 blocks goes out as 24, 24 and 12. If a later piece fails, the buffer
        // keeps the earlier ones.
        int piece = std::min(kPieceBlocks, count - done);
        if (!ReadBlocks(lba + done, piece, size, out))
            return false;
        // BlockSize is read after the call because the read may have just changed it to the
        // requested size.
        out += static_cast<std::size_t>(piece) * static_cast<std::size_t>(BlockSize);
        done += piece;
    }
    return true;
}

bool RVDrive::CanReadBlock(int lba, int size)
{
    std::uint8_t block[2368];
    if (size > static_cast<int>(sizeof block))
        return false;
    return Read(lba, 1, size, block);
}

// Only starts the read: true means that the command was accepted, and the caller has to wait on
// the packet for the result.
bool RVDrive::SendRead(int lba, int count, AspiPacket** out, int size, void* buffer)
{
    *out = nullptr;
    // The new size stays in BlockSize after this read, and a drive on the SCSI bus must be told of
    // it before the command.
    if (size != -1 && size != BlockSize) {
        BlockSize = size;
        if (IsScsiDevice() && !Scsi2->SetBlockLength(size))
            return false;
    }
    std::uint32_t bytes = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(BlockSize);
    bool audio = BlockMode & 0x08;
    if (DriveType == 0x0501 || !Scsi3 || (IsScsiDevice() && BlockSize == 2352)) {
        int error = audio ? AspiReadAudioBlocks(DeviceId, lba, count, buffer, out)
                          : AspiRead(DeviceId, lba, count, buffer, bytes, out);
        return error == 0;
    }
    int error;
    switch (BlockSize) {
    case 2448:
    case 2352:
        if (BlockSize == 2352 && audio) {
            // ReadCdAudio picks between two audio commands. ReadRetry sets it when the other
            // command has failed.
            error = ReadCdAudio ? AspiReadCd(DeviceId, 1, 0x10, lba, count, buffer, bytes, out)
                                : AspiReadAudioBlocks(DeviceId, lba, count, buffer, out);
            break;
        }
        {
            std::uint8_t cdb[12] = {platform::scsi::op::kReadCd};
            // Byte 1 names the expected sector type and byte 9 the parts to return: 0x10 is user
            // data alone, 0xB8 adds sync, header and error correction, and 0xB0 is the same
            // without error correction.
            switch (BlockMode & 0x38) {
            case 0x08: cdb[1] = 0x04; cdb[9] = 0x10; break;
            case 0x10: cdb[1] = 0x08; cdb[9] = 0xB8; break;
            case 0x20: cdb[1] = 0x0C; cdb[9] = 0xB0; break;
            default: cdb[1] = 0x00; cdb[9] = 0xF8; break;
            }
            platform::PutBe32(cdb + 2, lba);
            // Only the low byte of the length is filled, so count must stay below 256; Read sends
            // 24 at most.
            cdb[8] = static_cast<std::uint8_t>(count);
            // 2448 is 2352 bytes of main channel plus 96 bytes of sub-channel.
            cdb[10] = BlockSize == 2448 ? 1 : 0;
            error = AspiReadCdRaw(DeviceId, cdb, buffer, bytes, out);
        }
        break;
    case 2048:
        error = AspiReadData(DeviceId, lba, count, buffer, out);
        break;
    case 2324:
    case 2328:
        error = AspiReadCd(DeviceId, 5, 0x10, lba, count, buffer, bytes, out);
        break;
    case 2336:
        // Each variant asks for its own sector type but arrives at the same size. Form 1 is 8
        // bytes of subheader, 2048 of data and 280 of error correction, 2336 together.
        if (ReadMode2Formless || BlockMode == 0x20)
            error = AspiReadCd(DeviceId, 3, 0x50, lba, count, buffer, bytes, out);
        else if (BlockMode == 0x21)
            error = AspiReadCd(DeviceId, 4, 0x58, lba, count, buffer, bytes, out);
        else if (BlockMode == 0x22)
            error = AspiReadCd(DeviceId, 5, 0x50, lba, count, buffer, bytes, out);
        else
            return false;
        break;
    default:
        return false;
    }
    return error == 0;
}

bool RVDrive::ReadRetry(int lba, int count, int size, void* buffer)
{
    DWORD start = RVElapsedTicks();
    // A pass is repeated after a change of mode or command, or unchanged when the error may pass
    // by itself.
    for (int attempt = 0; attempt < 3; ++attempt) {
        AspiPacket* pending = nullptr;
        if (!SendRead(lba, count, &pending, size, buffer))
            break;
        bool raw = !(BlockMode & 0x08) && BlockSize >= 2352;
        if (WaitPacket(pending, 60) == 0)
            return true;
        // Sense 0x031100 is key 3 with code 0x11, an unrecovered read error. A raw read of such a
        // block is given up at once.
        if (raw && (AspiSenseCode() >> 16 & 0x0F) == 3 && (AspiSenseCode() >> 8 & 0xFF) == 0x11)
            break;
        if (DriveType == 0x0501 && BlockMode == 0x21 && BlockSize == 2048) {
            // Mode 0x20 with size -1 keeps 2048-byte blocks, so the caller's buffer still fits.
            SetBlockMode(0x20, -1);
            AspiError() = ASPI_GENERAL;
            continue;
        }
        if (DriveType == 0x0501 || !Scsi3)
            break;
        if ((BlockMode & 0x08) && !ReadCdAudio) {
            // Stays set after a success, so later audio reads use the working command directly.
            // Giving up clears it below.
            ReadCdAudio = 1;
            AspiError() = ASPI_GENERAL;
            continue;
        }
        if (RVElapsedTicks() - start > 30000 || AspiError() == ASPI_TIMEOUT || AspiError() == kIllegalRequest)
            break;
    }
    ReadCdAudio = 0;
    return false;
}

void RVDrive::LogRead(int line, int lba)
{
    ScsiLog("%s(%d) Addr=%d, BlockMode=%02X, AspiError=%d, AspiSenseCode=%06X, Tick=%d\n", "DRIVES", line, lba,
            BlockMode, AspiError(), static_cast<unsigned>(AspiSenseCode()), static_cast<int>(RVElapsedTicks()));
    // Not just logging: on this drive type a read error is turned into an illegal request, which
    // lets ReadBlocks start its recovery. The call must therefore come before the error is tested.
    if (DriveType == 0x0603 && AspiSenseCode() == 0x031100)
        AspiError() = kIllegalRequest;
}

bool RVDrive::ReadBlocks(int lba, int count, int size, void* buffer)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Skips the first try where it gains nothing: a single Mode 2 block gets the same read as the
    // first step of the recovery loop.
    if ((BlockMode & 0x20) && (DriveType == 0x0401 || count == 1)) {
        AspiError() = kIllegalRequest;
    } else {
        if (ReadRetry(lba, count, size, buffer))
            return true;
        // A command that was never sent may leave no error; this gives it one that leads to
        // recovery.
        if (AspiError() == 0)
            AspiError() = kIllegalRequest;
    }
    LogRead(__LINE__, lba);
    int failed = lba;
    bool recovered = false;
    if (AspiError() == kIllegalRequest && (BlockMode & 0x20)) {
        int blockSize = size != -1 ? size : BlockSize;
        bool checkFrame = DriveType == 0x0B01 && blockSize > 2048;
        int block = 0;
        int saved = BlockMode;
        for (; block < count; ++block) {
            // Each block starts in the mode that worked for the one before, so a run of equal
            // blocks needs no further switching.
            saved = BlockMode;
            // BlockSize may still be the old one for the first block, where the offset is 0
            // anyway; the read then sets it.
            std::uint8_t* at = out + static_cast<std::size_t>(block) * static_cast<std::size_t>(BlockSize);
            bool ok = false;
            for (int attempt = DriveType == 0x0D01 ? 0 : 1; attempt <= 6; ++attempt) {
                // Clears what an earlier attempt left, so old data cannot pass the frame check.
                if (checkFrame)
                    std::memset(at, 0, static_cast<std::size_t>(BlockSize));
                ok = ReadRetry(lba + block, 1, size, at);
                if (ok && checkFrame) {
                    std::uint32_t first = platform::GetLe32(at), second = platform::GetLe32(at + 4), last = platform::GetLe32(at + BlockSize - 4);
                    // The subheader comes twice in a Mode 2 sector, so the first two words must
                    // agree. The last word may be zero only when the Form 2 bit 0x20 is set. A
                    // block still all zero is refused.
                    if (!(first == second && (last != 0 || (at[2] & 0x20)))) {
                        ScsiLog("Invalid data frame!(%08X %08X %08X\n", first, second, last);
                        ok = false;
                        AspiError() = kIllegalRequest;
                    }
                }
                if (ok) {
                    AspiError() = 0;
                    break;
                }
                LogRead(__LINE__, lba + block);
                int ascq = static_cast<int>(AspiSenseCode() & 0xFFFF);
                // Another mode helps only against an illegal request. Sense 0x6300, the end of the
                // user area, stops at once, and 0x6400, a wrong mode for the track, only on the
                // last attempt.
                if (AspiError() != kIllegalRequest || ascq == 0x6300 || (attempt == 6 && ascq == 0x6400))
                    break;
                int m = BlockMode;
                int choice = NextMode2(attempt, m, saved);
                // Where frames are checked, a block that did not start in 0x20 is not moved there:
                // from 0x22 the choice becomes 0x21.
                if (checkFrame && saved != 0x20 && choice == 0x20)
                    choice = m == 0x21 ? 0x22 : 0x21;
                if (choice != m) {
                    ScsiLog("Drive->Read(); Block=%d: %-11s to %s\n", lba + block, ModeName(m), ModeName(choice));
                    SetBlockMode(choice, BlockSize);
                }
            }
            if (!ok) {
                failed = lba + block;
                break;
            }
        }
        recovered = block == count;
        // Returns to the mode the failed block started with. After a success the last working mode
        // is kept.
        if (!recovered)
            SetBlockMode(saved, BlockSize);
    }
    if (recovered)
        return true;
    ScsiLog("Drive->Read(); Read %d Error\n", failed);
    return false;
}
