/*
 * Moves the optional blocks between raw buffers and fixed-size vectors that each object owns. The
 * access table is decoded into integers, while the CD-TEXT and title blocks stay as raw bytes.
 * Sizes and addresses are checked before anything changes, so a call that returns false leaves the
 * object as it was. The Write methods take no size: the caller must supply room for the full
 * Bytes.
 */
#include "virtual/format/optional_blocks.h"

#include "platform/byteorder.h"
#include "virtual/format/text_fields.h"

#include <algorithm>
#include <cstring>

using namespace vdformat;

bool AccessTable::Read(const std::uint8_t* buffer, std::size_t size)
{
    if (size < Bytes)
        return false;
    // Entries are kept whole, including the two bits above the offset, so Read followed by Write
    // preserves them; Get masks them off.
    for (std::uint32_t i = 0; i < Entries; ++i)
        entries_[i] = platform::GetLe32(buffer + 4 * i);
    return true;
}

void AccessTable::Write(std::uint8_t* buffer) const
{
    for (std::uint32_t i = 0; i < Entries; ++i)
        platform::PutLe32(buffer + 4 * i, entries_[i]);
}

bool AccessTable::Get(std::int64_t address, std::uint32_t& offset) const
{
    if (address < 0 || address >= Entries)
        return false;
    offset = entries_[static_cast<std::size_t>(address)] & ACCESS_TABLE_OFFSET_MASK;
    return true;
}

bool AccessTable::Set(std::int64_t address, std::uint32_t offset)
{
    // Set replaces the whole entry, so the upper two bits become zero.
    if (address < 0 || address >= Entries || offset > ACCESS_TABLE_OFFSET_MASK)
        return false;
    entries_[static_cast<std::size_t>(address)] = offset;
    return true;
}

bool CdTextBlock::Assign(const std::uint8_t* packs, std::size_t size)
{
    if (size > Bytes)
        return false;
    // Clearing first keeps the tail of a longer earlier block from surviving behind shorter packs.
    std::fill(bytes_.begin(), bytes_.end(), 0);
    if (size)
        std::memcpy(bytes_.data(), packs, size);
    return true;
}

bool MirelTitles::Read(const std::uint8_t* buffer, std::size_t size)
{
    if (size < Bytes)
        return false;
    std::memcpy(bytes_.data(), buffer, Bytes);
    return true;
}

void MirelTitles::Write(std::uint8_t* buffer) const { std::memcpy(buffer, bytes_.data(), Bytes); }

std::string MirelTitles::Catalog() const { return GetText(bytes_.data(), TextBytes); }

std::string MirelTitles::Isrc(int track) const
{
    // Slot 0 holds the catalogue number, so track 0 must be refused; track 3 occupies bytes 48 to
    // 63.
    if (track < 1 || track > MIREL_MAX_TRACKS)
        return {};
    return GetText(bytes_.data() + TextBytes * track, TextBytes);
}

bool MirelTitles::SetCatalog(const std::string& text) { return SetText(0, text); }

bool MirelTitles::SetIsrc(int track, const std::string& text)
{
    if (track < 1 || track > MIREL_MAX_TRACKS)
        return false;
    return SetText(TextBytes * track, text);
}

bool MirelTitles::SetText(std::size_t at, const std::string& text)
{
    if (text.size() > TextBytes)
        return false;
    PutText(bytes_.data() + at, TextBytes, text);
    return true;
}
