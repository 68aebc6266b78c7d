/*
 * Lets the user edit a list of files and folders, with a box of extensions and two check boxes
 * that appear only in custom mode. Paths enter through the popup menu and AddPath, which keeps
 * them under BasePath and free of duplicates, and SortList puts them in order and fits the column.
 * Execute sets the base path, sorts what the list already holds and runs the dialog; the outcome
 * stays in the controls.
 */
#include "ostrel/formexcept.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "rvl/gui/rvwin.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <strings.h>

// Builds the controls, wires the handlers, then sets the texts and hides what custom mode alone
// offers. Outside custom mode, files can still be added and entries removed, but folders cannot be
// added from the menu.
TFormExcept::TFormExcept(QWidget* owner) : TForm(owner)
{
    setObjectName("FormExcept");
    SetBorderStyle(bsSingle);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    LabelComment = new TLabel(this, "LabelComment");
    LabelComment->SetWordWrap(true);
    LabelItems = new TLabel(this, "LabelItems");
    ListViewItems = new TListView(this, "ListViewItems");
    ListViewItems->SetViewStyle(vsReport);
    ListViewItems->SetShowColumnHeaders(false);
    ListViewItems->SetMultiSelect(true);
    // Report view shows items in columns, so one is needed even with the headers hidden; SortList
    // sets its width.
    ListViewItems->Columns().Add();
    ListViewItems->OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        ListViewItemsKeyDown(sender, key, shift);
    };
    LabelExtensions = new TLabel(this, "LabelExtensions");
    MemoExtensions = new TMemo(this, "MemoExtensions");
    CheckBoxExceptHidden = new TCheckBox(this, "CheckBoxExceptHidden");
    CheckBoxDefault = new TCheckBox(this, "CheckBoxDefault");
    for (QWidget* w : std::initializer_list<QWidget*>{LabelComment, LabelItems, ListViewItems, LabelExtensions,
                                                      MemoExtensions, CheckBoxExceptHidden, CheckBoxDefault})
        column->addWidget(w);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormExcept::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->OnClick = Bind(this, &TFormExcept::ButtonCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    PopupMenu = new TPopupMenu(this, "PopupMenu");
    pmAppendDirectory = new TMenuItem(this, "pmAppendDirectory");
    pmAppendFile = new TMenuItem(this, "pmAppendFile");
    pmDelete = new TMenuItem(this, "pmDelete");
    for (TMenuItem* item : {pmAppendDirectory, pmAppendFile, pmDelete})
        PopupMenu->Items()->Add(item);
    pmAppendDirectory->OnClick = Bind(this, &TFormExcept::pmAppendDirectoryClick);
    pmAppendFile->OnClick = Bind(this, &TFormExcept::pmAppendFileClick);
    pmDelete->OnClick = Bind(this, &TFormExcept::pmDeleteClick);
    PopupMenu->OnPopup = Bind(this, &TFormExcept::PopupMenuPopup);
    // Qt emits customContextMenuRequested only under this policy. The point arrives in the list's
    // own coordinates, while the popup wants screen coordinates.
    ListViewItems->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ListViewItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QPoint screen = ListViewItems->mapToGlobal(at);
        PopupMenu->Popup(screen.x(), screen.y());
    });

    if (FormMain)
        setFont(FormMain->font());
    SetCaption(LangText(541));
    // Without custom mode the extensions box is not shown, so the text does not name it.
    LabelComment->SetCaption(LangText(CustomMode ? 543 : 2073));
    LabelItems->SetCaption(LangText(544));
    LabelExtensions->SetCaption(LangText(545));
    CheckBoxExceptHidden->SetCaption(LangText(546));
    CheckBoxDefault->SetCaption(LangText(547));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    pmAppendFile->SetCaption(LangText(549));
    pmAppendDirectory->SetCaption(LangText(550));
    pmDelete->SetCaption(LangText(551));
    ListViewItems->Items().Clear();
    MemoExtensions->SetText("");
    for (TControl* c : std::initializer_list<TControl*>{LabelExtensions, MemoExtensions, CheckBoxExceptHidden,
                                                        CheckBoxDefault})
        c->SetVisible(CustomMode);
    pmAppendDirectory->SetVisible(CustomMode);
    if (!CustomMode)
        ListViewItems->setFixedHeight(201);
    // The comment wraps at the dialog's width; the fixed border lets no user make room.
    GrowToContents();
}

TFormExcept::~TFormExcept() = default;

// A null base path becomes an empty one, and AddPath then accepts paths from anywhere. Returns
// true only when the user confirms with OK.
bool TFormExcept::Execute(const char* basePath)
{
    BasePath = basePath ? basePath : "";
    SortList();
    return ShowModalStacked(this) == mrOk;
}

void TFormExcept::ButtonOkClick(TObject*) { SetModalResult(mrOk); }

void TFormExcept::ButtonCancelClick(TObject*) { SetModalResult(mrCancel); }

// Adds a path at the end of the list and leaves sorting to the caller, so that many can be added
// before one sort. A path outside BasePath is refused silently, a duplicate with a message; both
// give false. Case is ignored in both tests: with the base /data/, /DATA/x is accepted, but not if
// /data/X is already listed.
bool TFormExcept::AddPath(const std::string& path)
{
    if (!BasePath.empty() && strncasecmp(path.c_str(), BasePath.c_str(), BasePath.size()) != 0)
        return false;
    for (int i = 0; i < ListViewItems->Items().Count(); ++i)
        if (strcasecmp(ListViewItems->Items().Item(i)->Caption().c_str(), path.c_str()) == 0) {
            ErrorBoxF(LangText(557), path.c_str());
            return false;
        }
    ListViewItems->Items().Add()->SetCaption(path);
    return true;
}

// A bubble sort that runs until a pass makes no swap. Only captions change places, so anything
// else an item carries, such as its selection, stays with the row. The comparison is by bytes,
// which puts B before a, and equal texts are never swapped, so the loop ends.
void TFormExcept::SortList()
{
    TListItems& items = ListViewItems->Items();
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < items.Count(); ++i) {
            const std::string a = items.Item(i)->Caption(), b = items.Item(i + 1)->Caption();
            if (a.compare(b) > 0) {
                items.Item(i)->SetCaption(b);
                items.Item(i + 1)->SetCaption(a);
                swapped = true;
            }
        }
    }
    // The column is at least the list's width less 64, and grows to the longest path plus 8 pixels
    // so that no text is cut off.
    int width = ListViewItems->width() - 64;
    const QFontMetrics metrics(ListViewItems->font());
    for (int i = 0; i < items.Count(); ++i)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(items.Item(i)->Caption())) + 8);
    if (ListViewItems->Columns().Count() > 0)
        ListViewItems->Columns().Item(0)->SetWidth(width);
}

// Starts the choosers near the selected entry: in that folder itself if it exists, otherwise in
// the directory part of the path, as for a file. Without a selection it is the base path.
std::string TFormExcept::StartFolder() const
{
    if (TListItem* selected = ListViewItems->Selected()) {
        const std::string path = selected->Caption();
        return IsExistingFolder(path.c_str()) ? path : DirectoryPart(path.c_str());
    }
    return BasePath;
}

void TFormExcept::pmAppendDirectoryClick(TObject*)
{
    RVBrowseFolder browse;
    browse.Caption = LangText(552);
    browse.Title = LangText(553);
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_EDITBOX | RVBrowseFolder::BIF_VALIDATE;
    // Applies to a folder name typed into the edit box, so that a name which does not exist is not
    // accepted.
    browse.TypedNameCheck = [](const char* path) { return IsExistingFolder(path); };
    browse.Folder = StartFolder().c_str();
    if (browse.Execute(this) && AddPath(browse.Folder.CStr()))
        SortList();
}

// Each chosen file is tested on its own, so one refused by AddPath does not stop the others. The
// list is sorted once, after the last.
void TFormExcept::pmAppendFileClick(TObject*)
{
    for (const std::string& file : ChooseFiles(552, 554, StartFolder()))
        AddPath(file);
    SortList();
}

// Title and filter are text numbers, not texts. Returns an empty list on cancel, so callers can
// loop over the result without a test; if the dialog fills in no file list, its single FileName is
// returned instead.
std::vector<std::string> ChooseFiles(int title, int filter, const std::string& folder)
{
    TOpenDialog dialog;
    dialog.Title = LangText(title);
    dialog.Filter = LangText(filter);
    dialog.Options |= ofAllowMultiSelect;
    dialog.InitialDir = folder;
    if (!dialog.Execute())
        return {};
    return dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
}

// Runs from the end because a deletion moves the later items up. With rows 1 and 2 selected,
// deleting 2 first leaves row 1 where it was; going forward, the old row 2 would slip into place 1
// and be skipped.
void TFormExcept::pmDeleteClick(TObject*)
{
    TListItems& items = ListViewItems->Items();
    for (int i = items.Count() - 1; i >= 0; --i)
        if (items.Item(i)->Selected())
            items.Delete(i);
}

void TFormExcept::PopupMenuPopup(TObject*)
{
    pmAppendDirectory->SetEnabled(true);
    pmAppendFile->SetEnabled(true);
    // Checked each time the menu opens, as the selection may have changed since.
    pmDelete->SetEnabled(ListViewItems->SelCount() > 0);
}

// Delete removes the selected rows just as the menu entry does, and Ctrl+A selects all of them.
// Setting key to 0 marks the key as handled, so the list does not act on it again; other keys pass
// through unchanged.
void TFormExcept::ListViewItemsKeyDown(TObject*, Word& key, TShiftState shift)
{
    if (key == VK_DELETE) {
        pmDeleteClick(nullptr);
        key = 0;
    } else if (key == 'A' && (shift & ssCtrl)) {
        for (int i = 0; i < ListViewItems->Items().Count(); ++i)
            ListViewItems->Items().Item(i)->SetSelected(true);
        key = 0;
    }
}
