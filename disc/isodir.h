#pragma once
// Readers of an ISO 9660 file system on a disc: the records of one directory extent,
// the path table, one file of the last session, and the size of a folder's tree.
// Every length and offset taken from the disc is checked against its buffer; a
// damaged directory is refused rather than read past.
#include "disc/discdrive.h"
#include "rvl/rvstr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : int {
    ISO_BLOCK = 2048,
    ISO_RECORD_FIXED = 33,     // bytes before the name
    ISO_RECORD_COPY = 34 + 256,  // fixed part and the longest name
    ISO_MAX_EXTENT_BLOCKS = 256,
    ISO_MAX_DEPTH = 64,         // folders below the root a walk follows
};

// Little-endian fields of a directory record.
std::uint32_t IsoRecordExtent(const std::uint8_t* record);
std::uint32_t IsoRecordSize(const std::uint8_t* record);
bool IsoRecordIsFolder(const std::uint8_t* record);
// "." (one byte 0) and ".." (one byte 1).
bool IsoRecordIsSelfOrParent(const std::uint8_t* record);

// A supplementary volume descriptor whose escape sequence names UCS-2 level 1, 2 or 3:
// a Joliet tree, whoever wrote it.
bool IsJolietDescriptor(const std::uint8_t* descriptor);
// The first Joliet descriptor among count 2048-byte blocks that begin with the primary
// one, looked for up to the set's terminator; null when there is none.
const std::uint8_t* FindJolietDescriptor(const std::uint8_t* blocks, int count);
// The 16 UCS-2 characters of a Joliet descriptor's volume identifier in the code page.
std::string JolietVolumeName(const std::uint8_t* descriptor);

// Copies the fixed part and the name (no system use area); buffer of ISO_RECORD_COPY bytes.
std::uint8_t* CopyDirRecord(std::uint8_t* buffer, const std::uint8_t* record);

class CDDIRS;

// The record's name as text, without the ";1" version; buffer of at least 260 bytes.
char* DecodeRecordName(const std::uint8_t* record, char* buffer, CDDIRS* list);

class CDDIRS {
public:
    explicit CDDIRS(std::uint8_t nameKind = 0);
    ~CDDIRS();
    CDDIRS(const CDDIRS&) = delete;
    CDDIRS& operator=(const CDDIRS&) = delete;

    void SetNameKind(std::uint8_t kind) { NameKind = kind; }
    void Clear();
    bool ReadExtent(DiscDrive* drive, std::uint32_t block, std::uint32_t bytes);
    bool ReadDirectory(DiscDrive* drive, const std::uint8_t* record);
    bool Parse(const std::uint8_t* data, int bytes);
    bool Add(const std::uint8_t* record);
    bool Remove(int index);
    const std::uint8_t* Next(int index = -1, char* name = nullptr);
    const std::uint8_t* Find(const char* name, std::uint8_t* copy = nullptr);
    int ParsePosition() const { return position_; }
    int Count() const { return static_cast<int>(records_.size()); }
    const std::uint8_t* Record(int i) const;
    const char* Name(int i) const { return names_.Item(i); }
    // True when the last parse stopped at a record that does not fit its extent.
    bool Damaged() const { return damaged_; }

    std::uint8_t NameKind = 0;

private:
    int cursor_ = 0;
    const std::uint8_t* data_ = nullptr;
    int size_ = 0;
    int position_ = 0;
    std::vector<std::uint8_t> own_;
    std::vector<const std::uint8_t*> records_;
    std::vector<std::unique_ptr<std::uint8_t[]>> copies_;   // parallel to records_, null when in data_
    int capacity_ = 0;
    RVStrs names_;
    bool damaged_ = false;
};

class CDPATHS {
public:
    explicit CDPATHS(std::uint8_t nameKind = 0) : NameKind(nameKind) {}
    ~CDPATHS() = default;

    void Clear();
    bool Attach(const std::uint8_t* table, int bytes);
    // The record with the cursor's ordinal; null past the end or at a damaged record.
    const std::uint8_t* Next(int index = -1);

    std::uint8_t NameKind = 0;

private:
    std::vector<std::uint8_t> owned_;
    const std::uint8_t* table_ = nullptr;
    int size_ = 0;
    int position_ = 0;
    int cursor_ = 0;
};

class CDFILE {
public:
    CDFILE() = default;
    ~CDFILE() = default;

    bool Open(DiscDrive* drive, const char* path);
    int Read(void* buffer, int bytes);
    std::uint32_t Size() const;

private:
    DiscDrive* drive_ = nullptr;
    char path_[512] = {};
    std::uint8_t record_[ISO_RECORD_COPY] = {};
    std::int32_t sessionStart_ = 0;
    std::int32_t block_ = 0;
    std::uint8_t buffer_[ISO_BLOCK] = {};
    std::int32_t valid_ = 0;
    std::int32_t position_ = 0;
    std::uint8_t end_ = 0;
    std::uint32_t delivered_ = 0;
    bool open_ = false;
};

// Sum of the data lengths of the files below a folder (a file: its own length).
// A folder met again on the way down, or deeper than ISO_MAX_DEPTH, is not entered;
// *damaged (when given) says whether that or a refused extent happened.
std::uint64_t DirectoryTreeSize(DiscDrive* drive, const std::uint8_t* record, bool* damaged = nullptr);
