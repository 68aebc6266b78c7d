#pragma once
// The catalogue of a media information folder: a folder (normally shared) that the
// computers of a network use together to publish virtual discs to each other. It
// holds the catalogue file, one section per published disc, and a lock folder that
// serialises writers across computers.
//
// Where this build differs from the catalogue's first form, on purpose:
//   - a disc's password is kept as a salted hash of owner, name and password, never
//     in a reversible encoding; a user presents a password and it is checked;
//   - a lock that another computer removed as stale is noticed before anything is
//     written under it, and taken again;
//   - the use of a disc by a computer that has not renewed it for a day expires,
//     whichever computer it was, so computers that vanished stop counting.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class RVMediaInfo;
class RVQuarn;

// The file names shared by every computer.
inline constexpr const char* MEDIAINFO_CATALOGUE = "MEDIAINF.INI";
inline constexpr const char* MEDIAINFO_LOCK = "MEDIAINF.LCK";

// The catalogue's last-error codes.
enum : int {
    MEDIAINFO_NO_COUNT = 0x8000,
    MEDIAINFO_NO_FOLDER = 0x8002,
    MEDIAINFO_NO_CATALOGUE = 0x8003,
    MEDIAINFO_LOCK_TIMEOUT = 0x8004,
    MEDIAINFO_NO_NETWORK_FORM = 0x8006,
    MEDIAINFO_NOT_A_FOLDER = 0x8007,
    MEDIAINFO_LISTED = 0x8009,
    MEDIAINFO_LIMIT = 0x800D,
    MEDIAINFO_IN_USE = 0x800E,
    MEDIAINFO_NOT_PUBLISHED = 0x8010,
    MEDIAINFO_NOT_PERMITTED = 0x8011,
};

// One published disc.
class RVMediaItem {
public:
    enum : std::int32_t { NoAccessLimit = 0x7fffffff };

    RVMediaItem() = default;
    ~RVMediaItem();
    RVMediaItem(const RVMediaItem&) = delete;
    RVMediaItem& operator=(const RVMediaItem&) = delete;
    // Takes a disc: name, owner (this computer when empty), folder in network form,
    // kind, sizes, stamp, access limit and password.
    RVMediaItem& operator=(RVQuarn& disc);

    std::string Id;       // "name@owner"
    std::string Folder;   // network form when it has one
    std::string Owner;
    std::string Name;
    int Version = 0;
    double TotalBytes = 0;
    double RealBytes = 0;
    std::string Type;
    std::time_t Stamp = 0;
    std::time_t DeadTime = 0;
    std::int32_t AccessLimit = NoAccessLimit;
    std::int32_t AccessCount = 0;
    std::vector<std::string> Computers;   // "NAME|time" of each user's stamp

    // Stores the password as a salted hash (empty: no password).
    void SetPassword(const std::string& password);
    bool HasPassword() const { return !passwordHash_.empty(); }
    // Whether a presented password opens the disc; any password opens one without.
    bool CheckPassword(const std::string& password) const;

    bool IsOwnItem() const;
    bool IsWithdrawn() const { return withdrawMark_ > 0; }
    bool InUse() const { return inUse_; }
    RVMediaInfo* Catalogue() const { return catalogue_; }
    bool Acquire();
    bool Release();

private:
    friend class RVMediaInfo;
    void ReadSection(const std::string& file, const std::string& section);
    void WriteSection(const std::string& file) const;
    void BuildId();

    std::string passwordHash_;
    int withdrawMark_ = 0;
    bool inUse_ = false;
    RVMediaInfo* catalogue_ = nullptr;
};

class RVMediaInfo {
public:
    enum : int { LockSeconds = 3, StaleLockSeconds = 30, StampSeconds = 86400 };

    // The first catalogue of a process is the one the server answers from.
    RVMediaInfo();
    explicit RVMediaInfo(const std::string& path);
    ~RVMediaInfo();
    RVMediaInfo(const RVMediaInfo&) = delete;
    RVMediaInfo& operator=(const RVMediaInfo&) = delete;

    // Sets the folder: a media information folder, in its network form. With the
    // remote lookup allowed, a path on another computer that is none is asked for its
    // folder; ReportedBy then names the computer whose answer chose it, so that the
    // user can be shown where it points.
    bool SetPath(const std::string& path, bool allowRemoteLookup = false);
    const std::string& GetPath() const { return folder_; }
    const std::string& ReportedBy() const { return reportedBy_; }
    bool IsOwnFolder() const;
    void Clear();

    bool Lock(bool take, int seconds = LockSeconds);
    bool Load(const std::string& path = {});
    bool Save(const std::string& path = {});

    // A new entry for the disc, saved at once; null when listed (0x8009) or not saved.
    RVMediaItem* AddDisc(RVQuarn& disc);
    RVMediaItem* AddItem(std::unique_ptr<RVMediaItem> item);
    RVMediaItem* FindById(const std::string& id);
    // An empty owner text means this computer, null any owner.
    RVMediaItem* FindByPath(const std::string& path, const char* owner);
    int Count() const { return static_cast<int>(items_.size()); }
    RVMediaItem* GetItem(int index) const;

    bool AcquireItem(RVMediaItem* item);
    bool ReleaseItem(RVMediaItem* item);
    // Takes the entry off the catalogue; refused (0x800E) while a computer uses it.
    bool Withdraw(int index);

    int LastError() const { return lastError_; }
    const std::string& Name() const { return name_; }
    const std::string& Owner() const { return owner_; }

private:
    bool Fail(int code);
    bool Ready(const std::string& path);
    std::string CatalogueFile() const;
    std::string LockFolder() const;
    bool LockHeld() const;
    void ExpireStamps(const std::string& section);
    bool SaveLocked();

    std::vector<std::unique_ptr<RVMediaItem>> items_;
    std::string folder_;
    std::string reportedBy_;
    std::string name_ = "Media information";
    std::string owner_;
    std::string comment_;
    std::time_t lockTime_ = 0;
    int lockCount_ = 0;
    int lastError_ = 0;
    bool loaded_ = false;
};

// The catalogue the process's server answers from; null without one.
RVMediaInfo* TheMediaInfo();

// An existing folder holding the catalogue file (a path naming a file counts by its
// folder).
bool IsMediaInfoFolder(const std::string& path);
