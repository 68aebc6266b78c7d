/*
 * Fills a modal dialog with the identity, abilities and speeds of the current drive. The
 * constructor builds the controls and lets FormCreate arrange and caption them; Execute then picks
 * one of two fill routines by the kind of drive, starts the timer and shows the dialog. One
 * routine reads the drive's inquiry data and capability page, the other takes only the identity
 * from the drive and uses fixed text for the rest. While the dialog is up, the timer watches for a
 * drive that is no longer ready.
 */
#include "forms/driveinfo_form.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/writerservices.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "scsi/aspidevice.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>
#include <cstring>

TFormDriveInfo* FormDriveInfo = nullptr;

namespace {

// Compared with DriveType, not with DeviceId, and only for drives that AspiSupportsMmc turns down.
constexpr std::uint16_t kTeacDrive = 0x0501;

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

std::string Bytes(const std::uint8_t* data, std::size_t count)
{
    // The inquiry fields are fixed in width and need not end in a NUL, so strnlen keeps the read
    // within count. Padding blanks then go: a 4-byte field "1.0 " gives "1.0".
    return TrimRight(std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), count)));
}

const char* YesNo(bool yes) { return LangText(yes ? 1333 : 1334); }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Transport class of a DeviceId (bits 12-14).
int TransportOf(std::uint16_t deviceId) { return deviceId >> 12 & 7; }

} // namespace

std::string SpeedFactorsText(const std::vector<int>& speeds)
{
    // Whole-number division by 176: 176, 704 and 1408 give "1x, 4x, 8x". From seven entries on,
    // the first six are followed by the last one, as in "... 40x" for 7040; the entries between
    // are left out. The last entry is the highest only if the list comes in ascending order.
    std::string text;
    char item[32];
    for (std::size_t i = 0; i < speeds.size() && i < 6; ++i) {
        std::snprintf(item, sizeof item, i == 0 ? "%dx" : ", %dx", speeds[i] / 176);
        text += item;
    }
    if (speeds.size() >= 7) {
        std::snprintf(item, sizeof item, "... %dx", speeds.back() / 176);
        text += item;
    }
    return text;
}

TFormDriveInfo::TFormDriveInfo(QWidget* owner) : TForm(owner)
{
    SetName("FormDriveInfo");
    FormDriveInfo = this;
    GroupBoxDrive = new vcl::TGroupBox(this, "GroupBoxDrive");
    GroupBox2 = new vcl::TGroupBox(this, "GroupBox2");
    // These tables hold the addresses of the member pointers, so the loop can fill the members.
    // Values and names are paired by index: a change to one table needs the same change in the
    // other.
    vcl::TLabel** captions[] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    vcl::TLabel** values[] = {&LabelProduct, &LabelVendor, &LabelRevision, &LabelInterFace, &LabelPort};
    const char* valueNames[] = {"LabelProduct", "LabelVendor", "LabelRevision", "LabelInterFace", "LabelPort"};
    for (int i = 0; i < 5; ++i) {
        *captions[i] = new vcl::TLabel(GroupBoxDrive, "Label" + std::to_string(i + 1));
        *values[i] = new vcl::TLabel(GroupBoxDrive, valueNames[i]);
    }
    vcl::TLabel** captions2[] = {&Label11, &Label12, &Label13, &Label14, &Label15, &Label16, &Label17, &Label18};
    vcl::TLabel** values2[] = {&LabelFormatType, &LabelMediaType, &LabelReadTimes, &LabelWriteTimes,
                               &LabelWriteTest, &LabelCacheSize, &LabelTrackAtOnce, &LabelDiscAtOnce};
    const char* valueNames2[] = {"LabelFormatType", "LabelMediaType", "LabelReadTimes", "LabelWriteTimes",
                                 "LabelWriteTest", "LabelCacheSize", "LabelTrackAtOnce", "LabelDiscAtOnce"};
    for (int i = 0; i < 8; ++i) {
        *captions2[i] = new vcl::TLabel(GroupBox2, "Label" + std::to_string(i + 11));
        *values2[i] = new vcl::TLabel(GroupBox2, valueNames2[i]);
    }
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    Timer = new vcl::TTimer(this, "Timer");
    Timer->OnTimer = [this](vcl::TObject* s) { TimerTimer(s); };
    // The handlers and all controls must be in place before DoCreate, which fires OnCreate:
    // FormCreate uses the controls without checking them.
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    DoCreate();
}

TFormDriveInfo::~TFormDriveInfo()
{
    // Run here, while the members still exist, because the OnDestroy handler calls FormDestroy on
    // this object.
    DoDestroy();
}

void TFormDriveInfo::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    Layout();
    // Comes after the border style and Layout: for a fixed dialog the restored placement keeps the
    // form's present size and compares its present border style with the stored one.
    if (CustomMode)
        RestoreFormPlacement(this);
    SetCaption(LangText(1329));
    GroupBoxDrive->SetCaption(LangText(1363));
    vcl::TLabel* captions[] = {Label1, Label2, Label3, Label4, Label5};
    // The text numbers run on in label order, so Label5 gets 1368. Reordering the array would swap
    // captions.
    for (int i = 0; i < 5; ++i)
        captions[i]->SetCaption(LangText(1364 + i));
    GroupBox2->SetCaption(LangText(1369));
    vcl::TLabel* captions2[] = {Label11, Label12, Label13, Label14, Label15, Label16, Label17, Label18};
    for (int i = 0; i < 8; ++i)
        captions2[i]->SetCaption(LangText(1370 + i));
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonOk->SetDefault(true);
    // Enter and Esc both press this button, the only one on the form.
    ButtonOk->SetCancel(true);
    // Stays off for the life of the form; FormDestroy turns it on again.
    if (Writer().EnableMainte)
        Writer().EnableMainte(false);
    // Execute starts the timer once the labels are filled.
    Timer->SetEnabled(false);
}

void TFormDriveInfo::Layout()
{
    SetClientSize(380, 360);
    GroupBoxDrive->SetBounds(8, 8, 364, 126);
    vcl::TLabel* captions[] = {Label1, Label2, Label3, Label4, Label5};
    vcl::TLabel* values[] = {LabelProduct, LabelVendor, LabelRevision, LabelInterFace, LabelPort};
    for (int i = 0; i < 5; ++i) {
        captions[i]->SetBounds(12, 20 + 20 * i, 110, 16);
        values[i]->SetBounds(126, 20 + 20 * i, 230, 16);
    }
    GroupBox2->SetBounds(8, 140, 364, 180);
    vcl::TLabel* captions2[] = {Label11, Label12, Label13, Label14, Label15, Label16, Label17, Label18};
    vcl::TLabel* values2[] = {LabelFormatType, LabelMediaType, LabelReadTimes, LabelWriteTimes,
                              LabelWriteTest,  LabelCacheSize, LabelTrackAtOnce, LabelDiscAtOnce};
    // Rows are 20 pixels apart: the eighth starts at 160 and ends at 176, just inside the group
    // box height of 180. A further row needs a taller box and a lower button.
    for (int i = 0; i < 8; ++i) {
        captions2[i]->SetBounds(12, 20 + 20 * i, 140, 16);
        values2[i]->SetBounds(156, 20 + 20 * i, 200, 16);
    }
    ButtonOk->SetBounds(150, 328, 80, 24);
}

void TFormDriveInfo::FormDestroy(vcl::TObject*)
{
    if (CustomMode)
        SaveFormPlacement(this);
    if (Writer().EnableMainte)
        Writer().EnableMainte(true);
    // A form created later has taken over the global pointer, which must then survive the end of
    // this one.
    if (FormDriveInfo == this)
        FormDriveInfo = nullptr;
}

// The MMC test comes first, so the DriveType is looked at only when it fails. With no current
// drive, or one of neither kind, the dialog still opens, with its value labels unfilled.
void TFormDriveInfo::Execute()
{
    if (CurrentDrive) {
        if (AspiSupportsMmc(CurrentDrive->DeviceId))
            ShowMmcDrive();
        else if (CurrentDrive->DriveType == kTeacDrive)
            ShowTeacDrive();
    }
    // Must precede the modal call, which returns only when the dialog has closed.
    Timer->SetEnabled(true);
    ShowModalStacked(this);
}

// Works in stages and returns at the first one that fails, leaving what is already shown. A failed
// inquiry or another transport class shows nothing; a failed capability read leaves the identity
// and connection filled in.
void TFormDriveInfo::ShowMmcDrive()
{
    RVDrive* drive = CurrentDrive;
    std::uint8_t inquiry[96] = {};
    if (!drive || !drive->ReadInquiry(inquiry))
        return;
    // A DeviceId of 0x5123 gives class 5, one of 0x6001 gives class 6.
    switch (TransportOf(drive->DeviceId)) {
    case 5:
        LabelInterFace->SetCaption("SCSI");
        LabelPort->SetCaption(drive->GetLocationText());
        break;
    case 6:
        LabelInterFace->SetCaption("IDE(ATAPI)");
        LabelPort->SetCaption(drive->GetIdePositionText());
        break;
    default:
        return;
    }
    // Standard inquiry layout: the revision is in bytes 32 to 35, and what follows is the vendor's
    // own. That tail of up to 60 bytes is added only for a virtual recorder in custom or special
    // mode.
    std::string revision = Bytes(inquiry + 32, 4);
    if (drive->IsVirtualRecorder() && (CustomMode || SpecialMode))
        revision += ", " + Bytes(inquiry + 36, sizeof inquiry - 36);
    LabelRevision->SetCaption(revision);
    LabelProduct->SetCaption(TrimRight(drive->ProductName));
    LabelVendor->SetCaption(TrimRight(drive->VendorName));

    std::uint8_t page[32] = {};
    if (!drive->GetCapabilities(page, sizeof page))
        return;
    // Byte 3 holds the write abilities as bits: 0x01 CD-R, 0x02 CD-RW, 0x04 test writing, 0x10
    // DVD-R, 0x20 DVD-RAM.
    const std::uint8_t writes = page[3];
    const bool plusRw = StartsWith(drive->ProductName, "DVD+RW");
    const bool minusRw = !plusRw && (drive->IsVirtualRecorder() || StartsWith(drive->ProductName, "DVD-RW"));
    // The first match wins, so the order matters: the product name outranks the bits, and DVD-R
    // outranks CD. For 0x13 the result is 162, although both CD bits are set too. A drive with
    // neither 0x01 nor 0x10, such as 0x02 alone, keeps 158.
    int kind = 158;
    if (plusRw)
        kind = 164;
    else if (minusRw)
        kind = 163;
    else if (writes & 0x10)
        kind = 162;
    else if ((writes & 0x03) == 0x03)
        kind = 160;
    else if (writes & 0x01)
        kind = 159;
    GroupBoxDrive->SetCaption(LangTextF(1332, LangText(kind)));
    LabelFormatType->SetCaption(LangText(page[5] & 0x01 ? 1330 : 1331));

    std::string media;
    // For 0x17 the text is "CD-R, CD-RW, DVD-R"; bit 0x04 is no medium and has no entry. The
    // rewritable DVD kinds have no bit here and are added from the name test above.
    const std::pair<int, const char*> names[] = {{0x01, "CD-R"}, {0x02, "CD-RW"}, {0x10, "DVD-R"}, {0x20, "DVD-RAM"}};
    for (const auto& [bit, name] : names)
        if (writes & bit)
            media += (media.empty() ? "" : ", ") + std::string(name);
    if (minusRw)
        media += ", DVD-RW";
    if (plusRw)
        media += ", DVD+RW";
    LabelMediaType->SetCaption(media);

    std::vector<int> speeds;
    drive->GetReadSpeeds(speeds);
    LabelReadTimes->SetCaption(SpeedFactorsText(speeds));
    drive->GetWriteSpeeds(speeds);
    LabelWriteTimes->SetCaption(SpeedFactorsText(speeds));
    LabelWriteTest->SetCaption(YesNo(writes & 0x04));
    // The size is a big-endian number of KB. The division drops the remainder, so the divisor
    // shows: 8000 KB reads as 7MB with 1024 and as 8MB with 1000 in custom mode.
    const int buffer = page[12] << 8 | page[13];
    LabelCacheSize->SetCaption(std::to_string(buffer / (CustomMode ? 1000 : 1024)) + "MB");
    // Either CD bit is enough.
    LabelTrackAtOnce->SetCaption(YesNo(writes & 0x03));
    LabelDiscAtOnce->SetCaption(YesNo(drive->SupportsSessionAtOnce()));
}

// Reads no capability page: only location, revision, product and vendor come from the drive, the
// last three from inquiry bytes 32, 16 and 8. The group caption is set before the inquiry, so it
// appears even when that fails.
void TFormDriveInfo::ShowTeacDrive()
{
    RVDrive* drive = CurrentDrive;
    GroupBoxDrive->SetCaption(LangTextF(1332, LangText(159)));
    std::uint8_t inquiry[96] = {};
    if (!drive || !drive->ReadInquiry(inquiry))
        return;
    LabelInterFace->SetCaption("SCSI");
    LabelPort->SetCaption(drive->GetLocationText());
    LabelRevision->SetCaption(Bytes(inquiry + 32, 4));
    LabelProduct->SetCaption(Bytes(inquiry + 16, 16));
    LabelVendor->SetCaption(Bytes(inquiry + 8, 8));
    LabelFormatType->SetCaption(LangText(1330));
    LabelMediaType->SetCaption("CD-R");
    LabelReadTimes->SetCaption("1x 2x 4x 8x 12x");
    LabelWriteTimes->SetCaption("1x 2x 4x");
    LabelWriteTest->SetCaption(LangText(1333));
    LabelCacheSize->SetCaption("1MB");
    LabelTrackAtOnce->SetCaption(LangText(1333));
    LabelDiscAtOnce->SetCaption(LangText(1333));
}

// Acts only when a drive is set and reports that it is not ready; a ready drive is left alone. The
// reset goes through the writer's hook, which may be unset.
void TFormDriveInfo::TimerTimer(vcl::TObject*)
{
    if (Timer->Enabled() && CurrentDrive && !CurrentDrive->IsReady(0) && Writer().ResetDriveState)
        Writer().ResetDriveState();
}
