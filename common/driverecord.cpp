/*
 * Keeps drive letters across runs: saving writes one fixed-size record per listed drive, and
 * loading finds each record's drive again through TheSettingsDrives and gives it its letter back.
 * Both do nothing to any drive while that list is null. Speeds are stored too, but loading applies
 * the letter alone.
 */
#include "common/driverecord.h"

#include "common/keeper.h"
#include "common/settings.h"
#include "platform/byteorder.h"

#include <cstdio>
#include <cstring>

SettingsDriveList* TheSettingsDrives = nullptr;

namespace {

constexpr int kMaxDriveRecords = 32;

std::string RecordName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "Drive%d", index);
    return name;
}

} // namespace

std::array<std::uint8_t, DriveRecord::Size> DriveRecord::Encode() const
{
    std::array<std::uint8_t, Size> out{};
    platform::PutLe32(&out[0], DeviceId);
    platform::PutLe32(&out[4], Letter);
    std::memcpy(&out[8], Ident, IdentSize);
    // Ends the text inside its 32 bytes even when Ident was filled to the last one; Decode does
    // the same for stored data.
    out[8 + IdentSize - 1] = 0;
    platform::PutLe16(&out[40], WriteSpeed);
    platform::PutLe16(&out[42], ReadSpeed);
    return out;
}

bool DriveRecord::Decode(const std::uint8_t* data, int size)
{
    if (!data || size != Size) return false;
    DeviceId = platform::GetLe32(data);
    Letter = platform::GetLe32(data + 4);
    std::memcpy(Ident, data + 8, IdentSize);
    Ident[IdentSize - 1] = '\0';
    WriteSpeed = platform::GetLe16(data + 40);
    ReadSpeed = platform::GetLe16(data + 42);
    return true;
}

void DriveRecord::SetIdent(const std::string& text)
{
    std::memset(Ident, 0, IdentSize);
    // At most 31 bytes are copied, so the zero set above stays as terminator.
    std::memcpy(Ident, text.data(), std::min<std::size_t>(text.size(), IdentSize - 1));
}

void LoadDriveRecords()
{
    for (int i = 0; i < kMaxDriveRecords; ++i) {
        std::uint8_t data[DriveRecord::Size] = {};
        int got = ReadSettingBinary(RecordName(i).c_str(), data, sizeof data);
        // The first empty result ends the list, so records after a gap in the numbering are not
        // reached.
        if (got == 0) break;
        DriveRecord record;
        if (got < 0 || !record.Decode(data, got)) continue;   // wrong type or size: skip this one
        SettingsDrive* drive = TheSettingsDrives ? TheSettingsDrives->FindByDeviceId(
                                                       static_cast<std::uint16_t>(record.DeviceId))
                                                 : nullptr;
        if (!drive) continue;
        // The range is tested before the cast, which would otherwise turn 0x144 into 'D'.
        if (record.Letter > 0xFF || !IsCdromDrive(static_cast<char>(record.Letter))) continue;
        // A different drive may now answer at the same device id; the identification text must
        // match before it inherits the letter.
        if (drive->GetIdent() != record.Ident) continue;
        drive->SetDriveLetter(static_cast<int>(record.Letter));
    }
}

void SaveDriveRecords()
{
    if (!TheSettingsDrives) return;
    for (int i = 0; i < TheSettingsDrives->Count(); ++i) {
        SettingsDrive* drive = TheSettingsDrives->Item(i);
        // The index still advances, so later drives keep the record number of their list position.
        if (!drive) continue;
        DriveRecord record;
        record.DeviceId = drive->GetDeviceId();
        record.Letter = static_cast<std::uint32_t>(drive->GetDriveLetter());
        record.SetIdent(drive->GetIdent());
        record.WriteSpeed = static_cast<std::uint16_t>(drive->GetWriteSpeed());
        record.ReadSpeed = static_cast<std::uint16_t>(drive->GetReadSpeed());
        auto bytes = record.Encode();
        WriteSettingBinary(RecordName(i).c_str(), bytes.data(), static_cast<int>(bytes.size()));
    }
}
