/*
 * Asks for the size, name and folder of a blank disc and hands the choice to the main form, which
 * makes the disc. RunMakeBlank publishes the dialog through FormMakeBlank and calls Execute, which
 * fills the fields from the main form's last choice and shows the dialog modally. The OK handler
 * checks name and folder and ends the dialog only when both pass. Execute then stores the choice
 * and offers it to the next new disc, so FormMain must exist throughout.
 */
#include "mirel/makeblank.h"

#include "forms/discplace.h"
#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "platform/vcl/application.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "virtual/format/disc_folder.h"
#include "virtual/quarns.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <cstdlib>

TFormMakeBlank* FormMakeBlank = nullptr;

namespace {

constexpr int kSizeText = 1151;
// Format text that takes the disc number; its first four characters also tell ButtonOkClick that a
// name was automatic.
constexpr int kAutomaticName = 1159;
// A disc of 600 MB (307200 blocks) or less is too small to be worth making.
constexpr std::int32_t kSmallestBlocks = 307200;
constexpr int kNameTries = 256;

// A folder or a file of that name: no disc folder can be made there.
bool Taken(const RVPath& path) { return RVIsDirectory(path.CStr()) || RVPathExists(path.CStr(), 0); }

} // namespace

// atof reads the leading number and ignores the unit: 600 and above counts as megabytes, less as
// gigabytes. "650 MB" gives 650.999 * 512, cut to 333311 blocks; "4.7 GB" gives 2299412. Text
// without a number gives 0, which Execute refuses.
std::int32_t TFormMakeBlank::BlocksOf(const std::string& item)
{
    const double v = std::atof(item.c_str());
    const double blocks = v >= 600 ? (v + 0.999) * 512 : v * 489236.7906066536;
    return static_cast<std::int32_t>(blocks);
}

TFormMakeBlank::TFormMakeBlank(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormMakeBlank");
    SetBorderStyle(vcl::bsDialog);
    SetFormStyle(vcl::fsStayOnTop);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    LabelComment = new vcl::TLabel(this, "LabelComment");
    LabelComment->SetWordWrap(true);
    LabelSize = new vcl::TLabel(this, "LabelSize");
    ComboBoxSize = new vcl::TComboBox(this, "ComboBoxSize");
    ComboBoxSize->SetStyle(vcl::csDropDownList);
    LabelName = new vcl::TLabel(this, "LabelName");
    EditName = new vcl::TEdit(this, "EditName");
    LabelPath = new vcl::TLabel(this, "LabelPath");
    EditPath = new vcl::TEdit(this, "EditPath");
    vcl::SetPathBox(EditPath);
    ButtonBrows = new vcl::TButton(this, "ButtonBrows");
    // Gets no modal result, unlike Cancel, because its handler must be able to keep the dialog
    // open.
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelComment, 0, 0, 1, 3);
    grid->addWidget(LabelSize, 1, 0);
    grid->addWidget(ComboBoxSize, 1, 1, 1, 2);
    grid->addWidget(LabelName, 2, 0);
    grid->addWidget(EditName, 2, 1, 1, 2);
    grid->addWidget(LabelPath, 3, 0);
    grid->addWidget(EditPath, 3, 1);
    grid->addWidget(ButtonBrows, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    setMinimumWidth(440);

    ButtonOk->OnClick = vcl::Bind(this, &TFormMakeBlank::ButtonOkClick);
    ButtonBrows->OnClick = vcl::Bind(this, &TFormMakeBlank::ButtonBrowsClick);

    SetCaption(LangText(1146));
    LabelComment->SetCaption(LangText(1147));
    LabelSize->SetCaption(LangText(1150));
    LabelPath->SetCaption(LangText(1148));
    LabelName->SetCaption(LangText(1149));
    // The first empty line of the text ends the size list.
    for (int i = 0; *LangTextLine(kSizeText, i); ++i) ComboBoxSize->Items().Add(LangTextLine(kSizeText, i));
    ComboBoxSize->SetItemIndex(ComboBoxSize->Items().Count() > 1 ? 1 : 0);
    ButtonBrows->SetCaption(LangText(59));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    DoCreate();
}

TFormMakeBlank::~TFormMakeBlank() { DoDestroy(); }

std::int32_t TFormMakeBlank::Execute()
{
    // A reference, so the assignment after OK changes the main form's own copy.
    TFormMain::BlankChoice& last = FormMain->LastBlank();
    // The path must be set before FreeAutomaticName runs, since that looks for free names in this
    // folder.
    EditPath->SetText(last.folder);
    EditName->SetText(last.name);
    if (!last.name.empty() && IsKnownName(last.name)) {
        std::string name;
        // Counts up from 2 until the rack does not know the name: with "Disc" and "Disc-2" known,
        // "Disc-3" is offered.
        for (int n = 2; name.empty() || IsKnownName(name); ++n) name = last.name + "-" + std::to_string(n);
        EditName->SetText(name);
    } else if (last.name.empty()) {
        EditName->SetText(FreeAutomaticName());
    }
    // The size chosen last time is offered again; the second item the first time.
    const int count = ComboBoxSize->Items().Count();
    // Takes the first size from the second item on that is not below the last capacity, or the
    // last item when all are smaller.
    for (int i = 1; i < count; ++i)
        if (BlocksOf(ComboBoxSize->Items()[i]) >= last.capacity || i == count - 1) {
            ComboBoxSize->SetItemIndex(i);
            break;
        }
    if (TheFormStack) TheFormStack->Push(this);
    const int result = ShowModal();
    if (TheFormStack) TheFormStack->Pop(this);
    // The index is tested before it is used, as nothing is selected in an empty list.
    if (result != vcl::mrOk || ComboBoxSize->ItemIndex() < 0) return 0;
    const std::int32_t blocks = BlocksOf(ComboBoxSize->Items()[ComboBoxSize->ItemIndex()]);
    if (blocks <= kSmallestBlocks) return 0;
    // Reached only with an accepted size, so Cancel leaves the earlier choice as it was.
    last = {EditPath->Text(), EditName->Text(), blocks};
    FormMain->OfferBlank(last);
    return blocks;
}

// Each refusal returns without a modal result, so the dialog stays open with the user's entries.
void TFormMakeBlank::ButtonOkClick(vcl::TObject*)
{
    const std::string name = EditName->Text();
    RVPath folder(EditPath->Text());
    folder.Append(name);
    if (IsKnownName(name) || IsHalverd(folder.CStr())) {
        ErrorBox(LangTextF(906, name.c_str()));
        // A refused automatic name is replaced by a free one; a name the user typed stays for
        // editing.
        if (name.compare(0, 4, std::string(LangText(kAutomaticName)).substr(0, 4)) == 0)
            EditName->SetText(FreeAutomaticName());
        return;
    }
    if (Taken(folder)) {
        ErrorBox(LangTextF(907, folder.CStr()));
        return;
    }
    if (!MayWriteOutsideDiscs(folder.CStr()))
        return;
    SetModalResult(vcl::mrOk);
}

void TFormMakeBlank::ButtonBrowsClick(vcl::TObject*) { BrowseFolderInto(this, EditPath, Caption()); }

// Moves the main form's counter past used numbers but not past the free one, so the same name is
// offered again until it is taken. After 256 used names the last one tried comes back, and
// ButtonOkClick refuses it.
std::string TFormMakeBlank::FreeAutomaticName()
{
    std::string name;
    for (int tries = 0; tries < kNameTries; ++tries) {
        const int number = FormMain->NextDiscNumber();
        name = LangTextF(kAutomaticName, number);
        RVPath folder(EditPath->Text());
        folder.Append(name);
        if (!Taken(folder) && !IsKnownName(name)) break;
        // The number wraps from 9999 to 0.
        FormMain->SetNextDiscNumber((number + 1) % 10000);
    }
    return name;
}

bool TFormMakeBlank::IsKnownName(const std::string& name) const
{
    // An empty name counts as unknown without a search of the rack.
    return !name.empty() && FormMain->Discs().FindByPath(name) != nullptr;
}

std::int32_t RunMakeBlank(vcl::TForm* owner)
{
    // The modal loop still serves other windows' calls, so a second request can arrive while the
    // dialog is open.
    if (FormMakeBlank) return 0;
    TFormMakeBlank form(owner);
    FormMakeBlank = &form;
    const std::int32_t blocks = form.Execute();
    // The pointer refers to a local object and must be cleared before that goes, because
    // ShowWindows raises whatever it points to.
    FormMakeBlank = nullptr;
    return blocks;
}
