#pragma once
// Reading drive answers: walks over
// the 11-byte descriptors of a full TOC or PMA that end at the answer's own length
// and never past the buffer that holds it.
#include "platform/byteorder.h"

#include <algorithm>
#include <cstdint>

namespace toc {

// The end of the answer's data: its length field + 2, at most the buffer's size.
inline int AnswerEnd(const std::uint8_t* answer, int size)
{
    return size < 2 ? 0 : std::min(platform::GetBe16(answer) + 2, size);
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
