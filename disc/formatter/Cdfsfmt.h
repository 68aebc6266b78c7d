#pragma once
// The image formatter: turns the root items of a data project into an ISO 9660 image
// (optionally with a Joliet tree or long Romeo names, optionally bootable), as a new
// disc or as a session that carries an earlier one forward, written as one image,
// as image parts or as an on-the-fly list file.
#include "disc/ditem.h"
#include "disc/sessionsource.h"
#include "disc/formatter/Cdfsfmt_thread.h"
#include "disc/formatter/unwritten_file.h"
#include "platform/fs.h"
#include "platform/sync.h"
#include "rvl/rvlist.h"
#include "rvl/rvstr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// File-system kinds.
enum : std::uint8_t { FS_ISO9660 = 1, FS_DOS = 2, FS_JOLIET = 19, FS_ROMEO = 20 };

enum CdfsStatus : std::int32_t {
    CDFS_NOT_STARTED = 0,
    CDFS_RUNNING = 1,
    CDFS_DONE = 2,
    CDFS_NO_DIR_ENTRY = 3,
    CDFS_NO_NEXT_ADDRESS = 4,
    CDFS_INCOMPATIBLE_SESSION = 5,
    CDFS_CANT_CREATE = 6,
    CDFS_CANT_ADD_DIR = 8,
    CDFS_CANT_ADD_FILE = 9,
    CDFS_READ_FAILED = 10,
    CDFS_NOT_READY = 11,
    CDFS_BLANK_DISC = 16,
    CDFS_NO_SESSION = 17,
    CDFS_BAD_SESSION_START = 18,
    CDFS_CANCELLED = 19,
    CDFS_DESCRIPTOR_READ = 20,
    CDFS_BAD_DIRECTORY = 21,
    CDFS_DUPLICATE_DIR = 22,
    CDFS_DUPLICATE_FILE = 23,
    CDFS_ASYNC_SECTOR = 24,
    CDFS_NOT_FOUND = 25,
    CDFS_DISK_FULL = 26,
    CDFS_TOO_DEEP = 27,
    CDFS_EMPTY_RECORD = 28,
    CDFS_NO_NEW_PLACE = 29,
    // Refusals of this formatter that the run would otherwise turn into a wrong image.
    CDFS_FILE_TOO_LARGE = 30,      // a file of 4 GiB or more
    CDFS_FILE_CHANGED = 31,        // a file changed size or appeared/vanished after planning
    CDFS_TABLE_TOO_LARGE = 32,     // a root, folder or path table outgrows its buffer
    CDFS_TOO_MANY_PARTS = 33,      // SplitSize would need more parts than three-digit names hold
    CDFS_PATH_NOT_TAKEN = 34,      // a path too long, a name outside the code page, a folder not read
};

// Entry flag of a directory entry made from a root folder item (beside the item's
// own DITEM_* type flags).
enum : std::uint32_t { ITEM_ROOT_FOLDER = 0x20 };

// An earlier session kept in an image file: block b of the disc is block b - base
// of the file. The kind of the file system comes from its volume descriptors.
class CdfsImageSession : public CdfsSessionSource {
public:
    // sessionStart: the disc block of the image's first block; next: the next writable address.
    CdfsImageSession(const std::string& imagePath, int sessionStart, int next);
    ~CdfsImageSession() override;
    bool IsReady(int seconds) override;
    int NextWritableAddress() override { return next_; }
    int LastSession() override { return blank_ ? 0 : 1; }
    int SessionStart(int session) override { return session == 1 && !blank_ ? start_ : -1; }
    std::uint8_t FileSystemType(int session) override;
    bool SetBlockMode(int, int) override { return true; }
    bool Read(int block, int count, void* buffer) override;
    const char* ErrorText() override { return error_.c_str(); }
    const char* DisplayName() override { return path_.c_str(); }
    // A blank disc: no session, next writable address 0.
    static std::unique_ptr<CdfsImageSession> Blank();

private:
    CdfsImageSession() = default;
    platform::HANDLE file_ = platform::INVALID_HANDLE_VALUE;
    int start_ = 0;
    int next_ = 0;
    bool blank_ = false;
    std::string path_;
    std::string error_;
};

// The kind of file system an image's descriptors at block 16 onwards announce.
std::uint8_t CdfsFileSystemOfDescriptors(const std::uint8_t* primary, const std::uint8_t* second,
                                         const std::uint8_t* third);

class TThreadCdfsFormatter : public CdfsThread {
public:
    TThreadCdfsFormatter();
    ~TThreadCdfsFormatter() override;

    void Reset();
    void FreePathTables();
    static bool LockMessage(bool take);
    void Report(const char* text);
    void ReportF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A message naming a file of this computer (format's one %s): the user reads it
    // in the form he knows the file by, a host file by its host path.
    void ReportFile(const char* format, const std::string& winPath);
    std::int32_t SetStatus(std::int32_t code);
    static const char* FileSystemName(int kind);
    // Lines of the program log (nothing without one).
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void LogTime(const char* format);

    // Parameters.
    RVList<DITEM>* Items = nullptr;
    ALTNAMES* AltNames = nullptr;
    CdfsSessionSource* AppendDrive = nullptr;
    std::uint8_t TimeZone = 0;
    bool XaMode = false;
    std::int32_t MinimumBlocks = 300;
    std::int32_t TargetSession = 0;
    std::uint8_t FileSystem = FS_ISO9660;
    bool OnTheFly = false;
    std::uint32_t InlineThreshold = 4096;
    const std::uint8_t* PrimaryTemplate = nullptr;
    const std::uint8_t* JolietTemplate = nullptr;
    const char* ImageFile = nullptr;
    std::uint32_t LeadBytes = 0;
    std::uint32_t SplitSize = 0;
    // Parts are named IMAGE.000 to IMAGE.999.
    static constexpr std::uint64_t MaxParts = 1000;
    const char* BootImage = nullptr;
    std::vector<std::string> ExcludedPaths;   // Windows form, compared ignoring case
    RVStrs ExcludedExtensions;
    bool ExcludeHidden = false;
    bool ExcludeDotNames = false;
    bool SortItems = true;
    std::int32_t MaxDepth = 64;

    // Parameter and result.
    std::atomic<std::int32_t> StartBlock{-1};
    // Results.
    std::atomic<std::int32_t> Status{0};
    std::atomic<std::int32_t> TotalBlocks{0};
    // The bytes of the image (all its parts together; not of an on-the-fly list) once
    // the layout is made.
    std::atomic<std::uint64_t> ImageBytes{0};
    std::atomic<std::int32_t> BlocksWritten{0};
    std::atomic<std::int32_t> Percent{0};
    char Message[512] = {};
    platform::ManualResetEvent DoneEvent;
    // Files and folders of the earlier session that run past its written blocks.
    using UnwrittenFile = CdfsUnwrittenFile;
    std::vector<UnwrittenFile> UnwrittenFiles;

    // A directory or root file of a tree, and one entry of a folder listing.
    struct Entry;
    struct Found;

protected:
    void Execute() override;

private:

    // Entry table and names.
    bool BuildEntryTable();
    void LogDirectoryMap(const char* title);
    bool MakeShortNames();
    bool ShortNameUsed(const std::string& name);
    static bool IsValidShortName(const std::string& name);
    static std::string CutChars(const std::string& text, std::size_t n);
    bool IsExcluded(const std::string& folder, const Found& entry);
    std::vector<std::unique_ptr<Entry>>& Entries(int kind);
    DITEM* ItemOfEntry(const Entry& entry);
    std::string ItemName(int kind, DITEM* item);
    std::string RootItemDirName(int kind, DITEM* item);
    std::string ChildName(int kind, const std::string& folder, const Found& entry);
    std::string DirectoryName(int kind, const Entry& folder);
    std::string FindEntryName(int kind, const Found& entry);
    static std::string LastComponent(const std::string& path);
    // The item's disc name, or its source's own name when it has none yet.
    static std::string DiscNameOf(const DITEM& item);
    bool List(const std::string& folder, std::vector<Found>& out);
    bool FindOne(const std::string& path, Found& out, bool folderToo);

    // Layout.
    bool CalcRootDirSize(int kind);
    bool CalcDirSize(int kind);
    bool MakePathTable(int kind);
    bool CalcPathTableLocation();
    bool WriteVolumeDescriptors();
    bool WriteBootRecord();
    bool BuildPrimaryDescriptor(std::uint8_t* buffer);
    bool BuildJolietDescriptor(std::uint8_t* buffer);
    void FillDescriptor(std::uint8_t* buffer);
    void FillRootRecord(std::uint8_t* record);
    bool WritePathTables(std::vector<std::uint8_t>& table, std::uint32_t size);
    bool WriteBootImage();
    bool WriteData();
    bool WriteDir(int kind, int index);
    bool WriteRootDir(int kind);
    bool AppendRootItems(int kind, std::vector<std::uint8_t>& dir, std::uint32_t& used);
    bool FinishDirectory(Entry& e, std::vector<std::uint8_t>& dir, std::uint32_t used);
    void PutPathTableFields(std::uint8_t* d, std::uint32_t size, std::uint32_t block);
    int BuildRecord(int kind, std::uint8_t* record, const std::string& name, bool folder, bool hidden,
                    const std::uint8_t* date, std::uint32_t extent, std::uint32_t size);
    int BuildDot(std::uint8_t* record, int which, std::uint32_t extent, std::uint32_t size);
    Entry* GetDirPtr(int kind, int parent, const std::string& name);
    int RecordLength(int kind, const std::string& name, bool folder);
    std::string DiscRecordName(int kind, const std::string& name, bool folder);
    void ResetDate(std::uint8_t* date7);
    int PathTableBlocks(std::uint32_t size) const { return int((size + 2047) / 2048); }
    bool PlaceRecord(std::vector<std::uint8_t>& dir, std::uint32_t& used, const std::uint8_t* record, int length);

    // Earlier session.
    bool GetSessionInfo();
    bool LoadSession();
    bool MakeFlist(int kind, const std::uint8_t* rootRecord);
    bool MakeDirs(int kind, int index, int depth);
    bool MakeFiles(int kind);
    bool ReadBlocks(int block, int count, void* buffer);
    std::string RecordName(int kind, const std::uint8_t* record);
    std::int32_t FindOriginalExtent(int kind, std::uint32_t extent);
    bool RewriteRecords(int kind, Entry& e);
    void CutUnwrittenFiles(int kind, int index, std::vector<std::uint8_t>& data);
    DITEM* FindReplacingItem(const std::string& name);
    Entry* FindReplacedEntry(std::vector<std::unique_ptr<Entry>>& list, const std::string& name);
    void ConvertToJolietDescriptor(const std::uint8_t* primary, std::uint8_t* out);
    bool WriteEarlierRoot(int kind);
    bool WriteEarlierDir(int kind, int index);
    std::uint32_t DirectoryDataSize(const std::vector<std::uint8_t>& records);

    // Output.
    bool OpenOutput();
    bool OpenPart();
    void CloseOutput();
    bool Write(const void* data, std::uint32_t bytes);
    bool WriteZeros(std::uint64_t bytes);
    bool WriteSystemArea();
    // Opens a source for reading and hands it to use; a source that cannot be opened is reported missing.
    bool WithSource(const std::string& path, const std::function<bool(platform::HANDLE)>& use);
    bool WriteFile(const std::string& path, std::uint32_t plannedSize);
    bool WriteOpenFile(platform::HANDLE file, const std::string& path, std::uint32_t plannedSize);
    bool CopyFile(const std::string& path, std::uint32_t plannedSize);
    bool CopyFile(platform::HANDLE file, const std::string& path, std::uint32_t plannedSize);
    // Copies want bytes of file and pads them to whole blocks; got < want when the file
    // ended early (nothing more is written then). false when the output refused them.
    bool CopyPiece(platform::HANDLE file, std::uint32_t want, std::vector<std::uint8_t>& buffer, std::uint32_t& got);
    void Wrote(std::uint32_t bytes);
    bool WriteStreamData(std::uint64_t bytes);
    // A record naming a file of the given size (0: not checked when it is read).
    bool WriteStreamFile(const std::string& path, std::uint64_t size);
    // In on-the-fly mode the bytes that follow are announced as one inline record.
    bool Announce(std::uint64_t bytes) { return !OnTheFly || WriteStreamData(bytes); }
    bool WriteRecord(const std::uint8_t* record);
    void FileNotFound(const std::string& path);
    // Fails the run at a path the suite cannot take whole (RVCheckTree's reasons).
    bool PathNotTaken(const std::string& path, platform::DWORD error);
    static std::uint64_t FileSize(const std::string& path);
    void DiskFull();

    // Working state.
    std::time_t resetTime_ = 0;
    std::uint8_t resetDate_[6] = {};    // years since 1900, month, day, hour, minute, second
    platform::HANDLE output_ = platform::INVALID_HANDLE_VALUE;
    int partNumber_ = 0;
    std::uint64_t partBytes_ = 0;
    bool lastSession_ = false;
    // Each folder is listed once a run: every later pass sees the tree as it was planned.
    std::map<std::string, std::vector<Found>> listings_;
    std::vector<std::unique_ptr<Entry>> dirs_;
    std::vector<std::unique_ptr<Entry>> jolietDirs_;
    std::vector<std::unique_ptr<Entry>> files_;
    std::vector<DITEM*> items_;             // the caller's items in the formatter's order
    RVStrs usedShortNames_;
    std::vector<std::uint8_t> pathTable_, jolietPathTable_;
    std::uint32_t pathTableSize_ = 0, jolietPathTableSize_ = 0;
    std::int32_t lastSessionStart_ = -1;
    std::int32_t sessionEnd_ = -1;        // first block past the earlier session's written tracks
    // Per earlier directory, the places of folder records the Joliet tree left out.
    std::map<int, std::set<std::size_t>> droppedTwins_;
    std::int32_t imageStart_ = 0;
    std::int32_t currentBlock_ = 0;
    std::uint8_t primary_[2048] = {};
    std::uint8_t joliet_[2048] = {};
    std::uint8_t sessionFileSystem_ = FS_ISO9660;
    bool strictIso_ = true;
    std::int32_t bootImageBlock_ = -1;
    std::uint32_t bootImageSize_ = 0;
    std::int32_t fileCount_ = 0;
    std::int32_t filesDone_ = 0;
    std::uint8_t primaryKind_ = FS_ISO9660;
    std::uint8_t jolietKind_ = 0;
    int dirsRead_ = 0;
    // Files of each new folder as planned: long name and size, in listing order.
    std::vector<std::vector<std::pair<std::string, std::uint32_t>>> plannedFiles_;
};
