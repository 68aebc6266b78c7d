/*
 * Sends SCSI requests through device handles opened by name and works out the port, target and LUN
 * of the drives. The first open of a drive letter enumerates the computer's devices if that has
 * not been done, then asks the drive for its inquiry data. Enumeration opens the drive letters,
 * matches their inquiry data against what the ports report, adds the port numbers, sorts by
 * address and closes the handles. One process-wide list holds the result and other lists copy it;
 * EnsureOpen reopens a closed entry for its next request.
 */
#include "rvl/rvspti.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

using namespace platform::scsi;

namespace {

constexpr DWORD kDefaultShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kDefaultAccess = GENERIC_READ | GENERIC_WRITE;
constexpr std::size_t kPortBuffer = 4096;
// Bytes 0 to 31 of the inquiry data end with the vendor and product names. The revision lies
// behind them, and two drives of one model compare equal.
constexpr std::size_t kMatchBytes = 32;

// 0 never enumerated, 1 running, 2 done.
std::atomic<int> enumerationState{0};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsPortName(const std::string& name)
{
    if (name.size() < 8)
        return false;
    return Upper(name[4]) == 'S' && Upper(name[5]) == 'C' && Upper(name[6]) == 'S' && Upper(name[7]) == 'I';
}

// The letters of a mode text: "r", "w", "sr", "sw".
void ParseMode(const char* mode, DWORD& access, DWORD& share)
{
    // Both values start from nothing, so a right that the text does not name is not requested.
    // "rswsr" gives read access with both kinds of sharing; skipping the letter after s keeps "sw"
    // from granting write access.
    access = 0;
    share = 0;
    for (const char* p = mode; *p; ++p) {
        if (*p == 's' && (p[1] == 'r' || p[1] == 'w')) {
            share |= p[1] == 'r' ? FILE_SHARE_READ : FILE_SHARE_WRITE;
            ++p;
        } else if (*p == 'r') {
            access |= GENERIC_READ;
        } else if (*p == 'w') {
            access |= GENERIC_WRITE;
        }
    }
}

bool OpenEither(RVSpti& device, const char* name)
{
    return device.Open(name, "rwswsr") || device.Open(name, "rswsr");
}

} // namespace

void RVSptiPacket::Reset()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    Spt = platform::scsi::ScsiPassThroughDirect{};
    // The length covers the system's part alone, while the sense offset counts from the start of
    // the whole packet.
    Spt.Length = sizeof Spt;
    Spt.SenseInfoLength = sizeof Sense;
    Spt.SenseInfoOffset = offsetof(RVSptiPacket, Sense);
}

RVSpti::RVSpti() : share_(kDefaultShare), access_(kDefaultAccess) {}

RVSpti::~RVSpti()
{
    users_ = 0;
    Close();
}

bool RVSpti::Open(const char* name, const char* mode)
{
    DWORD access = access_, share = share_;
    if (mode)
        ParseMode(mode, access, share);
    return OpenDevice(name, access, share);
}

bool RVSpti::OpenDevice(const char* name, DWORD access, DWORD share) { return OpenHandle(name, access, share, false); }

bool RVSpti::OpenHandle(const char* name, DWORD access, DWORD share, bool forRequest)
{
    if (IsOpen())
        Close();
    std::string wanted = name ? name : "";
    // A new name drops what is known about the old device, so a failed open leaves no name for
    // EnsureOpen to use. The same name keeps its inquiry data, and reopening needs no second
    // INQUIRY.
    if (wanted != name_) {
        name_.clear();
        std::memset(inquiry_, 0, sizeof inquiry_);
        driveLetter_ = 0;
    }
    ScsiHandle h = forRequest ? ScsiOpenForRequest(wanted, access, share) : ScsiCreateFile(wanted, access, share);
    if (h == kInvalidScsiHandle) {
        lastError_ = platform::GetLastError();
        return false;
    }
    handle_ = h;
    if (wanted.size() >= 6 && ((wanted[4] >= 'A' && wanted[4] <= 'Z') || (wanted[4] >= 'a' && wanted[4] <= 'z')) &&
        wanted[5] == ':')
        driveLetter_ = Upper(wanted[4]);
    name_ = wanted;
    share_ = share;
    access_ = access;
    // Byte 8 is the first vendor character; zero means that no inquiry data has been read yet.
    // While an enumeration runs, the list built here stays empty because EnumerateSystem refuses a
    // nested run. Without that refusal, opening a drive and enumerating would call each other
    // endlessly.
    if (driveLetter_ && inquiry_[8] == 0) {
        {
            RVSptiEnum all(true);
            for (int i = 0; i < all.Count(); ++i)
                if (all.Item(i)->DriveLetter() == driveLetter_)
                    address_ = all.Item(i)->Address();
        }
        RVSptiPacket packet;
        packet.Spt.CdbLength = 6;
        packet.Spt.DataIn = SCSI_IOCTL_DATA_IN;
        packet.Spt.DataTransferLength = sizeof inquiry_;
        packet.Spt.DataBuffer = inquiry_;
        packet.Spt.TimeOutValue = 16;
        packet.Spt.Cdb[0] = 0x12;
        packet.Spt.Cdb[4] = sizeof inquiry_;
        // The result does not decide the open. If byte 8 is still zero afterwards, the next open
        // asks again.
        PassThrough(packet);
        // Four bits each for target and LUN, with the path above them: path 1, target 2, LUN 0
        // gives 0x120.
        address_ = packet.Spt.PathId << 8 | packet.Spt.TargetId << 4 | packet.Spt.Lun;
    }
    return true;
}

bool RVSpti::EnsureOpen()
{
    if (name_.empty())
        return false;
    if (!IsOpen()) {
        std::string name = name_;
        return OpenHandle(name.c_str(), access_, share_, true);
    }
    return true;
}

bool RVSpti::Close()
{
    if (!IsOpen())
        return false;
    ScsiHandle h = handle_;
    // Forgotten before the close call, so a handle whose close fails is not closed again later.
    // The name stays for EnsureOpen.
    handle_ = kInvalidScsiHandle;
    if (!ScsiCloseHandle(h)) {
        lastError_ = platform::GetLastError();
        return false;
    }
    return true;
}

bool RVSpti::Duplicate(const RVSpti& from)
{
    if (this == &from)
        return true;
    Close();
    // Taking the identity first lets the open skip its own INQUIRY, whose
    // enumeration would copy devices again, each copy opening and enumerating.
    name_ = from.name_;
    driveLetter_ = from.driveLetter_;
    address_ = from.address_;
    std::memcpy(inquiry_, from.inquiry_, sizeof inquiry_);
    if (!OpenDevice(from.name_.c_str(), from.access_, from.share_)) {
        DWORD error = lastError_;
        // The identity was taken over before the open, so a failure has to remove it again;
        // otherwise EnsureOpen would try a device that this object never opened.
        name_.clear();
        driveLetter_ = 0;
        address_ = 0;
        std::memset(inquiry_, 0, sizeof inquiry_);
        lastError_ = error;
        return false;
    }
    access_ = from.access_;
    share_ = from.share_;
    return true;
}

bool RVSpti::CountUser(bool add)
{
    if (add) {
        ++users_;
        return true;
    }
    if (users_ <= 0)
        return false;
    --users_;
    return true;
}

// Needs an open handle. True means that the system carried the request out, not that the device
// accepted the command: that shows in the SCSI status and sense bytes. A failed call leaves both
// as the last successful one set them.
bool RVSpti::PassThrough(RVSptiPacket& packet)
{
    DWORD returned = 0;
    bool ok = ScsiDeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, &packet, sizeof packet, &packet,
                                  sizeof packet, &returned);
    packet.Result = ok ? 1 : 0;
    if (ok) {
        lastScsiStatus_ = packet.Spt.ScsiStatus;
        std::memcpy(lastSense_, packet.Sense, sizeof lastSense_);
    } else {
        packet.Error = platform::GetLastError();
        lastError_ = packet.Error;
    }
    return ok;
}

bool RVSpti::GetInquiryData(void* buffer, DWORD size, DWORD* bytesReturned)
{
    if (IsPortName(name_)) {
        DWORD returned = 0;
        if (!Control(IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer, size, &returned))
            return false;
        if (bytesReturned)
            *bytesReturned = returned;
        return true;
    }
    if (!driveLetter_) {
        lastError_ = platform::ERROR_INVALID_FUNCTION;
        return false;
    }
    // The length has a single byte in the command, so a 4096-byte buffer asks for 255.
    DWORD length = size < 255 ? size : 255;
    RVSptiPacket packet;
    packet.Spt.CdbLength = 6;
    packet.Spt.DataIn = SCSI_IOCTL_DATA_IN;
    packet.Spt.DataTransferLength = length;
    packet.Spt.DataBuffer = buffer;
    packet.Spt.TimeOutValue = 10;
    packet.Spt.Cdb[0] = 0x12;
    packet.Spt.Cdb[4] = static_cast<std::uint8_t>(length);
    if (!PassThrough(packet))
        return false;
    if (bytesReturned)
        *bytesReturned = 0;
    return true;
}

bool RVSpti::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
                     void* /*overlapped*/)
{
    if (!ScsiDeviceIoControl(handle_, code, in, inSize, out, outSize, bytesReturned)) {
        lastError_ = platform::GetLastError();
        return false;
    }
    return true;
}

// The buffer needs room for the whole name and its NUL. The returned pointer refers to the member
// and lasts until the name changes.
const char* RVSpti::Name(char* copyTo) const
{
    if (copyTo)
        std::strcpy(copyTo, name_.c_str());
    return name_.c_str();
}

const std::uint8_t* RVSpti::LastSense(std::uint8_t* copyTo) const
{
    if (copyTo)
        std::memcpy(copyTo, lastSense_, sizeof lastSense_);
    return lastSense_;
}

RVSptiEnum::RVSptiEnum(bool enumerate) : RVList<RVSpti>(32)
{
    if (enumerate)
        Enumerate(false);
}

RVSptiEnum& TheSptiDevices()
{
    // Built without enumerating, because Enumerate calls this function and would enter the
    // initialisation a second time.
    static RVSptiEnum devices;
    return devices;
}

bool RVSptiEnum::Enumerate(bool refresh)
{
    RVSptiEnum& all = TheSptiDevices();
    if (this == &all)
        return EnumerateSystem(refresh);
    // When the shared list has nothing to give or is being filled, this list keeps its old
    // entries, and the result tells whether it has some.
    if (all.Enumerate(refresh))
        Assign(all);
    return Count() > 0;
}

bool RVSptiEnum::EnumerateSystem(bool refresh)
{
    int previous = enumerationState.exchange(1);
    // The run in progress may be further up this same call chain, through OpenHandle. The state
    // stays 1 for that run to finish.
    if (previous == 1)
        return false;
    if (previous == 2 && !refresh) {
        enumerationState.store(2);
        return Count() > 0;
    }
    Clear();
    char name[24];   // room for any int port, as the compiler counts it
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::snprintf(name, sizeof name, "\\\\.\\%c:", letter);
        RVSpti device;
        if (OpenEither(device, name))
            AddCopy(device);
    }
    // Each entry is placed on one port at most and each port record names one
    // entry: two drives of one model at the same target and LUN on two ports
    // must not end up with one address.
    std::vector<bool> placed(static_cast<std::size_t>(Count()), false);
    std::vector<std::uint8_t> buffer(kPortBuffer);
    for (int port = 0; port < 8; ++port) {
        std::snprintf(name, sizeof name, "\\\\.\\Scsi%d:", port);
        RVSpti device;
        DWORD returned = 0;
        // The first port that cannot be opened or gives no data ends the search, so ports behind a
        // gap in the numbers are not visited.
        if (!OpenEither(device, name) || !device.GetInquiryData(buffer.data(), kPortBuffer, &returned))
            break;
        std::vector<std::vector<BusInquiryRecord>> buses;
        ReadAdapterBusInfo(buffer.data(), returned, buses);
        for (auto& bus : buses) {
            for (auto& record : bus) {
                int chosen = -1;
                for (int i = 0; i < Count(); ++i) {
                    RVSpti& e = *Item(i);
                    if (placed[static_cast<std::size_t>(i)] || e.TargetId() != record.targetId || e.Lun() != record.lun ||
                        record.inquiry.size() < kMatchBytes ||
                        std::memcmp(e.InquiryData(), record.inquiry.data(), kMatchBytes) != 0)
                        continue;
                    if (e.PathId() == port) {
                        chosen = i;
                        break;
                    }
                    // Path 0 may just mean that the port is not known yet, so the first such entry
                    // is held in reserve while the search goes on for one already on this port.
                    if (chosen < 0 && e.PathId() == 0)
                        chosen = i;
                }
                if (chosen >= 0) {
                    // The path bits are zero or already equal to the port, so OR is enough: 0x010
                    // on port 2 becomes 0x210.
                    Item(chosen)->SetAddress(Item(chosen)->Address() | port << 8);
                    placed[static_cast<std::size_t>(chosen)] = true;
                }
            }
        }
    }
    // Sorting has to wait until here, since placed goes by list position.
    SortByAddress();
    for (int i = 0; i < Count(); ++i)
        Item(i)->Close();
    enumerationState.store(2);
    return Count() > 0;
}

void RVSptiEnum::SortByAddress()
{
    RVAutoLock guard(lock_);
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < Count(); ++i) {
            // Equal addresses are not swapped; with >= two of them would change places forever and
            // the loop would not end.
            if (Item(i)->Address() > Item(i + 1)->Address()) {
                Swap(i, i + 1);
                swapped = true;
            }
        }
    }
}
