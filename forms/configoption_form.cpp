/*
 * Builds the option dialog in code and moves values between its controls and the program's
 * globals, settings, drives and copy controller. The constructor makes the controls, texts and
 * drive lists and enables the tabs for the current ProjectMode, but loads no option; LoadSettings
 * does that and SaveSettings writes back. Options of a drive go through the selected row, so the
 * lists must be filled before loading. Execute loads a second instance before showing the first
 * and saves that instance unless the user accepts, which also takes back what Button3Click changes
 * while the dialog is open.
 */
#include "forms/configoption_form.h"

#include "forms/bootcfg_form.h"
#include "forms/driveconfig_form.h"
#include "forms/formstack2.h"
#include "forms/writerservices.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/bootcfg.h"
#include "platform/fs.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QPalette>
#include <cstdio>
#include <set>
#include <sstream>

namespace {

// The texts of the two variants: caption, then the tabs' texts in the order of the
// controls (each tab's caption first).
struct Texts {
    int caption;
    int source[4];    // TabSheet1, CheckBox1, Label1, Label2
    int errors[3];    // TabSheet2, Label3, radio buttons 21-23 (lines)
    int data[3];      // TabSheet3, Label4, radio buttons 31-32 (lines)
    int boot[5];      // TabSheet4, CheckBox2, Label5, Label6, Button3
    int target[4];    // TabSheet5, Label7, Label8, Label9
    // kinds is one text with a line for each protection kind, indexed by the number
    // ComboBox2Change works out; protect is the caption of CheckBox3.
    int kinds, protect;
};
// Both tables are filled by position, so the numbers must keep the order of the members of Texts.
constexpr Texts kWriterTexts{238, {264, 265, 266, 267}, {268, 269, 270}, {271, 272, 273},
                             {274, 275, 276, 277, 278}, {279, 280, 281, 282}, 283, 284};
constexpr Texts kManagerTexts{270, {296, 297, 298, 299}, {300, 301, 302}, {303, 304, 305},
                              {306, 307, 308, 309, 310}, {311, 312, 313, 314}, 315, 316};

// Compared with the whole of ProjectMode, not tested as a bit.
constexpr std::int32_t kCopyKind = 0x10000000;
constexpr int kDriveFamilyPage2A = 0x0400;

// Boot images this program read from a floppy: the only files unticking the boot
// option may delete. A path from a project file or the settings names a file the
// user may still need.
std::set<std::string>& ImagesMadeHere()
{
    // The set lives as long as the program runs, so an image made in an earlier run is not in it.
    // Paths are compared as exact strings; another spelling of the same file is not found, and
    // that file is then kept.
    static std::set<std::string> made;
    return made;
}

// A folder of that name does not count as a file, and neither does a path whose attributes cannot
// be read.
bool FileExists(const char* path)
{
    const platform::DWORD a = platform::GetFileAttributes(path);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// Splits at line feeds and drops a carriage return before them. Empty lines inside the text are
// kept, because callers use the line number as an index: "a", an empty line and "b" give three
// entries, with "b" still at index 2. A line feed at the very end adds no entry.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Gives one line to each button in order. Missing lines leave blank captions and surplus lines are
// ignored.
void SetLines(std::initializer_list<vcl::TRadioButton*> radios, const std::string& text)
{
    const std::vector<std::string> lines = Lines(text);
    std::size_t i = 0;
    for (vcl::TRadioButton* radio : radios)
        radio->SetCaption(i < lines.size() ? lines[i++] : std::string());
}

// A radio button left without a check, as the VCL allows and Qt's groups do not.
void Uncheck(vcl::TRadioButton* radio)
{
    // Qt ignores the unchecking of the checked button in an exclusive group, so exclusivity is
    // lifted for the moment. It must come back afterwards, or a later click would leave two
    // buttons checked.
    radio->setAutoExclusive(false);
    radio->SetChecked(false);
    radio->setAutoExclusive(true);
}

// The window colour for a usable field, the button face for an unusable one.
void PaintField(QWidget* field, bool usable)
{
    // Changes the colour only; enabling is up to the caller. The colours come from a default
    // QPalette, not from the field, so painting a field unusable and then usable again brings back
    // the normal window colour.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, QPalette().color(usable ? QPalette::Base : QPalette::Button));
    field->setPalette(palette);
}

// The reverse of the switch in LoadSettings: RadioButton21 is 1, RadioButton22 is 16 and
// RadioButton23 is 4. With none of them checked the result is 1 too.
int ErrorModeOf(const TFormConfigOption& f)
{
    if (f.RadioButton22->Checked())
        return 16;
    if (f.RadioButton23->Checked())
        return 4;
    return 1;
}

} // namespace

// The order of the calls matters: texts and lists need the controls, and EnableTabs looks at
// drives_, which FillDrives fills. The owner is kept in owner_ and not passed to TForm.
TFormConfigOption::TFormConfigOption(QWidget* owner, Variant variant, RVDrive* drive)
    : TForm(nullptr), owner_(owner), variant_(variant), drive_(drive)
{
    SetName("FormConfigOption");
    BuildControls();
    SetTexts();
    FillDrives();
    EnableTabs();
    DoCreate();
}

TFormConfigOption::~TFormConfigOption() { DoDestroy(); }

void TFormConfigOption::BuildControls()
{
    // The form has no parent window, so the main form's font is copied explicitly, provided there
    // is a main form.
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetClientSize(573, 222);
    PageControl1 = new vcl::TPageControl(this, "PageControl1");
    PageControl1->SetBounds(8, 8, 557, 172);
    TabSheet1 = new vcl::TTabSheet(PageControl1, "TabSheet1");
    Label1 = new vcl::TLabel(TabSheet1, "Label1");
    Label2 = new vcl::TLabel(TabSheet1, "Label2");
    ComboBox1 = new vcl::TComboBox(TabSheet1, "ComboBox1");
    CheckBox1 = new vcl::TCheckBox(TabSheet1, "CheckBox1");
    Label1->SetBounds(12, 10, 520, 32);
    Label1->SetWordWrap(true);
    Label2->SetBounds(12, 50, 120, 18);
    ComboBox1->SetBounds(136, 46, 300, 22);
    CheckBox1->SetBounds(12, 84, 520, 20);

    TabSheet2 = new vcl::TTabSheet(PageControl1, "TabSheet2");
    Label3 = new vcl::TLabel(TabSheet2, "Label3");
    Label3->SetBounds(12, 10, 520, 18);
    RadioButton21 = new vcl::TRadioButton(TabSheet2, "RadioButton21");
    RadioButton22 = new vcl::TRadioButton(TabSheet2, "RadioButton22");
    RadioButton23 = new vcl::TRadioButton(TabSheet2, "RadioButton23");
    RadioButton24 = new vcl::TRadioButton(TabSheet2, "RadioButton24");
    int top = 34;
    for (vcl::TRadioButton* radio : {RadioButton21, RadioButton22, RadioButton23, RadioButton24}) {
        radio->SetBounds(24, top, 500, 20);
        top += 24;
    }
    // The fourth read-error choice has no text and no meaning.
    RadioButton24->SetVisible(false);

    TabSheet3 = new vcl::TTabSheet(PageControl1, "TabSheet3");
    Label4 = new vcl::TLabel(TabSheet3, "Label4");
    Label4->SetBounds(12, 10, 520, 18);
    RadioButton31 = new vcl::TRadioButton(TabSheet3, "RadioButton31");
    RadioButton32 = new vcl::TRadioButton(TabSheet3, "RadioButton32");
    RadioButton31->SetBounds(24, 34, 500, 20);
    RadioButton32->SetBounds(24, 58, 500, 20);

    TabSheet4 = new vcl::TTabSheet(PageControl1, "TabSheet4");
    CheckBox2 = new vcl::TCheckBox(TabSheet4, "CheckBox2");
    Label5 = new vcl::TLabel(TabSheet4, "Label5");
    Label6 = new vcl::TLabel(TabSheet4, "Label6");
    Edit1 = new vcl::TEdit(TabSheet4, "Edit1");
    // BootImageFile is filled with a limit of 260 bytes, which leaves 259 beside the closing zero.
    // Qt counts characters here, not bytes, so a path with multi-byte characters can still be too
    // long and is cut when it is copied.
    Edit1->setMaxLength(259);
    Button3 = new vcl::TButton(TabSheet4, "Button3");
    CheckBox2->SetBounds(12, 10, 520, 20);
    Label5->SetBounds(12, 36, 520, 32);
    Label5->SetWordWrap(true);
    Label6->SetBounds(12, 78, 120, 18);
    Edit1->SetBounds(136, 74, 300, 22);
    Button3->SetBounds(444, 73, 96, 24);

    TabSheet5 = new vcl::TTabSheet(PageControl1, "TabSheet5");
    Label7 = new vcl::TLabel(TabSheet5, "Label7");
    Label8 = new vcl::TLabel(TabSheet5, "Label8");
    ComboBox2 = new vcl::TComboBox(TabSheet5, "ComboBox2");
    Label9 = new vcl::TLabel(TabSheet5, "Label9");
    Panel3 = new vcl::TPanel(TabSheet5, "Panel3");
    CheckBox3 = new vcl::TCheckBox(TabSheet5, "CheckBox3");
    Label7->SetBounds(12, 10, 520, 32);
    Label7->SetWordWrap(true);
    Label8->SetBounds(12, 50, 120, 18);
    ComboBox2->SetBounds(136, 46, 300, 22);
    Label9->SetBounds(12, 80, 120, 18);
    Panel3->SetBounds(136, 76, 300, 22);
    CheckBox3->SetBounds(12, 108, 520, 20);
    // The user can only pick a row, never type one, because the row number is what leads to the
    // drive in drives_.
    for (vcl::TComboBox* box : {ComboBox1, ComboBox2})
        box->SetStyle(vcl::csDropDownList);

    Button1 = new vcl::TButton(this, "Button1");
    Button2 = new vcl::TButton(this, "Button2");
    Button1->SetBounds(393, 190, 80, 24);
    Button2->SetBounds(485, 190, 80, 24);
    Button1->SetDefault(true);
    Button2->SetCancel(true);
    // Cancel closes the dialog by its modal result alone. Button1 gets no such result here, since
    // Button1Click must save first and sets it afterwards.
    Button2->SetModalResult(vcl::mrCancel);

    Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
    Button3->OnClick = [this](vcl::TObject* s) { Button3Click(s); };
    CheckBox2->OnClick = [this](vcl::TObject* s) { CheckBox2Click(s); };
    ComboBox1->OnChange = [this](vcl::TObject* s) { ComboBox1Change(s); };
    ComboBox2->OnChange = [this](vcl::TObject* s) { ComboBox2Change(s); };
    // Centred on the window that opened it.
    OnShow = [this](vcl::TObject*) {
        // Without an owner the window is not moved. With the owner's centre at (400, 300), a
        // dialog of 573 by 222 goes to (400 - 286, 300 - 111) = (114, 189).
        if (owner_)
            move(owner_->window()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    };
}

void TFormConfigOption::SetTexts()
{
    const Texts& t = IsWriter() ? kWriterTexts : kManagerTexts;
    SetCaption(LangText(t.caption));
    Button1->SetCaption(LangText(40));
    Button2->SetCaption(LangText(41));
    TabSheet1->SetCaption(LangText(t.source[0]));
    CheckBox1->SetCaption(LangText(t.source[1]));
    Label1->SetCaption(LangText(t.source[2]));
    Label2->SetCaption(LangText(t.source[3]));
    TabSheet2->SetCaption(LangText(t.errors[0]));
    Label3->SetCaption(LangText(t.errors[1]));
    SetLines({RadioButton21, RadioButton22, RadioButton23}, LangText(t.errors[2]));
    PageControl1->SetActivePageIndex(0);
    if (!IsWriter()) {
        // The manager's numbers after these are its own texts; its last three tabs
        // are never shown.
        for (vcl::TTabSheet* tab : {TabSheet3, TabSheet4, TabSheet5})
            tab->SetTabVisible(false);
        // Six blank names keep the lookup in ComboBox2Change within range although the manager
        // loads no kinds text.
        kindNames_.assign(6, std::string());
        return;
    }
    TabSheet3->SetCaption(LangText(t.data[0]));
    Label4->SetCaption(LangText(t.data[1]));
    SetLines({RadioButton31, RadioButton32}, LangText(t.data[2]));
    TabSheet4->SetCaption(LangText(t.boot[0]));
    CheckBox2->SetCaption(LangText(t.boot[1]));
    Label5->SetCaption(LangText(t.boot[2]));
    Label6->SetCaption(LangText(t.boot[3]));
    Button3->SetCaption(LangText(t.boot[4]));
    TabSheet5->SetCaption(LangText(t.target[0]));
    Label7->SetCaption(LangText(t.target[1]));
    Label8->SetCaption(LangText(t.target[2]));
    Label9->SetCaption(LangText(t.target[3]));
    kindNames_ = Lines(LangText(t.kinds));
    // The kinds run from 0 to 5, so the list gets exactly six entries whatever the text holds: a
    // short text is padded with blanks and a long one is cut.
    kindNames_.resize(6);
    CheckBox3->SetCaption(LangText(t.protect));
}

// Every drive but the virtual ones, in both lists; each list shows its drive.
void TFormConfigOption::FillDrives()
{
    // Without a DriveKeeper the loop does not run and both lists stay empty, which EnableTabs
    // takes into account.
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        if (!drive || drive->IsVirtualDrive())
            continue;
        // A long display name is cut to fit the row buffer; snprintf closes the text with a zero
        // in either case.
        char row[160];
        std::snprintf(row, sizeof row, "%c: %s", char(drive->Letter()), drive->DisplayName.c_str());
        ComboBox1->Items().Add(row);
        ComboBox2->Items().Add(row);
        // Added in the same pass as the two rows, so row n of either list is drives_[n] even where
        // drives were skipped. If the keeper's second of three drives is virtual, row 1 is its
        // third drive. The pointers are borrowed and not freed here.
        drives_.push_back(drive);
    }
    // Both lists start from CurrentDrive. The manager's drive_ replaces both, while an open copy
    // in the writer replaces the source only.
    RVDrive* source = CurrentDrive;
    RVDrive* target = CurrentDrive;
    if (!IsWriter()) {
        if (drive_)
            source = target = drive_;
    } else if (Writer().CopyControllerExists && Writer().CopyControllerExists()) {
        if (Writer().CopySourceDrive)
            source = Writer().CopySourceDrive();
    }
    // A drive that is not listed, such as a virtual one, matches no row, and this loop then
    // selects nothing.
    for (std::size_t i = 0; i < drives_.size(); ++i) {
        if (drives_[i] == source)
            ComboBox1->SetItemIndex(int(i));
        if (drives_[i] == target)
            ComboBox2->SetItemIndex(int(i));
    }
}

void TFormConfigOption::EnableTabs()
{
    const bool listed = !drives_.empty();
    bool on[5];
    if (IsWriter()) {
        // A ProjectMode of 0x13 has bits 1 and 2 set and is named in the third test, so it enables
        // the second, third and fourth tabs, and the fifth if a drive is listed. A plain copy
        // enables the first two, the first only with a listed drive.
        on[0] = ProjectMode == kCopyKind && listed;
        on[1] = ProjectMode == kCopyKind || (ProjectMode & 1) != 0;
        // Two exact values, not a bit test: 0x23 also has bit 2 set, yet it leaves this tab
        // disabled while the boot tab is enabled.
        on[2] = ProjectMode == 2 || ProjectMode == 0x13;
        on[3] = (ProjectMode & 2) != 0;
        on[4] = listed;
    } else {
        on[0] = on[1] = true;
        on[2] = on[3] = on[4] = false;
    }
    vcl::TTabSheet* tabs[5] = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5};
    for (int i = 0; i < 5; ++i) {
        // Every control on the tab is switched together with it, including Button3 and CheckBox3.
        // PaintBootEdit and ComboBox2Change narrow those two down later, so this has to run before
        // LoadSettings.
        tabs[i]->SetEnabled(on[i]);
        for (QWidget* control : tabs[i]->findChildren<QWidget*>())
            control->setEnabled(on[i]);
    }
    PaintField(ComboBox1, on[0]);
    PaintField(ComboBox2, on[4]);
}

// Returns null when no row is selected, which is index -1; callers must test for it. TargetDrive
// does the same for the other list.
RVDrive* TFormConfigOption::SourceDrive() const
{
    const int row = ComboBox1->ItemIndex();
    return row >= 0 && row < int(drives_.size()) ? drives_[std::size_t(row)] : nullptr;
}

RVDrive* TFormConfigOption::TargetDrive() const
{
    const int row = ComboBox2->ItemIndex();
    return row >= 0 && row < int(drives_.size()) ? drives_[std::size_t(row)] : nullptr;
}

// The copy controller holds the read-error mode while a copy is open, unless the
// main window itself asks.
bool TFormConfigOption::TellsCopyController() const
{
    const WriterServices& writer = Writer();
    // A dialog without an owner does not count as opened from the main window.
    const bool fromMain = vcl::Application && owner_ && owner_ == vcl::Application->MainForm();
    return IsWriter() && writer.CopyControllerExists && writer.CopyControllerExists() && !fromMain;
}

// Reads the drive's setting through a TFormDriveConfig that is made for this one question and not
// shown. Callers pass a drive that is not null.
bool TFormConfigOption::ReadMode2Form0Ready(RVDrive* drive)
{
    TFormDriveConfig config(nullptr, drive);
    return config.ReadSetting("ReadMode2Form0Ready");
}

// Edit1 only changes colour with the tick and can still be typed in; without the tick SaveSettings
// drops its text. Button3 needs the tick and an enabled tab.
void TFormConfigOption::PaintBootEdit()
{
    PaintField(Edit1, CheckBox2->Checked());
    Button3->SetEnabled(CheckBox2->Checked() && TabSheet4->Enabled());
}

void TFormConfigOption::LoadSettings()
{
    if (RVDrive* source = SourceDrive())
        CheckBox1->SetChecked(ReadMode2Form0Ready(source));

    // Read in every mode, even where the radio buttons ignore it, because the instance that serves
    // Cancel writes this value back.
    storedErrorMode_ = ReadSettingInt("ReadDiscErrorMode", 1);
    // The mode of an open copy comes first, then the stored one in custom mode, and otherwise 1.
    int mode = 1;
    if (TellsCopyController() && Writer().GetReadErrorMode)
        mode = Writer().GetReadErrorMode();
    else if (CustomMode)
        mode = storedErrorMode_;
    // Only the low five bits count, so 0x24 selects RadioButton23 just as 4 does. Values without a
    // case of their own fall back to RadioButton21.
    switch (mode & 0x1F) {
    case 4: RadioButton23->SetChecked(true); break;
    case 16: RadioButton22->SetChecked(true); break;
    default: RadioButton21->SetChecked(true); break;
    }
    if (!IsWriter())
        return;

    // Bit 0x10 wins over bit 0x20. The 0x21 that SaveSettings writes contains 0x20 and so comes
    // back as RadioButton32. With neither bit set, a ProjectMode of 1 leaves both buttons
    // unchecked, and SaveSettings then leaves BlockMode alone.
    if (BlockMode & 0x10) {
        RadioButton31->SetChecked(true);
    } else if ((BlockMode & 0x20) || ProjectMode == 0x23) {
        RadioButton32->SetChecked(true);
    } else if (ProjectMode != 1) {
        RadioButton31->SetChecked(true);
    } else {
        Uncheck(RadioButton31);
        Uncheck(RadioButton32);
    }

    // The tick needs a file that exists, while the path is shown either way.
    CheckBox2->SetChecked(BootImageFile[0] && FileExists(BootImageFile));
    Edit1->SetText(BootImageFile);
    // In custom mode the stored path fills an empty box as a suggestion. The tick was decided
    // above from BootImageFile and is not set by it.
    if (CustomMode && Edit1->Text().empty()) {
        char stored[kSettingsPathSize] = {};
        ReadSettingString("BootImageFile", stored, sizeof stored, "");
        Edit1->SetText(stored);
    }
    PaintBootEdit();

    RVDrive* target = TargetDrive();
    CheckBox3->SetChecked(target && target->GetUnderrunProtection());
    // Works out the kind shown in Panel3 and whether CheckBox3 can be used; the handler ignores
    // its sender, so null will do.
    ComboBox2Change(nullptr);
}

bool TFormConfigOption::SaveSettings()
{
    if (RVDrive* source = SourceDrive()) {
        // The option is written by setting one box of an unshown TFormDriveConfig and running that
        // dialog's own save.
        TFormDriveConfig config(nullptr, source);
        config.CheckBoxReadMode2Form0Ready->SetChecked(CheckBox1->Checked());
        config.SaveSettings();
    }

    const int mode = ErrorModeOf(*this);
    // With a stored mode of 16 and custom mode off, the buttons show 1. Writing that on Cancel
    // would lose the 16, so the snapshot writes storedErrorMode_ instead.
    if (!IsWriter()) {
        // Outside custom mode the dialog starts from 1, not from the stored mode;
        // a Cancel keeps the stored one.
        WriteSettingInt("ReadDiscErrorMode", snapshot_ ? storedErrorMode_ : mode);
        return true;
    }
    if (TellsCopyController() && Writer().SetReadErrorMode)
        Writer().SetReadErrorMode(mode);

    // With neither button checked BlockMode keeps its value.
    if (RadioButton31->Checked())
        BlockMode = 0x10;
    else if (RadioButton32->Checked())
        BlockMode = 0x21;

    if (CheckBox2->Checked()) {
        CopyCutMbcs(BootImageFile, 260, Edit1->Text().c_str());
    } else {
        // The file goes before the path is cleared, since BootImageFile still has to name it.
        // Erasing the entry keeps a later file of the same name from being taken for one made
        // here. On Cancel this branch also removes an image made while the dialog was open, if the
        // boot option was off before.
        if (BootImageFile[0] && FileExists(BootImageFile) && ImagesMadeHere().count(BootImageFile)) {
            platform::DeleteFile(BootImageFile);
            ImagesMadeHere().erase(BootImageFile);
        }
        BootImageFile[0] = '\0';
    }

    if (RVDrive* target = TargetDrive())
        target->SetUnderrunProtection(CheckBox3->Checked());
    return true;
}

void TFormConfigOption::Button1Click(vcl::TObject*)
{
    if (SaveSettings())
        SetModalResult(vcl::mrOk);
}

void TFormConfigOption::ComboBox1Change(vcl::TObject*)
{
    // Shows the setting of the newly chosen drive. A change made for the previous one is dropped,
    // because SaveSettings writes only the drive selected at the end.
    if (RVDrive* source = SourceDrive())
        CheckBox1->SetChecked(ReadMode2Form0Ready(source));
}

void TFormConfigOption::ComboBox2Change(vcl::TObject*)
{
    RVDrive* drive = TargetDrive();
    // An index into kindNames_; 0 stands for no drive or no protection found. The specific kinds
    // are tested before plain support, so a drive that answers to both IsBurnProofDrive and
    // SupportsUnderrunProtection gets 3, not 2.
    int kind = 0;
    if (!drive) {
        CheckBox3->SetEnabled(false);
        CheckBox3->SetChecked(false);
    } else {
        const bool supported = drive->SupportsUnderrunProtection();
        // Keeps the box disabled on a disabled tab even if the drive supports protection.
        CheckBox3->SetEnabled(supported && TabSheet5->Enabled());
        CheckBox3->SetChecked(drive->GetUnderrunProtection());
        if (supported && drive->IsDriveType(kDriveFamilyPage2A))
            kind = 5;
        else if (drive->IsBurnProofDrive())
            kind = 3;
        else if (drive->IsJustLinkDrive())
            kind = 4;
        else if (supported)
            kind = 2;
    }
    Panel3->SetCaption(kind < int(kindNames_.size()) ? kindNames_[std::size_t(kind)] : std::string());
}

void TFormConfigOption::CheckBox2Click(vcl::TObject*) { PaintBootEdit(); }

void TFormConfigOption::Button3Click(vcl::TObject*)
{
    if (!IsWriter())
        return;
    // A path already in the box is used without asking; the save dialog with its overwrite
    // question opens only for an empty box. Leaving that dialog changes nothing.
    std::string file = Edit1->Text();
    if (file.empty()) {
        vcl::TSaveDialog dialog;
        dialog.Title = Button3->Caption();
        dialog.Options |= vcl::ofOverwritePrompt;
        if (!dialog.Execute() || dialog.FileName.empty())
            return;
        file = dialog.FileName;
    }
    // The global is set at once, not on OK, because the boot dialog works on it. Edit1 is filled
    // from it again so that it shows the path as it was cut.
    CopyCutMbcs(BootImageFile, 260, file.c_str());
    Edit1->SetText(BootImageFile);
    TFormBootCfg boot(nullptr);
    bool made = boot.Execute(BootImageFile);
    if (made)
        ImagesMadeHere().insert(BootImageFile);
    // Taking the image file that is there already makes the disc bootable too.
    made = made || (!BootImagePath.empty() && FileExists(BootImagePath.c_str()));
    // Without an image the tick goes away, and a following OK then clears BootImageFile.
    CheckBox2->SetChecked(made);
}

bool TFormConfigOption::Execute()
{
    TFormConfigOption before(nullptr, variant_, drive_);
    // Set after construction so that TellsCopyController answers alike for both instances;
    // otherwise Cancel could take the read-error mode from one place and restore it to another.
    before.owner_ = owner_;
    before.snapshot_ = true;
    // Must happen before the dialog is shown, since Button3Click changes the globals while it is
    // open.
    before.LoadSettings();
    LoadSettings();
    const int result = ShowModalStacked(this);
    // Any result but OK counts as Cancel, including closing the window.
    if (result != vcl::mrOk)
        before.SaveSettings();
    return result == vcl::mrOk;
}

bool ExecuteManagerConfigOption(QWidget* owner, RVDrive* drive)
{
    TFormConfigOption dialog(owner, TFormConfigOption::Variant::Manager, drive);
    return dialog.Execute();
}
