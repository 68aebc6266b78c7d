#pragma once
// Reading drive answers: big-endian fields, MSF times, and walks over
// the 11-byte descriptors of a full TOC or PMA that end at the answer's own length
// and never past the buffer that holds it.
#include <algorithm>
#include <cstdint>

namespace toc {

inline int Be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
inline std::int32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                     std::uint32_t(p[2]) << 8 | p[3]);
}
inline void PutBe16(std::uint8_t* p, int v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBe32(std::uint8_t* p, std::int32_t v)
{
    auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u >> 24);
    p[1] = static_cast<std::uint8_t>(u >> 16);
    p[2] = static_cast<std::uint8_t>(u >> 8);
    p[3] = static_cast<std::uint8_t>(u);
}

// M x 4500 + S x 75 + F.
inline int Frames(const std::uint8_t* msf) { return msf[0] * 4500 + msf[1] * 75 + msf[2]; }

// The end of the answer's data: its length field + 2, at most the buffer's size.
inline int AnswerEnd(const std::uint8_t* answer, int size)
{
    return size < 2 ? 0 : std::min(Be16(answer) + 2, size);
}

// The largest READ TOC answer of formats 2 and 3 the drive layer takes.
constexpr int kFullTocSize = 5449;

// Full TOC / PMA descriptor fields.
enum : int { D_SESSION = 0, D_CONTROL = 1, D_TNO = 2, D_POINT = 3, D_MIN = 4, D_SEC = 5, D_FRAME = 6,
             D_PMIN = 8, D_PSEC = 9, D_PFRAME = 10, D_SIZE = 11 };

// Calls visit(descriptor) for each whole descriptor from byte 4; visit returns false
// to stop. Descriptors after one with session 0 are not visited when stopAtZero.
template <class Visit>
void EachDescriptor(const std::uint8_t* answer, int size, Visit visit, bool stopAtZero = false)
{
    int end = AnswerEnd(answer, size);
    for (int at = 4; at + D_SIZE <= end; at += D_SIZE) {
        const std::uint8_t* d = answer + at;
        if (stopAtZero && d[D_SESSION] == 0)
            return;
        if (!visit(d))
            return;
    }
}

// TOC format 0: 8-byte descriptors {reserved, ADR/control, track, reserved, LBA}.
template <class Visit>
void EachTrack(const std::uint8_t* answer, int size, Visit visit)
{
    int end = AnswerEnd(answer, size);
    for (int at = 4; at + 8 <= end; at += 8)
        if (!visit(answer + at))
            return;
}

} // namespace toc
