/*
 * Lets the user edit drive letters in a list and hands them to the drives only on acceptance. Row
 * captions are the working copy: a click on a letter rewrites the selected row through PickLetter,
 * UpdateOk then judges the whole list, and ApplyLetters writes the rows back. Row i stands for
 * drive i of DriveKeeper throughout, so neither may be reordered while the form is open. The flag
 * changed_ marks edits not yet written and decides whether closing asks about them.
 */
#include "forms/registdrive_form.h"

#include "forms/formstack2.h"
#include "forms/helpwindow.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "platform/drives.h"
#include "platform/vcl/helpcommands.h"
#include "scsi/aspidevice.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cctype>
#include <cstdio>

TFormRegistDrive* FormRegistDrive = nullptr;

namespace {

// D to Z are 23 letters; the count must match the size of PanelLetters in the class.
constexpr char kFirstLetter = 'D';
constexpr int kLetters = 23;

// UpdateOk and ApplyLetters read the letter back from index 1 of this text, so the opening bracket
// must stay a single character. A drive without a letter gives "(?:)", which both recognise
// because '?' is not alphabetic.
std::string LetterCaption(int letter)
{
    char text[8];
    if (std::isalpha(letter))
        std::snprintf(text, sizeof text, "(%c:)", std::toupper(letter));
    else
        std::snprintf(text, sizeof text, "(?:)");
    return text;
}

// The connection column: the IDE channel and place, or the SCSI address.
std::string Connection(RVDrive* drive)
{
    char text[256];
    // Bits 12 to 14 of the device id tell the kind of connection; an id such as 0x6000 gives 6 and
    // takes the IDE branch.
    if ((drive->DeviceId >> 12 & 7) == 6) {
        static const int channel[4][2] = {{1008, 1010}, {1008, 1011}, {1009, 1010}, {1009, 1011}};
        const int position = drive->GetIdePosition();
        std::string place;
        // Position 2 gives texts 1009 and 1010. Outside 0 to 3 the channel is unknown, so only the
        // place is named, from the target id.
        if (position >= 0 && position <= 3)
            place = std::string(LangText(channel[position][0])) + " - " + LangText(channel[position][1]);
        else
            place = LangText(drive->TargetId != 0 ? 1011 : 1010);
        std::snprintf(text, sizeof text, "%s : %s", LangText(1006), place.c_str());
        return text;
    }
    const char* kind = LangText(drive->IsVirtualDrive() ? 1007 : 1005);
    // With a single adapter the host number tells nothing apart and is left out.
    if (AspiCountScsiAdapters() == 1)
        std::snprintf(text, sizeof text, "%s : ID %d", kind, drive->TargetId);
    else
        std::snprintf(text, sizeof text, "%s : %d.%d", kind, drive->HostId, drive->TargetId);
    return text;
}

} // namespace

TFormRegistDrive::TFormRegistDrive(QWidget* owner) : TForm(owner)
{
    SetName("FormRegistDrive");
    FormRegistDrive = this;
    ListViewDrives = new vcl::TListView(this, "ListViewDrives");
    ListViewLetters = new vcl::TListView(this, "ListViewLetters");
    Panel5 = new vcl::TPanel(this, "Panel5");
    PanelAllLetters = new vcl::TPanel(this, "PanelAllLetters");
    for (int i = 0; i < kLetters; ++i) {
        const char letter = static_cast<char>(kFirstLetter + i);
        PanelLetters[i] = new vcl::TPanel(PanelAllLetters, std::string("Panel") + letter, std::string(1, letter));
        // The letter is captured by value because the loop variable is gone when the click comes.
        PanelLetters[i]->OnClick = [this, letter](vcl::TObject*) { PanelLetterClick(letter); };
    }
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonHelp = new vcl::TButton(this, "ButtonHelp");
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonOk->OnClick = [this](vcl::TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](vcl::TObject* s) { ButtonCancelClick(s); };
    ButtonHelp->OnClick = [this](vcl::TObject* s) { ButtonHelpClick(s); };
    vcl::KeepHelpCommand(ButtonHelp);   // it shows its own text in the help window
    ListViewLetters->OnClick = [this](vcl::TObject* s) { ListViewLettersClick(s); };
    OnCloseQuery = [this](vcl::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    // This comes last because it fires OnCreate, and FormCreate uses the controls made above.
    DoCreate();
}

TFormRegistDrive::~TFormRegistDrive()
{
    // Called here, while the members still exist, so that FormDestroy can reach help_.
    DoDestroy();
}

void TFormRegistDrive::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    // Letters are checked once, when the form is made; PickLetter checks again at the click, as
    // drives can change in between.
    for (int i = 0; i < kLetters; ++i) {
        const bool cdrom = IsCdromDrive(static_cast<char>(kFirstLetter + i));
        PanelLetters[i]->SetEnabled(cdrom);
        QPalette palette = PanelLetters[i]->palette();
        palette.setColor(QPalette::WindowText, cdrom ? QPalette().color(QPalette::WindowText) : QColor(192, 192, 192));
        PanelLetters[i]->setPalette(palette);
    }
    SetCaption(LangText(497));
    ButtonOk->SetCaption(LangText(40));
    ButtonHelp->SetCaption(LangText(46));
    ButtonCancel->SetCaption(LangText(41));
    ButtonCancel->SetCancel(true);
    ListViewDrives->SetViewStyle(vcl::vsReport);
    ListViewDrives->SetReadOnly(true);
    ListViewDrives->SetRowSelect(true);
    vcl::TStringList titles;
    titles.SetText(LangText(1387));
    const int widths[] = {50, 200, 200};
    for (int i = 0; i < 3; ++i) {
        vcl::TListColumn* column = ListViewDrives->Columns().Add();
        // Text 1387 holds one title per line; a missing line leaves that heading empty.
        column->SetCaption(i < titles.Count() ? titles[i] : std::string());
        column->SetWidth(widths[i]);
    }
    ListViewLetters->SetViewStyle(vcl::vsReport);
    ListViewLetters->SetReadOnly(true);
    ListViewLetters->Columns().Add()->SetCaption(LangText(1388));
    Panel5->SetCaption(LangText(1389));
    changed_ = false;
    result_ = 0;

    SetClientSize(520, 300);
    ListViewDrives->SetBounds(8, 8, 420, 180);
    ListViewLetters->SetBounds(436, 8, 76, 180);
    Panel5->SetBounds(8, 196, 504, 22);
    PanelAllLetters->SetBounds(8, 224, 504, 28);
    for (int i = 0; i < kLetters; ++i)
        PanelLetters[i]->SetBounds(2 + 21 * i, 2, 20, 24);
    ButtonOk->SetBounds(264, 266, 80, 24);
    ButtonHelp->SetBounds(348, 266, 80, 24);
    ButtonCancel->SetBounds(432, 266, 80, 24);
}

void TFormRegistDrive::FormDestroy(vcl::TObject*)
{
    delete help_;
    help_ = nullptr;
    // Only the form the global points to clears it, so a newer form stays registered.
    if (FormRegistDrive == this)
        FormRegistDrive = nullptr;
}

// The result is also 1 when the form is closed another way and the user answers Yes to keeping the
// changes.
int TFormRegistDrive::Execute()
{
    FillDrives();
    FillLetters();
    ShowModalStacked(this);
    ShowSplashText(nullptr);
    UpdateOk();
    return result_;
}

void TFormRegistDrive::FillDrives()
{
    ListViewDrives->Items().Clear();
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        vcl::TListItem* row = ListViewDrives->Items().Add();
        row->SetCaption(LetterCaption(drive->Letter()));
        row->SubItems().Add(drive->DisplayName);
        row->SubItems().Add(Connection(drive));
    }
}

void TFormRegistDrive::FillLetters()
{
    // The two ways of choosing exclude each other: the button grid outside custom mode, the letter
    // list inside it.
    PanelAllLetters->SetVisible(!CustomMode);
    ListViewLetters->SetEnabled(CustomMode);
    ListViewLetters->Items().Clear();
    if (!CustomMode)
        return;
    const platform::DWORD present = platform::GetLogicalDrives();
    for (char letter = kFirstLetter; letter <= 'Z'; ++letter) {
        // Bit 0 of the mask is A, so E is bit 4, value 0x10. A letter is listed only if it is
        // present and a CD-ROM drive.
        if (!(present & (1u << (letter - 'A'))) || !IsCdromDrive(letter))
            continue;
        char text[4] = {letter, ':', 0, 0};
        ListViewLetters->Items().Add()->SetCaption(text);
    }
}

bool TFormRegistDrive::PickLetter(char letter)
{
    vcl::TListItem* row = ListViewDrives->Selected();
    // No selected row is not an error: true keeps the callers from showing their message.
    if (!row)
        return true;
    if (!IsCdromDrive(letter))
        return false;
    // Only the row changes here, and a letter another row has is accepted. That makes a swap
    // possible: with D and E, giving E to the first row disables OK, and giving D to the second
    // enables it again.
    row->SetCaption(LetterCaption(letter));
    changed_ = true;
    UpdateOk();
    return true;
}

void TFormRegistDrive::PanelLetterClick(char letter)
{
    const char root[] = {letter, ':', 0};
    if (!PickLetter(letter))
        ErrorBox(LangTextF(902, root));
}

void TFormRegistDrive::ListViewLettersClick(vcl::TObject*)
{
    vcl::TListItem* item = ListViewLetters->Selected();
    if (!item || !ListViewDrives->Selected())
        return;
    // FillLetters writes captions such as "E:", so the first character is the letter.
    if (!PickLetter(item->Caption()[0])) {
        ErrorBox(LangText(954));
        return;
    }
    ListViewDrives->SetFocus();
}

// OK starts disabled, and the early return leaves it so at the first row with no letter or with
// one already seen. Only a full pass enables it.
void TFormRegistDrive::UpdateOk()
{
    ButtonOk->SetEnabled(false);
    std::string seen;
    for (int i = 0; i < ListViewDrives->Items().Count(); ++i) {
        const std::string caption = ListViewDrives->Items()[i]->Caption();
        const char letter = caption.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(caption[1]))) : 0;
        if (!std::isalpha(static_cast<unsigned char>(letter)) || seen.find(letter) != std::string::npos)
            return;
        seen += letter;
    }
    ButtonOk->SetEnabled(true);
}

void TFormRegistDrive::ButtonOkClick(vcl::TObject*)
{
    // Applying first clears changed_, so the close query that Close triggers does not ask about
    // edits already written.
    ApplyLetters();
    Close();
}

void TFormRegistDrive::ApplyLetters()
{
    if (changed_) {
        // Both counts limit the loop, so a drive list that has become shorter is not read past its
        // end.
        for (int i = 0; DriveKeeper && i < ListViewDrives->Items().Count() && i < DriveKeeper->Count(); ++i) {
            const std::string caption = ListViewDrives->Items()[i]->Caption();
            if (caption.size() > 1 && std::isalpha(static_cast<unsigned char>(caption[1])))
                DriveKeeper->GetDrive(i)->SetDriveLetter(std::toupper(static_cast<unsigned char>(caption[1])));
        }
        changed_ = false;
    }
    // Set even when nothing was changed: OK on an untouched list still counts as accepted.
    result_ = 1;
}

void TFormRegistDrive::ButtonCancelClick(vcl::TObject*)
{
    // Dropping the flag makes the close query pass without a question; the drives still have their
    // old letters.
    changed_ = false;
    Close();
}

void TFormRegistDrive::FormCloseQuery(vcl::TObject*, bool& canClose)
{
    canClose = true;
    // The question comes only for a list that could be accepted. With a duplicate or missing
    // letter OK is disabled, and the form closes without writing the edits. The answer never holds
    // the form open.
    if (ButtonOk->Enabled() && changed_
        && MsgBox(vcl::MB_YESNO | vcl::MB_ICONQUESTION, LangText(1311)) == vcl::IDYES)
        ApplyLetters();
}

void TFormRegistDrive::ButtonHelpClick(vcl::TObject*)
{
    // One help window serves the form; later clicks bring back the same one, restored first if it
    // is minimised.
    if (help_) {
        if (help_->WindowState() == vcl::wsMinimized)
            help_->SetWindowState(vcl::wsNormal);
        help_->Show();
        return;
    }
    help_ = new TFormHelp(this);
    help_->SetCaption(LangText(498));
    help_->SetText(LangText(499));
}
