/*
 * Lets the user pick one drive from DriveKeeper's list and hands it back attached. SelectDrive
 * refreshes that list, works out which drive to suggest and calls FillDrives, which rebuilds
 * ListedDrives and the combo box together so that one index serves both. SelectDrive may then
 * return a drive, or null, without showing anything; otherwise the dialog runs, and ButtonOkClick
 * closes it with mrOk only after the chosen drive has been attached. The refresh button and the
 * virtual-recorder box go through FillDrives as well, so the two lists stay in step.
 */
#include "forms/selectdrive_form.h"

#include "forms/driveconfig_form.h"
#include "forms/formstack2.h"
#include "forms/keeper_forms.h"
#include "forms/logowindow.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "platform/clock.h"
#include "rvl/rvstr.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>
#include <strings.h>

TFormSelectDrive* FormSelectDrive = nullptr;

namespace {

// Passed as the default when the setting is read, so that a setting that was never written can be
// told from a stored 0 or 1.
constexpr int kNeverStored = 0xFFFF;
constexpr const char* kVirtualRecorderName = "KAVRIN QORDV T0L0";

// A drive attached only to see whether it can be; the program's own attachments stay.
bool CanAttach(RVDrive* drive)
{
    // Read before Attach is tried, because afterwards the handle no longer tells whether the drive
    // was attached beforehand. Only a drive that was not, and that is not CurrentDrive, is
    // detached again; the others are just released.
    const bool attached = drive->AttachHandle != nullptr;
    if (!drive->Attach())
        return false;
    if (!attached && drive != CurrentDrive)
        drive->Detach();
    else
        drive->Release();
    return true;
}

} // namespace

TFormSelectDrive::TFormSelectDrive(QWidget* owner) : TForm(owner)
{
    SetName("FormSelectDrive");
    FormSelectDrive = this;
    LabelComment = new vcl::TLabel(this, "LabelComment");
    LabelDrive = new vcl::TLabel(this, "LabelDrive");
    Image = new vcl::TImage(this, "Image");
    ComboBoxDrive = new vcl::TComboBox(this, "ComboBoxDrive");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonRefresh = new vcl::TButton(this, "ButtonRefresh");
    CheckBoxEnableVdrive = new vcl::TCheckBox(this, "CheckBoxEnableVdrive");
    CheckBoxShowNextTime = new vcl::TCheckBox(this, "CheckBoxShowNextTime");
    ButtonOk->OnClick = [this](vcl::TObject* s) { ButtonOkClick(s); };
    ButtonRefresh->OnClick = [this](vcl::TObject* s) { ButtonRefreshClick(s); };
    ComboBoxDrive->OnChange = [this](vcl::TObject* s) { ComboBoxDriveChange(s); };
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    // Comes last because FormCreate works on the controls created above.
    DoCreate();
}

TFormSelectDrive::~TFormSelectDrive()
{
    DoDestroy();
}

void TFormSelectDrive::FormCreate(vcl::TObject*)
{
    LogFormTick("FormSelectDrive->FormCreate(Begin) Tick=%d\n", platform::GetTickCount());
    if (vcl::Application && vcl::Application->MainForm()) {
        setFont(vcl::Application->MainForm()->font());
        SetIcon(vcl::Application->MainForm()->windowIcon());
    }
    SetBorderStyle(vcl::bsDialog);
    if (InstanceNumber != 0) {
        char caption[512];
        // InstanceNumber counts from 0, so the second running instance (1) gets "# 2" after its
        // title, while the first has the plain title.
        std::snprintf(caption, sizeof caption, "%s  # %d", LangText(530), InstanceNumber + 1);
        SetCaption(caption);
    } else {
        SetCaption(LangText(530));
    }
    LabelComment->SetCaption(LangText(531));
    LabelComment->SetWordWrap(true);
    LabelDrive->SetCaption(LangText(532));
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetDefault(true);
    ButtonCancel->SetCaption(LangText(41));
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonRefresh->SetCaption(LangText(65));
    CheckBoxEnableVdrive->SetCaption(LangText(538));
    CheckBoxShowNextTime->SetCaption(LangText(539));
    QPixmap picture;
    if (LoadResourceBitmap(1464, picture))
        Image->SetPicture(picture);
    ComboBoxDrive->SetStyle(vcl::csOwnerDrawFixed);
    // This runs during construction, so a caller has to set RecordersOnly after creating the form
    // and before calling SelectDrive.
    RecordersOnly = false;
    // The virtual-recorder box fires its handler only once the form is built.
    CheckBoxEnableVdrive->SetChecked(ReadSettingInt("FormSelectDriveEVD", 1) != 0);
    CheckBoxEnableVdrive->OnClick = [this](vcl::TObject* s) { CheckBoxEnableVdriveClick(s); };
    CheckBoxShowNextTime->SetChecked(ReadSettingInt("FormSelectDriveShow", 1) != 0);
    ButtonRefresh->SetVisible(CustomMode);

    SetClientSize(360, 186);
    Image->SetBounds(12, 12, 48, 32);
    LabelComment->SetBounds(72, 10, 276, 40);
    LabelDrive->SetBounds(12, 60, 336, 16);
    ComboBoxDrive->SetBounds(12, 78, 336, 22);
    CheckBoxEnableVdrive->SetBounds(12, 108, 336, 18);
    CheckBoxShowNextTime->SetBounds(12, 128, 336, 18);
    ButtonRefresh->SetBounds(12, 154, 84, 24);
    ButtonOk->SetBounds(180, 154, 80, 24);
    ButtonCancel->SetBounds(268, 154, 80, 24);
    CenterForm(this);
    LogFormTick("FormSelectDrive->FormCreate(End) Tick=%d\n", platform::GetTickCount());
}

void TFormSelectDrive::FormDestroy(vcl::TObject*)
{
    LogFormTick("FormSelectDrive->FormDestroy(Begin) Tick=%d\n", platform::GetTickCount());
    // The global is cleared only if it still points here; a form created later has put its own
    // address there, and that one must survive.
    if (FormSelectDrive == this)
        FormSelectDrive = nullptr;
}

// The drive passed in is only a suggestion, and null means none. The result is null when there is
// no drive list, when nothing can be listed or when the dialog is not confirmed. Each path that
// returns a drive has attached it: the two shortcuts below do so themselves, and after the dialog
// ButtonOkClick has done it.
RVDrive* TFormSelectDrive::SelectDrive(RVDrive* drive)
{
    if (!DriveKeeper)
        return nullptr;
    {
        // The enclosing block ends the life of the hourglass object before the dialog can appear.
        RVSetCursor hourglass(vcl::crHourGlass);
        // The suggested drive is let go before the list is refreshed, but CurrentDrive is left
        // attached because the program is working with it.
        if (drive && drive != CurrentDrive)
            drive->Detach();
        DriveKeeper->Refresh();

        // The question about the next start belongs to the choice of a recorder in the first
        // instance only. In other cases the box is hidden and ticked, which also rules out the
        // silent return for an unticked box further down.
        const bool askNextTime = RecordersOnly && InstanceNumber == 0;
        CheckBoxShowNextTime->SetVisible(askNextTime);
        if (askNextTime) {
            const int show = ReadSettingInt("FormSelectDriveShow", kNeverStored);
            if (show == kNeverStored) {
                CheckBoxShowNextTime->SetChecked(false);
                // Storing 0 at once makes this branch run a single time; later calls find a stored
                // value and take the other one.
                WriteSettingInt("FormSelectDriveShow", 0);
                // Searches from the end for a virtual recorder and settles for index 0 if there is
                // none. With four drives and the virtual one at index 2, i goes 3, 2 and stops.
                // The result replaces the drive the caller passed.
                int i = DriveKeeper->Count() - 1;
                while (i > 0 && !DriveKeeper->GetDrive(i)->IsVirtualRecorder())
                    --i;
                drive = DriveKeeper->GetDrive(i);
            } else if (!drive) {
                // Without a suggestion, three sources are tried in order: the stored DefaultDrive
                // index, the virtual recorder by its name, then the first drive that can record. A
                // stored index beyond the present list is turned into -1, so 5 with three drives
                // does not reach past the end.
                const int index = ReadSettingInt("DefaultDrive", -1);
                if (index >= 0)
                    drive = DriveKeeper->GetDrive(index < DriveKeeper->Count() ? index : -1);
                if (!drive)
                    drive = DriveKeeper->FindByName(kVirtualRecorderName);
                for (int i = 0; !drive && i < DriveKeeper->Count(); ++i)
                    if (DriveKeeper->GetDrive(i)->IsRecorder())
                        drive = DriveKeeper->GetDrive(i);
                // The box ends up clear only when a recorder was found and the stored answer is 0;
                // without a usable recorder it is ticked, so the dialog will be shown.
                CheckBoxShowNextTime->SetChecked(!(drive && drive->IsRecorder() && show == 0));
            }
        } else {
            CheckBoxShowNextTime->SetChecked(true);
        }
        // Further instances get no suggestion, which makes FillDrives look for the first drive
        // that can be attached.
        FillDrives(InstanceNumber == 0 ? drive : nullptr);
    }
    if (ListedDrives.empty())
        return nullptr;
    // In CustomMode a single listed drive leaves nothing to choose, so it is taken without asking.
    // If it cannot be attached, the dialog comes up after all.
    if (CustomMode && ListedDrives.size() == 1 && ListedDrives[0]->Attach())
        return ListedDrives[0];
    // Start-up is recognised by the main window being absent or not yet visible. Once it is
    // visible, an unticked box no longer suppresses the dialog, so a user can still change the
    // drive.
    const bool startingUp = !vcl::Application || !vcl::Application->MainForm()
                            || !vcl::Application->MainForm()->isVisible();
    if (startingUp && !CheckBoxShowNextTime->Checked() && drive && drive->Attach())
        return drive;

    ButtonOk->SetEnabled(ComboBoxDrive->ItemIndex() >= 0);
    if (ButtonOk->Enabled())
        ButtonOk->SetFocus();
    else
        ButtonCancel->SetFocus();
    if (FormLogo)
        FormLogo->Close();
    if (ShowModalStacked(this) != vcl::mrOk)
        return nullptr;
    // Both settings are stored only after OK and only if the next-start box was on view. A choice
    // made in another instance or among all drives leaves them alone.
    if (CheckBoxShowNextTime->Visible()) {
        WriteSettingInt("FormSelectDriveEVD", CheckBoxEnableVdrive->Checked() ? 1 : 0);
        WriteSettingInt("FormSelectDriveShow", CheckBoxShowNextTime->Checked() ? 1 : 0);
    }
    return Selected();
}

bool TFormSelectDrive::Listable(RVDrive* drive, bool withVirtualRecorder) const
{
    if (!drive)
        return false;
    if (RecordersOnly && !drive->IsRecorder())
        return false;
    return withVirtualRecorder || !drive->IsVirtualRecorder();
}

// Rebuilds both lists from the present drive list without refreshing it; callers that need new
// hardware seen call DriveKeeper->Refresh first. With a drive given, that drive is selected if it
// is listed. With null, each listed drive is tried until one can be attached. If neither finds a
// match, the first item stays selected.
void TFormSelectDrive::FillDrives(RVDrive* drive)
{
    RVSetCursor hourglass(vcl::crHourGlass);
    ComboBoxDrive->Items().Clear();
    ListedDrives.clear();
    if (!DriveKeeper)
        return;
    for (int i = 0; i < RVDriveKeeper::kMaxDrives; ++i) {
        RVDrive* d = DriveKeeper->GetDrive(i < DriveKeeper->Count() ? i : -1);
        if (Listable(d, CheckBoxEnableVdrive->Checked()))
            ListedDrives.push_back(d);
    }
    // When hiding the virtual recorder would leave the list empty, the box is ticked for the user
    // and locked, and the drives are gathered again with virtual ones allowed.
    if (ListedDrives.empty() && !CheckBoxEnableVdrive->Checked()) {
        // The handler is taken off while the tick changes, because it calls FillDrives and would
        // start a second fill inside this one.
        CheckBoxEnableVdrive->OnClick = nullptr;
        CheckBoxEnableVdrive->SetChecked(true);
        CheckBoxEnableVdrive->OnClick = [this](vcl::TObject* s) { CheckBoxEnableVdriveClick(s); };
        CheckBoxEnableVdrive->SetEnabled(false);
        for (int i = 0; i < DriveKeeper->Count(); ++i)
            if (Listable(DriveKeeper->GetDrive(i), true))
                ListedDrives.push_back(DriveKeeper->GetDrive(i));
    }
    for (RVDrive* d : ListedDrives) {
        if (TheLog)
            TheLog->Print("Scan drive = (%04X)\n", d->DeviceId);
        char item[300];
        std::snprintf(item, sizeof item, "(%c:)%s", d->Letter(), d->DisplayName.c_str());
        ComboBoxDrive->Items().Add(item);
        ComboBoxDriveDrawItem(ComboBoxDrive->Items().Count() - 1);
    }
    if (!ListedDrives.empty())
        ComboBoxDrive->SetItemIndex(0);
    int chosen = -1;
    for (std::size_t i = 0; i < ListedDrives.size() && chosen < 0; ++i)
        if (drive ? ListedDrives[i] == drive : CanAttach(ListedDrives[i]))
            chosen = static_cast<int>(i);
    if (chosen >= 0)
        ComboBoxDrive->SetItemIndex(chosen);
    // Called directly so that the OK button matches the new selection, including the case of an
    // empty list.
    ComboBoxDriveChange(ComboBoxDrive);
}

RVDrive* TFormSelectDrive::Selected() const
{
    const int index = ComboBoxDrive->ItemIndex();
    return index >= 0 && index < static_cast<int>(ListedDrives.size()) ? ListedDrives[index] : nullptr;
}

void TFormSelectDrive::ButtonOkClick(vcl::TObject*)
{
    RVDrive* drive = Selected();
    if (!drive) {
        ErrorBox(LangText(537));
        // mrNone keeps the dialog open, so the user can choose again.
        SetModalResult(vcl::mrNone);
        return;
    }
    if (drive->Attach()) {
        SetModalResult(vcl::mrOk);
        return;
    }
    SetModalResult(vcl::mrNone);
    ErrorBox(LangText(885));
    // After a failed attach the list is rebuilt and moves to the first drive that can be attached.
    // If the selection is still at the same index in CustomMode, there was nothing better to move
    // to, and the dialog is cancelled instead of repeating the same error.
    const int before = ComboBoxDrive->ItemIndex();
    FillDrives(nullptr);
    if (CustomMode && isVisible() && ComboBoxDrive->ItemIndex() == before) {
        ErrorBox(LangText(1045));
        SetModalResult(vcl::mrCancel);
    }
}

void TFormSelectDrive::ComboBoxDriveChange(vcl::TObject*)
{
    RVDrive* drive = Selected();
    if (!drive) {
        ButtonOk->SetEnabled(false);
        return;
    }
    if (RVIsKeyDown(vcl::VK_CONTROL)) {
        TFormDriveConfig config(this, drive);
        config.Execute();
    }
    ButtonOk->SetEnabled(true);
}

// The drive's picture beside its name: the virtual drive's for a name that begins
// with the adapter's vendor.
void TFormSelectDrive::ComboBoxDriveDrawItem(int index)
{
    const std::string text = ComboBoxDrive->Items()[index];
    // Skips the four characters "(E:)" that FillDrives puts before the name, then compares six
    // without regard to case. Text shorter than 10 characters cannot hold both parts. A change to
    // the item format there has to be matched here.
    const bool isVirtual = text.size() >= 4 + 6 && strncasecmp(text.c_str() + 4, "KAVRIN", 6) == 0;
    QPixmap picture;
    if (LoadResourceBitmap(isVirtual ? 1498 : 1476, picture))
        ComboBoxDrive->setItemIcon(index, QIcon(picture));
}

void TFormSelectDrive::CheckBoxEnableVdriveClick(vcl::TObject*)
{
    FillDrives(DriveKeeper ? DriveKeeper->FindByName(ComboBoxDrive->Text().c_str()) : nullptr);
}

void TFormSelectDrive::ButtonRefreshClick(vcl::TObject*)
{
    if (DriveKeeper)
        DriveKeeper->Refresh();
    FillDrives(nullptr);
}
