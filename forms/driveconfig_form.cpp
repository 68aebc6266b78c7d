/*
 * Lets the user set how one drive reads and which buffer protection it uses, and picks the read
 * error mode for a running copy. FormCreate lays out the window, takes the drive's settings key
 * and calls LoadSettings; Execute shows the window and, after OK, has SaveSettings write to both
 * the stored settings and the live drive. The error mode takes its own path through the Writer
 * services and matters only when TellsCopyController holds. The combo box's Tag remembers the
 * protection kind while its check box is off.
 */
#include "forms/driveconfig_form.h"

#include "forms/formstack2.h"
#include "forms/writerservices.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "scsi/drivemode.h"
#include "scsi/drives.h"

#include <QPalette>

namespace {

// Mode codes by combo box position, the reverse of ErrorModeItem; the lines of LangText(183) must
// keep the same order.
const int kErrorModes[] = {1, 16, 4};

// Looks at the low five bits only, so 0x30 counts as 16 and gives item 1. A code not listed gives
// -1, which leaves the combo box without a selection.
int ErrorModeItem(int mode)
{
    switch (mode & 0x1F) {
    case 1: return 0;
    case 16: return 1;
    case 4: return 2;
    default: return -1;
    }
}

// The old program's folder, where a "DRIVE.INF" may wait to be taken over.
std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    // Keeps the final backslash: "C:\APP\X.EXE" gives "C:\APP\". Without a backslash, npos + 1
    // wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of('\\') + 1);
}

} // namespace

TFormDriveConfig::TFormDriveConfig(QWidget* owner, RVDrive* drive) : TForm(owner), drive_(drive)
{
    SetName("FormDriveConfig");
    LabelComment = new vcl::TLabel(this, "LabelComment");
    LabelDrive = new vcl::TLabel(this, "LabelDrive");
    CheckBoxReadMode2Form0Ready = new vcl::TCheckBox(this, "CheckBoxReadMode2Form0Ready");
    CheckBoxBufReady = new vcl::TCheckBox(this, "CheckBoxBufReady");
    ComboBoxBufType = new vcl::TComboBox(this, "ComboBoxBufType");
    LabelErrorMode = new vcl::TLabel(this, "LabelErrorMode");
    ComboBoxErrorMode = new vcl::TComboBox(this, "ComboBoxErrorMode");
    CheckBoxErrorMode = new vcl::TCheckBox(this, "CheckBoxErrorMode");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonOk->OnClick = [this](vcl::TObject* s) { ButtonOkClick(s); };
    ComboBoxErrorMode->OnChange = [this](vcl::TObject* s) { ComboBoxErrorModeChange(s); };
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    DoCreate();
}

TFormDriveConfig::~TFormDriveConfig()
{
    DoDestroy();
}

// True when a copy controller exists and the window was not opened from the main form. FormCreate
// uses it to enable the error mode and Execute to pass the mode on, so both must ask the same
// question. The service slot may be empty and is tested before the call.
bool TFormDriveConfig::TellsCopyController() const
{
    const WriterServices& writer = Writer();
    const bool fromMain = vcl::Application && parentWidget() == vcl::Application->MainForm();
    return writer.CopyControllerExists && writer.CopyControllerExists() && !fromMain;
}

void TFormDriveConfig::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    LabelComment->SetCaption(LangText(137));
    LabelComment->SetWordWrap(true);
    LabelDrive->SetCaption(LangTextF(138, drive_ ? drive_->DisplayName.c_str() : ""));
    CheckBoxReadMode2Form0Ready->SetCaption(LangText(139));
    CheckBoxBufReady->SetCaption(LangText(140));
    ComboBoxBufType->SetStyle(vcl::csDropDownList);
    ComboBoxBufType->Items().Add(LangText(141));
    ComboBoxBufType->Items().Add(LangText(142));
    LabelErrorMode->SetCaption(LangText(182));
    ComboBoxErrorMode->SetStyle(vcl::csDropDownList);
    ComboBoxErrorMode->Items().SetText(LangText(183));
    CheckBoxErrorMode->SetCaption(LangText(184));
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonOk->SetDefault(true);
    ButtonCancel->SetCaption(LangText(41));
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonCancel->SetCancel(true);

    // A missing drive is treated like one that cannot record: the protection controls are greyed
    // and cleared.
    const bool canRecord = drive_ && drive_->IsRecorder();
    CheckBoxBufReady->SetEnabled(canRecord);
    if (!canRecord)
        CheckBoxBufReady->SetChecked(false);
    EnableBufType(canRecord);
    if (TellsCopyController()) {
        ComboBoxErrorMode->SetItemIndex(ErrorModeItem(Writer().GetReadErrorMode()));
    } else {
        ComboBoxErrorMode->SetItemIndex(0);
        ComboBoxErrorMode->SetEnabled(false);
    }
    // Greyed after the mode has been set above; it becomes usable when ComboBoxErrorModeChange
    // runs.
    CheckBoxErrorMode->SetEnabled(false);
    CheckBoxErrorMode->SetVisible(CustomMode);

    SetClientSize(360, 214);
    LabelComment->SetBounds(12, 8, 336, 32);
    LabelDrive->SetBounds(12, 44, 336, 16);
    CheckBoxReadMode2Form0Ready->SetBounds(12, 66, 336, 18);
    CheckBoxBufReady->SetBounds(12, 88, 180, 18);
    ComboBoxBufType->SetBounds(196, 86, 152, 22);
    LabelErrorMode->SetBounds(12, 120, 336, 16);
    ComboBoxErrorMode->SetBounds(12, 138, 230, 22);
    CheckBoxErrorMode->SetBounds(250, 140, 100, 18);
    ButtonOk->SetBounds(180, 180, 80, 24);
    ButtonCancel->SetBounds(268, 180, 80, 24);

    // The key must be known before LoadSettings, which reads the stored values under it.
    if (drive_)
        key_ = RVDriveModeSettings(*drive_).Key();
    LoadSettings();
    // Hooked up only after loading, so that ticking the box there cannot run the click handler and
    // disturb the selection or the Tag.
    CheckBoxBufReady->OnClick = [this](vcl::TObject* s) { CheckBoxBufReadyClick(s); };
}

// The combo of the protection kinds: usable in the window colour, or greyed in the
// button face colour without a selection.
void TFormDriveConfig::EnableBufType(bool on)
{
    ComboBoxBufType->SetEnabled(on);
    // Turning the combo box off drops the selection, so a caller that needs it later must save it
    // first, and one that turns it on must select an item itself.
    if (!on)
        ComboBoxBufType->SetItemIndex(-1);
    QPalette palette = ComboBoxBufType->palette();
    palette.setColor(QPalette::Base, on ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    ComboBoxBufType->setPalette(palette);
}

bool TFormDriveConfig::ReadSetting(const std::string& name) const
{
    return RVDriveModeSettings(key_).ReadSetting(name);
}

void TFormDriveConfig::WriteSetting(const std::string& name, bool on)
{
    RVDriveModeSettings(key_).WriteSetting(name, on);
}

bool TFormDriveConfig::LoadSettings()
{
    // The import runs before the first setting is read, so that values taken over from the old
    // file can show up in this window.
    RVImportDriveInf(ProgramFolder());
    CheckBoxReadMode2Form0Ready->SetChecked(ReadSetting("ReadMode2Form0Ready"));
    // The live drive is brought in line with the stored setting at once, even if the user then
    // cancels.
    if (drive_)
        drive_->SetReadMode2Formless(CheckBoxReadMode2Form0Ready->Checked());
    if (!CheckBoxBufReady->Enabled() || !drive_)
        return true;
    RVDriveModeSettings::BufKind kind = RVDriveModeSettings::BufNone;
    RVDriveModeSettings(key_).LoadSettings(*drive_, true, &kind);
    // Without a kind to choose, the box merely shows whether the drive has protection and is
    // greyed, which also makes SaveSettings pass over the protection settings.
    if (kind == RVDriveModeSettings::BufNone) {
        CheckBoxBufReady->SetChecked(drive_->SupportsUnderrunProtection());
        CheckBoxBufReady->SetEnabled(false);
        EnableBufType(false);
    } else {
        CheckBoxBufReady->SetChecked(true);
        // The kind serves directly as the item index, so the combo box items must follow the
        // values of BufKind.
        ComboBoxBufType->SetItemIndex(kind);
    }
    ComboBoxBufType->SetTag(ComboBoxBufType->ItemIndex());
    return true;
}

bool TFormDriveConfig::SaveSettings()
{
    WriteSetting("ReadMode2Form0Ready", CheckBoxReadMode2Form0Ready->Checked());
    if (drive_)
        drive_->SetReadMode2Formless(CheckBoxReadMode2Form0Ready->Checked());
    const int kind = ComboBoxBufType->ItemIndex();
    if (CheckBoxBufReady->Enabled() && kind >= 0) {
        // Both settings are written together from the one selection, so choosing one kind switches
        // the other off, in the store and in the drive alike.
        WriteSetting("BurnProofReady", kind == RVDriveModeSettings::BufPage2A);
        WriteSetting("JustLinkReady", kind == RVDriveModeSettings::BufJustLink);
        if (drive_) {
            drive_->SetBufSupported(kind == RVDriveModeSettings::BufPage2A);
            drive_->SetJustLinkSupported(kind == RVDriveModeSettings::BufJustLink);
        }
    }
    return true;
}

// Without a selection, as when the controller's mode was not in the table, the first mode, 1, is
// used.
int TFormDriveConfig::SelectedErrorMode() const
{
    const int item = ComboBoxErrorMode->ItemIndex();
    return item >= 0 && item < 3 ? kErrorModes[item] : kErrorModes[0];
}

// Cancel returns before anything is saved. After OK the error mode is stored for later only when
// its box is ticked, but a running copy is told the mode in either case.
bool TFormDriveConfig::Execute()
{
    if (ShowModalStacked(this) != vcl::mrOk)
        return false;
    SaveSettings();
    if (CheckBoxErrorMode->Checked())
        WriteSettingInt("ReadDiscErrorMode", SelectedErrorMode());
    if (TellsCopyController())
        Writer().SetReadErrorMode(SelectedErrorMode());
    return true;
}

// Asks only when a copy runs on the fly and an error mode other than the first is selected.
// Agreeing switches on-the-fly copying off and lets the window close; refusing resets the modal
// result, which keeps it open for another choice.
void TFormDriveConfig::ButtonOkClick(vcl::TObject*)
{
    const WriterServices& writer = Writer();
    const bool copying = writer.CopyControllerExists && writer.CopyControllerExists();
    if (!copying || !writer.OnTheFly || !writer.OnTheFly() || ComboBoxErrorMode->ItemIndex() == 0)
        return;
    if (MsgBox(vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION, LangText(1396)) == vcl::IDOK)
        writer.SetOnTheFly(false);
    else
        SetModalResult(vcl::mrNone);
}

void TFormDriveConfig::CheckBoxBufReadyClick(vcl::TObject*)
{
    if (CheckBoxBufReady->Checked()) {
        EnableBufType(true);
        ComboBoxBufType->SetItemIndex(static_cast<int>(ComboBoxBufType->Tag()));
    } else {
        // The kind is saved before EnableBufType clears it. Unticking with item 1 selected leaves
        // Tag 1 and item -1, and ticking again brings item 1 back.
        ComboBoxBufType->SetTag(ComboBoxBufType->ItemIndex());
        EnableBufType(false);
    }
}

// Storing the mode is offered only once the user has changed it.
void TFormDriveConfig::ComboBoxErrorModeChange(vcl::TObject*)
{
    CheckBoxErrorMode->SetEnabled(true);
}
