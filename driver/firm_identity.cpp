#include "driver/firm.h"

#include "driver/trace.h"

#include <algorithm>
#include <cstring>

namespace driver {

namespace {

const char* const Source = "firm";

constexpr std::size_t InquiryBytes = 64;
constexpr const char* Revision = "3.6m";
constexpr const char* RecordVersion = "(28)";

void CopyText(std::uint8_t* to, const char* text, std::size_t size) { std::memcpy(to, text, size); }

// Revision, build date and record version: the tail both identities share.
void PutTail(std::uint8_t* data)
{
    CopyText(data + 32, Revision, 4);
    CopyText(data + 36, BuildDate(), 8);
    CopyText(data + 48, RecordVersion, 5);
}

} // namespace

const char* BuildDate()
{
    static char text[9] = {};
    if (!text[0]) {
        // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
        static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char* date = __DATE__;
        int month = 1;
        for (int m = 0; m < 12; ++m)
            if (std::memcmp(months + m * 3, date, 3) == 0)
                month = m + 1;
        text[0] = static_cast<char>('0' + month / 10);
        text[1] = static_cast<char>('0' + month % 10);
        text[2] = '/';
        text[3] = date[4] == ' ' ? '0' : date[4];
        text[4] = date[5];
        text[5] = '/';
        text[6] = date[9];
        text[7] = date[10];
    }
    return text;
}

std::uint8_t HostInquiry(driver::Srb* srb)
{
    TracePrintf("HostInquiry: Target=%d\n", srb->TargetId);
    std::uint8_t data[InquiryBytes] = {};
    CopyText(data + 8, "KAVRIN  ", 8);
    CopyText(data + 16, "QORDV HOST      ", 16);
    PutTail(data);
    CopyAnswer(srb, data, sizeof data, sizeof data);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t Inquiry(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    TracePrintf("Firm-Inquiry: Target=%d LUN=%d\n", srb->TargetId, srb->Lun);
    std::uint8_t data[InquiryBytes] = {};
    data[0] = 0x05;
    data[1] = 0x80;
    data[2] = 0x02;
    data[3] = 0x02;
    data[4] = 0x27;
    data[7] = 0x18;
    switch (drive.EmulationMode) {
    case 1:
        CopyText(data + 8, "PLEXTOR ", 8);
        CopyText(data + 16, "CD-R   PX-W1210S", 16);
        break;
    case 2:
        CopyText(data + 8, "_NEC    ", 8);
        CopyText(data + 16, "NR-7700A        ", 16);
        break;
    default:
        CopyText(data + 8, "KAVRIN  ", 8);
        CopyText(data + 16, "QORDV T0L0      ", 16);
        data[16 + 7] = static_cast<std::uint8_t>('0' + srb->TargetId);
        data[16 + 9] = static_cast<std::uint8_t>('0' + srb->Lun);
        break;
    }
    PutTail(data);
    data[44] = static_cast<std::uint8_t>(drive.Index);
    CopyAnswer(srb, data, sizeof data, sizeof data);
    TracePrintf("    InquiryResult=%8D [%24.24s]\n", data, data + 8);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t RequestSense(VDrive& drive)
{
    driver::Srb* srb = drive.Srb;
    TracePrintf("%s(%d) RequestSense(); %02X%02X%02X\n", Source, __LINE__, (drive.SenseCode >> 16) & 0xFF,
                (drive.SenseCode >> 8) & 0xFF, drive.SenseCode & 0xFF);
    if (srb->DataBuffer)
        drive.SetSenseCode(srb->DataBuffer, std::min<std::size_t>(srb->DataTransferLength, VDrive::SenseBytes));
    // The same fill as every sense: the request carries it and its key.
    drive.SetSenseCode(drive.SenseCode);
    drive.Srb = nullptr;
    return SRB_STATUS_SUCCESS;
}

std::uint8_t TestUnitReady(VDrive& drive)
{
    bool ready = drive.IsReady();
    std::uint8_t status = ready ? SRB_STATUS_SUCCESS : SRB_STATUS_ERROR;
    DriverState& s = State();
    if (s.TraceOn && drive.Index >= 0 && drive.Index < DriveSlots && s.TracedSense[drive.Index] != drive.SenseCode) {
        s.TracedSense[drive.Index] = drive.SenseCode;
        PrintfEnabler enable(true);
        TracePrintf("Qordv%d->TestUnitReady: Result=%02X, SenseCode=%06X\n", drive.Index, status, drive.SenseCode);
    }
    drive.Srb = nullptr;
    return status;
}

std::uint8_t RezeroUnit(VDrive&) { return SRB_STATUS_SUCCESS; }

} // namespace driver
