/*
 * Represents one CD drive: identifies it, answers questions about its abilities and passes speed
 * requests to a matching back-end. The constructor takes the type from the SCSI layer, makes the
 * Teac or Scsi3 back-end where one fits, reads the inquiry and finally applies the stored model
 * settings. Most later answers rest on DriveType, the inquiry bytes and the cached capabilities
 * page, which GetCapabilities renews when it is too old. The letter table and the virtual adapter
 * number are shared by all drive objects, and the letter search uses the table to keep two drives
 * from guessing the same letter.
 */
#include "scsi/drives.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/scsi.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/aspidevice.h"
#include "scsi/cachestamp.h"
#include "scsi/drivemode.h"
#include "scsi/drives2.h"
#include "scsi/drives3.h"
#include "scsi/teac.h"
#include "scsi/scsilog.h"

namespace {

constexpr std::uint32_t kCapabilitiesValidMs = 1000;
constexpr int kModeAnswerSize = 511;

// These lists end with 0. An entry whose low byte is 0 stands for a whole family, so 0x0F00 covers
// 0x0F01 to 0x0F06, while 0x0D01 means that one type.
const int kUnderrunFamilies[] = {0x0F00, 0x0C00, 0x0500, 0};
const int kJustLinkModels[] = {0x1001, 0x1002, 0x1003, 0x0509, 0};
// The end mark comes first, so the list is empty and NeedsResetAfterTestPass answers false for
// every drive.
const int kResetAfterTestPass[] = {0};
const int kResetAfterFailedPass[] = {0x0600, 0x0905, 0};
const int kWriteTypeFallback[] = {0x0D01, 0x0603, 0x0402, 0x0403, 0x0802, 0x0803, 0};
const int kRecorders[] = {0x0102, 0x0103, 0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0201, 0x0202, 0x0501,
                          0x0502, 0x0503, 0x0505, 0x0506, 0x0508, 0x0509, 0x0601, 0x0603, 0x0604, 0x0401, 0x0402,
                          0x0403, 0x0404, 0x0D01, 0x0C01, 0x0C02, 0x0C03, 0x0C04, 0x0C05, 0x0C06, 0x0C07, 0x0C08,
                          0x0C0A, 0x0C0B, 0x0C09, 0x0904, 0x0905, 0x0907, 0x0906, 0x0E02, 0x0F01, 0x0F02, 0x0F03,
                          0x0F04, 0x0F05, 0x0F06, 0x1201, 0x1001, 0x1002, 0x1003, 0x0802, 0x0803, 0x3F01, 0};

struct Family { int family; const char* vendor; };
// Vendor names are padded to 8 characters because IsDriveType compares them with the raw inquiry
// field.
const Family kFamilies[] = {
    {0x02, "MITSUMI "}, {0x03, "YAMAHA  "}, {0x04, "SONY    "}, {0x05, "TEAC    "}, {0x06, "RICOH   "},
    {0x07, "TOSHIBA "}, {0x08, "PIONEER "}, {0x09, "MATSHITA"}, {0x0A, "SAMSUNG "}, {0x0C, "PLEXTOR "},
    {0x0D, "VICTOR  "}, {0x0E, "HITACHI "}, {0x0F, "SANYO   "}, {0x10, "NEC     "}, {0x11, "AOpen   "},
    {0x12, "TORiSAN "},
};

// -1 means that there is no virtual adapter.
std::atomic<int> virtualAdapter{-1};
// Entry 0 is for A, and the value 0 marks a letter without an owner.
std::atomic<std::uint16_t> letterTable[26];

std::string TrailingBlanksRemoved(const std::uint8_t* bytes, std::size_t n)
{
    std::string s(reinterpret_cast<const char*>(bytes), n);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void CopyText(char* to, std::size_t size, const std::string& from)
{
    // Longer text is cut so that the closing NUL fits; size must be at least 1.
    std::size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

bool IsCdromLetter(int letter)
{
    if (letter < 'A' || letter > 'Z')
        return false;
    std::string root{static_cast<char>(letter), ':', '\\'};
    if (platform::GetDriveType(root) == platform::DRIVE_CDROM)
        return true;
    // A letter the system does not report as a CD-ROM may still belong to a device the transport
    // knows. The low five bits of its first inquiry byte are the device type, 5 for CD-ROM.
    platform::scsi::Device device;
    return platform::scsi::FindDeviceByLetter(static_cast<char>(letter), device) && (device.inquiry[0] & 0x1F) == 5;
}

} // namespace

int RVVirtualAdapter() { return virtualAdapter.load(); }
void RVSetVirtualAdapter(int adapter) { virtualAdapter.store(adapter); }

std::uint16_t RVLetterOwner(int letter)
{
    // The mask drops the guess bit, so 0xC4 and 'd' both look up D.
    letter = std::toupper(letter & 0x7F);
    return letter >= 'A' && letter <= 'Z' ? letterTable[letter - 'A'].load() : 0;
}

// The previous owner is replaced without a check; callers that guess a letter test RVLetterOwner
// first.
void RVSetLetterOwner(int letter, std::uint16_t deviceId)
{
    letter = std::toupper(letter & 0x7F);
    if (letter >= 'A' && letter <= 'Z')
        letterTable[letter - 'A'].store(deviceId);
}

void RVClearLetterTable()
{
    for (auto& entry : letterTable)
        entry.store(0);
}

// The id holds the adapter from bit 8, the target from bit 4 and the LUN below: 0x0230 is adapter
// 2, target 3, LUN 0. The back-end is chosen before ReadInquiry, which classifies the drive itself
// only while DriveClass is still 0.
RVDrive::RVDrive(std::uint16_t deviceId) : DeviceId(deviceId), HostId(deviceId >> 8 & 7), TargetId(deviceId >> 4 & 15)
{
    DriveType = AspiGetDriveType(deviceId);
    if (DriveType == 0x0501) {
        DriveClass = DRIVE_CLASS_VENDOR_CDRD;
        Teac = std::make_unique<RVTeac>(this);
    } else if (AspiSupportsMmc(deviceId) && IsRecorder()) {
        DriveClass = AspiIsAtapi(deviceId) ? DRIVE_CLASS_ATAPI_CDRD : DRIVE_CLASS_SCSI3_CDRD;
        Scsi3 = std::make_unique<RVScsi3>(this);
    }
    ReadInquiry(nullptr);
    Scsi2 = std::make_unique<RVScsi2>(this);
    GetCapabilities(nullptr, 0);

    std::uint8_t page5[56] = {};
    // The low six bits of the first byte are the page code; the upper two are flags and must not
    // spoil the comparison.
    if (ModeSense(5, page5, sizeof page5) && (page5[0] & 0x3F) == 5) {
        ScsiLog("### Mode page 05 dump list. ###\n");
        ScsiLogHexDump(page5, sizeof page5, "");
    }
    if ((Capabilities[0] & 0x3F) == 0x2A) {
        ScsiLog("### Mode page 2a dump list. ###\n");
        ScsiLogHexDump(Capabilities, sizeof Capabilities, "");
    }
    SetBlockMode(0x10, -1);
    InvalidateCache();

    // A failed inquiry leaves Inquiry[0] at 0 and so ends in the other branch. RVDriveKeeper drops
    // a drive whose type is 0.
    if (Inquiry[0] == 4 || Inquiry[0] == 5)
        ApplyModelSettings();
    else
        DriveType = 0;
}

RVDrive::~RVDrive()
{
    // A drive that did not answer the inquiry has 0 here and is sent none of these closing
    // commands.
    if (Inquiry[0] != 0) {
        if (GetTrayState() == TRAY_LOCKED)
            LoadEject(TRAY_ALLOW_REMOVAL);
        SetBlockMode(0x10, 2048);
        SetInactivityTimer(-1);
    }
    Unlock();
    Detach();
    // The back-ends were made with a pointer to this drive, so they go before its own members do.
    Teac.reset();
    Scsi3.reset();
    Scsi2.reset();
}

// What the capability configuration stores for this model.
void RVDrive::ApplyModelSettings()
{
    RVDriveModeSettings::BufKind kind = RVDriveModeSettings::BufNone;
    // The settings are looked up by inquiry bytes 8 to 31, so ReadInquiry must have run before.
    RVDriveModeSettings(*this).LoadSettings(*this, IsRecorder(), &kind);
    if (kind == RVDriveModeSettings::BufPage2A)
        BufSupported = 1;
    else if (kind == RVDriveModeSettings::BufJustLink)
        JustLinkSupported = 1;
}

bool RVDrive::ReadInquiry(void* buffer)
{
    // A nonzero first byte means that the inquiry is already held, and the drive is not asked
    // again. On failure a given buffer is zeroed; it must have room for the whole Inquiry array.
    if (Inquiry[0] == 0 && AspiInquiry(DeviceId, Inquiry, sizeof Inquiry) != 0) {
        Inquiry[0] = 0;
        if (buffer)
            std::memset(buffer, 0, sizeof Inquiry);
        return false;
    }
    CopyText(VendorName, sizeof VendorName, TrailingBlanksRemoved(Inquiry + 8, 8));
    CopyText(ProductName, sizeof ProductName, TrailingBlanksRemoved(Inquiry + 16, 16));
    // The name must begin with these letters. At 2048 bytes a block, the limit is about 18.4 GB.
    if (std::strncmp(ProductName, "DVD", 3) == 0)
        MaxDiscBlocks = 9000000;
    DisplayName = std::string(VendorName) + " " + ProductName;
    ScsiLog("Drive->ReadInquiry: %s\n", DisplayName.c_str());
    // Blanks become underscores to give the form of the registry's device key names: the vendor
    // field "SONY    " turns into "SONY____". The padding counts, so the key has the full 24
    // characters.
    for (int i = 0; i < 24; ++i)
        EnumKey[i] = Inquiry[8 + i] == ' ' ? '_' : static_cast<char>(Inquiry[8 + i]);
    EnumKey[24] = 0;

    if (DriveClass == 0) {
        ScsiLog("Drive %s is ", DisplayName.c_str());
        if (!ReadCapabilitiesPage(sizeof Capabilities)) {
            DriveClass = DRIVE_CLASS_SCSI_CDD;
            ScsiLog("SCSI CDD\n");
        } else {
            bool scsi = IsScsiDevice();
            ScsiLog(scsi ? "SCSI-3 " : "ATAPI ");
            // GetCapabilities asks for the page only through a drive with this back-end, so
            // readers that cannot record need one too.
            if (!Scsi3)
                Scsi3 = std::make_unique<RVScsi3>(this);
            std::uint8_t page5[128] = {};
            int interface = scsi ? 0x0400 : 0x0200;
            // A write parameters page of length 0x32 marks a recorder, and bit 1 of capabilities
            // byte 3 a rewriter. A SCSI rewriter becomes 0x0400 | 0x04 = 0x0404, an ATAPI recorder
            // without rewriting 0x0202.
            if (ModeSense(5, page5, sizeof page5) && (page5[0] & 0x3F) == 5 && page5[1] == 0x32) {
                bool rw = Capabilities[3] & 0x02;
                DriveClass = static_cast<std::uint16_t>(interface | (rw ? 0x04 : 0x02));
                ScsiLog(rw ? "CDRWD\n" : "CDRD\n");
            } else {
                DriveClass = static_cast<std::uint16_t>(interface | 0x01);
                ScsiLog("CDD\n");
            }
        }
    }
    if (buffer)
        std::memcpy(buffer, Inquiry, sizeof Inquiry);
    // A type already known from the SCSI layer or IsRecorder is kept; the class fills in just a
    // missing one.
    if (DriveType == 0) {
        switch (DriveClass) {
        case DRIVE_CLASS_ATAPI_CDD:
        case DRIVE_CLASS_SCSI3_CDD: DriveType = DRIVE_TYPE_MMC_NO_05; break;
        case DRIVE_CLASS_ATAPI_CDRD:
        case DRIVE_CLASS_SCSI3_CDRD: DriveType = DRIVE_TYPE_MMC; break;
        case DRIVE_CLASS_ATAPI_CDRWD:
        case DRIVE_CLASS_SCSI3_CDRWD: DriveType = DRIVE_TYPE_MMC_RW; break;
        default: break;
        }
    }
    return true;
}

// Byte 2 is the SCSI version and byte 3 the response format. Both are compared whole, so a flag
// bit set in byte 3 makes the answer false.
bool RVDrive::IsScsiDevice() const { return Inquiry[2] == 2 && Inquiry[3] == 2; }

bool RVDrive::IsDriveType(int type) const
{
    // A nonzero low byte asks for that exact type. Otherwise the family is compared, first by the
    // drive's type and then by vendor name: 0x0C00 fits type 0x0C05 and also a drive of another
    // type whose vendor field is "PLEXTOR ".
    if (type & 0xFF)
        return type == DriveType;
    if ((DriveType & 0x3F00) == type)
        return true;
    for (const Family& f : kFamilies)
        if (f.family << 8 == type)
            return std::memcmp(Inquiry + 8, f.vendor, 8) == 0;
    return false;
}

bool RVDrive::IsDriveTypeIn(const int* list) const
{
    if (!list)
        return false;
    for (; *list; ++list)
        if (IsDriveType(*list))
            return true;
    return false;
}

// Settles an unknown DriveType on the first call and keeps it, so later calls do not ask the drive
// again.
bool RVDrive::IsRecorder()
{
    if (DriveType == 0) {
        std::uint16_t type = AspiGetDriveType(DeviceId);
        if ((type & 0xFF) == 0) {
            std::uint8_t page[64] = {};
            // 0x802A reaches the drive as page 0x2A but differs from the plain number that
            // ModeSense hands to GetCapabilities. That avoids both the cache and an endless loop
            // between the two.
            if (ModeSense(0x802A, page, sizeof page) && (page[0] & 0x3F) == 0x2A) {
                // Bit 0 stands for writing CD-R and bit 1 for CD-RW, so the values 2 and 3 both
                // count as a rewriter.
                int write = page[3] & 3;
                type = write == 0 ? DRIVE_TYPE_MMC_NO_05 : write == 1 ? DRIVE_TYPE_MMC : DRIVE_TYPE_MMC_RW;
            } else {
                type = DRIVE_TYPE_CDROM_NO_2A;
            }
        }
        DriveType = type;
    }
    if (DriveType == DRIVE_TYPE_VIRTUAL_OTHER)
        return false;
    // The search stops before the closing 0, so that mark cannot match as a type.
    return std::find(std::begin(kRecorders), std::end(kRecorders) - 1, DriveType) != std::end(kRecorders) - 1;
}

bool RVDrive::IsVirtualDrive() const
{
    return DriveType == DRIVE_TYPE_VIRTUAL_RECORDER || DriveType == DRIVE_TYPE_VIRTUAL_OTHER || IsOnVirtualAdapter();
}

bool RVDrive::IsOnVirtualAdapter() const
{
    int adapter = RVVirtualAdapter();
    return adapter >= 0 && adapter == HostId;
}

// The low byte holds target and LUN, so on the virtual adapter 0x0300 is the recorder and 0x0310
// is not.
bool RVDrive::IsVirtualRecorder() const { return IsVirtualDrive() && (DeviceId & 0xFF) == 0; }

bool RVDrive::SupportsUnderrunProtection()
{
    // -1 means not asked yet. A failed read is stored as 0, and InvalidateCache does not reset it,
    // so the question is not repeated.
    if (BufSupported == -1)
        BufSupported = ReadCapabilitiesPage(sizeof Capabilities) ? (Capabilities[4] & 0x80 ? 1 : 0) : 0;
    return BufSupported > 0 || IsJustLinkDrive();
}

bool RVDrive::IsJustLinkDrive()
{
    if (JustLinkSupported == -1) {
        if (IsDriveTypeIn(kJustLinkModels)) {
            JustLinkSupported = 1;
        } else {
            std::uint8_t page[128] = {};
            // The page must have the code 0x30, a length of 14 and bit 0 of its first data byte
            // set.
            JustLinkSupported =
                ModeSense(0x30, page, sizeof page) && page[0] == 0x30 && page[1] == 14 && (page[2] & 1) ? 1 : 0;
        }
    }
    return JustLinkSupported > 0;
}

bool RVDrive::IsBurnProofDrive()
{
    return SupportsUnderrunProtection() && !IsJustLinkDrive() && IsDriveTypeIn(kUnderrunFamilies);
}

// The bits stand for reading (byte 2) and writing (byte 3) DVD kinds. The cached page is used as
// it is, without asking the drive.
bool RVDrive::IsDvdDrive() const { return (Capabilities[2] & 0x38) || (Capabilities[3] & 0x30); }

bool RVDrive::SupportsCdText() const
{
    // These two types are answered by model, whatever their page says.
    if (DriveType == 0x0402 || DriveType == 0x0403)
        return false;
    return Capabilities[7] & 0x20;
}

bool RVDrive::CanTestWrite()
{
    if (Teac)
        return true;
    return Scsi3 && IsRecorder() && GetCapabilities(nullptr, 0) && (Capabilities[3] & 0x04);
}

bool RVDrive::CanReadAudio() { return Teac || !Scsi3 ? true : Scsi3->CanReadAudio(); }

bool RVDrive::NeedsResetAfterTestPass() const { return IsDriveTypeIn(kResetAfterTestPass); }
bool RVDrive::NeedsResetAfterFailedPass() const { return IsDriveTypeIn(kResetAfterFailedPass); }
bool RVDrive::NeedsWriteTypeFallback() const { return IsDriveTypeIn(kWriteTypeFallback); }

// Returns the former state, where a value not yet determined (-1) counts as false.
bool RVDrive::SetBufSupported(bool on)
{
    bool was = BufSupported > 0;
    BufSupported = on ? 1 : 0;
    return was;
}

bool RVDrive::SetJustLinkSupported(bool on)
{
    bool was = JustLinkSupported > 0;
    JustLinkSupported = on ? 1 : 0;
    return was;
}

// Page 0x2A comes from the cache, other pages from the drive. The buffer receives the page without
// the header, filled up with zeros to the given length, and stays untouched on failure.
bool RVDrive::ModeSense(int page, void* buffer, int length)
{
    if (page == 0x2A)
        return GetCapabilities(buffer, length);
    std::uint8_t answer[kModeAnswerSize] = {};
    if (AspiModeSense(DeviceId, page & 0xFF, answer, sizeof answer) != 0)
        return false;
    int code = page & 0x3F;
    // Where the page starts depends on the header and block descriptor in front of it, so 12, 8
    // and 4 are tried in turn. The place found is kept for later pages of this drive; 0 means not
    // found yet.
    if (PageOffset == 0) {
        int offset = 12;
        while (offset > 0 && (answer[offset] & 0x3F) != code)
            offset -= 4;
        PageOffset = offset;
    }
    // An answer without the page is a failure, not a page of zeros.
    if (PageOffset == 0 || (answer[PageOffset] & 0x3F) != code)
        return false;
    if (buffer && length > 0) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kModeAnswerSize - PageOffset);
        std::memcpy(buffer, answer + PageOffset, n);
    }
    return true;
}

// Reads page 2A afresh; the cache keeps its old bytes and stamp when that fails.
bool RVDrive::ReadCapabilitiesPage(int length)
{
    // The page goes into a local buffer first so that a failed read cannot damage the cache.
    std::uint8_t page[sizeof Capabilities] = {};
    if (!ModeSense(0x802A, page, std::min<int>(length, sizeof page)))
        return false;
    std::memcpy(Capabilities, page, sizeof Capabilities);
    CapabilitiesStamp = CacheStamp();
    return true;
}

bool RVDrive::GetCapabilities(void* buffer, int length)
{
    // A page stamped at tick 5000 is good up to tick 6000 and is read again at 6001. A stamp of 0
    // means that nothing is cached, and a virtual recorder is asked anew each time.
    bool fresh = !IsVirtualRecorder() && CapabilitiesStamp != 0 &&
                 platform::GetTickCount() - CapabilitiesStamp <= kCapabilitiesValidMs;
    if (!fresh) {
        // Only a drive with a capabilities page (an MMC back-end) is asked; the
        // vendor back-end makes one up from what it knows.
        if (Teac) {
            Teac->GetCapabilities(Capabilities, sizeof Capabilities);
            CapabilitiesStamp = CacheStamp();
        } else if (!Scsi3 || !ReadCapabilitiesPage(sizeof Capabilities)) {
            return false;
        }
    }
    if (buffer && buffer != Capabilities && length > 0)
        std::memcpy(buffer, Capabilities, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof Capabilities));
    return true;
}

bool RVDrive::ModeSelect(const void* page, int length, int seconds)
{
    // The page follows a zeroed header, 8 bytes long for ATAPI and 4 for SCSI. A page too long for
    // the rest of the list is cut, and a device of neither kind is sent nothing.
    int header;
    if (AspiIsAtapi(DeviceId))
        header = 8;
    else if (AspiIsScsi(DeviceId))
        header = 4;
    else
        return false;
    std::uint8_t list[kModeAnswerSize] = {};
    int n = std::clamp(length, 0, kModeAnswerSize - header);
    std::memcpy(list + header, page, static_cast<std::size_t>(n));
    return AspiModeSelect(DeviceId, list, header + n, seconds) == 0;
}

int RVDrive::GetReadSpeed()
{
    if (Teac)
        return Teac->GetReadSpeed();
    // 176 KB/s is single speed, the answer for a drive without a back-end.
    return Scsi3 ? Scsi3->GetReadSpeed() : 176;
}

std::int16_t RVDrive::GetWriteSpeed()
{
    std::int16_t speed = 176;
    if (Teac)
        speed = static_cast<std::int16_t>(Teac->GetWriteSpeed());
    else if (Scsi3 && IsRecorder())
        speed = static_cast<std::int16_t>(Scsi3->GetWriteSpeed());
    // Asking also updates these two fields. 1411 KB/s gives the factor 1411 / 176 = 8, as the
    // division drops the remainder.
    WriteSpeed = speed;
    SpeedFactor = speed / 176;
    return speed;
}

bool RVDrive::GetWriteSpeeds(std::vector<int>& speeds)
{
    speeds.clear();
    if (Teac)
        return Teac->GetWriteSpeeds(speeds);
    return Scsi3 && IsRecorder() && Scsi3->GetWriteSpeeds(speeds);
}

bool RVDrive::GetReadSpeeds(std::vector<int>& speeds)
{
    speeds.clear();
    if (Teac)
        return Teac->GetReadSpeeds(speeds);
    return Scsi3 ? Scsi3->GetReadSpeeds(speeds) : Scsi2->GetReadSpeeds(speeds);
}

bool RVDrive::SetSpeed(int speed)
{
    // The calibration is dropped even if the new speed is refused.
    Calibrated = 0;
    const bool set = Teac ? Teac->SetSpeed(speed) : Scsi3 && Scsi3->SetSpeed(speed);
    if (!set)
        return false;
    // The speed is read back because the drive may settle on another one than was asked for.
    GetWriteSpeed();
    return true;
}

bool RVDrive::SetWriteSpeed(int speed)
{
    Calibrated = 0;
    if (Teac)
        return Teac->CheckWriteSpeed(speed);
    return Scsi3 && IsRecorder() && Scsi3->SetWriteSpeed(speed);
}

// Steps the drive down factor by factor and keeps the lowest speed it reports. The speed really
// changes on the way, so this does not belong in a running job; the starting speed is requested
// again at the end.
int RVDrive::GetSlowestWriteSpeed()
{
    int start = GetWriteSpeed();
    int slowest = start;
    for (int factor = start / 176; factor >= 1; --factor) {
        SetSpeed(factor);
        slowest = std::min<int>(slowest, GetWriteSpeed());
    }
    SetSpeed(start);
    return slowest;
}

namespace {
// A counter and not a flag, so that one wait ending does not hide another still running.
std::atomic<int> waiting{0};
} // namespace

bool RVDriveWaiting() { return waiting.load() > 0; }

bool RVDrive::PostAndWait(AspiPacket* block, int seconds)
{
    // A packet that could not be posted is not waited for.
    return AspiPost(block) == 0 && WaitPacket(block, seconds) == 0;
}

int RVDrive::WaitPacket(AspiPacket* block, int seconds)
{
    if (!block)
        return AspiError();
    ++waiting;
    // A step returns -1 while the packet is pending; the result is fetched from AspiError
    // afterwards.
    while (AspiWaitStep(block, seconds, 100) == -1) {
    }
    --waiting;
    return AspiError();
}

void RVDrive::SetDriveLetter(int letter)
{
    // Refuses '?' too, so GetDriveLetter can pass on its failed guess without claiming a table
    // entry.
    if (!IsCdromLetter(letter))
        return;
    DriveLetter = letter;
    RVSetLetterOwner(letter, DeviceId);
}

// Tries the sources from sure to doubtful: the letter held already, the device enumeration, the
// system's single CD-ROM letter and last the registry. A registry guess is returned with bit 0x80
// set; with nothing found the result is '?' | 0x80 = 0xBF.
int RVDrive::GetDriveLetter()
{
    int letter = DriveLetter & 0x7F;
    // The held letter counts while the table still names this drive, so clearing or reassigning
    // the entry starts a new search.
    if (letter >= 'A' && letter <= 'Z' && RVLetterOwner(letter) == DeviceId)
        return DriveLetter;
    DriveLetter = '?';
    {
        RVSptiEnum devices(true);
        for (int i = 0; i < devices.Count(); ++i) {
            RVSpti* d = devices.Item(i);
            if ((d->Address() & 0xFFF) != (DeviceId & 0xFFF))
                continue;
            if (d->DriveLetter()) {
                DriveLetter = std::toupper(d->DriveLetter());
                RVSetLetterOwner(DriveLetter, DeviceId);
                return DriveLetter;
            }
            break;
        }
    }
    std::vector<int> cdroms;
    for (int l = 'A'; l <= 'Z'; ++l)
        if (IsCdromLetter(l))
            cdroms.push_back(l);
    if (cdroms.size() == 1) {
        SetDriveLetter(cdroms[0]);
        return DriveLetter;
    }
    std::string user, current;
    ReadLetterAssignment("UserDriveLetterAssignment", user);
    ScsiLog("GetDriveLetter(); UserDriveLetterAssignment=%s\n", user.c_str());
    ReadLetterAssignment("CurrentDriveLetterAssignment", current);
    ScsiLog("GetDriveLetter(); CurrentDriveLetterAssignment=%s\n", current.c_str());
    for (auto* text : {&user, &current})
        for (char& c : *text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int candidates[] = {user.size() > 0 ? user[0] : 0, current.size() > 0 ? current[0] : 0,
                        current.size() > 1 ? current[1] : 0};
    // A letter owned by another drive is skipped. Two equal drives that both read "DE" as current
    // letters thus get D for the first and E for the second.
    for (int c : candidates)
        if (c && IsCdromLetter(c) && RVLetterOwner(c) == 0) {
            DriveLetter = c;
            break;
        }
    SetDriveLetter(DriveLetter);
    ScsiLog("RVDrive->GetDriveLetter(%04X);\n", DeviceId);
    ScsiLog("    Drive = [%-8.8s], [%-16.16s]\n", VendorName, ProductName);
    ScsiLog("    UserDriveLetterAssignment    = %s\n", user.c_str());
    ScsiLog("    CurrentDriveLetterAssignment = %s\n", current.c_str());
    ScsiLog("    DriveLetter                  = %c\n", DriveLetter);
    // The bit is added after the log line, which prints the plain letter.
    DriveLetter |= 0x80;
    return DriveLetter;
}

namespace {

std::string ReadString(platform::HKEY key, const char* value)
{
    char data[256] = {};
    platform::DWORD size = sizeof data - 1;
    platform::DWORD type = 0;
    if (platform::RegQueryValueEx(key, value, &type, reinterpret_cast<platform::BYTE*>(data), &size) != 0)
        return {};
    // The last array byte stays 0, and the text ends at its first NUL, so a terminator counted in
    // the registry size is not kept.
    return std::string(data, std::min<std::size_t>(size, sizeof data - 1)).c_str();
}

} // namespace

// Returns the open registry key of one instance of this model, which the caller must close, or
// null if that instance is absent or does not fit.
platform::HKEY RVDrive::OpenEnumKey(int instance)
{
    platform::HKEY scsi = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "Enum\\SCSI", platform::KEY_READ, &scsi) != 0)
        return nullptr;
    platform::HKEY found = nullptr;
    for (const std::string& name : platform::RegSubkeyNames(scsi)) {
        if (found || !rvpathtext::EqualNoCase(name, std::string_view(EnumKey, 24)))
            continue;
        platform::HKEY device = nullptr;
        if (platform::RegOpenKeyEx(scsi, name.c_str(), platform::KEY_READ, &device) != 0)
            continue;
        std::vector<std::string> instances = platform::RegSubkeyNames(device);
        platform::HKEY key = nullptr;
        if (instance >= 0 && instance < static_cast<int>(instances.size()) &&
            platform::RegOpenKeyEx(device, instances[instance].c_str(), platform::KEY_READ, &key) == 0) {
            std::string revision = ReadString(key, "RevisionLevel");
            // The class, the four revision characters and the target number must agree with the
            // drive; for ATAPI devices the target is not compared.
            bool accepted = ReadString(key, "Class") == "CDROM" && revision.size() >= 4 &&
                            std::memcmp(revision.data(), Inquiry + 32, 4) == 0 &&
                            (AspiIsAtapi(DeviceId) || std::atoi(ReadString(key, "SCSITargetID").c_str()) == TargetId);
            if (accepted)
                found = key;
            else
                platform::RegCloseKey(key);
        }
        platform::RegCloseKey(device);
    }
    platform::RegCloseKey(scsi);
    return found;
}

int RVDrive::ReadLetterAssignment(const char* valueName, std::string& text)
{
    std::string letters;
    for (int n = 0; n < 26; ++n) {
        platform::HKEY key = OpenEnumKey(n);
        // A rejected instance may be followed by one that fits, so the search goes on.
        if (!key)
            continue;
        std::string value = ReadString(key, valueName);
        platform::RegCloseKey(key);
        for (char c : value)
            if (std::isalpha(static_cast<unsigned char>(c))) {
                letters += c;
                break;
            }
    }
    // Each instance gives its first letter: the values "E" and "D" become the text "DE", and the
    // result is 'D'.
    std::sort(letters.begin(), letters.end());
    text = letters;
    return letters.empty() ? '?' : letters[0];
}

// Clears what depends on the disc or on time. The inquiry, the drive type, PageOffset and the
// underrun flags stay, as they belong to the drive itself.
void RVDrive::InvalidateCache()
{
    CapabilitiesStamp = 0;
    for (auto& stamp : TocStamp)
        stamp = 0;
    ReadyStamp = 0;
    TrayStamp = 0;
    HighCapacity = -1;
    MixedSessionToc = -1;
    if (Scsi3)
        Scsi3->InvalidateCache();
    if (Teac)
        Teac->InvalidateCache();
    if (Scsi2)
        Scsi2->InvalidateCache();
}
