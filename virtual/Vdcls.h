#pragma once
// RVQuarn: one virtual disc as the programs see it, the header of its folder together
// with where the folder lives, what the disc costs on disk and the last error met.
// A disc this computer reaches as a file has a host folder, as in the disc folder
// format code; a disc on another computer keeps its network form ("\\SRV\SHARE\dir",
// or a path on a network drive) and is reached through it at each access. The
// alternate path is the other form, Windows-form, empty when there is none.
#include "disc/disckind.h"
#include "disc/itemicon.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_header.h"
#include "virtual/format/optional_blocks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RVQuarns;

class RVQuarn : public MirelHeader {
public:
    enum : int { PasswordSize = 12, ShareNameSize = 16, NoAccessLimit = 0x7fffffff };

    RVQuarn();
    explicit RVQuarn(const std::string& path);
    RVQuarn(const RVQuarn&) = delete;
    // Copies the disc and where it lives, not its share, dead time or access count.
    RVQuarn& operator=(const RVQuarn& other);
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
    // Reads count user blocks of one track stored in the header file into a buffer of
    // size bytes; refused when the blocks, at their track's block size, do not fit it.
    bool ReadBlocks(std::int64_t address, int count, std::uint8_t* buffer, std::size_t size);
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
    // The byte counts as last computed (or as saved, for a disc that cannot be reached).
    std::int64_t TotalBytes() const { return totalBytes_; }
    std::int64_t RealBytes() const { return realBytes_; }
    std::uint32_t SplitExponent() const { return splitExponent_; }
    std::int32_t SplitMask() const { return splitMask_; }

    // --- Network and local forms, questions about place -------------------------
    const std::string& AlternatePath() const { return alternatePath_; }
    // The folder or the alternate path is a network path.
    bool IsRemote() const;
    // The folder lives on another computer and is reached through the network.
    bool IsNetworkFolder() const;
    bool IsSameDisc(const RVQuarn& other) const;
    bool IsAt(const std::string& path) const;
    // The forms of a path that IsAt compares, worked out once for a search of many discs.
    struct Place {
        std::string Given, Folder, Local, Network;
    };
    static Place PlaceOf(const std::string& path);
    bool IsAt(const Place& place) const;
    // The header file is held by another program (an open without sharing would fail).
    bool IsInUse() const;
    bool SetNetworkPaths();
    bool SetLocalPaths();
    // The disc folder's files matching the pattern and, for a disc of files or an
    // image file, those of its DISCDATA folder, else its track files.
    std::vector<std::string> ListFiles(const std::string& pattern = "*.*") const;
    // The folder that holds the disc's data for publishing; empty when none exists.
    std::string GetDataFolder() const;
    // The disc's icon: its own icon file (File), else a built-in icon (Resource, 75 an
    // audio disc, 76 another disc); false when it has neither.
    bool LoadIcon();
    const DiscIcon& Icon() const { return icon_; }

    // --- Publishing and protection --------------------------------------------
    // Only a salted hash of the password is stored; the password itself is known only
    // in the session that set it (empty otherwise) and is never logged. At most 11
    // characters are kept.
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& password);
    const std::string& PasswordHash() const { return passwordHash_; }
    // A stored hash; anything else (an older stored password in the clear) is taken as
    // the password itself and hashed.
    void SetStoredPassword(const std::string& stored);
    bool HasPassword() const { return !passwordHash_.empty(); }
    // Whether typed opens the disc: always true without a password.
    bool CheckPassword(const std::string& typed) const;
    std::int32_t AccessLimit() const { return accessLimit_; }
    void SetAccessLimit(std::int32_t limit) { accessLimit_ = limit; }
    std::int32_t AccessCount() const { return accessCount_; }
    void SetAccessCount(std::int32_t count) { accessCount_ = count; }
    const std::string& ShareName() const { return shareName_; }
    void SetShareName(const std::string& name) { shareName_ = name.substr(0, ShareNameSize - 1); }
    std::vector<std::string>& MediaInfo() { return mediaInfo_; }
    const std::vector<std::string>& MediaInfo() const { return mediaInfo_; }

    // --- List membership and magazines -----------------------------------------
    std::int32_t RemovalCountdown() const { return removalCountdown_; }
    bool IsMarkedForRemoval() const { return removalCountdown_ > 0; }
    RVQuarns* OwningList() const { return owningList_; }
    bool IsMagazine() const { return members_ != nullptr; }
    // The member discs of a magazine; null for a plain disc.
    RVQuarns* Members() const { return members_.get(); }
    bool LoadMagazine(const std::string& path);

private:
    friend class RVQuarns;
    friend class RVQuarnd;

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

    // Where the folder is reached as a host folder (empty while the network cannot
    // reach it), and the pieces the disc list and the network media code keep.
    bool ReachHost();
    std::int64_t SumOfMembers(bool real) const;
    bool RewriteAltPaths(bool network);
    std::string hostFolder_;
    std::string alternatePath_;
    std::string password_;
    std::string passwordHash_;
    std::string shareName_;
    std::vector<std::string> mediaInfo_;
    std::vector<std::string> spareList_;
    std::int32_t accessCount_ = 0;
    std::int32_t removalCountdown_ = 0;
    RVQuarns* owningList_ = nullptr;
    DiscIcon icon_;
    std::unique_ptr<RVQuarns> members_;
};

// Kind of a file by its extension, ignoring case: ISO, IMG, CIF 3; MP1, M1V 4; MP2, MPV2,
// M2V 5; MP3 7; WMA 8; WAV 2; anything else 1.
int GetFileKind(const std::string& fileName);
