/*
 * Shows the CD-TEXT of a whole disc as an English and a Japanese block, each with the album's
 * texts and a list of tracks, either for editing or as a read-only view of a disc in a drive. Fill
 * copies Text into the controls and Take builds a CDTEXT from them, so a handler that changes
 * tracks or saves calls Take first, or typed texts would be lost. The two Execute methods work on
 * Text and write to the caller's data only after OK. While viewing_ is set, the check box handler
 * does nothing and OK closes without checks.
 */
#include "ostrel/formcdtextlist.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/viewsettings.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/aitem.h"
#include "ostrel/formcdtextinput.h"
#include "ostrel/formmain.h"
#include "rvl/rvsys.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <sstream>

namespace {

constexpr const char* kFolderSetting = "CdTextDirectory";

// Pairs a result of Validate with the number of its message; several results share one.
// Button4Click falls back to text 134 for a result not listed here.
struct Validation { std::uint32_t result; int text; };
constexpr Validation kValidations[] = {
    {CDTEXT_TOO_LONG, 1438},      {CDTEXT_STRING_TOO_LONG, 1439}, {CDTEXT_TRACK_COUNT, 1436},
    {CDTEXT_NO_ALBUM_TITLE, 1436}, {CDTEXT_NO_TITLE, 1436},        {CDTEXT_NO_ALBUM_PERFORMER, 1437},
    {CDTEXT_NO_PERFORMER, 1437},
};

// Adds items until index exists, so Take can write row n without sizing the list first; the second
// call for the same row adds nothing.
CDTEXTITEM& Entry(RVList<CDTEXTITEM>& list, int index)
{
    while (list.Count() <= index)
        list.Add();
    return *list.Item(index);
}

// A CD-TEXT file chosen in the folder of the last one, which the choice becomes.
template <class Dialog>
bool RunFileDialog(Dialog& dialog, int title, int filter)
{
    dialog.Title = LangText(title);
    dialog.Filter = LangText(filter);
    dialog.DefaultExt = "TXT";
    char folder[kSettingsPathSize] = {};
    ReadSettingString(kFolderSetting, folder, sizeof folder, "");
    dialog.InitialDir = folder;
    if (!dialog.Execute())
        return false;
    // Stored after a choice only, so a cancelled dialog leaves the remembered folder as it was.
    WriteSettingString(kFolderSetting, DirectoryPart(dialog.FileName.c_str()));
    return true;
}

void SetColumns(TListView* list)
{
    list->Columns().Clear();
    // One text holds all the headings, parted by semicolons: "No;Title;Performer" would make three
    // columns. Fill writes three values a row, the caption and two subitems, in that order.
    std::istringstream parts(LangText(1412));
    for (std::string part; std::getline(parts, part, ';');)
        list->Columns().Add()->SetCaption(part);
}

} // namespace

TFormCdTextList::TFormCdTextList(QWidget* owner) : TForm(owner), japanese_(RVIsJapaneseSystem())
{
    setObjectName("FormCdTextList");
    SetBorderStyle(bsDialog);
    auto* column = new QVBoxLayout(ClientArea());
    // Builds one block and numbers its object names. A block has three labels, two edits, one
    // check box and one list, so the second starts at Label4 and Edit3 but has CheckBox2 and
    // ListView2.
    const auto block = [this, column](int first, TCheckBox*& box, TLabel*& heading, TLabel*& titleLabel,
                                      TEdit*& title, TLabel*& performerLabel, TEdit*& performer, TListView*& list,
                                      int editFirst, int listNumber) {
        auto* grid = new QGridLayout;
        box = new TCheckBox(this, "CheckBox" + std::to_string(listNumber));
        heading = new TLabel(this, "Label" + std::to_string(first));
        titleLabel = new TLabel(this, "Label" + std::to_string(first + 1));
        title = new TEdit(this, "Edit" + std::to_string(editFirst));
        performerLabel = new TLabel(this, "Label" + std::to_string(first + 2));
        performer = new TEdit(this, "Edit" + std::to_string(editFirst + 1));
        list = new TListView(this, "ListView" + std::to_string(listNumber));
        list->SetViewStyle(vsReport);
        SetColumns(list);
        grid->addWidget(box, 0, 0);
        grid->addWidget(heading, 0, 1);
        grid->addWidget(titleLabel, 1, 0);
        grid->addWidget(title, 1, 1);
        grid->addWidget(performerLabel, 2, 0);
        grid->addWidget(performer, 2, 1);
        grid->addWidget(list, 3, 0, 1, 2);
        column->addLayout(grid);
        box->OnClick = Bind(this, &TFormCdTextList::CheckBoxClick);
    };
    block(1, CheckBox1, Label1, Label2, Edit1, Label3, Edit2, ListView1, 1, 1);
    block(4, CheckBox2, Label4, Label5, Edit3, Label6, Edit4, ListView2, 3, 2);
    auto* buttons = new QHBoxLayout;
    Button1 = new TButton(this, "Button1");
    Button2 = new TButton(this, "Button2");
    Button3 = new TButton(this, "Button3");
    Button4 = new TButton(this, "Button4");
    Button4->SetDefault(true);
    Button5 = new TButton(this, "Button5");
    Button5->SetCancel(true);
    for (TButton* button : {Button1, Button2, Button3})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    column->addLayout(buttons);
    Button2->OnClick = Bind(this, &TFormCdTextList::Button2Click);
    Button3->OnClick = Bind(this, &TFormCdTextList::Button3Click);
    Button4->OnClick = Bind(this, &TFormCdTextList::Button4Click);
    Button5->OnClick = Bind(this, &TFormCdTextList::Button5Click);
    PopupMenu1 = new TPopupMenu(this, "PopupMenu1");
    MenuInput = new TMenuItem(this, "MenuInput");
    MenuInsert = new TMenuItem(this, "MenuInsert");
    MenuDelete = new TMenuItem(this, "MenuDelete");
    for (TMenuItem* item : {MenuInput, MenuInsert, MenuDelete})
        PopupMenu1->Items()->Add(item);
    MenuInput->OnClick = Bind(this, &TFormCdTextList::MenuInputClick);
    MenuInsert->OnClick = Bind(this, &TFormCdTextList::MenuInsertClick);
    MenuDelete->OnClick = Bind(this, &TFormCdTextList::MenuDeleteClick);
    PopupMenu1->OnPopup = Bind(this, &TFormCdTextList::PopupMenu1Popup);

    if (FormMain) {
        setFont(FormMain->font());
        SetCaption(FormMain->Caption());
    }
    RestoreFormPlacement(this);
    MenuInput->SetCaption(LangText(1423));
    MenuInsert->SetCaption(LangText(1424));
    MenuDelete->SetCaption(LangText(1426));
    Button1->SetCaption(LangText(1413));
    Button2->SetCaption(LangText(1414));
    Button3->SetCaption(LangText(1415));
    Button4->SetCaption(LangText(40));
    Button5->SetCaption(LangText(41));
    Button1->SetEnabled(false);
    // The destructor saves the layouts under these same two names, so they must be changed
    // together.
    RestoreListViewLayout(nullptr, "CdTextListEng", ListView1, false);
    RestoreListViewLayout(nullptr, "CdTextListJpn", ListView2, false);
    Edit1->SetText(LangText(152));
    Edit2->SetText(LangText(152));
    // On a system that is not Japanese the second block stays visible but disabled, with a notice
    // in its edits. Fill and Take leave it out there by testing japanese_.
    if (!japanese_) {
        for (TEdit* edit : {Edit3, Edit4}) {
            edit->SetText(LangText(152));
            edit->SetEnabled(false);
        }
        for (TControl* control : std::initializer_list<TControl*>{ListView2, CheckBox2, Label4, Label5, Label6})
            control->SetEnabled(false);
    }
    MenuInsert->SetVisible(CustomMode);
    MenuDelete->SetVisible(CustomMode);
}

TFormCdTextList::~TFormCdTextList()
{
    input_.reset();
    SaveListViewLayout(nullptr, "CdTextListEng", ListView1);
    SaveListViewLayout(nullptr, "CdTextListJpn", ListView2);
    SaveFormPlacement(this);
}

// Has to run before Fill and before the dialog is shown, as it sets viewing_ and the captions for
// the chosen mode. Editing gets the check boxes and the context menu; viewing gets read-only edits
// and keeps just two of the buttons, Button4 and Button5.
void TFormCdTextList::SetEditing(bool editing)
{
    viewing_ = !editing;
    if (editing) {
        SetCaption(LangText(1405));
        Label1->Hide();
        Label4->Hide();
        Label2->SetCaption(LangText(1408));
        Label3->SetCaption(LangText(1409));
        Label5->SetCaption(LangText(1410));
        Label6->SetCaption(LangText(1411));
        CheckBox1->SetCaption(LangText(1406));
        CheckBox2->SetCaption(LangText(1407));
        for (TListView* list : {ListView1, ListView2}) {
            // Qt sends customContextMenuRequested under this policy only, so the connection below
            // depends on it.
            list->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
                const QPoint screen = list->mapToGlobal(at);
                PopupMenu1->Popup(screen.x(), screen.y());
            });
        }
        Button1->Hide();
        return;
    }
    SetCaption(LangText(1441));
    // The numbers follow the order of the labels and are not ascending: 1443 is fourth and belongs
    // to Label4.
    const int texts[] = {1442, 1445, 1446, 1443, 1447, 1448};
    const TLabel* labels[] = {Label1, Label2, Label3, Label4, Label5, Label6};
    for (int i = 0; i < 6; ++i)
        const_cast<TLabel*>(labels[i])->SetCaption(LangText(texts[i]));
    CheckBox1->Hide();
    CheckBox2->Hide();
    for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4})
        edit->SetReadOnly(true);
    for (TButton* button : {Button1, Button2, Button3})
        button->Hide();
}

// Rebuilds both blocks from Text. Rows, selections and texts not yet taken are lost, so callers
// that need them read them before.
void TFormCdTextList::Fill()
{
    // Filling sets the boxes; their clicks must not take the half-filled dialog.
    const bool wasViewing = viewing_;
    viewing_ = true;
    CheckBox1->SetChecked(Text.EnglishPresent != 0);
    CheckBox2->SetChecked(Text.JapanesePresent != 0 && japanese_);
    viewing_ = wasViewing;
    const int tracks = Text.TrackCount();
    struct Block { TCheckBox* box; TEdit* title; TEdit* performer; TListView* list; const RVStr* album[2];
                   RVList<CDTEXTITEM>* entries; };
    const Block blocks[] = {
        {CheckBox1, Edit1, Edit2, ListView1, {&Text.AlbumTitleE, &Text.AlbumPerformerE}, &Text.TracksE},
        {CheckBox2, Edit3, Edit4, ListView2, {&Text.AlbumTitleJ, &Text.AlbumPerformerJ}, &Text.TracksJ},
    };
    for (const Block& b : blocks) {
        b.list->Items().Clear();
        if (!b.box->Checked()) {
            // A disabled edit is one of the Japanese block on another system; it keeps its notice
            // and is not emptied.
            if (b.title->isEnabled()) {
                b.title->SetText("");
                b.performer->SetText("");
            }
            continue;
        }
        b.title->SetText(b.album[0]->Str());
        b.performer->SetText(b.album[1]->Str());
        for (int n = 0; n < tracks; ++n) {
            TListItem* row = b.list->Items().Add();
            row->SetCaption(FormatStr("%02d", n + 1));
            // The row count is common to both languages, so one of them may lack an entry. A null
            // entry still gives a numbered row with empty texts, which keeps the two lists equally
            // long.
            const CDTEXTITEM* entry = b.entries->Item(n);
            row->SubItems().Add(entry ? entry->Title.Str() : "");
            row->SubItems().Add(entry ? entry->Performer.Str() : "");
        }
    }
}

// The reverse of Fill: the controls are the source, and nothing of the former content of text is
// kept. A block that is switched off comes out empty, tracks included, which CheckBoxClick has to
// make up for. As it reads controls alone, it can be given Text itself.
void TFormCdTextList::Take(CDTEXT& text)
{
    text.Clear();
    if (CheckBox1->Checked()) {
        text.AlbumTitleE.Assign(Edit1->Text());
        text.AlbumPerformerE.Assign(Edit2->Text());
        for (int n = 0; n < ListView1->Items().Count(); ++n) {
            TListItem* row = ListView1->Items().Item(n);
            // Subitem 0 is the title and 1 the performer, the order in which Fill adds them.
            Entry(text.TracksE, n).Title.Assign(row->SubItems()[0]);
            Entry(text.TracksE, n).Performer.Assign(row->SubItems()[1]);
        }
    }
    if (japanese_ && CheckBox2->Checked()) {
        text.AlbumTitleJ.Assign(Edit3->Text());
        text.AlbumPerformerJ.Assign(Edit4->Text());
        for (int n = 0; n < ListView2->Items().Count(); ++n) {
            TListItem* row = ListView2->Items().Item(n);
            Entry(text.TracksJ, n).Title.Assign(row->SubItems()[0]);
            Entry(text.TracksJ, n).Performer.Assign(row->SubItems()[1]);
        }
    }
    text.Normalize();
    // Written after Normalize so that the check boxes have the last word: a block that is checked
    // but holds only empty strings still counts as present.
    text.EnglishPresent = CheckBox1->Checked() ? 1 : 0;
    text.JapanesePresent = japanese_ && CheckBox2->Checked() ? 1 : 0;
}

bool TFormCdTextList::ExecuteForCdText(CDTEXT& cdtext)
{
    SetEditing(true);
    Text.Assign(cdtext);
    Text.TrimTexts();
    Fill();
    // Copied after TrimTexts, so that trimming alone does not pass for a change. When the texts
    // taken after OK do not differ from this copy, cdtext is not written at all, yet the method
    // still returns true.
    CDTEXT remembered(Text);
    if (ShowModalStacked(this) != mrOk)
        return false;
    Take(Text);
    if (Text.Differs(remembered))
        Take(cdtext);
    return true;
}

bool TFormCdTextList::ExecuteForAudioItems(AITEMS& items)
{
    SetEditing(true);
    Text.FromAudioItems(items);
    Text.TrimTexts();
    Fill();
    if (ShowModalStacked(this) != mrOk)
        return false;
    Take(Text);
    // Writes back after each OK, without the comparison that ExecuteForCdText makes.
    Text.ToAudioItems(items);
    return true;
}

bool TFormCdTextList::ShowFromDrive(DiscDrive* drive)
{
    SetEditing(false);
    // The order matters: a null drive stops the test before anything is read, and IsEmpty looks at
    // what has just been read. After this point the method returns true whichever button closes
    // the view.
    if (!drive || !Text.ReadFromDrive(drive) || Text.IsEmpty()) {
        ErrorBox(LangText(1440));
        return false;
    }
    Text.TrimTexts();
    Fill();
    ShowModalStacked(this);
    return true;
}

void TFormCdTextList::Button4Click(TObject*)
{
    if (viewing_) {
        SetModalResult(mrOk);
        return;
    }
    // Text is rebuilt from the controls and shown again before the checks, so the user sees the
    // texts in the form that is tested. Either failure below gives a message and leaves the dialog
    // open.
    Take(Text);
    Fill();
    if (!Text.Encodable()) {
        ErrorBox(LangText(1449));
        return;
    }
    const std::uint32_t result = Text.Validate(0);
    if (result == CDTEXT_OK) {
        SetModalResult(mrOk);
        return;
    }
    int text = 134;
    for (const Validation& v : kValidations)
        if (v.result == result)
            text = v.text;
    ErrorBox(LangText(text));
}

void TFormCdTextList::Button5Click(TObject*)
{
    SetModalResult(mrCancel);
}

void TFormCdTextList::CheckBoxClick(TObject* sender)
{
    if (viewing_)
        return;
    // The rows stay: a block switched on gets empty strings to fill, not no tracks.
    const int tracks = Text.TrackCount();
    // Before the dialog is on screen its controls hold no input of the user's, so Text is not
    // rebuilt from them.
    if (isVisible())
        Take(Text);
    if (Text.TrackCount() < tracks)
        Text.SetTrackCount(tracks);
    // Fill sets the boxes from these flags, so a flag left at its old value would undo the click.
    if (sender == CheckBox1)
        Text.EnglishPresent = CheckBox1->Checked() ? 1 : 0;
    else
        Text.JapanesePresent = CheckBox2->Checked() ? 1 : 0;
    Fill();
}

void TFormCdTextList::Button3Click(TObject*)
{
    TOpenDialog dialog;
    if (!RunFileDialog(dialog, 1431, 1432))
        return;
    // The file replaces Text, so the controls are not taken first. When loading fails they stay as
    // they are.
    if (Text.LoadFromFile(dialog.FileName.c_str()))
        Fill();
}

void TFormCdTextList::Button2Click(TObject*)
{
    TSaveDialog dialog;
    if (!RunFileDialog(dialog, 1433, 1434))
        return;
    // The file gets what stands in the dialog now, without waiting for OK and without the checks
    // that OK makes.
    Take(Text);
    Text.SaveToFile(dialog.FileName.c_str());
}

// Gives the 0-based row, or -1 without a selection. The English list is asked first, so with a row
// selected in both lists the English one counts.
int TFormCdTextList::SelectedRow() const
{
    if (const TListItem* row = ListView1->Selected())
        return row->Index();
    if (const TListItem* row = ListView2->Selected())
        return row->Index();
    return -1;
}

// Set anew each time the menu opens. Inserting stays possible without a selected row, because
// MenuInsertClick then appends, and the caption changes to match.
void TFormCdTextList::PopupMenu1Popup(TObject*)
{
    const bool selected = SelectedRow() >= 0;
    MenuInput->SetEnabled(selected);
    MenuDelete->SetEnabled(selected);
    MenuInsert->SetCaption(LangText(selected ? 1424 : 1425));
    MenuInsert->SetVisible(CustomMode);
    MenuDelete->SetVisible(CustomMode);
}

void TFormCdTextList::MenuInputClick(TObject*)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The track dialog edits a copy of Text, so texts typed here must be in it first, or the Fill
    // after OK would overwrite them.
    Take(Text);
    // Made on first use and kept, so its check box for the performers holds from one call to the
    // next. Without an owner widget, its lifetime is up to input_ alone.
    if (!input_)
        input_ = std::make_unique<TFormCdTextInput>(nullptr);
    if (input_->ExecuteForCdText(Text, row))
        Fill();
}

void TFormCdTextList::MenuInsertClick(TObject*)
{
    const int row = SelectedRow();
    Take(Text);
    // The insertion is made in each checked block, whichever list was clicked, so that a row
    // number goes on meaning the same track in both languages. Without a selection, or with a row
    // past a list's end, the new entry goes to the end.
    for (auto [box, list] : {std::pair{CheckBox1, &Text.TracksE}, std::pair{CheckBox2, &Text.TracksJ}})
        if (box->Checked()) {
            if (row >= 0 && row < list->Count())
                list->InsertCopy(row, CDTEXTITEM());
            else
                list->Add();
        }
    Fill();
}

void TFormCdTextList::MenuDeleteClick(TObject*)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    Take(Text);
    // Deletes the same index from each checked block to keep the languages in step. Fill then
    // numbers the rows afresh: deleting 03 of five leaves 01 to 04.
    for (auto [box, list] : {std::pair{CheckBox1, &Text.TracksE}, std::pair{CheckBox2, &Text.TracksJ}})
        if (box->Checked())
            list->Delete(row);
    Fill();
}
