/*
 * Imitates the NT device interface for SCSI drives. A name is parsed and opened into an entry of a
 * process-wide handle table, and each control call takes a copy of that entry and goes by its code
 * to a pass-through request, a port's inquiry list or a drive's address. The table and the handle
 * counter share one mutex, which is not held while a device works. Failures return false or the
 * invalid handle and leave the reason in the last error. The bus information writer and reader at
 * the end are independent of handles and must agree on one byte layout.
 */
#include "platform/scsi_passthrough.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/byteorder.h"
#include "platform/sysinfo.h"

namespace platform::scsi {

namespace {

// Four one-byte fields, the inquiry length at +4 and the next record's offset at +8 make 12 bytes;
// the inquiry data starts right after them.
constexpr std::uint32_t kRecordHead = 12;
constexpr std::uint32_t kPortInquiryBytes = 36;

// Either a port or a drive: port decides whether adapter or device holds the meaningful value, and
// the control calls test it before using either.
struct OpenDevice {
    bool port = false;
    int adapter = 0;          // the port number, for a port handle
    Device device;            // for a drive handle
    DWORD access = 0;
};

// Guards both the table and nextHandle.
std::mutex handlesLock;
std::map<ScsiHandle, OpenDevice> handles;
// Numbers count upwards, so a closed handle's number is not passed on to the next open and a stale
// handle fails the lookup.
ScsiHandle nextHandle = 1000;

// Hands out a copy made under the lock. A request can then run for many seconds without blocking
// other handles, and a close in the meantime does not pull the entry away from it.
bool Lookup(ScsiHandle handle, OpenDevice& out)
{
    std::lock_guard g(handlesLock);
    auto it = handles.find(handle);
    if (it == handles.end())
        return false;
    out = it->second;
    return true;
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "\\.\" followed by "X:" or "ScsiN:" (case ignored).
bool ParseName(const std::string& name, bool& port, int& value)
{
    // The shortest valid name, "\\.\X:", has 4 + 2 = 6 characters.
    if (name.size() < 6 || name.compare(0, 4, "\\\\.\\") != 0)
        return false;
    std::string rest = name.substr(4);
    if (rest.size() == 2 && rest[1] == ':' && Upper(rest[0]) >= 'A' && Upper(rest[0]) <= 'Z') {
        port = false;
        value = Upper(rest[0]);
        return true;
    }
    // Exactly one digit fits, so ports 0 to 9 can be named; "Scsi10:" leaves 7 characters after
    // the prefix and is refused.
    if (rest.size() == 6 && Upper(rest[0]) == 'S' && Upper(rest[1]) == 'C' && Upper(rest[2]) == 'S' &&
        Upper(rest[3]) == 'I' && rest[4] >= '0' && rest[4] <= '9' && rest[5] == ':') {
        port = true;
        value = rest[4] - '0';
        return true;
    }
    return false;
}

// Checks the caller's structure completely before the device sees anything, runs the request, then
// writes sense bytes and the updated structure to the output buffer. If a check or Execute fails,
// this function leaves that structure and the sense area unwritten.
bool PassThrough(const OpenDevice& open, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned)
{
    if (open.port)
        return Fail(ERROR_INVALID_FUNCTION);
    if ((open.access & (GENERIC_READ | GENERIC_WRITE)) != (GENERIC_READ | GENERIC_WRITE))
        return Fail(ERROR_ACCESS_DENIED);
    if (!in || !out || inSize < sizeof(ScsiPassThroughDirect) || outSize < sizeof(ScsiPassThroughDirect))
        return Fail(ERROR_INVALID_PARAMETER);
    // Work is done on a local copy, as the caller's buffer need not be aligned for the structure
    // and may serve as both input and output.
    ScsiPassThroughDirect p;
    std::memcpy(&p, in, sizeof p);
    // A sense area must start behind the structure, or the two would overwrite each other. The end
    // is summed in 64 bits: offset 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits and pass the
    // size test.
    if (p.Length != sizeof p || p.CdbLength == 0 || p.CdbLength > 16 || p.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
        (p.DataTransferLength && !p.DataBuffer) ||
        (p.SenseInfoLength && (p.SenseInfoOffset < sizeof p ||
                               static_cast<std::uint64_t>(p.SenseInfoOffset) + p.SenseInfoLength > outSize)))
        return Fail(ERROR_INVALID_PARAMETER);
    // The mask holds the address bits that must be zero: with a mask of 3, a buffer address ending
    // in binary 10 is refused.
    if (p.DataTransferLength && (reinterpret_cast<std::uintptr_t>(p.DataBuffer) & open.device.backend->AlignmentMask()))
        return Fail(ERROR_INVALID_PARAMETER);

    Request request;
    std::memcpy(request.cdb.data(), p.Cdb, p.CdbLength);
    request.cdbLength = p.CdbLength;
    // A zero length wins over DataIn, and an unspecified direction becomes None. The length below
    // then drops to 0 too, so None never goes with a byte count.
    request.direction = p.DataTransferLength == 0 ? Direction::None
                        : p.DataIn == SCSI_IOCTL_DATA_IN ? Direction::In
                        : p.DataIn == SCSI_IOCTL_DATA_OUT ? Direction::Out
                                                          : Direction::None;
    request.length = request.direction == Direction::None ? 0 : p.DataTransferLength;
    request.data = static_cast<std::uint8_t*>(p.DataBuffer);
    // Seconds become milliseconds; 0 stands for 30 seconds, not for an endless wait.
    request.timeoutMs = (p.TimeOutValue ? p.TimeOutValue : 30) * 1000u;
    Result result;
    if (!Execute(open.device, request, result))
        return Fail(result.error);

    // Once Execute has returned true the call succeeds whatever the SCSI status is; callers have
    // to look at ScsiStatus and the sense bytes themselves.
    p.ScsiStatus = result.scsiStatus;
    p.PathId = static_cast<std::uint8_t>(open.device.adapter);
    p.TargetId = static_cast<std::uint8_t>(open.device.target);
    p.Lun = static_cast<std::uint8_t>(open.device.lun);
    p.DataTransferLength = result.transferred;
    auto* outBytes = static_cast<std::uint8_t*>(out);
    // The whole area is cleared first, so a caller asking for 24 bytes when the device gave 18
    // finds 6 zeros at the end, not old data.
    if (p.SenseInfoLength) {
        std::uint8_t* sense = outBytes + p.SenseInfoOffset;
        std::memset(sense, 0, p.SenseInfoLength);
        std::memcpy(sense, result.sense.data(), std::min<std::size_t>(p.SenseInfoLength, result.senseLength));
    }
    std::memcpy(out, &p, sizeof p);
    // Counts up to the end of the sense area: offset 56 with 32 sense bytes returns 88, even if
    // fewer were filled.
    if (bytesReturned)
        *bytesReturned = p.SenseInfoLength ? p.SenseInfoOffset + p.SenseInfoLength : static_cast<DWORD>(sizeof p);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Lists the devices now on the handle's port as a single bus. Path ids keep their default of 0.
bool InquiryData(const OpenDevice& open, void* out, DWORD outSize, DWORD* bytesReturned)
{
    if (!open.port)
        return Fail(ERROR_INVALID_FUNCTION);
    std::vector<BusInquiryRecord> records;
    for (auto& d : Devices()) {
        if (d.adapter != open.adapter)
            continue;
        BusInquiryRecord r;
        r.targetId = static_cast<std::uint8_t>(d.target);
        r.lun = static_cast<std::uint8_t>(d.lun);
        r.claimed = true;
        r.inquiry.assign(d.inquiry.begin(), d.inquiry.begin() + kPortInquiryBytes);
        records.push_back(std::move(r));
    }
    if (records.empty())
        return Fail(ERROR_FILE_NOT_FOUND);    // the port went away
    auto bytes = WriteAdapterBusInfo({records});
    // The size is known only once the block is built: two devices need 4 + 8 + 2 x (12 + 36) = 108
    // bytes. A smaller buffer gets nothing, not a cut list.
    if (!out || outSize < bytes.size())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, bytes.data(), bytes.size());
    if (bytesReturned)
        *bytesReturned = static_cast<DWORD>(bytes.size());
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool GetAddress(const OpenDevice& open, void* out, DWORD outSize, DWORD* bytesReturned)
{
    if (open.port)
        return Fail(ERROR_INVALID_FUNCTION);
    if (!out || outSize < sizeof(ScsiAddress))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    ScsiAddress a;
    a.Length = sizeof a;
    a.PortNumber = static_cast<std::uint8_t>(open.device.adapter);
    a.TargetId = static_cast<std::uint8_t>(open.device.target);
    a.Lun = static_cast<std::uint8_t>(open.device.lun);
    std::memcpy(out, &a, sizeof a);
    if (bytesReturned)
        *bytesReturned = sizeof a;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// A drive name is found as listings find it, or for a request through the lookups
// a run of requests keeps.
ScsiHandle Open(const std::string& name, DWORD access, bool forRequest)
{
    bool port = false;
    int value = 0;
    if (!ParseName(name, port, value)) {
        SetLastError(ERROR_INVALID_NAME);
        return kInvalidScsiHandle;
    }
    // The 9x system has no device names for drives and SCSI ports: its programs
    // reach devices through ASPI.
    if (IsWin9xPlatform()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidScsiHandle;
    }
    OpenDevice open;
    open.port = port;
    open.access = access;
    if (port) {
        open.adapter = value;
        // A port has no existence of its own here: it can be opened only while some device reports
        // its number as adapter.
        bool found = false;
        for (auto& d : Devices())
            found = found || d.adapter == value;
        if (!found) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return kInvalidScsiHandle;
        }
    } else if (!(forRequest ? FindRequestDeviceByLetter(static_cast<char>(value), open.device)
                            : FindDeviceByLetter(static_cast<char>(value), open.device))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidScsiHandle;
    }
    // Taken only now, so that the device lookups above run without the table lock.
    std::lock_guard g(handlesLock);
    ScsiHandle h = nextHandle++;
    handles[h] = open;
    SetLastError(ERROR_SUCCESS);
    return h;
}

} // namespace

ScsiHandle ScsiCreateFile(const std::string& name, DWORD access, DWORD share)
{
    return Open(name, access, false);
}

ScsiHandle ScsiOpenForRequest(const std::string& name, DWORD access, DWORD share)
{
    return Open(name, access, true);
}

// A call already running on the handle works on its own copy and is not interrupted.
bool ScsiCloseHandle(ScsiHandle handle)
{
    std::lock_guard g(handlesLock);
    if (handles.erase(handle) == 0)
        return Fail(ERROR_INVALID_HANDLE);
    return true;
}

bool ScsiDeviceIoControl(ScsiHandle handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* bytesReturned)
{
    // Cleared before anything can fail, so each error path reports 0 bytes.
    if (bytesReturned)
        *bytesReturned = 0;
    OpenDevice open;
    if (!Lookup(handle, open))
        return Fail(ERROR_INVALID_HANDLE);
    switch (code) {
    case IOCTL_SCSI_PASS_THROUGH_DIRECT: return PassThrough(open, in, inSize, out, outSize, bytesReturned);
    case IOCTL_SCSI_GET_INQUIRY_DATA: return InquiryData(open, out, outSize, bytesReturned);
    case IOCTL_SCSI_GET_ADDRESS: return GetAddress(open, out, outSize, bytesReturned);
    default: return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Lays out the bus table first and appends the records behind it, linking each to the one before
// by its offset from the start of the block.
std::vector<std::uint8_t> WriteAdapterBusInfo(const std::vector<std::vector<BusInquiryRecord>>& buses)
{
    // The zero fill matters: a bus without records keeps offset 0, which means none, and the last
    // record keeps 0 as its next offset.
    std::vector<std::uint8_t> b(4 + 8 * buses.size(), 0);
    b[0] = static_cast<std::uint8_t>(std::min<std::size_t>(buses.size(), 255));
    for (std::size_t bus = 0; bus < buses.size() && bus < 255; ++bus) {
        std::size_t head = 4 + 8 * bus;
        b[head] = static_cast<std::uint8_t>(std::min<std::size_t>(buses[bus].size(), 255));
        std::size_t previousNext = 0;
        for (std::size_t i = 0; i < buses[bus].size(); ++i) {
            const auto& r = buses[bus][i];
            // Records start at multiples of 4: one at 12 with 37 inquiry bytes ends at 61, so the
            // next starts at 64.
            std::size_t at = (b.size() + 3) & ~std::size_t(3);
            b.resize(at + kRecordHead + r.inquiry.size(), 0);
            // The first record's offset goes into the bus entry, each later one into its
            // predecessor's next field. Positions are kept as offsets because resize may move the
            // bytes.
            if (i == 0)
                PutLe32(b.data() + head + 4, static_cast<std::uint32_t>(at));
            else
                PutLe32(b.data() + previousNext, static_cast<std::uint32_t>(at));
            b[at] = r.pathId;
            b[at + 1] = r.targetId;
            b[at + 2] = r.lun;
            b[at + 3] = r.claimed ? 1 : 0;
            PutLe32(b.data() + at + 4, static_cast<std::uint32_t>(r.inquiry.size()));
            std::copy(r.inquiry.begin(), r.inquiry.end(), b.begin() + static_cast<std::ptrdiff_t>(at + kRecordHead));
            previousNext = at + 8;
        }
    }
    return b;
}

bool ReadAdapterBusInfo(const std::uint8_t* buffer, std::size_t size, std::vector<std::vector<BusInquiryRecord>>& buses)
{
    buses.clear();
    if (!buffer || size < 4)
        return false;
    std::size_t count = buffer[0];
    if (4 + 8 * count > size)
        return false;
    for (std::size_t bus = 0; bus < count; ++bus) {
        std::vector<BusInquiryRecord> records;
        std::uint32_t offset = GetLe32(buffer + 4 + 8 * bus + 4);
        // Offsets already visited: a chain that leads back into itself ends here instead of
        // looping for ever.
        std::set<std::uint32_t> seen;
        while (offset != 0 && static_cast<std::uint64_t>(offset) + kRecordHead <= size && seen.insert(offset).second) {
            const std::uint8_t* r = buffer + offset;
            std::uint32_t length = GetLe32(r + 4);
            // A record whose data runs past the buffer ends this bus's chain; the records before
            // it are kept and the function still returns true.
            if (static_cast<std::uint64_t>(offset) + kRecordHead + length > size)
                break;
            BusInquiryRecord rec;
            rec.pathId = r[0];
            rec.targetId = r[1];
            rec.lun = r[2];
            rec.claimed = r[3] != 0;
            rec.inquiry.assign(r + kRecordHead, r + kRecordHead + length);
            records.push_back(std::move(rec));
            offset = GetLe32(r + 8);
        }
        buses.push_back(std::move(records));
    }
    return true;
}

} // namespace platform::scsi
