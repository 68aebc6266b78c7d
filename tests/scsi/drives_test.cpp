// The drive object: identity and class from INQUIRY and the mode pages, model
// predicates, mode pages with the cached capabilities page, mode select, speeds
// and the per-model settings it loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "scsi/drivemode.h"
#include "scsi/drives3.h"
#include "drive_fixture.h"

namespace {

using namespace drivetest;

// Checks drive objects against scripted SCSI devices: a test sets up a device's INQUIRY data, mode
// pages and accepted commands, builds an RVDrive for its id, then compares the drive's fields and
// answers. Where caching matters, the number of commands that reached the device shows whether an
// answer came from memory, and a manual clock decides when a cached page is too old. The settings
// tests install a local store through a global pointer, so they must do so before a drive is made
// and clear it again before the store goes out of scope.
int CountOf(const ScsiTestDevice& d, std::uint8_t op) { return d.Count(op); }

} // namespace

TEST_F(DriveTest, ConstructionGivesTypeAndClassByDrive)
{
    struct Case {
        std::uint16_t id;
        std::uint16_t type;
        std::uint16_t cls;
        bool recorder;
        bool virtualDrive;
        bool mmc;
    };
    const Case cases[] = {
        {kMaster, 0x0102, 0x0202, true, false, true},          // ATAPI writer with page 05
        {kSlave, 0x0101, 0x0201, false, false, true},          // ATAPI reader
        {kScsiRecorder, 0x0102, 0x0402, true, false, true},    // SCSI-3 writer
        {kScsiCdrom, 0x0001, 0x0101, false, false, false},     // SCSI CD-ROM without page 2A
        {kVirtualRecorder, 0x3F01, 0x0402, true, true, true},
        {kVirtualOther, 0x3F02, 0x0404, false, true, true},
    };
    // With its write bits cleared, the slave is classed as a reader (0x0101). The page has to be
    // in place before the loop, because the type is checked straight after construction.
    Page2A reader;
    reader.writes = 0;
    slave.SetModePage(0x2A, reader.Bytes());
    for (const Case& c : cases) {
        RVDrive drive(c.id);
        EXPECT_EQ(drive.DriveType, c.type) << std::hex << c.id;
        EXPECT_EQ(drive.DriveClass, c.cls) << std::hex << c.id;
        EXPECT_EQ(drive.IsRecorder(), c.recorder) << std::hex << c.id;
        EXPECT_EQ(drive.IsVirtualDrive(), c.virtualDrive) << std::hex << c.id;
        // Scsi3 stays null for the plain SCSI CD-ROM, so code that goes through it must first know
        // that the drive is one of the kinds that have it.
        EXPECT_EQ(drive.Scsi3 != nullptr, c.mmc) << std::hex << c.id;
    }
}

TEST_F(DriveTest, IdentityComesFromTheInquiryData)
{
    RVDrive drive(kVirtualOther);
    EXPECT_STREQ(drive.VendorName, "KAVRIN");
    EXPECT_STREQ(drive.ProductName, "QORDV T1L0");
    EXPECT_EQ(drive.DisplayName, "KAVRIN QORDV T1L0");
    // The key keeps the full width of the INQUIRY fields with blanks turned into underscores: 8
    // characters of vendor and 16 of product, 24 in all. The display name drops that padding.
    EXPECT_STREQ(drive.EnumKey, "KAVRIN__QORDV_T1L0______");
    EXPECT_EQ(drive.Inquiry[44], 1);     // the virtual drive's number
    EXPECT_EQ(drive.MaxDiscBlocks, 0x4100000);
    EXPECT_TRUE(drive.IsOnVirtualAdapter());
    EXPECT_FALSE(drive.IsVirtualRecorder());
    EXPECT_TRUE(RVDrive(kVirtualRecorder).IsVirtualRecorder());
    // ReadInquiry is given no length, so the buffer must have room for all 96 bytes.
    std::uint8_t copy[96];
    EXPECT_TRUE(drive.ReadInquiry(copy));
    EXPECT_EQ(std::memcmp(copy, drive.Inquiry, 96), 0);

    extra.SetModePage(0x2A, Page2A{}.Bytes(true));
    AddExtra("HALTEST", "DVD-ROM X", 6);
    // The block limit depends on the drive: 9000000 here, against 0x4100000 (68157440) for the
    // virtual drive above.
    EXPECT_EQ(RVDrive(0x5260).MaxDiscBlocks, 9000000);
}

TEST_F(DriveTest, AnyOtherPeripheralTypeEndsWithoutAModel)
{
    // The low bits of INQUIRY byte 0 hold the peripheral type, and 1 is a tape device. The strings
    // added next are those of a CD writer, so a type of 0 shows that the name alone does not make
    // a model.
    extra.SetInquiryByte(0, 1);
    AddExtra("TEAC", "CD-R56S", 6);
    RVDrive drive(0x5260);
    EXPECT_EQ(drive.DriveType, 0);
}

TEST_F(DriveTest, AFamilyMatchesItsModelsAndItsVendor)
{
    extra.SetModePage(0x2A, Page2A{}.Bytes(true));
    AddExtra("PLEXTOR", "CD-R   PX-W9999", 6);
    RVDrive unknownModel(0x5260);
    // A type whose low byte is zero stands for a family, and the vendor text is enough to match
    // it. PX-W9999 therefore passes for 0x0C00 but not for the single model 0x0C05.
    EXPECT_TRUE(unknownModel.IsDriveType(0x0C00));
    EXPECT_FALSE(unknownModel.IsDriveType(0x0500));
    EXPECT_FALSE(unknownModel.IsDriveType(0x0C05));
    EXPECT_FALSE(unknownModel.IsDriveType(0x0B00));   // no vendor text
    RVDrive virtualDrive(kVirtualRecorder);
    EXPECT_TRUE(virtualDrive.IsDriveType(0x3F00));
    EXPECT_TRUE(virtualDrive.IsDriveType(0x3F01));
    // The list ends at a zero entry. 0x0500 does not match here and the family 0x3F00 does; a null
    // list counts as no match.
    const int list[] = {0x0500, 0x3F00, 0};
    EXPECT_TRUE(virtualDrive.IsDriveTypeIn(list));
    EXPECT_FALSE(virtualDrive.IsDriveTypeIn(nullptr));
}

TEST_F(DriveTest, TheCapabilitiesPageIsCachedForASecondExceptOnTheVirtualRecorder)
{
    // The clock moves only when told to, so a slow test run cannot age the cached page between two
    // calls.
    platform::ScopedManualClock clock;
    RVDrive drive(kMaster);
    std::uint8_t page[32] = {};
    ASSERT_TRUE(drive.ModeSense(0x2A, page, sizeof page));
    // The count is taken after the first read, so commands sent during construction do not matter.
    // 0x5A is MODE SENSE(10).
    int reads = CountOf(master, 0x5A);
    EXPECT_TRUE(drive.ModeSense(0x2A, page, sizeof page));
    EXPECT_EQ(CountOf(master, 0x5A), reads);
    EXPECT_EQ(page[0], 0x2A);
    EXPECT_EQ(page[3], 0x07);
    // Setting the top bit of the page code skips the cache: 0x802A asks for page 0x2A again
    // although the stored copy is still fresh.
    EXPECT_TRUE(drive.ModeSense(0x802A, page, sizeof page));
    EXPECT_EQ(CountOf(master, 0x5A), reads + 1);
    // 1001 ms is just past the one-second life of the page, so the next call costs one more
    // command.
    clock->Advance(1001);
    EXPECT_TRUE(drive.GetCapabilities(page, sizeof page));
    EXPECT_EQ(CountOf(master, 0x5A), reads + 2);

    RVDrive recorder(kVirtualRecorder);
    // This drive is asked with the six-byte command, 0x1A, so that is the opcode to count. Two
    // calls give two commands because nothing is reused.
    int before = CountOf(virtualRecorder, 0x1A);
    EXPECT_TRUE(recorder.GetCapabilities(page, sizeof page));
    EXPECT_TRUE(recorder.GetCapabilities(page, sizeof page));
    EXPECT_EQ(CountOf(virtualRecorder, 0x1A), before + 2);
}

TEST_F(DriveTest, AFailedReadKeepsTheCachedPage)
{
    platform::ScopedManualClock clock;
    RVDrive drive(kMaster);
    std::uint8_t page[32] = {};
    ASSERT_TRUE(drive.GetCapabilities(page, sizeof page));
    std::uint32_t stamp = drive.CapabilitiesStamp;
    // Two seconds make the copy too old, which forces a real command and lets it meet the queued
    // sense (not ready, becoming ready).
    clock->Advance(2000);
    master.QueueSense(0x5A, 0x020401);
    EXPECT_FALSE(drive.GetCapabilities(page, sizeof page));
    // A failed read must leave both stamp and bytes alone. A renewed stamp would pass off the old
    // page as fresh.
    EXPECT_EQ(drive.CapabilitiesStamp, stamp);
    EXPECT_EQ(drive.Capabilities[0], 0x2A);
}

TEST_F(DriveTest, APageMissingFromTheAnswerIsAFailureNotZeros)
{
    RVDrive drive(kMaster);
    // The drive answers a request for page 0x30 with another page.
    std::vector<std::uint8_t> other(16, 0x55);
    // Byte 0 is the page code and byte 1 the length after the two header bytes: 14 + 2 = 16. The
    // wrong code, 0x05, is what must make the read fail.
    other[0] = 0x05;
    other[1] = 14;
    master.SetModePage(0x30, other);
    std::uint8_t page[16];
    std::memset(page, 0xEE, sizeof page);
    EXPECT_FALSE(drive.ModeSense(0x30, page, sizeof page));
    EXPECT_FALSE(drive.IsJustLinkDrive());

    std::vector<std::uint8_t> justLink(16, 0);
    justLink[0] = 0x30;
    justLink[1] = 14;
    justLink[2] = 0x01;
    master.SetModePage(0x30, justLink);
    EXPECT_TRUE(drive.ModeSense(0x30, page, sizeof page));
    EXPECT_EQ(page[0], 0x30);
    // -1 means undecided. It wipes the answer left by the earlier call, so that the drive is asked
    // again and the new page 0x30 counts.
    drive.JustLinkSupported = -1;
    EXPECT_TRUE(drive.IsJustLinkDrive());
}

TEST_F(DriveTest, ALongRequestIsCutToWhatTheAnswerHolds)
{
    RVDrive drive(kScsiRecorder);
    // Filling the buffer with 0xEE makes the zeroing visible; a buffer of zeros would pass even if
    // its tail were left untouched.
    std::vector<std::uint8_t> page(2000, 0xEE);
    ASSERT_TRUE(drive.ModeSense(0x05, page.data(), static_cast<int>(page.size())));
    // The page starts after a 4-byte header and an 8-byte block descriptor. That leaves 511 - 12 =
    // 499 bytes of answer, and the buffer is zero from index 499 on.
    EXPECT_EQ(drive.PageOffset, 12);
    EXPECT_EQ(page[0], 0x05);
    // Past the 511-byte answer the buffer is left zeroed.
    EXPECT_TRUE(std::all_of(page.begin() + (511 - 12), page.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(DriveTest, ModeSelectPutsTheHeaderOfTheDevicesClassBeforeThePage)
{
    master.Accept(0x55);
    scsiRecorder.Accept(0x15);
    const std::uint8_t page[] = {0x0D, 6, 0, 9, 0, 60, 0, 75};
    RVDrive atapi(kMaster);
    ASSERT_TRUE(atapi.ModeSelect(page, sizeof page, 3));
    auto sent = master.LastDataOut();
    // The ATAPI writer gets MODE SELECT(10), whose header is 8 bytes: 8 + 8 bytes of page = 16.
    // The SCSI recorder below gets the six-byte form with a 4-byte header, 12 in all.
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_TRUE(std::all_of(sent.begin(), sent.begin() + 8, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::memcmp(sent.data() + 8, page, sizeof page), 0);
    EXPECT_EQ(master.LastCdb()[0], 0x55);

    RVDrive scsi(kScsiRecorder);
    ASSERT_TRUE(scsi.ModeSelect(page, sizeof page, 3));
    sent = scsiRecorder.LastDataOut();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(std::memcmp(sent.data() + 4, page, sizeof page), 0);
    EXPECT_EQ(scsiRecorder.LastCdb()[0], 0x15);
}

TEST_F(DriveTest, PredicatesReadTheCapabilitiesPage)
{
    Page2A p;
    // Bit 7 of this byte announces buffer underrun protection, which the first two predicates
    // below depend on.
    p.byte4 = 0x80;
    p.reads = 0x0B;    // DVD-ROM read
    p.byte7 = 0x00;
    extra.SetModePage(0x2A, p.Bytes(true));
    extra.SetModePage(0x05, Page05(true));
    AddExtra("PLEXTOR", "CD-R   PX-W9999", 6);
    RVDrive drive(0x5260);
    EXPECT_TRUE(drive.SupportsUnderrunProtection());
    EXPECT_TRUE(drive.IsBurnProofDrive());
    EXPECT_TRUE(drive.IsDvdDrive());
    EXPECT_FALSE(drive.SupportsCdText());
    EXPECT_TRUE(drive.CanTestWrite());
    EXPECT_TRUE(drive.CanReadAudio());
    EXPECT_FALSE(drive.NeedsResetAfterFailedPass());

    RVDrive atapi(kMaster);
    EXPECT_FALSE(atapi.SupportsUnderrunProtection());
    EXPECT_FALSE(atapi.IsBurnProofDrive());
    EXPECT_TRUE(atapi.SupportsCdText());
    // Switching protection on is refused for a drive that lacks it, while switching it off
    // succeeds.
    EXPECT_FALSE(atapi.SetBufSupported(true));
    EXPECT_TRUE(atapi.SetBufSupported(false));
}

TEST_F(DriveTest, SpeedsComeFromThePageAndGoOutAsSetCdSpeed)
{
    Page2A p;
    p.curWrite = 706;
    p.curRead = 2822;
    master.SetModePage(0x2A, p.Bytes());
    master.Accept(0xBB);
    RVDrive drive(kMaster);
    EXPECT_EQ(drive.GetWriteSpeed(), 706);
    EXPECT_EQ(drive.WriteSpeed, 706);
    // The page gives KB/s, and single speed is about 176.4 KB/s, so 706 is factor 4.
    EXPECT_EQ(drive.SpeedFactor, 4);
    EXPECT_EQ(drive.GetReadSpeed(), 2822);

    // Set by hand so that the reset is visible: a calibration does not outlast a change of speed.
    drive.Calibrated = 1;
    EXPECT_TRUE(drive.SetSpeed(8));
    EXPECT_EQ(drive.Calibrated, 0);
    EXPECT_EQ(master.Count(0xBB), 1);
    // A factor becomes KB/s; anything out of range asks for the maximum.
    ASSERT_TRUE(drive.Scsi3->SetSpeed(8));
    auto cdb = master.LastCdb();
    EXPECT_EQ(cdb[0], 0xBB);
    // 8 * 176.4 = 1411 KB/s, high byte first. Bytes 2 and 3 carry the read speed, 4 and 5 the
    // write speed.
    EXPECT_EQ(cdb[2] << 8 | cdb[3], 1411);
    EXPECT_EQ(cdb[4] << 8 | cdb[5], 1411);
    ASSERT_TRUE(drive.Scsi3->SetSpeed(0x7FFFFFFF));
    EXPECT_EQ(master.LastCdb()[2] << 8 | master.LastCdb()[3], 0xFFFF);

    // The page now reports 1411, but the command is refused. WriteSpeed staying at 706 shows that
    // a failed call does not take over a new value.
    master.QueueSense(0xBB, 0x052400);
    p.curWrite = 1411;
    master.SetModePage(0x2A, p.Bytes());
    EXPECT_FALSE(drive.SetSpeed(2));
    EXPECT_EQ(drive.WriteSpeed, 706);
}

TEST_F(DriveTest, ListingSpeedsLeavesTheDriveAtItsSpeed)
{
    Page2A p;
    p.maxWrite = 706;
    p.curWrite = 353;
    master.SetModePage(0x2A, p.Bytes());
    master.Accept(0xBB);
    RVDrive drive(kMaster);
    std::vector<int> speeds;
    EXPECT_TRUE(drive.GetWriteSpeeds(speeds));
    ASSERT_FALSE(speeds.empty());
    // The last command sent must put back the 353 KB/s that was current before the listing.
    auto cdb = master.LastCdb();
    EXPECT_EQ(cdb[0], 0xBB);
    EXPECT_EQ(cdb[4] << 8 | cdb[5], 353);

    RVDrive recorder(kVirtualRecorder);
    EXPECT_TRUE(recorder.GetWriteSpeeds(speeds));
    // The vector still held the first drive's speeds, so equality also proves that the call
    // replaces old entries instead of adding to them.
    EXPECT_EQ(speeds, (std::vector<int>{1411, 2822, 8820}));
}

TEST_F(DriveTest, InvalidatingClearsEveryStamp)
{
    RVDrive drive(kMaster);
    // A null buffer of length 0 is allowed and just fills the cache, giving the stamp something to
    // lose.
    drive.GetCapabilities(nullptr, 0);
    drive.TestReady(3);
    drive.TocStamp[2] = 5;
    drive.HighCapacity = 1;
    drive.InvalidateCache();
    EXPECT_EQ(drive.CapabilitiesStamp, 0u);
    EXPECT_EQ(drive.ReadyStamp, 0u);
    EXPECT_EQ(drive.TocStamp[2], 0u);
    // HighCapacity goes back to -1, not 0, because 0 would read as a definite no.
    EXPECT_EQ(drive.HighCapacity, -1);
}

TEST(DriveModeSettings, PatternsMatchTheDriveKey)
{
    struct Case { const char* pattern; bool match; };
    const Case cases[] = {
        {"PLEXTOR CD-R   PX-W*", true}, {"PLEXTOR CD-R   PX-W2410A", true}, {"PLEXTOR CD-R   PX-W2410", false},
        {"PLEXTOR CD-R   PX-W2410A2", false}, {"PLEXTOR CD-R   PX-W????A", true}, {"*", true}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVDriveKeyMatches(c.pattern, "PLEXTOR CD-R   PX-W2410A"), c.match) << c.pattern;
}

TEST(DriveModeSettings, OnAndOffListsLiveInTheIniFile)
{
    halverd::test::TestRoots roots;
    RVIniDriveModeStore store("C:\\SYSTEM.INI");
    // The global keeps a pointer to this local store, which is why the test ends by setting it to
    // null.
    RVSetDriveModeStore(&store);
    RVDriveModeSettings plextor("PLEXTOR CD-R   PX-W2410A");
    RVDriveModeSettings other("PLEXTOR CD-R   PX-W1610A");
    EXPECT_FALSE(plextor.ReadSetting("BurnProofReady"));
    store.WriteList("DriveMode", "BurnProofReady", {"PLEXTOR CD-R   PX-W*"});
    EXPECT_TRUE(plextor.ReadSetting("BurnProofReady"));
    EXPECT_TRUE(other.ReadSetting("BurnProofReady"));
    // Switching off adds the drive's exact key to a second list, named with a leading exclamation
    // mark. That list wins over the on-list, so the shared wildcard can stay and the other drive
    // keeps its setting.
    other.SetSettingOff("BurnProofReady");
    EXPECT_TRUE(plextor.ReadSetting("BurnProofReady"));
    EXPECT_FALSE(other.ReadSetting("BurnProofReady"));
    EXPECT_EQ(store.ReadList("DriveMode", "!BurnProofReady"), std::vector<std::string>{"PLEXTOR CD-R   PX-W1610A"});

    plextor.SetSettingOn("ReadMode2Form0Ready");
    // The repeated call must not add the key twice. This setting is also written to the "ReadMode"
    // section, which the fallback below relies on.
    plextor.SetSettingOn("ReadMode2Form0Ready");
    EXPECT_EQ(store.ReadList("DriveMode", "ReadMode2Form0Ready").size(), 1u);
    EXPECT_EQ(store.ReadList("ReadMode", "ReadMode2Form0Ready").size(), 1u);
    // An empty on-list in "DriveMode" falls back to "ReadMode".
    store.WriteList("DriveMode", "ReadMode2Form0Ready", {});
    EXPECT_TRUE(plextor.ReadSetting("ReadMode2Form0Ready"));
    plextor.SetSettingOff("ReadMode2Form0Ready");
    EXPECT_FALSE(plextor.ReadSetting("ReadMode2Form0Ready"));
    RVSetDriveModeStore(nullptr);
}

TEST_F(DriveTest, TheDriveLoadsItsModelsSettingsWhenMade)
{
    RVIniDriveModeStore store("C:\\SYSTEM.INI");
    RVSetDriveModeStore(&store);
    // The lists must exist before the drives are made, since the settings are loaded during
    // construction.
    store.WriteList("DriveMode", "JustLinkReady", {"HALTEST CD-RW*"});
    store.WriteList("DriveMode", "ReadMode2Form0Ready", {"HALTEST*"});
    RVDrive writer(kMaster);
    EXPECT_EQ(writer.JustLinkSupported, 1);
    EXPECT_EQ(writer.BufSupported, 0);
    EXPECT_EQ(writer.ReadMode2Formless, 1);
    // A drive that cannot record takes no underrun setting.
    RVDrive reader(kSlave);
    // -1 shows that the setting was not loaded at all, unlike the writer's BufSupported of 0,
    // which was looked up and found off.
    EXPECT_EQ(reader.JustLinkSupported, -1);
    EXPECT_EQ(reader.ReadMode2Formless, 1);
    RVSetDriveModeStore(nullptr);
}

TEST_F(DriveTest, TheLetterComesFromThePassThroughDeviceAndIsKept)
{
    RVDrive first(kMaster);
    RVDrive second(kSlave);
    int a = first.GetDriveLetter();
    int b = second.GetDriveLetter();
    EXPECT_EQ(a, 'D');
    EXPECT_EQ(b, 'E');
    EXPECT_EQ(RVLetterOwner('D'), kMaster);
    // The owner lookup ignores case: 'e' finds the entry for 'E'.
    EXPECT_EQ(RVLetterOwner('e'), kSlave);
    EXPECT_EQ(first.Letter(), 'D');
    // A letter whose table entry went to another drive is looked up again.
    RVSetLetterOwner('D', kSlave);
    EXPECT_EQ(first.GetDriveLetter(), 'D');
    EXPECT_EQ(RVLetterOwner('D'), kMaster);
}
