#pragma once
// RVQuarns: the list of virtual discs a program knows (the manager's rack, the members
// of a magazine), kept in the registry as the disc list, with a copy for the media
// information service; and the magazine file, an INI file that names several discs.
#include "virtual/Vdcls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RVQuarns {
public:
    enum : int { MaxEntries = 256 };

    RVQuarns() = default;
    ~RVQuarns();
    RVQuarns(const RVQuarns&) = delete;
    RVQuarns& operator=(const RVQuarns&) = delete;

    // A new empty record at the end; null when the list is full.
    RVQuarn* AddNew();
    RVQuarn* AddCopy(const RVQuarn& record);
    // The entry at the path (its removal mark cleared), or a new entry loaded from it;
    // null when it cannot be loaded. An owner given becomes the entry's owner (an empty
    // one is this computer, stored by its name).
    RVQuarn* Add(const std::string& path, const char* owner = nullptr);
    // Delay 0 deletes the record; a delay above 0 marks it for removal at the next
    // refresh.
    bool Remove(int index, int delay = 0);
    bool Remove(RVQuarn* record, int delay = 0);
    // Deletes the disc's files; on success the entry goes, on failure the list keeps
    // the disc's error.
    bool DeleteDisc(int index, bool clearReadOnly);
    bool DeleteDisc(RVQuarn* record, bool clearReadOnly);
    bool Refresh(bool force);
    void SortByName();
    bool Swap(int i, int j);
    bool Move(int from, int to);
    bool Move(RVQuarn* from, RVQuarn* to);
    void Clear();

    // Entries not marked for removal.
    int GetCount() const;
    // Every entry, marked ones included.
    int Count() const { return static_cast<int>(entries_.size()); }
    RVQuarn* Get(int index) const;
    int IndexOf(RVQuarn* record);
    RVQuarn* Find(const RVQuarn& record) const;
    // An empty owner text means this computer, null any owner; an entry stored with an
    // empty owner is this computer's.
    RVQuarn* FindByPath(const std::string& text, const char* owner = nullptr) const;
    void Assign(const RVQuarns& other);

    bool LoadFromRegistry(const std::string& keyPath);
    bool SaveToRegistry(const std::string& keyPath);

    std::int32_t RemovalClock = 0;
    std::uint32_t LastError = 0;
    std::string LastErrorFile;

private:
    RVQuarn* Search(const std::string& text, const char* owner, bool withMarked) const;
    void SaveMachineCopy(const std::string& keyPath);

    std::vector<std::unique_ptr<RVQuarn>> entries_;
};

// The extension of magazine files (compared ignoring case).
inline constexpr const char* MAGAZINE_EXTENSION = "QMG";
inline constexpr const char* MAGAZINE_KEY = "KAVRIN Virtual disc magazine.";
inline constexpr int MAGAZINE_DEFAULT_VERSION = 28;

// The path has the magazine extension and its "Common" section the magazine key.
bool IsMagazineFile(const std::string& path);

// The disc list's name of a disc kind ("AudioCd", "DataCd", ..., "Unknown").
const char* CdTypeName(std::int32_t kind);
