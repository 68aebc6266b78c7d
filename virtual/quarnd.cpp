/*
 * Exchanges the information record with one drive: ReadInfo lets the drive fill it, WriteInfo
 * hands it back with a mode, and both use Send, whose buffer is the shared record itself. A read
 * therefore overwrites changes not yet sent, so mounting, ejecting, reloading and changing the
 * type read first, change a field and then write, all under one RecordHold. An empty folder field
 * means no disc. Mount ejects the current disc, writes the new folder and tries to put the old one
 * back on refusal; WaitLoaded polls for the loaded status, and Follow picks up changes made by
 * other programs.
 */
#include "virtual/quarnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/kernelobj.h"
#include "platform/scsi_opcodes.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelock.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/format/mirel_format.h"
#include "virtual/format/vdrive_info.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

namespace {

constexpr std::size_t kPathOffset = 32;
constexpr std::size_t kStatusOffset = 292;
constexpr std::size_t kErrorOffset = 300;
constexpr std::size_t kTypeOffset = 9;
// Longer than the longest record write (60 s): a holder that hangs delays the others
// but does not stop them.
constexpr std::uint32_t kRecordHoldMs = 70000;

// The LUN goes in the top three bits of CDB byte 1: LUN 3 gives 0x60.
std::uint8_t LunBits(std::uint16_t deviceId) { return static_cast<std::uint8_t>((deviceId & 7) << 5); }

bool IsNt4x()
{
    DWORD word = RVGetOsVersion();
    return (word & 0x20000) && ((word >> 8) & 0xFF) == 4;
}

std::int32_t Now() { return static_cast<std::int32_t>(platform::WallClockSeconds()); }

// A disc loaded from a host path names a host folder; the drive takes the Windows
// form of it, where there is one.
std::string DriveForm(const std::string& folder)
{
    const std::string win = vdpaths::WinForm(folder);
    return win.empty() ? folder : win;
}

// The folder a drive is given for a disc: a magazine's first member's.
std::string LoadedFolder(RVQuarn& disc)
{
    // A magazine's own folder is the path of its INI file, which is no disc folder, so a member
    // stands in; without members the result is empty.
    if (!disc.IsMagazine())
        return DriveForm(disc.Folder());
    RVQuarns* members = disc.Members();
    return members && members->Count() > 0 && members->Get(0) ? DriveForm(members->Get(0)->Folder()) : std::string();
}

// The drive's own number: byte 44 of a virtual drive's INQUIRY data. A drive that
// does not give one is numbered by its place, target × 8 + LUN, which no other
// drive of the adapter shares.
int NumberOf(RVDrive* drive)
{
    // The inquiry data is read only when the vendor field does not match yet, then tested again,
    // because the read may fail or the drive may not be virtual.
    if (std::memcmp(drive->Inquiry + 8, "KAVRIN  ", 8) != 0)
        drive->ReadInquiry();
    if (std::memcmp(drive->Inquiry + 8, "KAVRIN  ", 8) == 0)
        return drive->Inquiry[44];
    // Device id 0x23 is target 2, LUN 3, and gives 2 × 8 + 3 = 19.
    return ((drive->DeviceId >> 4) & 0x0F) * 8 + (drive->DeviceId & 0x0F);
}

std::uint32_t MountError(DWORD sense)
{
    switch (sense) {
    case 0x023A00: return 0x2001001a;
    case 0x023A01: return 0x2001001b;
    case 0x023A02: return 0x2001001c;
    case 0x023A03: return 0x2001001d;
    case 0x023A04: return 0x2001001e;
    case 0x052600: return VDERR_DRIVE_RECORD_REFUSED;
    // A sense code not listed, zero included, is reported as a general command failure.
    default: return VDERR_COMMAND_FAILED;
    }
}

// Another program writes on the drive: its disc stays in until that ends.
bool WriterKeepsDisc(const RVDrive& drive, std::uint32_t& error)
{
    // The error is written only on refusal, so Mount can start from zero and test the variable
    // afterwards, and an earlier lastError_ survives when nothing blocks.
    if (!RVDriveLockedElsewhere(drive))
        return false;
    error = VDERR_DRIVE_WRITING;
    return true;
}

// A magazine is in the drive as one of its members.
bool HoldsFolder(RVQuarn& disc, const std::string& folder)
{
    const RVQuarn::Place place = RVQuarn::PlaceOf(folder);
    if (disc.IsAt(place))
        return true;
    RVQuarns* members = disc.IsMagazine() ? disc.Members() : nullptr;
    for (int i = 0; members && i < members->Count(); ++i)
        if (members->Get(i) && members->Get(i)->IsAt(place))
            return true;
    return false;
}

} // namespace

RVQuarnd::RecordHold::RecordHold(const RVQuarnd& drive) : lock_(drive.lock_)
{
    // Without a mutex the caller goes on unheld.
    if (!lock_)
        return;
    const platform::DWORD got = platform::WaitForSingleObject(static_cast<platform::HANDLE>(lock_), kRecordHoldMs);
    // An abandoned mutex also belongs to the waiter: its last owner ended without releasing it.
    // Not counting it as held would leave it unreleased and block the other programs.
    held_ = got == platform::WAIT_OBJECT_0 || got == platform::WAIT_ABANDONED;
}

RVQuarnd::RecordHold::~RecordHold()
{
    if (held_)
        platform::ReleaseMutex(static_cast<platform::HANDLE>(lock_));
}

RVQuarnd::RVQuarnd(RVDrive* drive) : drive_(drive)
{
    // The number must be known first, since both shared names are built from it; programs meet on
    // the same mutex and block only if they compute the same number.
    number_ = NumberOf(drive);
    char name[64];
    std::snprintf(name, sizeof name, "KavrinVirtualDriveRecordLock%d", number_);
    lock_ = platform::CreateMutex(false, name);
    // The attach and its count go together, so that a last program leaving meanwhile
    // cannot detach the drive from a record just attached.
    RecordHold hold(*this);
    std::snprintf(name, sizeof name, "KavrinVirtualDriveInformation%d", number_);
    platform::HANDLE mapping = platform::OpenFileMapping(platform::FILE_MAP_WRITE, name);
    if (!mapping)
        mapping = platform::CreateFileMapping(BlockSize, name);
    mapping_ = mapping;
    if (mapping)
        block_ = static_cast<std::uint8_t*>(platform::MapViewOfFile(mapping, platform::FILE_MAP_WRITE, 0, BlockSize));
    if (block_) {
        // Two programs may attach at the same moment: the count changes interlocked.
        __atomic_add_fetch(block_, 1, __ATOMIC_SEQ_CST);
    } else {
        if (mapping_) {
            platform::CloseHandle(static_cast<platform::HANDLE>(mapping_));
            mapping_ = nullptr;
        }
        // With no shared memory the object works on a private block of its own. mapping_ stays
        // null, which later keeps the drive from being pointed at this record and the destructor
        // from detaching it.
        block_ = ownBlock_;
        block_[0] = 1;
    }
    record_ = block_ + RecordOffset;
    platform::PutLe16(record_, VDriveInfo::Size);
    platform::PutLe16(record_ + 2, VDriveInfo::CurrentVersion);
    ReadInfo();
    // Only a shared record is worth pointing the drive at.
    if (mapping_)
        WriteInfo(VDI_SET_INFORMATION_POINTER);
    ReadDiscFile(0, nullptr, 0);
}

RVQuarnd::~RVQuarnd()
{
    if (mapping_) {
        // The order matters: the detach sends the record, so the view must still be mapped and the
        // RVDrive alive, and the hold must end before the mutex handle is closed below.
        RecordHold hold(*this);
        if (__atomic_sub_fetch(block_, 1, __ATOMIC_SEQ_CST) == 0)
            WriteInfo(VDI_END_OF_SUPPORT);
        if (platform::UnmapViewOfFile(block_))
            platform::CloseHandle(static_cast<platform::HANDLE>(mapping_));
    }
    if (lock_)
        platform::CloseHandle(static_cast<platform::HANDLE>(lock_));
}

int RVQuarnd::AttachCount() const { return block_ ? __atomic_load_n(block_, __ATOMIC_SEQ_CST) : 0; }

std::string RVQuarnd::Folder() const
{
    if (!record_)
        return {};
    const char* p = reinterpret_cast<const char*>(record_ + kPathOffset);
    // The bound of 259 keeps a field without a NUL from running into the bytes behind it.
    return std::string(p, strnlen(p, VDriveInfo::PathBytes - 1));
}

void RVQuarnd::SetFolder(const std::string& folder)
{
    // Clearing the whole field first removes the tail of a longer old folder and supplies the NUL.
    // A folder over 259 bytes is cut, without an error.
    std::memset(record_ + kPathOffset, 0, VDriveInfo::PathBytes);
    std::memcpy(record_ + kPathOffset, folder.data(), std::min(folder.size(), VDriveInfo::PathBytes - 1));
}

std::uint16_t RVQuarnd::Status() const { return record_ ? platform::GetLe16(record_ + kStatusOffset) : 0; }

void RVQuarnd::SetStatus(std::uint16_t status) { platform::PutLe16(record_ + kStatusOffset, status); }

std::int32_t RVQuarnd::LoadError() const
{
    return record_ ? static_cast<std::int32_t>(platform::GetLe32(record_ + kErrorOffset)) : 0;
}

bool RVQuarnd::IsBusy() const { return (Status() & STATUS_BUSY) != 0; }

bool RVQuarnd::Send(std::uint8_t opcode, int seconds)
{
    AspiPacket* b = AspiGetPacket(drive_->DeviceId);
    if (!b)
        return false;
    auto& exec = b->Srb.Exec;
    // The direction is seen from the program: reading brings the record in, any other opcode sends
    // it out.
    b->Srb.Header.Flags |= opcode == platform::scsi::op::kReadDriveInformation ? platform::scsi::aspi::SRB_DIR_IN : platform::scsi::aspi::SRB_DIR_OUT;
    exec.CDBLen = 12;
    std::memset(exec.CDBByte, 0, sizeof exec.CDBByte);
    exec.CDBByte[0] = opcode;
    exec.CDBByte[1] = LunBits(drive_->DeviceId);
    exec.CDBByte[8] = 0x04;   // 1024, big-endian in bytes 6-9
    exec.BufPointer = record_;
    exec.BufLen = VDriveInfo::Size;
    if (AspiPost(b) != 0)
        return false;
    return AspiWait(b, seconds) == 0;
}

bool RVQuarnd::ReadInfo()
{
    if (!record_)
        return false;
    RecordHold hold(*this);
    return Send(platform::scsi::op::kReadDriveInformation, 10);
}

bool RVQuarnd::WriteInfo(std::uint16_t mode)
{
    if (!record_) {
        lastError_ = VDERR_COMMAND_FAILED;
        return false;
    }
    RecordHold hold(*this);
    // Set again before each write, because a read lets the drive overwrite these header fields.
    // The mode tells the drive what the write is for.
    platform::PutLe16(record_, VDriveInfo::Size);
    platform::PutLe16(record_ + 2, VDriveInfo::CurrentVersion);
    platform::PutLe16(record_ + 4, mode);
    if (!Send(platform::scsi::op::kWriteDriveInformation, 60)) {
        lastError_ = VDERR_COMMAND_FAILED;
        return false;
    }
    return true;
}

void RVQuarnd::Mount(RVQuarn* disc)
{
    if (!disc) {
        if (mounted_)
            Eject();
        return;
    }
    if (!record_ || !disc->IsAvailable()) {
        lastError_ = VDERR_UNREACHABLE;
        disc->lastError_ = VDERR_UNREACHABLE;
        return;
    }
    // A disc already in and loaded needs no work. The call may also drop a mount that never
    // loaded, so mounted_ can be null from here on.
    if (disc == mounted_ && WaitLoaded(0))
        return;
    // A drive another program writes on keeps its disc; a drive this program loaded
    // gives the disc up below, one that another program loaded keeps it.
    std::uint32_t refusal = 0;
    WriterKeepsDisc(*drive_, refusal);
    // A drive that holds this very disc object is no obstacle, as the loop below ejects it there;
    // a different object with the same folder is refused.
    RVQuarnd* holder = OwningList && !refusal ? FindDriveHolding(*OwningList, disc->Folder()) : nullptr;
    if (holder && holder != this && holder->mounted_ != disc)
        refusal = VDERR_IN_OTHER_DRIVE;
    if (refusal) {
        lastError_ = refusal;
        disc->lastError_ = refusal;
        return;
    }
    // What the drive holds goes back in when the new disc is not taken.
    RVQuarn* const before = mounted_;
    // Saved before Eject, which clears mounted_ and loadedHere_.
    const bool beforeHere = loadedHere_;
    const auto beforeTime = mountTime_;
    if (mounted_)
        Eject();
    if (OwningList) {
        for (int i = 0; i < OwningList->Count(); ++i) {
            RVQuarnd* other = OwningList->Get(i);
            if (other && other != this && other->mounted_ == disc) {
                other->Eject();
                other->mounted_ = nullptr;
            }
        }
    }
    RecordHold hold(*this);
    // The whole record is sent, so its other fields must be the drive's current ones before the
    // folder is changed.
    ReadInfo();
    // A disc another program loaded is in the record alone.
    const std::string held = before ? LoadedFolder(*before) : Folder();
    SetFolder(LoadedFolder(*disc));
    if (WriteInfo(VDI_SET_DISC)) {
        lastError_ = 0;
        mountTime_ = Now();
        mounted_ = disc;
        loadedHere_ = true;
        return;
    }
    SetFolder("");
    SetStatus(Status() & ~STATUS_LOADED);
    std::uint32_t code;
    // An eject 12 seconds ago gives this code whatever the sense says, and so does the one made
    // earlier in this call. Zero means this object has not ejected yet.
    if (RVIsNt4OrLater() && ejectTime_ != 0 && Now() - ejectTime_ < 20)
        code = VDERR_EJECTED_RECENTLY;
    else
        code = MountError(AspiSenseCode());
    // The error code is settled by now, because putting the old disc back sends another command.
    // Another program's disc goes back too, but mounted_ then stays null and Follow can pick it
    // up.
    if (!held.empty()) {
        SetFolder(held);
        if (!WriteInfo(VDI_SET_DISC)) {
            SetFolder("");
        } else if (before) {
            mounted_ = before;
            loadedHere_ = beforeHere;
            mountTime_ = beforeTime;
        }
    }
    // Stands even when the old disc went back in, and replaces the general failure that WriteInfo
    // stored.
    lastError_ = code;
    if (code)
        disc->lastError_ = code;
}

bool RVQuarnd::Eject()
{
    if (!record_)
        return false;
    {
        // The inner block ends the hold before the refresh and the sleep, so other programs do not
        // wait through them.
        RecordHold hold(*this);
        if (Folder().empty() && !mounted_)
            return true;
        if (WriterKeepsDisc(*drive_, lastError_))
            return false;
        ReadInfo();
        SetFolder("");
        if (!WriteInfo(VDI_SET_DISC)) {
            if (mounted_)
                SetFolder(DriveForm(mounted_->Folder()));
            return false;
        }
    }
    RVRefreshRemovableDrives(drive_->Letter());
    platform::Sleep(IsNt4x() ? 3000 : 200);
    mounted_ = nullptr;
    loadedHere_ = false;
    SetFolder("");
    SetStatus(Status() & ~STATUS_LOADED);
    ejectTime_ = Now();
    return true;
}

bool RVQuarnd::WaitLoaded(int timeoutMs)
{
    std::uint32_t start = platform::GetTickCount();
    while (mounted_) {
        ReadInfo();
        if (Status() & STATUS_LOADED)
            return true;
        // Unsigned subtraction stays right when the tick counter wraps. A timeout of 0 or less
        // makes one check and no sleep.
        if (platform::GetTickCount() - start >= static_cast<std::uint32_t>(std::max(timeoutMs, 0)))
            break;
        // A hundredth of the timeout, at least 50 ms: 10000 gives 100, 1000 gives 50.
        platform::Sleep(static_cast<std::uint32_t>(std::max(timeoutMs / 100, 50)));
    }
    // A disc still not loaded after the grace period is given up, counted from the mount and not
    // from this call, so repeated short waits reach it too.
    if (mounted_ && Now() - mountTime_ > (RVIsNt4OrLater() ? 30 : 5))
        mounted_ = nullptr;
    return false;
}

bool RVQuarnd::Follow(const RVQuarns& rack)
{
    if (!record_)
        return false;
    const std::string folder = Folder();
    // The record no longer names a disc, so one still noted here was taken out elsewhere; the time
    // is kept as if ejected here.
    if (folder.empty()) {
        if (!mounted_)
            return false;
        mounted_ = nullptr;
        loadedHere_ = false;
        ejectTime_ = Now();
        return true;
    }
    // Compared by place, members included, because for a magazine the record names a member's
    // folder.
    if (mounted_ && HoldsFolder(*mounted_, folder))
        return false;
    // A disc still on its way in (or one the drive could not load) is looked at again.
    if (!(Status() & STATUS_LOADED))
        return false;
    // The rack comes first, so that a disc listed there is not given a second record from outside.
    RVQuarn* disc = rack.FindByPath(folder, nullptr);
    if (!disc && OwningList)
        disc = OwningList->OutsideDisc(folder);
    if (!disc || disc == mounted_)
        return false;
    mounted_ = disc;
    loadedHere_ = false;
    mountTime_ = Now();
    return true;
}

bool RVQuarnd::Reload()
{
    // A magazine is refused because its folder names the INI file, not a disc.
    if (!record_ || !mounted_ || mounted_->IsMagazine())
        return false;
    if (WriterKeepsDisc(*drive_, lastError_))
        return false;
    RecordHold hold(*this);
    ReadInfo();
    SetFolder(DriveForm(mounted_->Folder()));
    if (WriteInfo(VDI_SET_DISC)) {
        // Restarts the grace period that WaitLoaded measures.
        mountTime_ = Now();
        return true;
    }
    lastError_ = MountError(AspiSenseCode());
    return false;
}

bool RVQuarnd::ReadDiscFile(std::int64_t offset, void* buffer, std::uint32_t length)
{
    if (!record_)
        return false;
    if (buffer)
        return AspiRead(drive_->DeviceId, static_cast<std::int32_t>(offset), -1, buffer, length) == 0;
    if (!mounted_)
        return false;
    // With no buffer this is a probe: the 4096 bytes are dropped, and only a successful read gives
    // the mounted disc the folder in the record.
    std::vector<std::uint8_t> header(4096);
    if (AspiRead(drive_->DeviceId, 0, -1, header.data(), static_cast<std::uint32_t>(header.size())) != 0)
        return false;
    mounted_->SetFolder(Folder());
    return true;
}

int RVQuarnd::SetDriveType(int type)
{
    RecordHold hold(*this);
    ReadInfo();
    int previous = record_ ? record_[kTypeOffset] : 0;
    // A negative type only asks: nothing is written and the current type is returned.
    if (type >= 0 && record_) {
        record_[kTypeOffset] = static_cast<std::uint8_t>(type);
        WriteInfo(VDI_NEW_DRIVE_COUNT);
    }
    return previous;
}

int RVQuarnd::GetIndex() { return OwningList ? OwningList->IndexOf(this) : -1; }
