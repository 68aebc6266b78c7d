#pragma once
// Entries of the image formatter: one per folder and file of the image, with a
// folder's directory records; and the volume descriptor templates the callers fill.
#include "rvl/rvlist.h"

#include <cstdint>
#include <ctime>
#include <memory>

class DITEM;
namespace platform { struct FindData; }

class CDITEM {
public:
    explicit CDITEM(std::uint8_t nameKind = 0);
    CDITEM(const CDITEM& other) : CDITEM() { Assign(other); }
    ~CDITEM() = default;
    CDITEM& operator=(const CDITEM& other) { return Assign(other); }

    void Clear();
    CDITEM& Assign(const CDITEM& other);
    // zone: the callers' zone value (bias in minutes / 15, positive west).
    void SetDate(const std::tm& local, int zone);
    void SetDateFromRecord(const std::uint8_t* record);
    void SetDateFromFile(const platform::FindData& entry, int zone);
    // False when the records do not parse as a directory.
    bool ConvertToJoliet();
    bool StripVersions();
    int Depth() const;
    // The part of the source path after the root: the entry's path within the image.
    const char* ImagePath() const;
    void SetRecords(const std::uint8_t* records, int size);

    std::int32_t Index = 0;
    std::uint8_t NameKind = 0;
    DITEM* SourceItem = nullptr;
    char SourcePath[260] = {};
    std::int32_t RootLength = 0;
    char Name[260] = {};
    std::int32_t Parent = 0;
    std::unique_ptr<std::uint8_t[]> Records;
    std::int32_t EarlierExtent = 0;
    std::int32_t RecordsSize = 0;
    std::int32_t Extent = 0;
    std::int32_t Size = 0;
    std::int32_t EntryFlags = 0;
    std::int32_t FileFlags = 0;
    std::uint8_t Date[6] = {};
    std::uint8_t TimeZone = 0;
};

class CDITEMS : public RVList<CDITEM> {
public:
    explicit CDITEMS(std::uint8_t nameKind = 0) : NameKind(nameKind) {}
    ~CDITEMS() { Clear(); }

    void Clear() { RVList<CDITEM>::Clear(0); }
    CDITEM* AddItem();
    CDITEM* AddItemCopy(const CDITEM& item);
    int Renumber();
    CDITEM* FindParent(const CDITEM& item) const;
    void SortByDepth();
    void LinkParents();

    std::uint8_t NameKind = 0;
};

// Fills a zeroed 2048-byte primary (or, for kind 19, Joliet supplementary)
// descriptor template with the volume name, sizes and dates.
bool BuildVolumeDescriptor(std::uint8_t* buffer, int fileSystem, const char* volumeName, int zone);
