#include "driver/vdrive.h"

#include "driver/local_pool.h"
#include "driver/trace.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "virtual/format/rle_codec.h"
#include "virtual/format/sector_ecc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace driver {

namespace {

constexpr std::uint32_t AccessTableAt = MIREL_HEADER_SIZE;
constexpr std::size_t RecordRoom = 2354;
constexpr std::size_t MaxRecordData = 2352;
constexpr std::int32_t EdgeBlocks = 75;
constexpr std::int32_t LastBcdBlock = 449999;

bool IsModeTwo(const MirelTrack& track) { return (track.Mode & 0x38) == TRACK_MODE2; }
bool IsModeOne(const MirelTrack& track) { return (track.Mode & 0x38) == TRACK_MODE1; }

// Requested sizes a track converts to from its stored size.
bool IsConvertible(const MirelTrack& track, std::int32_t size)
{
    if (size == CD_FRAME_BYTES)
        return true;
    if (IsModeTwo(track))
        return size == 2048 || size == 2056 || size == 2332 || size == 2336 || size == 2328;
    if (IsModeOne(track))
        return size == 2048;
    return false;
}

// Bytes of each stored block left out, and bytes built before each output block.
struct Conversion {
    std::int32_t Skip = 0;
    std::int32_t Head = 0;
};

Conversion ConversionOf(const MirelTrack& track, std::int32_t s, std::int32_t r)
{
    bool userSize = r == 2048 || r == 2324;
    if (IsModeTwo(track)) {
        if (s >= CD_FRAME_BYTES) {
            if (userSize)
                return {24, 0};
            if (r < CD_FRAME_BYTES)
                return {16, 0};
        } else if (s >= 2332) {
            if (userSize)
                return {8, 0};
            if (r >= CD_FRAME_BYTES)
                return {0, 16};
        } else {
            // User data stored with its sub-header: the user data starts after it.
            if (s == 2056 && userSize)
                return {8, 0};
            if (r == 2056 || r == 2332 || r == 2336)
                return {0, 8};
            if (r >= CD_FRAME_BYTES)
                return {0, 24};
        }
    } else if (IsModeOne(track)) {
        if (s == 2048 && r >= CD_FRAME_BYTES)
            return {0, 16};
        if (s >= CD_FRAME_BYTES && r < CD_FRAME_BYTES)
            return {16, 0};
    }
    return {};
}

// Sync pattern, the BCD address and the mode byte of a raw block.
void PutRawHead(std::uint8_t* out, std::int32_t address, std::uint8_t mode)
{
    out[0] = 0;
    std::memset(out + 1, 0xFF, 10);
    out[11] = 0;
    BinToBcdMsf(static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(address) + 150, 0,
                                                                    LastBcdBlock)),
                out + 12);
    out[15] = mode;
}

} // namespace

bool ExpandByte(const std::uint8_t* record, std::uint8_t* output, std::size_t& size)
{
    std::size_t length = platform::GetLe16(record) & 0x0FFF;
    return RleDecodeBytes(record, length + 2, output, size);
}

bool Expand(const std::uint8_t* record, std::uint8_t* output, std::size_t& size)
{
    std::uint16_t header = platform::GetLe16(record);
    std::size_t length = header & 0x0FFF;
    switch (header & 0xF000) {
    case RLE_STORED:
        // Never more than the output holds.
        size = std::min(size, length);
        std::memcpy(output, record + 2, size);
        return true;
    case RLE_BYTE_PAIRS:
    case RLE_BYTE_TRIPLES:
    case RLE_BYTE_QUADS:
        return ExpandByte(record, output, size);
    default:
        size = 0;
        return false;
    }
}

bool VDrive::Read(std::int32_t address, std::int32_t count, std::int32_t blockSize, std::uint8_t* buffer,
                  std::uint32_t bufferSize)
{
    if (count < 0 || blockSize < 0 || static_cast<std::int64_t>(count) * blockSize > MAX_TRANSFER ||
        bufferSize > MAX_TRANSFER) {
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    MirelTrack* track = GetTrack(address);
    if (!track) {
        SetSenseCode(SENSE_BLOCK_OUT_OF_RANGE);
        return false;
    }
    std::uint32_t t0 = GetTickCount();
    std::int64_t first = std::max<std::int64_t>(address, 0);
    std::int64_t last = static_cast<std::int64_t>(address) + count;
    if (last > first && Disc.ErrMap.test(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first))) {
        SetSenseCode(SENSE_READ_ERROR);
        return false;
    }
    int at = static_cast<int>(track - Disc.Tracks.data());
    MirelTrack* next = at + 1 < Disc.UsedTracks() ? &Disc.Tracks[at + 1] : nullptr;
    bool merged = (Disc.Status & DISC_AT_ONCE) && next && next->Session == track->Session &&
                  (next->Mode & 0x38) == (track->Mode & 0x38);
    std::int64_t trackEnd = track->End();
    std::int64_t limit = merged ? next->Start : trackEnd;
    if (!merged && last > trackEnd) {
        TracePrintf("Drive%d->Read: bAddr=%d bCount=%d tAddr=%d tBlockCount=%d\n", Index, address, count, track->Start,
                    track->Count);
        SetSenseCode(SENSE_BLOCK_OUT_OF_RANGE);
        return false;
    }
    if (blockSize == 0)
        blockSize = track->BlockSize;
    if (blockSize != track->BlockSize && !IsConvertible(*track, blockSize)) {
        SetSenseCode(SENSE_ILLEGAL_MODE);
        return false;
    }
    // Never more than the caller's buffer holds.
    if (static_cast<std::int64_t>(count) * blockSize > bufferSize) {
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    if (count == 0)
        return true;

    // Blocks before the first track's start are its pregap: nothing is stored for
    // them, they read as silence or as empty blocks.
    std::int32_t pregap = 0;
    if (address < track->Start)
        pregap = static_cast<std::int32_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(track->Start) - address));
    if (pregap > 0) {
        if (track->Mode & TRACK_AUDIO)
            std::memset(buffer, 0, static_cast<std::size_t>(pregap) * blockSize);
        else
            DataFill(track, pregap, blockSize, buffer);
    }
    std::int32_t from = address + pregap;
    std::int32_t n = count - pregap;
    std::uint8_t* out = buffer + static_cast<std::size_t>(pregap) * blockSize;
    std::uint32_t room = bufferSize - static_cast<std::uint32_t>(pregap) * static_cast<std::uint32_t>(blockSize);

    bool ok = true;
    if (n > 0 && (track->Mode & TRACK_AUDIO)) {
        ok = WaveOpen(track, FILE_MODE_READ);
        if (ok && next && next->Start != 0 && next->Start < last) {
            std::int32_t head = next->Start - from;
            ok = WaveRead(track, from - track->Start, head, out, room) && WaveOpen(next, FILE_MODE_READ) &&
                 WaveRead(next, 0, n - head, out + static_cast<std::size_t>(head) * CD_FRAME_BYTES,
                          room - static_cast<std::size_t>(head) * CD_FRAME_BYTES);
        } else if (ok) {
            ok = WaveRead(track, from - track->Start, n, out, room);
        }
        if (!ok)
            TracePrintf("Drive%d->Read: Error! bAddr=%d  bCount=%d\n", Index, address, count);
    } else if (n > 0) {
        // A merged track runs on to the next track's start; what lies past its own
        // blocks is the next track's pregap, which holds no stored blocks.
        if (last > limit) {
            TracePrintf("Drive%d->Read: bAddr=%d bCount=%d tAddr=%d tBlockCount=%d\n", Index, address, count,
                        track->Start, track->Count);
            SetSenseCode(SENSE_BLOCK_OUT_OF_RANGE);
            return false;
        }
        if (last <= trackEnd) {
            ok = DataRead(track, from, n, blockSize, out);
        } else if (from < trackEnd) {
            std::int32_t stored = static_cast<std::int32_t>(trackEnd - from);
            ok = DataRead(track, from, stored, blockSize, out);
            if (ok)
                DataFill(track, n - stored, blockSize, out + static_cast<std::size_t>(stored) * blockSize);
        } else {
            DataFill(track, n, blockSize, out);
        }
    }
    if (!ok)
        return false;
    NoteRead(track, address, count);
    if (Disc.ReadTime && address >= 0 && address < static_cast<std::int32_t>(Mirel::ReadTimeBytes)) {
        std::uint32_t wait = Disc.ReadTime[address];
        for (std::uint32_t spent = GetTickCount() - t0; spent < wait; spent = GetTickCount() - t0)
            platform::Sleep(wait - spent);
    }
    return true;
}

// Time stamps of the access for the user program.
void VDrive::NoteRead(const MirelTrack* track, std::int32_t address, std::int32_t count)
{
    std::uint32_t now = GetTickCount();
    std::int64_t end = static_cast<std::int64_t>(address) + count;
    if (address < static_cast<std::int64_t>(track->Start) + EdgeBlocks)
        Info->TrackHeadTick = now;
    else if (track->End() - EdgeBlocks < end)
        Info->TrackTailTick = now;
    if (Info->WatchBegin <= address && address < static_cast<std::int64_t>(Info->WatchBegin) + EdgeBlocks)
        Info->WatchBeginTick = now;
    else if (static_cast<std::int64_t>(Info->WatchEnd) - EdgeBlocks < end && end <= Info->WatchEnd)
        Info->WatchEndTick = now;
    Info->LastReadAddress = static_cast<std::int32_t>(end - 1);
    Info->ReadTick = now;
    CurrentAddress = static_cast<std::int32_t>(end);
}

bool VDrive::DataRead(MirelTrack* track, std::int32_t address, std::int32_t count, std::int32_t blockSize,
                      std::uint8_t* buffer)
{
    bool ownFile = (track->Storage & STORAGE_ALT_FILE) != 0;
    bool parts = AltFile.PartShift != 0;
    if (ownFile && !parts && !AltFile.GetHandle(*track))
        return false;
    std::int64_t offset = GetFileOffset(address);
    if (offset == 0)
        return false;
    const std::int32_t stored = track->BlockSize;
    bool ok = true;
    if (blockSize == stored) {
        std::size_t bytes = static_cast<std::size_t>(count) * stored;
        if (Disc.IsCompressed()) {
            ok = ReadCompress(address, count, blockSize, buffer);
        } else if (ownFile || parts) {
            // Parts hold at least 2048 bytes a block.
            std::size_t stride = parts ? std::max<std::size_t>(stored, VDAltFile::PartBlockSize) : stored;
            if (stride == static_cast<std::size_t>(stored)) {
                ok = AltFile.Read(*track, address, count, buffer, bytes);
            } else {
                PoolBuffer scratch(static_cast<std::size_t>(count) * stride);
                ok = scratch.data() && AltFile.Read(*track, address, count, scratch.data(), scratch.size());
                if (ok)
                    std::memcpy(buffer, scratch.data(), bytes);
            }
        } else {
            ok = FileRead(offset, buffer, static_cast<std::uint32_t>(bytes));
        }
    } else {
        if (blockSize > stored)
            std::memset(buffer, 0, static_cast<std::size_t>(count) * blockSize);
        Conversion c = ConversionOf(*track, stored, blockSize);
        std::int32_t take = std::max(0, std::min(blockSize - c.Head, stored - c.Skip));
        PoolBuffer scratch(std::max<std::size_t>({RecordRoom, static_cast<std::size_t>(stored),
                                                  static_cast<std::size_t>(VDAltFile::PartBlockSize)}));
        ok = scratch.data() != nullptr;
        for (std::int32_t i = 0; i < count && ok; ++i) {
            std::uint8_t* out = buffer + static_cast<std::size_t>(i) * blockSize;
            if (c.Head >= 16)
                PutRawHead(out, address + i, IsModeOne(*track) ? 1 : 2);
            if (Disc.IsCompressed()) {
                ok = ReadCompress(address + i, 1, stored, scratch.data());
                if (ok)
                    std::memcpy(out + c.Head, scratch.data() + c.Skip, static_cast<std::size_t>(take));
            } else if (ownFile || parts) {
                ok = AltFile.Read(*track, address + i, 1, scratch.data(), scratch.size());
                if (ok)
                    std::memcpy(out + c.Head, scratch.data() + c.Skip, static_cast<std::size_t>(take));
            } else {
                ok = FileRead(offset + static_cast<std::int64_t>(i) * stored + c.Skip, out + c.Head,
                              static_cast<std::uint32_t>(take));
            }
            // A Mode 1 block kept as user data alone gets the EDC and ECC a disc
            // holds, so that a raw read is a sound block.
            if (ok && c.Head >= 16 && IsModeOne(*track) && stored == 2048 && blockSize >= vdformat::kRawBlockBytes)
                vdformat::PutMode1EdcEcc(out);
        }
    }
    if (!ok)
        TracePrintf("Drive%d->DataRead: bAddr=%d  bCount=%d  Offset=%d\n", Index, address, count,
                    static_cast<std::int32_t>(offset));
    return ok;
}

void VDrive::DataFill(MirelTrack* track, std::int32_t count, std::int32_t blockSize, std::uint8_t* buffer)
{
    std::memset(buffer, 0, static_cast<std::size_t>(count) * blockSize);
    if (!IsModeTwo(*track) || blockSize <= 2048)
        return;
    // The form 2 bit of both sub-header copies of a block without sync and header.
    for (std::int32_t i = 0; i < count; ++i) {
        buffer[static_cast<std::size_t>(i) * blockSize + 2] = 0x20;
        buffer[static_cast<std::size_t>(i) * blockSize + 6] = 0x20;
    }
}

bool VDrive::ReadCompress(std::int32_t address, std::int32_t count, std::int32_t blockSize, std::uint8_t* output)
{
    if (!Disc.IsCompressed() || !hInfo)
        return false;
    if (!AccessTable) {
        AccessTable = std::make_unique<std::vector<std::uint32_t>>(ACCESS_TABLE_ENTRIES, 0);
        (*AccessTable)[0] = 0xFFFFFFFF;
    }
    std::vector<std::uint32_t>& table = *AccessTable;
    if (table[0] == 0xFFFFFFFF) {
        std::vector<std::uint8_t> bytes(ACCESS_TABLE_BYTES);
        if (!driver::FileRead(hInfo, AccessTableAt, bytes.data(), ACCESS_TABLE_BYTES))
            return false;
        for (std::uint32_t i = 0; i < ACCESS_TABLE_ENTRIES; ++i)
            table[i] = platform::GetLe32(bytes.data() + i * 4);
    }
    std::uint8_t record[RecordRoom];
    for (std::int32_t i = 0; i < count; ++i) {
        std::int64_t block = static_cast<std::int64_t>(address) + i;
        std::uint8_t* out = output + static_cast<std::size_t>(i) * blockSize;
        std::size_t room = static_cast<std::size_t>(blockSize);
        // Blocks outside the table have no record.
        std::uint32_t entry = block >= 0 && block < ACCESS_TABLE_ENTRIES ? table[block] & ACCESS_TABLE_OFFSET_MASK : 0;
        if (entry == 0) {
            TraceSprintf(reinterpret_cast<char*>(out), std::min<std::size_t>(room, 32), "AccessTable[%d]=%d",
                         static_cast<std::int32_t>(block), static_cast<std::int32_t>(entry));
            return false;
        }
        bool ok = driver::FileRead(hInfo, entry, record, 2);
        std::uint16_t header = platform::GetLe16(record);
        std::size_t length = std::min<std::size_t>(header & 0x0FFF, MaxRecordData);
        ok = ok && driver::FileRead(hInfo, static_cast<std::int64_t>(entry) + 2, record + 2,
                                    static_cast<std::uint32_t>(length));
        // The header names no more than was read.
        platform::PutLe16(record, static_cast<std::uint16_t>((header & 0xF000) | length));
        std::size_t size = room;
        std::memset(out, 0, room);
        if (!ok || !Expand(record, out, size)) {
            TraceSprintf(reinterpret_cast<char*>(out), std::min<std::size_t>(room, 32), "ExpandError: Block=%d",
                         static_cast<std::int32_t>(block));
            return false;
        }
    }
    Info->Status |= VDriveInfo::STATUS_READ_ACTIVITY;
    return true;
}

} // namespace driver
