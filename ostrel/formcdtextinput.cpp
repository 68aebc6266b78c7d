/*
 * Edits a copy of the CD-TEXT, held in Text, one track at a time. ShowTrack loads the edits from
 * Text, and TakeEdits checks them and writes them back; Next and OK both go through TakeEdits
 * before moving on or closing. The two Execute methods fill Text, show the dialog through Run and
 * copy Text back on OK alone, so Cancel leaves the caller's data as it was. The Japanese block
 * takes part only when japanese_ is set, which is decided at construction.
 */
#include "ostrel/formcdtextinput.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "disc/aitem.h"
#include "disc/cdtextcode.h"
#include "ostrel/formmain.h"
#include "rvl/rvstr.h"
#include "rvl/rvsys.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <vector>

namespace {

// The limit for one text. It is given to the edits and tested again in TakeEdits, because widening
// can lengthen a text that the edit accepted.
constexpr int kMaxBytes = 160;

// Adds items until index exists, so a track that has no CD-TEXT yet can be edited like the others:
// index 4 in a list of 2 adds three. index must not be negative.
CDTEXTITEM& Entry(RVList<CDTEXTITEM>& list, int index)
{
    while (list.Count() <= index)
        list.Add();
    return *list.Item(index);
}

// A label's caption as a field's name: without its closing colon.
std::string FieldName(const TLabel* label)
{
    std::string name = label->Caption();
    while (!name.empty() && (name.back() == ':' || name.back() == ' '))
        name.pop_back();
    return name;
}

// Empty when the block's four texts are all filled or all empty; else the line naming
// the block and its empty texts.
std::string MissingTexts(const TCheckBox* block, std::array<const TLabel*, 4> labels,
                         std::array<const TEdit*, 4> edits)
{
    std::string empty;
    int filled = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (!edits[i]->Text().empty())
            ++filled;
        else
            empty += (empty.empty() ? "" : ", ") + FieldName(labels[i]);
    }
    // One text filled and three empty gives filled = 1, so the line names those three, separated
    // by commas.
    if (filled == 0 || filled == int(edits.size()))
        return {};
    return LangTextF(2111, block->Caption().c_str(), empty.c_str());
}

} // namespace

TFormCdTextInput::TFormCdTextInput(QWidget* owner) : TForm(owner), japanese_(RVIsJapaneseSystem())
{
    setObjectName("FormCdTextInput");
    SetBorderStyle(bsDialog);
    auto* column = new QVBoxLayout(ClientArea());
    // Builds one block, a check box above four rows of label and edit. The members are passed by
    // address so that the same code can fill either set, and first numbers the object names: 5
    // gives Label5 to Label8 and Edit5 to Edit8.
    const auto block = [this, column](const char* check, TCheckBox*& box, std::array<TLabel**, 4> labels,
                                      std::array<TEdit**, 4> edits, int first) {
        auto* frame = new QGridLayout;
        box = new TCheckBox(this, check);
        frame->addWidget(box, 0, 0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            *labels[std::size_t(i)] = new TLabel(this, "Label" + std::to_string(first + i));
            *edits[std::size_t(i)] = new TEdit(this, "Edit" + std::to_string(first + i));
            (*edits[std::size_t(i)])->SetMaxLength(kMaxBytes);
            (*edits[std::size_t(i)])->OnChange = [this](TObject*) { UpdateOk(); };
            frame->addWidget(*labels[std::size_t(i)], i + 1, 0);
            frame->addWidget(*edits[std::size_t(i)], i + 1, 1);
        }
        column->addLayout(frame);
    };
    block("CheckBox1", CheckBox1, {&Label1, &Label2, &Label3, &Label4}, {&Edit1, &Edit2, &Edit3, &Edit4}, 1);
    block("CheckBox2", CheckBox2, {&Label5, &Label6, &Label7, &Label8}, {&Edit5, &Edit6, &Edit7, &Edit8}, 5);
    CheckBox3 = new TCheckBox(this, "CheckBox3");
    column->addWidget(CheckBox3);
    LabelOkHint = new TLabel(this, "LabelOkHint");
    LabelOkHint->SetWordWrap(true);
    column->addWidget(LabelOkHint);
    ButtonNext = new TButton(this, "ButtonNext");
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonNext);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    ButtonNext->OnClick = Bind(this, &TFormCdTextInput::ButtonNextClick);
    ButtonOk->OnClick = Bind(this, &TFormCdTextInput::ButtonOkClick);
    ButtonCancel->OnClick = Bind(this, &TFormCdTextInput::ButtonCancelClick);
    CheckBox1->OnClick = [this](TObject*) { UpdateOk(); };
    CheckBox2->OnClick = [this](TObject*) { UpdateOk(); };
    CheckBox3->OnClick = Bind(this, &TFormCdTextInput::CheckBox3Click);

    if (FormMain)
        setFont(FormMain->font());
    RestoreFormPlacement(this);
    SetCaption(LangTextF(1416, 1));
    CheckBox1->SetCaption(LangText(1417));
    CheckBox2->SetCaption(LangText(1418));
    CheckBox3->SetCaption(LangText(1444));
    const int labelTexts[] = {1419, 1420, 1421, 1422};
    for (int i = 0; i < 4; ++i) {
        (std::array<TLabel*, 4>{Label1, Label2, Label3, Label4})[std::size_t(i)]->SetCaption(LangText(labelTexts[i]));
        (std::array<TLabel*, 4>{Label5, Label6, Label7, Label8})[std::size_t(i)]->SetCaption(LangText(labelTexts[i]));
    }
    ButtonNext->SetCaption(LangText(1428));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    // Room for two lines of the hint, so that the dialog does not jump as it comes
    // and goes.
    LabelOkHint->setMinimumHeight(2 * LabelOkHint->fontMetrics().lineSpacing());
    GrowToContents();
    // Comes after the widgets are made, because setting a text can fire OnChange, and UpdateOk
    // reads both blocks, the OK button and the hint. The text put into these edits is a notice and
    // is not stored as CD-TEXT.
    if (!japanese_) {
        for (TControl* control : std::initializer_list<TControl*>{CheckBox2, Label5, Label6, Label7, Label8})
            control->SetEnabled(false);
        for (TEdit* edit : {Edit5, Edit6, Edit7, Edit8}) {
            edit->SetText(LangText(152));
            edit->SetEnabled(false);
        }
    }
}

TFormCdTextInput::~TFormCdTextInput()
{
    SaveFormPlacement(this);
}

bool TFormCdTextInput::ExecuteForAudioItems(AITEMS& items, int track)
{
    Text.FromAudioItems(items);
    if (!Run(track))
        return false;
    Text.ToAudioItems(items);
    return true;
}

bool TFormCdTextInput::ExecuteForCdText(CDTEXT& cdtext, int track)
{
    Text.Assign(cdtext);
    if (!Run(track))
        return false;
    cdtext.Assign(Text);
    return true;
}

// A negative track starts at the first one. UpdateOk is called here as well, since ShowTrack may
// leave the texts unchanged and then no OnChange sets the button.
bool TFormCdTextInput::Run(int track)
{
    Track = track < 0 ? 0 : track;
    ShowTrack();
    UpdateOk();
    return ShowModalStacked(this) == mrOk;
}

// Overwrites the edits from Text, so whatever was typed must have gone through TakeEdits before.
void TFormCdTextInput::ShowTrack()
{
    SetCaption(LangTextF(1416, Track + 1));
    Edit1->SetText(Text.AlbumTitleE.Str());
    Edit2->SetText(Text.AlbumPerformerE.Str());
    CDTEXTITEM& english = Entry(Text.TracksE, Track);
    Edit3->SetText(english.Title.Str());
    Edit4->SetText(english.Performer.Str());
    // With the box on, an empty track performer is offered the album's. It stands only in the edit
    // until TakeEdits stores it.
    if (CheckBox3->Checked() && Edit4->Text().empty())
        Edit4->SetText(Text.AlbumPerformerE.Str());
    if (japanese_) {
        Edit5->SetText(Text.AlbumTitleJ.Str());
        Edit6->SetText(Text.AlbumPerformerJ.Str());
        CDTEXTITEM& japanese = Entry(Text.TracksJ, Track);
        Edit7->SetText(japanese.Title.Str());
        Edit8->SetText(japanese.Performer.Str());
        if (CheckBox3->Checked() && Edit8->Text().empty())
            Edit8->SetText(Text.AlbumPerformerJ.Str());
    }
    CheckBox1->SetChecked(Text.EnglishPresent != 0);
    CheckBox2->SetChecked(Text.JapanesePresent != 0 && japanese_);
}

// Checks first and stores afterwards: when it returns false Text is unchanged, and the caller must
// stay on this track. Japanese edits handled before the one that failed may already show their
// widened text.
bool TFormCdTextInput::TakeEdits()
{
    // A character the block's code cannot hold would reach the disc as '?'.
    const bool takesEnglish = CheckBox1->Checked(), takesJapanese = CheckBox2->Checked() && japanese_;
    for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8}) {
        const bool inJapanese = edit == Edit5 || edit == Edit6 || edit == Edit7 || edit == Edit8;
        // A block that is switched off is not tested, as its texts are dropped below anyway.
        if ((inJapanese ? takesJapanese : takesEnglish) && !CdTextEncodable(edit->Text(), inJapanese)) {
            ErrorBox(LangText(1449));
            edit->SetFocus();
            return false;
        }
    }
    if (japanese_) {
        for (TEdit* edit : {Edit5, Edit6, Edit7, Edit8}) {
            const std::string text = edit->Text();
            // Room for each byte to become two, plus the terminator: a text of 100 bytes gets 201.
            std::vector<char> wide(text.size() * 2 + 1);
            RVToFullWidthCopy(text.c_str(), wide.data());
            const std::string converted = wide.data();
            // Measured after the conversion: 90 single-byte characters that all widen to two bytes
            // make 180, over the limit of 160.
            if (converted.size() > std::size_t(kMaxBytes)) {
                ErrorBox(LangText(1439));
                return false;
            }
            edit->SetText(converted);
        }
    }
    CDTEXTITEM& english = Entry(Text.TracksE, Track);
    CDTEXTITEM& japanese = Entry(Text.TracksJ, Track);
    // The album's and this track's texts are cleared first, so that a block switched off is stored
    // empty and does not keep its former texts. The entries of other tracks are not touched.
    for (RVStr* s : {&Text.AlbumTitleE, &Text.AlbumPerformerE, &english.Title, &english.Performer,
                     &Text.AlbumTitleJ, &Text.AlbumPerformerJ, &japanese.Title, &japanese.Performer})
        s->Assign("");
    if (CheckBox1->Checked()) {
        Text.AlbumTitleE.Assign(Edit1->Text().c_str());
        Text.AlbumPerformerE.Assign(Edit2->Text().c_str());
        english.Title.Assign(Edit3->Text().c_str());
        english.Performer.Assign(Edit4->Text().c_str());
    }
    if (CheckBox2->Checked() && japanese_) {
        Text.AlbumTitleJ.Assign(Edit5->Text().c_str());
        Text.AlbumPerformerJ.Assign(Edit6->Text().c_str());
        japanese.Title.Assign(Edit7->Text().c_str());
        japanese.Performer.Assign(Edit8->Text().c_str());
    }
    Text.Normalize();
    return true;
}

void TFormCdTextInput::UpdateOk()
{
    std::string why;
    if (CheckBox1->Checked())
        why = MissingTexts(CheckBox1, {Label1, Label2, Label3, Label4}, {Edit1, Edit2, Edit3, Edit4});
    // The Japanese block is looked at only when the English one lacks nothing, so the hint names
    // one block at a time.
    if (why.empty() && CheckBox2->Checked() && japanese_)
        why = MissingTexts(CheckBox2, {Label5, Label6, Label7, Label8}, {Edit5, Edit6, Edit7, Edit8});
    ButtonOk->SetEnabled(why.empty());
    LabelOkHint->SetCaption(why);
    GrowToContents();
}

void TFormCdTextInput::ButtonNextClick(TObject*)
{
    if (!TakeEdits())
        return;
    const int count = Text.TrackCount();
    // Steps round to the first track after the last: with 12 tracks, Track 11 gives (11 + 1) % 12
    // = 0. The count is read after TakeEdits, which may have added an entry, and a count of 0 must
    // not reach the division.
    Track = count > 0 ? (Track + 1) % count : 0;
    ShowTrack();
    UpdateOk();
}

void TFormCdTextInput::ButtonOkClick(TObject*)
{
    if (TakeEdits())
        SetModalResult(mrOk);
}

void TFormCdTextInput::ButtonCancelClick(TObject*)
{
    SetModalResult(mrCancel);
}

// Fills the empty performers of the track on show; ShowTrack does the same for tracks shown later.
// Switching the box off takes nothing back.
void TFormCdTextInput::CheckBox3Click(TObject*)
{
    if (!CheckBox3->Checked())
        return;
    if (Edit4->Text().empty())
        Edit4->SetText(Text.AlbumPerformerE.IsEmpty() ? Edit2->Text() : Text.AlbumPerformerE.Str());
    if (japanese_ && Edit8->Text().empty())
        Edit8->SetText(Text.AlbumPerformerJ.IsEmpty() ? Edit6->Text() : Text.AlbumPerformerJ.Str());
}
