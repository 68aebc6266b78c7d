/*
 * Keeps a program-wide table of the drives met so far and works out each one's transport class and
 * model code. A lookup by address returns the stored record, or probes the address with INQUIRY
 * and classifies the answer: first by its version and format bytes, then by the model table, then
 * by mode pages if the table leaves the drive's abilities open. Classification also records the
 * class of the host adapter, which the id builder and the SCSI/ATAPI tests read back, so building
 * an id on an adapter of unknown class probes it first.
 */
#include "scsi/aspidevice.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"

namespace {

struct ModelRow {
    // All 24 characters are compared, trailing spaces included, because INQUIRY text fields are
    // space-padded and have no terminator.
    const char key[25];   // vendor (8) and product (16); "*" or NUL ends the pattern
    std::uint16_t type;
};

// Matched in this order; a vendor-only row has a product of NUL bytes.
const ModelRow kModels[] = {
    {"MITSUMI CR-2600TE       ", 0x0201}, {"MITSUMI CR-4804TE       ", 0x0202},
    {"MITSUMI CD-ROM FX800S !B", 0x0203}, {"MITSUMI CD-ROM FX320S !B", 0x0204},
    {"YAMAHA  CDR102          ", 0x0301}, {"YAMAHA  CRW4001         ", 0x0302},
    {"YAMAHA  CRW4260         ", 0x0303}, {"YAMAHA  CRW8424S        ", 0x0304},
    {"YAMAHA  CRW8424E        ", 0x0305}, {"YAMAHA  CRW8824E        ", 0x0306},
    {"YAMAHA  CRW2100E        ", 0x0307}, {"SONY    CD-ROM CDU701   ", 0x0401},
    {"SONY    CD-RW  CRX100E  ", 0x0402}, {"SONY    CD-RW  CRX140E  ", 0x0403},
    {"SONY    CD-RW  CRX175E  ", 0x0404}, {"TEAC    CD-R55S         ", 0x0501},
    {"TEAC    CD-R56S         ", 0x0502}, {"TEAC    CD-P520E        ", 0x0503},
    {"TEAC    PD-1 CD-P520E   ", 0x0503}, {"TEAC    CD-532E         ", 0x0504},
    {"TEAC    CD-532E-B       ", 0x0507}, {"TEAC    CD-W54E         ", 0x0505},
    {"TEAC    CD-W512EB       ", 0x0506}, {"TEAC    CD-W540E        ", 0x0508},
    {"TEAC    CD-W28E         ", 0x0509}, {"RICOH   MP6200S         ", 0x0601},
    {"RICOH   RO-1420C        ", 0x0602}, {"RICOH   DVD/CDRW MP9060 ", 0x0603},
    {"RICOH   DVD/CDRW MP9120 ", 0x0604}, {"TOSHIBA CD-ROM XM-6202B ", 0x0701},
    {"PIONEER CD-ROM DR-U24X  ", 0x0801}, {"PIONEER DVD-RW  DVR-103 ", 0x0802},
    {"PIONEER DVD-RW  DVR-303 ", 0x0803}, {"MATSHITAUJDCD8730       ", 0x0901},
    {"MATSHITALF1700          ", 0x0902}, {"MATSHITAPD-1 LF-1700    ", 0x0902},
    {"MATSHITAKME CD-ROM09    ", 0x0903}, {"MATSHITACD-RW  CW-7585  ", 0x0904},
    {"MATSHITAUJDA320*        ", 0x0905}, {"MATSHITAUJDA340*        ", 0x0907},
    {"MATSHITADVD-RAM LF-D310 ", 0x0906}, {"SAMSUNG WN34324U (gm030)", 0x0A01},
    {"ATAPI CDROM DRIVE  50MAX", 0x0B01}, {"ATAPI   CD-ROM DRIVE-40X", 0x0B02},
    {"PLEXTOR CD-R   PX-W8432T", 0x0C01}, {"PLEXTOR CD-R   PX-W124TS", 0x0C02},
    {"PLEXTOR CD-R   PX-W1210S", 0x0C03}, {"PLEXTOR CD-R   PX-W1210A", 0x0C04},
    {"PLEXTOR CD-R   PX-W1610S", 0x0C05}, {"PLEXTOR CD-R   PX-W1610A", 0x0C06},
    {"PLEXTOR CD-R   PX-W2410S", 0x0C07}, {"PLEXTOR CD-R   PX-W2410A", 0x0C08},
    {"PLEXTOR CD-R   PX-S88TU ", 0x0C09}, {"PLEXTOR CD-R   PX-W4012S", 0x0C0A},
    {"PLEXTOR CD-R   PX-W4012A", 0x0C0B}, {"RWD     XR-RW4424       ", 0x0D01},
    {"HITACHI DVD-ROM GD-5000 ", 0x0E01}, {"HL-DT-STDVDRAM GMA-4020B", 0x0E02},
    {"GENERIC CD-R CRD-R800S  ", 0x0F01}, {"SANYO   CD-R CRD-R800S  ", 0x0F01},
    {"SANYO   CRD-RW1         ", 0x0F02}, {"SANYO   CRD-RW2         ", 0x0F03},
    {"SANYO   CRD-BP900P      ", 0x0F04}, {"SANYO   CRD-BP1600P     ", 0x0F05},
    {"GENERIC CRD-BP1600P     ", 0x0F05}, {"SANYO   CRD-BP1500P     ", 0x0F06},
    {"GENERIC CRD-BP1500P     ", 0x0F06}, {"_NEC    NR-7700A        ", 0x1001},
    {"_NEC    NR-7800A        ", 0x1002}, {"_NEC    NR-7900A        ", 0x1003},
    {"AOpen   12X DVD-ROM/ASH ", 0x1101}, {"TORiSAN CD-RW CDW-U4424 ", 0x1201},
    {"KAVRIN  ", 0x3F00},                 {"KAVRIN  QORDV T?L?      ", 0x3F01},
    {"KAVRIN  QORDV T?L?      ", 0x3F02},
};

// A listed type gets both CD-R flags in AspiClassifyDevice and skips the mode page queries.
// 0x0101, whose write parameters page is unreadable, is not listed.
const std::uint16_t kMmcTypes[] = {0x3F01, 0x3F02, 0x0102, 0x0103, 0x0302, 0x0303, 0x0304, 0x0601, 0x0201,
                                   0x0503, 0x0F01, 0x0F02, 0x0F03, 0x0C05, 0x0C07, 0x0C0A, 0x0803};

// The lock must be recursive: AspiGetDevice holds it while it calls AspiClassifyDevice, which
// takes it again. Entries 0 to count - 1 are in use.
struct Table {
    std::recursive_mutex lock;
    AspiDevice devices[kMaxAspiDevices];
    int count = 0;
};

Table& T()
{
    static Table table;
    return table;
}

bool IsVendorOnly(const ModelRow& row)
{
    for (int i = 8; i < 24; ++i)
        if (row.key[i] != 0)
            return false;
    return true;
}

// A record is found by its address alone, whatever class bits the caller gives.
AspiDevice* Find(std::uint16_t id)
{
    // The caller must hold the lock. Ids 0x5120 and 0x0120 find the same record.
    Table& t = T();
    for (int i = 0; i < t.count; ++i)
        if (t.devices[i].DeviceId != 0 && (t.devices[i].DeviceId & 0xFFF) == (id & 0xFFFu))
            return &t.devices[i];
    return nullptr;
}

// Fills in what the model table left open. A model code already set is kept, and the flags stay as
// they were if page 2A is unreadable or too short.
void ReadCapabilityFlags(AspiDevice* d)
{
    std::uint16_t id = static_cast<std::uint16_t>(d->DeviceId);
    std::uint8_t answer[128] = {};
    if (AspiModeSense(id, 0x2A, answer, sizeof answer) == 0) {
        // The page is expected at byte 12 of a SCSI class answer and at byte 8 of others; its code
        // and length are checked before its bits are used.
        int header = (d->DeviceId >> 12 & 7) == DEVICE_CLASS_SCSI ? 12 : 8;
        const std::uint8_t* page = answer + header;
        if ((page[0] & 0x3F) == 0x2A && page[1] >= 18) {
            d->ReadsCdr = (page[2] & 3) != 0;
            d->WritesCdr = (page[3] & 3) != 0;
        }
        if (d->DriveType == 0) {
            // Page 05 is requested just to learn whether it can be read; its contents are dropped.
            std::uint8_t parameters[128] = {};
            d->DriveType = AspiModeSense(id, 0x05, parameters, sizeof parameters) == 0 ? DRIVE_TYPE_MMC
                                                                                       : DRIVE_TYPE_MMC_NO_05;
        }
    } else if (d->DriveType == 0 && d->Inquiry[0] == 5) {
        d->DriveType = DRIVE_TYPE_CDROM_NO_2A;
    }
}

} // namespace

bool AspiIsMmcType(std::uint16_t type)
{
    return type != 0 && std::find(std::begin(kMmcTypes), std::end(kMmcTypes), type) != std::end(kMmcTypes);
}

// Needs 24 readable bytes. An exact row wins over a vendor-only row wherever either stands, and
// both win over "*" patterns.
std::uint16_t AspiMatchModel(const std::uint8_t* vp)
{
    std::uint16_t type = 0;
    // First pass: exact rows, and vendor-only rows as a fall-back.
    for (const ModelRow& row : kModels) {
        if (IsVendorOnly(row)) {
            if (type == 0 && std::memcmp(row.key, vp, 8) == 0)
                type = row.type;
        } else if (std::memcmp(row.key, vp, 24) == 0) {
            return row.type;
        }
    }
    if (type != 0)
        return type;
    // Second pass: a "*" or NUL in the key matches the rest.
    for (const ModelRow& row : kModels) {
        // A key with "*" at index 15 matches once the 15 bytes before it agree, whatever product
        // text follows.
        for (int i = 0; i < 24; ++i) {
            char k = row.key[i];
            if (k == '*' || k == 0)
                return row.type;
            if (static_cast<std::uint8_t>(k) != vp[i])
                break;
        }
    }
    return 0;
}

// The inquiry buffer must hold 96 bytes, and the record's DeviceId must already contain the
// address, since its low 12 bits select the adapter.
void AspiClassifyDevice(const std::uint8_t* inquiry, AspiDevice* d)
{
    std::lock_guard g(T().lock);
    std::memcpy(d->Inquiry, inquiry, sizeof d->Inquiry);
    d->DeviceId &= 0xFFF;
    d->DriveType = 0;
    int adapter = d->DeviceId >> 8 & 7;
    int version = inquiry[2] & 7;
    int format = inquiry[3];
    int cls;
    // Version 2 with format 0x02 gives SCSI; version 0 with format 0x21 gives ATAPI. An answer
    // that fits neither leaves the adapter's class alone.
    if (version != 0 && format == 2) {
        cls = DEVICE_CLASS_SCSI;
        AspiSetAdapterClass(adapter, 2);
    } else if ((version == 0 && (format & 0x0F) == 2) || (format & 0x0F) == 1) {
        cls = DEVICE_CLASS_ATAPI;
        AspiSetAdapterClass(adapter, 1);
    } else {
        cls = DEVICE_CLASS_OTHER;
    }
    d->DeviceId |= static_cast<std::uint32_t>(cls) << 12;

    d->DriveType = AspiMatchModel(inquiry + 8);
    // Must come before the MMC test, whose list holds 0x3F01 and 0x3F02 but not 0x3F00.
    if (d->DriveType == DRIVE_TYPE_VIRTUAL)
        d->DriveType = (d->DeviceId & 0xFF) == 0 ? DRIVE_TYPE_VIRTUAL_RECORDER : DRIVE_TYPE_VIRTUAL_OTHER;
    if (AspiIsMmcType(d->DriveType))
        d->ReadsCdr = d->WritesCdr = 1;
    if (d->DriveType != 0 && d->ReadsCdr)
        return;
    ReadCapabilityFlags(d);
}

AspiDevice* AspiGetDevice(std::uint16_t id)
{
    Table& t = T();
    std::lock_guard g(t.lock);
    if (AspiDevice* d = Find(id))
        return d;
    if (t.count >= kMaxAspiDevices)
        return nullptr;
    // The slot is not counted until a device has answered, so a failed probe leaves it free for
    // the next one.
    AspiDevice& d = t.devices[t.count];
    d = AspiDevice{};
    int adapter = id >> 8 & 7;
    int previous = AspiAdapterClass(adapter);
    std::uint8_t inquiry[96] = {};
    std::uint16_t address = id & 0xFFF;
    // Ask as a SCSI device first (6-byte form), then as an ATAPI device.
    AspiSetAdapterClass(adapter, 2);
    if (AspiInquiry(static_cast<std::uint16_t>(DEVICE_CLASS_SCSI << 12 | address), inquiry, sizeof inquiry) != 0) {
        std::memset(inquiry, 0, sizeof inquiry);
        AspiSetAdapterClass(adapter, 1);
        if (AspiInquiry(static_cast<std::uint16_t>(DEVICE_CLASS_ATAPI << 12 | address), inquiry, sizeof inquiry) != 0)
            std::memset(inquiry, 0, sizeof inquiry);
    }
    // Restored before classification, so that a class set there stays in force.
    AspiSetAdapterClass(adapter, previous);
    // Both probes wipe the buffer on failure, so a silent address ends here without a record.
    if (inquiry[0] == 0)
        return nullptr;
    d.DeviceId = id;
    // Counted before classification, so a nested lookup of this address finds the record instead
    // of probing again.
    ++t.count;
    AspiClassifyDevice(inquiry, &d);
    return Find(id);
}

// Adapter 1, target 2, LUN 0 gives 0x0120, then 0x5120 on a SCSI adapter or 0x6120 on an ATAPI
// one. The AspiGetDevice call is made for its side effect of setting the adapter's class.
std::uint16_t AspiMakeDeviceId(int adapter, int target, int lun)
{
    auto id = static_cast<std::uint16_t>((adapter & 7) << 8 | (target & 7) << 4 | (lun & 7));
    if (AspiAdapterClass(adapter) == 0)
        AspiGetDevice(id);
    switch (AspiAdapterClass(adapter)) {
    case 2: return static_cast<std::uint16_t>(id | DEVICE_CLASS_SCSI << 12);
    case 1: return static_cast<std::uint16_t>(id | DEVICE_CLASS_ATAPI << 12);
    default: return id;
    }
}

std::uint16_t AspiGetDriveType(std::uint16_t id)
{
    AspiDevice* d = AspiGetDevice(id);
    return d ? d->DriveType : 0;
}

// The mask leaves bit 4 free, so targets 0 and 1 pass but LUN must be 0: 0x6110 passes, 0x6120
// does not.
bool AspiIsAtapi(std::uint16_t id) { return (id & 0x78EF) == 0x6000 && AspiAdapterClass(id >> 8 & 7) == 1; }
// Accepts any target and LUN, but bits 3, 7 and 11 must be clear.
bool AspiIsScsi(std::uint16_t id) { return (id & 0x7888) == 0x5000 && AspiAdapterClass(id >> 8 & 7) == 2; }
bool AspiIsKnownDevice(std::uint16_t id) { return AspiIsAtapi(id) || AspiIsScsi(id); }

bool AspiIsMmc(std::uint16_t id)
{
    AspiDevice* d = AspiGetDevice(id);
    return d && (AspiIsMmcType(d->DriveType) || d->ReadsCdr);
}

bool AspiSupportsMmc(std::uint16_t id) { return AspiIsMmc(id) || AspiIsAtapi(id); }

// An adapter whose class is already set is judged by that class, without a new probe. Eight is the
// limit of the 3-bit adapter field.
int AspiCountScsiAdapters()
{
    int count = 0;
    for (int adapter = 0; adapter < AspiHosts() && adapter < 8; ++adapter)
        if (AspiIsScsi(AspiMakeDeviceId(adapter, 0, 0)))
            ++count;
    return count;
}

int AspiDeviceCount()
{
    std::lock_guard g(T().lock);
    return T().count;
}

// Records are emptied in place, so pointers handed out earlier then see blank records. Adapter
// classes are not reset here.
void AspiForgetDevices()
{
    Table& t = T();
    std::lock_guard g(t.lock);
    for (auto& d : t.devices)
        d = AspiDevice{};
    t.count = 0;
}
