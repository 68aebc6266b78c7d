// The main window's recorder: the recorder boxes, changing the recorder from a box
// or the drive selection dialog, and the drive dialogs of the Operation menu.
#include "ostrel/formmain.h"

#include "forms/driveconfig_form.h"
#include "forms/driveinfo_form.h"
#include "forms/registdrive_form.h"
#include "forms/resources.h"
#include "forms/selectdrive_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/startup.h"
#include "ostrel/units.h"
#include "platform/profile.h"
#include "rvl/rvpath.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QGuiApplication>
#include <cctype>
#include <strings.h>

namespace {

// A virtual drive the system has given no letter takes the one the system INI
// file keeps for its number.
void TakeLetterFromIni(RVDrive* drive)
{
    // Real drives, drives that already have a letter and a missing SystemIniPath leave here with
    // nothing changed.
    if (!drive->IsVirtualDrive() || drive->GetDriveLetter() != '?' || !SystemIniPath)
        return;
    // The number is built from two three-bit fields, so it runs from 0 to 63: a DeviceId of 0x23
    // gives 2 * 8 + 3 = 19 and the section "Drive19".
    const int number = (drive->DeviceId >> 4 & 7) * 8 + (drive->DeviceId & 7);
    char section[16], letter[8] = {};
    std::snprintf(section, sizeof section, "Drive%d", number);
    platform::GetPrivateProfileString(section, "DriveLetter", "", letter, sizeof letter, SystemIniPath->CStr());
    // A value that does not begin with a letter leaves the drive as it was. The cast keeps bytes
    // above 127 from reaching isalpha as negative numbers, which is undefined.
    if (std::isalpha(static_cast<unsigned char>(letter[0])))
        drive->SetDriveLetter(std::toupper(static_cast<unsigned char>(letter[0])));
}

// The picture of an entry: the virtual drive's for a name that begins with the
// adapter's vendor, the recorder's otherwise.
void DrawDriveItem(TComboBox* box, int index)
{
    const std::string text = box->Items()[index];
    // FillDriveLists writes entries as "E: name", so the name starts at offset 3. The size test
    // makes sure that offset and the six compared characters lie inside the text.
    const bool isVirtual = text.size() >= 3 + 6 && strncasecmp(text.c_str() + 3, "KAVRIN", 6) == 0;
    QPixmap picture;
    if (LoadResourceBitmap(isVirtual ? 1498 : 1476, picture))
        box->setItemIcon(index, QIcon(picture));
}

} // namespace

// Both boxes share one handler, which tells them apart by the sender.
void TFormMain::BindDrives()
{
    ComboBoxMainDrive->OnChange = Bind(this, &TFormMain::ComboBoxMainDriveChange);
    ComboBoxDstDrive->OnChange = Bind(this, &TFormMain::ComboBoxMainDriveChange);
    MenuSelectDrive->OnClick = Bind(this, &TFormMain::MenuSelectDriveClick);
    MenuDriveInformation->OnClick = Bind(this, &TFormMain::MenuDriveInformationClick);
}

// Rebuilds both boxes with the same entries in the same order. No entry is selected here;
// ShowCurrentDrive does that afterwards. Without a DriveKeeper both boxes stay empty.
void TFormMain::FillDriveLists()
{
    ComboBoxMainDrive->Items().Clear();
    ComboBoxDstDrive->Items().Clear();
    if (!DriveKeeper)
        return;
    const bool withVirtual = ReadSettingInt("FormSelectDriveEVD", 1) != 0;
    for (int i = 0; i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        // The letter has to be settled before the entry text is built from it. Drives that are
        // skipped below get theirs too.
        TakeLetterFromIni(drive);
        if (!drive->IsRecorder() || (drive->IsVirtualRecorder() && !withVirtual))
            continue;
        // The text is also the key back to the drive: DriveOfControl and ShowCurrentDrive pass it
        // to FindByName, and DrawDriveItem counts on the three characters before the name. Change
        // the format only together with them.
        const std::string entry = FormatStr("%c: %s", char(drive->Letter()), drive->DisplayName.c_str());
        for (TComboBox* box : {ComboBoxMainDrive, ComboBoxDstDrive}) {
            box->Items().Add(entry);
            DrawDriveItem(box, box->Items().Count() - 1);
        }
    }
}

// Refills both boxes and selects the entry whose text leads back to the given drive. A null drive,
// or one that is not listed, clears both selections and returns false.
bool TFormMain::ShowCurrentDrive(RVDrive* drive)
{
    FillDriveLists();
    bool found = false;
    for (TComboBox* box : {ComboBoxDstDrive, ComboBoxMainDrive}) {
        int index = -1;
        for (int i = 0; drive && i < box->Items().Count(); ++i)
            if (DriveKeeper->FindByName(box->Items()[i].c_str()) == drive)
                index = i;
        box->SetItemIndex(index);
        // Each pass overwrites the result, so the main box, visited last, decides it. Both boxes
        // were just filled alike.
        found = index >= 0;
    }
    if (!found) {
        ComboBoxDstDrive->SetItemIndex(-1);
        ComboBoxMainDrive->SetItemIndex(-1);
    }
    return found;
}

RVDrive* TFormMain::DriveOfControl(TComboBox* box)
{
    if (!DriveKeeper || !box || box->ItemIndex() < 0)
        return nullptr;
    return DriveKeeper->FindByName(box->Items()[box->ItemIndex()].c_str());
}

// A sender that is not a combo box becomes null here and ends in the error branch of
// ChooseDriveFromBox.
void TFormMain::ComboBoxMainDriveChange(TObject* sender)
{
    const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    ChooseDriveFromBox(dynamic_cast<TComboBox*>(sender), ctrl);
}

void TFormMain::ChooseDriveFromBox(TComboBox* box, bool ctrl)
{
    RVDrive* drive = DriveOfControl(box);
    // Choosing the current drive again changes nothing; with Ctrl held it opens that drive's
    // settings instead.
    if (drive && drive == CurrentDrive) {
        if (ctrl) {
            TFormDriveConfig settings(nullptr, drive);
            settings.Execute();
        }
        return;
    }
    // Attach serves as a trial: a drive that refuses it is never made current. It is detached
    // again before ChangeDrive takes over.
    if (drive && drive->Attach()) {
        drive->Detach();
        ChangeDrive(drive);
        return;
    }
    // The box already shows the refused choice, so both are set back to the current drive before
    // the message appears.
    ShowCurrentDrive(CurrentDrive);
    ErrorBox(LangText(885));
}

bool TFormMain::ChangeDrive(RVDrive* drive)
{
    if (!drive)
        return false;
    if (drive == CurrentDrive)
        return true;
    // Everything after this call reads CurrentDrive, not the argument, so the boxes, the run flag
    // and the test mode follow whatever is current by then.
    DriveKeeper->SelectDrive(drive);
    ShowCurrentDrive(CurrentDrive);
    SetRunFlag(RUNFLAG_VIRTUAL, CurrentDrive && CurrentDrive->IsVirtualRecorder());
    // Test writing does not survive a change to a drive that cannot do it.
    if (PreTestMode && !(CurrentDrive && CurrentDrive->CanTestWrite()))
        PreTestMode = 0;
    ResetDriveState();
    if (UnitCopy)
        UnitCopy->DriveChanged();
    else if (UnitAudio)
        UnitAudio->RefreshSourceDrives();
    // One pass now, also inside the command that changed the drive.
    TimerMainteTimer(nullptr);
    return true;
}

void TFormMain::MenuSelectDriveClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    {
        TFormSelectDrive select(nullptr);
        select.RecordersOnly = true;
        RVDrive* chosen = select.SelectDrive(CurrentDrive);
        if (chosen) {
            // Forgetting the current drive first makes choosing it again select it again.
            if (CurrentDrive && CurrentDrive != chosen)
                CurrentDrive->Detach();
            CurrentDrive = nullptr;
            ChangeDrive(chosen);
        }
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuDriveInformationClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    {
        TFormDriveInfo info(nullptr);
        info.Execute();
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuRegistDriveClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    bool changed = false;
    {
        TFormRegistDrive regist(nullptr);
        changed = regist.Execute() != 0;
    }
    // Drive lists are rebuilt only when the dialog reports a change. ShowCurrentDrive then finds
    // the current drive's place among the new entries.
    if (changed) {
        if (UnitAudio)
            UnitAudio->RefreshSourceDrives();
        if (UnitData)
            FillDriveBox();
        ShowCurrentDrive(CurrentDrive);
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}
