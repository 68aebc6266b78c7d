/*
 * Drives a TEAC recorder through its own commands and mode pages, and works out the disc's state
 * from what it answers. Requests go through Send or the mode page helpers; the PMA and the next
 * writable addresses are cached for up to 4 s, each with its own stamp. Track queries read the
 * cached PMA, while the blank, closed and damaged tests weigh PMA, TOC and next writable address
 * against each other. Several methods return -1 for both "nothing there" and "failed", so callers
 * look at AspiSenseCode straight afterwards, before another command replaces it.
 */
#include "scsi/teac.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/cachestamp.h"
#include "scsi/drives.h"
#include "scsi/scsilog.h"
#include "scsi/tocbytes.h"

namespace aspi = platform::scsi::aspi;

namespace {

constexpr std::uint32_t kCacheMs = 4000;
constexpr int kPmaSize = 1200;
constexpr int kEntry = 10;
constexpr int kTocSize = 804;
constexpr std::uint32_t kNoPma = 0x08B500;
constexpr std::uint32_t kNoToc = 0x088F00;
constexpr std::uint32_t kEmptyToc = 0x089400;

// Counts frames, 75 to the second. StopOf and StartOf take off 150 because block 0 lies at
// 00:02:00.
int Time(int m, int s, int f) { return m * 4500 + s * 75 + f; }
// Stop and start addresses of a PMA entry.
int StopOf(const std::uint8_t* e) { return Time(TeacBcd(e[3]), TeacBcd(e[4]), TeacBcd(e[5])) - 150; }
int StartOf(const std::uint8_t* e) { return Time(TeacBcd(e[7]), TeacBcd(e[8]), TeacBcd(e[9])) - 150; }

// The code is half the speed factor, with 0 for 1x: code 2 is 4x, or 706 KB/s. Code 3 and those
// above 4 read as 2117.
int ReadSpeedOf(int code)
{
    switch (code) {
    case 0: return 176;
    case 1: return 353;
    case 2: return 706;
    case 4: return 1411;
    default: return 2117;
    }
}

int WriteSpeedOf(int code) { return code == 0 ? 176 : code == 1 ? 353 : 706; }

} // namespace

// Each digit is capped at 9, so 0x1A gives 19 and 0xFF gives 99. The result stays within 0-99,
// which lets ReadPma use it as an index into seen[100].
int TeacBcd(std::uint8_t value) { return std::min(value >> 4, 9) * 10 + std::min(value & 0x0F, 9); }
// Keeps the last two decimal digits only: 123 becomes 0x23.
std::uint8_t TeacToBcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

RVTeac::RVTeac(RVDrive* drive) : drive_(drive), deviceId_(drive->DeviceId)
{
    drive_->BlockSize = 0;
    // GetBufferGauge reads bufferBlocks_ directly and never asks for it, so the size is fetched
    // here. This sends commands to the drive during construction.
    GetBufferSize();
}

// A zero stamp means "nothing cached"; the old data stays in place but Valid refuses it. The
// buffer size is not part of this and is kept.
void RVTeac::InvalidateCache()
{
    pmaStamp_ = nwaStamp_ = pmaNwaStamp_ = tocNwaStamp_ = 0;
}

// Even a fresh stamp counts only while the drive reports ready, so data is not served from the
// cache for a drive that is not.
bool RVTeac::Valid(std::uint32_t stamp)
{
    return stamp != 0 && TicksSince(stamp) <= kCacheMs && drive_->IsReady(0);
}

// Succeeds only when the command completed and left no sense, so callers can take true to mean
// that the data arrived. The CDB must fit the packet's CDBByte, as its length is not checked here.
bool RVTeac::Send(const std::uint8_t* cdb, int cdbLength, int direction, void* data, std::uint32_t bytes, int seconds)
{
    AspiPacket* block = AspiGetPacket(deviceId_);
    if (!block)
        return false;
    auto& exec = block->Srb.Exec;
    if (direction == kIn)
        block->Srb.Header.Flags |= aspi::SRB_DIR_IN;
    else if (direction == kOut)
        block->Srb.Header.Flags |= aspi::SRB_DIR_OUT;
    exec.BufPointer = static_cast<std::uint8_t*>(data);
    exec.BufLen = bytes;
    exec.CDBLen = static_cast<std::uint8_t>(cdbLength);
    std::memcpy(exec.CDBByte, cdb, static_cast<std::size_t>(cdbLength));
    return drive_->PostAndWait(block, seconds) && AspiSenseCode() == 0;
}

// --- Mode pages ---------------------------------------------------------------

bool RVTeac::ModeSense(int page, void* buffer, int length)
{
    std::uint8_t answer[255] = {};
    if (AspiModeSense(deviceId_, page, answer, sizeof answer) != 0)
        return false;
    // ModeSelect and SetBlockLength start from this saved header, so a ModeSense before them
    // decides the header bytes they send. Outside 9x they start from zeros.
    if (RVIsWin9x())
        std::memcpy(modeHeader_, answer, sizeof modeHeader_);
    else
        std::memset(modeHeader_, 0, sizeof modeHeader_);
    // The page follows the 4-byte header and the block descriptors the drive sent.
    const int at = 4 + answer[3];
    // Byte 0 counts the bytes after itself. With answer[0] = 15 and an 8-byte descriptor, the page
    // starts at 12 and 16 - 12 = 4 bytes are available. Whatever the caller asked for beyond that
    // is zeroed.
    const int available = std::max(0, std::min<int>(answer[0] + 1, sizeof answer) - at);
    const int n = std::clamp(std::min(length, available), 0, 255);
    if (buffer) {
        std::memset(buffer, 0, static_cast<std::size_t>(std::clamp(length, 0, 255)));
        std::memcpy(buffer, answer + at, static_cast<std::size_t>(n));
    }
    return true;
}

// Sends a 4-byte header, one 8-byte block descriptor and then the page, which is why the page
// starts at 12. A null page sends the descriptor alone, as SetBlockMode does. The descriptor is
// built from the drive's BlockMode and RawBlockSize, so these must be set first.
bool RVTeac::ModeSelect(const void* page, int length)
{
    std::uint8_t block[511] = {};
    std::memcpy(block, modeHeader_, sizeof modeHeader_);
    block[0] = 0;
    block[3] = 8;
    if (drive_->BlockMode & 0x08)
        block[4] = 4;
    else if (drive_->BlockMode == 0x10)
        block[4] = 1;
    else if (drive_->BlockMode & 0x20)
        block[4] = 0x83;
    platform::PutBe24(block + 9, static_cast<std::uint32_t>(drive_->RawBlockSize));
    // 499 is the room left in the 511-byte block after those 12 bytes.
    const int n = std::clamp(length, 0, 499);
    if (page && n)
        std::memcpy(block + 12, page, static_cast<std::size_t>(n));
    return AspiModeSelect(deviceId_, block, std::min(12 + n, 511), 3) == 0;
}

// Picks the density byte from the size alone and leaves the drive object's BlockMode and
// RawBlockSize untouched, so the next ModeSelect goes back to those.
bool RVTeac::SetBlockLength(int size)
{
    std::uint8_t block[12] = {};
    std::memcpy(block, modeHeader_, sizeof block);
    block[0] = 0;
    block[3] = 8;
    block[4] = size == 2048 ? 1 : size == 2352 ? 4 : 0x83;
    platform::PutBe24(block + 9, static_cast<std::uint32_t>(size));
    return AspiModeSelect(deviceId_, block, sizeof block, 3) == 0;
}

bool RVTeac::SetBlockMode()
{
    ScsiLog("Teac->SetBlockMode(); Mode=%02X, BlockSize=%d, TestWrite=%d\n", drive_->BlockMode, drive_->BlockSize,
            drive_->TestWrite);
    // Blocks larger than 2352 bytes are refused before anything is sent.
    return drive_->RawBlockSize <= 2352 && ModeSelect(nullptr, 0);
}

bool RVTeac::SetWriteMode()
{
    ScsiLog("Teac->SetWriteMode(); Mode=%02X, BlockSize=%d, TestWrite=%d\n", drive_->BlockMode, drive_->BlockSize,
            drive_->TestWrite);
    // Called only to refresh modeHeader_ for the ModeSelect below; the page data is dropped.
    ModeSense(0, nullptr, 0);
    // Four pages go out in one command: 0x21 at 0 (3 bytes), 0x22 at 3 (9), 0x31 at 12 (4) and
    // 0x20 at 16 (8), 24 in all. Each page's second byte is its length less 2, so a change in size
    // moves every page after it.
    std::uint8_t pages[24] = {};
    pages[0] = 0x21;
    pages[1] = 1;
    pages[2] = drive_->TestWrite ? 3 : 0;
    pages[3] = 0x22;
    pages[4] = 7;
    switch (drive_->WriteType) {
    case 1: pages[3 + 4] = drive_->CloseDisc ? 0x84 : 0x04; break;
    case 2: pages[3 + 4] = 0x02; break;
    default: pages[3 + 4] = 0; break;
    }
    pages[12] = 0x31;
    pages[13] = 2;
    // The same code that WriteSpeedOf reads back: factors 1, 2 and 4 become 0, 1 and 2.
    pages[14] = static_cast<std::uint8_t>(drive_->SpeedFactor / 2);
    pages[16] = 0x20;
    pages[17] = 6;
    ScsiLog("Teac->SetWriteMode: ModeSelect\n");
    return ModeSelect(pages, sizeof pages);
}

// The flag is stored before the command is sent, so a later SetWriteMode repeats the choice even
// if this ModeSelect fails.
bool RVTeac::SetTestWrite(bool on)
{
    drive_->TestWrite = on ? 1 : 0;
    const std::uint8_t page[3] = {0x21, 1, static_cast<std::uint8_t>(on ? 3 : 0)};
    return ModeSelect(page, sizeof page);
}

// Builds a capabilities page (0x2A) here instead of asking the drive for one; only the buffer size
// and the current speeds come from the drive.
bool RVTeac::GetCapabilities(void* buffer, int length)
{
    std::uint8_t page[64] = {};
    page[0] = 0x2A;
    page[1] = 0x15;
    page[3] = 0x05;
    page[4] = 0x01;
    page[5] = 0x01;
    page[6] = 0x28;
    platform::PutBe16(page + 8, 2117);
    // Blocks of 2048 bytes doubled give KB: 308 blocks are reported as 616.
    platform::PutBe16(page + 12, static_cast<std::uint16_t>(GetBufferSize() * 2));
    platform::PutBe16(page + 14, static_cast<std::uint16_t>(GetReadSpeed()));
    platform::PutBe16(page + 18, 706);
    platform::PutBe16(page + 20, static_cast<std::uint16_t>(GetWriteSpeed()));
    if (buffer)
        std::memcpy(buffer, page, static_cast<std::size_t>(std::clamp(length, 0, 64)));
    return true;
}

// --- Speeds ---------------------------------------------------------------------

int RVTeac::GetReadSpeed()
{
    std::uint8_t page[4] = {};
    // Reading and writing share one speed byte. If the page can't be read, the speed last set
    // stands in, which GetWriteSpeed caps at 706.
    return ModeSense(0x31, page, sizeof page) ? ReadSpeedOf(page[2]) : speed_;
}

int RVTeac::GetWriteSpeed()
{
    std::uint8_t page[4] = {};
    return ModeSense(0x31, page, sizeof page) ? WriteSpeedOf(page[2]) : std::min(speed_, 706);
}

bool RVTeac::SetSpeed(int speed)
{
    // Values below 176 are factors. The 5 rounds to the nearest KB/s: 4 gives 7061 / 10 = 706 and
    // 8 gives 14117 / 10 = 1411, which match the steps below exactly.
    if (speed < 176)
        speed = (speed * 1764 + 5) / 10;
    speed = std::min(speed, 2117);
    // Rounds down to a step, so 1000 becomes 706; anything lower than the first step stays at 176.
    int stored = 176;
    for (int step : {176, 353, 706, 1411, 2117})
        if (speed >= step)
            stored = step;
    speed_ = stored;
    std::uint8_t page[16] = {};
    // The page is read first and only its speed byte changed, so its other bytes go back as the
    // drive sent them.
    if (!ModeSense(0x31, page, sizeof page))
        return false;
    const int factor = stored / 176;
    page[2] = static_cast<std::uint8_t>(factor == 1 ? 0 : factor > 12 ? 255 : factor / 2);
    return ModeSelect(page, std::min(page[1] + 2, static_cast<int>(sizeof page)));
}

// Takes a factor or KB/s. Without a ready drive it answers from the fixed list of 1x, 2x and 4x;
// with one, the drive's own table decides.
bool RVTeac::CheckWriteSpeed(int speed)
{
    const int factor = speed >= 176 ? speed / 176 : speed;
    const bool listed = factor == 1 || factor == 2 || factor == 4;
    if (!drive_->IsReady(0))
        return listed;
    std::uint8_t cdb[12] = {0xEB, static_cast<std::uint8_t>((deviceId_ & 7) << 5), 0, 0, 32};
    std::uint8_t answer[32] = {};
    if (!Send(cdb, sizeof cdb, kIn, answer, sizeof answer, 20))
        return false;
    int code;
    if (speed == 0xFFFF)
        code = 255;
    else if (listed)
        code = factor / 2;
    else
        return false;
    // Pairs from byte 2, as many as answer byte 1 says and the answer holds.
    const int end = std::min(2 + answer[1], static_cast<int>(sizeof answer));
    // A speed counts only when the byte after its code is 0. With answer[1] = 6 the end is 8, and
    // the pairs at 2, 4 and 6 are looked at.
    for (int at = 2; at + 1 < end; at += 2)
        if (answer[at] == code && answer[at + 1] == 0)
            return true;
    return false;
}

bool RVTeac::GetWriteSpeeds(std::vector<int>& speeds)
{
    speeds = {176, 353, 706};
    return true;
}

bool RVTeac::GetReadSpeeds(std::vector<int>& speeds)
{
    speeds = {176, 353, 706, 1411, 2117};
    return true;
}

// --- Disc and PMA -----------------------------------------------------------------

bool RVTeac::ReadPma(void* buffer, int length)
{
    // Methods of this class pass pma_ itself to refresh the cache in place; the checks against it
    // keep the clearing and copying off the cache. Another caller's buffer is left zeroed when the
    // read fails.
    const int n = std::clamp(length, 0, kPmaSize);
    if (buffer && buffer != pma_)
        std::memset(buffer, 0, static_cast<std::size_t>(n));
    if (!Valid(pmaStamp_)) {
        // Cleared before the command, so a failed read can't leave an old stamp on an emptied
        // cache.
        pmaStamp_ = 0;
        std::memset(pma_, 0, sizeof pma_);
        std::uint8_t cdb[10] = {0xC4, static_cast<std::uint8_t>((deviceId_ & 7) << 5)};
        platform::PutBe16(cdb + 7, kPmaSize);
        if (!Send(cdb, sizeof cdb, kIn, pma_, sizeof pma_, 20))
            return false;
        // Entries outside 1-99 and repeats of a track go; the rest close up. The
        // walk ends at the answer's length or the cache's end, whichever is first.
        int end = toc::AnswerEnd(pma_, sizeof pma_);
        bool seen[100] = {};
        for (int at = 4; at + kEntry <= end;) {
            const int point = TeacBcd(pma_[at + 2]);
            // The first entry of a track wins. After a removal `at` stays put, because the next
            // entry has moved into its place.
            if (point < 1 || point > 99 || seen[point]) {
                std::memmove(pma_ + at, pma_ + at + kEntry, static_cast<std::size_t>(end - at - kEntry));
                end -= kEntry;
                std::memset(pma_ + end, 0, kEntry);
                continue;
            }
            seen[point] = true;
            at += kEntry;
        }
        // The length field doesn't count its own two bytes: three entries end at 34 and store 32,
        // none end at 4 and store 2. Later walks take their end from it.
        platform::PutBe16(pma_, static_cast<std::uint16_t>(std::max(end - 2, 2)));
        pmaStamp_ = CacheStamp();
    }
    if (buffer && buffer != pma_)
        std::memcpy(buffer, pma_, static_cast<std::size_t>(n));
    return true;
}

// The pointer leads into pma_ and holds only until the PMA is read again, so use it at once. Null
// means either that the read failed or that the track isn't listed.
const std::uint8_t* RVTeac::PmaEntry(int track)
{
    if (!ReadPma(pma_, kPmaSize))
        return nullptr;
    const int end = toc::AnswerEnd(pma_, sizeof pma_);
    for (int at = 4; at + kEntry <= end; at += kEntry)
        if (TeacBcd(pma_[at + 2]) == track)
            return pma_ + at;
    return nullptr;
}

// The buffer must hold 8 bytes. Without capacityForm the first four are taken as the last used
// block, with it as the disc's capacity.
bool RVTeac::ReadCapacity(void* buffer, bool capacityForm)
{
    std::uint8_t cdb[10] = {0x25, static_cast<std::uint8_t>((deviceId_ & 7) << 5)};
    cdb[9] = capacityForm ? 0x80 : 0;
    return Send(cdb, sizeof cdb, kIn, buffer, 8, 20);
}

int RVTeac::GetUsedBlocks()
{
    std::uint8_t answer[8] = {};
    return ReadCapacity(answer, false) ? static_cast<int>(platform::GetBe32(answer)) + 1 : -1;
}

// Takes the highest stop address, so the order of the entries doesn't matter. An empty PMA and a
// failed read both give -1.
int RVTeac::GetPmaLastAddress()
{
    int last = -1;
    if (!ReadPma(pma_, kPmaSize))
        return -1;
    const int end = toc::AnswerEnd(pma_, sizeof pma_);
    for (int at = 4; at + kEntry <= end; at += kEntry)
        last = std::max(last, StopOf(pma_ + at));
    return last;
}

int RVTeac::GetPmaLastTrack()
{
    int last = -1;
    if (!ReadPma(pma_, kPmaSize))
        return -1;
    const int end = toc::AnswerEnd(pma_, sizeof pma_);
    for (int at = 4; at + kEntry <= end; at += kEntry)
        last = std::max(last, TeacBcd(pma_[at + 2]));
    return last;
}

int RVTeac::GetTocLastAddress()
{
    std::uint8_t answer[kTocSize] = {};
    int last = -1;
    if (drive_->ReadToc(0, answer, false, sizeof answer))
        toc::EachTrack(answer, sizeof answer, [&](const std::uint8_t* d) {
            // No track number is filtered out here, unlike in GetTocLastTrack, so a lead-out
            // descriptor handed over counts towards the last address.
            last = std::max(last, static_cast<int>(platform::GetBe32(d + 4)));
            return true;
        });
    return last;
}

int RVTeac::GetTocLastTrack()
{
    std::uint8_t answer[kTocSize] = {};
    int last = -1;
    if (drive_->ReadToc(0, answer, false, sizeof answer))
        toc::EachTrack(answer, sizeof answer, [&](const std::uint8_t* d) {
            // Keeps out the lead-out, which a TOC lists as track 0xAA.
            if (d[2] <= 0x99)
                last = std::max(last, static_cast<int>(d[2]));
            return true;
        });
    return last;
}

int RVTeac::GetLastTrack()
{
    if (IsBlankDisc())
        return 0;
    const int last = std::max(GetPmaLastTrack(), GetTocLastTrack());
    return last == -1 ? 0 : last;
}

// One more than the highest track either table knows: PMA 3 and TOC 2 give 4. If neither yields a
// track, the sense codes must say that both are absent for the answer to be 1; otherwise it is 0,
// which is no valid track.
int RVTeac::GetNextWritableTrack()
{
    ScsiLog("Teac->GetNextWritableTrack();\n");
    const int pma = GetPmaLastTrack();
    // The sense is read before the TOC is, since that command leaves its own.
    const bool noPma = pma == -1 && AspiSenseCode() == kNoPma;
    const int toc = GetTocLastTrack();
    if (noPma && toc == -1 && AspiSenseCode() == kNoToc)
        return 1;
    return std::max(pma, toc) + 1;
}

int RVTeac::GetTrackStart(int track)
{
    const std::uint8_t* e = PmaEntry(track);
    return e ? StartOf(e) : -1;
}

int RVTeac::GetTrackLength(int track)
{
    const std::uint8_t* e = PmaEntry(track);
    if (!e)
        return -1;
    // A data track's stop address includes two run-out blocks, so a start of 0 and a stop of 10002
    // give 10000. Audio tracks are not shortened.
    return StopOf(e) - StartOf(e) - ((e[0] & 0x0F) == 4 ? 2 : 0);
}

int RVTeac::GetTrackBlockMode(int track)
{
    const std::uint8_t* e = PmaEntry(track);
    if (!e)
        return 0;
    // Returns the BlockMode values that ModeSelect turns into density 4 and 1; 0 stands for an
    // unknown track or another kind of entry.
    return e[0] == 0x10 ? 0x08 : e[0] == 0x14 ? 0x10 : 0;
}

bool RVTeac::IsDataTrack(int track)
{
    const std::uint8_t* e = PmaEntry(track);
    return e && (e[0] & 0x0F) == 4;
}

bool RVTeac::IsAudioTrack(int track)
{
    const std::uint8_t* e = PmaEntry(track);
    return e && (e[0] & 0x0F) == 0;
}

// Any sign of content ends the test: a used block, a readable PMA (even one without entries) or a
// readable TOC. Failed reads alone don't prove a blank disc; the next writable address must also
// be -150, the time 00:00:00.
bool RVTeac::IsBlankDisc()
{
    std::uint8_t capacity[8] = {};
    if (ReadCapacity(capacity, false) && static_cast<std::int32_t>(platform::GetBe32(capacity)) + 1 > 0)
        return false;
    std::uint8_t pma[kPmaSize];
    if (ReadPma(pma, sizeof pma))
        return false;
    std::uint8_t toc[kTocSize];
    if (drive_->ReadToc(0, toc, false, sizeof toc))
        return false;
    return GetNextWritableAddress() == -150;
}

// B0 carries the time where a next session could start. The disc is closed when B0 is missing, is
// all FF, or lies before the lead-out in A2. An unreadable full TOC counts as not closed.
bool RVTeac::IsDiscClosed()
{
    std::uint8_t full[toc::kFullTocSize];
    if (!drive_->ReadToc(2, full, true, sizeof full))
        return false;
    const std::uint8_t* b0 = nullptr;
    const std::uint8_t* a2 = nullptr;
    toc::EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
        if (d[toc::D_POINT] == 0xB0)
            b0 = d;
        else if (d[toc::D_POINT] == 0xA2)
            a2 = d;
        return true;
    });
    if (!b0 || (b0[toc::D_MIN] == 0xFF && b0[toc::D_SEC] == 0xFF && b0[toc::D_FRAME] == 0xFF))
        return true;
    if (!a2)
        return false;
    const std::uint8_t b[3] = {b0[toc::D_MIN], b0[toc::D_SEC], b0[toc::D_FRAME]};
    const std::uint8_t a[3] = {a2[toc::D_PMIN], a2[toc::D_PSEC], a2[toc::D_PFRAME]};
    // Minute, second and frame are compared in that order, which is the order of time: 20:10:00
    // against 25:00:00 means closed.
    return std::memcmp(b, a, 3) < 0;
}

// A session is closed once the TOC has caught up with the PMA: PMA 3 and TOC 2 mean that track 3
// is still in an open session. An absent PMA counts as track 0, while any other failed read gives
// false.
bool RVTeac::IsClosedLastSession()
{
    if (IsBlankDisc())
        return false;
    if (IsDiscClosed())
        return true;
    int pma = GetPmaLastTrack();
    if (pma == -1 && AspiSenseCode() == kNoPma)
        pma = 0;
    const int toc = GetTocLastTrack();
    return pma != -1 && toc != -1 && toc >= pma;
}

bool RVTeac::AreTracksClosed()
{
    if (IsBlankDisc())
        return false;
    return IsDiscClosed() || !IsDamagedDisc();
}

// Compares the last address the tables know with the place where the drive would write next; a
// next address too far on means the disc holds more than its tables record. Blank and closed discs
// are never damaged.
bool RVTeac::IsDamagedDisc()
{
    if (IsBlankDisc() || IsDiscClosed())
        return false;
    const int t = GetTocLastAddress();
    const int p = GetPmaLastAddress();
    const int b = drive_->GetB0Address(1);
    if (t == -1 && p == -1) {
        const int nwa = GetNextWritableAddressAt(0);
        if (nwa > 0) {
            ScsiLog("IsDamagedDisc(); PmaLastAddr=UNKNOWN, TocLastAddr=UNKNOWN, Nwa=%d\n", nwa);
            return true;
        }
        return false;
    }
    // The PMA reaches past the TOC, so the last session is still open and the drive should go on
    // right at the PMA's end.
    if (p > t) {
        const int nwa = GetPmaNextWritableAddress();
        if (nwa > p) {
            ScsiLog("IsDamagedDisc(); PmaLastAddr=%d, PmaNwa=%d\n", p, nwa);
            return true;
        }
        return false;
    }
    // A first session gets 4500 blocks more. With t = 100000 and one session, a next address above
    // 106750 or a B0 other than 111400 is damage; with more sessions the figures are 102250 and
    // 106900.
    const int base = drive_->GetSessionCount() == 1 ? t + 4500 : t;
    const int tocNwa = GetTocNextWritableAddress();
    if (tocNwa > base + 2250) {
        ScsiLog("IsDamagedDisc(); TocLastAddr=%d, TocNwa=%d\n", t, tocNwa);
        return true;
    }
    if (b != base + 6900) {
        ScsiLog("IsDamagedDisc(); TocLastAddr=%d, B0Addr=%d\n", t, b);
        return true;
    }
    if (b == -1 || b < t)
        return false;
    // Asks from 150 blocks before B0. An answer beyond that address means the start of the next
    // session can't be written as expected.
    const int b0Nwa = GetNextWritableAddressAt(b - 150);
    if (b0Nwa > b - 150) {
        ScsiLog("IsDamagedDisc(); B0Addr=%d, B0Nwa=%d\n", b, b0Nwa);
        return true;
    }
    return false;
}

bool RVTeac::ReloadDiscInfo()
{
    std::uint8_t capacity[8] = {};
    // Only a failure with AspiError 2 gives false; a read that fails in another way still counts
    // as reloaded.
    return ReadCapacity(capacity, false) || AspiError() != 2;
}

// True only when the command succeeds, so every failure, a timeout included, reads as an open
// tray.
bool RVTeac::IsTrayClosed()
{
    std::uint8_t cdb[10] = {0xCB, static_cast<std::uint8_t>((deviceId_ & 7) << 5)};
    return Send(cdb, sizeof cdb, kNoData, nullptr, 0, 10);
}

int RVTeac::GetBufferSize()
{
    // Asks up to five times while the size is 0, then settles for 308 blocks. Either value is
    // kept, so later calls send nothing.
    for (int i = 0; bufferBlocks_ == 0 && i < 5; ++i) {
        std::uint8_t cdb[12] = {0xEF};
        std::uint8_t answer[4] = {};
        if (Send(cdb, sizeof cdb, kIn, answer, sizeof answer, 3))
            bufferBlocks_ = static_cast<int>(platform::GetBe24(answer + 1) / 2048);
    }
    if (bufferBlocks_ == 0)
        bufferBlocks_ = 308;
    return bufferBlocks_;
}

int RVTeac::GetBufferGauge()
{
    const int s = bufferBlocks_;
    if (s <= 0)
        return -1;
    std::uint8_t cdb[12] = {0xE0};
    cdb[5] = 0x40;
    std::uint8_t answer[512] = {};
    if (!Send(cdb, sizeof cdb, kIn, answer, sizeof answer, 3))
        return -1;
    // The fill count is one byte, too small for a buffer above 255 blocks. With 308 blocks and
    // answer[0] = 52, a count of 44 stands for 300, or 97 percent; a count still below 52 is
    // rejected.
    int n = answer[6];
    if (answer[0] == s - 256 && n < s - 256)
        n += 256;
    if (n < s - 256)
        return -1;
    return n * 100 / s;
}

// --- Next writable addresses ----------------------------------------------------

int RVTeac::GetNextWritableAddressAt(int address)
{
    // The cache holds one answer and is good only for the address it was asked for. A hit clears
    // the sense code because NextWritableAfter reads it to tell whether the call worked.
    if (Valid(nwaStamp_) && nwaAsked_ == address) {
        AspiSenseCode() = 0;
        return nwa_;
    }
    nwaStamp_ = 0;
    std::uint8_t cdb[12] = {0xE6};
    platform::PutBe32(cdb + 2, static_cast<std::uint32_t>(address));
    platform::PutBe32(cdb + 6, address == -1 ? 0xFFFFFFFFu : 337500u);
    std::uint8_t answer[4] = {};
    int result = -1;
    if (Send(cdb, sizeof cdb, kIn, answer, sizeof answer, 60)) {
        // Signed, as IsBlankDisc looks for -150. A failure gives -1 and is not cached.
        result = static_cast<std::int32_t>(platform::GetBe32(answer));
        nwa_ = result;
        nwaAsked_ = address;
        nwaStamp_ = CacheStamp();
    }
    ScsiLog("Teac->GetNextWritableAddress(Addr); = %d(%05XH)\n", result, static_cast<unsigned>(result));
    return result;
}

// The last address is an argument, so it is looked up even when the cached next address is then
// returned.
int RVTeac::GetPmaNextWritableAddress()
{
    return NextWritableAfter(GetPmaLastAddress(), "Pma", pmaNwa_, pmaNwaStamp_);
}

int RVTeac::GetTocNextWritableAddress()
{
    return NextWritableAfter(GetTocLastAddress(), "Toc", tocNwa_, tocNwaStamp_);
}

// The drive's next writable address after the last one the PMA or the TOC knows,
// kept for 4 s when the drive answered without sense.
int RVTeac::NextWritableAfter(int last, const char* source, int& cache, std::uint32_t& stamp)
{
    if (Valid(stamp)) {
        AspiSenseCode() = 0;
        return cache;
    }
    int result = -1;
    // With no last address the drive isn't asked, and -1 is returned without being cached.
    if (last != -1) {
        result = GetNextWritableAddressAt(last);
        if (AspiSenseCode() == 0) {
            cache = result;
            stamp = CacheStamp();
        }
        ScsiLog("%sLastAddress=%d, NextWritableAddress=%d, Gap=%d\n", source, last, result, result - last);
    }
    ScsiLog("Teac->Get%sNextWritableAddress(); = %d(%05XH)\n", source, result, static_cast<unsigned>(result));
    return result;
}

// Tries the next session's start first, and takes the drive's answer only if it lies beyond B0.
// Then comes the further of the TOC and PMA results, and only when both are -1 the drive's own
// choice, asked for with -1.
int RVTeac::GetNextWritableAddress()
{
    int result = -1;
    const int b = drive_->GetB0Address(1);
    if (b != -1) {
        const int after = GetNextWritableAddressAt(b);
        if (after > b)
            result = after;
    }
    if (result == -1) {
        result = std::max(GetTocNextWritableAddress(), GetPmaNextWritableAddress());
        if (result == -1)
            result = GetNextWritableAddressAt(-1);
    }
    ScsiLog("Teac->GetNextWritableAddress(); = %d(%05XH)\n", result, static_cast<unsigned>(result));
    return result;
}

int RVTeac::GetFreeBlocks()
{
    ScsiLog("Teac->GetFreeBlocks(); Begin\n");
    // Switches test writing off in the drive and leaves it off, so a caller that wants a test
    // write must set it again afterwards.
    SetTestWrite(false);
    if (IsDiscClosed()) {
        ScsiLog("This is closed disc\n");
        return 0;
    }
    // The capacity comes from the disc's B0 limit if known, otherwise from the drive. A capacity
    // of 330000 and a next address of 111400 leave 218600 blocks.
    int capacity = drive_->GetMaxB0Time();
    if (capacity == -1) {
        std::uint8_t answer[8] = {};
        if (!ReadCapacity(answer, true)) {
            ScsiLog("Error: Read capacity\n");
            return -1;
        }
        capacity = static_cast<std::int32_t>(platform::GetBe32(answer));
    }
    const int free = capacity - GetNextWritableAddress();
    ScsiLog("%d Blocks free\n", free);
    return free;
}
