/*
 * Builds the program's list of CD drives and picks the current recorder. The constructor opens the
 * SCSI layer, settles which adapter is the virtual one and lets Refresh fill drives_, whose first
 * count_ entries are owned pointers without gaps, sorted by letter. Searches hand out those same
 * pointers, so a later Refresh or Remove can delete a drive a caller still holds. CurrentDrive is
 * borrowed too and is cleared before its drive is deleted. The last two methods work on the
 * auto-insert registry values instead.
 */
#include "scsi/drivelist.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/registry.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/aspidevice.h"
#include "scsi/drives.h"
#include "scsi/enum_autoinsert.h"
#include "scsi/scsilog.h"

RVDriveKeeper* DriveKeeper = nullptr;
RVDrive* CurrentDrive = nullptr;

namespace {

// The adapter inquiry's 60 bytes as the library returns them.
void DumpAdapterInquiry(const platform::scsi::aspi::SrbHaInquiry& q)
{
    // The packed size is 8 header bytes, 2 single bytes, 3 texts of 16 and a 2-byte tail, 60 in
    // all. Copying field by field keeps struct padding and the host's byte order out of the log.
    std::uint8_t bytes[60] = {};
    bytes[0] = q.Header.Cmd;
    bytes[1] = q.Header.Status;
    bytes[2] = q.Header.HaId;
    bytes[3] = q.Header.Flags;
    platform::PutLe32(bytes + 4, q.Header.Reserved);
    bytes[8] = q.HA_Count;
    bytes[9] = q.HA_SCSI_ID;
    std::memcpy(bytes + 10, q.HA_ManagerId, 16);
    std::memcpy(bytes + 26, q.HA_Identifier, 16);
    std::memcpy(bytes + 42, q.HA_Unique, 16);
    platform::PutLe16(bytes + 58, q.HA_Reserved);
    ScsiLogHexDump(bytes, sizeof bytes, "");
}


} // namespace

RVDriveKeeper::RVDriveKeeper(Choose choose)
{
    ScsiLog("RVDriveKeeper->RVDriveKeeper(Begin); Tick=%d\n", static_cast<int>(RVElapsedTicks()));
    int opened = AspiOpen();
    ScsiLog("AspiOpen() Result=%d\n", opened);
    RVClearLetterTable();
    RVSetVirtualAdapter(-1);

    ScsiLog("SCSI Adapter scanning...\n");
    int found = -1;
    for (int adapter = 0; adapter < AspiHosts(); ++adapter) {
        AspiPacket block;
        if (AspiHostAdapterInquiry(adapter, &block) != 0)
            continue;
        ScsiLog("Host adapter %d\n", adapter);
        DumpAdapterInquiry(block.Srb.Inquiry);
        // Seven bytes take in the closing NUL, so a longer name that starts with these six letters
        // does not match. Of several matching adapters the last one wins.
        if (std::memcmp(block.Srb.Inquiry.HA_Identifier, "gavlin", 7) == 0)
            found = adapter;
    }
    // On pass-through the transport knows the virtual adapter by its devices.
    RVSetVirtualAdapter(found >= 0 ? found : AspiVirtualAdapter());
    ScsiLog("Total %d adapter(s) found.\n", AspiHosts());
    // The virtual adapter must be set by now, because RVDrive's constructor already asks whether
    // the drive sits on it.
    if (AspiHosts() != 0)
        Refresh();
    for (int i = 0; choose == Choose::FirstRecorder && i < count_; ++i)
        if (SelectDrive(drives_[i]))
            break;
    ScsiLog("RVDriveKeeper->RVDriveKeeper(End); Tick=%d\n", static_cast<int>(RVElapsedTicks()));
}

RVDriveKeeper::~RVDriveKeeper()
{
    if (DriveKeeper == this)
        DriveKeeper = nullptr;
    for (int i = 0; i < count_; ++i) {
        if (CurrentDrive == drives_[i])
            CurrentDrive = nullptr;
        delete drives_[i];
        drives_[i] = nullptr;
    }
    count_ = 0;
    // The drives' destructors still send commands, so the layer closes after the last of them.
    AspiClose();
}

// Every listed drive is asked again, the first included: a drive that vanished
// must not keep receiving requests.
void RVDriveKeeper::Refresh()
{
    // Counting down stays right while Remove closes gaps: removing index 2 moves the old 3 to 2,
    // and that one has been asked already.
    for (int i = count_ - 1; i >= 0; --i) {
        std::uint8_t inquiry[96] = {};
        if (AspiInquiry(drives_[i]->DeviceId, inquiry, sizeof inquiry) != 0)
            Remove(i);
    }
    if (ScsiDevelopmentMode()) {
        ScsiLog("DriveKeeper::Refresh(); AspiHosts=%d\n", AspiHosts());
        AspiOpen();
        ScsiLog("DriveKeeper::Refresh(); AspiHosts=%d\n", AspiHosts());
    }
    for (int adapter = 0; adapter < AspiHosts() && count_ < kMaxDrives; ++adapter) {
        for (int target = 0; target <= 6 && count_ < kMaxDrives; ++target) {
            for (int lun = 0; lun <= 7 && count_ < kMaxDrives; ++lun) {
                std::uint16_t id = AspiMakeDeviceId(adapter, target, lun);
                // An unknown LUN ends this target, as does a failed inquiry below; a device of
                // another type just leads on to the next LUN.
                if (!AspiIsKnownDevice(id))
                    break;
                if (GetDrive(id))
                    continue;
                std::uint8_t inquiry[96] = {};
                if (AspiInquiry(id, inquiry, sizeof inquiry) != 0)
                    break;
                ScsiLog("DriveKeeper::Refresh(Host=%d, Target=%d, Lun=%d);\n", adapter, target, lun);
                ScsiLogHexDump(inquiry, sizeof inquiry, "### Inquiry result dump list. ###\n");
                // The whole byte is compared: 4 is WORM, 5 is CD-ROM, and a nonzero peripheral
                // qualifier in the top three bits rules the device out too.
                if (inquiry[0] != 4 && inquiry[0] != 5)
                    continue;
                auto drive = std::make_unique<RVDrive>(id);
                // RVDrive's constructor sets the type to 0 when its own inquiry shows neither
                // device type; the smart pointer then deletes the object.
                if (drive->DriveType == 0)
                    continue;
                drives_[count_++] = drive.release();
                drives_[count_ - 1]->Letter();
            }
        }
    }
    SortByLetter();
}

// Equal letters keep their order, and a guessed letter (bit 0x80) sorts after
// every sure one.
void RVDriveKeeper::SortByLetter()
{
    // A sure D is 0x44 and a guessed C is 0x43 | 0x80 = 0xC3, so D comes first.
    std::stable_sort(drives_, drives_ + count_,
                     [](const RVDrive* a, const RVDrive* b) { return a->DriveLetter < b->DriveLetter; });
}

// The old recorder is detached before the new one is tried. A failure therefore leaves no current
// drive and does not return to the old one; null simply deselects.
bool RVDriveKeeper::SelectDrive(RVDrive* drive)
{
    if (CurrentDrive && CurrentDrive != drive)
        CurrentDrive->Detach();
    CurrentDrive = nullptr;
    if (!drive || !drive->IsRecorder() || !drive->Attach())
        return false;
    CurrentDrive = drive;
    drive->SetSpeed(0x7FFFFFFF);
    drive->LoadEject(TRAY_ALLOW_REMOVAL);
    SptiAttach(drive->DeviceId);
    return true;
}

// Drives behind the removed one move down a place, so their indexes change.
bool RVDriveKeeper::Remove(int index)
{
    if (index < 0 || index >= count_)
        return false;
    if (CurrentDrive == drives_[index])
        CurrentDrive = nullptr;
    delete drives_[index];
    for (int i = index; i + 1 < count_; ++i)
        drives_[i] = drives_[i + 1];
    drives_[--count_] = nullptr;
    return true;
}

// The index reading comes first: with 3 drives listed, 2 means the third drive, while 0x0110 is
// looked up as a DeviceId.
RVDrive* RVDriveKeeper::GetDrive(int value) const
{
    if (value >= 0 && value < count_)
        return drives_[value];
    for (int i = 0; i < count_; ++i)
        if (drives_[i]->DeviceId == value)
            return drives_[i];
    return nullptr;
}

RVDrive* RVDriveKeeper::FindByLetter(int letter) const
{
    for (int i = 0; i < count_; ++i)
        if (drives_[i]->Letter() == letter)
            return drives_[i];
    return nullptr;
}

RVDrive* RVDriveKeeper::FindByName(const char* text) const
{
    if (!text)
        return nullptr;
    std::string s = text;
    // An empty part would be found in every text, so it counts as no match.
    auto has = [&](const std::string& part) { return !part.empty() && s.find(part) != std::string::npos; };
    std::vector<RVDrive*> matches;
    for (int i = 0; i < count_; ++i) {
        RVDrive* d = drives_[i];
        if ((has(d->VendorName) && has(d->ProductName)) || has(d->DisplayName) || has(d->EnumKey))
            matches.push_back(d);
    }
    if (matches.empty())
        return nullptr;
    if (matches.size() == 1)
        return matches[0];
    std::size_t colon = s.find(':');
    // Equal models are told apart by the character before the first colon, the D in "D: name".
    // Without such a drive the first match in list order is returned.
    if (colon != std::string::npos && colon > 0) {
        RVDrive* lettered = nullptr;
        for (RVDrive* d : matches)
            if (d->Letter() == static_cast<unsigned char>(s[colon - 1]))
                lettered = d;
        if (lettered)
            return lettered;
    }
    return matches[0];
}

RVDrive* RVDriveKeeper::FindByTrack(int track, int start, int length) const
{
    // A drive that is not ready yet is asked again after the others have had their turn.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < count_; ++i) {
            RVDrive* d = drives_[i];
            if (d->IsReady(0) && !d->IsBlankDisc() && d->GetTrackStart(track) == start &&
                d->GetTrackLength(track) == length)
                return d;
        }
    return nullptr;
}

bool RVDriveKeeper::SetInactivityTimer(int ms)
{
    for (int i = 0; i < count_; ++i)
        drives_[i]->SetInactivityTimer(ms);
    return true;
}

bool RVDriveKeeper::IsAutoInsertEnabled() const
{
    bool enabled = false;
    auto listed = [this](const std::string& name) {
        for (int i = 0; i < count_; ++i)
            if (rvpathtext::EqualNoCase(name, std::string_view(drives_[i]->EnumKey, 24)))
                return true;
        return false;
    };
    ForEachAutoInsert(platform::KEY_READ, listed, [&](platform::HKEY key) {
        platform::BYTE data[256] = {};
        platform::DWORD size = sizeof data;
        platform::DWORD type = 0;
        // The first data byte decides, and among several keys the last one that yields a value
        // sets the answer.
        if (platform::RegQueryValueEx(key, kAutoInsert, &type, data, &size) == 0 && size > 0)
            enabled = data[0] != 0;
    });
    return enabled;
}

bool RVDriveKeeper::DisableAutoInsert()
{
    bool written = false;
    auto every = [](const std::string&) { return true; };
    ForEachAutoInsert(platform::KEY_READ | platform::KEY_SET_VALUE, every, [&](platform::HKEY key) {
        platform::DWORD size = 0;
        // Keys without the value are skipped, so none gets it newly created. The filter accepts
        // names of unlisted drives as well.
        if (platform::RegQueryValueEx(key, kAutoInsert, nullptr, nullptr, &size) != 0)
            return;
        const platform::BYTE zero = 0;
        if (platform::RegSetValueEx(key, kAutoInsert, platform::REG_BINARY, &zero, 1) == 0)
            written = true;
    });
    return written;
}
