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
#include "disc/itemicon.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RVMediaInfo;
class RVQuarn;

// The file names shared by every computer. Each entry also has an icon file, its id
// followed by MEDIAINFO_ICON.
inline constexpr const char* MEDIAINFO_CATALOGUE = "MEDIAINF.INI";
inline constexpr const char* MEDIAINFO_LOCK = "MEDIAINF.LCK";
inline constexpr const char* MEDIAINFO_ICON = ".ICO";
// The type text of an entry that links another media information folder.
inline constexpr const char* MEDIAINFO_LINK_TYPE = "MediaInformation";
// The built-in icon of a linked folder.
inline constexpr int MEDIAINFO_LINK_ICON = 1175;

// The catalogue's last-error codes.
enum : int {
    MEDIAINFO_NO_COUNT = 0x8000,
    MEDIAINFO_NO_FOLDER = 0x8002,
    MEDIAINFO_NO_CATALOGUE = 0x8003,
    MEDIAINFO_LOCK_TIMEOUT = 0x8004,
    MEDIAINFO_ITEM_NO_NETWORK_FORM = 0x8005,
    MEDIAINFO_NO_NETWORK_FORM = 0x8006,
    MEDIAINFO_NOT_A_FOLDER = 0x8007,
    MEDIAINFO_PUBLISHED = 0x8008,
    MEDIAINFO_LISTED = 0x8009,
    MEDIAINFO_NO_PASSWORD = 0x800C,
    MEDIAINFO_LIMIT = 0x800D,
    MEDIAINFO_IN_USE = 0x800E,
    MEDIAINFO_NOT_PUBLISHED = 0x8010,
    MEDIAINFO_NOT_PERMITTED = 0x8011,
};

// One published disc, or a link to another media information folder.
class RVMediaItem {
public:
    enum : std::int32_t { NoAccessLimit = 0x7fffffff };

    RVMediaItem() = default;
    ~RVMediaItem();
    RVMediaItem(const RVMediaItem&) = delete;
    RVMediaItem& operator=(const RVMediaItem&) = delete;
    // Takes a disc: name, owner (this computer when empty), folder in network form,
    // kind, sizes, stamp, icon, access limit and password.
    RVMediaItem& operator=(RVQuarn& disc);

    std::string Id;             // "name@owner"
    std::string Folder;         // network form when it has one
    std::string AlternatePath;  // the folder's local form on this computer, if any
    std::string HeaderPath;     // the disc's header file, or a linked folder's catalogue
    std::string Owner;
    std::string Name;
    int Version = 0;
    double TotalBytes = 0;
    double RealBytes = 0;
    std::string Type;
    std::time_t Stamp = 0;
    std::time_t DeadTime = 0;   // since when the folder cannot be reached; 0 reachable
    std::int32_t AccessLimit = NoAccessLimit;
    std::int32_t AccessCount = 0;
    std::vector<std::string> Computers;   // "NAME|time" of each user's stamp
    DiscIcon Icon;
    int LastError = 0;

    // Stores the password as a salted hash (empty: no password).
    void SetPassword(const std::string& password);
    bool HasPassword() const { return !passwordHash_.empty(); }
    // Whether a presented password opens the disc; any password opens one without.
    bool CheckPassword(const std::string& password) const;

    // Fills the entry from a virtual disc folder or a media information folder.
    bool Identify(const std::string& path);
    // Folder = the path's network form (cut to its folder), alternate = its local form.
    bool SetNetworkFolder(const std::string& path);
    bool Validate();
    // Brings the entry up to date with its folder; false for a disc that cannot be
    // read (or is dead).
    bool Check(bool force);
    bool IsReachable() const;

    bool IsDisc() const;
    bool IsMediaInfoLink() const;
    bool IsOwnItem() const;
    bool IsWithdrawn() const { return withdrawMark_ > 0; }
    int WithdrawMark() const { return withdrawMark_; }
    bool InUse() const { return inUse_; }
    RVMediaInfo* Catalogue() const { return catalogue_; }
    bool Acquire();
    bool Release();
    bool Restore();

private:
    friend class RVMediaInfo;
    void ReadSection(const std::string& file, const std::string& section);
    void WriteSection(const std::string& file) const;
    void BuildId();
    void SetHeaderPath(const std::string& folder);

    std::string passwordHash_;
    int withdrawMark_ = 0;
    bool inUse_ = false;
    RVMediaInfo* catalogue_ = nullptr;
};

class RVMediaInfo {
public:
    enum : int {
        LockSeconds = 3,
        StaleLockSeconds = 30,
        StampSeconds = 86400,
        BudgetSeconds = 20,               // a load or save leaves the rest for the next call
        RefreshSeconds = 30,
        UnreachableSeconds = 600,         // the unreachable list is forgotten after this
        DeadDropSeconds = 7 * 86400,      // entries dead longer vanish from other folders
    };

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
    // Reloads when forced or when the last load is older than RefreshSeconds, then
    // checks the entries (unless forced, until the first check fails).
    bool Refresh(bool force);

    // A new entry for the disc, saved at once; null when listed (0x8009) or not saved.
    RVMediaItem* AddDisc(RVQuarn& disc);
    // A new entry for a virtual disc folder or a linked media information folder.
    RVMediaItem* AddPath(const std::string& path);
    RVMediaItem* AddItem(std::unique_ptr<RVMediaItem> item);
    RVMediaItem* FindDisc(const RVQuarn& disc);
    RVMediaItem* FindById(const std::string& id);
    // An empty owner text means this computer, null any owner.
    RVMediaItem* FindByPath(const std::string& path, const char* owner);
    int Count() const;
    RVMediaItem* GetItem(int index) const;
    int IndexOf(const RVMediaItem* item) const;
    // Entries not withdrawn.
    int CountPublished() const;
    // The order of the entries in memory, as a window sorts and drags them; the file
    // keeps its own.
    void Swap(int a, int b);
    void Move(int from, int to);
    // Drops an entry from memory only.
    bool Remove(RVMediaItem* item);

    // Whether this computer's entry for the disc at a path, as the catalogue file of a
    // folder holds it, lets the password open the disc: the owner's check for a server
    // that keeps no catalogue of its own (the service).
    static bool FileAdmits(const std::string& folder, const std::string& path, const std::string& password);

    bool AcquireItem(RVMediaItem* item);
    bool ReleaseItem(RVMediaItem* item);
    bool AcquireDisc(const RVQuarn& disc);
    bool ReleaseDisc(const RVQuarn& disc);
    // Takes the entry off the catalogue; refused (0x800E) while a computer uses it.
    // A mark above 0 keeps it in memory, withdrawn, for Restore.
    bool Withdraw(int index, int mark = 0);
    bool WithdrawItem(RVMediaItem* item, int mark = 0);
    bool WithdrawDisc(const RVQuarn& disc, int mark = 0);
    bool Restore(int index);
    bool RestoreItem(RVMediaItem* item);
    // Of entries with equal owner and folder only the first stays.
    void RemoveDuplicates();
    // Owner only: drops icon files of no entry and sets each count to its live uses.
    bool TidyFolder();

    // Computers whose folders were found missing with "network path not found".
    void AddUnreachable(const std::string& path);
    void RemoveUnreachable(const std::string& path);
    bool IsUnreachable(const std::string& path) const;

    int LastError() const { return lastError_; }
    // Publishing's own refusals are told through the catalogue's code too.
    void SetLastError(int code) { lastError_ = code; }
    const std::string& Name() const { return name_; }
    const std::string& Owner() const { return owner_; }
    const std::string& Comment() const { return comment_; }
    std::time_t FolderDeadTime() const { return folderDeadTime_; }
    std::string CatalogueFile() const;
    std::string IconFile(const RVMediaItem& item) const;

private:
    bool Fail(int code);
    bool Ready(const std::string& path);
    std::string LockFolder() const;
    bool LockHeld() const;
    bool TakeLock(int seconds);
    bool ReleaseLock();
    void ExpireStamps(const std::string& section);
    bool SaveLocked();
    bool LoadLocked();
    void LoadSection(const std::string& section, bool ownFolder);
    void ProbeFolder(RVMediaItem& item);
    bool OverBudget() const;
    // Lookups load a catalogue never loaded, but only on the thread that made it: the
    // server thread only looks entries up.
    bool MayLoadFirst() const;
    void LoadIcon(RVMediaItem& item) const;
    void SaveIcon(const RVMediaItem& item) const;
    void DeleteIcon(const std::string& id) const;
    // Takes the entry's section off under the held lock; the mark decides whether
    // it stays in memory.
    bool WithdrawLocked(RVMediaItem* item, int mark);
    void Erase(const RVMediaItem* item);

    std::thread::id maker_ = std::this_thread::get_id();
    mutable std::recursive_mutex listLock_;   // guards insertions and deletions of entries
    std::vector<std::unique_ptr<RVMediaItem>> items_;
    std::vector<std::string> unreachable_;
    std::string folder_;
    std::string reportedBy_;
    std::string name_ = "Media information";
    std::string owner_;
    std::string comment_;
    std::time_t lockTime_ = 0;
    std::time_t lastLoad_ = 0;   // 0 never loaded, 1 during the first load
    std::time_t folderDeadTime_ = 0;
    int lockCount_ = 0;
    int lastError_ = 0;
};

// Whether the owner of an entry lets a password open it. This computer's entries are
// checked here; another computer's entry is asked of its owner's server, which holds
// the say: without its answer the password does not open the disc.
bool OwnerAdmits(const RVMediaItem& item, const std::string& password);
// What the owner says, with an owner whose server does not answer (ended, out of
// reach) apart from one that refuses: it has not said no.
enum class OwnerAnswer { Admits, Refuses, NoAnswer };
OwnerAnswer AskOwner(const RVMediaItem& item, const std::string& password);

// The catalogue the process's server answers from; null without one.
RVMediaInfo* TheMediaInfo();

// An existing folder holding the catalogue file (a path naming a file counts by its
// folder).
bool IsMediaInfoFolder(const std::string& path);
