/*
 * Drives one emulated disc recorder whose disc is a folder with a header file and track files.
 * Load opens the header through Open, which has DiscRead check it and fill Disc; the layout
 * methods then work out addresses from the track table in Disc. Header writes pass through Store,
 * which turns a failure into sense data, while audio tracks go to wave files through WaveOpen,
 * WaveWrite and WaveClose. The methods share hInfo, wTrack, TrackPending and the sticky sense
 * code. Close must run before the folder path and track files are dropped, because ending a write
 * still uses them.
 */
#include "driver/vdrive.h"

#include "driver/local_pool.h"
#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "platform/sharedmem.h"
#include "virtual/format/header_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace driver {

using platform::nt::STATUS_OBJECT_NAME_INVALID;

namespace {

const char* const Source = "vdrive";

constexpr std::uint32_t ErrMapBytes = ERRMAP_BYTES;

// How many times each stored sample is repeated to reach 44100 Hz: 44100 / 7350 = 6. A rate not
// listed, such as 8000, gives 0, which WaveOpen treats as a refusal.
int WaveFactorOf(std::uint32_t rate)
{
    switch (rate) {
    case 44100: return 1;
    case 22050: return 2;
    case 14700: return 3;
    case 11025: return 4;
    case 7350: return 6;
    default: return 0;
    }
}

const char* Text(const char* s) { return s ? s : "(null)"; }

} // namespace

// Packs a code of the form key, ASC, ASCQ into fixed-format sense data: 0x062800 puts 06 in byte
// 2, 28 in byte 12 and 00 in byte 13. Code 0 leaves byte 0 at zero, so no valid sense is
// announced.
void MakeSenseData(std::int32_t code, std::uint8_t* sense)
{
    std::memset(sense, 0, VDrive::SenseBytes);
    sense[0] = code ? 0x70 : 0;
    sense[2] = static_cast<std::uint8_t>(code >> 16);
    sense[6] = 0x10;
    sense[7] = 0x0A;
    sense[12] = static_cast<std::uint8_t>(code >> 8);
    sense[13] = static_cast<std::uint8_t>(code);
}

VDrive::VDrive(int index)
{
    AttentionSense = SENSE_POWER_ON_RESET;
    // Info must point somewhere from the start, since the status methods write through it
    // unchecked. Comparing it with &OwnInfo tells whether a program's record is attached instead.
    Info = &OwnInfo;
    Index = index;
    BlockLength = 2048;
    WaveFactor = 1;
    CurrentAddress = -1;
    ErrorRecoveryPage = {0x01, 0x06, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00};
    TracePrintf("%s(%d) VDrive::VDrive(%d); Index=%d Info=%p\n", Source, __LINE__, index, Index,
                static_cast<void*>(Info));
}

// Close may open a just written wave for reading again, so the track files are released after it,
// not before.
VDrive::~VDrive()
{
    Close();
    AltFile.UnloadDisc();
}

// Returns null when the pool has no memory; being noexcept, it makes the new expression skip the
// constructor in that case. Memory from here has to go back through DriverDelete.
void* VDrive::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return DriverNew(size);
}

void* VDrive::operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow))
        return p;
    throw std::bad_alloc();
}

void VDrive::operator delete(void* p) noexcept
{
    DriverDelete(p);
}

// The form matching the nothrow new: the language calls it if the constructor throws.
void VDrive::operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

// Takes a request as the current one and refuses while another is held. The sense of the previous
// command is cleared, except for REQUEST SENSE, which has to report it.
bool VDrive::Begin(driver::Srb* srb)
{
    if (Srb)
        return false;
    // Set before the sense is cleared, so that SetSenseCode also resets the sense buffer and
    // status of the new request.
    Srb = srb;
    if (srb->Cdb[0] != op::kRequestSense)
        SetSenseCode(0);
    return true;
}

void VDrive::SetSenseCode(std::int32_t code)
{
    // The first error of a command wins: a later code is ignored until 0 clears the field. The
    // request below is filled from the kept code, not from the argument.
    if (SenseCode == 0 || code == 0)
        SenseCode = code;
    if (Srb) {
        std::uint8_t sense[SenseBytes];
        MakeSenseData(SenseCode, sense);
        if (Srb->SenseInfoBuffer)
            std::memcpy(Srb->SenseInfoBuffer, sense, std::min<std::size_t>(Srb->SenseInfoBufferLength, 16));
        Srb->ScsiStatus = static_cast<std::uint8_t>(SenseCode >> 16);
    }
    if (code != 0)
        TracePrintf("Drive%d->SetSenseCode(Command=%02X, %06X); Size=%d\n", Index, Srb ? Srb->Cdb[0] : 0, code,
                    Srb ? Srb->SenseInfoBufferLength : 0);
}

// Gives out the kept sense without clearing it, cut to the caller's size; bytes of the buffer
// beyond SenseBytes are left as they were.
void VDrive::SetSenseCode(std::uint8_t* buffer, std::size_t size) const
{
    std::uint8_t sense[SenseBytes];
    MakeSenseData(SenseCode, sense);
    std::memcpy(buffer, sense, std::min(size, SenseBytes));
}

// Tests run from no disc, to a disc still spinning up, to a pending attention; the first that
// applies sets the sense and fails the command.
bool VDrive::IsReady()
{
    if (LoadTick == 0) {
        SetSenseCode(SENSE_NO_MEDIUM);
        return false;
    }
    // For 2000 ms after a load the disc counts as becoming ready. The unsigned difference stays
    // right when the tick counter wraps.
    if (GetTickCount() - LoadTick < 2000) {
        SetSenseCode(SENSE_BECOMING_READY);
        return false;
    }
    if (AttentionSense != 0) {
        TracePrintf("Drive%d->IsReady: NewDiscLoaded(%06X).\n", Index, AttentionSense);
        SetSenseCode(AttentionSense);
        // An attention is reported once: the command that meets it fails, and the next one gets
        // through.
        AttentionSense = 0;
        return false;
    }
    return true;
}

void VDrive::Reset() { AttentionSense = SENSE_POWER_ON_RESET; }

void VDrive::DoorLock(int lock)
{
    DoorLocked = lock;
    if (lock)
        Info->Status |= VDriveInfo::STATUS_LOCKED;
    else
        Info->Status &= static_cast<std::uint16_t>(~VDriveInfo::STATUS_LOCKED);
}

// Forgets the folder both here and in the shared record, so a failed load leaves no path behind.
// Returns false for the caller's convenience.
bool VDrive::LoadFailed(std::int32_t sense)
{
    Path.clear();
    InfoFile.clear();
    Info->SetPath("");
    SetSenseCode(sense);
    return false;
}

// Loads the disc in a folder; a null path stands for an empty drive and returns false. A loaded
// disc is never replaced here: the same path, compared without case, succeeds and a different one
// is refused until Unload.
bool VDrive::Load(const char* path)
{
    TracePrintf("BOOL VDrive::Load(%s); begin\n", Text(path));
    if (hInfo) {
        TracePrintf("Drive%d->Load: File=%s, Now loaded.\n", Index, InfoFile.c_str());
        if (path && _stricmp(path, Path.c_str()) == 0)
            return true;
        SetSenseCode(SENSE_NO_MEDIUM_OTHER_DISC);
        return false;
    }
    BlockLength = 2048;
    ReadSpeed = WriteSpeed = 2822;
    SetSenseCode(0);
    DoorLock(0);
    StopAudio();
    Info->Status &= static_cast<std::uint16_t>(~VDriveInfo::STATUS_LOADED);
    TracePrintf("Drive%d->Load: File=%s\n", Index, Text(path));
    // On 9x the folder is forgotten only while a program's record is attached.
    if (UnloadTick && GetTickCount() - UnloadTick > 1000 && (!State().Win9x || Info != &OwnInfo)) {
        Path.clear();
        InfoFile.clear();
    }
    if (path) {
        TracePrintf("Drive%d->Load: NewDisc=%s\n", Index, path);
        if (State().Win9x)
            Beep(3);
        std::string qmr, qms;
        // A folder whose header file name would not fit a path field is not reachable.
        if (std::strlen(path) > MAX_PATH_CHARS || !JoinPath(path, DISCINFO_QMR, qmr) ||
            !JoinPath(path, DISCINFO_QMS, qms)) {
            // No system call failed here, so the error is set by hand for whoever reads LastError.
            State().LastError = STATUS_OBJECT_NAME_INVALID;
            TraceEprintf("Drive%d->Load: Path too long. Code=%X\n", Index, State().LastError);
            LoadFailed(SENSE_NO_MEDIUM_NOT_FOUND);
        } else {
            Path = path;
            // The first header name is preferred when both files exist; the second is only the
            // fallback, and its existence is tested next.
            InfoFile = IsFile(qmr) ? qmr : qms;
            if (!IsFile(InfoFile)) {
                TracePrintf("Drive%d->Load: Disc %s not found.\n", Index, Path.c_str());
                LoadFailed(SENSE_NO_MEDIUM_NOT_FOUND);
            } else if (Open()) {
                TracePrintf("Drive%d->Load: OpenDisc=%s Success.\n", Index, InfoFile.c_str());
                CurrentAddress = -1;
                // Queued for IsReady, which hands it out once the spin-up time is over, so the
                // host learns that the medium changed.
                AttentionSense = SENSE_MEDIUM_CHANGED;
                Info->Status = static_cast<std::uint16_t>((Info->Status | VDriveInfo::STATUS_LOADED) &
                                                          ~VDriveInfo::STATUS_EMPTY_REQUEST);
                AltFile.LoadDisc(this);
                // Its tracks' files known, a session left unended can end.
                RecoverSessionAtOnce();
                // Set last: until LoadTick is nonzero IsReady reports no medium, so a half-loaded
                // disc is not offered.
                LoadTick = GetTickCount();
                // A tick of 0 means nothing is loaded.
                if (LoadTick == 0)
                    LoadTick = 1;
            } else {
                SetSenseCode(SENSE_NO_MEDIUM_BAD_HEADER);
                TracePrintf("Drive%d->Load: OpenError=%s\n", Index, InfoFile.c_str());
            }
        }
        if (State().Win9x)
            Beep(hInfo ? 1 : 5);
    } else {
        // The empty request. Off 9x the status flag is raised only when the last write is more
        // than 3000 ms old, while the sense code is set in either case.
        InfoFile.clear();
        Path.clear();
        Info->SetPath("");
        // 9x keeps no write tick: an empty load always reports the eject.
        if (State().Win9x || GetTickCount() - WriteTick > 3000)
            Info->Status |= VDriveInfo::STATUS_EMPTY_REQUEST;
        SetSenseCode(SENSE_NO_MEDIUM_EMPTY_REQUEST);
    }
    TracePrintf("BOOL VDrive::Load(%s); end\n", Text(path));
    return hInfo != 0;
}

bool VDrive::Unload()
{
    TracePrintf("Drive%d->Unload: File=%s\n", Index, InfoFile.c_str());
    if (State().Win9x)
        Beep(1);
    // Cleared first, so that IsReady answers no medium while the rest is taken down.
    LoadTick = 0;
    // A write run left on ends in the disc's own folder.
    Close();
    Path.clear();
    // After Close, whose WaveClose may have opened a track's file for reading once more.
    AltFile.UnloadDisc();
    UnloadTick = GetTickCount();
    Disc.Clear();
    Info->Status &= static_cast<std::uint16_t>(~VDriveInfo::STATUS_LOADED);
    return true;
}

// Opens the header at InfoFile and reads it into Disc; Path must be set as well, because DiscRead
// looks there for further files. Fails if a header is already open.
bool VDrive::Open()
{
    if (hInfo) {
        TracePrintf("Drive%d->Open: Now open.\n", Index);
        return false;
    }
    if (!IsFile(InfoFile))
        return false;
    bool readOnly = (GetFileAttr(InfoFile) & platform::FILE_ATTRIBUTE_READONLY) != 0;
    hInfo = FileOpen(InfoFile, FILE_MODE_READ);
    if (!hInfo)
        return false;
    TracePrintf("Drive%d->Open: Reloading disc information.\n", Index);
    if (!DiscRead()) {
        Close();
    } else {
        // A header file marked read-only on the host is treated as a closed disc. The flag is set
        // on Disc in memory, after DiscRead, which would otherwise overwrite it.
        if (readOnly)
            Disc.Status |= DISC_CLOSED;
        PlayTick = PauseTick = GetTickCount();
        RecoverOpenTrack();
        // Works from the track table and TrackPending, so it follows the recovery of an open
        // track.
        SetNextWritableAddress();
        Disc.Path = Path;
    }
    TracePrintf("VDrive[%d]::Open() Exit = %B\n", Index, hInfo != 0);
    return hInfo != 0;
}

// Ends writing and playing and empties Disc. Ending the run and closing the wave come first
// because both still need the header handle and the track table. Open also calls this to drop a
// header that DiscRead refused.
bool VDrive::Close()
{
    TracePrintf("VDrive::Close() Entry\n");
    // A write run at once that the disc leaves with (taken out, the adapter stopping)
    // ends as a flush ends it; a track written track at once is found again on load.
    if (wTrack && hInfo && IsSessionAtOnceMode())
        EndWrite();
    WaveClose();
    StopAudio();
    if (hInfo)
        FileClose(hInfo);
    hInfo = 0;
    AccessTable.reset();
    Disc.Clear();
    // Nothing of the closed disc stays open for writing or playing.
    wTrack = nullptr;
    WaveTrack = nullptr;
    WaveFactor = 1;
    TrackPending = 0;
    TracePrintf("VDrive::Close() Exit\n");
    return true;
}

// Fills Disc from the open header file. The magic and the file size are checked before the image
// is taken over, its contents after; on failure Disc is left cleared, and nothing half-read
// remains.
bool VDrive::DiscRead()
{
    TracePrintf("VDrive::DiscRead(); Begin\n");
    Disc.Clear();
    std::uint8_t image[MIREL_HEADER_SIZE];
    std::uint64_t fileSize = 0;
    bool ok = driver::FileRead(hInfo, 0, image, sizeof image) &&
              std::memcmp(image + 4, MIREL_MAGIC, 8) == 0 && GetFileSize(hInfo, fileSize) &&
              fileSize >= MIREL_HEADER_SIZE;
    if (ok) {
        Disc.Assign(image);
        // The folder is outside input: the track table and the optional blocks must be
        // followable within the file before anything uses them.
        ok = Disc.IsValid() && CheckOptionalBlocks(Disc, fileSize) && Disc.SplitShift < 32;
        if (!ok)
            TraceEprintf("VDrive::DiscRead(); Bad header. File=%s\n", InfoFile.c_str());
    }
    if (!ok) {
        Disc.Clear();
        TracePrintf("VDrive::DiscRead(); End=false\n");
        return false;
    }
    if (Disc.ErrMapOffset != 0) {
        std::vector<std::uint8_t> map(ErrMapBytes);
        driver::FileRead(hInfo, Disc.ErrMapOffset, map.data(), ErrMapBytes);
        Disc.ErrMap.assign(map.data());
    }
    if (Disc.TitlesOffset != 0)
        driver::FileRead(hInfo, Disc.TitlesOffset, Disc.Titles.data(), static_cast<std::uint32_t>(Disc.Titles.size()));
    std::string readTimeFile;
    // The read time table is optional: without the file, or with one that cannot be read in full,
    // the disc loads with ReadTime empty.
    if (JoinPath(Path, std::string(DISCDATA) + ".rd0", readTimeFile)) {
        HANDLE h = FileOpen(readTimeFile, FILE_MODE_READ);
        if (h) {
            Disc.ReadTime = std::make_unique<std::uint8_t[]>(Mirel::ReadTimeBytes);
            if (!driver::FileRead(h, 0, Disc.ReadTime.get(), Mirel::ReadTimeBytes))
                Disc.ReadTime.reset();
            FileClose(h);
        }
    }
    TracePrintf("VDrive::DiscRead(); End=true\n");
    return true;
}

bool VDrive::DiscWrite()
{
    std::uint8_t image[MIREL_HEADER_SIZE];
    Disc.Write(image);
    return FileWrite(0, image, sizeof image);
}

// A test write reports success but leaves the header file untouched.
bool VDrive::UpdateDisc() { return IsTestWrite() ? true : DiscWrite(); }

// Reads from the header file, except when exactly the whole header is asked for at offset 0: that
// is built from Disc, which may be newer than the file. A read at offset 0 of a different size
// still comes from the file.
bool VDrive::FileRead(std::int64_t offset, void* buffer, std::uint32_t size)
{
    if (!hInfo)
        return false;
    // The programs' raw header read sees the header as the drive holds it.
    if (offset == 0 && size == MIREL_HEADER_SIZE) {
        Disc.Write(static_cast<std::uint8_t*>(buffer));
        return true;
    }
    if (!driver::FileRead(hInfo, offset, buffer, size))
        return false;
    Info->Status |= VDriveInfo::STATUS_READ_ACTIVITY;
    return true;
}

// Runs a write with LastError cleared, so that only its own error decides between the no-room and
// the write-error sense. If the write left no error, the earlier value is put back.
bool VDrive::Store(const std::function<bool()>& write)
{
    // The write's own error, not one left from before, tells why it failed.
    DriverState& s = State();
    const NTSTATUS kept = s.LastError;
    s.LastError = platform::nt::STATUS_SUCCESS;
    const bool ok = write();
    const NTSTATUS error = s.LastError;
    if (error == platform::nt::STATUS_SUCCESS)
        s.LastError = kept;
    // A host disk that is full and a file at the size the system allows both leave
    // the disc no room to grow.
    const bool noRoom = error == platform::nt::STATUS_DISK_FULL || error == platform::nt::STATUS_FILE_TOO_LARGE;
    if (!ok)
        SetSenseCode(noRoom ? SENSE_NO_ROOM : SENSE_WRITE_ERROR);
    return ok;
}

bool VDrive::FileWrite(std::int64_t offset, const void* buffer, std::uint32_t size)
{
    return Store([&] { return WriteHeaderFile(offset, buffer, size); });
}

// Does the write without setting sense; Store does that around it. Outside a write run hInfo is
// closed and opened anew, so a copy of the handle taken before the call is no longer valid after
// it.
bool VDrive::WriteHeaderFile(std::int64_t offset, const void* buffer, std::uint32_t size)
{
    if (!hInfo)
        return false;
    WriteTick = GetTickCount();
    // Outside a write run the header is held open for reading only: it is opened for
    // writing just for this write.
    bool reopen = !wTrack;
    if (reopen) {
        FileClose(hInfo);
        hInfo = driver::FileOpen(InfoFile, FILE_MODE_READ_WRITE);
        if (!hInfo) {
            // The disc stays open for reading when its header cannot be written.
            hInfo = driver::FileOpen(InfoFile, FILE_MODE_READ);
            return false;
        }
    }
    bool ok = driver::FileWrite(hInfo, offset, buffer, size);
    if (reopen) {
        FileClose(hInfo);
        hInfo = driver::FileOpen(InfoFile, FILE_MODE_READ);
        // Data that was written but whose header cannot be opened again counts as failure, as the
        // disc would not be readable.
        ok = ok && hInfo != 0;
    }
    // The 9x activity lamp shows every attempt.
    if (ok || State().Win9x)
        Info->Status |= VDriveInfo::STATUS_WRITE_ACTIVITY;
    return ok;
}

// Classifies the disc by its mix of tracks: base + 1 for mode 1 only, + 2 for audio only, + 3 for
// both in a single session, + 4 for the rest. With base 0x20, one audio and one mode 1 track in
// one session give 0x23; spread over two sessions they give 0x24.
std::uint8_t VDrive::GetMediaType() const
{
    if (!hInfo)
        return 0x71;
    std::uint8_t base = (Disc.Status & DISC_FINALISED_SOURCE) ? 0x00 : 0x20;
    int audio = 0, mode1 = 0, mode2 = 0;
    for (int i = 0; i < Disc.UsedTracks(); ++i) {
        std::uint8_t kind = Disc.Tracks[i].Mode & 0x38;
        if (kind & TRACK_AUDIO)
            ++audio;
        else if (kind == TRACK_MODE1)
            ++mode1;
        else if (kind == TRACK_MODE2)
            ++mode2;
    }
    if (Disc.UsedTracks() == 0)
        return base;
    if (mode1 > 0 && audio == 0 && mode2 == 0)
        return base + 1;
    if (audio > 0 && mode1 == 0 && mode2 == 0)
        return base + 2;
    if (audio > 0 && mode1 > 0 && mode2 == 0 && Disc.SessionCount == 1)
        return base + 3;
    return base + 4;
}

// Keeps the page for later and passes on the volumes of its four output ports, bytes 9, 11, 13 and
// 15. The caller must supply at least AudioPage.size() bytes, and no fewer than 16.
bool VDrive::SetAudioControlPage(const std::uint8_t* page)
{
    std::memcpy(AudioPage.data(), page, AudioPage.size());
    Info->Volume = {page[9], page[11], page[13], page[15]};
    return true;
}

// --- Layout --------------------------------------------------------------------

MirelTrack* VDrive::GetTrack(std::int32_t block)
{
    if (block < 0)
        block = 0;
    MirelTrack* found = nullptr;
    for (int i = 0; i < Disc.UsedTracks(); ++i) {
        if (Disc.Tracks[i].Start > block)
            break;
        found = &Disc.Tracks[i];
    }
    return found;
}

std::uint8_t VDrive::GetBlockMode(std::int32_t block)
{
    MirelTrack* track = GetTrack(block);
    return track ? track->Mode : 0;
}

// Track numbers count from 1, table entries from 0; a number outside the table gives 0.
std::uint8_t VDrive::GetTrackMode(int number) const
{
    if (number < 1 || number > Disc.UsedTracks())
        return 0;
    return Disc.Tracks[number - 1].Mode;
}

// Byte position of a block in the header file: for a track with Start 100, BlockSize 2048 and
// Offset 65536, block 110 gives 10 * 2048 + 65536 = 86016. Returns -1 for a split disc, whose
// blocks have no single file offset, and 0 when there is no track.
std::int64_t VDrive::GetFileOffset(std::int32_t block, std::int32_t)
{
    if (Disc.SplitShift != 0 && block >= 0)
        return -1;
    MirelTrack* track = GetTrack(block);
    if (!track)
        return 0;
    return (static_cast<std::int64_t>(block) - track->Start) * track->BlockSize + track->Offset;
}

std::int32_t VDrive::GetSessionAddress(int session) const
{
    for (int i = 0; i < Disc.UsedTracks(); ++i)
        if (Disc.Tracks[i].Session == session)
            return Disc.Tracks[i].Start;
    return -1;
}

// The end of a session is the furthest end among its tracks, moved on by the run-out on a disc
// written track at once.
std::int32_t VDrive::GetA2Address(int session) const
{
    std::int64_t end = -1;
    for (int i = 0; i < Disc.UsedTracks(); ++i)
        if (Disc.Tracks[i].Session == session)
            end = std::max(end, Disc.Tracks[i].End());
    if (Disc.IsTrackAtOnce())
        end += MIREL_TAO_RUN_OUT;
    return static_cast<std::int32_t>(end);
}

// Where the session after the given one may start. The cases go from closed discs, to a next
// session already there, to an estimate from the last track, and each relies on the earlier ones
// having been ruled out.
std::int32_t VDrive::GetB0Address(int session) const
{
    // A disc written at once and closed names no next session. One whose session's
    // write asked for a next session names where it starts, as a disc written track
    // at once does; so does a disc full after it (that is why it takes none).
    if (Disc.IsDiscAtOnce() && Disc.IsClosed())
        return -1;
    if (Disc.IsClosed() && Disc.SessionCount == session)
        return 0xFFFFFF;
    if (Disc.SessionCount > session) {
        // The next session begins with its 150-block pre-gap: a first track at 20150 gives 20000.
        for (int i = 0; i < Disc.UsedTracks(); ++i)
            if (Disc.Tracks[i].Session == session + 1)
                return Disc.Tracks[i].Start - 150;
        return -1;
    }
    if (Disc.UsedTracks() == 0)
        return -1;
    const MirelTrack& last = Disc.Tracks[Disc.UsedTracks() - 1];
    std::int64_t next = last.End() + (session == 1 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER);
    if (Disc.IsTrackAtOnce())
        next += MIREL_TAO_RUN_OUT;
    return static_cast<std::int32_t>(next);
}

// Tells whether a further session would no longer fit. It answers false while a track or session
// is open and for blank or closed discs. The sum is 64-bit to avoid overflow, and an end exactly
// at the capacity still fits.
bool VDrive::IsFull() const
{
    if (wTrack || TrackPending || Disc.IsBlank() || Disc.IsClosed() || (Disc.Status & DISC_SESSION_OPEN) ||
        Disc.SessionCount == 0)
        return false;
    // The next writable block is the next session's pre-gap; a track needs 300 blocks
    // (4 seconds) and its run-out after it.
    const std::int64_t end = static_cast<std::int64_t>(Disc.NextWritableAddress) + 150 + 300 + MIREL_TAO_RUN_OUT;
    return end > Disc.EffectiveCapacity();
}

bool VDrive::TakesNoSession() const { return Disc.IsClosed() || IsFull(); }

int VDrive::GetTrackCount(int session) const
{
    int n = 0;
    for (int i = 0; i < Disc.UsedTracks(); ++i)
        if (Disc.Tracks[i].Session == session)
            ++n;
    return n;
}

// Recomputes the address from the last track and stores it in Disc; a closed disc gets -1. The
// pending track is the entry just past the counted ones, at index TrackCount, so its end replaces
// the earlier result and the index is checked against the table size.
std::int32_t VDrive::SetNextWritableAddress()
{
    if (Disc.TrackCount == 0 && !TrackPending)
        Disc.Blank();
    if (Disc.IsClosed()) {
        Disc.NextWritableAddress = -1;
        TracePrintf("Drive%d->SetNextWritableAddress(); Is Closed Disc.\n", Index);
        return -1;
    }
    std::int64_t address = MIREL_BLANK_NEXT_WRITABLE;
    if (Disc.UsedTracks() > 0) {
        const MirelTrack& last = Disc.Tracks[Disc.UsedTracks() - 1];
        address = last.End();
        // Only a closed session is followed by a gap, and the one after the first session has its
        // own size; in an open session the next track continues directly.
        if (!(Disc.Status & DISC_SESSION_OPEN))
            address += Disc.SessionCount == 1 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER;
        if (Disc.IsTrackAtOnce())
            address += MIREL_TAO_RUN_OUT;
    }
    // An open track not closed yet: writing goes on after its run-out, which a disc
    // whose earlier session was written at once does not count.
    if (TrackPending && Disc.TrackCount < MIREL_MAX_TRACKS)
        address = Disc.Tracks[Disc.TrackCount].End() + (Disc.IsTrackAtOnce() ? MIREL_TAO_RUN_OUT : 0);
    Disc.NextWritableAddress = static_cast<std::int32_t>(address);
    TracePrintf("Drive%d->SetNextWritableAddress();\n", Index);
    TracePrintf("    DiscAtOnceMode     =%d\n", IsSessionAtOnceMode() ? 1 : 0);
    TracePrintf("    Disc.SessionCount  =%d\n", Disc.SessionCount);
    TracePrintf("    Disc.TrackCount    =%d\n", Disc.TrackCount);
    TracePrintf("    NextWritableAddress=%d\n", Disc.NextWritableAddress);
    TracePrintf("    Disc.Status        =%04X\n", Disc.Status);
    return Disc.NextWritableAddress;
}

// --- Wave files ----------------------------------------------------------------

bool VDrive::WaveOpen(MirelTrack* track, int mode)
{
    if (!track || !(track->Mode & TRACK_AUDIO))
        return false;
    bool writing = mode == FILE_MODE_CREATE;
    if (WaveTrack == track && !writing)
        return true;
    if ((hWave && WaveTrack != track) || writing)
        WaveClose();
    if (writing) {
        if (IsTestWrite())
            return true;
        // Set before the name is asked for, since a track stored inside the header file has no
        // file name.
        track->Storage |= STORAGE_WAVE_FILE;
        const char* name = AltFile.GetFileName(*track);
        if (!name)
            return false;
        hWave = FileOpen(name, FILE_MODE_CREATE);
        if (!hWave)
            return false;
        WaveTrack = track;
        // Zero means that the space for the header is not reserved yet; WaveWrite does that on its
        // first write.
        WaveBytes = 0;
        WaveFactor = 1;
        return true;
    }
    HANDLE h = AltFile.GetHandle(*track);
    if (!h)
        return false;
    std::uint8_t header[WAVE_HEADER_BYTES];
    int factor = 0;
    // Only 16-bit stereo is accepted: channels at byte 22, sample rate at 24, bits per sample at
    // 34.
    if (driver::FileRead(h, 0, header, sizeof header) &&
        platform::GetLe16(header + 22) == 2 && platform::GetLe16(header + 34) == 16)
        factor = WaveFactorOf(platform::GetLe32(header + 24));
    if (factor == 0) {
        // A refused wave is not the open wave: every open of its track is refused.
        WaveTrack = nullptr;
        return false;
    }
    WaveTrack = track;
    // The mark tells WaveClose that this wave is only read, so no header is written over it.
    WaveBytes = WAVE_READ_MARK;
    WaveFactor = factor;
    return true;
}

// Reads frames of the track WaveOpen made current and widens them to 44100 Hz. With factor 2 and
// 2352-byte frames, frame 10 starts at 10 * 2352 / 2 = 11760 and takes 1176 bytes; its 294 stereo
// samples are each written twice, which fills 2352 bytes.
bool VDrive::WaveRead(MirelTrack* track, std::int32_t frame, std::int32_t count, std::uint8_t* buffer,
                      std::size_t bufferSize)
{
    if (!track || !AltFile.GetHandle(*track) || WaveTrack != track || WaveFactor <= 0 || count < 0 ||
        static_cast<std::int64_t>(count) * CD_FRAME_BYTES > MAX_TRANSFER ||
        static_cast<std::size_t>(count) * CD_FRAME_BYTES > bufferSize)
        return false;
    std::int64_t offset = static_cast<std::int64_t>(frame) * CD_FRAME_BYTES / WaveFactor;
    std::uint32_t size = static_cast<std::uint32_t>(count * CD_FRAME_BYTES / WaveFactor);
    PoolBuffer scratch(size);
    if (!scratch.data())
        return false;
    bool ok = AltFile.Read(*track, offset, scratch.data(), size);
    ExpandWaveTo44100(scratch.data(), static_cast<std::int32_t>(size / 4), buffer, WaveFactor);
    if (ok)
        Info->Status |= VDriveInfo::STATUS_READ_ACTIVITY;
    return ok;
}

// Writes frames behind the wave header, at a position given by frame relative to the track's file.
// A test write shows activity and succeeds without a file, since WaveOpen created none.
bool VDrive::WaveWrite(MirelTrack* track, std::int32_t frame, std::int32_t count, const std::uint8_t* buffer)
{
    Info->Status |= VDriveInfo::STATUS_WRITE_ACTIVITY;
    WriteTick = GetTickCount();
    if (IsTestWrite())
        return true;
    if (!hWave || WaveTrack != track)
        return false;
    // Zeros hold the header's place until WaveHeaderWrite fills it in, and from here WaveBytes
    // counts header and samples together.
    if (WaveBytes == 0) {
        std::uint8_t zeros[WAVE_HEADER_BYTES] = {};
        if (!driver::FileWrite(hWave, 0, zeros, sizeof zeros))
            return false;
        WaveBytes = WAVE_HEADER_BYTES;
    }
    if (count < 0 || static_cast<std::int64_t>(count) * CD_FRAME_BYTES > MAX_TRANSFER || frame < 0) {
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    std::uint32_t bytes = static_cast<std::uint32_t>(count * CD_FRAME_BYTES);
    bool ok = driver::FileWrite(hWave, static_cast<std::int64_t>(frame) * CD_FRAME_BYTES + WAVE_HEADER_BYTES, buffer,
                                bytes);
    if (ok) {
        WaveBytes += static_cast<std::int32_t>(bytes);
        // The header follows every write: a write run that ends unannounced leaves
        // a wave of all the frames it wrote.
        ok = WaveHeaderWrite();
    }
    if (!ok)
        TracePrintf("Drive%d->WaveWrite: Error! Frame=%d, Count=%d, Result=%d\n", Index, frame, count, 0);
    return ok;
}

// Finishes the current wave file; with hWave at 0, as when reading, it changes no file and leaves
// WaveTrack alone.
bool VDrive::WaveClose()
{
    if (hWave && WaveBytes != WAVE_READ_MARK && !IsTestWrite())
        WaveHeaderWrite();
    if (hWave) {
        FileClose(hWave);
        // What was just written reads at once, as on a real recorder: the track's
        // file is opened for reading, and the next read takes the wave's header.
        if (WaveTrack && WaveBytes != WAVE_READ_MARK) {
            // Opened only after the write handle is closed. WaveTrack is then cleared, or the next
            // WaveOpen would take the track as already open and skip reading its header.
            AltFile.OpenTrack(*WaveTrack);
            WaveTrack = nullptr;
        }
    }
    hWave = 0;
    return true;
}

// The header of the wave being written, for the frames written so far: a wave
// closed before its first frame still gets one that says so.
bool VDrive::WaveHeaderWrite()
{
    // Never less than the header itself, so that a wave without samples gets a data size of 0
    // instead of a wrapped value. For ten 2352-byte frames the total is 46 + 23520 = 23566, the
    // RIFF size 23558 and the data size 23520.
    std::uint32_t total = static_cast<std::uint32_t>(std::max<std::int32_t>(WaveBytes, WAVE_HEADER_BYTES));
    std::uint8_t h[WAVE_HEADER_BYTES] = {};
    std::memcpy(h, "RIFF", 4);
    platform::PutLe32(h + 4, total - 8);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    // The format chunk has 18 bytes, the last two being an extension size of 0, which puts the
    // data chunk at byte 38 and the samples at 46.
    platform::PutLe32(h + 16, 18);
    platform::PutLe16(h + 20, 1);
    platform::PutLe16(h + 22, 2);
    platform::PutLe32(h + 24, 44100);
    platform::PutLe32(h + 28, 176400);
    platform::PutLe16(h + 32, 4);
    platform::PutLe16(h + 34, 16);
    platform::PutLe16(h + 36, 0);
    std::memcpy(h + 38, "data", 4);
    platform::PutLe32(h + 42, total - WAVE_HEADER_BYTES);
    return driver::FileWrite(hWave, 0, h, sizeof h);
}

} // namespace driver
