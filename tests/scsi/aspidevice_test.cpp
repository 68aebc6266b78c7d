// Device identification: the model table's two passes, the transport class from
// the INQUIRY version and format, virtual drives by address, and model codes
// derived from the mode pages of drives the table does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scsi/aspicommands.h"
#include "drive_fixture.h"

namespace {

using namespace drivetest;

// Lays the names out as an INQUIRY answer does, 8 bytes of vendor and 16 of product, padded with
// spaces and not terminated. Longer names are cut to their field.
std::uint16_t Match(const std::string& vendor, const std::string& product)
{
    std::uint8_t field[24];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, vendor.data(), std::min<std::size_t>(vendor.size(), 8));
    std::memcpy(field + 8, product.data(), std::min<std::size_t>(product.size(), 16));
    return AspiMatchModel(field);
}

// Borrows a temporary test device to build a full 96-byte INQUIRY answer and changes only the two
// bytes classification looks at here: byte 2, the version, and byte 3, the response format.
std::array<std::uint8_t, 96> InquiryOf(const std::string& vendor, const std::string& product, int version,
                                       int format)
{
    ScsiTestDevice d(vendor, product);
    d.SetInquiryByte(2, static_cast<std::uint8_t>(version));
    d.SetInquiryByte(3, static_cast<std::uint8_t>(format));
    return d.Inquiry();
}

} // namespace

TEST(ModelTable, MatchesExactRowsThenPatternsThenVendorOnlyRows)
{
    // A type of 0 means no row matched. "UJDA33" is such a case: it is a leading part of longer
    // names in the table, and that is not enough to match.
    struct Case { const char* vendor; const char* product; std::uint16_t type; };
    const Case cases[] = {
        {"TEAC", "CD-R55S", 0x0501},
        {"TEAC", "PD-1 CD-P520E", 0x0503},
        {"MITSUMI", "CD-ROM FX800S !B", 0x0203},
        {"MATSHITA", "UJDA320 REV X", 0x0905},     // "*" ends the pattern
        {"MATSHITA", "UJDA340", 0x0907},
        {"MATSHITA", "UJDA33", 0},
        {"KAVRIN", "QORDV T0L1", 0x3F00},          // by the vendor-only row
        {"KAVRIN", "QORDV T?L?", 0x3F01},          // "?" matches only itself
        {"PLEXTOR", "CD-R   PX-W9999", 0},
        {"HL-DT-ST", "DVDRAM GMA-4020B", 0x0E02},
        {"ACME", "CD-ROM", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Match(c.vendor, c.product), c.type) << c.vendor << " " << c.product;
}

TEST_F(DriveTest, ClassifyingTakesTheClassFromVersionAndFormat)
{
    // An adapterClass of -1 stands for "not set": the adapter must keep the 0 it is given before
    // each case.
    struct Case { int version; int format; int cls; int adapterClass; };
    const Case cases[] = {
        {2, 0x02, DEVICE_CLASS_SCSI, 2},
        {0, 0x02, DEVICE_CLASS_ATAPI, 1},
        {5, 0x01, DEVICE_CLASS_ATAPI, 1},
        {0, 0x12, DEVICE_CLASS_ATAPI, 1},
        {2, 0x12, DEVICE_CLASS_OTHER, -1},      // not exactly 2: neither SCSI nor ATAPI
        {0, 0x00, DEVICE_CLASS_OTHER, -1},
    };
    for (const Case& c : cases) {
        // Classifying a drive also records a class for its adapter, so the value left by the
        // previous case has to be cleared first.
        AspiSetAdapterClass(5, 0);
        AspiDevice record;
        // Adapter 5, target 0, LUN 0, with the class digit still empty.
        record.DeviceId = 0x0500;
        // A model of the MMC list needs no mode pages.
        AspiClassifyDevice(InquiryOf("YAMAHA", "CRW4001", c.version, c.format).data(), &record);
        // The class goes into the bits above the low twelve, and the next check makes sure the
        // address below it is untouched.
        EXPECT_EQ(static_cast<int>(record.DeviceId >> 12), c.cls) << c.version << "/" << c.format;
        EXPECT_EQ(record.DeviceId & 0xFFF, 0x500u);
        EXPECT_EQ(record.DriveType, 0x0302);
        EXPECT_TRUE(record.ReadsCdr && record.WritesCdr);
        EXPECT_EQ(AspiAdapterClass(5), c.adapterClass < 0 ? 0 : c.adapterClass);
    }
}

// The product text here is arbitrary, so the vendor and the address decide. Of the three addresses
// only 0x300 has both target and LUN zero; 0x310 changes the target and 0x301 the LUN.
TEST_F(DriveTest, VirtualDrivesAreTheRecorderAtTargetZeroLunZeroAndOthersElsewhere)
{
    for (auto [address, type] : {std::pair{0x300, 0x3F01}, {0x310, 0x3F02}, {0x301, 0x3F02}}) {
        AspiDevice record;
        record.DeviceId = static_cast<std::uint32_t>(address);
        AspiClassifyDevice(InquiryOf("KAVRIN", "ANYTHING AT ALL", 2, 2).data(), &record);
        EXPECT_EQ(record.DriveType, type) << std::hex << address;
    }
    EXPECT_EQ(AspiGetDriveType(kVirtualRecorder), 0x3F01);
    EXPECT_EQ(AspiGetDriveType(kVirtualOther), 0x3F02);
    EXPECT_TRUE(AspiIsMmc(kVirtualOther));
}

TEST_F(DriveTest, UnknownDrivesGetTheirModelFromTheModePages)
{
    // A writer with a readable write parameters page.
    EXPECT_EQ(AspiGetDriveType(kScsiRecorder), 0x0102);
    EXPECT_TRUE(AspiIsMmc(kScsiRecorder));
    // Without page 05, and without page 2A.
    extra.SetModePage(0x2A, Page2A{}.Bytes(true));
    AddExtra("HALTEST", "NO PAGE 05", 6);
    // The drive has page 2A as a writer but no page 05, which gives 0x0101 where the recorder
    // above, with both pages, gives 0x0102.
    EXPECT_EQ(AspiGetDriveType(0x5260), 0x0101);
    // Without page 2A the drive still gets a model, 0x0001, but counts as no MMC device.
    EXPECT_EQ(AspiGetDriveType(kScsiCdrom), 0x0001);
    EXPECT_FALSE(AspiIsMmc(kScsiCdrom));
    EXPECT_FALSE(AspiSupportsMmc(kScsiCdrom));
}

TEST_F(DriveTest, OneRecordPerAddressWhateverTheClassBits)
{
    AspiDevice* first = AspiGetDevice(kMaster);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->DeviceId >> 12, static_cast<std::uint32_t>(DEVICE_CLASS_ATAPI));
    // 0x0000 and 0x5000 differ from the master's id only in the class digit, which lookup ignores.
    // Pointer equality shows that no second record was made.
    EXPECT_EQ(AspiGetDevice(0x0000), first);
    EXPECT_EQ(AspiGetDevice(0x5000), first);
    EXPECT_EQ(AspiDeviceCount(), 1);
    EXPECT_EQ(AspiMakeDeviceId(0, 1, 0), kSlave);
    // Nothing answers at this address: no record.
    EXPECT_EQ(AspiGetDevice(0x5270), nullptr);
    EXPECT_EQ(AspiGetDriveType(0x5270), 0);
    // A failed lookup must leave nothing behind, so the count is still the one record of the
    // master.
    EXPECT_EQ(AspiDeviceCount(), 1);
}

TEST_F(DriveTest, AnAtapiDeviceBeyondTargetOneIsNotDrivenAsAtapi)
{
    // Version 0 with the device's default format 2 is classified as ATAPI, as in the class table
    // test above.
    extra.SetInquiryByte(2, 0);
    AddExtra("HALTEST", "FAR ATAPI", 2);
    AspiDevice* record = AspiGetDevice(0x0220);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->DeviceId >> 12, static_cast<std::uint32_t>(DEVICE_CLASS_ATAPI));
    EXPECT_EQ(AspiAdapterClass(2), 1);
    // Same adapter and same class digit, only the target differs: target 2 is refused while target
    // 0 is accepted. An ATAPI channel has just a master and a slave, targets 0 and 1.
    EXPECT_FALSE(AspiIsAtapi(0x6220));
    EXPECT_TRUE(AspiIsAtapi(0x6200));
}

TEST_F(DriveTest, ADirectAccessDeviceGetsNoRecord)
{
    // Byte 0 holds the peripheral device type. The test device starts with 5, a CD-ROM; 0 is a
    // disk.
    extra.SetInquiryByte(0, 0);
    AddExtra("HALTEST", "DISK", 6);
    EXPECT_EQ(AspiGetDevice(0x5260), nullptr);
    EXPECT_EQ(AspiDeviceCount(), 0);
}
