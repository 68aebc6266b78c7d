/*
 * Moves a file path between memory and its fixed record, testing its length and terminator on the
 * way in so that writing never cuts it.
 */
#include "virtual/format/vd_alt_record.h"

#include "platform/byteorder.h"
#include "virtual/format/text_fields.h"

#include <cstring>

bool VDAltRecord::SetPath(const std::string& path)
{
    if (path.size() >= PathBytes || path.find('\0') != std::string::npos)
        return false;
    path_ = path;
    return true;
}

bool VDAltRecord::Read(const std::uint8_t* buffer, std::size_t size)
{
    if (size < Size)
        return false;
    const std::uint8_t* p = buffer + PathOffset;
    // Tested before the member changes, so a failed read leaves the earlier path.
    if (std::memchr(p, 0, PathBytes) == nullptr)
        return false;
    path_ = vdformat::GetText(p, PathBytes);
    return true;
}

void VDAltRecord::Write(std::uint8_t* buffer) const
{
    std::memset(buffer, 0, Size);
    vdformat::PutText(buffer + PathOffset, PathBytes, path_);
}
