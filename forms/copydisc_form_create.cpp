// The copy dialog's controls, menus and texts.
#include "forms/copydisc_form.h"

#include "common/langtext.h"
#include "platform/vcl/pathbox.h"

namespace {

// The language text supplies the whole list, so its order of entries is a contract: ErrorMode,
// NeededMBytes and StartCopy read these boxes by index alone. A translation with its entries in
// another order would change what a choice does.
void FillFromText(vcl::TComboBox* box, int text)
{
    // The drop-down list style lets the user pick an entry but not type one, so the index is all
    // there is to read.
    box->SetStyle(vcl::csDropDownList);
    box->Items().SetText(LangText(text));
    box->SetItemIndex(0);
}

} // namespace

// Makes the controls first, then gives them their texts, then their places. The control pointers
// are null until this has run, so it must come before any method that touches a control. A parent
// has to be made before its children, because each child takes it in its constructor.
void TFormCopyDisc::BuildControls()
{
    SetCaption(LangText(557));
    MainMenu = new vcl::TMainMenu(this, "MainMenu");
    // Makes an item, hangs it under its parent and hands it back for the field. The order of the
    // calls below is the order in the menus, and a submenu's parent must already be there.
    auto menu = [](vcl::TMenuItem* parent, const char* name, int text) {
        auto* item = new vcl::TMenuItem(parent, name, LangText(text));
        parent->Add(item);
        return item;
    };
    MenuFile = menu(MainMenu->Items(), "MenuFile", 558);
    MenuFileShowNavi = menu(MenuFile, "MenuFileShowNavi", 559);
    MenuFileExit = menu(MenuFile, "MenuFileExit", 560);
    MenuOperation = menu(MainMenu->Items(), "MenuOperation", 561);
    MenuOpeUpdateSrc = menu(MenuOperation, "MenuOpeUpdateSrc", 562);
    MenuOpeConfig = menu(MenuOperation, "MenuOpeConfig", 563);
    MenuOpeStart = menu(MenuOperation, "MenuOpeStart", 564);
    MenuHelp = menu(MainMenu->Items(), "MenuHelp", 565);
    MenuHelpTopic = menu(MenuHelp, "MenuHelpTopic", 566);
    MenuHelpAbout = menu(MenuHelp, "MenuHelpAbout", 567);
    // Starts ticked because MenuFileShowNaviClick takes the status line's visibility from the
    // flipped tick: the first click clears it and hides the line.
    MenuFileShowNavi->SetChecked(true);

    GroupBoxSrc = new vcl::TGroupBox(this, "GroupBoxSrc", LangText(568));
    LabelDrive = new vcl::TLabel(GroupBoxSrc, "LabelDrive");
    ComboBoxSrcDrive = new vcl::TComboBox(GroupBoxSrc, "ComboBoxSrcDrive");
    LabelInfo = new vcl::TLabel(GroupBoxSrc, "LabelInfo");
    Image = new vcl::TImage(GroupBoxSrc, "Image");
    PanelVolumeName = new vcl::TPanel(GroupBoxSrc, "PanelVolumeName");
    LabelFormat = new vcl::TLabel(GroupBoxSrc, "LabelFormat");
    LabelData = new vcl::TLabel(GroupBoxSrc, "LabelData");
    LabelData2 = new vcl::TLabel(GroupBoxSrc, "LabelData2");
    LabelData3 = new vcl::TLabel(GroupBoxSrc, "LabelData3");
    LabelAudio = new vcl::TLabel(GroupBoxSrc, "LabelAudio");
    LabelAudio2 = new vcl::TLabel(GroupBoxSrc, "LabelAudio2");
    LabelAudio3 = new vcl::TLabel(GroupBoxSrc, "LabelAudio3");
    LabelTotal = new vcl::TLabel(GroupBoxSrc, "LabelTotal");
    LabelTotal2 = new vcl::TLabel(GroupBoxSrc, "LabelTotal2");
    LabelTotal3 = new vcl::TLabel(GroupBoxSrc, "LabelTotal3");
    GroupBoxMirel = new vcl::TGroupBox(this, "GroupBoxMirel", LangText(580));
    LabelDiscName = new vcl::TLabel(GroupBoxMirel, "LabelDiscName");
    EditDiscName = new vcl::TEdit(GroupBoxMirel, "EditDiscName");
    LabelDiscPath = new vcl::TLabel(GroupBoxMirel, "LabelDiscPath");
    EditDiscPath = new vcl::TEdit(GroupBoxMirel, "EditDiscPath");
    vcl::SetPathBox(EditDiscPath);
    ButtonBrowse = new vcl::TButton(GroupBoxMirel, "ButtonBrowse");
    LabelIcon = new vcl::TLabel(GroupBoxMirel, "LabelIcon");
    ButtonSelIcon = new vcl::TButton(GroupBoxMirel, "ButtonSelIcon");
    GroupBoxControl = new vcl::TGroupBox(this, "GroupBoxControl", LangText(584));
    ComboBoxRaw = new vcl::TComboBox(GroupBoxControl, "ComboBoxRaw");
    ComboBoxAuto = new vcl::TComboBox(GroupBoxControl, "ComboBoxAuto");
    ComboBoxError = new vcl::TComboBox(GroupBoxControl, "ComboBoxError");
    ComboBoxMode = new vcl::TComboBox(GroupBoxControl, "ComboBoxMode");
    ComboBoxTest = new vcl::TComboBox(GroupBoxControl, "ComboBoxTest");
    PanelAutovd = new vcl::TPanel(GroupBoxControl, "PanelAutovd");
    // A child of the panel, so hiding PanelAutovd in UpdateModeCombos takes the picture away with
    // it.
    ImageAutovd = new vcl::TImage(PanelAutovd, "ImageAutovd");
    LabelCompData = new vcl::TLabel(GroupBoxControl, "LabelCompData");
    ComboBoxCompData = new vcl::TComboBox(GroupBoxControl, "ComboBoxCompData");
    LabelCompAudio = new vcl::TLabel(GroupBoxControl, "LabelCompAudio");
    ComboBoxCompAudio = new vcl::TComboBox(GroupBoxControl, "ComboBoxCompAudio");
    ButtonStart = new vcl::TButton(GroupBoxControl, "ButtonStart");
    StatusBar = new vcl::TStatusBar(this, "StatusBar");
    Timer = new vcl::TTimer(this, "Timer");
    // In milliseconds, so the timer fires about twice a second.
    Timer->SetInterval(500);
    ComboBoxSrcDrive->SetStyle(vcl::csDropDownList);

    LabelDrive->SetCaption(LangText(569));
    LabelInfo->SetCaption(LangText(570));
    LabelData->SetCaption(LangText(571));
    LabelAudio->SetCaption(LangText(574));
    LabelTotal->SetCaption(LangText(577));
    LabelDiscName->SetCaption(LangText(581));
    LabelDiscPath->SetCaption(LangText(582));
    LabelIcon->SetCaption(LangText(583));
    ButtonBrowse->SetCaption("...");
    ButtonSelIcon->SetCaption(LangText(893));
    ButtonStart->SetCaption(LangText(605));
    LabelCompData->SetCaption(LangText(596));
    LabelCompAudio->SetCaption(LangText(598));
    // Each of these boxes starts on its first entry. UpdateCompression loads text 599 again later,
    // because it may have deleted an entry from the audio list.
    FillFromText(ComboBoxRaw, 600);
    FillFromText(ComboBoxAuto, 601);
    FillFromText(ComboBoxError, 602);
    FillFromText(ComboBoxMode, 603);
    FillFromText(ComboBoxTest, 604);
    FillFromText(ComboBoxCompData, 597);
    FillFromText(ComboBoxCompAudio, 599);

    // Kept in fields because MenuFileShowNaviClick sets the same client size again. The size
    // follows from the boxes below: 8 + 424 + 8 = 440 wide, and 266 + 162 + 8 = 436 high.
    baseWidth_ = 440;
    baseHeight_ = 436;
    SetClientSize(baseWidth_, baseHeight_);
    // Bounds count from the parent's corner, not from the form's. The three group boxes stack with
    // gaps of 4: 4 + 150 + 4 = 158 for the next one, and 158 + 104 + 4 = 266 for the last. A
    // change of one height moves the boxes below it and baseHeight_.
    GroupBoxSrc->SetBounds(8, 4, 424, 150);
    LabelDrive->SetBounds(10, 20, 60, 18);
    ComboBoxSrcDrive->SetBounds(74, 18, 338, 22);
    LabelInfo->SetBounds(10, 48, 60, 18);
    Image->SetBounds(74, 46, 32, 32);
    PanelVolumeName->SetBounds(114, 46, 298, 22);
    LabelFormat->SetBounds(114, 72, 298, 16);
    LabelData->SetBounds(10, 94, 60, 16);
    LabelData2->SetBounds(74, 94, 160, 16);
    LabelData3->SetBounds(240, 94, 170, 16);
    LabelAudio->SetBounds(10, 110, 60, 16);
    LabelAudio2->SetBounds(74, 110, 160, 16);
    LabelAudio3->SetBounds(240, 110, 170, 16);
    LabelTotal->SetBounds(10, 126, 60, 16);
    LabelTotal2->SetBounds(74, 126, 160, 16);
    LabelTotal3->SetBounds(240, 126, 170, 16);
    GroupBoxMirel->SetBounds(8, 158, 424, 104);
    LabelDiscName->SetBounds(10, 22, 60, 18);
    EditDiscName->SetBounds(74, 20, 338, 22);
    LabelDiscPath->SetBounds(10, 48, 60, 18);
    EditDiscPath->SetBounds(74, 46, 304, 22);
    ButtonBrowse->SetBounds(384, 46, 28, 22);
    LabelIcon->SetBounds(10, 76, 60, 18);
    ButtonSelIcon->SetBounds(74, 72, 100, 24);
    GroupBoxControl->SetBounds(8, 266, 424, 162);
    ComboBoxRaw->SetBounds(10, 20, 196, 22);
    ComboBoxAuto->SetBounds(216, 20, 196, 22);
    ComboBoxError->SetBounds(10, 46, 196, 22);
    ComboBoxMode->SetBounds(216, 46, 196, 22);
    ComboBoxTest->SetBounds(10, 72, 196, 22);
    // Lies over the two rows of the error, mode and test boxes: it runs from 46 to 94, they from
    // 46 to 68 and from 72 to 94. Without CustomMode, UpdateModeCombos shows either the panel or
    // the boxes; moving one means moving the other.
    PanelAutovd->SetBounds(10, 46, 402, 48);
    ImageAutovd->SetBounds(2, 2, 398, 44);
    LabelCompData->SetBounds(10, 104, 44, 18);
    ComboBoxCompData->SetBounds(56, 102, 130, 22);
    LabelCompAudio->SetBounds(196, 104, 44, 18);
    ComboBoxCompAudio->SetBounds(242, 102, 170, 22);
    // Ends at 332 + 80 = 412, in line with the right edge of the boxes above (216 + 196).
    ButtonStart->SetBounds(332, 130, 80, 24);
}
