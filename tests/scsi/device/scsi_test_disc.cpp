/*
 * Simulates a multi-session CD on top of a ScsiTestDevice by taking over its TOC, read, mode
 * select and audio play opcodes. The track list is the ground for all answers: the TOC is built
 * from it, and sectors are made up on demand as raw 2352-byte blocks from which the read commands
 * cut the parts asked for. Handlers return 0 or a sense code, and hand over data only once the
 * whole answer is built. Some state carries over between commands: MODE SELECT sets the block
 * length that READ uses, and each sub-channel poll moves on the play position that PLAY set.
 */
#include "scsi/device/scsi_test_disc.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "scsi/device/scsi_test_bytes.h"

namespace halverd::test {

using platform::scsi::Request;
using platform::scsi::Result;
using namespace halverd::test::bytes;

namespace {

// Sense codes are packed as key << 16 | ASC << 8 | ASCQ, so this one is key 5, ASC 0x26, ASCQ
// 0x02.
constexpr std::uint32_t kBadParameter = 0x052602;
constexpr std::uint32_t kIllegalMode = 0x056400;
// In frames, 75 to the second: 11400 is 2:32:00, left between the end of one session and the first
// track of the next.
constexpr int kSessionGap = 11400;
// 79:59:74 as a frame count (359999), used in B0 entries when SetAppendable gave no last lead-out.
constexpr int kDefaultLastLeadOut = 79 * 4500 + 59 * 75 + 74;

// Holds for 0 to 99 only: 59 becomes 0x59.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(v / 10 << 4 | v % 10); }

// Splits a frame count into minute, second and frame, so 150 becomes 0:02:00. The 150-frame offset
// between LBA 0 and absolute time is left to the caller, because relative times must go without
// it.
void PutTime(std::uint8_t* p, int frames, bool bcd)
{
    int m = frames / 4500, s = frames / 75 % 60, f = frames % 75;
    p[0] = bcd ? Bcd(m) : static_cast<std::uint8_t>(m);
    p[1] = bcd ? Bcd(s) : static_cast<std::uint8_t>(s);
    p[2] = bcd ? Bcd(f) : static_cast<std::uint8_t>(f);
}

// Bit 0x08 of a track mode marks audio, whose bit 0 passes into the control nibble; data tracks of
// every mode give 4.
std::uint8_t Control(std::uint8_t mode) { return mode & 0x08 ? (mode & 0x01) : 0x04; }

// An answer longer than the request is cut to the request's length without an error, as with a
// SCSI allocation length. The 0 returned is the handler's good status, so callers can return this
// call directly.
std::uint32_t Give(Request& request, Result& result, const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t n = std::min<std::uint32_t>(request.length, static_cast<std::uint32_t>(bytes.size()));
    if (n && request.data)
        std::memcpy(request.data, bytes.data(), n);
    result.transferred = n;
    return 0;
}

} // namespace

// The bound handlers keep a pointer to this disc, so it must stay alive and in place while the
// device can still receive these opcodes.
ScsiTestDisc::ScsiTestDisc(ScsiTestDevice& device) : device_(device)
{
    // The device takes an empty image as no medium; one zeroed block makes it report a disc, while
    // the sectors themselves come from the handlers below.
    device_.SetImage(std::vector<std::uint8_t>(2048, 0));
    auto bind = [this](std::uint32_t (ScsiTestDisc::*handler)(Request&, Result&)) {
        return [this, handler](Request& q, Result& r) { return (this->*handler)(q, r); };
    };
    device_.SetHandler(0x43, bind(&ScsiTestDisc::ReadToc));
    // Both MODE SELECT lengths share one handler, as do the READ pair and the PLAY and STOP
    // opcodes; each handler tells them apart by cdb[0].
    device_.SetHandler(0x15, bind(&ScsiTestDisc::ModeSelect));
    device_.SetHandler(0x55, bind(&ScsiTestDisc::ModeSelect));
    device_.SetHandler(0x28, bind(&ScsiTestDisc::Read));
    device_.SetHandler(0xA8, bind(&ScsiTestDisc::Read));
    device_.SetHandler(0xBE, bind(&ScsiTestDisc::ReadCd));
    device_.SetHandler(0x42, bind(&ScsiTestDisc::ReadSubChannel));
    device_.SetHandler(0x45, bind(&ScsiTestDisc::Play));
    device_.SetHandler(0xA5, bind(&ScsiTestDisc::Play));
    device_.SetHandler(0x4E, bind(&ScsiTestDisc::Play));
}

// Places the track right behind the last one, plus the session gap if it opens a session. After a
// track at 0 with 1000 blocks, the next starts at 1000, or at 12400 in a new session. For the
// first track newSession has no effect.
TestTrack& ScsiTestDisc::AddTrack(int length, std::uint8_t mode, bool newSession)
{
    TestTrack t;
    if (!tracks_.empty()) {
        const TestTrack& last = tracks_.back();
        t.number = last.number + 1;
        t.session = last.session + (newSession ? 1 : 0);
        t.start = last.start + last.length + (newSession ? kSessionGap : 0);
    }
    t.length = length;
    t.mode = mode;
    tracks_.push_back(t);
    return tracks_.back();
}

// Indexed from LBA 0 of the disc, not from a track's start: block n takes the 2048 bytes at n *
// 2048.
void ScsiTestDisc::SetUserData(std::vector<std::uint8_t> data) { data_ = std::move(data); }
void ScsiTestDisc::SetAudioBlock(int lba, std::vector<std::uint8_t> bytes) { audio_[lba] = std::move(bytes); }
// Overrides the track's mode for one block, which lets Form 1 and Form 2 blocks mix in a track. It
// has no effect outside the tracks.
void ScsiTestDisc::SetBlockForm(int lba, std::uint8_t mode) { forms_[lba] = mode; }

// Both values go into the full TOC as absolute frames with no 150 added, so the caller must
// include that offset. -1 means not set.
void ScsiTestDisc::SetAppendable(int nextStart, int lastLeadOut)
{
    nextStart_ = nextStart;
    lastLeadOut_ = lastLeadOut;
}

int ScsiTestDisc::LastSession() const { return tracks_.empty() ? 0 : tracks_.back().session; }

// Relies on tracks being in disc order, so the last match ends the session; -1 if the session has
// no track.
int ScsiTestDisc::LeadOut(int session) const
{
    int end = -1;
    for (const TestTrack& t : tracks_)
        if (t.session == session)
            end = t.start + t.length;
    return end;
}

// The end is exclusive, and blocks in a session gap or past the last track give null.
const TestTrack* ScsiTestDisc::TrackAt(int lba) const
{
    for (const TestTrack& t : tracks_)
        if (lba >= t.start && lba < t.start + t.length)
            return &t;
    return nullptr;
}

// 0 means no track holds the block, which the read commands turn into an out-of-range sense.
int ScsiTestDisc::BlockMode(int lba) const
{
    const TestTrack* t = TrackAt(lba);
    if (!t)
        return 0;
    auto form = forms_.find(lba);
    return form != forms_.end() ? form->second : t->mode;
}

// Builds the full sector for any mode: 0x08 bit audio, 0x10 Mode 1, 0x21 and 0x22 Mode 2 Form 1
// and Form 2. The same LBA gives the same bytes each time, so tests can compare reads made by
// different commands.
std::vector<std::uint8_t> ScsiTestDisc::RawSector(int lba) const
{
    std::vector<std::uint8_t> s(2352, 0);
    int mode = BlockMode(lba);
    if (mode & 0x08) {
        // Set audio shorter than a sector is padded with zeros; without any, a pattern that
        // depends on the LBA stands in.
        if (auto a = audio_.find(lba); a != audio_.end()) {
            std::copy_n(a->second.begin(), std::min<std::size_t>(2352, a->second.size()), s.begin());
        } else {
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<std::uint8_t>(lba * 7 + i * 13 + 0x40);
        }
        return s;
    }
    // The sync field is 00, ten FF, 00; the two outer bytes are already zero.
    std::fill(s.begin() + 1, s.begin() + 11, 0xFF);
    // The sector header holds absolute time in BCD whatever bcd_ says, so LBA 0 reads 00 02 00.
    PutTime(&s[12], lba + 150, true);
    s[15] = mode == 0x10 ? 1 : 2;
    auto user = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            // User data is spaced 2048 bytes a block, so the tail of a 2324-byte Form 2 block
            // takes the pattern rather than run into the next block's data. Blocks beyond the data
            // set take it too.
            std::size_t from = static_cast<std::size_t>(lba) * 2048 + i;
            s[at + i] = i < 2048 && from < data_.size() ? data_[from] : static_cast<std::uint8_t>(lba + i * 3);
        }
    };
    // Marker bytes for the EDC position, carrying the low 16 bits of the LBA so that they differ
    // between neighbouring blocks.
    std::uint8_t edc[4] = {0x5E, static_cast<std::uint8_t>(lba), static_cast<std::uint8_t>(lba >> 8), 0xC0};
    if (mode == 0x10) {
        user(16, 2048);
        std::copy(edc, edc + 4, &s[2064]);
        // Bytes 2068 to 2075 stay zero, as Mode 1 has them between EDC and ECC.
        for (std::size_t i = 2076; i < 2352; ++i)
            s[i] = static_cast<std::uint8_t>(i);
        return s;
    }
    // Submode bit 0x20 marks Form 2 and 0x08 data. The 4-byte subheader is stored twice, so it
    // lands at bytes 18 and 22.
    std::uint8_t submode = mode == 0x22 ? 0x20 : 0x08;
    for (int copy = 0; copy < 2; ++copy)
        s[16 + copy * 4 + 2] = submode;
    if (mode == 0x22) {
        user(24, 2324);
        std::copy(edc, edc + 4, &s[2348]);
    } else {
        user(24, 2048);
        std::copy(edc, edc + 4, &s[2072]);
        for (std::size_t i = 2076; i < 2352; ++i)
            s[i] = static_cast<std::uint8_t>(i);
    }
    return s;
}

// Formats 0 (tracks), 1 (last session) and 2 (full TOC) are built; any other gives an empty
// vector, which ReadToc turns into a sense code.
std::vector<std::uint8_t> ScsiTestDisc::MakeToc(int format, bool msf) const
{
    std::vector<std::uint8_t> out(4, 0);
    auto address = [&](std::uint8_t* p, int lba) {
        if (msf) {
            p[0] = 0;
            PutTime(p + 1, lba + 150, false);
        } else {
            platform::PutBe32(p, static_cast<std::uint32_t>(lba));
        }
    };
    int last = LastSession();
    if (format == 0) {
        out[2] = tracks_.empty() ? 0 : static_cast<std::uint8_t>(tracks_.front().number);
        out[3] = tracks_.empty() ? 0 : static_cast<std::uint8_t>(tracks_.back().number);
        for (const TestTrack& t : tracks_) {
            std::uint8_t d[8] = {0, static_cast<std::uint8_t>(0x10 | Control(t.mode)), static_cast<std::uint8_t>(t.number)};
            address(d + 4, t.start);
            out.insert(out.end(), d, d + 8);
        }
        // Point 0xAA closes the list with the lead-out of the last session.
        std::uint8_t d[8] = {0, static_cast<std::uint8_t>(tracks_.empty() ? 0x14 : 0x10 | Control(tracks_.back().mode)),
                             0xAA};
        address(d + 4, LeadOut(last));
        out.insert(out.end(), d, d + 8);
    } else if (format == 1) {
        out.resize(12, 0);
        out[2] = 1;
        out[3] = static_cast<std::uint8_t>(last);
        // Stops at the first match, since the answer names the first track of the last session.
        for (const TestTrack& t : tracks_)
            if (t.session == last) {
                out[5] = static_cast<std::uint8_t>(0x10 | Control(t.mode));
                out[6] = static_cast<std::uint8_t>(t.number);
                address(&out[8], t.start);
                break;
            }
    } else if (format == 2) {
        out[2] = 1;
        out[3] = static_cast<std::uint8_t>(last);
        // Each full TOC entry is 11 bytes; a null msf3 leaves its running time zero.
        auto put = [&](int session, std::uint8_t control, std::uint8_t point, const std::uint8_t* msf3,
                       const std::uint8_t* pmsf3) {
            std::uint8_t d[11] = {static_cast<std::uint8_t>(session), control, 0, point};
            if (msf3)
                std::copy(msf3, msf3 + 3, d + 4);
            std::copy(pmsf3, pmsf3 + 3, d + 8);
            out.insert(out.end(), d, d + 11);
        };
        for (int s = 1; s <= last; ++s) {
            const TestTrack* first = nullptr;
            const TestTrack* final = nullptr;
            for (const TestTrack& t : tracks_)
                if (t.session == s) {
                    if (!first)
                        first = &t;
                    final = &t;
                }
            if (!first)
                continue;
            auto control = [&](const TestTrack* t) { return static_cast<std::uint8_t>(0x10 | Control(t->mode)); };
            std::uint8_t p[3];
            p[0] = bcd_ ? Bcd(first->number) : static_cast<std::uint8_t>(first->number);
            // In the A0 entry the second byte is the disc type, 0x20 for XA. The buffer is reused
            // for A1, whose last byte stays zero from here.
            p[1] = xa_ ? 0x20 : 0;
            p[2] = 0;
            put(s, control(first), 0xA0, nullptr, p);
            p[0] = bcd_ ? Bcd(final->number) : static_cast<std::uint8_t>(final->number);
            p[1] = 0;
            put(s, control(final), 0xA1, nullptr, p);
            PutTime(p, LeadOut(s) + 150, bcd_);
            put(s, control(final), 0xA2, nullptr, p);
            for (const TestTrack& t : tracks_)
                if (t.session == s) {
                    PutTime(p, t.start + 150, bcd_);
                    put(s, control(&t), bcd_ ? Bcd(t.number) : static_cast<std::uint8_t>(t.number), nullptr, p);
                }
            std::uint8_t m[3];
            int outer = lastLeadOut_ != -1 ? lastLeadOut_ : kDefaultLastLeadOut;
            // B0 tells where the next session may start. Earlier sessions point at the one that
            // follows; the last has a B0 only if the disc is appendable or closedB0_ asks for one
            // with filler times.
            if (s < last) {
                int next = 0;
                for (const TestTrack& t : tracks_)
                    if (t.session == s + 1) {
                        // The two offsets cancel, so the LBA itself becomes the time: 12400 gives
                        // 2:45:25.
                        next = t.start + 150 - 150;
                        break;
                    }
                PutTime(m, next, bcd_);
                PutTime(p, outer, bcd_);
                put(s, 0x50, 0xB0, m, p);
            } else if (nextStart_ != -1) {
                PutTime(m, nextStart_, bcd_);
                PutTime(p, outer, bcd_);
                put(s, 0x50, 0xB0, m, p);
            } else if (closedB0_) {
                std::fill(m, m + 3, bcd_ ? 0xA5 : 0xFF);
                PutTime(p, outer, bcd_);
                put(s, 0x50, 0xB0, m, p);
            }
        }
    } else {
        return {};
    }
    // The length leaves out its own two bytes: a one-track format 0 answer has 20 bytes and says
    // 18.
    out[0] = static_cast<std::uint8_t>((out.size() - 2) >> 8);
    out[1] = static_cast<std::uint8_t>(out.size() - 2);
    return out;
}

std::uint32_t ScsiTestDisc::ReadToc(Request& request, Result& result)
{
    // The format is in the low bits of byte 2 or, if those are zero, in the top two bits of byte
    // 9, where older commands put it: 0x80 there means format 2.
    int format = request.cdb[2] & 0x0F ? request.cdb[2] & 0x0F : request.cdb[9] >> 6;
    if (blank_)
        return kInvalidField;
    // A refusal wins over a recorded answer, and a recorded answer over the built one. Recorded
    // bytes go out as they are, whatever the MSF bit says.
    if (auto r = refused_.find(format); r != refused_.end())
        return r->second;
    if (auto r = recorded_.find(format); r != recorded_.end())
        return Give(request, result, r->second);
    std::vector<std::uint8_t> answer = MakeToc(format, request.cdb[1] & 0x02);
    if (answer.empty())
        return kInvalidField;
    return Give(request, result, answer);
}

std::uint32_t ScsiTestDisc::ModeSelect(Request& request, Result& result)
{
    // The whole list counts as taken, even if its block length is refused below.
    result.transferred = request.length;
    const std::uint8_t* list = request.data;
    if (!list)
        return 0;
    bool ten = request.cdb[0] == 0x55;
    std::uint32_t header = ten ? 8 : 4;
    std::uint32_t descriptor = ten ? (list[6] << 8 | list[7]) : list[3];
    // A list without a full block descriptor is accepted and leaves the block length as it was.
    if (descriptor < 8 || request.length < header + 8)
        return 0;
    // The block length is the last three bytes of the 8-byte descriptor; 00 09 30 is 2352. A
    // refused value keeps the old one in force.
    int length = static_cast<int>(platform::GetBe24(list + header + 5));
    static const int kLengths[] = {2048, 2324, 2328, 2336, 2340, 2352};
    if (std::find(std::begin(kLengths), std::end(kLengths), length) == std::end(kLengths))
        return kBadParameter;
    blockLength_ = length;
    return 0;
}

// READ(10) and READ(12) in the block length that MODE SELECT set.
std::uint32_t ScsiTestDisc::Read(Request& request, Result& result)
{
    int lba = static_cast<int>(platform::GetBe32(&request.cdb[2]));
    int count = request.cdb[0] == 0x28 ? platform::GetBe16(&request.cdb[7]) : static_cast<int>(platform::GetBe32(&request.cdb[6]));
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        int mode = BlockMode(lba + i);
        // One bad block fails the whole command: nothing is copied, not even the good blocks
        // before it.
        if (mode == 0)
            return kOutOfRange;
        std::vector<std::uint8_t> raw = RawSector(lba + i);
        std::size_t from = 0, n = 0;
        switch (blockLength_) {
        case 2048:
            if (mode != 0x10 && mode != 0x21)
                return kIllegalMode;
            // User data follows the 16-byte sync and header in Mode 1, and the 8-byte subheader as
            // well in Form 1.
            from = mode == 0x10 ? 16 : 24;
            n = 2048;
            break;
        case 2336:
            // Takes both Mode 2 forms, with everything behind the header: 16 + 2336 = 2352.
            if (!(mode & 0x20))
                return kIllegalMode;
            from = 16;
            n = 2336;
            break;
        case 2324:
        case 2328:
            if (mode != 0x22)
                return kIllegalMode;
            from = 24;
            // 2328 includes the four bytes after the 2324 of user data and ends exactly at the
            // sector's end.
            n = static_cast<std::size_t>(blockLength_);
            break;
        default:
            from = 0;
            n = 2352;
            break;
        }
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(from),
                   raw.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    return Give(request, result, out);
}

// Appends the chosen parts of one block to out, in sector order, or returns a sense code without
// adding to it.
std::uint32_t ScsiTestDisc::Fields(int lba, int type, std::uint8_t fields, bool subchannel,
                                   std::vector<std::uint8_t>& out) const
{
    int mode = BlockMode(lba);
    if (mode == 0)
        return kOutOfRange;
    // Type 0 takes any block and type 3 either Mode 2 form; types 6 and 7 match nothing and are
    // refused.
    bool fits = type == 0 || (type == 1 && (mode & 0x08)) || (type == 2 && mode == 0x10) ||
                (type == 3 && (mode & 0x20)) || (type == 4 && mode == 0x21) || (type == 5 && mode == 0x22);
    if (!fits)
        return kIllegalMode;
    std::vector<std::uint8_t> raw = RawSector(lba);
    auto take = [&](std::size_t from, std::size_t to) {
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(from),
                   raw.begin() + static_cast<std::ptrdiff_t>(to));
    };
    if (mode & 0x08) {
        // Audio has no inner fields, so any one of the field bits selects the whole sector, and
        // only once.
        if (fields & 0xF8)
            take(0, 2352);
    } else {
        if (fields & 0x80)
            take(0, 12);
        if (fields & 0x20)
            take(12, 16);
        // Mode 1 has no subheader, so bit 0x40 adds nothing: 0xF8 gives 12 + 4 + 2048 + 288 = 2352
        // bytes.
        if (mode == 0x10) {
            if (fields & 0x10)
                take(16, 2064);
            if (fields & 0x08)
                take(2064, 2352);
        } else if (type == 3) {
            // Under type 3 the subheader and user data count as one 2336-byte field, so either bit
            // or both bring it once.
            if (fields & 0x50)
                take(16, 2352);
        } else {
            if (fields & 0x40)
                take(16, 24);
            if (mode == 0x22) {
                // Form 2 user data runs to the sector's end, 2328 bytes, so bit 0x08 adds nothing
                // here.
                if (fields & 0x10)
                    take(24, 2352);
            } else {
                if (fields & 0x10)
                    take(24, 2072);
                if (fields & 0x08)
                    take(2072, 2352);
            }
        }
    }
    if (subchannel)
        out.insert(out.end(), 96, 0);
    return 0;
}

// Blocks are gathered one by one, and the first that fails ends the command before any data is
// copied.
std::uint32_t ScsiTestDisc::ReadCd(Request& request, Result& result)
{
    int type = request.cdb[1] >> 2 & 7;
    int lba = static_cast<int>(platform::GetBe32(&request.cdb[2]));
    int count = static_cast<int>(platform::GetBe24(&request.cdb[6]));
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        if (std::uint32_t sense = Fields(lba + i, type, request.cdb[9], request.cdb[10] == 1, out))
            return sense;
    return Give(request, result, out);
}

// Play advances by polling, not by the clock. With a step of 75, a play of 150 blocks from LBA 0
// reports 0, then 75, then completed (0x13) once, then no status (0x15).
std::uint32_t ScsiTestDisc::ReadSubChannel(Request& request, Result& result)
{
    if (request.cdb[3] != 1)
        return kInvalidField;
    std::vector<std::uint8_t> q(16, 0);
    q[3] = 12;
    q[4] = 1;
    if (playAt_ == -1) {
        q[1] = reported_ ? 0x15 : 0x13;
        reported_ = true;
        return Give(request, result, q);
    }
    q[1] = 0x11;
    const TestTrack* t = TrackAt(playAt_);
    q[5] = static_cast<std::uint8_t>(t ? 0x10 | Control(t->mode) : 0x10);
    q[6] = static_cast<std::uint8_t>(t ? t->number : 0);
    q[7] = 1;
    // Absolute time carries the 150-frame offset, time within the track does not; both are binary.
    PutTime(&q[9], playAt_ + 150, false);
    PutTime(&q[13], t ? playAt_ - t->start : 0, false);
    playAt_ += playStep_;
    // The end is exclusive; clearing reported_ lets the next poll report completion.
    if (playAt_ >= playEnd_) {
        playAt_ = -1;
        reported_ = false;
    }
    return Give(request, result, q);
}

std::uint32_t ScsiTestDisc::Play(Request& request, Result&)
{
    if (request.cdb[0] == 0x4E) {
        playAt_ = -1;
        // A stopped play did not complete, so the next poll must say 0x15 and not 0x13.
        reported_ = true;
        return 0;
    }
    int lba = static_cast<int>(platform::GetBe32(&request.cdb[2]));
    int blocks = request.cdb[0] == 0x45 ? platform::GetBe16(&request.cdb[7]) : static_cast<int>(platform::GetBe32(&request.cdb[6]));
    // Only the first block is checked. A refused play leaves one already running untouched.
    if (!(BlockMode(lba) & 0x08))
        return kIllegalMode;
    // Zero blocks is accepted and plays nothing, but ends a running play without a completion
    // status.
    playAt_ = blocks > 0 ? lba : -1;
    playEnd_ = lba + blocks;
    reported_ = blocks <= 0;
    return 0;
}

} // namespace halverd::test
