// Probes that look into a disc's content: Photo CD, Video CD, file-system kind,
// volume label, audio after a track, and track positions from the Q sub-channel.
#include <algorithm>
#include <cstring>
#include <string>

#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"
#include "scsi/tocbytes.h"

using namespace toc;

namespace {

// Probes read raw sectors or poll the drive's Q sub-channel and judge the disc from what comes
// back. The content probes switch the drive to 2048-byte blocks and compare fixed bytes at fixed
// offsets; some restore the former mode through a guard, while the file-system and label probes
// leave the drive in mode 0x10. A file-system check goes from the volume descriptors to the
// directory tree and ends at the name of a file. The sub-channel probes start playing near an
// address and pass each position to a callback until it has its answer or time runs out.
constexpr int kBlock = 2048;
// Caps each directory read at 49152 bytes, or 24 blocks, whatever size the disc claims for the
// extent.
constexpr std::uint32_t kMaxDirectoryBytes = 0xC000;
// Shorter than the 750 blocks that are played, which last 10 seconds at 75 blocks a second, so
// polling ends before the audio does.
constexpr std::uint32_t kSubchannelSearchMs = 8000;
const std::uint8_t kPrimary[7] = {0x01, 'C', 'D', '0', '0', '1', 0x01};
const std::uint8_t kSupplementary[7] = {0x02, 'C', 'D', '0', '0', '1', 0x01};

// One 2048-byte block of user data; zeros until a read fills it.
struct CDBLOCK {
    std::uint8_t Bytes[kBlock] = {};
};

// Saves the block mode and size, reads 2048-byte Mode 1 blocks, and restores them.
class Mode1Reads {
public:
    // The initializers copy the old mode and size before the body overwrites them.
    explicit Mode1Reads(RVDrive& drive) : drive_(drive), mode_(drive.BlockMode), size_(drive.BlockSize)
    {
        drive_.SetBlockMode(0x10, -1);
    }
    // Runs on every return path, so a failed read also restores the mode. The guards nest: an
    // inner one puts back what its caller had set.
    ~Mode1Reads() { drive_.SetBlockMode(mode_, size_); }
    Mode1Reads(const Mode1Reads&) = delete;
    Mode1Reads& operator=(const Mode1Reads&) = delete;

private:
    RVDrive& drive_;
    int mode_;
    int size_;
};

bool Begins(const std::uint8_t* block, const void* text, std::size_t n) { return std::memcmp(block, text, n) == 0; }

// The name rule of the first file record: 1 ISO 9660 names, 2 others, 0 undecided.
int ClassifyName(const std::uint8_t* record)
{
    int length = record[32];
    const std::uint8_t* name = record + 33;
    for (int i = 0; i < length; ++i) {
        std::uint8_t c = name[i];
        if (c == '.') {
            // ABCDEFGH.TXT;1 has its dot at index 8 and goes on to the version check, while a dot
            // at index 9 leaves the name undecided.
            if (i > 8)
                return 0;
            continue;
        }
        // Only the one character after the semicolon is looked at, and the length test keeps a
        // trailing semicolon from reading past the name.
        if (c == ';')
            return i + 1 < length && name[i + 1] == '1' ? 1 : 2;
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            continue;
        return 2;
    }
    // A name that runs out without a version lands here, so README.TXT gives 2 although all its
    // characters are allowed. An empty name does too.
    return 2;
}

std::string TrimmedSpaces(std::string text)
{
    std::size_t first = text.find_first_not_of(' ');
    // Without this exit a text of spaces only would call substr with npos as its start, which
    // throws.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

bool RVDrive::IsPhotoCd()
{
    Mode1Reads mode(*this);
    CDBLOCK first, descriptor;
    if (!Read(0, 1, -1, first.Bytes) || !Read(16, 1, -1, descriptor.Bytes))
        return false;
    static const char kSignature[] = "PPPPHHHHOOOOTTTTOOOO____CCCCDDDD";
    // The length 33 takes in the signature's terminating zero, so the 32 letters must be followed
    // by a zero byte on the disc.
    return Begins(first.Bytes + 64, kSignature, 33) && Begins(descriptor.Bytes + 574, "CDI/CDI_APPL.PCD;1", 18);
}

bool RVDrive::IsVideoCd()
{
    Mode1Reads mode(*this);
    CDBLOCK info, entries;
    if (!Read(150, 1, -1, info.Bytes) || !Read(151, 1, -1, entries.Bytes))
        return false;
    // Accepts versions 1.1 and 2.0 only. The entries block must then repeat the same two version
    // bytes.
    bool version = (info.Bytes[8] == 1 && info.Bytes[9] == 1) || (info.Bytes[8] == 2 && info.Bytes[9] == 0);
    return Begins(info.Bytes, "VIDEO_CD", 8) && version && Begins(entries.Bytes, "ENTRYVCD", 8) &&
           entries.Bytes[8] == info.Bytes[8] && entries.Bytes[9] == info.Bytes[9];
}

bool RVDrive::HasVolumeDescriptor(int lba)
{
    Mode1Reads mode(*this);
    CDBLOCK block;
    return Read(lba, 1, -1, block.Bytes) && Begins(block.Bytes, kPrimary, 7);
}

bool RVDrive::IsIsoTrack(int track)
{
    int start = GetTrackStart(track);
    // The descriptor is expected 16 blocks into the track. Without the -1 test an unknown track
    // would probe block 15.
    return start != -1 && HasVolumeDescriptor(start + 16);
}

// Returns 19 for a Joliet tree, 20 for a disc with one of the two writer marks but no
// supplementary descriptor, 1 or 2 by the file names, and 0 when nothing could be decided.
int RVDrive::GetFileSystemType(int session)
{
    int first = GetTrackStartFullToc(session);
    SetBlockMode(0x10, -1);
    if (first < 0)
        return 0;
    int s = first + 16;
    if (!(GetBlockModeAt(s) & 0x30) || !HasVolumeDescriptor(s))
        return 0;
    // HasVolumeDescriptor has put back the mode it found on entry, so mode 0x10 is set again. The
    // 2048-byte size also makes five blocks fill the array exactly.
    SetBlockMode(0x10, -1);
    CDBLOCK blocks[5];
    if (!Read(s, 5, -1, blocks) || !Begins(blocks[0].Bytes, kPrimary, 7))
        return 0;
    const std::uint8_t* pvd = blocks[0].Bytes;
    if (Begins(pvd + 1383, "QZK322.1 (137)", 14) || Begins(pvd + 1383, "QZK322.0.472", 12)) {
        for (int i = 1; i < 5; ++i)
            if (Begins(blocks[i].Bytes, kSupplementary, 7))
                return 19;
        return 20;
    }
    // A Joliet tree from any other writer makes the session Joliet too; judged by its
    // primary names alone, the long names would be lost when a session is added.
    if (FindJolietDescriptor(blocks[0].Bytes, 5))
        return 19;
    // The root directory's record starts at byte 156 of the descriptor. Its extent at +2 and its
    // size at +10 give 158 and 166, the same offsets used on the records of subfolders.
    return ClassifyDirectory(platform::GetLe32(pvd + 158), platform::GetLe32(pvd + 166));
}

int RVDrive::ClassifyDirectory(std::uint32_t extent, std::uint32_t bytes)
{
    std::vector<std::uint32_t> seen;
    // One list of visited extents serves the whole walk, so a folder reached by two paths is read
    // once.
    return ClassifyDirectoryAt(extent, bytes, 0, seen);
}

// A folder met again or deeper than the readers go is not entered, so a disc whose
// directories loop cannot run the walk away.
int RVDrive::ClassifyDirectoryAt(std::uint32_t extent, std::uint32_t bytes, int depth,
                                 std::vector<std::uint32_t>& seen)
{
    if (depth > ISO_MAX_DEPTH || std::find(seen.begin(), seen.end(), extent) != seen.end())
        return 0;
    seen.push_back(extent);
    RVDriveDisc disc(this);
    CDDIRS dirs(2);
    if (!dirs.ReadExtent(&disc, extent, std::min(bytes, kMaxDirectoryBytes)))
        return 0;
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::uint8_t* record = dirs.Record(i);
        if (!record)
            break;
        // Skips the entries for the folder itself and its parent, whose names are a single byte 0
        // or 1.
        if (record[32] <= 1 && (record[33] == 0 || record[33] == 1))
            continue;
        if (record[25] & 0x02) {
            int kind = ClassifyDirectoryAt(platform::GetLe32(record + 2), platform::GetLe32(record + 10), depth + 1, seen);
            // An undecided subfolder does not end the search; the next record of this folder is
            // tried.
            if (kind != 0)
                return kind;
            continue;
        }
        // The first file met settles this folder, even with 0. Later files are not looked at.
        return ClassifyName(record);
    }
    return 0;
}

const char* RVDrive::GetVolumeLabel(RVStr& out)
{
    int start = GetLastSessionStart();
    SetBlockMode(0x10, -1);
    CDBLOCK blocks[5];
    std::string label;
    if (start != -1 && Read(start + 16, 5, -1, blocks)) {
        for (const CDBLOCK& b : blocks) {
            // Compares six bytes, leaving out the version byte that kSupplementary also holds.
            if (!Begins(b.Bytes, kSupplementary, 6))
                continue;
            std::u16string wide;
            // Reads at most 63 big-endian UTF-16 units, from byte 40 to byte 165.
            for (int at = 40; at + 1 < 40 + 126; at += 2) {
                char16_t c = static_cast<char16_t>(platform::GetBe16(b.Bytes + at));
                if (c == 0)
                    break;
                wide.push_back(c);
            }
            label = platform::Utf16ToAnsi(wide);
            // 63 UTF-16 units can turn into more than 63 ANSI bytes, so the length is limited
            // again after the conversion.
            label.resize(platform::MbcsCutLength(label, 63));
            break;
        }
        // A missing or blank Joliet label falls back to the 32-byte field of the first descriptor.
        if (TrimmedSpaces(label).empty())
            label.assign(reinterpret_cast<const char*>(blocks[0].Bytes + 40), 32);
        // Going through c_str() ends the text at the first zero byte, so zero padding in the
        // 32-byte field is dropped before the spaces are trimmed.
        label = TrimmedSpaces(label.c_str());
    }
    out.Assign(label);
    return out.CStr();
}

bool RVDrive::IsReadableAfterTrack(int trackOrLba)
{
    int address = trackOrLba;
    // Values below 100 are track numbers, all others block addresses.
    if (trackOrLba < 100) {
        int start = GetTrackStart(trackOrLba), length = GetTrackLength(trackOrLba);
        if (start == -1 || length == -1)
            return false;
        address = start + length;
    }
    // Tests one block a second (75 blocks) past the end: a track at 0 with 1000 blocks is probed
    // at 1075.
    return CanReadBlock(address + 75, 2352);
}

bool RVDrive::HasAudioAfterTrack(int trackOrLba)
{
    int address = trackOrLba;
    if (trackOrLba <= 99) {
        int start = GetTrackStart(trackOrLba), length = GetTrackLength(trackOrLba);
        if (start == -1 || length == -1)
            return false;
        address = start + length;
    }
    std::vector<std::uint8_t> blocks(10 * 2352);
    // Fifteen reads of ten blocks cover 150 blocks, two seconds. A failed read answers false, the
    // same as silence.
    for (int offset = 0; offset <= 140; offset += 10) {
        if (!Read(address + offset, 10, 2352, blocks.data()))
            return false;
        for (std::size_t i = 0; i + 1 < blocks.size(); i += 2) {
            auto sample = platform::GetLeI16(blocks.data() + i);
            // Samples from -6 to 6 count as silence, so faint noise does not pass for audio.
            if (sample > 6 || sample < -6)
                return true;
        }
    }
    return false;
}

bool RVDrive::PlayAudio(int lba, int blocks)
{
    return AspiPlayAudio(DeviceId, lba, static_cast<std::uint32_t>(blocks)) == 0;
}

// The visitor returns true to go on and false to stop. It may never see a fitting position, so
// callers preset their result to -1.
template <class Visit>
void RVDrive::ScanSubchannel(int lba, Visit visit)
{
    PlayAudio(lba, 750);
    DWORD start = RVElapsedTicks();
    while (RVElapsedTicks() - start < kSubchannelSearchMs) {
        std::uint8_t answer[32] = {};
        if (AspiReadSubChannel(DeviceId, true, true, 1, 0, answer, sizeof answer) != 0) {
            platform::Sleep(10);
            continue;
        }
        // In the SCSI standard 0x15 means there is no audio status to report, so further polling
        // would bring no position.
        if (answer[1] == 0x15)
            break;
        QPosition q{answer[1], answer[6], platform::GetMsfLba(answer + 9), platform::GetMsf(answer + 13)};
        if (!visit(q))
            break;
    }
    // Replaces the long play with a single block, so the drive does not go on playing after the
    // search.
    PlayAudio(lba, 1);
}

int RVDrive::GetTrackAt(int lba)
{
    int track = -1;
    ScanSubchannel(lba, [&](const QPosition& q) {
        // Accepts a position up to 9 blocks away on either side, as polling rarely hits the exact
        // block. Status 0x11 means that audio is playing.
        if (q.status == 0x11 && q.absolute - 10 < lba && lba < q.absolute + 10) {
            track = q.track;
            return false;
        }
        return true;
    });
    return track;
}

int RVDrive::GetTrackStartFromSubcode(int lba)
{
    int start = -1;
    ScanSubchannel(lba, [&](const QPosition& q) {
        if (q.status == 0x11 && q.absolute - 10 < lba && lba < q.absolute + 10) {
            // With absolute 1003 and relative 203, the track starts at 800.
            start = q.absolute - q.relative;
            return false;
        }
        return true;
    });
    return start;
}

// Watches the track-relative counter grow until it falls back at the next track. The play must
// therefore cross the track's end for the result to be the full length.
int RVDrive::GetTrackLengthFromSubcode(int lba)
{
    int longest = -1;
    bool found = false;
    ScanSubchannel(lba, [&](const QPosition& q) {
        // Once set, found stays set, so positions far beyond lba are followed too.
        if (!found && q.absolute - 10 < lba && lba < q.absolute + 10)
            found = true;
        if (!found || q.status != 0x11)
            return true;
        // After relative 4999 longest is 5000; a following relative 3 gives 4, which shows a new
        // track, and 5000 is returned.
        if (q.relative + 1 < longest)
            return false;
        longest = q.relative + 1;
        return true;
    });
    return longest;
}

bool RVDrive::IsMixedSessionToc()
{
    if (MixedSessionToc != -1)
        return MixedSessionToc == 1;
    // Stored before the TOC is read, so a failed read is remembered as "no" and not tried again.
    MixedSessionToc = 0;
    std::uint8_t full[1408];
    // Byte 3 of the full TOC is the last session's number; only discs with exactly two sessions by
    // that count are examined.
    if (!ReadToc(2, full, true, sizeof full) || full[3] != 2)
        return false;
    int controls[256];
    std::fill(std::begin(controls), std::end(controls), -1);
    EachDescriptor(
        full, sizeof full,
        [&](const std::uint8_t* d) {
            int session = d[D_SESSION];
            if (session == 1 && d[D_POINT] == 0xA1 && d[D_CONTROL] != 0x10)
                return false;
            // Compares the BCD track points up to 0x99 and the 0xA1 entry, and passes over the
            // other special points.
            if (d[D_POINT] > 0x99 && d[D_POINT] != 0xA1)
                return true;
            int control = d[D_CONTROL] & 0x3F;
            // The first descriptor of a session sets the value that its later ones must match:
            // 0x14 followed by 0x10 in one session makes the disc mixed.
            if (controls[session] == -1) {
                controls[session] = control;
            } else if (controls[session] != control) {
                MixedSessionToc = 1;
                return false;
            }
            return true;
        },
        true);
    return MixedSessionToc == 1;
}
