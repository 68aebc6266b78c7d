// The drive side of the drive information record: what a drive reports when the
// programs read its record, and what it does with the mode bits of a record they
// write.
#include "driver/vdrive.h"

#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "platform/sharedmem.h"

#include <algorithm>
#include <cstring>

namespace driver {

using platform::nt::STATUS_OBJECT_PATH_NOT_FOUND;
using platform::nt::STATUS_OBJECT_PATH_SYNTAX_BAD;

namespace {

const char* const Source = "vdrive_driveinfo";

enum : std::uint16_t {
    MODE_DETACH = 0x00,
    MODE_REPORT = 0x01,
    MODE_DISC = 0x02,
    MODE_AUDIO = 0x04,
    MODE_ATTACH = 0x08,
    MODE_DRIVES = 0x10,
    MODE_ERROR = 0x20,
    MODE_REOPEN_DISC = 0x40,
    MODE_REOPEN_SESSION = 0x80,
};

constexpr std::int32_t SENSE_BAD_RECORD = 0x052600;
constexpr std::int32_t SENSE_RECORD_ERROR = 0x052601;
constexpr std::uint8_t AUDIO_END_OF_WAVE = 6;
constexpr std::uint16_t STATUS_AUDIO_CLOCK = 0x0010;
constexpr std::size_t ErrorCodeOffset = 300;

bool IsCurrentRecord(const std::uint8_t* record)
{
    return platform::GetLe16(record) == VDriveInfo::Size && platform::GetLe16(record + 2) == VDriveInfo::CurrentVersion;
}

// Printer control banners around a stretch of printed trace.
void PrintBanner(const char* text)
{
    for (const char* p = text; *p; ++p)
        PioPut(*p);
}

// A load request must name a folder by its full Windows-form path: a drive letter
// or a share, never a device or kernel name and never a path relative to wherever
// the drive happens to run.
bool IsFolderPath(const std::string& path, NTSTATUS& status)
{
    bool letter = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                  ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    bool share = path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '.' && path[2] != '?' &&
                 path[2] != '\\';
    if (!letter && !share) {
        status = STATUS_OBJECT_PATH_SYNTAX_BAD;
        return false;
    }
    platform::DWORD attributes = platform::GetFileAttributes(path);
    if (attributes == platform::INVALID_FILE_ATTRIBUTES || !(attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) {
        status = STATUS_OBJECT_PATH_NOT_FOUND;
        return false;
    }
    return true;
}

} // namespace

bool VDrive::ReadDriveInformation(std::uint8_t* record)
{
    TracePrintf("%s(%d) VDrive::ReadDriveInformation();\n", Source, __LINE__);
    if (!IsCurrentRecord(record)) {
        UseOwnRecord(false);
        return false;
    }
    Info->RecordSize = VDriveInfo::Size;
    Info->Version = VDriveInfo::CurrentVersion;
    const DriverState& s = State();
    Info->SerialReportLevel = static_cast<std::uint8_t>(s.SerialReportLevel);
    Info->SerialReportPort = static_cast<std::uint8_t>(s.SerialReportPort);
    Info->ParallelReportLevel = static_cast<std::uint8_t>(s.ParallelReportLevel);
    Info->ParallelReportPort = static_cast<std::uint8_t>(s.ParallelReportPort);
    Info->BeepReportLevel = static_cast<std::uint8_t>(s.BeepReportLevel);
    Info->PrintfEnabled = static_cast<std::int8_t>(std::min(s.PrintfEnabled, 127));
    Info->TraceCount = s.TraceCount;
    Info->TraceLimit = s.TraceLimit;
    Info->ErrorCode = static_cast<std::uint32_t>(s.LastError);
    Info->DriveCount = static_cast<std::uint8_t>(s.DriveCount);
    Info->EmulationMode = EmulationMode;
    Info->SetPath(Path);
    if (pTrack) {
        if (PauseTick == 0)
            Info->Status |= STATUS_AUDIO_CLOCK;
        if (!hInfo)
            StopAudio();
    }
    // A program reading through the adopted bytes themselves finds the record there.
    if (SharedRecord && platform::SameSharedAddress(record, SharedRecord->Data()))
        return true;
    Info->Write(record);
    // Requests and the eject report are handed over once.
    Info->AudioRequest = 0;
    Info->Status &= static_cast<std::uint16_t>(~VDriveInfo::STATUS_EMPTY_REQUEST);
    if (State().Win9x)
        return true;
    char text[VDriveInfo::Size - VDriveInfo::DriverTextOffset];
    int n = TraceSprintf(text, sizeof text, "Index=%d Info=%p", Index, static_cast<void*>(Info));
    std::memcpy(record + VDriveInfo::DriverTextOffset, text, static_cast<std::size_t>(n) + 1);
    return true;
}

bool VDrive::WriteDriveInformation(std::uint8_t* record)
{
    std::uint16_t mode = platform::GetLe16(record + 4);
    TracePrintf("%s(%d) VDrive::WriteDriveInformation() Drive=%d Mode=%04X\n", Source, __LINE__, Index, mode);
    SetSenseCode(0);
    if (!IsCurrentRecord(record)) {
        TracePrintf("%s(%d) Size or Version error!\n", Source, __LINE__);
        UseOwnRecord(false);
        SetSenseCode(SENSE_BAD_RECORD);
        return false;
    }
    VDriveInfo given;
    given.Read(record);
    if (mode == MODE_DETACH) {
        TracePrintf("%s(%d) Drive=%d End of support.\n", Source, __LINE__, Index);
        UseOwnRecord(true);
        return true;
    }
    if (State().Win9x)
        AdoptRecord(record, given);
    if (mode & MODE_ATTACH)
        TracePrintf("%s(%d) Set information pointer(%p).\n", Source, __LINE__, static_cast<void*>(record));
    if (mode & MODE_REPORT) {
        SetReportParameters(given);
        if (State().Win9x)
            SerialSetup();
    }
    if (mode & MODE_DISC)
        SetDisc(given, record);
    if (mode & MODE_AUDIO)
        WaveControl(given);
    if (mode & MODE_DRIVES) {
        State().DriveCount = given.DriveCount;
        EmulationMode = given.EmulationMode;
        TracePrintf("%s(%d) New DriveCount=%d\n", Source, __LINE__, State().DriveCount);
    }
    if (mode & MODE_ERROR)
        SetSenseCode(SENSE_RECORD_ERROR);
    if (mode & MODE_REOPEN_DISC)
        ReopenDisc(false);
    if (mode & MODE_REOPEN_SESSION)
        ReopenDisc(true);
    TracePrintf("%s(%d) VDrive::WriteDriveInformation() End\n", Source, __LINE__);
    return SenseCode == 0;
}

// The drive's code changes its record field by field through Info; rather than
// have all of it write into the shared bytes, the adopted record is a working copy
// taken from the bytes before each command, and only the bytes the command changed
// go back after it, so that what the program wrote meanwhile elsewhere stays.
void VDrive::PullSharedRecord()
{
    if (!SharedRecord)
        return;
    std::memcpy(SharedShadow.data(), SharedRecord->Data(), SharedShadow.size());
    SharedInfo.Read(SharedShadow.data());
}

void VDrive::PushSharedRecord()
{
    if (!SharedRecord)
        return;
    std::array<std::uint8_t, VDriveInfo::Size> now;
    SharedInfo.Write(now.data());
    std::uint8_t* bytes = SharedRecord->Data();
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != SharedShadow[i])
            bytes[i] = now[i];
    SharedShadow = now;
}

// 9x: a record in a program's shared memory becomes the live record itself, any
// other is copied whole into the live record.
void VDrive::AdoptRecord(const std::uint8_t* record, const VDriveInfo& given)
{
    std::string name;
    std::uint64_t offset = 0;
    if (platform::FindSharedAddress(record, VDriveInfo::Size, name, offset)) {
        if (SharedRecord && SharedRecord->Name() == name && SharedRecord->Offset() == offset)
            return;
        // Our own view of the bytes: they stay valid until the program detaches,
        // even if it dies first.
        if (auto hold = platform::SharedMemoryHold::Open(name, offset, VDriveInfo::Size)) {
            UseOwnRecord(false);
            SharedRecord = std::move(hold);
            PullSharedRecord();
            Info = &SharedInfo;
            return;
        }
    }
    *Info = given;
}

// The detach comes first: the shared bytes are let go only once nothing points to
// them any more.
void VDrive::UseOwnRecord(bool copyBack)
{
    if (copyBack && Info != &OwnInfo)
        OwnInfo = *Info;
    Info = &OwnInfo;
    SharedRecord.reset();
}

void VDrive::SetReportParameters(const VDriveInfo& record)
{
    TracePrintf("%s(%d) Set report parameter.\n", Source, __LINE__);
    DriverState& s = State();
    if (s.PrintfEnabled <= 0 && record.PrintfEnabled > 0)
        PrintBanner("\x1BL*** Begin of print\n\x1BK");
    else if (s.PrintfEnabled > 0 && record.PrintfEnabled <= 0)
        PrintBanner("\x1BL*** End of print\n\n\n");
    s.SerialReportLevel = record.SerialReportLevel;
    s.SerialReportPort = record.SerialReportPort;
    s.ParallelReportLevel = record.ParallelReportLevel;
    s.ParallelReportPort = record.ParallelReportPort;
    s.BeepReportLevel = record.BeepReportLevel;
    s.PrintfEnabled = record.PrintfEnabled;
    s.TraceLimit = record.TraceLimit;
    s.TraceCount = 0;
}

bool VDrive::SetDisc(const VDriveInfo& record, std::uint8_t* buffer)
{
    std::string path = record.GetPath();
    TracePrintf("%s(%d) SetDisc: Tick=%d Path=%s\n", Source, __LINE__, GetTickCount(), path.c_str());
    Unload();
    if (path.empty())
        return true;
    NTSTATUS refused = 0;
    bool loaded = false;
    if (!IsFolderPath(path, refused)) {
        State().LastError = refused;
        TraceEprintf("%s(%d) SetDisc: Not a disc folder. Path=%s\n", Source, __LINE__, path.c_str());
        SetSenseCode(SENSE_NO_MEDIUM_NOT_FOUND);
    } else {
        loaded = Load(path.c_str());
    }
    if (!loaded) {
        // The sender learns why from the record it sent (9x: from the sense only).
        if (!State().Win9x)
            platform::PutLe32(buffer + ErrorCodeOffset, GetErrorCode(State().LastError));
        SetSenseCode(SENSE_NO_MEDIUM);
    }
    return loaded;
}

void VDrive::WaveControl(const VDriveInfo& record)
{
    TracePrintf("%s(%d) Wave file control.\n", Source, __LINE__);
    Info->PlayOffset = record.PlayOffset;
    if (record.AudioRequest != AUDIO_END_OF_WAVE)
        return;
    Info->AudioRequest = 0;
    int at = pTrack ? pTrack->Index : -1;
    if (at >= 0 && at + 1 < Disc.UsedTracks()) {
        const MirelTrack& next = Disc.Tracks[at + 1];
        std::int64_t remaining = static_cast<std::int64_t>(record.PlayAddress) + record.PlayCount - next.Start;
        if (remaining > 0) {
            pTrack = &Disc.Tracks[at + 1];
            if (!PlayAudio(next.Start, static_cast<std::int32_t>(remaining)))
                StopAudio();
            return;
        }
        AudioState = AUDIO_COMPLETED;
        return;
    }
    StopAudio();
    AudioState = AUDIO_COMPLETED;
}

bool VDrive::ReopenDisc(bool lastSession)
{
    // Without a disc there is no header to write.
    if (!hInfo) {
        SetSenseCode(SENSE_NO_MEDIUM);
        return false;
    }
    if (lastSession)
        Disc.OpenSession();
    else
        Disc.OpenDisc();
    return DiscWrite();
}

} // namespace driver
