/*
 * Holds the sources of a data project: DITEM describes one file or folder, DITEMS keeps them in
 * order with default exclusions, and ALTNAMES maps source paths to other names. An item is filled
 * by SetPath and brought up to date by Refresh. ALTNAME points back to a DITEM without owning it.
 * The validity tests read the shared CurrentFileSystem, so their answers change with it.
 */
#pragma once
// Data items of a data project, renamed sources, and the name rules of each file
// system a data disc can carry.
#include "disc/itemicon.h"
#include "rvl/rvlist.h"
#include "rvl/rvstr.h"

#include <atomic>
#include <cstdint>

// The data project's file-system kind (1, 2, 19 or 20), which the validity tests read.
inline std::atomic<std::uint8_t> CurrentFileSystem{19};

bool IsIsoNameChar(unsigned char c);
bool IsDosNameChar(unsigned char c);
bool IsDosName(const char* name);
bool IsIsoFileName(const char* name);
bool IsIsoDirectoryName(const char* name);
bool IsJolietName(const char* name);
bool IsRomeoName(const char* name);
bool IsValidFileName(const char* name);
bool IsValidDirectoryName(const char* name);
const char* FileSystemName(int kind);
std::uint8_t FileSystemFromName(const char* text);

// These are bits that can be combined, so test them with a mask and not by equality.
enum : std::uint32_t {
    DITEM_FILE = 0x1,
    DITEM_FOLDER = 0x2,
    DITEM_REPLACE = 0x40,
    DITEM_CHECKED = 0x1000,
};

class DITEM {
public:
    DITEM();
    // Starts from an empty item, then copies through Assign like the assignment operator.
    DITEM(const DITEM& other) : DITEM() { Assign(other); }
    ~DITEM();
    DITEM& operator=(const DITEM& other) { return Assign(other); }

    void Init();
    void Reset();
    void SetPath(const char* path);
    bool Refresh();
    bool IsFile();
    bool IsFolder();
    // entryName and entryAttributes describe one listing entry of folder.
    bool IsExcluded(const char* folder, const char* entryName, std::uint32_t entryAttributes) const;
    void ScanFolder(const char* folder);
    DITEM& Assign(const DITEM& other);

    std::int32_t Index = 0;
    std::int32_t UserWord = 0;
    DiscIcon Icon;   // the shell's icon of the source; empty when none
    char SourcePath[260] = {};
    char DiscName[260] = {};
    char ShortName[16] = {};
    // 0 means the kind is not known yet, which makes IsFile and IsFolder ask the disk.
    std::uint32_t Flags = 0;
    std::int32_t NameOffset = 0;
    std::uint64_t Bytes = 0;
    // Counted in blocks of 2048 bytes.
    std::int32_t Blocks = 0;
    std::int32_t Folders = 0;
    std::int32_t Files = 0;
    // Year, month, day, hour, minute, second; year 0 means no date.
    std::int16_t Date[6] = {};
    RVStrs ExcludedPaths;
    // Stored without the dot, as IsExcluded compares the text after it.
    RVStrs ExcludedExtensions;
    std::uint8_t ExcludeHidden = 0;

private:
    void ScanFolderAt(const char* folder, int depth);
};

class DITEMS : public RVList<DITEM> {
public:
    DITEMS() = default;
    ~DITEMS() { Clear(); }

    void Clear() { RVList<DITEM>::Clear(0); }
    DITEM* AddItem();
    DITEM* AddItemCopy(const DITEM& item);
    DITEM* AddPath(const char* path);
    DITEM* InsertItem(int index);
    bool DeleteItem(int index);
    bool SwapItems(int a, int b);
    int Renumber();
    void RefreshAll();
    std::int64_t TotalBlocks() const;
    void SortByName();
    void SortBySize();
    void SortByDate();
    void SetExcludedPaths(const RVStrs& paths);
    void GetExcludedPaths(RVStrs& out) const;
    void SetExcludedExtensions(const RVStrs& texts);
    void GetExcludedExtensions(RVStrs& out) const;
    void SetExcludeHidden(bool on);
    bool GetExcludeHidden() const;

    // AddItem copies these defaults into each item it creates.
    RVStrs DefaultExtensions;
    std::uint8_t DefaultExcludeHidden = 0;

private:
    template <class Less>
    void BubbleSort(Less less);
};

class ALTNAME {
public:
    bool IsFile() const;

    std::int32_t Index = 0;
    // Not owned: call ALTNAMES::RemoveItem before the item is destroyed, or IsFile would follow a
    // dangling pointer.
    DITEM* Item = nullptr;
    // 0 means not measured yet; Find fills it in.
    std::int32_t SourceLength = 0;
    char SourcePath[260] = {};
    char AltName[260] = {};
};

class ALTNAMES : public RVList<ALTNAME> {
public:
    void Clear()
    {
        RVList<ALTNAME>::Clear(0);
        cursor_ = 0;
    }
    ALTNAME* Set(DITEM* item, const char* sourcePath, const char* altName);
    ALTNAME* SetFromItem(DITEM* item);
    ALTNAME* Find(const char* path);
    bool Delete(int index);
    void RemoveItem(const DITEM* item);
    void Renumber();

private:
    // Where the next Find starts; it may be out of range after deletions, so Find checks it first.
    int cursor_ = 0;
};
