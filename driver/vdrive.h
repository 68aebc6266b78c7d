#pragma once
// One emulated CD recorder drive: the loaded disc's folder and header file, the
// readiness and unit-attention state, the sense of the current command, the live
// drive information record, the open wave file and the layout queries the command
// emulation asks.
#include "driver/mirel.h"
#include "driver/srb.h"
#include "driver/support.h"
#include "driver/vd_alt_file.h"
#include "virtual/format/vdrive_info.h"
#include "virtual/format/wave_header.h"

#include <array>
#include <string>
#include <utility>
#include <vector>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace platform {
class SharedMemoryHold;
}

namespace driver {

// Packed sense codes: key << 16 | ASC << 8 | ASCQ.
enum : std::int32_t {
    SENSE_NONE = 0,
    SENSE_NO_MEDIUM = 0x023A00,
    SENSE_NO_MEDIUM_EMPTY_REQUEST = 0x023A01,
    SENSE_NO_MEDIUM_OTHER_DISC = 0x023A02,
    SENSE_NO_MEDIUM_NOT_FOUND = 0x023A03,
    SENSE_NO_MEDIUM_BAD_HEADER = 0x023A04,
    SENSE_BECOMING_READY = 0x020401,
    SENSE_MEDIUM_CHANGED = 0x062800,
    SENSE_POWER_ON_RESET = 0x062900,
    SENSE_WRITE_ERROR = 0x030C00,
    SENSE_INVALID_FIELD = 0x052400,
    SENSE_WRITING = 0x062E00,            // command refused while a track is written
    SENSE_INVALID_COMMAND = 0x052000,
    SENSE_ILLEGAL_REQUEST = 0x050000,
    SENSE_INCOMPATIBLE_MEDIUM = 0x053000,
    SENSE_INCOMPATIBLE_FORMAT = 0x053002,
    SENSE_CANNOT_WRITE = 0x053005,       // the disc takes no further session
    SENSE_ILLEGAL_FUNCTION = 0x052200,
    SENSE_INVALID_TRACK = 0x052401,
    SENSE_BLOCK_OUT_OF_RANGE = 0x056300,
    SENSE_ILLEGAL_MODE = 0x056400,
    SENSE_EJECT_REFUSED = 0x058200,
    SENSE_READ_ERROR = 0x031100,
    // The host's disk that holds the disc has no room: the code a device gives when
    // the storage behind it runs out.
    SENSE_NO_ROOM = 0x072707,
};

// AudioState of a drive.
enum : int {
    AUDIO_NONE = 0,
    AUDIO_PLAYING = 2,
    AUDIO_COMPLETED = 5,
    AUDIO_STOPPED = 0x13,
};

// Wave files the drive writes: 44100 Hz, 16 bits, stereo, a 46-byte header
// (WAVE_HEADER_BYTES).
inline constexpr std::int32_t WAVE_READ_MARK = 0x7FFFFFFF;
inline constexpr int CD_FRAME_BYTES = 2352;
inline constexpr std::uint32_t MAX_TRANSFER = 65536;

// Fixed-format sense data of a packed code (18 bytes).
void MakeSenseData(std::int32_t code, std::uint8_t* sense18);

// A compressed record (a 16-bit header, then the bytes it counts) into output; size is
// the room of the output on entry and the bytes produced on return.
bool Expand(const std::uint8_t* record, std::uint8_t* output, std::size_t& size);
// The run codings of a record: m equal bytes and a count byte stand for count copies.
bool ExpandByte(const std::uint8_t* record, std::uint8_t* output, std::size_t& size);

class VDrive {
public:
    static constexpr std::size_t SenseBytes = 18;

    explicit VDrive(int index);
    ~VDrive();
    // On 9x the drive objects come from the adapter's page allocator.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    VDrive(const VDrive&) = delete;
    VDrive& operator=(const VDrive&) = delete;

    // Makes a request current; false while another is. Clears the sense unless the
    // command is REQUEST SENSE.
    bool Begin(driver::Srb* srb);
    // Keeps the first non-zero code of a command (0 clears) and hands the sense to the
    // current request.
    void SetSenseCode(std::int32_t code);
    // The fixed-format sense data of SenseCode into a buffer of size bytes.
    void SetSenseCode(std::uint8_t* buffer, std::size_t size) const;
    bool IsReady();
    void Reset();
    void DoorLock(int lock);
    // Loads a disc folder (Windows-form path; null empties the drive).
    bool Load(const char* path);
    bool Unload();
    bool UpdateDisc();
    // Byte access to the header file.
    bool FileRead(std::int64_t offset, void* buffer, std::uint32_t size);
    bool FileWrite(std::int64_t offset, const void* buffer, std::uint32_t size);
    std::uint8_t GetMediaType() const;
    bool SetAudioControlPage(const std::uint8_t* page);

    // Layout of the loaded disc.
    MirelTrack* GetTrack(std::int32_t block);
    std::uint8_t GetBlockMode(std::int32_t block);
    std::uint8_t GetTrackMode(int number) const;
    std::int64_t GetFileOffset(std::int32_t block, std::int32_t count = 0);
    std::int32_t GetSessionAddress(int session) const;
    std::int32_t GetA2Address(int session) const;
    std::int32_t GetB0Address(int session) const;
    int GetTrackCount(int session) const;
    std::int32_t SetNextWritableAddress();
    std::int32_t GetNextWritableAddress() const { return Disc.NextWritableAddress; }
    // Every session closed, and the next one has no room before the disc's end for
    // the shortest track a recorder writes: the disc takes nothing more.
    bool IsFull() const;
    // Closed, or full: the disc takes no further session. Disc information, track
    // information, writes and cue sheets all ask this one rule.
    bool TakesNoSession() const;

    // Wave files of audio tracks.
    bool WaveOpen(MirelTrack* track, int mode);
    // count 2352-byte frames from frame into a buffer of bufferSize bytes.
    bool WaveRead(MirelTrack* track, std::int32_t frame, std::int32_t count, std::uint8_t* buffer,
                  std::size_t bufferSize);
    bool WaveWrite(MirelTrack* track, std::int32_t frame, std::int32_t count, const std::uint8_t* buffer);
    bool WaveClose();

    // A test write is set in the write parameters page.
    bool IsTestWrite() const { return (Wpmp[2] & 0x10) != 0; }
    // Session at once is the write type of the write parameters page.
    bool IsSessionAtOnceMode() const { return (Wpmp[2] & 0x0F) == 2; }

    // Block reads: count blocks of blockSize bytes (0: the track's own size) from
    // address into a buffer of bufferSize bytes; true when all were delivered.
    bool Read(std::int32_t address, std::int32_t count, std::int32_t blockSize, std::uint8_t* buffer,
              std::uint32_t bufferSize);

    // Pause (not 0) or resume of the audio clock; the end of the audio position; a
    // position standing at a block.
    bool PauseAudio(int pause);
    bool StopAudio();
    bool Seek(std::int32_t address);

    // The audio position as the sub-channel reports it: the status byte (0x11 play
    // in progress, 0x13 completed, 0x15 none) and the track, absolute and
    // track-relative block.
    bool PlayAudio(std::int32_t address, std::int32_t count);
    std::uint8_t GetPlayStatus() const;
    bool GetCurrentAddress(int& track, std::int32_t& absolute, std::int32_t& relative) const;

    // The drive information record: record is the request's 1024 bytes. Reading
    // refreshes and hands over the live record; writing carries out the record's
    // mode bits.
    bool ReadDriveInformation(std::uint8_t* record);
    bool WriteDriveInformation(std::uint8_t* record);
    // A record adopted from a program's shared memory (9x): taken from those bytes
    // before a command and given back to them after it.
    void PullSharedRecord();
    void PushSharedRecord();

    // Recording (all zero for Write: end the write run).
    // Takes a write parameters page (null: only brings the kept page to its rules).
    bool SetWpmp(const std::uint8_t* page);
    // Leaves a test write: what it changed in memory is read back from the file.
    void ResetTestWrite();
    bool Write(std::int32_t block, std::int32_t count, const std::uint8_t* buffer, std::uint32_t size);
    bool SetCueSheet(const std::uint8_t* sheet, std::uint32_t length);
    bool StoreTitles(const std::string& catalog, const std::vector<std::pair<int, std::string>>& isrcs);
    bool ReserveTrack(std::uint32_t size);
    bool CloseTrack(int number);
    bool CloseSession();
    bool BlankDisc();

    std::string Path;
    std::string InfoFile;
    HANDLE hInfo = 0;
    std::uint32_t LoadTick = 0;
    std::uint32_t WriteTick = 0;
    std::uint32_t UnloadTick = 0;
    std::int32_t AttentionSense = 0;
    VDAltFile AltFile;
    MirelTrack* wTrack = nullptr;
    MirelTrack* WaveTrack = nullptr;
    HANDLE hWave = 0;
    std::int32_t WaveBytes = 0;
    int WaveFactor = 0;
    MirelTrack* pTrack = nullptr;
    std::uint32_t PlayTick = 0;
    std::uint32_t PauseTick = 0;
    int AudioState = 0;
    std::int32_t CurrentAddress = 0;
    std::array<std::uint8_t, 16> AudioPage{};
    VDriveInfo* Info = nullptr;
    VDriveInfo OwnInfo;
    // The adopted record: its bytes held mapped until the program detaches, the
    // drive's working copy, and the bytes as last taken or given.
    std::unique_ptr<platform::SharedMemoryHold> SharedRecord;
    VDriveInfo SharedInfo;
    std::array<std::uint8_t, VDriveInfo::Size> SharedShadow{};
    std::int32_t DoorLocked = 0;
    std::unique_ptr<std::vector<std::uint32_t>> AccessTable;
    std::int32_t Index = 0;
    std::uint8_t EmulationMode = 0;
    std::uint16_t ReadSpeed = 0;
    std::uint16_t WriteSpeed = 0;
    std::int32_t SenseCode = 0;
    std::int32_t BlockLength = 0;
    std::array<std::uint8_t, 56> Wpmp{};
    driver::Srb* Srb = nullptr;   // the request being executed
    std::int32_t TrackPending = 0;
    Mirel Disc;
    std::array<std::uint8_t, 8> ErrorRecoveryPage{};

private:
    bool Open();
    bool Close();
    bool DiscRead();
    bool DiscWrite();
    bool LoadFailed(std::int32_t sense);
    bool DataRead(MirelTrack* track, std::int32_t address, std::int32_t count, std::int32_t blockSize,
                  std::uint8_t* buffer);
    void DataFill(MirelTrack* track, std::int32_t count, std::int32_t blockSize, std::uint8_t* buffer);
    bool ReadCompress(std::int32_t address, std::int32_t count, std::int32_t blockSize, std::uint8_t* output);
    void NoteRead(const MirelTrack* track, std::int32_t address, std::int32_t count);
    void AdoptRecord(const std::uint8_t* record, const VDriveInfo& given);
    void UseOwnRecord(bool copyBack);
    void SetReportParameters(const VDriveInfo& record);
    bool SetDisc(const VDriveInfo& record, std::uint8_t* buffer);
    void WaveControl(const VDriveInfo& record);
    bool ReopenDisc(bool lastSession);
    bool BeginWrite(std::int32_t address);
    bool EndWrite();
    void EndSessionAtOnce(bool closeDisc);
    void KeepUnwrittenBlocks(int session);
    void RecoverSessionAtOnce();
    void EndFailedWrite();
    void AbandonTrack();
    bool ReopenHeader(int mode);
    void RecoverOpenTrack();
    bool WaveHeaderWrite();
    bool StoreBlocks(std::int32_t address, std::int32_t count, const std::uint8_t* data, std::size_t blockBytes);
    // One write to the disc's files; a failure sets the sense that says why.
    bool Store(const std::function<bool()>& write);
    bool WriteHeaderFile(std::int64_t offset, const void* buffer, std::uint32_t size);
    bool WriteCdText(const std::uint8_t* data, std::uint32_t size);
};

} // namespace driver
