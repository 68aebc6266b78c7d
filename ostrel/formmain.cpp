// The main window's controls: built in code in the form resource's order, with their
// texts from the language file.
#include "ostrel/formmain.h"

#include "forms/resources.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "ostrel/pictures.h"
#include "platform/vcl/text.h"

#include <QBoxLayout>
#include <algorithm>
#include <sstream>

// Set by the constructor and cleared by the destructor; code that may run without a main window
// tests it for null first, as the gap dialog does.
TFormMain* FormMain = nullptr;

namespace {

// A plain container without an outer bevel. Panels that should show a frame are made with TPanel
// directly instead.
TPanel* Panel(QWidget* parent, const char* name)
{
    auto* panel = new TPanel(parent, name);
    panel->SetBevelOuter(bvNone);
    return panel;
}

// Rows are selected whole and several at a time, which commands working on the selected rows rely
// on.
TListView* ReportList(QWidget* parent, const char* name)
{
    auto* list = new TListView(parent, name);
    list->SetViewStyle(vsReport);
    list->SetRowSelect(true);
    list->SetMultiSelect(true);
    return list;
}

// Column captions from a text whose parts are separated by ";".
void SetColumns(TListView* list, int text)
{
    // Cleared first, so that setting the captions again replaces the columns instead of adding a
    // second set.
    list->Columns().Clear();
    // "A;B;C" gives three columns and "A;;C" an empty one in the middle; an empty text gives none.
    std::istringstream parts(LangText(text));
    for (std::string part; std::getline(parts, part, ';');)
        list->Columns().Add()->SetCaption(part);
}

} // namespace

TFormMain::TFormMain(QWidget* owner) : TForm(owner)
{
    setObjectName("FormMain");
    // Set before the steps below, so that code they call can already reach the window through
    // FormMain. The controls themselves can be used only after BuildControls.
    FormMain = this;
    // Comes ahead of BuildControls, which loads the tool bar's glyphs.
    RegisterOstrelPictures();
    BuildControls();
    // The write and refresh commands first, so that a kind's own handlers can go in
    // front of them; the menu rules last, around the panels' own.
    BindWriteCommands();
    BindHandlers();
    BindCommands();
    FormCreate(nullptr);
    DoCreate();
}

// The order of the calls is the order on screen: tool bar, Carrier and status panel go into frame
// from top to bottom. BuildMenus needs MainMenu to exist, and the project panels need Carrier as
// their parent.
void TFormMain::BuildControls()
{
    MainMenu = new TMainMenu(this, "MainMenu");
    BuildMenus();
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    BuildToolBar(frame);
    Carrier = new QWidget(ClientArea());
    Carrier->setObjectName("Carrier");
    // Left empty here: the project panels and PanelSplitH become children of Carrier but are not
    // yet placed in this layout.
    carrierLayout_ = new QVBoxLayout(Carrier);
    carrierLayout_->setContentsMargins(0, 0, 0, 0);
    carrierLayout_->setSpacing(0);
    // The only part of frame with a stretch factor, so it takes the height the tool bar and status
    // panel leave.
    frame->addWidget(Carrier, 1);
    BuildDataPanel();
    PanelSplitH = Panel(Carrier, "PanelSplitH");
    PanelSplitH->setFixedHeight(4);
    BuildAudioPanel();
    BuildCopyPanel();
    BuildStatusPanel(frame);
    StatusBar = new TStatusBar(this, "StatusBar");
    TimerMainte = new TTimer(this, "TimerMainte");
    TimerMainte->SetInterval(2000);
    // Created stopped; once enabled it fires every 2000 ms.
    TimerMainte->SetEnabled(false);
}

void TFormMain::BuildToolBar(QVBoxLayout* frame)
{
    PanelToolBar = Panel(ClientArea(), "PanelToolBar");
    auto* row = new QHBoxLayout(PanelToolBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
// Expanded once for each entry of the button list. The name serves as the member and, through
// #name, as the object name. The text and hint arguments are ignored here; SetCaptions applies
// them from the same list.
#define OSTREL_MAKE_BUTTON(name, text, hint, glyph)                 \
    name = new TSpeedButton(PanelToolBar, #name);                    \
    name->SetFlat(true);                                             \
    name->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);          \
    name->SetGlyph(LoadResourceIcon(glyph));                         \
    row->addWidget(name);
    OSTREL_SPEED_BUTTONS(OSTREL_MAKE_BUTTON)
#undef OSTREL_MAKE_BUTTON
    LabelDebug = new TLabel(PanelToolBar, "LabelDebug");
    row->addWidget(LabelDebug);
    // Pushes ImageProcess to the right end, while the buttons and LabelDebug stay at the left.
    row->addStretch(1);
    ImageProcess = new TImage(PanelToolBar, "ImageProcess");
    row->addWidget(ImageProcess);
    frame->addWidget(PanelToolBar);
}

// A project panel: a source drive box over a source list on the left, a splitter,
// the project's list with three totals under it on the right.
static void LayOutProjectPanel(TPanel* panel, TComboBox* drive, QWidget* source, TPanel* split, TListView* list,
                        std::initializer_list<TLabel*> totals)
{
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    drive->SetStyle(csDropDownList);
    auto* left = new QVBoxLayout;
    left->addWidget(drive);
    left->addWidget(source, 1);
    row->addLayout(left);
    split->setFixedWidth(4);
    row->addWidget(split);
    auto* right = new QVBoxLayout;
    right->addWidget(list, 1);
    auto* line = new QHBoxLayout;
    for (TLabel* label : totals) line->addWidget(label);
    right->addLayout(line);
    // Only the right side stretches, so extra window width goes to the project's list and not to
    // the source side.
    row->addLayout(right, 1);
}

void TFormMain::BuildDataPanel()
{
    PanelData = Panel(Carrier, "PanelData");
    DriveComboBox = new TComboBox(PanelData, "DriveComboBox");
    DirectoryListBox = new TTreeView(PanelData, "DirectoryListBox");
    PanelDataSplit = Panel(PanelData, "PanelDataSplit");
    ListViewItems = ReportList(PanelData, "ListViewItems");
    LabelTotalSize = new TLabel(PanelData, "LabelTotalSize");
    LabelTotalDirs = new TLabel(PanelData, "LabelTotalDirs");
    LabelTotalFiles = new TLabel(PanelData, "LabelTotalFiles");
    // Must follow the creation of the controls, since the helper uses each pointer it is given.
    LayOutProjectPanel(PanelData, DriveComboBox, DirectoryListBox, PanelDataSplit, ListViewItems,
                       {LabelTotalSize, LabelTotalDirs, LabelTotalFiles});
}

void TFormMain::BuildAudioPanel()
{
    PanelAudio = Panel(Carrier, "PanelAudio");
    ComboBoxDrive = new TComboBox(PanelAudio, "ComboBoxDrive");
    ListViewSrcTracks = ReportList(PanelAudio, "ListViewSrcTracks");
    PanelAudioSplit = Panel(PanelAudio, "PanelAudioSplit");
    ListViewTracks = ReportList(PanelAudio, "ListViewTracks");
    LabelTotalTracks = new TLabel(PanelAudio, "LabelTotalTracks");
    LabelTotalTimes = new TLabel(PanelAudio, "LabelTotalTimes");
    LabelPlayTimes = new TLabel(PanelAudio, "LabelPlayTimes");
    // The same arrangement as the data panel, with a track list in place of the folder tree as the
    // source.
    LayOutProjectPanel(PanelAudio, ComboBoxDrive, ListViewSrcTracks, PanelAudioSplit, ListViewTracks,
                       {LabelTotalTracks, LabelTotalTimes, LabelPlayTimes});
}

void TFormMain::BuildCopyPanel()
{
    PanelCopy = Panel(Carrier, "PanelCopy");
    auto* column = new QVBoxLayout(PanelCopy);
    GroupBoxSrc = new TGroupBox(PanelCopy, "GroupBoxSrc");
    auto* src = new QGridLayout(GroupBoxSrc);
    LabelSrcDrive = new TLabel(GroupBoxSrc, "LabelSrcDrive");
    ComboBoxSrcDrive = new TComboBox(GroupBoxSrc, "ComboBoxSrcDrive");
    ComboBoxSrcDrive->SetStyle(csDropDownList);
    LabelSrcInfo = new TLabel(GroupBoxSrc, "LabelSrcInfo");
    PanelSrcVolume = new TPanel(GroupBoxSrc, "PanelSrcVolume");
    PanelSrcFormat = new TPanel(GroupBoxSrc, "PanelSrcFormat");
    src->addWidget(LabelSrcDrive, 0, 0);
    // Spans columns 1 to 3, the width that the volume panel (columns 1 and 2) and the format panel
    // (column 3) share in the row below.
    src->addWidget(ComboBoxSrcDrive, 0, 1, 1, 3);
    src->addWidget(LabelSrcInfo, 1, 0);
    src->addWidget(PanelSrcVolume, 1, 1, 1, 2);
    src->addWidget(PanelSrcFormat, 1, 3);
    // Addresses of the members, so that the loop can create each label and store it in its own
    // field. This table and names must keep the same order.
    TLabel** rows[3][3] = {{&LabelSrcData, &LabelSrcData2, &LabelSrcData3},
                           {&LabelSrcAudio, &LabelSrcAudio2, &LabelSrcAudio3},
                           {&LabelSrcTotal, &LabelSrcTotal2, &LabelSrcTotal3}};
    const char* names[3][3] = {{"LabelSrcData", "LabelSrcData2", "LabelSrcData3"},
                               {"LabelSrcAudio", "LabelSrcAudio2", "LabelSrcAudio3"},
                               {"LabelSrcTotal", "LabelSrcTotal2", "LabelSrcTotal3"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            *rows[r][c] = new TLabel(GroupBoxSrc, names[r][c]);
            // Grid column 1 is kept free for the disc picture: c = 0, 1, 2 lands in columns 0, 2,
            // 3. The rows start at 2, below the drive and info rows.
            src->addWidget(*rows[r][c], 2 + r, c + (c > 0));
        }
    ImageSrcDisc = new TImage(GroupBoxSrc, "ImageSrcDisc");
    ImageSrcDisc->setFixedSize(32, 32);
    ImageSrcDisc->SetStretch(true);
    // Fills the column the loop left out, across the three label rows 2 to 4.
    src->addWidget(ImageSrcDisc, 2, 1, 3, 1, Qt::AlignCenter);
    GroupBoxDst = new TGroupBox(PanelCopy, "GroupBoxDst");
    auto* dst = new QGridLayout(GroupBoxDst);
    LabelDstDrive = new TLabel(GroupBoxDst, "LabelDstDrive");
    ComboBoxDstDrive = new TComboBox(GroupBoxDst, "ComboBoxDstDrive");
    ComboBoxDstDrive->SetStyle(csDropDownList);
    LabelDstStatus = new TLabel(GroupBoxDst, "LabelDstStatus");
    PanelDstStatus = new TPanel(GroupBoxDst, "PanelDstStatus");
    dst->addWidget(LabelDstDrive, 0, 0);
    dst->addWidget(ComboBoxDstDrive, 0, 1);
    dst->addWidget(LabelDstStatus, 1, 0);
    dst->addWidget(PanelDstStatus, 1, 1);
    column->addWidget(GroupBoxSrc);
    column->addWidget(GroupBoxDst);
}

void TFormMain::BuildStatusPanel(QVBoxLayout* frame)
{
    PanelStatus = Panel(ClientArea(), "PanelStatus");
    auto* row = new QHBoxLayout(PanelStatus);
    row->setContentsMargins(2, 2, 2, 2);
    ImageMainDrive = new TImage(PanelStatus, "ImageMainDrive");
    ComboBoxMainDrive = new TComboBox(PanelStatus, "ComboBoxMainDrive");
    ComboBoxMainDrive->SetStyle(csDropDownList);
    // Made with TPanel directly, as this one shows a sunken frame.
    PanelDiscState = new TPanel(PanelStatus, "PanelDiscState");
    PanelDiscState->SetBevelOuter(bvLowered);
    PanelFileSystem = new TPanel(PanelStatus, "PanelFileSystem");
    PanelFileSystem->SetBevelOuter(bvLowered);
    row->addWidget(ImageMainDrive);
    // The spare width is shared 2 : 3 : 1 between the recorder box, the disc state and the file
    // system; the icon has no share.
    row->addWidget(ComboBoxMainDrive, 2);
    row->addWidget(PanelDiscState, 3);
    row->addWidget(PanelFileSystem, 1);
    frame->addWidget(PanelStatus);
}

void TFormMain::BuildMenus()
{
    // The top level of the menu, under the name that list entries can give as their parent.
    TMenuItem* Root = MainMenu->Items();
// An entry with text 0 whose name does not begin with M gets the caption "-", which the VCL draws
// as a separator; one beginning with M starts out empty. Since parent is used at once, an entry
// must stand after its parent in the list.
#define OSTREL_MAKE_ITEM(name, text, parent)                                  \
    name = new TMenuItem(this, #name, text == 0 && #name[0] != 'M' ? "-" : ""); \
    parent->Add(name);
    // The popup menus are created after this and before the popup items, because each of those is
    // added to its parent's Items().
    OSTREL_MAIN_MENU(OSTREL_MAKE_ITEM)
#define OSTREL_MAKE_POPUP(name) name = new TPopupMenu(this, #name);
    OSTREL_POPUP_MENUS(OSTREL_MAKE_POPUP)
#undef OSTREL_MAKE_POPUP
#define OSTREL_MAKE_POPUP_ITEM(name, text, parent) \
    name = new TMenuItem(this, #name);             \
    parent->Items()->Add(name);
    OSTREL_POPUP_ITEMS(OSTREL_MAKE_POPUP_ITEM)
#undef OSTREL_MAKE_POPUP_ITEM
#undef OSTREL_MAKE_ITEM
}

// Needs every control to exist, so it can run only after BuildControls. It sets the texts afresh,
// and with them the totals go back to zero.
void TFormMain::SetCaptions()
{
// An entry with text 0 is passed over, and its hint with it, even when the hint number is not 0.
// For menu items the same test keeps the "-" of the separators.
#define OSTREL_BUTTON_TEXT(name, text, hint, glyph) \
    if (text) {                                     \
        name->SetCaption(LangText(text));           \
        name->SetHint(LangText(hint));              \
    }
    OSTREL_SPEED_BUTTONS(OSTREL_BUTTON_TEXT)
#undef OSTREL_BUTTON_TEXT
#define OSTREL_ITEM_TEXT(name, text, parent) \
    if (text) name->SetCaption(LangText(text));
    OSTREL_MAIN_MENU(OSTREL_ITEM_TEXT)
    OSTREL_POPUP_ITEMS(OSTREL_ITEM_TEXT)
#undef OSTREL_ITEM_TEXT
    SetColumns(ListViewItems, 366);
    SetColumns(ListViewTracks, 367);
    SetColumns(ListViewSrcTracks, 368);
    LabelTotalSize->SetCaption(LangTextF(369, 0));
    LabelTotalDirs->SetCaption(LangTextF(370, 0));
    LabelTotalFiles->SetCaption(LangTextF(371, 0));
    LabelTotalTracks->SetCaption(LangTextF(372, 0));
    // This text and the next take two numbers, the other totals one.
    LabelTotalTimes->SetCaption(LangTextF(373, 0, 0));
    LabelPlayTimes->SetCaption(LangTextF(374, 0, 0));
    GroupBoxSrc->SetCaption(LangText(764));
    LabelSrcDrive->SetCaption(LangText(765));
    LabelSrcInfo->SetCaption(LangText(766));
    PanelSrcVolume->SetCaption(LangText(152));
    PanelSrcFormat->SetCaption(LangText(798));
    // The format panel holds the longest name of a disc's format clear of its frame.
    int widest = 0;
    // Measures the ten texts 788 to 797 in the panel's present font, so the width holds only for
    // that font and language.
    for (int text = 788; text <= 797; ++text)
        widest = std::max(widest, PanelSrcFormat->fontMetrics().horizontalAdvance(vcl::ToQ(LangText(text))));
    // The 16 extra pixels are the margin around the text: a widest name of 120 pixels gives a
    // minimum width of 136.
    PanelSrcFormat->setMinimumWidth(widest + 16);
    // These three texts are used as they stand, without a number; the six in counts are formatted
    // with 0.
    const std::pair<TLabel*, int> zeros[] = {{LabelSrcData, 768}, {LabelSrcAudio, 771}, {LabelSrcTotal, 774}};
    for (const auto& [label, text] : zeros) label->SetCaption(LangText(text));
    const std::pair<TLabel*, int> counts[] = {{LabelSrcData2, 769}, {LabelSrcAudio2, 772}, {LabelSrcTotal2, 775},
                                              {LabelSrcData3, 770}, {LabelSrcAudio3, 773}, {LabelSrcTotal3, 776}};
    for (const auto& [label, text] : counts) label->SetCaption(LangTextF(text, 0));
    GroupBoxDst->SetCaption(LangText(777));
    LabelDstDrive->SetCaption(LangText(778));
    LabelDstStatus->SetCaption(LangText(779));
    PanelDstStatus->SetCaption(LangText(780));
    StatusBar->SetSimpleText(LangText(152));
}

TFormMain::~TFormMain()
{
    // Both steps run while the child controls still exist and FormMain still points here, so their
    // code can use either.
    DoDestroy();
    FormDestroy(nullptr);
    // Cleared only when it still points to this window, so that a window created later keeps its
    // own entry.
    if (FormMain == this)
        FormMain = nullptr;
}
