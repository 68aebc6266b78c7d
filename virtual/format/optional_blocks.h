#pragma once
// The blocks that may follow the header: the compressed-block table, the CD-TEXT
// block and the media catalogue and ISRC block (the error map is VDErrMap).
#include "virtual/format/mirel_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Compressed-block table: entry n is the header-file offset of block n's compressed
// record. Only the low 30 bits are the offset.
class AccessTable {
public:
    static constexpr std::uint32_t Entries = ACCESS_TABLE_ENTRIES;
    static constexpr std::uint32_t Bytes = ACCESS_TABLE_BYTES;

    AccessTable() : entries_(Entries, 0) {}
    // Reads the table from Bytes bytes; false for a shorter buffer.
    bool Read(const std::uint8_t* buffer, std::size_t size);
    void Write(std::uint8_t* buffer) const;   // Bytes bytes
    // The record offset of a block address; false for an address outside the table.
    bool Get(std::int64_t address, std::uint32_t& offset) const;
    // Sets the record offset of a block; false outside the table or for an offset that
    // does not fit the 30 bits.
    bool Set(std::int64_t address, std::uint32_t offset);

private:
    std::vector<std::uint32_t> entries_;
};

// The CD-TEXT packs of a disc, zero-filled to 0x4000 bytes.
class CdTextBlock {
public:
    static constexpr std::uint32_t Bytes = CDTEXT_BLOCK_BYTES;
    CdTextBlock() : bytes_(Bytes, 0) {}
    // Takes packs of at most Bytes bytes; false (block unchanged) for more.
    bool Assign(const std::uint8_t* packs, std::size_t size);
    const std::vector<std::uint8_t>& Data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Media catalogue number (bytes 0 to 15) and the ISRC of track n (bytes 16n to 16n+15).
class MirelTitles {
public:
    static constexpr std::uint32_t Bytes = TITLES_BYTES;
    static constexpr std::size_t TextBytes = 16;

    MirelTitles() : bytes_(Bytes, 0) {}
    bool Read(const std::uint8_t* buffer, std::size_t size);   // false when short
    void Write(std::uint8_t* buffer) const;                     // Bytes bytes
    std::string Catalog() const;
    // ISRC of track 1 to 99; empty for other numbers.
    std::string Isrc(int track) const;
    // Texts of at most 16 bytes; false for a longer text or a track outside 1 to 99.
    bool SetCatalog(const std::string& text);
    bool SetIsrc(int track, const std::string& text);

private:
    bool SetText(std::size_t at, const std::string& text);
    std::vector<std::uint8_t> bytes_;
};
