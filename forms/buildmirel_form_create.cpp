// The build dialog's controls, menu and texts.
#include "forms/buildmirel_form.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "platform/vcl/dropfiles.h"
#include "platform/vcl/pathbox.h"

#include <algorithm>
#include <initializer_list>

namespace {

// A text number of 0 looks nothing up and leaves the caption empty, which suits the labels whose
// value is filled in later. The height is fixed at 16, so callers give only position and width.
vcl::TLabel* NewLabel(QWidget* parent, const char* name, int text, int left, int top, int width)
{
    auto* label = new vcl::TLabel(parent, name);
    if (text)
        label->SetCaption(LangText(text));
    label->SetBounds(left, top, width, 16);
    return label;
}

// Labels as wide as their texts, each followed by its box, in one row between left
// and right; the boxes share what the texts leave.
void FitRow(std::initializer_list<QWidget*> row, int left, int right)
{
    // The first pass adds up the label widths, each with 4 pixels to spare, and counts everything
    // that is not a label as a box. The captions must already be set, because the width comes from
    // the text in the label's own font.
    int texts = 0, boxes = 0;
    for (QWidget* w : row) {
        if (auto* label = dynamic_cast<vcl::TLabel*>(w)) texts += label->fontMetrics().horizontalAdvance(label->text()) + 4;
        else ++boxes;
    }
    // One gap of 6 is counted for each control, the last one included, so a row that fits ends 6
    // pixels before right.
    const int gaps = static_cast<int>(row.size()) * 6;
    // For the compression row from 12 to 488 with two labels of 64, texts is 128 and gaps is 24,
    // so each box gets (476 - 128 - 24) / 2 = 162. The floor of 60 keeps a box usable beside long
    // texts, but the row may then run past right. A row without boxes skips the division.
    const int box = boxes ? std::max(60, (right - left - texts - gaps) / boxes) : 0;
    int x = left;
    for (QWidget* w : row) {
        auto* label = dynamic_cast<vcl::TLabel*>(w);
        const int width = label ? label->fontMetrics().horizontalAdvance(label->text()) + 4 : box;
        // Only x and width change; y and height stay as the earlier SetBounds call left them, so
        // that call must come first.
        w->setGeometry(x, w->y(), width, w->height());
        x += width + 6;
    }
}

// The width of 120 is provisional, since FitRow replaces it once the whole row exists.
vcl::TComboBox* NewDisabledCombo(QWidget* parent, const char* name, int left, int top)
{
    auto* combo = new vcl::TComboBox(parent, name);
    combo->SetStyle(vcl::csDropDownList);
    combo->SetBounds(left, top, 120, 21);
    combo->SetEnabled(false);
    return combo;
}

} // namespace

void TFormBuildMirel::CreateControls()
{
    // Positions inside a group box are relative to that box. The three boxes stack with gaps of 4:
    // the first ends at 4 + 112 = 116 and the next starts at 120, that one ends at 224 and the
    // last starts at 228. A change of one height therefore moves everything below it.
    GroupBoxSrc = new vcl::TGroupBox(this, "GroupBoxSrc", LangText(671));
    GroupBoxSrc->SetBounds(8, 4, 496, 112);
    LabelSrcPath = NewLabel(GroupBoxSrc, "LabelSrcPath", 672, 12, 21, 64);
    EditSrcPath = new vcl::TEdit(GroupBoxSrc, "EditSrcPath");
    vcl::SetPathBox(EditSrcPath);
    EditSrcPath->SetBounds(80, 18, 320, 21);
    ButtonSrcBrowse = new vcl::TButton(GroupBoxSrc, "ButtonSrcBrowse", LangText(687));
    ButtonSrcBrowse->SetBounds(408, 17, 80, 23);
    LabelSrcInfo = NewLabel(GroupBoxSrc, "LabelSrcInfo", 673, 12, 47, 64);
    LabelSrcCount = NewLabel(GroupBoxSrc, "LabelSrcCount", 674, 80, 47, 80);
    // The three value labels start empty and span 164 to 400, which stops them 8 pixels short of
    // the button column at 408.
    LabelSrcCount2 = NewLabel(GroupBoxSrc, "LabelSrcCount2", 0, 164, 47, 236);
    LabelSrcType = NewLabel(GroupBoxSrc, "LabelSrcType", 676, 80, 67, 80);
    LabelSrcType2 = NewLabel(GroupBoxSrc, "LabelSrcType2", 0, 164, 67, 236);
    LabelSrcSize = NewLabel(GroupBoxSrc, "LabelSrcSize", 677, 80, 87, 80);
    LabelSrcSize2 = NewLabel(GroupBoxSrc, "LabelSrcSize2", 0, 164, 87, 236);
    ButtonSrcFix = new vcl::TButton(GroupBoxSrc, "ButtonSrcFix", LangText(688));
    ButtonSrcFix->SetBounds(408, 45, 80, 23);
    // The listing order is the disc's order; the box shows in custom mode and has no entries.
    ComboBoxSort = new vcl::TComboBox(GroupBoxSrc, "ComboBoxSort");
    ComboBoxSort->SetStyle(vcl::csDropDownList);
    ComboBoxSort->SetBounds(408, 80, 80, 21);
    // CustomMode is read once, here; a change of the mode while the form exists does not show or
    // hide the box.
    ComboBoxSort->SetVisible(CustomMode);

    GroupBoxDst = new vcl::TGroupBox(this, "GroupBoxDst", LangText(679));
    GroupBoxDst->SetBounds(8, 120, 496, 104);
    Image = new vcl::TImage(GroupBoxDst, "Image");
    Image->SetBounds(12, 22, 32, 32);
    LabelDiscName = NewLabel(GroupBoxDst, "LabelDiscName", 680, 52, 23, 70);
    EditDiscName = new vcl::TEdit(GroupBoxDst, "EditDiscName");
    EditDiscName->SetBounds(124, 20, 180, 21);
    LabelIcon = NewLabel(GroupBoxDst, "LabelIcon", 682, 316, 23, 84);
    ButtonSelIcon = new vcl::TButton(GroupBoxDst, "ButtonSelIcon", LangText(689));
    ButtonSelIcon->SetBounds(408, 19, 80, 23);
    LabelDiscPath = NewLabel(GroupBoxDst, "LabelDiscPath", 681, 52, 51, 70);
    EditDiscPath = new vcl::TEdit(GroupBoxDst, "EditDiscPath");
    vcl::SetPathBox(EditDiscPath);
    EditDiscPath->SetBounds(124, 48, 276, 21);
    ButtonDstBrowse = new vcl::TButton(GroupBoxDst, "ButtonDstBrowse", LangText(687));
    ButtonDstBrowse->SetBounds(408, 47, 80, 23);
    PanelVolumeName = new vcl::TPanel(GroupBoxDst, "PanelVolumeName");
    PanelVolumeName->SetBounds(124, 76, 276, 20);

    GroupBoxCtrl = new vcl::TGroupBox(this, "GroupBoxCtrl", LangText(683));
    GroupBoxCtrl->SetBounds(8, 228, 496, 76);
    LabelStatus = NewLabel(GroupBoxCtrl, "LabelStatus", 684, 12, 22, 64);
    LabelStatus2 = NewLabel(GroupBoxCtrl, "LabelStatus2", 0, 80, 22, 320);
    ButtonStart = new vcl::TButton(GroupBoxCtrl, "ButtonStart", LangText(690));
    ButtonStart->SetBounds(408, 16, 80, 25);
    // Compression is the copier's; here the boxes only show that a built disc has none.
    LabelCompData = NewLabel(GroupBoxCtrl, "LabelCompData", 685, 12, 50, 64);
    LabelCompData->SetEnabled(false);
    ComboBoxCompData = NewDisabledCombo(GroupBoxCtrl, "ComboBoxCompData", 80, 47);
    LabelCompAudio = NewLabel(GroupBoxCtrl, "LabelCompAudio", 686, 212, 50, 64);
    LabelCompAudio->SetEnabled(false);
    ComboBoxCompAudio = NewDisabledCombo(GroupBoxCtrl, "ComboBoxCompAudio", 280, 47);
    // This has to follow the creation of all four controls, because it measures their captions.
    // The right limit of 488 is the right edge of the button above, 408 + 80.
    FitRow({LabelCompData, ComboBoxCompData, LabelCompAudio, ComboBoxCompAudio}, 12, 488);

    Bevel = new vcl::TBevel(this, "Bevel");
    Bevel->SetBounds(0, 310, 512, 2);
    StatusBar = new vcl::TStatusBar(this, "StatusBar");
    // The client height equals the lower edge of the bevel, 310 + 2, so the two numbers have to
    // change together.
    SetClientSize(512, 312);

    // The callback holds a bare pointer to the form, so the drop object must not call it after the
    // form is gone.
    drop_ = new vcl::TDropFiles(this, [this](const std::vector<std::string>& paths) { DropFiles(paths); });
}

void TFormBuildMirel::CreateMenu()
{
    MainMenu = new vcl::TMainMenu(this, "MainMenu");
    // Each item is created with MainMenu as its owner but gets its place in the menu only through
    // the Add calls below.
    auto item = [this](const char* name, int text) { return new vcl::TMenuItem(MainMenu, name, LangText(text)); };
    MenuFile = item("MenuFile", 659);
    MenuFileShowNavi = item("MenuFileShowNavi", 660);
    MenuFileExit = item("MenuFileExit", 661);
    MenuOperation = item("MenuOperation", 662);
    MenuOpeBrowseSrc = item("MenuOpeBrowseSrc", 663);
    MenuOpeFixSrc = item("MenuOpeFixSrc", 664);
    MenuOpeBrowseDst = item("MenuOpeBrowseDst", 665);
    MenuOpeSelectIcon = item("MenuOpeSelectIcon", 666);
    MenuOpeStart = item("MenuOpeStart", 667);
    MenuHelp = item("MenuHelp", 668);
    MenuHelpTopic = item("MenuHelpTopic", 669);
    MenuHelpAbout = item("MenuHelpAbout", 670);
    MainMenu->Items()->Add(MenuFile);
    MainMenu->Items()->Add(MenuOperation);
    MainMenu->Items()->Add(MenuHelp);
    // The order in each of these lists is the order of the entries in the menu, independent of the
    // order in which the items were created.
    for (vcl::TMenuItem* i : {MenuFileShowNavi, MenuFileExit})
        MenuFile->Add(i);
    for (vcl::TMenuItem* i : {MenuOpeBrowseSrc, MenuOpeFixSrc, MenuOpeBrowseDst, MenuOpeSelectIcon, MenuOpeStart})
        MenuOperation->Add(i);
    for (vcl::TMenuItem* i : {MenuHelpTopic, MenuHelpAbout})
        MenuHelp->Add(i);
    MenuFileShowNavi->SetChecked(true);
    // There is no help file on this platform.
    MenuHelpTopic->SetEnabled(false);
}
