#pragma once
// The 9x adapter frame hosted in the test process over the port stand-in: requests
// through the port, the INI file and the adapter settings, and a started adapter
// whose trace the test reads.
#include "driver/firm.h"
#include "driver/state.h"
#include "driver/support.h"
#include "driver/trace.h"
#include "gavlin/gavlin.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/test_roots.h"
#include "virtual/format/vdrive_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace gavlintest {

using namespace platform::nt;

struct Answer {
    std::uint8_t srbStatus = 0;
    std::uint8_t scsiStatus = 0;
    std::array<std::uint8_t, 18> sense{};
    std::vector<std::uint8_t> data;
};

// One request through the port. buffer, when given, is the data buffer itself
// (length bytes of it) instead of a fresh zeroed one.
inline Answer Send(std::vector<std::uint8_t> cdb, std::size_t length, std::uint8_t target, std::uint8_t lun,
                   std::uint8_t* buffer = nullptr, std::uint8_t function = 0)
{
    Answer a;
    a.data.assign(length, 0);
    std::uint8_t* sense = a.sense.data();
    SCSI_REQUEST_BLOCK srb;
    srb.Function = function;
    srb.TargetId = target;
    srb.Lun = lun;
    srb.CdbLength = static_cast<std::uint8_t>(cdb.size());
    // An empty block has no data pointer to copy from.
    std::copy(cdb.begin(), cdb.end(), srb.Cdb);
    srb.DataBuffer = buffer ? buffer : a.data.empty() ? nullptr : a.data.data();
    srb.DataTransferLength = static_cast<std::uint32_t>(length);
    srb.SenseInfoBuffer = sense;
    srb.SenseInfoBufferLength = static_cast<std::uint8_t>(a.sense.size());
    port::Execute(srb);
    a.srbStatus = srb.SrbStatus;
    a.scsiStatus = srb.ScsiStatus;
    if (buffer)
        a.data.assign(buffer, buffer + length);
    return a;
}

// A drive information record of the given mode; fill sets more fields.
template <typename Fill>
std::vector<std::uint8_t> Record(std::uint16_t mode, Fill fill)
{
    VDriveInfo info;
    info.Mode = mode;
    fill(info);
    std::vector<std::uint8_t> bytes(VDriveInfo::Size);
    info.Write(bytes.data());
    return bytes;
}
inline std::vector<std::uint8_t> Record(std::uint16_t mode)
{
    return Record(mode, [](VDriveInfo&) {});
}

inline const std::vector<std::uint8_t> E8Cdb = {0xE8, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0};
inline const std::vector<std::uint8_t> E9Cdb = {0xE9, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0};

// 0xE9 of a record to drive LUN of target 0, from the record's own buffer.
inline Answer WriteRecord(std::uint8_t lun, std::vector<std::uint8_t> record)
{
    return Send(E9Cdb, record.size(), 0, lun, record.data());
}
// 0xE8 of drive LUN of target 0: the record it hands out.
inline VDriveInfo ReadRecord(std::uint8_t lun)
{
    std::vector<std::uint8_t> record = Record(0);
    Answer a = Send(E8Cdb, record.size(), 0, lun, record.data());
    EXPECT_EQ(a.srbStatus, driver::SRB_STATUS_SUCCESS);
    VDriveInfo info;
    info.Read(record.data());
    return info;
}

inline void WriteIni(const std::string& text)
{
    std::string host;
    ASSERT_TRUE(platform::WinToHostPath(gavlin::IniPath(), host));
    halverd::test::WriteFile(host, text);
}

inline void SetAdapterSettings(const std::string& settings)
{
    using namespace platform;
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Enum\\Root\\SCSIAdapter\\0000", KEY_WRITE, &key), 0);
    const std::string mfg = "KAVRIN Virtual";
    ASSERT_EQ(RegSetValueEx(key, "Mfg", REG_SZ, reinterpret_cast<const BYTE*>(mfg.c_str()),
                            static_cast<DWORD>(mfg.size() + 1)),
              0);
    ASSERT_EQ(RegSetValueEx(key, "AdapterSettings", REG_SZ, reinterpret_cast<const BYTE*>(settings.c_str()),
                            static_cast<DWORD>(settings.size() + 1)),
              0);
    RegCloseKey(key);
}

// A started adapter brings its own driver state, on top of the test's, and takes
// it away again when it unloads.
class GavlinFrameTest : public ::testing::Test {
protected:
    void Start()
    {
        ASSERT_TRUE(gavlin::DriverEntry());
        started_ = true;
    }
    ~GavlinFrameTest() override
    {
        if (started_)
            gavlin::GavlinUnload();
    }
    // The adapter's trace from here on, as the serial terminal and printer would show it.
    void CaptureTrace()
    {
        driver::ResetTrace();
        driver::SetErrorOutput([this](const char* p, std::size_t n) { trace.append(p, n); });
    }
    bool Traced(const std::string& text) const { return trace.find(text) != std::string::npos; }

    halverd::test::TestRoots roots;
    bool started_ = false;
    std::string trace;
    driver::DriverState state;
};

} // namespace gavlintest
