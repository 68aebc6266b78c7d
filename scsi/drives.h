#pragma once
// One CD drive as every program of the suite sees it: a real CD-ROM or recorder,
// or a drive of the virtual drive adapter. It learns its identity from INQUIRY,
// its model and class from the model table and its mode pages, caches the
// capabilities page and its readiness, and drives the tray and the power timers.
// Callers read several members directly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "rvl/rvstr.h"

struct AspiPacket;
class RVScsi2;
class RVScsi3;
class RVTeac;
struct RVWItems;

// DriveClass: interface << 8 | kind.
enum : std::uint16_t {
    DRIVE_CLASS_SCSI_CDD = 0x0101,
    DRIVE_CLASS_VENDOR_CDRD = 0x0102,
    DRIVE_CLASS_ATAPI_CDD = 0x0201,
    DRIVE_CLASS_ATAPI_CDRD = 0x0202,
    DRIVE_CLASS_ATAPI_CDRWD = 0x0204,
    DRIVE_CLASS_SCSI3_CDD = 0x0401,
    DRIVE_CLASS_SCSI3_CDRD = 0x0402,
    DRIVE_CLASS_SCSI3_CDRWD = 0x0404,
};

// ReadyFlags.
enum : std::uint8_t {
    DRIVE_NO_MEDIUM = 0x01,
    DRIVE_NOT_READY = 0x10,
    DRIVE_READY = 0x20,
    DRIVE_BUSY = 0x40,
};

// TrayState.
enum : std::uint8_t { TRAY_UNKNOWN = 0, TRAY_CLOSED = 1, TRAY_OPEN = 2, TRAY_LOCKED = 3 };

// LoadEject actions.
enum : int { TRAY_TOGGLE = 0, TRAY_LOAD = 1, TRAY_EJECT = 2, TRAY_LOAD_LOCK = 3, TRAY_ALLOW_REMOVAL = 4 };

class RVDrive {
public:
    explicit RVDrive(std::uint16_t deviceId);
    ~RVDrive();
    RVDrive(const RVDrive&) = delete;
    RVDrive& operator=(const RVDrive&) = delete;

    // Identity.
    bool ReadInquiry(void* buffer = nullptr);
    bool IsScsiDevice() const;
    bool IsDriveType(int type) const;
    bool IsDriveTypeIn(const int* list) const;   // zero-terminated
    bool IsRecorder();
    bool IsVirtualDrive() const;
    bool IsOnVirtualAdapter() const;
    bool IsVirtualRecorder() const;

    // Model predicates.
    bool SupportsUnderrunProtection();
    bool IsJustLinkDrive();
    bool IsBurnProofDrive();
    bool IsDvdDrive() const;
    bool SupportsCdText() const;
    bool CanTestWrite();
    bool CanReadAudio();
    bool NeedsResetAfterTestPass() const;
    bool NeedsResetAfterFailedPass() const;
    bool NeedsWriteTypeFallback() const;
    bool SetBufSupported(bool on);
    bool SetJustLinkSupported(bool on);

    // Mode pages. Page 0x2A is the cached capabilities page; bit 0x8000 asks for
    // a fresh read of any page.
    bool ModeSense(int page, void* buffer, int length);
    bool GetCapabilities(void* buffer, int length);
    const std::uint8_t* CapabilitiesPage() const { return Capabilities; }
    bool ModeSelect(const void* page, int length, int seconds);

    // Speeds in KB/s; a value below 176 is a factor of 176.
    int GetReadSpeed();
    std::int16_t GetWriteSpeed();
    bool GetWriteSpeeds(std::vector<int>& speeds);
    bool GetReadSpeeds(std::vector<int>& speeds);
    bool SetSpeed(int speed);
    bool SetWriteSpeed(int speed);
    int GetSlowestWriteSpeed();

    // Requests in flight.
    bool PostAndWait(AspiPacket* block, int seconds);
    int WaitPacket(AspiPacket* block, int seconds);

    // Drive letter; bit 0x80 marks a guessed letter.
    void SetDriveLetter(int letter);
    int GetDriveLetter();
    int Letter() { return GetDriveLetter() & 0x7F; }
    // The Windows 9x device key of this drive (its n-th instance), or null.
    platform::HKEY OpenEnumKey(int instance);
    int ReadLetterAssignment(const char* valueName, std::string& text);

    // Autorun (drives_autorun.cpp): whether the disc in the drive names something to
    // start, whether the system starts it for this drive, and switching that.
    bool CanAutoRun();
    bool IsAutoRunEnabled();
    bool SetAutoRun(bool on);

    void InvalidateCache();

    // Readiness, tray, location and power.
    std::uint8_t TestReady(int seconds);
    bool IsReady(int seconds);
    // A disc just loaded spins up, and the drive reports "becoming ready" meanwhile:
    // waits, at most ms, until it is ready or holds no disc. True when ready.
    bool WaitWhileBecomingReady(std::uint32_t ms = 10000);
    std::uint8_t GetTrayState();
    bool LoadEject(int action);
    int GetIdePosition();
    std::string GetIdePositionText();
    const char* GetLocationText(char* buffer = nullptr);
    bool SetInactivityTimer(int ms);
    // Waits for a readable disc: a short while, then in the program's window that
    // asks for one until it comes or the user cancels (drives_wait.cpp).
    bool WaitReady(int seconds);

    // --- Writing and the per-drive locks -------------------------------------
    // Attach: the drive is some program's recorder ("KAVRIN AttachDrive=%03X");
    // Lock: a program records or copies on it ("KAVRIN LockDrive=%03X"). The
    // named mutexes are never waited for: one that exists belongs to another
    // program, and the call fails.
    bool AttachMutex();
    bool Attach();
    bool Release();
    bool Detach();
    bool Lock(bool on);
    bool Unlock();

    bool SetTestWrite(bool on);
    bool SetCloseDisc(bool on);
    bool SetWriteType(int type);
    bool SetWriteMode();
    bool SetRecordingMode(int mode, bool testWrite, int size);
    bool SetUnderrunProtection(bool on);
    bool GetUnderrunProtection();
    // The recorder's buffer fill in percent, -1 when the drive cannot tell.
    int GetBufferGauge();
    bool SupportsSessionAtOnce();
    int GetRunOutBlocks() const;

    int GetNextWritableAddress();
    int GetNextWritableTrack();
    int GetNextTrackAddress();
    int GetNextSessionAddress();
    bool GetWritePosition(int& track, int& address);

    bool SendCueSheet(RVWItems* items);
    bool PreWrite(int track, int lba, int blocks);
    bool PostWrite(int track, int lba, int blocks);
    bool Write(int lba, int count, int bytes, const void* buffer);
    bool PowerCalibration();
    bool CloseTrack(int track);
    bool CloseSession();
    bool FlushCache(int ms);
    // Between a test pass and the real pass: the drive's state as after a fresh
    // start, the write position read again.
    bool Reset(bool eject);
    // --- end of writing --------------------------------------------------------

    // Settings the capability configuration keeps per model.
    // Returns the previous setting.
    bool SetReadMode2Formless(bool on)
    {
        bool was = ReadMode2Formless != 0;
        ReadMode2Formless = on ? 1 : 0;
        return was;
    }

    // --- TOC, disc and track information (drives_toc.cpp) -------------------
    // READ TOC formats 0-3 go through per-format caches valid for 5 s; convert asks
    // for binary addresses in formats 1-3 on a drive that answers in BCD.
    bool ReadToc(int format, void* buffer, bool convert, int size);
    bool BuildFullToc();
    bool IsBcdToc();
    bool ReadPma(void* buffer, int size);
    bool ReadDiscInformation(void* buffer);
    bool ReadTrackInformation(int track, void* buffer);

    int GetLastSession();
    int GetSessionCount() { return GetLastSession(); }
    int GetLastSessionStart();
    int GetLastTrack();
    int GetTrackCount() { return GetLastTrack(); }
    int GetTrackStart(int track);
    int GetTrackLength(int track);
    int GetTrackStartFullToc(int session);
    bool IsDataTrack(int track);
    bool IsAudioTrack(int track);
    int GetTrackSession(int track);
    int GetSessionFirstTrack(int session);
    int GetTrackBlockMode(int track);
    int GetBlockModeAt(int lba);

    int GetLeadOutAddress();
    int GetSessionLeadOut(int session);
    int GetB0Address(int keep);
    int GetMaxB0Time();

    bool IsBlankDisc();
    bool IsErasableDisc();
    bool IsClosedLastSession();
    bool AreTracksClosed();
    bool IsDiscClosed();
    // Closed although its last session left the way open for another (a B0 pointer
    // names where the next one would start): the next session has no room before
    // the disc's end.
    bool IsFullDisc();
    bool IsDamagedDisc();
    bool ReloadDiscInfo();
    bool WaitDiscInfo(int seconds);

    int GetFreeBlocks();
    int GetUsedBlocks();
    bool IsHighCapacityDisc();
    bool CheckHighCapacityDisc();

    // --- Block modes and reading blocks (drives_read.cpp) -------------------
    // size -1 takes the mode's default size.
    bool SetBlockMode(int mode, int size);
    bool Read(int lba, int count, int size, void* buffer);
    bool ReadBlocks(int lba, int count, int size, void* buffer);
    bool ReadRetry(int lba, int count, int size, void* buffer);
    bool SendRead(int lba, int count, AspiPacket** out, int size, void* buffer);
    bool CanReadBlock(int lba, int size);

    // --- Disc content probes (drives_probe.cpp) -----------------------------
    bool IsPhotoCd();
    bool IsVideoCd();
    bool HasVolumeDescriptor(int lba);
    bool IsIsoTrack(int track);
    int GetFileSystemType(int session);
    int ClassifyDirectory(std::uint32_t extent, std::uint32_t bytes);
    const char* GetVolumeLabel(RVStr& out);
    bool IsReadableAfterTrack(int trackOrLba);
    bool HasAudioAfterTrack(int trackOrLba);
    bool PlayAudio(int lba, int blocks);
    int GetTrackAt(int lba);
    int GetTrackStartFromSubcode(int lba);
    int GetTrackLengthFromSubcode(int lba);
    bool IsMixedSessionToc();
    // --- end of the disc reading operations ----------------------------------

    // Members, in the order of the record.
    void* AttachHandle = nullptr;
    std::atomic<std::int32_t> AttachCount{0};
    void* LockHandle = nullptr;
    std::uint8_t Toc0[796] = {};
    std::uint8_t Toc1[12] = {};
    std::uint8_t Toc2[5449] = {};
    std::uint8_t Toc3[5449] = {};
    std::uint32_t TocStamp[4] = {};
    int SaoSupported = -1;
    int BcdToc = -1;
    int SavedInactivity = -1;
    std::uint8_t TrayState = 0;
    std::uint32_t TrayStamp = 0;
    std::uint8_t ReadyFlags = 0;
    std::uint32_t ReadyStamp = 0;          // 1: a check is running
    std::uint8_t Capabilities[32] = {};
    std::uint32_t CapabilitiesStamp = 0;
    int HighCapacity = -1;
    int DriveLetter = '?';
    int NextSession = 1;
    int NextTrack = 1;
    int NextAddress = -1;
    std::uint8_t BlockMode = 0x10;
    int SpeedFactor = 1;
    int WriteSpeed = 176;
    int IdePosition = -1;                  // -2: looked for and not found
    std::uint16_t DriveClass = 0;
    std::uint8_t Written = 0;
    int MixedSessionToc = -1;
    std::unique_ptr<RVScsi3> Scsi3;
    std::unique_ptr<RVTeac> Teac;          // the vendor back-end of DriveType 0x0501
    std::unique_ptr<RVScsi2> Scsi2;        // TOC back-end, every drive has one
    AspiPacket* Pending = nullptr;
    std::uint8_t ReadCdAudio = 0;
    int PageOffset = 0;
    char LocationText[512] = {};
    std::uint8_t ReadMode2Formless = 0;
    int BufSupported = -1;
    int JustLinkSupported = -1;
    std::uint8_t Inquiry[96] = {};
    char VendorName[9] = {};
    char ProductName[17] = {};
    std::string DisplayName;
    char EnumKey[25] = {};
    std::uint16_t DeviceId = 0;
    int HostId = 0;
    int TargetId = 0;
    std::uint16_t DriveType = 0;
    std::uint8_t Calibrated = 0;
    std::uint8_t TestWrite = 0;
    std::uint8_t WriteType = 0;
    std::uint8_t CloseDisc = 0;
    int RawBlockSize = 2048;
    int BlockSize = 2048;
    RVStr LastErrorText;
    int MaxDiscBlocks = 0x4100000;

private:
    bool ReadCapabilitiesPage(int length);
    void ApplyModelSettings();

    // Disc reading helpers.
    bool ReadTocFresh(int format, std::uint8_t* cache, int cacheSize);
    void LogRead(int line, int lba);
    struct QPosition { int status; int track; int absolute; int relative; };
    template <class Visit> void ScanSubchannel(int lba, Visit visit);
    int ClassifyDirectoryAt(std::uint32_t extent, std::uint32_t bytes, int depth, std::vector<std::uint32_t>& seen);
};

// State of the drive layer shared by every drive object.
// The virtual drive adapter's number, -1 until the drive list finds it.
int RVVirtualAdapter();
void RVSetVirtualAdapter(int adapter);
// The letter table: the DeviceId owning each letter 'A'-'Z' (0 = free).
std::uint16_t RVLetterOwner(int letter);
void RVSetLetterOwner(int letter, std::uint16_t deviceId);
void RVClearLetterTable();
// Set while a drive waits for a request; readiness and tray answer from their caches.
bool RVDriveWaiting();

// Texts of IDE positions come from the program's language file; until a program
// installs its lookup the text number is shown as "#n".
using RVDriveTextLookup = std::string (*)(int number);
void RVSetDriveTextLookup(RVDriveTextLookup lookup);

// The cross-process run-state lock that TOC reads take without waiting; a program
// installs its own (take = true takes, false releases). Without one nothing is taken.
using RVDriveRunLock = bool (*)(bool take);
void RVSetDriveRunLock(RVDriveRunLock lock);

// What RVDrive::WaitReady asks of the program: its maintenance timer stopped
// (false) and running again (true), the disc kind of its open project, and the
// window that waits for a disc (true when the disc became readable). Unset parts
// are left out; without a window the wait ends when the short wait does.
struct RVWaitReadyHooks {
    std::function<void(bool on)> EnableMainte;
    std::function<std::int32_t()> ProjectKind;
    std::function<bool(RVDrive& drive)> WaitForDisc;
};
// The caller keeps the hooks; null takes them away.
void RVSetWaitReadyHooks(const RVWaitReadyHooks* hooks);
