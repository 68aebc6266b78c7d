#pragma once
// RVQuarnd: one virtual drive as the manager sees it. The drive's information record
// lives in a block of named shared memory that every program working with the drive
// maps ("KavrinVirtualDriveInformation%d": an attach count, three zero bytes, then
// the 1024-byte record); the drive reads and takes the record with the vendor
// commands 0xE8 and 0xE9. RVQuarnds: the manager's list of virtual drives, and the
// adapter's two settings in the registry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


class RVDrive;
class RVDriveKeeper;
class RVQuarn;
class RVQuarns;
class RVQuarnds;

class RVQuarnd {
public:
    enum : std::size_t { BlockSize = 1028, RecordOffset = 4 };
    // Mode bits of a record write.
    enum : std::uint16_t {
        VDI_END_OF_SUPPORT = 0,
        VDI_SET_REPORT_PARAMETER = 0x01,
        VDI_SET_DISC = 0x02,
        VDI_WAVE_FILE_CONTROL = 0x04,
        VDI_SET_INFORMATION_POINTER = 0x08,
        VDI_NEW_DRIVE_COUNT = 0x10,
        VDI_SET_SENSE = 0x20,
        VDI_REOPEN_DISC = 0x40,
        VDI_OPEN_SESSION = 0x80,
    };
    enum : std::uint16_t { STATUS_LOADED = 0x0001, STATUS_BUSY = 0x0002 };

    // Attaches to the drive's shared block (made and zeroed by its first user).
    explicit RVQuarnd(RVDrive* drive);
    // Leaves the block; the last program to leave detaches the drive (mode 0).
    ~RVQuarnd();
    RVQuarnd(const RVQuarnd&) = delete;
    RVQuarnd& operator=(const RVQuarnd&) = delete;

    // Holds the drive's record for one read, change and write: every program maps the
    // same record bytes, and another program's read between a change and its write
    // would hand the drive its old record instead of the change. Held per drive,
    // across processes, and again by the same thread without harm.
    class RecordHold {
    public:
        explicit RecordHold(const RVQuarnd& drive);
        ~RecordHold();
        RecordHold(const RecordHold&) = delete;
        RecordHold& operator=(const RecordHold&) = delete;

    private:
        void* lock_;
        bool held_ = false;
    };

    bool ReadInfo();
    bool WriteInfo(std::uint16_t mode);
    // A disc to mount; null ejects the mounted one.
    void Mount(RVQuarn* disc);
    bool Eject();
    bool WaitLoaded(int timeoutMs);
    // Takes the disc the record names (as last read) as the drive's disc when another
    // program loaded or took out a disc: a disc of the rack, else one the drive list
    // keeps for it. True when the drive's disc changed.
    bool Follow(const RVQuarns& rack);
    // Whether this program put the drive's disc in (it takes out only those at its end).
    bool LoadedHere() const { return mounted_ && loadedHere_; }
    // Takes the drive's disc as put in by this program.
    void Adopt() { loadedHere_ = mounted_ != nullptr; }
    // Takes the drive's disc as another program's (one put back for it after the
    // adapter restarted): this program's end leaves it in.
    void Disown() { loadedHere_ = false; }
    // Points the drive at the mounted disc's folder again, after the folder moved.
    bool Reload();
    bool IsBusy() const;
    bool ReadDiscFile(std::int64_t offset, void* buffer, std::uint32_t length);
    int SetDriveType(int type);

    // The drive's own number (INQUIRY byte 44 of a virtual drive): it names the
    // shared block and orders the list, the same in every program.
    int GetDriveNumber() const { return number_; }
    int GetIndex();
    std::int32_t GetMountTime() const { return mountTime_; }
    std::int32_t GetEjectTime() const { return ejectTime_; }
    std::uint32_t LastError() const { return lastError_; }
    RVDrive* Drive() const { return drive_; }
    RVQuarn* MountedDisc() const { return mounted_; }
    // The record (1024 bytes) in the block, null when no block could be made.
    std::uint8_t* Record() const { return record_; }
    // The attach count of the shared block.
    int AttachCount() const;
    // The record's fields as last read or written.
    std::string Folder() const;
    std::uint16_t Status() const;
    std::int32_t LoadError() const;
    // Changes the program's copy of the record's status word (never sent by itself).
    void SetStatus(std::uint16_t status);

    RVQuarnds* OwningList = nullptr;
    RVQuarn* PendingDisc = nullptr;

private:
    friend class RVQuarnds;
    bool Send(std::uint8_t opcode, int seconds);
    void SetFolder(const std::string& folder);

    void* mapping_ = nullptr;   // the file mapping's handle
    void* lock_ = nullptr;      // the named mutex behind RecordHold
    std::uint8_t* block_ = nullptr;
    std::uint8_t ownBlock_[BlockSize] = {};
    std::int32_t mountTime_ = 0;
    std::int32_t ejectTime_ = 0;
    RVDrive* drive_ = nullptr;
    RVQuarn* mounted_ = nullptr;
    bool loadedHere_ = false;
    std::uint8_t* record_ = nullptr;
    std::uint32_t lastError_ = 0;
    int number_ = 0;
};

class RVQuarnds {
public:
    enum { MaxEntries = 32 };
    RVQuarnds();
    ~RVQuarnds();
    RVQuarnds(const RVQuarnds&) = delete;
    RVQuarnds& operator=(const RVQuarnds&) = delete;

    // The drive's object, made on first call; null for a drive that is not virtual,
    // a 33rd drive, or when no record could be made.
    RVQuarnd* Add(RVDrive* drive);
    int IndexOf(RVQuarnd* drive);
    void SortByNumber();
    RVQuarnd* FindByDisc(RVQuarn* disc) const;
    RVQuarnd* FindMounted(RVQuarn* disc, int* index) const;
    RVQuarnd* Get(int index) const;
    int Count() const { return count_; }
    // The record of a disc that another program loaded and that is not on the rack,
    // read from its folder once and kept while the list lives (drives may point to it).
    RVQuarn* OutsideDisc(const std::string& folder);

private:
    int count_ = 0;
    RVQuarnd* entries_[MaxEntries] = {};
    std::vector<std::unique_ptr<RVQuarn>> outside_;
};

// Fills the list with the virtual drives of a program's drive list and orders them
// by drive number, the list every program shows; returns the count.
int AddVirtualDrives(RVQuarnds& list, const RVDriveKeeper& keeper);
// The drive with that drive number, or null.
RVQuarnd* FindDriveNumber(const RVQuarnds& list, int number);

// The adapter's settings, taken at its next start.
int GetDriveCount();
bool SetDriveCount(int count);
int GetAssignMode();
bool SetAssignMode(int mode);
