// The drive object's TOC caches and the disc, session and track answers built on them.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/cachestamp.h"
#include "scsi/drives.h"
#include "scsi/drives2.h"
#include "scsi/teac.h"
#include "scsi/drives_recorder.h"
#include "scsi/scsilog.h"
#include "scsi/tocbytes.h"

using namespace toc;

namespace {

constexpr std::uint32_t kTocValidMs = 5000;
// In blocks: 100 minutes of 60 x 75 blocks, one more than the 99:59:74 that a two-digit time can
// express.
constexpr int kHighCapacity = 450000;

const int kBinaryTocTypes[] = {0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0401, 0x0503, 0x0505,
                               0x0201, 0x0203, 0x0204, 0x0202, 0x0701, 0x0B01, 0x0B02, 0x0D01, 0x0904,
                               0x0E01, 0x0603, 0x0604, 0x0F01, 0x0F02, 0x0F03, 0x0F04, 0x1001, 0x1002,
                               0x3F01};
const int kBcdTocTypes[] = {0x0501, 0x0601, 0x0902, 0x0901, 0x0903, 0x0801, 0x0402, 0x0403, 0x0C01,
                            0x0C02, 0x0C03, 0x0C04, 0x0C05, 0x0C06};

std::atomic<RVDriveRunLock> runLock{nullptr};

bool ValidBcd(std::uint8_t b) { return b < 0xA0 && (b & 15) <= 9; }
// The limits are 79:59:74 read as BCD digits, so 0x74 frames pass and 0x75 do not.
bool ValidBcdTime(const std::uint8_t* msf)
{
    return ValidBcd(msf[0]) && ValidBcd(msf[1]) && ValidBcd(msf[2]) && msf[0] < 0x80 && msf[1] < 0x60 &&
           msf[2] <= 0x74;
}
// The same limits as plain numbers: 80, 60 and 75. BCD 59 is stored as 0x59, which is 89 in
// binary, so such a byte cannot be binary seconds.
bool OutOfBinaryRange(const std::uint8_t* msf) { return msf[0] >= 0x50 || msf[1] >= 0x3C || msf[2] >= 0x4B; }

// Converts the descriptors of a full TOC or PMA from BCD addresses to binary.
void ConvertFromBcd(std::uint8_t* answer, int size)
{
    int end = AnswerEnd(answer, size);
    // Descriptors begin after the four header bytes, and one cut off by the end of the answer is
    // left unconverted.
    for (int at = 4; at + D_SIZE <= end; at += D_SIZE) {
        std::uint8_t* d = answer + at;
        std::uint8_t p = d[D_POINT];
        auto convert = [&](int from, int count) {
            for (int i = 0; i < count; ++i)
                d[from + i] = static_cast<std::uint8_t>(platform::BcdToBinClamped(d[from + i]));
        };
        // Only decimal fields are converted. A track descriptor has a number and a time; the A2
        // point is a code and stays; A0 and A1 have just a track number in D_PMIN, and the D_PSEC
        // of A0 must survive because GetTrackBlockMode tests it; B0 has two times, unless FF marks
        // the next address as absent.
        if (p <= 0x99) {
            convert(D_POINT, 1);
            convert(D_PMIN, 3);
        } else if (p == 0xA2) {
            convert(D_PMIN, 3);
        } else if (p == 0xA0 || p == 0xA1) {
            convert(D_PMIN, 1);
        } else if (p == 0xB0 && d[D_MIN] != 0xFF) {
            convert(D_MIN, 3);
            convert(D_PMIN, 3);
        }
    }
}

bool Listed(const int* begin, const int* end, int type) { return std::find(begin, end, type) != end; }

// 0 for a blank disc (the drive's "invalid field" answer to READ TOC), else -1.
int BlankOrUnknown(const RVDrive& drive)
{
    // Judges the sense code of the last command, so it has to be called straight after the failed
    // ReadToc, before another command can replace the code.
    if (drive.DriveType == 0x0501)
        return AspiSenseCode() == 0x088F00 || AspiSenseCode() == 0x089400 ? 0 : -1;
    return AspiSenseCode() == 0x052400 ? 0 : -1;
}

void TakeRunLock(bool take)
{
    // Loaded once, so the pointer that was tested is also the one called, even if
    // RVSetDriveRunLock swaps it meanwhile.
    if (RVDriveRunLock lock = runLock.load())
        lock(take);
}

// The MMC back-end of a recorder answers first where it knows the disc better.
bool RecorderBackEnd(RVDrive& drive) { return (drive.Scsi3 && drive.IsRecorder()) || drive.Teac; }

// Mode 2 Form 1 or Form 2 from the sub-header's submode byte of a 2336-byte block.
int Form(const std::uint8_t* block) { return block[2] & 0x20 ? 0x22 : 0x21; }

} // namespace

void RVSetDriveRunLock(RVDriveRunLock lock) { runLock.store(lock); }

// Tries up to three times. The length field does not count its own two bytes, hence the + 2: a
// field of 46 means 48 bytes. A failed try may leave part of an answer in the cache, which ReadToc
// covers by having set the stamp to 0 first.
bool RVDrive::ReadTocFresh(int format, std::uint8_t* cache, int cacheSize)
{
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        AspiPacket* pending = nullptr;
        if (AspiReadToc(DeviceId, format == 0 || format == 2 ? 1 : 0, format, cache, cacheSize, &pending) != 0)
            continue;
        // An answer longer than the cache is cut short: a failure.
        ok = WaitPacket(pending, 15) == 0 && platform::GetBe16(cache) + 2 <= cacheSize;
    }
    return ok;
}

// Serves formats 0 to 3 from one cache per format, refreshed when stale. The cache keeps the
// drive's own number form; conversion to binary touches the caller's copy alone. With a null
// buffer or a size of 0 the call just brings the cache up to date.
bool RVDrive::ReadToc(int format, void* buffer, bool convert, int size)
{
    if (format < 0 || format > 3) {
        if (buffer && size > 0)
            std::memset(buffer, 0, static_cast<std::size_t>(size));
        AspiPacket* pending = nullptr;
        if (AspiReadToc(DeviceId, 0, format, buffer, size, &pending) != 0)
            return false;
        return WaitPacket(pending, 15) == 0;
    }
    std::uint8_t* caches[] = {Toc0, Toc1, Toc2, Toc3};
    const int sizes[] = {sizeof Toc0, sizeof Toc1, sizeof Toc2, sizeof Toc3};
    std::uint8_t* cache = caches[format];
    const int cacheSize = sizes[format];

    // Held from the age check until the cache is filled. BuildFullToc calls ReadToc for format 0
    // meanwhile, so the installed lock has to accept being taken again by the same thread.
    TakeRunLock(true);
    // Cleared so that BlankOrUnknown later sees an error of this read and not an older one.
    AspiSenseCode() = 0;
    // ReloadDiscInfo passes Toc0 itself as the buffer; clearing that would wipe the cache.
    if (buffer && buffer != cache && size > 0)
        std::memset(buffer, 0, static_cast<std::size_t>(size));
    // A virtual drive and a drive that is not ready are read anew each time. A stamp of 0 means
    // that the cache holds nothing usable.
    bool stale = IsVirtualDrive() || !IsReady(0) || TocStamp[format] == 0 ||
                 platform::GetTickCount() - TocStamp[format] > kTocValidMs;
    if (stale) {
        // Zeroed before the read, so that after a failure the next call asks the drive again
        // instead of using a half-filled cache.
        TocStamp[format] = 0;
        std::memset(cache, 0, static_cast<std::size_t>(cacheSize));
        bool ok = ReadTocFresh(format, cache, cacheSize);
        if (!ok && format == 2)
            ok = BuildFullToc();
        if (!ok) {
            TakeRunLock(false);
            return false;
        }
        // Three A5 bytes in B0 are rewritten as FF, the form that ConvertFromBcd and GetB0Address
        // take for no next address. Done in the cache, so later calls served from it see the same.
        if (format == 2)
            EachDescriptor(cache, cacheSize, [](const std::uint8_t* d) {
                auto* w = const_cast<std::uint8_t*>(d);
                if (w[D_POINT] == 0xB0 && w[D_MIN] == 0xA5 && w[D_SEC] == 0xA5 && w[D_FRAME] == 0xA5)
                    w[D_MIN] = w[D_SEC] = w[D_FRAME] = 0xFF;
                return true;
            });
        TocStamp[format] = CacheStamp();
    }
    TakeRunLock(false);

    if (!buffer || buffer == cache || size <= 0)
        return true;
    if (format == 2 && IsDriveType(0x0900)) {
        // A descriptor whose session byte is impossible starts one stray byte early.
        int end = AnswerEnd(cache, cacheSize);
        // The move shifts the whole rest of the cache down by one byte, so the descriptors behind
        // it are then checked at their corrected places.
        for (int at = 4; at + D_SIZE <= end; at += D_SIZE)
            if (cache[at] > 0x99)
                std::memmove(cache + at, cache + at + 1, static_cast<std::size_t>(cacheSize - at - 1));
    }
    // 46 is 2 bytes of session numbers plus four descriptors of 11, so only a TOC of at most four
    // descriptors is touched. A track point becomes 1 when the minutes and seconds of its start
    // are 0.
    if (format == 2 && IsDriveType(0x1100) && platform::GetBe16(cache) <= 46)
        EachDescriptor(cache, cacheSize, [](const std::uint8_t* d) {
            auto* w = const_cast<std::uint8_t*>(d);
            if (w[D_POINT] >= 1 && w[D_POINT] <= 0x62 && w[D_PMIN] == 0 && w[D_PSEC] == 0)
                w[D_POINT] = 1;
            return true;
        });
    // A smaller buffer gets the front part of the answer and the call still returns true, so the
    // caller has to pass enough room.
    int n = std::min(size, cacheSize);
    std::memcpy(buffer, cache, static_cast<std::size_t>(n));
    if (format >= 1 && convert && IsBcdToc())
        ConvertFromBcd(static_cast<std::uint8_t*>(buffer), n);
    return true;
}

// A full TOC made from format 0 for a one-track disc whose drive does not give
// one. The track's control comes from format 0, so an audio track stays audio.
bool RVDrive::BuildFullToc()
{
    std::uint8_t toc0[sizeof Toc0];
    if (!ReadToc(0, toc0, false, sizeof toc0) || toc0[2] != 1 || toc0[3] != 1)
        return false;
    int leadOut = -1;
    // Data by default (bit 0x04); this value stays only if format 0 has no entry for track 1.
    std::uint8_t control = 0x14;
    EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
        if (d[2] == 0xAA)
            leadOut = platform::GetBeI32(d + 4);
        else if (d[2] == 1)
            control = d[1];
        return true;
    });
    if (leadOut < 0)
        return false;
    // Block address to disc time, held at 99:59:74. A lead-out at 10000 gives 10150, written as
    // 02:15:25.
    int time = std::min(leadOut + 150, 449999);
    std::memset(Toc2, 0, sizeof Toc2);
    platform::PutBe16(Toc2, 46);
    Toc2[2] = Toc2[3] = 1;
    const std::uint8_t points[] = {0xA0, 0xA1, 0xA2, 0x01};
    for (int i = 0; i < 4; ++i) {
        std::uint8_t* d = Toc2 + 4 + i * D_SIZE;
        d[D_SESSION] = 1;
        d[D_CONTROL] = control;
        d[D_POINT] = points[i];
    }
    Toc2[4 + D_PMIN] = 1;
    Toc2[4 + D_SIZE + D_PMIN] = 1;
    std::uint8_t* a2 = Toc2 + 4 + 2 * D_SIZE;
    platform::PutMsf(a2 + D_PMIN, time);
    // Track 1 starts at 00:02:00, which is 150 frames and so block address 0.
    Toc2[4 + 3 * D_SIZE + D_PSEC] = 2;
    TocStamp[2] = CacheStamp();
    return true;
}

// The tables decide for listed types. Otherwise the descriptors of a raw full TOC are searched for
// a byte that only one of the two forms allows, and the first such byte settles the answer, which
// BcdToc then keeps.
bool RVDrive::IsBcdToc()
{
    if (BcdToc != -1)
        return BcdToc == 1;
    if (Listed(std::begin(kBinaryTocTypes), std::end(kBinaryTocTypes), DriveType))
        BcdToc = 0;
    else if (Listed(std::begin(kBcdTocTypes), std::end(kBcdTocTypes), DriveType))
        BcdToc = 1;
    if (BcdToc != -1) {
        ScsiLog("IsBcdToc(); Table -> Drive = %s, TocType = %s\n", DisplayName.c_str(), BcdToc ? "BCD" : "BIN");
        return BcdToc == 1;
    }

    // A provisional "binary" before the read: ReadToc with convert set calls IsBcdToc again, and
    // this value ends that recursion and keeps the bytes raw for the examination.
    BcdToc = 0;
    std::uint8_t full[kFullTocSize];
    int verdict = -1;   // 1 BCD, 0 binary
    if (ReadToc(2, full, true, sizeof full)) {
        ScsiLog("IsBcdToc(); TOC Dump list. Drive = %s\n", DisplayName.c_str());
        ReadToc(0, nullptr, false, 0);
        ScsiLogHexDump(Toc0, std::min<int>(AnswerEnd(Toc0, sizeof Toc0), sizeof Toc0), "TOC format 0");
        ScsiLogHexDump(full, AnswerEnd(full, sizeof full), "Full TOC");
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            std::uint8_t p = d[D_POINT];
            // Read as binary these would be tracks 100 to 153, beyond the highest number 99, so
            // the byte must be BCD: 0x64 is track 64.
            if (p >= 0x64 && p <= 0x99) {
                verdict = 1;
                return false;
            }
            // A low digit above 9 does not exist in BCD: 0x0A can only be track 10 in binary.
            if (p >= 1 && p <= 0x99 && (p & 15) > 9) {
                verdict = 0;
                return false;
            }
            if (p <= 0x99 || p == 0xA0 || p == 0xA2 || p == 0xB0) {
                // Seconds of 0x59 would be 89 in binary, so the TOC is BCD; seconds of 0x3A are no
                // BCD number, so it is binary. A time such as 00:02:00 fits both and decides
                // nothing.
                if (OutOfBinaryRange(d + D_PMIN)) {
                    verdict = 1;
                    return false;
                }
                if (!ValidBcdTime(d + D_PMIN)) {
                    verdict = 0;
                    return false;
                }
                if (p == 0xB0) {
                    if (!ValidBcdTime(d + D_MIN)) {
                        verdict = 0;
                        return false;
                    }
                    if (OutOfBinaryRange(d + D_MIN)) {
                        verdict = 1;
                        return false;
                    }
                }
            }
            if ((p >= 1 && p <= 0x99) || p == 0xA2) {
                int start = GetTrackStart(p);
                if (start >= 0) {
                    // The known start is split into minutes, seconds and frames to compare with
                    // the stored ones. 10000 gives 2, 15 and 25: the 2 looks the same in both
                    // forms and is skipped, then a stored 0x15 means BCD and 0x0F binary.
                    int t = start + 150;
                    const int values[] = {t / 4500, t / 75 % 60, t % 75};
                    for (int i = 0; i < 3; ++i) {
                        if (values[i] <= 9)
                            continue;
                        if (platform::BcdToBinClamped(d[D_PMIN + i]) == values[i]) {
                            verdict = 1;
                            return false;
                        }
                        if (d[D_PMIN + i] == values[i]) {
                            verdict = 0;
                            return false;
                        }
                    }
                }
            }
            return true;
        });
    }
    if (verdict == -1) {
        ScsiLog("IsBcdToc(); Drive = %s, TocType = Unknown\n", DisplayName.c_str());
        // Back to unknown, so that a later call examines a TOC again; until then this one counts
        // as binary.
        BcdToc = -1;
        return false;
    }
    BcdToc = verdict;
    return verdict == 1;
}

bool RVDrive::ReadPma(void* buffer, int size)
{
    if (Teac)
        return Teac->ReadPma(buffer, size);
    if (buffer && size > 0)
        std::memset(buffer, 0, static_cast<std::size_t>(size));
    return false;
}

bool RVDrive::ReadDiscInformation(void* buffer)
{
    return recorder::ReadDiscInformation(*this, buffer);
}

bool RVDrive::ReadTrackInformation(int track, void* buffer)
{
    return recorder::ReadTrackInformation(*this, track, buffer);
}

// A failed read gives 0 for a blank disc and -1 otherwise, so callers can tell no sessions from no
// answer.
int RVDrive::GetLastSession()
{
    std::uint8_t info[sizeof Toc1];
    if (!ReadToc(1, info, true, sizeof info))
        return BlankOrUnknown(*this);
    return info[3];
}

int RVDrive::GetLastSessionStart()
{
    std::uint8_t info[sizeof Toc1];
    if (!ReadToc(1, info, true, sizeof info))
        return -1;
    return platform::GetBeI32(info + 8);
}

int RVDrive::GetLastTrack()
{
    int last = recorder::LastTrack(*this);
    if (last != -1)
        return last;
    std::uint8_t toc0[sizeof Toc0];
    if (!ReadToc(0, toc0, false, sizeof toc0))
        return BlankOrUnknown(*this);
    EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
        // 0xAA is the lead-out entry, which would otherwise win as the highest track number.
        if (d[2] == 0xAA)
            return false;
        last = std::max<int>(last, d[2]);
        return true;
    });
    return last;
}

int RVDrive::GetTrackStart(int track)
{
    // The lead-out is A2 in a full TOC but AA in format 0; IsBcdToc passes the former.
    if (track == 0xA2)
        track = 0xAA;
    int start = recorder::TrackStart(*this, track);
    if (start > kHighCapacity)
        HighCapacity = 1;
    if (start == -1)
        start = Scsi2->GetTrackStart(track);
    return start;
}

int RVDrive::GetTrackLength(int track)
{
    int length = Scsi2->GetTrackLength(track);
    if (length == -1)
        length = RecorderBackEnd(*this) ? recorder::TrackLength(*this, track) : Scsi2->GetTrackLength(track);
    if (length > kHighCapacity)
        HighCapacity = 1;
    return length;
}

int RVDrive::GetTrackStartFullToc(int session) { return Scsi2->GetSessionStart(session); }

// 1 data, 0 audio from format 0's control, or from the MMC back-end when the track
// is not in the TOC; -1 unknown.
static int TrackKind(RVDrive& drive, int track)
{
    std::uint8_t toc0[sizeof drive.Toc0];
    int kind = -1;
    if (drive.ReadToc(0, toc0, false, sizeof toc0))
        EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
            if (d[2] != track)
                return true;
            kind = d[1] & 0x04 ? 1 : 0;
            return false;
        });
    if (kind == -1)
        kind = recorder::TrackKind(drive, track);
    return kind;
}

// Both this and IsAudioTrack are false for a track of unknown kind, so one being false does not
// prove the other.
bool RVDrive::IsDataTrack(int track) { return TrackKind(*this, track) == 1; }
bool RVDrive::IsAudioTrack(int track) { return TrackKind(*this, track) == 0; }

int RVDrive::GetTrackSession(int track)
{
    std::uint8_t full[kFullTocSize];
    int session = -1;
    if (ReadToc(2, full, true, sizeof full))
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            if (d[D_POINT] != track)
                return true;
            session = d[D_SESSION];
            return false;
        });
    return session;
}

int RVDrive::GetSessionFirstTrack(int session)
{
    std::uint8_t full[kFullTocSize];
    int track = -1;
    if (ReadToc(2, full, true, sizeof full))
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            // Points above 0x99 are not tracks. The first match in TOC order wins, without a
            // search for the lowest number.
            if (d[D_SESSION] != session || d[D_POINT] > 0x99)
                return true;
            track = d[D_POINT];
            return false;
        });
    return track;
}

int RVDrive::GetTrackBlockMode(int track)
{
    std::uint8_t full[kFullTocSize];
    int mode = 0, start = -1;
    bool xa = false;
    if (ReadToc(2, full, true, sizeof full)) {
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            // D_PMIN of A0 is the session's first track, so the last A0 not above the track
            // belongs to its session. With sessions beginning at tracks 1 and 5, track 3 keeps the
            // first flag and track 6 takes the second.
            if (d[D_POINT] == 0xA0 && d[D_PMIN] <= track)
                xa = d[D_PSEC] != 0;
            if (d[D_POINT] == track) {
                mode = d[D_CONTROL] & 0x04 ? 0x10 : d[D_CONTROL] & 0x01 ? 0x09 : 0x08;
                start = platform::GetMsfLba(d + D_PMIN);
            }
            return true;
        });
    }
    if (xa && mode == 0x10) {
        mode = 0x20;
        if (start != -1) {
            std::uint8_t block[2336];
            // Whichever mode the drive accepts, the sub-header of the block read decides the form.
            // The block mode is not put back afterwards, so a caller has to set its own before
            // reading on.
            if (SetBlockMode(0x21, 2336) && Read(start + 16, 1, 2336, block))
                mode = Form(block);
            else if (SetBlockMode(0x22, 2336) && Read(start + 16, 1, 2336, block))
                mode = Form(block);
            else
                mode = 0;
        }
    }
    if (mode == 0)
        mode = recorder::TrackBlockMode(*this, track);
    return mode;
}

int RVDrive::GetBlockModeAt(int lba)
{
    std::uint8_t full[kFullTocSize];
    int mode = 0, track = -1;
    if (ReadToc(2, full, true, sizeof full)) {
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            // Each track that starts at or before lba replaces the one found before it, so the
            // last such track remains.
            if (d[D_POINT] >= 1 && d[D_POINT] < 100 && platform::GetMsfLba(d + D_PMIN) <= lba) {
                track = d[D_POINT];
                mode = d[D_CONTROL] & 0x04 ? 0x10 : 0x08 | (d[D_CONTROL] & 0x01);
            }
            return true;
        });
        bool xa = false;
        // A second pass is needed because the track, against which the A0 entries are measured, is
        // known only after the first.
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            if (d[D_POINT] == 0xA0 && track != -1 && d[D_PMIN] <= track)
                xa = d[D_PSEC] != 0;
            return true;
        });
        if (xa && mode == 0x10) {
            std::uint8_t block[2336];
            // Reads in the block mode already set; if that fails the answer is 0x20, XA with the
            // form unknown.
            mode = Read(lba, 1, 2336, block) ? Form(block) : 0x20;
        }
    }
    if (mode == 0 && track != -1)
        mode = recorder::TrackBlockMode(*this, track);
    return mode;
}

int RVDrive::GetLeadOutAddress()
{
    std::uint8_t toc0[960];
    int leadOut = -1;
    if (ReadToc(0, toc0, false, sizeof toc0))
        EachTrack(toc0, sizeof toc0, [&](const std::uint8_t* d) {
            if (d[2] != 0xAA)
                return true;
            leadOut = platform::GetBeI32(d + 4);
            return false;
        });
    return leadOut;
}

int RVDrive::GetSessionLeadOut(int session)
{
    int last = GetLastSession();
    // Session 0 stands for the whole disc. Format 0 gives a single lead-out, that of the last
    // session, so it serves both cases.
    if (session == 0 || session == last) {
        int leadOut = GetLeadOutAddress();
        if (leadOut != -1)
            return leadOut;
    }
    std::uint8_t full[kFullTocSize];
    int found = -1;
    if (ReadToc(2, full, true, sizeof full))
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            if (d[D_SESSION] == session && d[D_POINT] == 0xA2 && platform::GetMsf(d + D_PMIN) < 1151999) {
                found = platform::GetMsfLba(d + D_PMIN);
                return false;
            }
            return true;
        });
    if (found != -1)
        return found;
    if (session != 0 && session == last) {
        int b0 = GetB0Address(0);
        // The next session begins a fixed gap after this lead-out, 11250 blocks after session 1
        // and 6750 after later ones, so the lead-out is found backwards: 30000 gives 18750 for
        // session 1.
        return b0 == -1 ? -1 : b0 - (session == 1 ? 11250 : 6750);
    }
    return -1;
}

// With keep 0 the B0 time must reach both the highest lead-out and the recorder's next writable
// address, or the result is -1; any other keep passes it unchecked. Type 0x0601 skips the TOC and
// gives the recorder's next writable address.
int RVDrive::GetB0Address(int keep)
{
    if (DriveType == 0x0601) {
        int next = recorder::NextWritableAddress(*this);
        ScsiLog("Drive->GetB0Address(); = %6d(%05XH)\n", next, static_cast<unsigned>(next));
        return next;
    }
    std::uint8_t full[kFullTocSize];
    int leadOut = -1, b0 = -1;
    if (ReadToc(2, full, true, sizeof full))
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            if (d[D_POINT] == 0xA2)
                leadOut = std::max(leadOut, platform::GetMsf(d + D_PMIN));
            if (d[D_POINT] == 0xB0) {
                // FF FF FF says there is no next address: it ends the search and discards a B0
                // value found earlier.
                if (d[D_MIN] == 0xFF && d[D_SEC] == 0xFF && d[D_FRAME] == 0xFF) {
                    b0 = -1;
                    return false;
                }
                b0 = std::max(b0, platform::GetMsf(d + D_MIN));
            }
            return true;
        });
    if (keep == 0 && (b0 < leadOut || b0 < recorder::NextWritableAddress(*this)))
        b0 = -1;
    ScsiLog("Drive->GetB0Address() = %6d(%05XH);\n", b0, static_cast<unsigned>(b0));
    return b0;
}

int RVDrive::GetMaxB0Time()
{
    std::uint8_t full[kFullTocSize];
    int time = -1;
    if (ReadToc(2, full, true, sizeof full))
        EachDescriptor(full, sizeof full, [&](const std::uint8_t* d) {
            // Uses the time at D_PMIN, whereas GetB0Address takes the next address from D_MIN of
            // the same descriptor.
            if (d[D_POINT] == 0xB0)
                time = std::max(time, platform::GetMsf(d + D_PMIN));
            return true;
        });
    return time;
}

// Not a plain query: for a blank disc it also resets the write position to track 1, session 1 and
// address -150. No answer counts as not blank.
bool RVDrive::IsBlankDisc()
{
    if (recorder::IsBlankDisc(*this) != 1)
        return false;
    NextAddress = -150;
    NextTrack = 1;
    NextSession = 1;
    return true;
}

bool RVDrive::IsErasableDisc() { return recorder::IsErasableDisc(*this) == 1; }

bool RVDrive::IsClosedLastSession()
{
    int answer = recorder::IsClosedLastSession(*this);
    return answer != -1 ? answer == 1 : Scsi2->IsClosedLastSession();
}

bool RVDrive::AreTracksClosed()
{
    int answer = recorder::AreTracksClosed(*this);
    return answer != -1 ? answer == 1 : true;
}

bool RVDrive::IsDiscClosed()
{
    int answer = recorder::IsDiscClosed(*this);
    return answer != -1 ? answer == 1 : Scsi2->IsDiscClosed();
}

bool RVDrive::IsFullDisc() { return IsDiscClosed() && GetB0Address(1) >= 0; }

bool RVDrive::IsDamagedDisc() { return recorder::IsDamagedDisc(*this) == 1; }

bool RVDrive::ReloadDiscInfo()
{
    if (!IsReady(0))
        return false;
    int answer = recorder::ReloadDiscInfo(*this);
    if (answer != -1)
        return answer == 1;
    if (IsBlankDisc())
        return true;
    // Zeroing the stamp makes ReadToc go to the drive, and passing Toc0 as the buffer spares a
    // copy.
    TocStamp[0] = 0;
    return ReadToc(0, Toc0, false, sizeof Toc0);
}

bool RVDrive::WaitDiscInfo(int seconds)
{
    std::uint32_t start = platform::GetTickCount();
    for (;;) {
        if (ReloadDiscInfo())
            return true;
        if (platform::GetTickCount() - start >= static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000u)
            return false;
        platform::Sleep(100);
    }
}

int RVDrive::GetFreeBlocks()
{
    ScsiLog("Drive->GetFreeBlocks(); Begin\n");
    int free = -1;
    // 0 is an answer and ends the loop; only -1 is tried again, after a pause of 500 ms.
    for (int attempt = 0; attempt < 3 && free == -1; ++attempt) {
        free = recorder::FreeBlocks(*this);
        if (free == -1)
            free = Scsi2->GetFreeBlocks();
        if (free == -1 && attempt < 2)
            platform::Sleep(500);
    }
    if (free > kHighCapacity)
        HighCapacity = 1;
    ScsiLog("Drive->GetFreeBlocks(); End  %d Blocks\n", free);
    return free;
}

// The sources are asked in order, each only when those before it gave -1. The larger of lead-out
// and B0 comes first, the TOC back-end's own count last.
int RVDrive::GetUsedBlocks()
{
    int used = std::max(GetSessionLeadOut(0), GetB0Address(0));
    if (used == -1)
        used = recorder::NextWritableAddress(*this);
    if (used == -1)
        used = recorder::UsedBlocks(*this);
    if (used == -1)
        used = Scsi2->GetUsedBlocks();
    // -150 is the address at which a blank disc begins, so nothing is used yet.
    if (used == -150)
        used = 0;
    if (used > kHighCapacity)
        HighCapacity = 1;
    return used;
}

bool RVDrive::IsHighCapacityDisc()
{
    // HighCapacity stays -1 while a count is unknown, so the question is put again next time,
    // unless one count alone passes the limit and its getter has set 1.
    if (HighCapacity == -1 && IsReady(0)) {
        int free = GetFreeBlocks();
        int used = GetUsedBlocks();
        if (free > 0 && used >= 0) {
            HighCapacity = free + used > kHighCapacity ? 1 : 0;
        } else if (free == 0 && used >= 0) {
            // With nothing free, a full TOC request goes directly to the drive, past the cache,
            // and AspiError() 5 afterwards is taken as the sign of high capacity.
            std::uint8_t answer[8192];
            AspiPacket* pending = nullptr;
            if (AspiReadToc(DeviceId, 1, 2, answer, sizeof answer, &pending) == 0)
                WaitPacket(pending, 15);
            HighCapacity = AspiError() == 5 ? 1 : 0;
        }
    }
    return HighCapacity == 1;
}

bool RVDrive::CheckHighCapacityDisc()
{
    IsHighCapacityDisc();
    return false;
}
