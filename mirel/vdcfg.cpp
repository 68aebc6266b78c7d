/*
 * Builds and runs the modal dialog for the virtual drives, the size limit and the folder of new
 * discs. The constructor makes the controls, wires their handlers and has FormCreate set captions
 * and ranges. Execute fills the controls through Update, shows the dialog and, on OK, has Apply
 * write the drive settings before it stores the limit and the folder; an adapter restart comes
 * last. driveCount_ and targetFirst_ hold what was found before the dialog was shown, and Apply
 * compares the user's choice with them.
 */
#include "mirel/vdcfg.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "platform/drives.h"
#include "platform/vcl/application.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMegabytesPerGigabyte = 1024;
// Letters count from A as 0, which is also their bit in the mask of GetLogicalDrives.
constexpr int kFirstLetter = 3, kLastLetter = 25;   // D: to Z:
// Bits 4 to 6 of a DeviceId: 0x10 has one of them set, 0x01 has none.
constexpr unsigned kTargetBits = 0x70;

// One decimal is shown: 1536 gives "1.5GB", and 102 gives "0.1GB".
std::string Gigabytes(int megabytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(megabytes) / kMegabytesPerGigabyte);
    return text;
}

} // namespace

TFormConfig::TFormConfig(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormConfig");
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    LabelTitle->SetWordWrap(true);
    LabelCountTitle = new vcl::TLabel(this, "LabelCountTitle");
    LabelCount = new vcl::TLabel(this, "LabelCount");
    EditCount = new vcl::TEdit(this, "EditCount");
    // Two digits are enough for MaxDrives.
    EditCount->SetMaxLength(2);
    UpDownCount = new vcl::TUpDown(this, "UpDownCount");
    LabelCountHelp = new vcl::TLabel(this, "LabelCountHelp");
    LabelCountHelp->SetWordWrap(true);
    CheckBoxPriorityTargetID = new vcl::TCheckBox(this, "CheckBoxPriorityTargetID");
    LabelSizeTitle = new vcl::TLabel(this, "LabelSizeTitle");
    RadioButtonMin = new vcl::TRadioButton(this, "RadioButtonMin");
    RadioButtonNoLimit = new vcl::TRadioButton(this, "RadioButtonNoLimit");
    EditSize = new vcl::TEdit(this, "EditSize");
    // The size is never typed: its value lives in UpDownSize, and ShowSize writes the text.
    EditSize->SetReadOnly(true);
    UpDownSize = new vcl::TUpDown(this, "UpDownSize");
    LabelSizeHelp = new vcl::TLabel(this, "LabelSizeHelp");
    LabelSizeHelp->SetWordWrap(true);
    EditDirectory = new vcl::TEdit(this, "EditDirectory");
    vcl::SetPathBox(EditDirectory);
    ButtonBrowse = new vcl::TButton(this, "ButtonBrowse");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonHelp = new vcl::TButton(this, "ButtonHelp");

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelTitle, 0, 0, 1, 4);
    grid->addWidget(LabelCountTitle, 1, 0, 1, 4);
    grid->addWidget(LabelCount, 2, 0);
    grid->addWidget(EditCount, 2, 1);
    grid->addWidget(UpDownCount, 2, 2);
    grid->addWidget(LabelCountHelp, 3, 0, 1, 4);
    grid->addWidget(CheckBoxPriorityTargetID, 4, 0, 1, 4);
    grid->addWidget(LabelSizeTitle, 5, 0, 1, 4);
    grid->addWidget(RadioButtonNoLimit, 6, 0, 1, 2);
    grid->addWidget(RadioButtonMin, 7, 0);
    grid->addWidget(EditSize, 7, 1);
    grid->addWidget(UpDownSize, 7, 2);
    grid->addWidget(LabelSizeHelp, 8, 0, 1, 4);
    grid->addWidget(EditDirectory, 9, 0, 1, 3);
    grid->addWidget(ButtonBrowse, 9, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    grid->addLayout(buttons, 10, 0, 1, 4);
    setMinimumWidth(440);

    UpDownCount->OnClick = vcl::Bind(this, &TFormConfig::UpDownCountClick);
    UpDownSize->OnClick = vcl::Bind(this, &TFormConfig::UpDownSizeClick);
    RadioButtonMin->OnClick = vcl::Bind(this, &TFormConfig::RadioButtonMinClick);
    RadioButtonNoLimit->OnClick = vcl::Bind(this, &TFormConfig::RadioButtonNoLimitClick);
    EditCount->OnKeyDown = [this](vcl::TObject*, vcl::Word& key, vcl::TShiftState) { EditKeyDown(UpDownCount, key); };
    // Control characters such as backspace pass, and any other key that is no digit is dropped.
    // Without the unsigned cast, a byte above 127 could be negative and pass as a control
    // character.
    EditCount->OnKeyPress = [](vcl::TObject*, char& key) {
        if (static_cast<unsigned char>(key) >= ' ' && (key < '0' || key > '9')) key = 0;
    };
    EditCount->OnChange = vcl::Bind(this, &TFormConfig::EditCountChange);
    EditSize->OnKeyDown = [this](vcl::TObject*, vcl::Word& key, vcl::TShiftState) { EditKeyDown(UpDownSize, key); };
    ButtonBrowse->OnClick = vcl::Bind(this, &TFormConfig::ButtonBrowseClick);
    // FormCreate touches nearly every control, so it can only run once all of them are made.
    FormCreate();
    DoCreate();
}

TFormConfig::~TFormConfig() { DoDestroy(); }

void TFormConfig::FormCreate()
{
    if (vcl::Application && vcl::Application->MainForm()) {
        setFont(vcl::Application->MainForm()->font());
        SetIcon(vcl::Application->MainForm()->windowIcon());
    }
    SetCaption(LangText(940));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    ButtonHelp->SetCaption(LangText(46));
    LabelTitle->SetCaption(LangText(941));
    LabelCountTitle->SetCaption(LangText(942));
    LabelCount->SetCaption(LangText(943));
    LabelCountHelp->SetCaption(LangText(944));
    LabelSizeTitle->SetCaption(LangText(946));
    RadioButtonMin->SetCaption(LangText(947));
    RadioButtonNoLimit->SetCaption(LangText(948));
    CheckBoxPriorityTargetID->SetCaption(LangText(949));
    LabelSizeHelp->SetCaption(LangText(950));
    ButtonBrowse->SetCaption(LangText(59));
    // Hidden or not, the check box is filled by Update and read by Apply, so the target order
    // found at the start is kept when the user can't see it.
    CheckBoxPriorityTargetID->SetVisible(FormulateMode);
    EditDirectory->SetVisible(CustomMode);
    ButtonBrowse->SetVisible(CustomMode);
    RadioButtonNoLimit->SetChecked(true);
    EditSize->SetEnabled(false);
    UpDownSize->SetMax(10 * kMegabytesPerGigabyte);
    // Integer division makes the step and the minimum 102 MB, so the range runs from 102 to 10240.
    UpDownSize->SetIncrement(kMegabytesPerGigabyte / 10);
    UpDownSize->SetMin(kMegabytesPerGigabyte / 10);
    // One more drive for each free drive letter, as far as the adapter serves drives.
    driveCount_ = FormMain ? FormMain->Drives().Count() : 0;
    int most = driveCount_;
    const platform::DWORD used = platform::GetLogicalDrives();
    // A clear bit is a free letter. With 2 drives present and 5 letters free the maximum becomes
    // 7.
    for (int letter = kFirstLetter; letter <= kLastLetter && most < MaxDrives; ++letter)
        if (!(used & (1u << letter))) ++most;
    UpDownCount->SetMax(most);
    UpDownCount->SetMin(1);
    sizeLimit_ = ReadSettingInt("SizeLimitMBytes", sizeLimit_);
    if (FormMain) EditDirectory->SetText(FormMain->DefaultDiscFolder());
}

int TFormConfig::Execute()
{
    sizeLimit_ = ReadSettingInt("SizeLimitMBytes", sizeLimit_);
    Update();
    // Push and Pop must stay paired around the modal loop, so the Pop comes before the result is
    // looked at and a cancelled dialog is taken off too.
    if (TheFormStack) TheFormStack->Push(this);
    const int result = ShowModal();
    if (TheFormStack) TheFormStack->Pop(this);
    // Anything but OK leaves the settings and the folder untouched.
    if (result != vcl::mrOk) return result;
    bool restart = false;
    const bool applied = Apply(restart);
    const int position = UpDownSize->Position();
    // The sign carries the choice and the magnitude the size: 2048 with no limit chosen is stored
    // as -2048, so the size is still there when the dialog opens again. This is stored even when
    // Apply failed.
    WriteSettingInt("SizeLimitMBytes", RadioButtonNoLimit->Checked() ? -position : position);
    if (EditDirectory->Visible() && FormMain) FormMain->SetDefaultDiscFolder(EditDirectory->Text());
    // The restart comes after the writes above, so they are done before the adapter goes down.
    if (applied && restart && FormMain) FormMain->RestartAdapter();
    return result;
}

void TFormConfig::Update()
{
    if (FormMain) {
        RVQuarnds& drives = FormMain->Drives();
        // The second drive shows how the drives are spread: with any target bit set it sits on
        // another target than 0. With fewer than two drives there is nothing to tell it by, and
        // Get(1) must not be asked.
        targetFirst_ = drives.Count() > 1 && (drives.Get(1)->Drive()->DeviceId & kTargetBits) != 0;
    }
    UpDownCount->SetPosition(driveCount_);
    EditCount->SetText(std::to_string(driveCount_));
    UpDownSize->SetPosition(std::abs(sizeLimit_));
    // Zero counts as no limit, like a negative value. The click handlers are called outright, so
    // the enabled state and the size text don't depend on SetChecked raising a click.
    if (sizeLimit_ > 0) {
        RadioButtonMin->SetChecked(true);
        RadioButtonMinClick(RadioButtonMin);
    } else {
        RadioButtonNoLimit->SetChecked(true);
        RadioButtonNoLimitClick(RadioButtonNoLimit);
    }
    CheckBoxPriorityTargetID->SetChecked(targetFirst_);
}

// The names of the discs in the drives that a count of count takes away, or "".
std::string TFormConfig::DiscsWithoutDrive(int count) const
{
    std::string names;
    if (!FormMain) return names;
    RVQuarnds& drives = FormMain->Drives();
    // Drives are taken away from the end: with 4 drives and a count of 2, the discs of drives 2
    // and 3 are named, as in "F: One, G: Two". A count that is not lower gives "".
    for (int i = count; i < drives.Count(); ++i) {
        RVQuarn* disc = drives.Get(i)->MountedDisc();
        if (!disc) continue;
        if (!names.empty()) names += ", ";
        names += std::string(1, static_cast<char>(drives.Get(i)->Drive()->Letter())) + ": " + disc->DiscName();
    }
    return names;
}

bool TFormConfig::Apply(bool& restartAsked)
{
    // Set first, so that each early return leaves the caller with no restart.
    restartAsked = false;
    const bool targetFirst = CheckBoxPriorityTargetID->Checked();
    const int count = UpDownCount->Position();
    SetAssignMode(targetFirst ? 1 : 0);
    // The mode and the count are written even when neither changed; this only decides about the
    // error box, the clean-up and the question.
    const bool changed = count != driveCount_ || targetFirst != targetFirst_;
    if (!SetDriveCount(count)) {
        // Said only for a change the user asked for: an unchanged count needs no home.
        if (changed) ErrorBox(LangText(1573));
        return false;
    }
    if (!changed) return true;
    RVRegistry2 settings(LangText(22));
    // Going from 4 drives to 2 deletes the values Drive2 and Drive3. When the count grows, the
    // loop doesn't run.
    for (int i = count; i < driveCount_; ++i) {
        settings.DeleteValueFormat("Drive%d", i);
    }
    // The adapter's restart stands in for the computer's: it needs no privilege.
    std::string question = LangTextF(951, driveCount_, count);
    const std::string stranded = DiscsWithoutDrive(count);
    if (!stranded.empty()) question += std::string("\n\n") + LangTextF(953, stranded.c_str());
    // A No still returns true: the settings are written and wait for the adapter's next start.
    restartAsked = MsgBox(platform::MB_YESNO | platform::MB_ICONQUESTION, question.c_str()) == platform::IDYES;
    return true;
}

// A typed count counts as typed, within the drives the letters allow; an emptied box
// keeps the last count until a digit comes.
void TFormConfig::EditCountChange(vcl::TObject*)
{
    const std::string text = EditCount->Text();
    // Text that came in past the key filter, such as a pasted word, is ignored as well, and the
    // position stays.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return;
    // With a maximum of 7, "9" becomes 7 and "0" becomes 1.
    const int count = std::clamp(std::atoi(text.c_str()), UpDownCount->Min(), UpDownCount->Max());
    UpDownCount->SetPosition(count);
    // Rewritten only when it differs, as "07" does from "7". If SetText raises the change again,
    // the text then matches and the handler ends there.
    if (text != std::to_string(count)) EditCount->SetText(std::to_string(count));
}

void TFormConfig::UpDownCountClick(vcl::TObject*, vcl::TUDBtnType)
{
    EditCount->SetText(std::to_string(UpDownCount->Position()));
}

void TFormConfig::UpDownSizeClick(vcl::TObject*, vcl::TUDBtnType) { ShowSize(); }

void TFormConfig::ShowSize()
{
    // Without a limit the position stays in UpDownSize, so choosing the limit again brings back
    // the former size.
    EditSize->SetText(RadioButtonMin->Checked() ? Gigabytes(UpDownSize->Position()) : std::string(LangText(152)));
}

void TFormConfig::RadioButtonMinClick(vcl::TObject*)
{
    EditSize->SetEnabled(true);
    UpDownSize->SetEnabled(true);
    ShowSize();
}

void TFormConfig::RadioButtonNoLimitClick(vcl::TObject*)
{
    EditSize->SetEnabled(false);
    UpDownSize->SetEnabled(false);
    ShowSize();
}

void TFormConfig::EditKeyDown(vcl::TUpDown* upDown, vcl::Word& key)
{
    if (key != vcl::VK_UP && key != vcl::VK_DOWN) return;
    const bool up = key == vcl::VK_UP;
    // The key is consumed even at the end of the range, where no click follows.
    key = 0;
    if (up ? upDown->Position() >= upDown->Max() : upDown->Position() <= upDown->Min()) return;
    // The edit's text is not set here; that is left to the click handlers, UpDownCountClick and
    // UpDownSizeClick.
    upDown->Click(up ? vcl::btNext : vcl::btPrev);
}

void TFormConfig::ButtonBrowseClick(vcl::TObject*) { BrowseFolderInto(this, EditDirectory); }

int RunDriveSettings(vcl::TForm* owner)
{
    // The form lives until Execute returns, so it outlasts a restart of the adapter asked for in
    // it.
    TFormConfig form(owner);
    return form.Execute();
}
