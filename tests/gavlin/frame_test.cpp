// The 9x adapter frame hosted in the test process over the port stand-in: the
// settings string, the INI file, and the 9x status of a request.
#include "driver/firm.h"
#include "driver/support.h"
#include "driver/trace.h"
#include "gavlin/gavlin.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform::nt;

struct Answer {
    std::uint8_t srbStatus = 0;
    std::vector<std::uint8_t> data;
};

Answer Send(std::vector<std::uint8_t> cdb, std::size_t length, std::uint8_t target, std::uint8_t lun)
{
    Answer a;
    a.data.assign(length, 0);
    std::uint8_t sense[18] = {};
    SCSI_REQUEST_BLOCK srb;
    srb.TargetId = target;
    srb.Lun = lun;
    srb.CdbLength = static_cast<std::uint8_t>(cdb.size());
    std::memcpy(srb.Cdb, cdb.data(), cdb.size());
    srb.DataBuffer = a.data.empty() ? nullptr : a.data.data();
    srb.DataTransferLength = static_cast<std::uint32_t>(a.data.size());
    srb.SenseInfoBuffer = sense;
    srb.SenseInfoBufferLength = sizeof sense;
    port::Execute(srb);
    a.srbStatus = srb.SrbStatus;
    return a;
}

void WriteIni(const std::string& text)
{
    std::string host;
    ASSERT_TRUE(platform::WinToHostPath(gavlin::IniPath(), host));
    halverd::test::WriteFile(host, text);
}

void SetAdapterSettings(const std::string& settings)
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

TEST(GavlinSettings, ArgumentString)
{
    struct Case {
        const char* arguments;
        const char* key;
        int value;
    };
    const Case cases[] = {
        {"DriveCount=0 AssignMode=2", "DriveCount", 0},
        {"DriveCount=0 AssignMode=2", "AssignMode", 2},
        {"DriveCount=5 PowerControl", "DriveCount", 5},
        {"DriveCount=5 PowerControl", "PowerControl", 1},
        {"drivecount=4", "DriveCount", 4},
        {"DriveCount=5", "PowerControl", 0},
        {"", "DriveCount", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gavlin::ArgumentValue(c.arguments, c.key), c.value) << c.arguments << " " << c.key;
}

TEST(GavlinSettings, IniKeysAnywhereCaseIncludedFirstLineWins)
{
    halverd::test::TestRoots roots;
    std::string ini = gavlin::IniPath();
    EXPECT_EQ(gavlin::IniNumber(ini, "SerialReportLevel"), 0);  // no file yet
    WriteIni("[Other]\r\nserialreportlevel=5\r\nBeepReportLevel=1\r\n[Report]\r\nSerialReportLevel=2\r\n"
             "SerialReportLevel=3\r\nFileReportFile=report.txt\r\nSerialReportLevelX=9\r\n\x1A"
             "TraceCount=7\r\n");
    EXPECT_EQ(gavlin::IniNumber(ini, "SerialReportLevel"), 2);
    EXPECT_EQ(gavlin::IniNumber(ini, "BeepReportLevel"), 1);
    EXPECT_EQ(gavlin::IniNumber(ini, "serialreportlevel"), 5);
    EXPECT_EQ(gavlin::IniText(ini, "FileReportFile"), "report.txt");
    EXPECT_EQ(gavlin::IniNumber(ini, "TraceCount"), 0);  // behind the end-of-file byte
    EXPECT_EQ(gavlin::IniNumber(ini, "Serial"), 0);
}

class GavlinFrameTest : public ::testing::Test {
protected:
    void Start()
    {
        driver::DriveCount = 3;
        driver::AssignMode = 0;
        ASSERT_TRUE(gavlin::DriverEntry());
        started_ = true;
    }
    ~GavlinFrameTest() override
    {
        if (started_)
            gavlin::GavlinUnload();
        driver::PrintfEnabled = -1;
        driver::BcdAddressMode = 0;
    }
    halverd::test::TestRoots roots;
    bool started_ = false;
};

TEST_F(GavlinFrameTest, RequestsOffTheDrivesEndInAnErrorWithTheHostDataFilled)
{
    WriteIni("BcdAddressMode=1\r\n");
    Start();
    EXPECT_EQ(driver::BcdAddressMode, 1);
    const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
    Answer host = Send(inquiry, 36, 7, 0);
    EXPECT_EQ(host.srbStatus, driver::SRB_STATUS_ERROR);
    EXPECT_NE(host.data, std::vector<std::uint8_t>(36, 0)) << "the host's data is filled all the same";
    // Target 1 LUN 0 is no drive under AssignMode 0.
    EXPECT_EQ(Send({0, 0, 0, 0, 0, 0}, 0, 1, 0).srbStatus, driver::SRB_STATUS_ERROR);
    EXPECT_EQ(Send(inquiry, 36, 0, 5).srbStatus, driver::SRB_STATUS_ERROR);
    Answer drive = Send(inquiry, 36, 0, 2);
    EXPECT_EQ(drive.srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(drive.data.data()) + 8, 6), "KAVRIN");
}

TEST_F(GavlinFrameTest, DriveCountComesFromTheAdapterSettings)
{
    SetAdapterSettings("DriveCount=2 AssignMode=0");
    Start();
    EXPECT_EQ(driver::DriveCount, 2);
    EXPECT_EQ(driver::BcdAddressMode, 0);
    const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
    EXPECT_EQ(Send(inquiry, 36, 0, 1).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(Send(inquiry, 36, 0, 2).srbStatus, driver::SRB_STATUS_ERROR);
}

} // namespace
