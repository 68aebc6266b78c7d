/*
 * Shows the icons of one file in a list and extracts the picked one again as the result. The path
 * in EditFile is the source for both steps: LoadIcons reads it to fill the list, and Execute reads
 * it once more after the dialog to fetch the icon at the selected position. The file can come from
 * the caller, from the remembered library or from the browse button. IconFileBytes stands apart
 * and turns an icon into file contents.
 */
#include "forms/selecticon_form.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/settings.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPixmap>

namespace {

constexpr int kIconSide = 32;
// A library of fewer icons is not worth remembering.
constexpr int kLibraryIcons = 3;

} // namespace

TFormSelectIcon::TFormSelectIcon(QWidget* owner) : TForm(owner)
{
    SetName("FormSelectIcon");
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(1016));
    LabelFile = new vcl::TLabel(this, "LabelFile");
    LabelFile->SetCaption(LangText(1017));
    EditFile = new vcl::TEdit(this, "EditFile");
    vcl::SetPathBox(EditFile);
    ButtonBrowse = new vcl::TButton(this, "ButtonBrowse", LangText(59));
    LabelIcon = new vcl::TLabel(this, "LabelIcon");
    LabelIcon->SetCaption(LangText(1018));
    ListViewIcons = new vcl::TListView(this, "ListViewIcons");
    ListViewIcons->SetViewStyle(vcl::vsIcon);
    ListViewIcons->SetReadOnly(true);
    images_ = new vcl::TImageList(this, kIconSide, kIconSide);
    ListViewIcons->SetLargeImages(images_);
    ButtonOk = new vcl::TButton(this, "ButtonOk", LangText(40));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetModalResult(vcl::mrCancel);
    ButtonCancel->SetCancel(true);
    SetClientSize(312, 268);
    LabelFile->SetBounds(8, 10, 296, 16);
    EditFile->SetBounds(8, 28, 212, 21);
    ButtonBrowse->SetBounds(228, 27, 76, 23);
    LabelIcon->SetBounds(8, 58, 296, 16);
    ListViewIcons->SetBounds(8, 76, 296, 154);
    ButtonOk->SetBounds(148, 238, 76, 23);
    ButtonCancel->SetBounds(228, 238, 76, 23);
    ButtonBrowse->OnClick = [this](vcl::TObject* s) { ButtonBrowseClick(s); };
    // Click and selection events share one handler that reads the current selection afresh, so it
    // does not matter which arrives first or whether both do.
    ListViewIcons->OnClick = [this](vcl::TObject* s) { ListViewIconsSelect(s); };
    ListViewIcons->OnSelectItem = [this](vcl::TObject* s, vcl::TListItem*, bool) { ListViewIconsSelect(s); };
    ListViewIcons->OnDblClick = [this](vcl::TObject*) {
        // A double click on empty space has no selected item and must not close the dialog.
        if (ListViewIcons->Selected())
            SetModalResult(vcl::mrOk);
    };
    OnDestroy = [this](vcl::TObject*) { SaveFormPlacement(this); };
    // Comes after the size and position set above, so that a stored placement is applied last.
    RestoreFormPlacement(this);
    DoCreate();
}

TFormSelectIcon::~TFormSelectIcon() { DoDestroy(); }

std::unique_ptr<QIcon> TFormSelectIcon::Execute(const std::string& file)
{
    EditFile->SetText(file);
    // Falls back to the remembered library when no file is given or the given one yields no icons.
    // The edit then shows the library's path, so the final extraction reads from the right file.
    if (file.empty() || LoadIcons() == 0) {
        RVStr library;
        ReadSettingString("IconListFile", library);
        EditFile->SetText(library.CStr());
        LoadIcons();
    }
    ButtonOk->SetEnabled(false);
    const bool ok = ShowModalStacked(this) == vcl::mrOk;
    const std::string chosen = EditFile->Text();
    // Done before the result is checked, so a library is remembered even after Cancel. It takes an
    // Execute without a file, a path on a fixed drive and at least 4 icons, since exactly 3 does
    // not pass the comparison.
    if (file.empty() && RVIsFixedDrivePath(chosen.c_str()) && ListViewIcons->Items().Count() > kLibraryIcons)
        WriteSettingString("IconListFile", chosen);
    vcl::TListItem* selected = ListViewIcons->Selected();
    if (!ok || !selected)
        return nullptr;
    // The list position equals the icon's index in the file, because LoadIcons adds the icons in
    // order from 0 without gaps. Sorting or filtering the list would break this.
    return RVExtractProgramIcon(chosen.c_str(), selected->Index());
}

int TFormSelectIcon::LoadIcons()
{
    vcl::TListItems& items = ListViewIcons->Items();
    items.BeginUpdate();
    items.Clear();
    images_->Clear();
    const std::string file = EditFile->Text();
    // The number of icons is not asked for beforehand; the first index that gives no icon ends the
    // loop. A file with 5 icons is read at 0 to 5, and the last call returns null. An empty path
    // skips the loop and leaves an empty list.
    for (int index = 0; !file.empty(); ++index) {
        std::unique_ptr<QIcon> icon = RVExtractProgramIcon(file.c_str(), index);
        if (!icon)
            break;
        vcl::TListItem* item = items.Add();
        item->SetImageIndex(images_->Add(*icon));
    }
    items.EndUpdate();
    // Clearing the items has dropped the selection, so OK waits for a new one.
    ButtonOk->SetEnabled(false);
    return items.Count();
}

void TFormSelectIcon::ButtonBrowseClick(vcl::TObject*)
{
    vcl::TOpenDialog open;
    open.Title = LangText(1019);
    open.Filter = LangText(1020);
    open.FileName = EditFile->Text();
    open.Options |= vcl::ofFileMustExist;
    if (!open.Execute())
        return;
    EditFile->SetText(open.FileName);
    LoadIcons();
}

void TFormSelectIcon::ListViewIconsSelect(vcl::TObject*) { ButtonOk->SetEnabled(ListViewIcons->Selected() != nullptr); }

std::vector<std::uint8_t> IconFileBytes(const QIcon& icon)
{
    if (icon.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Writing this format depends on Qt's ICO plugin. Without it the write fails and the result is
    // empty, the same as for a null icon.
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(icon.pixmap(kIconSide, kIconSide).toImage()))
        return {};
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
