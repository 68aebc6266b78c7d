// The writing half of the MMC recorder back-end: disc and track information,
// write parameters, cue sheet, calibration, flushing and closing, disc state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/scsi_opcodes.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/cachestamp.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/scsilog.h"
#include "scsi/tocbytes.h"

namespace aspi = platform::scsi::aspi;
namespace op = platform::scsi::op;

namespace {

constexpr const char* kSource = "DRIVES3";
// A cached answer older than this is read from the drive again. The limit is short because writing
// and closing change what the drive reports.
constexpr std::uint32_t kInfoValidMs = 4000;

// Sense codes that decide what a writing step does next.
enum : DWORD {
    // Each value packs sense key, additional code and qualifier into three bytes: 0x052400 is key
    // 5, code 24, qualifier 00. FlushCache masks off the last byte when any qualifier will do.
    kLongWriteInProgress = 0x020408,
    kNotSupported = 0x052000,
    kInvalidFieldCdb = 0x052400,
    kIllegalModeForTrack = 0x056400,
    kSessionFixation = 0x033009,
    kInsufficientTime = 0x062E00,
    kVendorCloseError = 0x098001,
    kWriteAppendError = 0x030C0A,
};

// Disc information fields.
int DiscStatus(const std::uint8_t* d) { return d[2] & 0x03; }
int LastSessionState(const std::uint8_t* d) { return d[2] >> 2 & 0x03; }
int LastTrackOfLastSession(const std::uint8_t* d) { return d[6]; }
int LeadOutLimit(const std::uint8_t* d) { return platform::GetMsfLba(d + 21); }

// Track information fields.
int TrackMode(const std::uint8_t* t) { return t[5] & 0x0F; }
bool TrackDamaged(const std::uint8_t* t) { return t[5] & 0x20; }
int DataMode(const std::uint8_t* t) { return t[6] & 0x0F; }
bool TrackBlank(const std::uint8_t* t) { return t[6] & 0x40; }
int TrackStart(const std::uint8_t* t) { return platform::GetBeI32(t + 8); }
int NextWritable(const std::uint8_t* t) { return platform::GetBeI32(t + 12); }
int FreeBlocks(const std::uint8_t* t) { return platform::GetBeI32(t + 16); }
int TrackSize(const std::uint8_t* t) { return platform::GetBeI32(t + 24); }

enum { kDiscEmpty = 0, kDiscAppendable = 1, kDiscComplete = 2 };

// Logs the sense code whenever it changes during a wait.
struct SenseWatch {
    // Starting from 0 means a wait that never meets an error logs nothing.
    DWORD last = 0;
    void Note(int line)
    {
        if (AspiSenseCode() == last)
            return;
        last = AspiSenseCode();
        ScsiLog("%d:AspiSenseCode=%06X(%s)\n", line, static_cast<unsigned>(AspiSenseCode()),
                AspiSenseDescription(AspiSenseCode()));
    }
};

} // namespace

// Reads the disc (or one track's) information afresh, retrying a unit attention
// twice. A failed post gives up at once.
bool RVScsi3::ReadFresh(bool disc, int track)
{
    // The answer lands in a local buffer sized for the longer of the two replies, so a failed read
    // leaves the cached copy and its stamp as they were.
    std::uint8_t answer[162] = {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        AspiPacket* pending = nullptr;
        int posted = disc ? AspiReadDiscInformation(drive_->DeviceId, answer, &pending)
                          : AspiReadTrackInformation(drive_->DeviceId, track, answer, &pending);
        if (posted != 0 || !pending)
            return false;
        drive_->WaitPacket(pending, 20);
        // Only error 6 is worth another attempt. Success and any other error leave the loop at
        // once, and the sense code still standing afterwards decides the result.
        if (AspiSenseCode() == 0 || AspiError() != 6)
            break;
    }
    if (AspiSenseCode() != 0)
        return false;
    if (disc) {
        std::memcpy(discInfo_, answer, sizeof discInfo_);
        discStamp_ = CacheStamp();
    } else {
        std::memcpy(trackInfo_, answer, sizeof trackInfo_);
        trackStamp_ = CacheStamp();
        // The cache is filed under the number in the reply, not the one asked for. If a request
        // for 255 is answered with byte 2 = 5, a later request for 5 can be served from the cache,
        // while another request for 255 reads the drive again.
        trackNumber_ = trackInfo_[2];
    }
    return true;
}

// Hands out the cached disc information or refreshes it first. Many state questions below go
// through here, so the shared sense code is cleared at the start and a non-zero code at the end
// means failure, even when the cache was young enough.
bool RVScsi3::ReadDiscInformation(void* buffer)
{
    AspiSenseCode() = 0;
    if (!drive_)
        return false;
    // A stamp of 0 marks the cache as empty, which is how InvalidateCache and ReloadDiscInfo force
    // a real read.
    bool stale = discStamp_ == 0 || TicksSince(discStamp_) > kInfoValidMs;
    // A drive that is not ready does not fail here. It sends the question to the drive, so that
    // the sense code tells the caller why. A virtual drive is asked each time and its cache age
    // does not matter.
    if ((drive_->IsVirtualDrive() || !drive_->IsReady(0) || stale) && !ReadFresh(true, 0))
        return false;
    if (AspiSenseCode() != 0)
        return false;
    if (buffer)
        std::memcpy(buffer, discInfo_, sizeof discInfo_);
    return true;
}

bool RVScsi3::ReloadDiscInfo()
{
    discStamp_ = 0;
    return ReadDiscInformation(nullptr);
}

// Works like ReadDiscInformation, but the cache holds a single track, so asking for another number
// always goes to the drive. Walking over several tracks therefore costs one command or more for
// each.
bool RVScsi3::ReadTrackInformation(int track, void* buffer)
{
    AspiSenseCode() = 0;
    if (!drive_)
        return false;
    bool stale = trackStamp_ == 0 || TicksSince(trackStamp_) > kInfoValidMs || trackNumber_ != track;
    if (drive_->IsVirtualDrive() || !drive_->IsReady(0) || stale) {
        // The number is dropped before the read because a failed read leaves the old stamp
        // standing. Without this, the next request for the previously cached track could match
        // data that belongs to an earlier state.
        trackNumber_ = 0;
        if (!ReadFresh(false, track))
            return false;
    }
    if (AspiSenseCode() != 0)
        return false;
    if (buffer)
        std::memcpy(buffer, trackInfo_, sizeof trackInfo_);
    return true;
}

// Reads mode page 5, changes the fields this write needs, sends the page only if something
// differs, then reads it back to check that the drive took it. WriteType, BlockMode, BlockSize,
// TestWrite and CloseDisc of the drive object must be set before the call.
bool RVScsi3::WriteParameters()
{
    std::uint8_t page[64] = {};
    if (!drive_->ModeSense(0x8005, page, sizeof page)) {
        ScsiLog("Error: Read WriteParameterModePage(%06X).\n", static_cast<unsigned>(AspiSenseCode()));
        drive_->LastErrorText.Format("ModeSense 5 error = %06X", static_cast<unsigned>(AspiSenseCode()));
        return false;
    }
    // The length byte does not count the two header bytes, so a page with length 0x32 is 52 bytes
    // long. The cap keeps a drive's larger claim inside the buffer.
    int length = std::min<int>(page[1] + 2, sizeof page);
    bool debug = ScsiDebugMode();
    if (debug)
        ScsiLogHexDump(page, length, "Old WriteParameterModePage\n");
    std::uint8_t kept[56];
    std::memcpy(kept, page, sizeof kept);

    if (underrun_ < 0)
        underrun_ = drive_->SupportsUnderrunProtection() ? 1 : 0;
    // WriteType 0 becomes track-at-once (1) and anything else session-at-once (2). The mask also
    // clears bit 0x10, the test write bit, so a test mode left over from an earlier write does not
    // survive unless it is set again below.
    page[2] = static_cast<std::uint8_t>((page[2] & 0xE0) | (drive_->WriteType == 0 ? 1 : 2));
    if (drive_->SupportsUnderrunProtection())
        page[2] = static_cast<std::uint8_t>(underrun_ ? page[2] | 0x40 : page[2] & ~0x40);
    // These drives have a second switch in a vendor page. Page code, length 14 and bit 0 of byte 2
    // must all match before the page is written back, and a failure here does not stop the write
    // parameters.
    if (drive_->IsJustLinkDrive()) {
        std::uint8_t vendor[16] = {};
        if (drive_->ModeSense(0x8030, vendor, sizeof vendor) && vendor[0] == 0x30 && vendor[1] == 14 &&
            (vendor[2] & 1)) {
            vendor[3] = static_cast<std::uint8_t>((vendor[3] & ~1) | (underrun_ ? 1 : 0));
            drive_->ModeSelect(vendor, sizeof vendor, 3);
            ScsiLogHexDump(vendor, sizeof vendor, "JustLinkPage:");
        }
    }
    if ((page[2] & 0x0F) != 0 && drive_->TestWrite) {
        ScsiLog("Set TestWrite mode bit.\n");
        page[2] |= 0x10;
    }
    // Only bit 0x20 of the old value survives. Track mode and the multi-session bits are rebuilt
    // from zero, because the steps below merely OR bits in.
    page[3] &= 0x20;
    int mode = drive_->BlockMode;
    int size = drive_->BlockSize;
    if (mode & 0x08) {
        page[4] = 0;
        page[8] = 0;
        // BlockMode 0x09 is audio with track mode 1, the same pairing GetTrackBlockMode uses when
        // reading a track.
        page[3] |= mode == 0x09 ? 1 : 0;
        // 2448 is 2352 bytes of main channel plus 96 of subchannel. Such blocks need the raw write
        // type: OR with 3 turns both 1 and 2 into 3.
        if (size == 2448) {
            page[4] = 2;
            page[2] |= 0x03;
        }
    } else {
        if (mode & 0x10) {
            page[4] = 8;
            page[8] = 0;
        } else {
            page[4] = 13;
            page[8] = 0x20;
        }
        // Track mode bit 4 marks a data track, the value IsDataTrack looks for later.
        page[3] |= 0x04;
        // Full 2352-byte data sectors are also written raw, so the cooked block type chosen above
        // is replaced, with type 2 when subchannel data comes along and type 0 otherwise.
        if (size >= 2352) {
            page[4] = size == 2448 ? 2 : 0;
            page[2] |= 0x03;
        }
    }
    // The two top bits say whether another session may follow: 0x40 ends the disc, 0xC0 leaves it
    // open. For other write types they stay 0, as cleared above.
    if (drive_->WriteType == 0 || drive_->WriteType == 1)
        page[3] |= drive_->CloseDisc ? 0x40 : 0xC0;
    // Bytes 14 and 15 form a big-endian pause length of 150 blocks, two seconds at 75 blocks a
    // second.
    page[14] = 0;
    page[15] = 150;
    if (debug)
        ScsiLogHexDump(page, length, "New WriteParameterModePage\n");
    // A page that already says the right thing is not sent again, and this counts as success.
    if (std::memcmp(page, kept, sizeof kept) == 0)
        return true;

    ScsiLog("%s(%d) WriteType = %02X\n", kSource, __LINE__, page[2]);
    if (drive_->ModeSelect(page, length, drive_->DriveType == 0x0601 ? 20 : 3)) {
        std::uint8_t back[64] = {};
        // The drive accepted the page, so being unable to read it back is not treated as an error.
        if (!drive_->ModeSense(0x8005, back, sizeof back))
            return true;
        // Such a drive may accept the page yet not report the underrun bit. Dropping it from the
        // expected value forgives that one difference, while a change in any other bit still fails
        // the comparison.
        if (drive_->IsJustLinkDrive() && back[2] != page[2])
            page[2] &= static_cast<std::uint8_t>(~0x40);
        return std::memcmp(page, back, 56) == 0;
    }
    ScsiLog("Error: Write WriteParameterModePage(%06X).\n", static_cast<unsigned>(AspiSenseCode()));
    if (!debug)
        ScsiLogHexDump(page, length, "WriteParameterModePage\n");
    drive_->LastErrorText.Format("ModeSelect 5 error = %06X", static_cast<unsigned>(AspiSenseCode()));
    return false;
}

bool RVScsi3::PowerCalibration(const void* table, int length)
{
    AspiPacket* block = AspiGetPacket(drive_->DeviceId);
    if (!block)
        return false;
    auto& exec = block->Srb.Exec;
    exec.CDBLen = 12;
    exec.CDBByte[0] = op::kSendOpcInformation;
    // Without a table bit 0 is set and the drive calibrates itself. With a table the bit stays 0
    // and the caller's data goes out to the drive, so the table must stay valid until PostAndWait
    // returns.
    exec.CDBByte[1] = table ? 0 : 1;
    platform::PutBe16(exec.CDBByte + 7, static_cast<std::uint16_t>(length));
    if (table) {
        block->Srb.Header.Flags |= aspi::SRB_DIR_OUT;
        exec.BufPointer = static_cast<std::uint8_t*>(const_cast<void*>(table));
        exec.BufLen = static_cast<std::uint32_t>(std::max(length, 0));
    }
    if (!drive_->PostAndWait(block, 30)) {
        // A drive that does not know the command needs no calibration from the program, so this
        // counts as done. The shared error values are cleared so that a later check does not take
        // them for a new failure.
        if (AspiSenseCode() != kNotSupported)
            return false;
        AspiSenseCode() = 0;
        AspiError() = 0;
    }
    drive_->Calibrated = 1;
    return true;
}

namespace {

// One 8-byte line of a cue sheet.
void PutCueLine(std::uint8_t* line, int control, int track, int index, int form, int frames)
{
    line[0] = static_cast<std::uint8_t>(control);
    line[1] = static_cast<std::uint8_t>(track);
    line[2] = static_cast<std::uint8_t>(index);
    line[3] = static_cast<std::uint8_t>(form);
    line[4] = 0;
    // Frames count from 00:00:00, so LBA 0 is passed as 150 and stands for 00:02:00.
    platform::PutMsf(line + 5, frames);
}

int DataForm(int blockMode)
{
    if (blockMode & 0x08)
        return 0x00;
    if (blockMode & 0x10)
        return 0x10;
    return 0x20;
}

// The high nibble is the control field and the low nibble the ADR, which is 1 for a position line:
// 0x01 for audio, 0x41 for data.
int Control(int blockMode) { return blockMode & 0x08 ? 0x01 : 0x41; }

// A catalogue number (ADR 2) or ISRC (ADR 3) as the two sheet lines that carry it:
// the catalogue's 13 characters 7 and 6 to a line, an ISRC's 12 characters 6 to a
// line after its track number.
int PutCodeLines(std::uint8_t* lines, int control, int track, const char* code)
{
    // Track 0 selects the catalogue number, so an ISRC must come with a track number above 0.
    const bool isrc = track > 0;
    const std::size_t length = std::strlen(code);
    const int first = isrc ? 6 : 7;
    for (int line = 0; line < 2; ++line) {
        std::uint8_t* l = lines + 8 * line;
        // Keeps the control nibble and replaces the ADR: 0x41 becomes 0x42 for a catalogue number
        // and 0x43 for an ISRC.
        l[0] = static_cast<std::uint8_t>((control & 0xF0) | (isrc ? 3 : 2));
        int at = 1;
        if (isrc)
            l[at++] = static_cast<std::uint8_t>(track);
        // The second line goes on where the first stopped. A catalogue number puts characters 0 to
        // 6 in bytes 1 to 7, then 7 to 12 in bytes 1 to 6 with byte 7 zero. Codes that are too
        // short are filled up with zeros.
        const std::size_t from = line == 0 ? 0 : first;
        for (std::size_t c = from; c < from + (line == 0 ? first : 6) && at < 8; ++c)
            l[at++] = c < length ? static_cast<std::uint8_t>(code[c]) : 0;
        while (at < 8)
            l[at++] = 0;
    }
    return 2;
}
// Adds the low bits these drives expect in the lead-in and lead-out: 0x01 for audio, 0x14 for
// BlockMode 0x10 and 0x24 for 0x20.
int SonyForm(int blockMode) { return DataForm(blockMode) | (blockMode & 0x08 ? 0x01 : 0x04); }

} // namespace

// Every track of the layout must be on the sheet: a layout the sheet cannot hold
// fails before anything is sent, so that the disc never gets fewer tracks than
// the writer is about to write.
bool RVScsi3::SendCueSheet(const RVWItems* items)
{
    ScsiLog("%s(%d) RVScsi3::SendCueSheet(const RVWItems *Items);\n", kSource, __LINE__);
    std::uint8_t sheet[2048] = {};
    // No layout or an empty one sends a sheet of length 0, and the drive's answer to that is the
    // result.
    if (!items || items->Count == 0)
        return AspiSendCueSheet(drive_->DeviceId, sheet, 0) == 0;
    // The count is checked while still unsigned, before it is narrowed to int and used to index
    // the items.
    if (items->Count > RVWItems::kMaxItems) {
        ScsiLog("Error: Cue sheet with %u tracks\n", static_cast<unsigned>(items->Count));
        drive_->LastErrorText.Format("Cue sheet error: %u tracks", static_cast<unsigned>(items->Count));
        return false;
    }
    // The buffer has room for 256 lines. A pass that starts at 249 can add three lines at most,
    // since ISRC lines are refused that late, and the lead-out makes 253. Raising this limit or
    // adding lines to a pass needs that sum done again.
    constexpr int kMaxLines = 250;
    const int count = static_cast<int>(items->Count);
    const bool sony = drive_->IsDriveType(0x0400);
    const bool everyPregap = drive_->DriveType == 0x0402 || drive_->DriveType == 0x0403;
    const RVWItem& first = items->Items[0];
    const RVWItem& last = items->Items[count - 1];

    int lines = 0;
    int leadInForm = items->CdText ? 0x41 : sony ? DataForm(first.BlockMode) : 0x01;
    if (sony)
        leadInForm |= first.BlockMode & 0x08 ? 0x01 : 0x04;
    // The catalogue lines come before the lead-in line, so they start at the very beginning of the
    // sheet.
    if (items->Mcn[0])
        lines += PutCodeLines(sheet, Control(first.BlockMode), 0, items->Mcn);
    PutCueLine(sheet + 8 * lines++, Control(first.BlockMode), 0, 0, leadInForm, 0);
    // A track whose control differs from the one before goes through the loop twice. This keeps
    // the second pass from writing its ISRC lines again.
    int coded = -1;   // the track whose ISRC lines are on the sheet
    bool firstLine = true;
    ScsiLog("BeginAddress: %d\n", items->BeginAddress);

    // No control value equals -1, so the first track always gets an index 0 line.
    int remembered = -1;
    int i = 0;
    // When the control changes, one pass writes the index 0 line and leaves i alone, and the next
    // pass finds the control unchanged and writes index 1. The drive types in everyPregap write
    // both lines in a single pass for each track.
    while (i < count && lines < kMaxLines) {
        const RVWItem& e = items->Items[i];
        int control = Control(e.BlockMode);
        int form = DataForm(e.BlockMode);
        int track = e.Track & 0xFF;
        bool changed = control != remembered;
        if (e.Isrc[0] && coded != i && lines + 2 < kMaxLines) {
            lines += PutCodeLines(sheet + 8 * lines, control, track, e.Isrc);
            coded = i;
        }
        if (changed || everyPregap) {
            // The first index 0 line starts at BeginAddress. Later ones use the bare LBA, which is
            // 150 frames before index 1: with Start 20000, index 0 is at 20000 and index 1 at
            // 20150, a two-second pregap.
            int frames = firstLine ? items->BeginAddress : e.Start;
            firstLine = false;
            PutCueLine(sheet + 8 * lines++, control, track, 0, form, frames);
            remembered = control;
            if (changed && !everyPregap)
                continue;
        }
        ScsiLog("Track-%02d: %6d -- ", track, e.Start + 150);
        if (items->CdText && i > 0)
            PutCueLine(sheet + 8 * lines++, control, track, 0, form, e.Start);
        PutCueLine(sheet + 8 * lines++, remembered, track, 1, form, e.Start + 150);
        ScsiLog("%6d\n", e.Start + 150 + e.Length);
        ++i;
    }
    if (i < count) {
        ScsiLog("Error: Cue sheet holds %d of %d tracks\n", i, count);
        drive_->LastErrorText.Format("Cue sheet error: %d of %d tracks", i, count);
        return false;
    }
    // Track 0xAA is the lead-out and starts where the last track ends: Start 20000 with Length
    // 15000 gives 35150.
    PutCueLine(sheet + 8 * lines++, remembered, 0xAA, 1, sony ? SonyForm(last.BlockMode) : 0x01,
               last.Start + 150 + last.Length);
    for (int n = 0; n < lines; ++n) {
        const std::uint8_t* line = sheet + 8 * n;
        int frames = platform::GetMsf(line + 5);
        ScsiLog("%02X:%02X %02X %02X %02X %02X %02X %02X %02X = %6d(%05X)\n", n, line[0], line[1], line[2], line[3],
                line[4], line[5], line[6], line[7], frames, frames);
    }
    return AspiSendCueSheet(drive_->DeviceId, sheet, 8 * lines) == 0;
}

int RVScsi3::GetNextWritableAddress()
{
    std::uint8_t t[28];
    if (ReadTrackInformation(255, t)) {
        int address = NextWritable(t);
        // Track 255 stands for the track still open for writing. On a blank disc a session-at-once
        // write begins with the pregap, so an address of 0 is returned as -150. Callers must
        // therefore tell -150, a valid address, from -1, a failure.
        return drive_->WriteType != 0 && address == 0 ? -150 : address;
    }
    std::uint8_t d[162];
    if (!ReadDiscInformation(d) || DiscStatus(d) == kDiscComplete)
        return -1;
    if (!ReadTrackInformation(LastTrackOfLastSession(d), t))
        return -1;
    return NextWritable(t);
}

int RVScsi3::GetNextWritableTrack()
{
    std::uint8_t t[28];
    return ReadTrackInformation(255, t) ? t[2] : -1;
}

int RVScsi3::GetFreeBlocks()
{
    ScsiLog("Scsi3->GetFreeBlocks(); Begin\n");
    std::uint8_t d[162];
    if (!ReadDiscInformation(d)) {
        ScsiLog("Error: Read disc information\n");
        return -1;
    }
    if (DiscStatus(d) == kDiscComplete) {
        ScsiLog("This is closed disc\n");
        return 0;
    }
    int limit = LeadOutLimit(d);
    std::uint8_t t[28];
    if (ReadTrackInformation(255, t)) {
        int address = NextWritable(t);
        // Takes the larger of the drive's own count and the distance to the last possible
        // lead-out. A negative address is then added back: with limit 359849 and address -150 the
        // distance is 359999, and the result is 359849 again.
        int free = std::max(FreeBlocks(t), limit - address);
        ScsiLog("Track 255 NextWritableAddress=%d, FreeBlocks=%d\n", address, free);
        // A next writable address beyond the disc's end leaves no room, never less.
        return std::max(0, address < 0 ? free + address : free);
    }
    int last = LastTrackOfLastSession(d);
    if (!ReadTrackInformation(last, t)) {
        ScsiLog("Scsi3->GetFreeBlocks() Error\n");
        return -1;
    }
    ScsiLog("Track %d FreeBlocks=%d\n", last, FreeBlocks(t));
    // Some replies carry a free count of 0 here, and the distance from the next writable address
    // to the limit is used instead.
    return FreeBlocks(t) != 0 ? FreeBlocks(t) : limit - NextWritable(t);
}

int RVScsi3::GetUsedBlocks()
{
    std::uint8_t d[162];
    if (!ReadDiscInformation(d))
        return -1;
    std::uint8_t t[28];
    switch (DiscStatus(d)) {
    case kDiscEmpty: return 0;
    // On an open disc the answer is the block before the next writable one. A complete disc is
    // measured from its last track, start plus size.
    case kDiscAppendable: return ReadTrackInformation(255, t) ? NextWritable(t) - 1 : -1;
    case kDiscComplete:
        return ReadTrackInformation(LastTrackOfLastSession(d), t) ? TrackStart(t) + TrackSize(t) : -1;
    default: return -1;
    }
}

// Waits for the drive to write out its buffer; every wait ends after the
// caller's time.
bool RVScsi3::FlushCache(int ms)
{
    ScsiLog("%s(%d) RVScsi3::FlushCache();\n", kSource, __LINE__);
    // With the immediate flag the command returns before the buffer is written out, which is why
    // the polling below is needed.
    bool immediate = drive_->WriteType != 0 && !(drive_->IsDriveType(0x0F00) && drive_->IsScsiDevice());
    ScsiLog("%s(%d) Immediate=%d\n", kSource, __LINE__, immediate ? 1 : 0);
    const std::uint32_t start = platform::GetTickCount();
    const std::uint32_t limit = static_cast<std::uint32_t>(std::max(ms, 0));
    SenseWatch watch;
    for (;;) {
        AspiPacket* pending = nullptr;
        if (AspiSynchronizeCache(drive_->DeviceId, immediate, &pending) == 0 && pending)
            drive_->WaitPacket(pending, ms / 1000);
        watch.Note(__LINE__);
        // Repeats only while the drive reports a long write in progress. Other sense codes go on
        // to the checks below, which decide the result.
        if (AspiSenseCode() != kLongWriteInProgress || TicksSince(start) >= limit)
            break;
        platform::Sleep(100);
    }

    // GetBufferGauge answers -1 when the drive cannot tell, which also ends this wait.
    while (GetBufferGauge() > 0 && TicksSince(start) < limit)
        platform::Sleep(100);
    platform::Sleep(500);

    while (!drive_->ReloadDiscInfo()) {
        watch.Note(__LINE__);
        if (TicksSince(start) > limit)
            return false;
        // Any qualifier of 02/04 means the drive is still becoming ready, so the last byte is
        // ignored. Apart from kWriteAppendError, all else is a real failure.
        bool becomingReady = (AspiSenseCode() & 0xFFFF00) == 0x020400;
        if (!becomingReady && AspiSenseCode() != kWriteAppendError)
            return false;
        platform::Sleep(1000);
    }
    ScsiLog("%s(%d) End %dms\n", kSource, __LINE__, static_cast<int>(TicksSince(start)));
    return true;
}

bool RVScsi3::CloseTrack(int track)
{
    AspiPacket* pending = nullptr;
    bool ok = AspiCloseTrack(drive_->DeviceId, track, &pending) == 0 && pending && drive_->WaitPacket(pending, 60) == 0;
    if (!ok) {
        ScsiLog("RVScsi3::CloseTrack(%d); AspiError=%d, AspiSenseCode=%06X\n", track, AspiError(),
                static_cast<unsigned>(AspiSenseCode()));
        const bool test = drive_->TestWrite;
        const int type = drive_->DriveType;
        // Noted once, before the chain below. The first matching branch decides alone: type 0x0503
        // with another sense code fails even in a test write, although the general rule at the end
        // would let error 5 pass.
        const DWORD sense = AspiSenseCode();
        if (sense == kVendorCloseError && test && drive_->IsDriveType(0x0C00) && drive_->IsScsiDevice())
            ok = true;
        else if (type == 0x0202)
            ok = sense == kInvalidFieldCdb;
        else if (type == 0x0503 || type == 0x0D01)
            ok = sense == kIllegalModeForTrack;
        else if (type == 0x0C02 || type == 0x0C03)
            ok = sense == kVendorCloseError && test;
        else
            ok = AspiError() == 5 && test;
        // A refusal taken as success must not leave its code behind for the next check of the
        // shared sense value.
        if (ok)
            AspiSenseCode() = 0;
    }
    if (ok)
        drive_->WaitDiscInfo(60);
    return ok;
}

// Every retry ends at the time limit, whatever the drive keeps answering.
bool RVScsi3::CloseSession()
{
    // A test write leaves no session on the disc to close.
    if (drive_->TestWrite)
        return true;
    // Slower writing gets more time: factor 8 gives 40000 + 40000 ms, 80 seconds, and factor 1 or
    // less gives 360 seconds.
    const std::uint32_t limit = static_cast<std::uint32_t>(320000 / std::max(drive_->SpeedFactor, 1) + 40000);
    // Noted because the retry after a session fixation error switches disc closing on. It is put
    // back once the session is closed.
    const std::uint8_t closeDisc = drive_->CloseDisc;
    const std::uint32_t start = platform::GetTickCount();
    for (;;) {
        AspiPacket* pending = nullptr;
        if (AspiCloseSession(drive_->DeviceId, &pending) == 0 && pending &&
            drive_->WaitPacket(pending, static_cast<int>(limit / 1000)) == 0)
            break;
        char message[128] = {};
        AspiSenseMessage(message);
        ScsiLog("%s(%d)Status = %d(0X%0lX)\n", kSource, __LINE__, AspiError(), static_cast<unsigned long>(AspiError()));
        ScsiLog("%s(%06X)\n", message, static_cast<unsigned>(AspiSenseCode()));
        if (AspiSenseCode() == kSessionFixation)
            drive_->SetCloseDisc(true);
        else if (AspiSenseCode() == kInsufficientTime)
            platform::Sleep(2000);
        else
            return false;
        if (TicksSince(start) > limit) {
            ScsiLog("Error: Time out(CloseSession)\n");
            return false;
        }
    }
    // Shares the start time with the closing loop, so this wait gets only what is left of the
    // limit.
    while (!ReloadDiscInfo()) {
        if (TicksSince(start) > limit) {
            ScsiLog("Error: Time out(CloseSession)\n");
            return false;
        }
        platform::Sleep(500);
    }
    drive_->CloseDisc = closeDisc;
    ScsiLog("Success: Close session command.\n");
    return true;
}

bool RVScsi3::UnderrunProtection()
{
    if (underrun_ < 0)
        underrun_ = drive_->SupportsUnderrunProtection() ? 1 : 0;
    return underrun_ == 1;
}

int RVScsi3::GetBufferGauge()
{
    std::uint8_t answer[12] = {};
    if (AspiReadBufferCapacity(drive_->DeviceId, answer, sizeof answer, 3) != 0)
        return -1;
    std::uint32_t total = platform::GetBe32(answer + 4);
    std::uint32_t blank = platform::GetBe32(answer + 8);
    int gauge = 0;
    // The gauge is the filled share in percent: total 2000000 with 500000 blank gives 75. A total
    // of 0 would divide by zero, and the product is taken in 64 bits because a large buffer times
    // 100 overflows 32.
    if (total != 0 && !(total & 0x80000000u))
        gauge = static_cast<int>((static_cast<std::int64_t>(total) - blank) * 100 / total);
    ScsiLog("GetBufferGauge: Total=%d Blank=%d Gauge=%d to", static_cast<int>(total), static_cast<int>(blank), gauge);
    // Less than one percent rounds down to 0, for example 10000 bytes of 2000000. Raising it to 1
    // keeps FlushCache waiting until the buffer is really empty.
    if (gauge == 0 && blank < total)
        gauge = 1;
    ScsiLog(" Gauge=%d\n", gauge);
    return gauge;
}

bool RVScsi3::IsDiscClosed()
{
    std::uint8_t d[162];
    return ReadDiscInformation(d) && DiscStatus(d) == kDiscComplete;
}

bool RVScsi3::IsBlankDisc()
{
    std::uint8_t d[162];
    if (ReadDiscInformation(d))
        return DiscStatus(d) == kDiscEmpty;
    // When disc information cannot be read, the full TOC decides: a first and last session number
    // of 0 mean that nothing was written.
    std::uint8_t full[toc::kFullTocSize] = {};
    return drive_->ReadToc(2, full, false, sizeof full) && full[2] == 0 && full[3] == 0;
}

bool RVScsi3::IsClosedLastSession()
{
    std::uint8_t d[162];
    if (!ReadDiscInformation(d))
        return true;
    int state = LastSessionState(d);
    // States 1 and 2 are a session begun but not finished. State 0 on a disc that is not empty
    // counts as closed, and so does a disc whose information cannot be read.
    return !(DiscStatus(d) == kDiscEmpty || state == 1 || state == 2);
}

bool RVScsi3::AreTracksClosed()
{
    std::uint8_t d[162];
    if (!ReadDiscInformation(d) || DiscStatus(d) == kDiscEmpty)
        return false;
    if (DiscStatus(d) == kDiscComplete)
        return true;
    return ReadTrackInformation(255, nullptr);
}

bool RVScsi3::IsDamagedDisc()
{
    std::uint8_t d[162];
    // An unreadable disc counts as undamaged here, whereas a single unreadable track in the loop
    // below counts as damaged.
    if (!ReadDiscInformation(d) || DiscStatus(d) == kDiscComplete || DiscStatus(d) == kDiscEmpty)
        return false;
    int last = LastTrackOfLastSession(d);
    for (int track = 1; track <= last; ++track)
        if (IsTrackDamaged(track))
            return true;
    return false;
}

bool RVScsi3::IsTrackDamaged(int track)
{
    std::uint8_t t[28];
    return !ReadTrackInformation(track, t) || TrackDamaged(t);
}

bool RVScsi3::IsErasableDisc()
{
    std::uint8_t d[162];
    return ReadDiscInformation(d) && (d[2] & 0x10);
}

bool RVScsi3::IsDataTrack(int track)
{
    std::uint8_t t[28];
    return ReadTrackInformation(track, t) && !TrackBlank(t) && TrackMode(t) == 4;
}

bool RVScsi3::IsAudioTrack(int track)
{
    std::uint8_t t[28];
    // The mode must be exactly 0, so a track with mode 1, which GetTrackBlockMode reports as 0x09,
    // does not count.
    return ReadTrackInformation(track, t) && !TrackBlank(t) && TrackMode(t) == 0;
}

int RVScsi3::GetLastTrack()
{
    std::uint8_t d[162];
    if (!ReadDiscInformation(d))
        return -1;
    int last = LastTrackOfLastSession(d);
    // On a disc that is not complete the last number belongs to the track yet to be written, so 5
    // becomes 4 and a blank disc with 1 gives 0.
    return DiscStatus(d) == kDiscComplete ? last : last - 1;
}

int RVScsi3::GetTrackStart(int track)
{
    std::uint8_t t[28];
    return ReadTrackInformation(track, t) ? TrackStart(t) : -1;
}

int RVScsi3::GetTrackLength(int track)
{
    std::uint8_t t[28];
    if (!ReadTrackInformation(track, t))
        return -1;
    // The 150 blocks taken off are a two-second pregap: a size of 15150 gives 15000. GetUsedBlocks
    // works with the full size instead.
    return TrackBlank(t) ? 0 : TrackSize(t) - 150;
}

int RVScsi3::GetTrackBlockMode(int track)
{
    std::uint8_t t[28];
    if (!ReadTrackInformation(track, t) || TrackBlank(t))
        return 0;
    // Translates the drive's modes into the BlockMode values that WriteParameters and SendCueSheet
    // work with. 0 stands for a blank, unreadable or unknown track.
    switch (TrackMode(t)) {
    case 0: return 0x08;
    case 1: return 0x09;
    case 4: return DataMode(t) == 1 ? 0x10 : DataMode(t) == 2 ? 0x20 : 0;
    default: return 0;
    }
}
