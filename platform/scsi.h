#pragma once
// SCSI devices as the suite's transports see them: every back-end (real drives over
// SG_IO, the virtual drive adapter over its socket, a test device) lists its devices
// and executes requests; this file places them at adapter/target/LUN addresses that
// every process computes alike and gives CD devices their drive letters.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/winerror.h"

namespace platform::scsi {

// Errors of device calls that winerror.h does not name.
enum : DWORD {
    ERROR_GEN_FAILURE = 31,
    ERROR_IO_DEVICE = 1117,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
};

enum class Direction : std::uint8_t { None = 0, In = 1, Out = 2 };

enum : std::size_t { kInquirySize = 96, kMaxSense = 32, kMaxCdb = 16 };

// One request as a back-end executes it. The data buffer is the caller's.
struct Request {
    std::array<std::uint8_t, kMaxCdb> cdb{};
    std::uint8_t cdbLength = 0;
    Direction direction = Direction::None;
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t timeoutMs = 30000;
    // Set by another thread to ask a back-end that can stop early to do so.
    const std::atomic<bool>* cancel = nullptr;
};

// Host adapter states a back-end reports besides the SCSI status.
enum : std::uint8_t { kHostOk = 0, kHostTimeout = 0x09, kHostSelectionTimeout = 0x11, kHostAborted = 0x12 };

struct Result {
    std::uint8_t scsiStatus = 0;            // 2 = check condition, sense follows
    std::uint8_t hostStatus = kHostOk;
    std::array<std::uint8_t, kMaxSense> sense{};
    std::uint8_t senseLength = 0;
    std::uint32_t transferred = 0;
    DWORD error = ERROR_SUCCESS;            // the call failed when not 0
};

// A device as its back-end knows it. The sort key orders a back-end's devices
// (Linux host, channel, id, LUN for real drives); the key names it to the back-end.
struct BackendDevice {
    std::string key;
    std::array<std::uint32_t, 4> sortKey{};
    std::uint8_t target = 0;                // used by back-ends that are one adapter
    std::uint8_t lun = 0;
    std::array<std::uint8_t, kInquirySize> inquiry{};
};

class Backend {
public:
    virtual ~Backend() = default;
    // True: the back-end is one adapter of its own whose devices keep their
    // target and LUN. False: its devices are placed by the common rule below.
    virtual bool OwnAdapter() const = 0;
    // Host adapter identifier (at most 16 characters), for adapter inquiries.
    virtual std::string Identifier() const = 0;
    virtual std::vector<BackendDevice> List() = 0;
    // A text that changes whenever List() would answer differently, so that the
    // placed devices are kept meanwhile; false when the back-end cannot tell.
    virtual bool ListStamp(std::string& stamp)
    {
        (void)stamp;
        return false;
    }
    // Executes on the device named by key. False with result.error set when the
    // call itself failed (no such device, time-out, connection lost).
    virtual bool Execute(const std::string& key, Request& request, Result& result) = 0;
    // Data buffers whose address has any of these bits set are refused by the
    // pass-through call with error 87, as some host adapters do.
    virtual std::uintptr_t AlignmentMask() const { return 0; }
};

// A device placed at its address.
struct Device {
    int adapter = 0;
    int target = 0;
    int lun = 0;
    char letter = 0;                        // 0 when it has none
    Backend* backend = nullptr;
    std::string key;
    std::array<std::uint8_t, kInquirySize> inquiry{};
    int Address() const { return adapter << 8 | target << 4 | lun; }
    std::string Vendor() const;             // inquiry bytes 8-15 as they stand
    std::string Product() const;            // bytes 16-31
};

// Every device of every back-end, placed. A device keeps its address and letter
// for the session (a table in the runtime folder that every program shares), also
// while it is away, so that no other drive takes them over. New real drives (of
// back-ends that are not adapters of their own), in ascending sort-key order, take
// the first free place: the four places on adapters 0 and 1, targets 0 and 1,
// LUN 0, where drives are driven as ATAPI, then adapters 2 up, eight targets
// each. A back-end that is an adapter of its own takes the first free adapter
// from 2 on; its devices keep their target and LUN. Adapters stop at 7.
// CD devices (inquiry type 5) get the first free letter from D: on; letters
// assigned in this program win. On the 9x platform the system's device records
// follow the table's letters (scsi_enumkeys.h). The placed devices are kept while
// nothing they were placed from changes (the back-ends' lists, the table, the drive
// table, the letters assigned here), so that a lookup per request costs a few stats.
std::vector<Device> Devices();
bool FindDevice(int address, Device& out);
bool FindDeviceByLetter(char letter, Device& out);
// The same lookups for a run of requests: the devices as placed for an earlier
// request are taken again, with no look at what they were placed from, while the
// roots, the back-ends and this program's letters stay and no request has failed
// since; a device they lack is looked for afresh. Listings take the lookups above,
// which see every change at once.
bool FindRequestDevice(int address, Device& out);
bool FindRequestDeviceByLetter(char letter, Device& out);
// The adapter count: highest adapter in use + 1, 0 without devices.
int AdapterCount();
// Identifier of an adapter, "" when none is there.
std::string AdapterIdentifier(int adapter);

// Gives a letter to the device at an address (0 removes the assignment).
void AssignDriveLetter(char letter, int address);
void ClearDriveLetters();

// The back-ends in use. By default real drives over SG_IO and the virtual drive
// adapter's socket; tests install their own.
std::vector<Backend*> Backends();
class ScopedBackends {
public:
    explicit ScopedBackends(std::vector<Backend*> backends);
    ~ScopedBackends();
    ScopedBackends(const ScopedBackends&) = delete;
    ScopedBackends& operator=(const ScopedBackends&) = delete;
};

// Executes on a placed device, with the result's error set on a failed call. A
// failed call makes the next request look its device up afresh.
bool Execute(const Device& device, Request& request, Result& result);

} // namespace platform::scsi
