#pragma once
// RVQuarn: one virtual disc as the programs see it, the header of its folder together
// with where the folder lives, what the disc costs on disk and the last error met.
// Paths are host paths, as in the disc folder format code.
#include "disc/disckind.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_header.h"
#include "virtual/format/optional_blocks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RVQuarn : public MirelHeader {
public:
    RVQuarn();
    explicit RVQuarn(const std::string& path);
    RVQuarn(const RVQuarn&) = delete;
    RVQuarn& operator=(const RVQuarn&) = delete;
    ~RVQuarn();

    void Clear();
    void Reset() { Clear(); }

    // Sets the folder (a path naming a file is cut to its folder) and the header path;
    // an empty path keeps the folder. True when the header file exists.
    bool SetFolder(const std::string& path = {});
    bool Load(const std::string& path);
    // Re-reads the header and the track files; unless forced, nothing is read while the
    // header file's time stamp is unchanged.
    bool Refresh(bool force);
    bool Validate();
    bool IsAvailable();

    // Reads bytes of the header file; true when all count bytes were read.
    bool ReadFile(std::int64_t offset, void* buffer, std::size_t count);
    // Reads count user blocks of one track stored in the header file.
    bool ReadBlocks(std::int64_t address, int count, std::uint8_t* buffer);
    // The track entry that holds a block address, or null.
    const MirelTrack* GetTrack(std::int64_t address) const;

    // Makes parent/name holding a blank disc of capacity blocks (0: the blank size).
    bool Create(const std::string& parent, const std::string& name, std::int32_t capacity);
    bool Rename(const std::string& newName);
    // Deletes the disc's own files and its folder; true when the folder is gone.
    bool DeleteFiles(bool clearReadOnly);
    void SetName(const std::string& name = {});
    void SetOwner(const std::string& computer);
    bool OpenDisc();
    bool OpenSession();

    // Stores a given kind; otherwise works the kind out once from the tracks and the
    // first blocks of the disc.
    std::int32_t GetCdType(std::int32_t kind = 0);
    std::int64_t GetTotalBytes(std::uint8_t mask);
    std::int64_t GetRealBytes(std::uint8_t mask);
    bool IsWritable() const;
    bool HasReadOnlyFiles();
    bool CheckFolder();
    bool IsDiscFile(const std::string& name) const;
    bool IsLocal() const;
    bool IsImageFile() const;
    bool HasFileTracks() const;
    int GetFileKind() const;
    // The path when it names an existing file, else the same name tried in the disc's
    // DISCDATA folder, the disc folder and its parent; empty when none exists.
    std::string ResolveFile(const std::string& path) const;

    const std::string& Folder() const { return folder_; }
    const std::string& HeaderPath() const { return headerPath_; }
    const std::string& Owner() const { return owner_; }
    const std::string& Id() const { return id_; }
    const std::vector<std::string>& TrackFiles() const { return trackFiles_; }
    std::uint32_t LastError() const { return lastError_; }
    const std::string& LastErrorFile() const { return lastErrorFile_; }
    std::int64_t DeadTime() const { return deadTime_; }
    std::int64_t Stamp() const { return stamp_; }
    std::uint32_t SplitExponent() const { return splitExponent_; }
    std::int32_t SplitMask() const { return splitMask_; }

private:
    bool Fail(std::uint32_t code, const std::string& file);
    void MarkDead();
    bool WriteHeader();
    bool DeleteOwnFile(const std::string& path, bool clearReadOnly);
    std::int64_t FileSize(const std::string& path) const;

    std::unique_ptr<AccessTable> accessTable_;
    std::uint32_t splitExponent_ = 0;
    std::int32_t splitMask_ = 0;
    bool writable_ = false;
    std::vector<std::string> trackFiles_;
    std::string folder_;
    std::string headerPath_;
    std::string owner_;
    std::string id_;
    std::int64_t deadTime_ = 0;
    std::int64_t stamp_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t realBytes_ = 0;
    std::uint32_t lastError_ = 0;
    std::string lastErrorFile_;
    std::int32_t accessLimit_ = 0x7fffffff;
    std::int32_t cdType_ = 0;
};

// Kind of a file by its extension, ignoring case: ISO, IMG, CIF 3; MP1, M1V 4; MP2, MPV2,
// M2V 5; MP3 7; WMA 8; WAV 2; anything else 1.
int GetFileKind(const std::string& fileName);
