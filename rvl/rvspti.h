#pragma once
// SCSI pass-through: one request (RVSptiPacket), one device handle opened by name
// with its address, inquiry data and last results (RVSpti), and a list of devices
// that can fill itself with every pass-through device of the computer (RVSptiEnum).
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/scsi_passthrough.h"
#include "rvl/rvlist.h"

// The system's pass-through request followed by our own fields. The sense bytes
// lie right behind the request, where SenseInfoOffset points.
struct RVSptiPacket {
    platform::scsi::ScsiPassThroughDirect Spt;
    std::uint8_t Sense[16];
    DWORD Error;          // system error of a failed call
    std::uint8_t Result;  // 1 success, 0 failure

    RVSptiPacket() { Reset(); }
    void Reset();
};

class RVSpti {
public:
    RVSpti();
    ~RVSpti();
    RVSpti(const RVSpti&) = delete;
    // Copying is Duplicate: the copy opens the device again.
    RVSpti& operator=(const RVSpti& from)
    {
        Duplicate(from);
        return *this;
    }

    // mode: "r" read, "w" write, "sr" share reading, "sw" share writing; null uses
    // the stored access and share mode.
    bool Open(const char* name, const char* mode);
    bool OpenDevice(const char* name, DWORD access, DWORD share);
    // Opens the device named last again, for the next request of a run.
    bool EnsureOpen();
    bool Close();
    bool Duplicate(const RVSpti& from);
    bool IsOpen() const { return handle_ != platform::scsi::kInvalidScsiHandle; }

    bool CountUser(bool add);
    bool ReleaseUser() { return CountUser(false); }
    int Users() const { return users_; }

    bool PassThrough(RVSptiPacket& packet);
    bool GetInquiryData(void* buffer, DWORD size, DWORD* bytesReturned);
    bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
                 void* overlapped = nullptr);

    const char* Name(char* copyTo = nullptr) const;
    int Address() const { return address_; }
    int PathId() const { return address_ >> 8 & 0x0F; }
    int TargetId() const { return address_ >> 4 & 0x0F; }
    int Lun() const { return address_ & 0x0F; }
    int DriveLetter() const { return driveLetter_; }
    DWORD LastError() const { return lastError_; }
    std::uint8_t LastScsiStatus() const { return lastScsiStatus_; }
    const std::uint8_t* LastSense(std::uint8_t* copyTo = nullptr) const;
    const std::uint8_t* InquiryData() const { return inquiry_; }

    // Used by the enumeration, which places devices on their ports.
    void SetAddress(int address) { address_ = address; }

private:
    // forRequest: the name was opened before and is opened again for a request.
    bool OpenHandle(const char* name, DWORD access, DWORD share, bool forRequest);

    std::string name_;
    platform::scsi::ScsiHandle handle_ = platform::scsi::kInvalidScsiHandle;
    DWORD share_;
    DWORD access_;
    std::uint8_t lastSense_[16] = {};
    std::uint8_t lastScsiStatus_ = 0;
    int driveLetter_ = 0;
    int address_ = 0;
    DWORD lastError_ = 0;
    std::uint8_t inquiry_[96] = {};
    int users_ = 0;
};

// A list of devices. The process-wide TheSptiDevices caches the last enumeration;
// any other list that enumerates receives copies of its entries (each copy opens
// its device again).
class RVSptiEnum : public RVList<RVSpti> {
public:
    explicit RVSptiEnum(bool enumerate = false);
    RVSptiEnum(const RVSptiEnum&) = delete;
    RVSptiEnum& operator=(const RVSptiEnum&) = delete;

    bool Enumerate(bool refresh);
    void SortByAddress();

private:
    bool EnumerateSystem(bool refresh);
};

RVSptiEnum& TheSptiDevices();
