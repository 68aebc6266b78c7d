// The platform's SCSI layer: placing devices, pass-through, the adapter socket,
// SG_IO enumeration and the ASPI stand-in, all against the test device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

#include "platform/drives.h"
#include "platform/scsi.h"
#include "platform/scsi_aspi.h"
#include "platform/scsi_client.h"
#include "platform/scsi_passthrough.h"
#include "platform/scsi_sg.h"
#include "platform/scsi_wire.h"
#include "platform/services.h"
#include "scsi/device/scsi_test_device.h"
#include "support/child_process.h"
#include "support/scoped_9x.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

namespace scsi = platform::scsi;
using halverd::test::ScsiTestAdapterServer;
using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;
using platform::DWORD;

namespace {

using halverd::test::PatternImage;

// A pass-through request with its sense area right behind it, as callers lay it out.
struct Sptd {
    scsi::ScsiPassThroughDirect spt;
    // Twice the 16 bytes that MakeSptd asks for, so a test can look at byte 16 and beyond to see
    // whether more than the requested sense was written.
    std::uint8_t sense[32];
};

// Starts from a zeroed structure, so address, status and sense are zero until the call fills them.
// The sense place is given as an offset from the start of Sptd, not as a pointer, which keeps it
// right when the structure is returned or copied. The data buffer is borrowed and must outlive the
// Send; the CDB is copied without a length check, so it has to fit the Cdb array.
Sptd MakeSptd(std::initializer_list<std::uint8_t> cdb, std::uint8_t dataIn, void* data, std::uint32_t length)
{
    Sptd p{};
    p.spt.Length = sizeof p.spt;
    p.spt.CdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), p.spt.Cdb);
    p.spt.DataIn = dataIn;
    p.spt.DataBuffer = data;
    p.spt.DataTransferLength = length;
    p.spt.TimeOutValue = 10;
    p.spt.SenseInfoLength = 16;
    p.spt.SenseInfoOffset = offsetof(Sptd, sense);
    return p;
}

// Passes one block as both input and output, so the address, status, transfer length and sense
// come back in `p`. The result tells whether the call itself went through: a command that ends in
// CHECK CONDITION still gives true, and the caller has to look at ScsiStatus.
bool Send(scsi::ScsiHandle h, Sptd& p)
{
    DWORD returned = 0;
    return scsi::ScsiDeviceIoControl(h, scsi::IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p, &p, sizeof p, &returned);
}

} // namespace

// Five real drives and two adapter devices go in, and the whole address list is compared. Real
// drives fill adapters 0 and 1 with two targets each, the fifth goes to adapter 2, and the test
// adapter comes after them as adapter 3 with the targets and units it was given.
TEST(ScsiPlacement, RealDrivesTakeTheAtapiPlacesFirstAndAdaptersFollow)
{
    halverd::test::TestRoots roots;
    ScsiTestDevice d[6];
    ScsiTestBackend real(false);
    // Listed out of order: placement follows the sort key, not the listing.
    real.Add(&d[4], 0, 0, {5, 0, 0, 0});
    real.Add(&d[0], 0, 0, {0, 0, 0, 0});
    real.Add(&d[2], 0, 0, {2, 0, 0, 0});
    real.Add(&d[1], 0, 0, {1, 0, 0, 0});
    real.Add(&d[3], 0, 0, {3, 0, 1, 0});
    ScsiTestDevice v1("KAVRIN", "VIRTUAL"), v2("KAVRIN", "VIRTUAL");
    ScsiTestBackend adapter(true, "gavlin");
    adapter.Add(&v1, 0, 0);
    adapter.Add(&v2, 1, 1);
    scsi::ScopedBackends use({&real, &adapter});

    auto devices = scsi::Devices();
    ASSERT_EQ(devices.size(), 7u);
    std::vector<int> addresses;
    for (auto& dev : devices)
        addresses.push_back(dev.Address());
    // An address reads as three hex digits: adapter, target, logical unit. The key {3, 0, 1, 0}
    // ranks fourth, which gives 0x110, the second target of adapter 1; v2, added at target 1 and
    // unit 1 of adapter 3, gives 0x311.
    EXPECT_EQ(addresses, (std::vector<int>{0x000, 0x010, 0x100, 0x110, 0x200, 0x300, 0x311}));
    EXPECT_EQ(scsi::AdapterCount(), 4);
    EXPECT_EQ(scsi::AdapterIdentifier(0), "ATAPI");
    EXPECT_EQ(scsi::AdapterIdentifier(2), "SCSI");
    EXPECT_EQ(scsi::AdapterIdentifier(3), "gavlin");
    // An adapter number past the last one, here 5 of 4 adapters, has an empty name.
    EXPECT_EQ(scsi::AdapterIdentifier(5), "");
    // Letters in address order from D:.
    std::string letters;
    for (auto& dev : devices)
        letters += dev.letter;
    EXPECT_EQ(letters, "DEFGHIJ");
}

// Vendor and product are equal, so the sort keys {3, 0, 0, 0} and {7, 0, 0, 0} are what sets the
// two apart.
TEST(ScsiPlacement, TwoDrivesOfOneModelGetDistinctAddressesAndLetters)
{
    halverd::test::TestRoots roots;
    ScsiTestDevice a("PLEXTOR", "PX-W1210A"), b("PLEXTOR", "PX-W1210A");
    ScsiTestBackend real(false);
    real.Add(&a, 0, 0, {3, 0, 0, 0});
    real.Add(&b, 0, 0, {7, 0, 0, 0});
    scsi::ScopedBackends use({&real});
    auto devices = scsi::Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(devices[0].Address(), devices[1].Address());
    EXPECT_NE(devices[0].letter, devices[1].letter);
    // A command sent to the second address reaches the second drive only.
    scsi::Device second;
    ASSERT_TRUE(scsi::FindDevice(devices[1].Address(), second));
    scsi::Request r;
    // The CDB bytes stay zero, which makes this a TEST UNIT READY, opcode 0x00; the counts below
    // look for that opcode on each drive.
    r.cdbLength = 6;
    scsi::Result result;
    EXPECT_TRUE(scsi::Execute(second, r, result));
    EXPECT_EQ(a.Count(0x00), 0);
    EXPECT_EQ(b.Count(0x00), 1);
}

// The disk sits between the two CD drives and takes address 0x010, so the second CD drive lands at
// 0x100, the address that is given the letter Q. Letters are matched without regard to case, both
// when assigned and when looked up.
TEST(ScsiPlacement, AssignedLettersWinAndOnlyCdDevicesGetOne)
{
    halverd::test::TestRoots roots;
    ScsiTestDevice cd1, cd2, disk;
    // Byte 0 of the inquiry data holds the peripheral device type; 0 is a direct-access disk,
    // where a CD drive reports 5.
    disk.SetInquiryByte(0, 0);
    ScsiTestBackend real(false);
    real.Add(&cd1, 0, 0, {0, 0, 0, 0});
    real.Add(&disk, 0, 0, {1, 0, 0, 0});
    real.Add(&cd2, 0, 0, {2, 0, 0, 0});
    scsi::ScopedBackends use({&real});
    scsi::AssignDriveLetter('q', 0x100);
    scsi::Device found;
    ASSERT_TRUE(scsi::FindDeviceByLetter('Q', found));
    EXPECT_EQ(found.Address(), 0x100);
    ASSERT_TRUE(scsi::FindDeviceByLetter('d', found));
    EXPECT_EQ(found.Address(), 0x000);
    EXPECT_FALSE(scsi::FindDeviceByLetter('E', found));   // the disk has none
    ASSERT_TRUE(scsi::FindDevice(0x010, found));
    EXPECT_EQ(found.letter, 0);
}

// D is a fixed disk in the drive table, so the CD drive may not have it. E is listed as a CD-ROM
// letter, which does not bar it: the drive gets E and not F.
TEST(ScsiPlacement, LettersOfOtherDrivesInTheDriveTableAreSkipped)
{
    halverd::test::TestRoots roots;
    ASSERT_TRUE(platform::SetDrive('D', platform::DRIVE_FIXED, roots.scratch()));
    ASSERT_TRUE(platform::SetDrive('E', platform::DRIVE_CDROM, ""));
    ScsiTestDevice cd;
    ScsiTestBackend real(false);
    real.Add(&cd, 0, 0);
    scsi::ScopedBackends use({&real});
    scsi::Device found;
    ASSERT_TRUE(scsi::FindDevice(0x000, found));
    EXPECT_EQ(found.letter, 'E');
}

// The placement as a second program sees it: the same table, other listings.
HALVERD_CHILD(PlacementPeer)
{
    ScsiTestDevice a("HALTEST", "DRIVE A"), b("HALTEST", "DRIVE B"), c("HALTEST", "DRIVE C");
    ScsiTestBackend real(false);
    real.Add(&a, 0, 0, {0, 0, 0, 0});
    real.Add(&b, 0, 0, {1, 0, 0, 0});
    real.Add(&c, 0, 0, {0, 0, 0, 0});
    // A is taken out before the first lookup, so this program lists just B and C, with C under the
    // sort key that A had. Placed from scratch, C would get 000 and D; the expected 100 and F can
    // come only from the table the parent has already written.
    real.Remove(&a);
    scsi::ScopedBackends use({&real});
    // The product field is padded with blanks, hence the cut to seven characters; a device without
    // a letter prints as '-'.
    for (auto& d : scsi::Devices())
        std::printf("%s %03X %c\n", d.Product().substr(0, 7).c_str(), d.Address(), d.letter ? d.letter : '-');
    // Output to a pipe is buffered in blocks, while the parent waits in ReadLine for whole lines.
    std::fflush(stdout);
    return 0;
}

// A is replaced by C under the same sort key, in this program first and then in a child process
// that shares the table. Places are held by device and not by position in the listing, so the
// address and letter of a device that is away stay reserved for it.
TEST(ScsiPlacement, ADeviceKeepsItsPlaceWhileAwayAndEveryProgramAgrees)
{
    halverd::test::TestRoots roots;
    ScsiTestDevice a("HALTEST", "DRIVE A"), b("HALTEST", "DRIVE B"), c("HALTEST", "DRIVE C");
    ScsiTestBackend real(false);
    real.Add(&a, 0, 0, {0, 0, 0, 0});
    real.Add(&b, 0, 0, {1, 0, 0, 0});
    scsi::ScopedBackends use({&real});
    auto first = scsi::Devices();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].Address(), 0x010);
    EXPECT_EQ(first[1].letter, 'E');

    real.Remove(&a);
    real.Add(&c, 0, 0, {0, 0, 0, 0});
    // The result is in address order: B at 0x010 comes before C at 0x100, although C has the lower
    // sort key.
    auto later = scsi::Devices();
    ASSERT_EQ(later.size(), 2u);
    // B keeps its place and letter; C does not take A's.
    EXPECT_EQ(later[0].Product().substr(0, 7), "DRIVE B");
    EXPECT_EQ(later[0].Address(), 0x010);
    EXPECT_EQ(later[0].letter, 'E');
    EXPECT_EQ(later[1].Product().substr(0, 7), "DRIVE C");
    // 0x000 is still kept for A and 0x010 is B's, so the next free place is target 0 of adapter 1.
    // Letters go the same way: D is kept, E is in use, and F is next.
    EXPECT_EQ(later[1].Address(), 0x100);
    EXPECT_EQ(later[1].letter, 'F');

    auto peer = halverd::test::Child::Start("PlacementPeer");
    std::string line;
    ASSERT_TRUE(peer.ReadLine(line));
    EXPECT_EQ(line, "DRIVE B 010 E");
    ASSERT_TRUE(peer.ReadLine(line));
    EXPECT_EQ(line, "DRIVE C 100 F");
    EXPECT_EQ(peer.Wait(), 0);
}

// Two CD drives on a back end of real drives: `device` at 0x000 with letter D, `other` at 0x010
// with letter E. The back end is put in use while still empty and filled in SetUp, which works
// because the lookups come later. `use` is declared last and so is undone first, before the back
// end and devices it refers to.
class PassThroughTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Twenty blocks of 2048 bytes, numbered 0 to 19; the capacity, TOC and out-of-range checks
        // further down depend on this count.
        device.SetImage(PatternImage(20));
        backend.Add(&device, 0, 0, {0, 0, 0, 0});
        backend.Add(&other, 0, 0, {1, 0, 0, 0});
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice device{"HALTEST", "FIRST"};
    ScsiTestDevice other{"HALTEST", "SECOND"};
    ScsiTestBackend backend{false};
    scsi::ScopedBackends use{{&backend}};
};

// Opens the second drive by a lower-case letter and sends a plain INQUIRY. The request goes in
// with a zero address, so TargetId 1 afterwards shows that the call filled in where the device
// sits.
TEST_F(PassThroughTest, InquiryThroughADriveLetterFillsTheAddress)
{
    scsi::ScsiHandle h = scsi::ScsiCreateFile("\\\\.\\e:", scsi::GENERIC_READ | scsi::GENERIC_WRITE,
                                              scsi::FILE_SHARE_READ | scsi::FILE_SHARE_WRITE);
    ASSERT_NE(h, scsi::kInvalidScsiHandle);
    std::uint8_t data[96] = {};
    auto p = MakeSptd({0x12, 0, 0, 0, 96, 0}, scsi::SCSI_IOCTL_DATA_IN, data, sizeof data);
    ASSERT_TRUE(Send(h, p));
    // Standard inquiry data carries the vendor in bytes 8 to 15 and the product from byte 16.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 16), 6), "SECOND");
    EXPECT_EQ(p.spt.PathId, 0);
    EXPECT_EQ(p.spt.TargetId, 1);
    EXPECT_EQ(p.spt.Lun, 0);
    EXPECT_EQ(p.spt.ScsiStatus, 0);
    EXPECT_EQ(p.spt.DataTransferLength, 96u);
    EXPECT_TRUE(scsi::ScsiCloseHandle(h));
    // The first close gave the handle up, so a second one is refused with an invalid handle error.
    EXPECT_FALSE(scsi::ScsiCloseHandle(h));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(PassThroughTest, CheckConditionIsASuccessfulCallWithSense)
{
    // The sense is queued for opcode 0x00 and packed as 0x062800: 06 is the sense key, found in
    // byte 2, and 28 is the additional sense code, found in byte 12.
    device.QueueSense(0x00, 0x062800);
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    auto p = MakeSptd({0, 0, 0, 0, 0, 0}, scsi::SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
    // The call succeeds because the device did answer; the failure of the command shows only in
    // ScsiStatus 2, CHECK CONDITION, and in the sense bytes.
    ASSERT_TRUE(Send(h, p));
    EXPECT_EQ(p.spt.ScsiStatus, 2);
    EXPECT_EQ(p.sense[0], 0x70);
    EXPECT_EQ(p.sense[2], 6);
    EXPECT_EQ(p.sense[12], 0x28);
    EXPECT_EQ(p.sense[16], 0);    // beyond the 16 asked for nothing is written
    scsi::ScsiCloseHandle(h);
}

// Both passes ask for 16 sense bytes. With 32 from the device the first 16 arrive and the rest is
// dropped; with 8 from the device, bytes 8 to 15 are set to zero instead of keeping what the
// caller had there.
TEST_F(PassThroughTest, SenseLongerOrShorterThanAskedIsCutOrZeroFilled)
{
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    for (std::uint8_t length : {std::uint8_t(32), std::uint8_t(8)}) {
        device.SetSenseLength(length);
        device.QueueSense(0x00, 0x023A00);
        auto p = MakeSptd({0, 0, 0, 0, 0, 0}, scsi::SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
        // The filler makes writes visible: a byte that still reads 0xEE was not touched, as byte
        // 16 must be, while byte 15 has to become zero.
        std::memset(p.sense, 0xEE, sizeof p.sense);
        ASSERT_TRUE(Send(h, p));
        EXPECT_EQ(p.sense[2], 2);
        EXPECT_EQ(p.sense[12], length > 12 ? 0x3A : 0);   // a short sense leaves zeros
        EXPECT_EQ(p.sense[15], 0);
        EXPECT_EQ(p.sense[16], 0xEE);
    }
    scsi::ScsiCloseHandle(h);
}

TEST_F(PassThroughTest, ReadReturnsImageBlocks)
{
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    std::vector<std::uint8_t> data(2 * 2048);
    // READ(10) has the block address in CDB bytes 2 to 5 and the block count in bytes 7 and 8: two
    // blocks from block 3, hence 4096 bytes compared with the image from offset 3 * 2048.
    auto p = MakeSptd({0x28, 0, 0, 0, 0, 3, 0, 0, 2, 0}, scsi::SCSI_IOCTL_DATA_IN, data.data(), 4096);
    ASSERT_TRUE(Send(h, p));
    auto image = PatternImage(20);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 3 * 2048));
    scsi::ScsiCloseHandle(h);
}

// Each refusal has its own error code, and callers tell the cases apart by it. Every bad call
// differs from a good one in one respect, so the code can be traced to that one cause.
TEST_F(PassThroughTest, BadCallsGiveTheErrorsCallersExpect)
{
    struct Case { const char* name; DWORD access; DWORD error; };
    // The first two names are well formed but nothing answers to them, which gives "file not
    // found". The other three are not in a form the call takes, among them a drive letter without
    // the device prefix, and give "invalid name".
    const Case opens[] = {
        {"\\\\.\\X:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, platform::ERROR_FILE_NOT_FOUND},
        {"\\\\.\\Scsi5:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, platform::ERROR_FILE_NOT_FOUND},
        {"\\\\.\\CdRom0", scsi::GENERIC_READ, platform::ERROR_INVALID_NAME},
        {"D:", scsi::GENERIC_READ, platform::ERROR_INVALID_NAME},
        {"", scsi::GENERIC_READ, platform::ERROR_INVALID_NAME},
    };
    for (auto& c : opens) {
        EXPECT_EQ(scsi::ScsiCreateFile(c.name, c.access, 3), scsi::kInvalidScsiHandle) << c.name;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.name;
    }
    // Opening for reading alone succeeds; it is the pass-through that needs write access as well,
    // so the refusal comes at Send.
    auto readOnly = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ, 3);
    auto p = MakeSptd({0, 0, 0, 0, 0, 0}, scsi::SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
    EXPECT_FALSE(Send(readOnly, p));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    scsi::ScsiCloseHandle(readOnly);

    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    // In turn: a Length that is not the size of the structure, a sense offset at the very end of
    // the block, 96 bytes to transfer without a buffer, and an empty CDB. The first, second and
    // fourth are copies of `p` with a single field changed.
    auto badLength = p;
    badLength.spt.Length = 44;
    auto badSense = p;
    badSense.spt.SenseInfoOffset = sizeof(Sptd);
    auto noBuffer = MakeSptd({0x12, 0, 0, 0, 96, 0}, scsi::SCSI_IOCTL_DATA_IN, nullptr, 96);
    auto noCdb = p;
    noCdb.spt.CdbLength = 0;
    for (Sptd* bad : {&badLength, &badSense, &noBuffer, &noCdb}) {
        EXPECT_FALSE(Send(h, *bad));
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    }
    // The control code is checked apart from the request, which is well formed here, and an
    // unknown code gives "invalid function". The next call has a proper code but a handle number
    // that was not handed out.
    EXPECT_FALSE(scsi::ScsiDeviceIoControl(h, 0x12345, &p, sizeof p, &p, sizeof p, nullptr));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(scsi::ScsiDeviceIoControl(777, scsi::IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p, &p, sizeof p, nullptr));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
    scsi::ScsiCloseHandle(h);
}

// The handle outlives the device. The device goes away after a successful open, so the error has
// to come from the request and not from the open.
TEST_F(PassThroughTest, AVanishedDeviceAnswersFileNotFound)
{
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    backend.Remove(&device);
    auto p = MakeSptd({0, 0, 0, 0, 0, 0}, scsi::SCSI_IOCTL_DATA_UNSPECIFIED, nullptr, 0);
    EXPECT_FALSE(Send(h, p));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    scsi::ScsiCloseHandle(h);
}

// The 9x system reaches its devices through ASPI only.
TEST_F(PassThroughTest, On9xNoDriveOrPortOpens)
{
    // The back end and its drives are the same as in the other tests, where D: opens, so the
    // refusal comes from the 9x platform alone. It looks like a missing device, not like a bad
    // name.
    halverd::test::Scoped9x platform9x;
    for (const char* name : {"\\\\.\\D:", "\\\\.\\Scsi0:"}) {
        EXPECT_EQ(scsi::ScsiCreateFile(name, scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3), scsi::kInvalidScsiHandle)
            << name;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    }
}

// With a mask of 1 the lowest bit of the buffer address must be clear. `data` is aligned to 4, so
// `data + 1` is odd for certain; the array has 100 bytes so that 96 still fit behind that start.
TEST_F(PassThroughTest, AnAdapterWithAnAlignmentMaskRefusesOddBuffers)
{
    backend.SetAlignmentMask(1);
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    alignas(4) std::uint8_t data[100] = {};
    auto odd = MakeSptd({0x12, 0, 0, 0, 96, 0}, scsi::SCSI_IOCTL_DATA_IN, data + 1, 96);
    EXPECT_FALSE(Send(h, odd));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    // The refusal comes before the command is sent: the device has seen no INQUIRY.
    EXPECT_EQ(device.Count(0x12), 0);
    auto even = MakeSptd({0x12, 0, 0, 0, 96, 0}, scsi::SCSI_IOCTL_DATA_IN, data, 96);
    EXPECT_TRUE(Send(h, even));
    scsi::ScsiCloseHandle(h);
}

// A port is opened by its adapter number and answers for all the devices on it. The bytes are read
// back with ReadAdapterBusInfo, which must get the returned length and not the buffer's size. A
// 20-byte buffer cannot hold even one inquiry record and is refused as too small.
TEST_F(PassThroughTest, PortInquiryDataListsThePortsDevices)
{
    auto port = scsi::ScsiCreateFile("\\\\.\\SCSI0:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    ASSERT_NE(port, scsi::kInvalidScsiHandle);
    std::vector<std::uint8_t> buffer(4096);
    DWORD returned = 0;
    ASSERT_TRUE(scsi::ScsiDeviceIoControl(port, scsi::IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer.data(), 4096, &returned));
    std::vector<std::vector<scsi::BusInquiryRecord>> buses;
    ASSERT_TRUE(scsi::ReadAdapterBusInfo(buffer.data(), returned, buses));
    ASSERT_EQ(buses.size(), 1u);
    ASSERT_EQ(buses[0].size(), 2u);
    EXPECT_EQ(buses[0][1].targetId, 1);
    EXPECT_EQ(std::string(buses[0][1].inquiry.begin() + 16, buses[0][1].inquiry.begin() + 22), "SECOND");
    EXPECT_FALSE(scsi::ScsiDeviceIoControl(port, scsi::IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buffer.data(), 20, &returned));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INSUFFICIENT_BUFFER);
    scsi::ScsiCloseHandle(port);
}

// Starts from a sound buffer with two records on one bus and then damages copies of it. The
// records form a chain in which each gives the offset of the next, so a reader has to guard
// against offsets that lead backwards or past the end.
TEST(ScsiBusInfo, MalformedOffsetsEndTheWalk)
{
    scsi::BusInquiryRecord r;
    r.targetId = 3;
    r.inquiry.assign(36, 'x');
    auto bytes = scsi::WriteAdapterBusInfo({{r, r}});
    std::vector<std::vector<scsi::BusInquiryRecord>> buses;
    ASSERT_TRUE(scsi::ReadAdapterBusInfo(bytes.data(), bytes.size(), buses));
    EXPECT_EQ(buses[0].size(), 2u);
    // The second record's next offset pointing back at the first: no endless walk.
    auto loop = bytes;
    // Bytes 8 and up hold the offset of the bus's first record. A record is a 12-byte head and its
    // inquiry data, here 36 bytes, rounded up to a multiple of 4: were the first at 12, the second
    // would be at 12 + 12 + 36 = 60, which needs no rounding.
    std::uint32_t first = loop[8] | loop[9] << 8;
    std::size_t second = first + 12 + 36;
    second = (second + 3) & ~std::size_t(3);
    // The next offset is at byte 8 of a record's head. Writing the first record's offset there
    // closes the chain into a ring; the reader must still return two records.
    loop[second + 8] = static_cast<std::uint8_t>(first);
    ASSERT_TRUE(scsi::ReadAdapterBusInfo(loop.data(), loop.size(), buses));
    EXPECT_EQ(buses[0].size(), 2u);
    // Cut short: the record that does not fit is left out.
    ASSERT_TRUE(scsi::ReadAdapterBusInfo(bytes.data(), bytes.size() - 1, buses));
    EXPECT_EQ(buses[0].size(), 1u);
    // Three bytes are too few for even the fixed head, so this is an error and not a shorter list.
    EXPECT_FALSE(scsi::ReadAdapterBusInfo(bytes.data(), 3, buses));
}

// The client talks over a real socket to a server that passes requests on to `served`. `roots` is
// declared first and is in place when the socket path is asked for. The device is added before
// Start, since the adapter looks at its bus as it starts.
class AdapterSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device.SetImage(PatternImage(4));
        served.Add(&device, 1, 0);
        ASSERT_TRUE(server.Start());
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice device{"KAVRIN", "VIRTUAL DRIVE"};
    ScsiTestBackend served{true, "morvid"};
    ScsiTestAdapterServer server{served, scsi::wire::AdapterSocketPath()};
    scsi::AdapterClient client;
};

// The key from the list is what Execute takes to name the device. One good read and one failing
// read go through, so both the data and the sense make the way back.
TEST_F(AdapterSocketTest, ListsAndExecutesOverTheSocket)
{
    auto listed = client.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(client.Identifier(), "morvid");
    EXPECT_EQ(listed[0].target, 1);
    EXPECT_EQ(std::string(listed[0].inquiry.begin() + 8, listed[0].inquiry.begin() + 14), "KAVRIN");

    // The filler differs from what a fresh buffer holds, so a read that brings nothing cannot pass
    // for one that brought zeros.
    std::vector<std::uint8_t> data(2048, 0xCC);
    scsi::Request r;
    // Reads one block from block 2. Nine bytes are given for a CDB of ten; the last one stays
    // zero.
    r.cdb = {0x28, 0, 0, 0, 0, 2, 0, 0, 1};
    r.cdbLength = 10;
    r.direction = scsi::Direction::In;
    r.data = data.data();
    r.length = 2048;
    scsi::Result result;
    ASSERT_TRUE(client.Execute(listed[0].key, r, result));
    auto image = PatternImage(4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 2 * 2048));
    EXPECT_EQ(result.transferred, 2048u);

    device.QueueSense(0x28, 0x032100);
    // As with the pass-through call, CHECK CONDITION counts as an executed request: Execute gives
    // true, and the failure is in scsiStatus and the sense.
    ASSERT_TRUE(client.Execute(listed[0].key, r, result));
    EXPECT_EQ(result.scsiStatus, 2);
    EXPECT_EQ(result.senseLength, 18);
    EXPECT_EQ(result.sense[2], 3);
    EXPECT_EQ(result.sense[12], 0x21);
}

TEST_F(AdapterSocketTest, TheAdapterIsPlacedAsAnAdapterOfItsOwn)
{
    ScsiTestDevice realDrive;
    ScsiTestBackend real(false);
    real.Add(&realDrive, 0, 0);
    scsi::ScopedBackends use({&real, &client});
    scsi::Device found;
    // One real drive is present and takes 0x000, yet the adapter is number 2 and not 1: numbers 0
    // and 1 belong to the ATAPI places even when these are not filled. Target 1, unit 0 then gives
    // 0x210.
    ASSERT_TRUE(scsi::FindDevice(0x210, found));
    EXPECT_EQ(found.Vendor(), "KAVRIN  ");
    EXPECT_EQ(scsi::AdapterIdentifier(2), "morvid");
}

// A lost or unreadable answer is reported as a device no longer connected, while an answer with
// too little data is an I/O error. Each must come back within three seconds, so a caller is not
// left waiting for bytes that do not arrive.
TEST_F(AdapterSocketTest, ABrokenAdapterGivesAnErrorNeverAHang)
{
    struct Case { ScsiTestAdapterServer::Fault fault; DWORD error; };
    const Case cases[] = {
        {ScsiTestAdapterServer::Fault::CloseMidRequest, scsi::ERROR_DEVICE_NOT_CONNECTED},
        {ScsiTestAdapterServer::Fault::Garbage, scsi::ERROR_DEVICE_NOT_CONNECTED},
        {ScsiTestAdapterServer::Fault::ShortData, scsi::ERROR_IO_DEVICE},
    };
    std::vector<std::uint8_t> data(96);
    for (auto& c : cases) {
        server.SetFault(c.fault);
        scsi::Request r;
        r.cdb = {0x12, 0, 0, 0, 96};
        r.cdbLength = 6;
        r.direction = scsi::Direction::In;
        r.data = data.data();
        r.length = 96;
        scsi::Result result;
        auto start = std::chrono::steady_clock::now();
        // A key is target and logical unit with a colon between them; "1:0" is the device added in
        // SetUp. It can be used without asking for the list first.
        EXPECT_FALSE(client.Execute("1:0", r, result));
        EXPECT_EQ(result.error, c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    // A sense length beyond the buffer is cut to what the buffer holds.
    server.SetFault(ScsiTestAdapterServer::Fault::LongSense);
    device.QueueSense(0x00, 0x023A00);
    scsi::Request tur;
    tur.cdbLength = 6;
    scsi::Result result;
    EXPECT_TRUE(client.Execute("1:0", tur, result));
    // The reported length has to be the cut one, since callers may use it to walk the sense array.
    EXPECT_EQ(result.senseLength, scsi::kMaxSense);
}

// The device holds the command and the request's own limit is 60 seconds, so an end within 5
// seconds can come only from the cancel flag.
TEST_F(AdapterSocketTest, ACancelEndsAWaitingRequest)
{
    device.Hang(0x00);
    std::atomic<bool> cancel{false};
    scsi::Request r;
    r.cdbLength = 6;
    r.timeoutMs = 60000;
    r.cancel = &cancel;
    scsi::Result result;
    std::thread stopper([&] {
        // Gives Execute time to send the request and start waiting before the flag is set from the
        // other thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.store(true);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Execute("1:0", r, result));
    // The thread uses `cancel` by reference, so it must have ended before that variable goes out
    // of scope.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.hostStatus, scsi::kHostAborted);
    // The device still holds the command on the server's side; it is let go here, before the
    // fixture is taken down.
    device.Release();
}

// A request the adapter is slow with is waited for while the adapter answers beside
// it; an adapter whose process accepts and answers nothing (stopped, as by SIGSTOP)
// is said to be silent once the time limit has passed, and the requests after fail
// at once with that reason, never as a drive gone or a wait of minutes.
TEST_F(AdapterSocketTest, ASlowRequestIsWaitedForAndASilentAdapterIsSaidToBe)
{
    // Shortens the time after which an adapter counts as silent to 300 milliseconds. The device is
    // held for 1200, four times as long, so the first request succeeds only if a slow command is
    // told apart from a silent adapter.
    halverd::test::ScopedEnv limit("HALVERD_ADAPTER_WAIT", "300");
    device.Hang(0x00);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        device.Release();
    });
    scsi::Request r;
    r.cdbLength = 6;
    r.timeoutMs = 60000;
    scsi::Result result;
    EXPECT_TRUE(client.Execute("1:0", r, result)) << result.error;
    release.join();

    const std::string quiet = scsi::wire::AdapterSocketPath() + "-quiet";
    // The socket listens but nobody accepts. The system still lets clients connect to it, which is
    // how a stopped process looks from outside.
    const int listening = scsi::wire::Listen(quiet);
    ASSERT_GE(listening, 0);
    scsi::AdapterClient silent(quiet);
    EXPECT_EQ(silent.Ask(), scsi::AdapterAnswer::Silent);
    EXPECT_TRUE(silent.List().empty());
    // Repeated to show that later requests give the same reason as the first and do not turn into
    // "not found" or "not connected".
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(silent.Execute("1:0", r, result));
        EXPECT_EQ(result.error, DWORD(platform::ERROR_SERVICE_REQUEST_TIMEOUT));
    }
    ::close(listening);
    ::unlink(quiet.c_str());
    // With the socket closed and its file removed, a new client finds nobody, which is a different
    // answer from silence. The client of the working adapter is not affected by either.
    EXPECT_EQ(scsi::AdapterClient(quiet).Ask(), scsi::AdapterAnswer::Absent);
    EXPECT_EQ(client.Ask(), scsi::AdapterAnswer::Serving);
}

// The adapter scans its bus once when it starts, so the client asks again only of a
// newly started adapter; one that has gone lists nothing.
TEST_F(AdapterSocketTest, ListIsAskedAgainOfANewlyStartedAdapter)
{
    ASSERT_EQ(client.List().size(), 1u);
    ASSERT_EQ(client.List().size(), 1u);
    // Once the adapter has stopped, the list must be empty, not the one kept from before.
    server.Stop();
    EXPECT_TRUE(client.List().empty());
    ScsiTestDevice second{"KAVRIN", "VIRTUAL DRIVE"};
    // Added while the server is down, so the second device can show up only if the client asks
    // anew after the restart.
    served.Add(&second, 2, 0);
    ASSERT_TRUE(server.Start());
    auto listed = client.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].target, 2);
    server.Stop();
}

// The placed devices are kept between lookups, yet a table another program rewrites
// is seen at once, also when it keeps its size, and again once the kept view has aged.
TEST_F(AdapterSocketTest, AKeptPlacementFollowsTheTableAnotherProgramRewrites)
{
    scsi::ScopedBackends use({&client});
    const std::string table = roots.runtime() + "/scsi-placement";
    // Changes one drive letter in the table as another program would. The letter is found as a
    // field between two blanks, and `at` points to the first blank, hence `at + 1`. The failing
    // checks end just this lambda, not the test.
    auto rewrite = [&](char from, char to) {
        std::string text;
        {
            std::FILE* f = std::fopen(table.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            // The table is read in one piece and has to fit in 4096 bytes; anything beyond would
            // not be read.
            char buffer[4096];
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        auto at = text.find(std::string(" ") + from + " ");
        ASSERT_NE(at, std::string::npos) << text;
        text[at + 1] = to;
        // Opened for update, the file is overwritten in place and not cut to nothing first. One
        // character replaces another, so its size stays the same and cannot give the change away.
        std::FILE* f = std::fopen(table.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    scsi::Device d;
    ASSERT_TRUE(scsi::FindDevice(0x210, d));
    EXPECT_EQ(d.letter, 'D');
    rewrite('D', 'K');
    ASSERT_TRUE(scsi::FindDevice(0x210, d));
    EXPECT_EQ(d.letter, 'K');
    // Lets the kept view grow old. The two lookups after it leave a renewed view in place, and the
    // second rewrite must be noticed through that one too.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(scsi::FindDevice(0x210, d));
    ASSERT_TRUE(scsi::FindDevice(0x210, d));
    rewrite('K', 'L');
    ASSERT_TRUE(scsi::FindDevice(0x210, d));
    EXPECT_EQ(d.letter, 'L');
    // The lookups take the device list from what is kept; a changed table leads to a new reading
    // of the table, not to a new question to the adapter.
    EXPECT_EQ(server.Requests(), 1) << "the adapter's list is asked for once";
}

// A program keeps its connection from request to request, and makes a new one to an
// adapter started again.
TEST_F(AdapterSocketTest, RequestsShareOneConnectionUntilTheAdapterStartsAgain)
{
    std::vector<std::uint8_t> data(2048);
    // Reads block 1 into the shared buffer. The key is given directly, so no list request is mixed
    // into the counts: five reads make five requests.
    auto read = [&] {
        scsi::Request r;
        r.cdb = {0x28, 0, 0, 0, 0, 1, 0, 0, 1};
        r.cdbLength = 10;
        r.direction = scsi::Direction::In;
        r.data = data.data();
        r.length = 2048;
        scsi::Result result;
        return client.Execute("1:0", r, result);
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(read());
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Requests(), 5);
    auto image = PatternImage(4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 2048));
    server.Stop();
    ASSERT_TRUE(server.Start());
    // The old connection ended with the server. This one call has to notice that, connect again
    // and still succeed; the caller does not repeat it. The server's count goes on over the
    // restart, from 1 to 2.
    EXPECT_TRUE(read());
    EXPECT_EQ(server.Connections(), 2);
}

TEST(AdapterSocket, NoAdapterRunningMeansNoDevices)
{
    halverd::test::TestRoots roots;
    scsi::AdapterClient client;
    EXPECT_TRUE(client.List().empty());
    scsi::Request r;
    r.cdbLength = 6;
    scsi::Result result;
    EXPECT_FALSE(client.Execute("0:0", r, result));
    EXPECT_EQ(result.error, platform::ERROR_FILE_NOT_FOUND);
    // A key that is not in the target and unit form gives the same error as a device that is not
    // there.
    EXPECT_FALSE(client.Execute("bogus", r, result));
    EXPECT_EQ(result.error, platform::ERROR_FILE_NOT_FOUND);
}

// A message is a header that starts with HVSC, followed by a body; the decoders take the body
// alone, so the tests strip kHeaderSize bytes first. Requests are checked in both directions, then
// which buffers travel, then the list answer.
TEST(AdapterWire, MessagesRoundTripAndMalformedBodiesAreRefused)
{
    namespace wire = scsi::wire;
    wire::ExecuteRequest q;
    q.target = 2;
    q.lun = 1;
    q.direction = scsi::Direction::Out;
    q.cdbLength = 10;
    q.cdb[0] = 0x2A;
    q.timeoutMs = 180000;
    q.data = {1, 2, 3};
    auto bytes = wire::EncodeExecuteRequest(q);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HVSC");
    std::vector<std::uint8_t> body(bytes.begin() + wire::kHeaderSize, bytes.end());
    wire::ExecuteRequest back;
    ASSERT_TRUE(wire::DecodeExecuteRequest(body, back));
    EXPECT_EQ(back.target, 2);
    EXPECT_EQ(back.timeoutMs, 180000u);
    EXPECT_EQ(back.data, q.data);
    // Both spoiled bodies are copies of the one that has just been decoded, so the refusal is due
    // to the single byte that is missing or changed.
    auto cut = body;
    cut.pop_back();
    EXPECT_FALSE(wire::DecodeExecuteRequest(cut, back));
    auto badCdb = body;
    badCdb[3] = 17;
    EXPECT_FALSE(wire::DecodeExecuteRequest(badCdb, back));

    // A buffer the device only fills stays behind; the adapter's own commands read
    // the record they fill, so theirs travels.
    struct Case { scsi::Direction direction; std::uint8_t opcode; bool carried; };
    const Case cases[] = {
        {scsi::Direction::In, 0x28, false},
        {scsi::Direction::In, 0xE8, true},
        {scsi::Direction::Out, 0x2A, true},
        {scsi::Direction::None, 0x00, true},
    };
    // Each case carries the same 4096 bytes of 0x5A. The body has 28 fixed bytes before the data,
    // so a message is the header plus 28, or the header plus 28 plus 4096.
    for (const Case& c : cases) {
        wire::ExecuteRequest r;
        r.direction = c.direction;
        r.cdbLength = 10;
        r.cdb[0] = c.opcode;
        r.data.assign(4096, 0x5A);
        auto message = wire::EncodeExecuteRequest(r);
        EXPECT_EQ(message.size(), wire::kHeaderSize + 28 + (c.carried ? 4096u : 0u)) << int(c.opcode);
        std::vector<std::uint8_t> rbody(message.begin() + wire::kHeaderSize, message.end());
        ASSERT_TRUE(wire::DecodeExecuteRequest(rbody, back));
        // The length gets across even when the contents do not: the adapter receives a buffer of
        // 4096 bytes, filled with zeros where the data stayed behind.
        EXPECT_EQ(back.data, std::vector<std::uint8_t>(4096, c.carried ? 0x5A : 0)) << int(c.opcode);
    }

    std::string id;
    std::vector<wire::ListedDevice> listed;
    auto list = wire::EncodeListAnswer("gavlin", {wire::ListedDevice{}, wire::ListedDevice{}});
    std::vector<std::uint8_t> listBody(list.begin() + wire::kHeaderSize, list.end());
    ASSERT_TRUE(wire::DecodeListAnswer(listBody, id, listed));
    EXPECT_EQ(id, "gavlin");
    EXPECT_EQ(listed.size(), 2u);
    listBody[16] = 200;    // more devices than the body holds
    EXPECT_FALSE(wire::DecodeListAnswer(listBody, id, listed));
}

// Builds the part of sysfs that the SG_IO back end reads, inside a temporary directory: attribute
// files in a device directory, and a class entry that links to it. The checks in Add end only that
// method, so a test goes on after a failed one, though it is marked as failed.
class SysfsTree {
public:
    // One scsi_generic entry whose device link ends in hctl.
    void Add(const std::string& sg, const std::string& hctl, const std::string& type, const std::string& vendor,
             const std::string& model)
    {
        std::string target = dir / ("devices/pci0/host/" + hctl);
        // The attributes end in a newline, as they do in the real sysfs, and the reader has to
        // strip it.
        ASSERT_TRUE(halverd::test::WriteFile(target + "/type", type + "\n"));
        ASSERT_TRUE(halverd::test::WriteFile(target + "/vendor", vendor + "\n"));
        ASSERT_TRUE(halverd::test::WriteFile(target + "/model", model + "\n"));
        ASSERT_TRUE(halverd::test::WriteFile(target + "/rev", "1.0\n"));
        std::string entry = dir / ("class/scsi_generic/" + sg);
        ::mkdir((dir / "class").c_str(), 0700);
        ::mkdir((dir / "class/scsi_generic").c_str(), 0700);
        ::mkdir(entry.c_str(), 0700);
        // The link is relative to the class entry, three levels below the root of the tree. Its
        // last part names the host, channel, target and unit, from which the sort key is taken.
        ASSERT_EQ(::symlink(("../../../devices/pci0/host/" + hctl).c_str(), (entry + "/device").c_str()), 0);
    }
    halverd::test::TempDir dir;
};

// Of four entries two remain: the disk has type 0, and "bogus" is not a host address. Host 2 must
// come before host 10, which holds when the numbers are compared but not when the names are
// compared as text.
TEST(SgBackend, ListsCdDevicesFromSysfsInHostOrder)
{
    halverd::test::TestRoots roots;
    SysfsTree tree;
    tree.Add("sg0", "0:0:0:0", "0", "ATA", "SOME DISK");
    tree.Add("sg1", "10:0:0:0", "5", "HL-DT-ST", "DVDRAM GH24NSD1");
    tree.Add("sg2", "2:0:1:0", "5", "TSSTcorp", "CDDVDW SH-224");
    tree.Add("sg9", "bogus", "5", "X", "Y");
    // The device directory is not created, so the list is built from sysfs alone, without opening
    // a node.
    scsi::SgBackend sg(tree.dir.path(), tree.dir / "dev");
    auto listed = sg.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].key, "sg2");
    EXPECT_EQ(listed[0].sortKey, (std::array<std::uint32_t, 4>{2, 0, 1, 0}));
    // No device was asked here: the inquiry data is put together from the sysfs attributes, with
    // the vendor at byte 8 and the type, 5 for a CD drive, in byte 0.
    EXPECT_EQ(std::string(listed[0].inquiry.begin() + 8, listed[0].inquiry.begin() + 16), "TSSTcorp");
    EXPECT_EQ(listed[1].key, "sg1");
    EXPECT_EQ(listed[1].inquiry[0], 5);

    // Placed as real drives: the first two take the ATAPI places in host order.
    scsi::ScopedBackends use({&sg});
    auto devices = scsi::Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].key, "sg2");
    EXPECT_EQ(devices[0].Address(), 0x000);
    EXPECT_EQ(devices[1].Address(), 0x010);

    // The node is not there: the call fails with "file not found".
    scsi::Request r;
    r.cdbLength = 6;
    scsi::Result result;
    EXPECT_FALSE(sg.Execute("sg2", r, result));
    EXPECT_EQ(result.error, platform::ERROR_FILE_NOT_FOUND);
    // The key goes into a path under the device directory, so one that would lead out of it is
    // refused.
    EXPECT_FALSE(sg.Execute("../etc", r, result));
}

TEST(SgBackend, MissingSysfsListsNothing)
{
    // A machine without sysfs is no error for the back end; it just has no devices.
    scsi::SgBackend sg("/nonexistent-sysfs", "/nonexistent-dev");
    EXPECT_TRUE(sg.List().empty());
}

TEST(SgBackend, ErrnoMapping)
{
    // Several errno values share one Windows error: a missing node, a missing device and a missing
    // address all read as "file not found", and both kinds of refused access as "access denied".
    const std::pair<int, DWORD> cases[] = {
        {ENOENT, platform::ERROR_FILE_NOT_FOUND}, {ENODEV, platform::ERROR_FILE_NOT_FOUND},
        {ENXIO, platform::ERROR_FILE_NOT_FOUND},  {EACCES, platform::ERROR_ACCESS_DENIED},
        {EPERM, platform::ERROR_ACCESS_DENIED},   {EINVAL, platform::ERROR_INVALID_PARAMETER},
        {ETIMEDOUT, platform::ERROR_SEM_TIMEOUT}, {EIO, scsi::ERROR_IO_DEVICE},
    };
    for (auto [err, expected] : cases)
        EXPECT_EQ(scsi::SgErrorToWinError(err), expected) << err;
}

// Runs against the machine's own drive and is skipped where there is none or where the user may
// not read it. It sends just an INQUIRY, which leaves the disc alone.
TEST(SgBackend, RealDeviceAnswersInquiry)
{
    scsi::SgBackend sg("/sys", "/dev");
    auto listed = sg.List();
    if (listed.empty())
        GTEST_SKIP() << "no CD device under /sys/class/scsi_generic (no /dev/sg drive on this machine)";
    std::string node = "/dev/" + listed[0].key;
    if (::access(node.c_str(), R_OK) != 0)
        GTEST_SKIP() << node << " is not readable by this user (add the user to group cdrom)";
    std::uint8_t data[96] = {};
    scsi::Request r;
    r.cdb = {0x12, 0, 0, 0, 96};
    r.cdbLength = 6;
    r.direction = scsi::Direction::In;
    r.data = data;
    r.length = 96;
    r.timeoutMs = 10000;
    scsi::Result result;
    ASSERT_TRUE(sg.Execute(listed[0].key, r, result)) << result.error;
    // The low five bits of byte 0 are the device type. The vendor that the drive reports must also
    // match the one the list took from sysfs.
    EXPECT_EQ(data[0] & 0x1F, 5);
    EXPECT_EQ(std::memcmp(data + 8, listed[0].inquiry.data() + 8, 8), 0);
}

namespace aspi = platform::scsi::aspi;

// One real drive at adapter 0 and one device on the adapter "gavlin", which becomes adapter 2.
// Requests complete on the library's threads, so the tests wait for the status in the block before
// they read results or let the block go.
class AspiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device.SetImage(PatternImage(4));
        real.Add(&device, 0, 0);
        adapter.Add(&virt, 0, 0);
    }
    void TearDown() override
    {
        // Lets go of a command that a test may have left hanging, then waits up to five seconds,
        // 500 times 10 milliseconds, for the library to finish. Its threads may still use the
        // devices, which are destroyed right after this.
        device.Release();
        for (int i = 0; i < 500 && aspi::RequestsInFlight() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Polls for up to five seconds and then returns the status as it stands. After a timeout that
    // is SS_PENDING, so a hung request fails the caller's comparison and does not block the test.
    static std::uint8_t WaitDone(aspi::SrbExecSc& srb)
    {
        for (int i = 0; i < 500 && aspi::SrbStatus(srb.Header) == aspi::SS_PENDING; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return aspi::SrbStatus(srb.Header);
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice device;
    ScsiTestDevice virt{"KAVRIN", "VIRTUAL"};
    ScsiTestBackend real{false};
    ScsiTestBackend adapter{true, "gavlin"};
    scsi::ScopedBackends use{{&real, &adapter}};
};

TEST_F(AspiLibraryTest, SupportInfoAndAdapterInquiry)
{
    // The status is in the second byte and the number of adapters in the lowest: 3, because both
    // ATAPI adapters count even though only one has a drive.
    EXPECT_EQ(aspi::GetASPI32SupportInfo(), (DWORD(aspi::SS_COMP) << 8) | 3u);
    aspi::SrbHaInquiry inq;
    inq.Header.HaId = 2;
    EXPECT_EQ(aspi::SendASPI32Command(&inq), aspi::SS_COMP);
    EXPECT_EQ(inq.HA_Count, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inq.HA_Identifier)), "gavlin");
    inq.Header.HaId = 0;
    aspi::SendASPI32Command(&inq);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inq.HA_Identifier)), "ATAPI");
    inq.Header.HaId = 6;
    EXPECT_EQ(aspi::SendASPI32Command(&inq), aspi::SS_INVALID_HA);

    // Takes the place of the fixture's back ends until the end of the test, leaving no adapter at
    // all; the status changes then, and the count is 0.
    scsi::ScopedBackends none({});
    EXPECT_EQ(aspi::GetASPI32SupportInfo(), DWORD(aspi::SS_NO_ADAPTERS) << 8);
}

// Leaves a mark in a reserved byte of the block, which the test can wait for.
void Posted(aspi::SrbExecSc* srb) { srb->Reserved2[0] = 0x77; }

std::mutex postedLock;
// Kernel thread ids: a new thread never takes over the id of one just ended.
std::set<pid_t> postedOn;
// Runs on a library thread while the test runs on its own, so the set is changed under the lock.
void PostedWhere(aspi::SrbExecSc*)
{
    std::lock_guard g(postedLock);
    postedOn.insert(::gettid());
}

// A program's requests one after another run on threads the library keeps, not on a
// thread started for each.
TEST_F(AspiLibraryTest, TheLibraryKeepsItsThreadsForTheNextRequests)
{
    // The set is shared by the whole program and has to be emptied before the first request is
    // sent.
    postedOn.clear();
    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i) {
        // Block and buffer live for one pass, so the request must be done before the pass ends.
        std::uint8_t data[96] = {};
        aspi::SrbExecSc srb;
        srb.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
        srb.Header.Flags = aspi::SRB_POSTING | aspi::SRB_DIR_IN;
        srb.BufLen = 96;
        srb.BufPointer = data;
        srb.CDBLen = 6;
        srb.CDBByte[0] = 0x12;
        srb.CDBByte[4] = 96;
        srb.PostProc = PostedWhere;
        ASSERT_EQ(aspi::SendASPI32Command(&srb), aspi::SS_PENDING);
        ASSERT_EQ(WaitDone(srb), aspi::SS_COMP);
        // The post routine runs right after the status is set; the thread then waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard g(postedLock);
    EXPECT_GE(postedOn.size(), 1u);
    // A thread started for each request would leave about 20 ids here. A few are allowed, since a
    // request may arrive before the last thread is waiting again.
    EXPECT_LE(postedOn.size(), 3u) << "threads started for " << kRequests << " requests";
}

std::atomic<int> postedCount{0};
void CountPosted(aspi::SrbExecSc*) { ++postedCount; }

// Once a request's status is set the block is the caller's again: a caller that
// polls and at once sends its next request, with a post routine, in the same block
// gets that routine called once for the second request, never early for the first.
TEST_F(AspiLibraryTest, ABlockIsTheCallersOnceItsStatusIsSet)
{
    postedCount = 0;
    constexpr int kRounds = 200;
    auto srb = std::make_unique<aspi::SrbExecSc>();
    for (int i = 0; i < kRounds; ++i) {
        *srb = aspi::SrbExecSc{};
        srb->Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
        srb->CDBLen = 6;   // TEST UNIT READY, polled
        ASSERT_EQ(aspi::SendASPI32Command(srb.get()), aspi::SS_PENDING);
        // Spins without a pause so that the block is reused in the very moment the status changes,
        // when a library that still read from it would find the second request's post routine.
        while (aspi::SrbStatus(srb->Header) == aspi::SS_PENDING) {}
        *srb = aspi::SrbExecSc{};
        srb->Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
        srb->Header.Flags = aspi::SRB_POSTING;
        srb->CDBLen = 6;
        srb->PostProc = CountPosted;
        ASSERT_EQ(aspi::SendASPI32Command(srb.get()), aspi::SS_PENDING);
        // The routine is called from another thread, so its count is given time to arrive, at
        // least half a second before the check fails.
        for (int w = 0; w < 500 && postedCount.load() < i + 1; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(WaitDone(*srb), aspi::SS_COMP);
        // An exact match catches both errors: in round 0 the count must be 1, where 2 would mean
        // the routine also ran for the polled request, and 0 that it did not run.
        ASSERT_EQ(postedCount.load(), i + 1) << "round " << i;
    }
}

TEST_F(AspiLibraryTest, ExecuteCompletesOnTheLibrarysThreadAndCallsThePostRoutine)
{
    std::uint8_t data[96] = {};
    aspi::SrbExecSc srb;
    srb.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.Header.Flags = aspi::SRB_POSTING | aspi::SRB_DIR_IN;
    srb.BufLen = 96;
    srb.BufPointer = data;
    srb.SenseLen = 14;
    srb.CDBLen = 6;
    srb.CDBByte[0] = 0x12;
    srb.CDBByte[4] = 96;
    srb.PostProc = Posted;
    EXPECT_EQ(aspi::SendASPI32Command(&srb), aspi::SS_PENDING);
    EXPECT_EQ(WaitDone(srb), aspi::SS_COMP);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 7), "HALTEST");
    // A finished status does not mean the post routine has run, as it is called after the status
    // is set; its mark needs a wait of its own.
    for (int i = 0; i < 100 && srb.Reserved2[0] != 0x77; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(srb.Reserved2[0], 0x77);

    // CHECK CONDITION: error status, sense cut to the block's sense length.
    device.SetSenseLength(32);
    device.QueueSense(0x00, 0x023A00);
    aspi::SrbExecSc tur;
    tur.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    tur.SenseLen = 14;
    tur.CDBLen = 6;
    // Byte 15 lies beyond the 14 sense bytes asked for. It is preset so that the check for zero
    // below means something.
    tur.SenseArea[15] = 0xEE;
    EXPECT_EQ(aspi::SendASPI32Command(&tur), aspi::SS_PENDING);
    EXPECT_EQ(WaitDone(tur), aspi::SS_ERR);
    EXPECT_EQ(tur.TargStat, 2);
    EXPECT_EQ(tur.SenseArea[2], 2);
    EXPECT_EQ(tur.SenseArea[12], 0x3A);
    EXPECT_EQ(tur.SenseArea[15], 0);

    // Adapter 1 exists but has no drive. The block is refused on the spot, with the same status in
    // the return value and in the header, and does not become pending.
    aspi::SrbExecSc nowhere;
    nowhere.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    nowhere.Header.HaId = 1;
    nowhere.CDBLen = 6;
    EXPECT_EQ(aspi::SendASPI32Command(&nowhere), aspi::SS_NO_DEVICE);
    EXPECT_EQ(aspi::SrbStatus(nowhere.Header), aspi::SS_NO_DEVICE);
}

TEST_F(AspiLibraryTest, AbortEndsAHungRequestOnlyOnceTheBackEndLetsGo)
{
    device.Hang(0x00);
    aspi::SrbExecSc srb;
    srb.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    srb.CDBLen = 6;
    ASSERT_EQ(aspi::SendASPI32Command(&srb), aspi::SS_PENDING);
    // Waits until the device really holds the command, so that the abort meets a request under way
    // and not one still queued.
    for (int i = 0; i < 500 && !device.Waiting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(aspi::SrbStatus(srb.Header), aspi::SS_PENDING);
    EXPECT_EQ(aspi::RequestsInFlight(), 1);
    // While the library owns it, the block cannot be sent again.
    EXPECT_EQ(aspi::SendASPI32Command(&srb), aspi::SS_INVALID_SRB);
    aspi::SrbAbort abort;
    abort.Header.Cmd = aspi::SC_ABORT_SRB;
    abort.ToAbort = &srb;
    // SS_COMP says that the abort was accepted; the aborted block gets its own final status later,
    // which is why it is waited for. A second abort fails, since the block is no longer in flight.
    EXPECT_EQ(aspi::SendASPI32Command(&abort), aspi::SS_COMP);
    EXPECT_EQ(WaitDone(srb), aspi::SS_ABORTED);
    EXPECT_EQ(aspi::RequestsInFlight(), 0);
    EXPECT_EQ(aspi::SendASPI32Command(&abort), aspi::SS_ABORT_FAIL);
}

// Checks the test device itself, since the other tests rely on its answers. The lengths it reports
// do not count the length field's own bytes, which explains the numbers below.
TEST_F(PassThroughTest, TheTestDeviceAnswersTocModeSenseAndCapacity)
{
    device.SetModePage(0x2A, {0x2A, 4, 0x3F, 0x37, 0xF1, 0x77});
    auto h = scsi::ScsiCreateFile("\\\\.\\D:", scsi::GENERIC_READ | scsi::GENERIC_WRITE, 3);
    std::uint8_t toc[20] = {};
    // Two entries of 8 bytes, track 1 and the lead-out 0xAA, follow a 4-byte head: 20 bytes, less
    // the 2 of the length field, gives 18.
    auto p = MakeSptd({0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, scsi::SCSI_IOCTL_DATA_IN, toc, sizeof toc);
    ASSERT_TRUE(Send(h, p));
    EXPECT_EQ(toc[1], 18);
    EXPECT_EQ(toc[6], 1);
    EXPECT_EQ(toc[14], 0xAA);
    EXPECT_EQ(toc[19], 20);    // lead-out at block 20
    // Bit 1 of CDB byte 1 asks for minutes, seconds and frames in place of block numbers. At 75
    // frames a second, 170 frames are 2 seconds and 20 frames.
    auto msf = MakeSptd({0x43, 0x02, 0, 0, 0, 0, 0, 0, 20, 0}, scsi::SCSI_IOCTL_DATA_IN, toc, sizeof toc);
    ASSERT_TRUE(Send(h, msf));
    EXPECT_EQ(toc[17], 0);
    EXPECT_EQ(toc[18], 2);     // 150 + 20 blocks = 00:02:20
    EXPECT_EQ(toc[19], 20);

    std::uint8_t mode[16] = {};
    auto sense10 = MakeSptd({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 16, 0}, scsi::SCSI_IOCTL_DATA_IN, mode, sizeof mode);
    ASSERT_TRUE(Send(h, sense10));
    // MODE SENSE(10) puts an 8-byte head before the 6-byte page: 14, less 2 for the length field,
    // is 12. MODE SENSE(6) has a 4-byte head and a 1-byte length: 10 less 1 is 9, and the page
    // starts at byte 4.
    EXPECT_EQ(mode[1], 12);
    EXPECT_EQ(mode[8], 0x2A);
    EXPECT_EQ(mode[12], 0xF1);
    auto sense6 = MakeSptd({0x1A, 0, 0x2A, 0, 16, 0}, scsi::SCSI_IOCTL_DATA_IN, mode, sizeof mode);
    ASSERT_TRUE(Send(h, sense6));
    EXPECT_EQ(mode[0], 9);
    EXPECT_EQ(mode[4], 0x2A);
    // Page 5 was not set on the device, so the command is answered with CHECK CONDITION and code
    // 0x24, invalid field in CDB, while the call itself succeeds.
    auto unknown = MakeSptd({0x1A, 0, 0x05, 0, 16, 0}, scsi::SCSI_IOCTL_DATA_IN, mode, sizeof mode);
    ASSERT_TRUE(Send(h, unknown));
    EXPECT_EQ(unknown.spt.ScsiStatus, 2);
    EXPECT_EQ(unknown.sense[12], 0x24);

    std::uint8_t capacity[8] = {};
    auto cap = MakeSptd({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, scsi::SCSI_IOCTL_DATA_IN, capacity, sizeof capacity);
    ASSERT_TRUE(Send(h, cap));
    // READ CAPACITY gives the last block and not the number of blocks: 20 blocks make 19. The
    // block length follows in bytes 4 to 7, and 2048 is 0x0800, so byte 6 is 8.
    EXPECT_EQ(capacity[3], 19);
    EXPECT_EQ(capacity[6], 0x08);

    std::uint8_t block[2048];
    // Block 20 is the first one past the end, which gives code 0x21, address out of range. With an
    // empty image even block 0 fails, and with 0x3A, no medium, instead.
    auto beyond = MakeSptd({0x28, 0, 0, 0, 0, 20, 0, 0, 1, 0}, scsi::SCSI_IOCTL_DATA_IN, block, sizeof block);
    ASSERT_TRUE(Send(h, beyond));
    EXPECT_EQ(beyond.sense[12], 0x21);
    device.SetImage({});
    auto empty = MakeSptd({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, scsi::SCSI_IOCTL_DATA_IN, block, sizeof block);
    ASSERT_TRUE(Send(h, empty));
    EXPECT_EQ(empty.sense[12], 0x3A);
    scsi::ScsiCloseHandle(h);
}
