#pragma once
// Drives for the drive layer's tests, all test devices behind the pass-through
// path: two ATAPI drives on adapter 0 (targets 0 and 1), a SCSI adapter (2) with
// a recorder at target 3 and a plain CD-ROM at target 4 LUN 1, and the virtual
// drive adapter (3) with its recorder at target 0 and a second drive at target 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsi.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/device/scsi_test_device.h"
#include "scsi/drives.h"
#include "support/test_roots.h"

namespace drivetest {

using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;

constexpr std::uint16_t kMaster = 0x6000;
constexpr std::uint16_t kSlave = 0x6010;
constexpr std::uint16_t kScsiRecorder = 0x5230;
constexpr std::uint16_t kScsiCdrom = 0x5241;
constexpr std::uint16_t kVirtualRecorder = 0x5300;
constexpr std::uint16_t kVirtualOther = 0x5310;

struct Page2A {
    std::uint8_t reads = 0x03;       // CD-R, CD-RW
    std::uint8_t writes = 0x07;      // CD-R, CD-RW, test write
    std::uint8_t byte4 = 0x00;       // 0x80: underrun protection
    std::uint8_t byte5 = 0x01;       // reads audio
    std::uint8_t mechanism = 0x20;   // tray
    std::uint8_t byte7 = 0x20;       // CD-TEXT
    int maxRead = 7056, curRead = 7056, maxWrite = 1411, curWrite = 1411;

    // From the page code on; SCSI-class answers carry an 8-byte block descriptor first.
    std::vector<std::uint8_t> Bytes(bool blockDescriptor = false) const
    {
        std::vector<std::uint8_t> p(26, 0);
        p[0] = 0x2A;
        p[1] = 24;
        p[2] = reads;
        p[3] = writes;
        p[4] = byte4;
        p[5] = byte5;
        p[6] = mechanism;
        p[7] = byte7;
        auto be16 = [&](int at, int v) {
            p[at] = static_cast<std::uint8_t>(v >> 8);
            p[at + 1] = static_cast<std::uint8_t>(v);
        };
        be16(8, maxRead);
        be16(14, curRead);
        be16(18, maxWrite);
        be16(20, curWrite);
        if (blockDescriptor)
            p.insert(p.begin(), 8, 0);
        return p;
    }
};

// Write parameters page (05) as a writer reports it.
inline std::vector<std::uint8_t> Page05(bool blockDescriptor = false)
{
    std::vector<std::uint8_t> p(52, 0);
    p[0] = 0x05;
    p[1] = 0x32;
    if (blockDescriptor)
        p.insert(p.begin(), 8, 0);
    return p;
}

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ATAPI drives report version 0 with response format 2.
        for (ScsiTestDevice* d : {&master, &slave}) {
            d->SetInquiryByte(2, 0);
            d->SetModePage(0x2A, Page2A{}.Bytes());
            d->SetImage(halverd::test::PatternImage(8));
        }
        master.SetModePage(0x05, Page05());
        scsiRecorder.SetModePage(0x2A, Page2A{}.Bytes(true));
        scsiRecorder.SetModePage(0x05, Page05(true));
        virtualRecorder.SetInquiryByte(44, 0);
        virtualOther.SetInquiryByte(44, 1);
        for (ScsiTestDevice* d : {&virtualRecorder, &virtualOther}) {
            d->SetModePage(0x2A, Page2A{}.Bytes(true));
            d->SetModePage(0x05, Page05(true));
            d->SetImage(halverd::test::PatternImage(8));
        }
        real.Add(&master, 0, 0, {0, 0, 0, 0});
        real.Add(&slave, 0, 0, {0, 0, 1, 0});
        hba.Add(&scsiRecorder, 3, 0);
        hba.Add(&scsiCdrom, 4, 1);
        adapter.Add(&virtualRecorder, 0, 0);
        adapter.Add(&virtualOther, 1, 0);
        TheSptiDevices().Enumerate(true);
        ASSERT_EQ(AspiOpen(), 0);
        AspiForgetDevices();
        RVClearLetterTable();
        RVSetVirtualAdapter(AspiVirtualAdapter());
    }
    // Puts the spare device on the SCSI adapter and opens the layer again.
    void AddExtra(const std::string& vendor, const std::string& product, int target, int lun = 0)
    {
        for (std::size_t i = 0; i < 24; ++i) {
            const std::string& text = i < 8 ? vendor : product;
            std::size_t at = i < 8 ? i : i - 8;
            extra.SetInquiryByte(8 + i, at < text.size() ? static_cast<std::uint8_t>(text[at]) : ' ');
        }
        hba.Add(&extra, target, lun);
        Reopen();
    }
    void Reopen()
    {
        TheSptiDevices().Enumerate(true);
        AspiClose();
        ASSERT_EQ(AspiOpen(), 0);
    }
    void TearDown() override
    {
        AspiClose();
        AspiForgetDevices();
        RVSetVirtualAdapter(-1);
    }

    halverd::test::TestRoots roots;
    ScsiTestDevice master{"HALTEST", "CD-RW ONE"};
    ScsiTestDevice slave{"HALTEST", "CD-ROM TWO"};
    ScsiTestDevice scsiRecorder{"HALTEST", "SCSI CD-R"};
    ScsiTestDevice scsiCdrom{"HALTEST", "SCSI CD-ROM"};
    ScsiTestDevice virtualRecorder{"KAVRIN", "QORDV T0L0"};
    ScsiTestDevice virtualOther{"KAVRIN", "QORDV T1L0"};
    ScsiTestDevice extra{"HALTEST", "EXTRA"};
    ScsiTestBackend real{false};
    ScsiTestBackend hba{true, "TESTHBA"};
    ScsiTestBackend adapter{true, "morvid"};
    platform::scsi::ScopedBackends use{{&real, &hba, &adapter}};
};

} // namespace drivetest
