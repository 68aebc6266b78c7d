// The standard controls: values, change events as the VCL fires them, user actions.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/vcl/pathbox.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Drives standard controls as a program and its user would, and checks the values, the events
// fired and the state left behind. Each test makes a FormTest first and then a TForm, and acts
// either through a control's own setters or through the FormTest, which finds a control by the
// name it was built with. Handlers that count or record into locals let a test tell a change made
// in code from one made by the user. Where an action must be refused, EXPECT_NONFATAL_FAILURE
// catches the failure the refusal raises and looks for a piece of its text.
TEST(Edit, ChangeFiresFromCodeAndTypingHonoursKeyPressAndMaxLength)
{
    FormTest t;
    TForm form;
    auto* edit = new TEdit(&form, "EditPassword");
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetText("ab");
    // Setting the whole text from code counts as one change, not one for each character.
    EXPECT_EQ(changes, 1);
    edit->OnKeyPress = [](TObject*, char& key) {
        if (key == '#') key = 0;   // dropped
    };
    // With "ab" in the box, 'c' is taken, '#' is zeroed by the handler and uses up no room, 'd'
    // and 'e' bring the length to five, and 'f' no longer fits: "abcde".
    edit->SetMaxLength(5);
    edit->Type("c#def");
    EXPECT_EQ(edit->Text(), "abcde");
    EXPECT_TRUE(edit->Modified());
    edit->SetReadOnly(true);
    // Typing into a read-only box is reported as a test failure, so a script cannot go on as if
    // its text had arrived.
    EXPECT_NONFATAL_FAILURE(edit->Type("x"), "read-only");
    edit->SetPasswordChar('*');
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

// A read-only box does not look as if it took typing: it has the window's face, and
// gets the box's white back when it becomes editable again.
TEST(Edit, AReadOnlyBoxHasTheWindowsFace)
{
    FormTest t;
    TForm form;
    auto* edit = new TEdit(&form, "EditCount");
    const QColor editable = edit->palette().color(QPalette::Base);
    // Were the two colours the same to begin with, the checks below would hold without SetReadOnly
    // doing anything, so the test stops here.
    ASSERT_NE(editable, edit->palette().color(QPalette::Window));
    edit->SetReadOnly(true);
    EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Window));
    edit->SetReadOnly(false);
    EXPECT_EQ(edit->palette().color(QPalette::Base), editable);
}

// A name box shows a host file's name as a Linux user knows it and takes one typed so,
// while the program reads the Windows form; other boxes keep what they hold.
TEST(Edit, APathBoxTakesAndShowsHostPaths)
{
    FormTest t;
    TForm form;
    auto* path = new TEdit(&form, "EditPath");
    auto* name = new TEdit(&form, "EditName");
    // The text is set before the box becomes a path box, so SetPathBox has to convert what is
    // already shown and not just later input.
    path->SetText("Z:\\home\\me");
    vcl::SetPathBox(path);
    EXPECT_EQ(path->text(), QString("/home/me"));
    EXPECT_EQ(path->Text(), "Z:\\home\\me");
    // Typing adds to what the box holds, so the old path is cleared first.
    path->SetText("");
    path->Type("/home/me/discs");
    EXPECT_EQ(path->Text(), "Z:\\home\\me\\discs");
    // A path on C: has no host form here: it is shown and read back unchanged.
    path->SetText("C:\\MIREL");
    EXPECT_EQ(path->text(), QString("C:\\MIREL"));
    EXPECT_EQ(path->Text(), "C:\\MIREL");
    name->Type("/home/me");
    EXPECT_EQ(name->Text(), "/home/me");
}

TEST(Memo, LinesAndTextWithCrLf)
{
    FormTest t;
    TForm form;
    auto* memo = new TMemo(&form, "MemoLog");
    EXPECT_EQ(memo->Lines().Count(), 0);
    memo->Lines().Add("one");
    memo->Lines().Add("two");
    memo->Lines().Add("three");
    EXPECT_EQ(memo->Lines().Count(), 3);
    // CR LF stands between lines only, with none after the last.
    EXPECT_EQ(memo->Text(), "one\r\ntwo\r\nthree");
    memo->Lines().Delete(0);
    EXPECT_EQ(memo->Lines()[0], "two");
    memo->Lines().Delete(1);
    EXPECT_EQ(memo->Lines().Count(), 1);
    memo->Lines().Insert(0, "zero");
    // The insert pushed "two" to index 1, which is the line replaced here.
    memo->Lines().Put(1, "TWO");
    EXPECT_EQ(memo->Lines().ToVector(), (std::vector<std::string>{"zero", "TWO"}));
    memo->SetText("a\r\nb");
    EXPECT_EQ(memo->Lines().Count(), 2);
    memo->Lines().Clear();
    EXPECT_EQ(memo->Lines().Count(), 0);
}

TEST(CheckBox, CheckedFromCodeFiresOnClickAsInTheVcl)
{
    FormTest t;
    TForm form;
    auto* box = new TCheckBox(&form, "CheckBoxAgain", "Show again");
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    box->SetChecked(true);    // no change, no click
    EXPECT_EQ(clicks, 1);
    // The user's click goes through the same event as a change from code, which takes the count
    // from 1 to 2.
    t.Check(&form, "CheckBoxAgain", false);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    // The third state is allowed before it is set.
    box->SetAllowGrayed(true);
    box->SetState(cbGrayed);
    EXPECT_EQ(box->State(), cbGrayed);
}

TEST(RadioButton, SiblingsFormOneGroupAndContainersSeparateGroups)
{
    FormTest t;
    TForm form;
    auto* a = new TRadioButton(&form, "RadioA", "A");
    auto* b = new TRadioButton(&form, "RadioB", "B");
    auto* group = new TGroupBox(&form, "GroupBoxOther", "Other");
    // The parent decides the group: this button belongs to the group box, so checking A or B
    // leaves it alone.
    auto* c = new TRadioButton(group, "RadioC", "C");
    std::vector<std::string> clicked;
    // The button is captured by value because r is gone once the loop ends, while the handlers run
    // later.
    for (TRadioButton* r : {a, b, c}) r->OnClick = [&, r](TObject*) { clicked.push_back(r->Name()); };
    a->SetChecked(true);
    c->SetChecked(true);
    t.Check(&form, "RadioB", true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked());
    // Unchecking A by way of B adds no entry: only a button that becomes checked reports a click.
    EXPECT_EQ(clicked, (std::vector<std::string>{"RadioA", "RadioC", "RadioB"}));
}

TEST(ComboBox, ItemIndexFromCodeIsQuietPickFiresOnChange)
{
    FormTest t;
    TForm form;
    auto* combo = new TComboBox(&form, "ComboBoxSize");
    combo->SetStyle(csDropDownList);
    combo->Items().Assign(std::vector<std::string>{"650 MB", "700 MB", "800 MB"});
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo->Text(), "700 MB");
    // Pick acts for the user, so unlike SetItemIndex above it fires OnChange.
    t.Pick(&form, "ComboBoxSize", 2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(changes, 1);
    t.Pick(&form, "ComboBoxSize", std::string("650 mb"));   // found ignoring case
    EXPECT_EQ(combo->ItemIndex(), 0);
    // Three items have the indexes 0 to 2, and the message names both the control and the class of
    // its form.
    EXPECT_NONFATAL_FAILURE(t.Pick(&form, "ComboBoxSize", 7), "ComboBoxSize of TForm has no item 7");
    // The address of changes merely serves as a pointer that can be recognised again; the new item
    // is the fourth, at index 3.
    combo->Items().AddObject("900 MB", &changes);
    EXPECT_EQ(combo->Items().GetObject(3), &changes);
}

TEST(ListBox, PickSelectsAndClicks)
{
    FormTest t;
    TForm form;
    auto* list = new TListBox(&form, "ListBoxDrives");
    list->Items().Add("D:");
    list->Items().Add("E:");
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    // One pick does both things: it selects the item and fires OnClick once.
    t.Pick(&form, "ListBoxDrives", std::string("E:"));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Selected(1));
    EXPECT_EQ(clicks, 1);
}

TEST(Containers, PagesPanelsProgressStatus)
{
    FormTest t;
    TForm form;
    auto* pages = new TPageControl(&form, "PageControlMain");
    auto* first = new TTabSheet(pages, "TabSheetGeneral", "General");
    auto* second = new TTabSheet(pages, "TabSheetNetwork", "Network");
    EXPECT_EQ(pages->PageCount(), 2);
    // The sheets are numbered from 0 in the order they were made, so the second has index 1.
    pages->SetActivePage(second);
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(first->Caption(), "General");
    second->SetTabVisible(false);
    EXPECT_FALSE(second->TabVisible());
    auto* bar = new TProgressBar(&form, "ProgressBar");
    bar->SetMax(30);
    bar->SetStep(10);
    // Steps of 10 up to a Max of 30 give 10, 20, 30, and the fourth step gives 10 again, neither 0
    // nor a bar stuck at 30.
    for (int i = 0; i < 4; ++i) bar->StepIt();
    EXPECT_EQ(bar->Position(), 10);   // past Max it starts again from Min
    auto* status = new TStatusBar(&form, "StatusBar");
    status->SetSimpleText("Ready");
    EXPECT_EQ(status->SimpleText(), "Ready");
    auto* panel = new TPanel(&form, "PanelD", "D");
    int clicks = 0;
    panel->OnClick = [&](TObject*) { ++clicks; };
    t.Press(&form, "PanelD");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(panel->Caption(), "D");
}

TEST(TreeView, NodesAndSelection)
{
    FormTest t;
    TForm form;
    auto* tree = new TTreeView(&form, "TreeViewFolders");
    TTreeNode* root = tree->Items().AddChild(nullptr, "Root");
    TTreeNode* child = tree->Items().AddChild(root, "Child");
    TTreeNode* changed = nullptr;
    tree->OnChange = [&](TObject*, TTreeNode* node) { changed = node; };
    tree->ClickNode(child);
    EXPECT_EQ(tree->Selected(), child);
    EXPECT_EQ(changed, child);
    EXPECT_EQ(child->Parent(), root);
    EXPECT_EQ(root->Count(), 1);
    // Deleting a node takes its children along, so neither root nor child may be used after this.
    tree->Items().Delete(root);
    EXPECT_EQ(tree->Items().Count(), 0);
}

// No help viewer here: a form's help commands are hidden when it shows, whatever the
// form, and its other commands stay.
TEST(Menus, HelpCommandsAreHiddenWhenAFormShows)
{
    FormTest t;
    TForm form;
    auto* menu = new TMainMenu(&form, "MainMenu");
    auto* help = new TMenuItem(&form, "MenuHelp", "&Help");
    auto* topic = new TMenuItem(&form, "MenuHelpTopic", "&Topics");
    auto* about = new TMenuItem(&form, "MenuHelpAbout", "&About");
    menu->Items()->Add(help);
    help->Add(topic);
    help->Add(about);
    auto* button = new TButton(&form, "ButtonHelp", "Help");
    auto* ok = new TButton(&form, "ButtonOk", "OK");
    // Building the menu hides nothing; the check before Show proves that showing the form does it.
    EXPECT_TRUE(topic->Visible());
    form.Show();
    EXPECT_FALSE(topic->Visible());
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(about->Visible());
    // MenuHelp still has About to offer, so both stay although their names contain Help.
    EXPECT_TRUE(help->Visible());
    EXPECT_TRUE(ok->isVisible());
    form.Hide();
}

TEST(Menus, ClickRunsHandlersAndRefusesDisabledItems)
{
    FormTest t;
    TForm form;
    auto* menu = new TMainMenu(&form, "MainMenu");
    auto* file = new TMenuItem(&form, "MenuFile", "&File");
    auto* exit = new TMenuItem(&form, "MenuExit", "E&xit");
    auto* big = new TMenuItem(&form, "MenuBig", "Large icons");
    auto* small = new TMenuItem(&form, "MenuSmall", "Small icons");
    menu->Items()->Add(file);
    file->Add(exit);
    file->Add(big);
    file->Add(small);
    int exits = 0;
    exit->OnClick = [&](TObject*) { ++exits; };
    t.Press(&form, "MenuExit");
    EXPECT_EQ(exits, 1);
    exit->SetEnabled(false);
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "MenuExit"), "cannot choose menu item MenuExit: it is disabled");
    // A disabled parent blocks its items too: MenuExit is enabled again, yet its click is refused
    // and the message names MenuFile.
    file->SetEnabled(false);
    exit->SetEnabled(true);
    EXPECT_NONFATAL_FAILURE(exit->Click(), "MenuFile is disabled");
    // Radio items of one parent exclude each other, so checking the second clears the first.
    big->SetRadioItem(true);
    small->SetRadioItem(true);
    big->SetChecked(true);
    small->SetChecked(true);
    EXPECT_FALSE(big->Checked());
    EXPECT_TRUE(small->Checked());
    // Without this the click below would be refused because of the parent.
    file->SetEnabled(true);
    small->Click();   // a click leaves Checked to the handler
    EXPECT_TRUE(small->Checked());
    EXPECT_EQ(file->Count(), 3);
}

TEST(PopupMenu, OnPopupRunsBeforeShowing)
{
    FormTest t;
    TForm form;
    auto* popup = new TPopupMenu(&form, "PopupMenuDisc");
    auto* eject = new TMenuItem(&form, "MenuEject", "Eject");
    popup->Items()->Add(eject);
    // The handler can still change items for this showing, as it runs before the menu comes up.
    popup->OnPopup = [&](TObject*) { eject->SetEnabled(false); };
    popup->Popup(10, 10);
    EXPECT_FALSE(eject->Enabled());
    popup->Menu()->hide();
}

TEST(TrayIcon, StateAndInjectedClicks)
{
    FormTest t;
    TForm form;
    auto* tray = new TTrayIcon(&form, "TrayIcon");
    EXPECT_TRUE(DesktopHasTray());
    tray->SetHint("Halverd");
    tray->SetVisible(true);
    std::string seen;
    tray->OnDblClick = [&](TObject*) { seen += "dbl;"; };
    tray->OnRightDown = [&](TObject*) { seen += "down;"; };
    tray->OnRightUp = [&](TObject*) { seen += "up;"; };
    tray->DblClick();
    // A right click is two events, down and then up, and the string keeps their order.
    tray->RightClick();
    EXPECT_EQ(seen, "dbl;down;up;");
    EXPECT_EQ(TrayIcons().back(), tray);
    EXPECT_TRUE(tray->Visible());
}

TEST(Palette, RegisteredClassesAreCreatedByName)
{
    FormTest t;
    TForm form;
    // The factory is kept under the class name, and CreateComponent later finds it by that name
    // and returns what it makes.
    RegisterComponent("Test", "TEdit", [](QWidget* parent) { return new TEdit(parent); });
    EXPECT_EQ(PaletteClasses("Test"), std::vector<std::string>{"TEdit"});
    TControl* made = CreateComponent("TEdit", &form);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), "TEdit");
    // An unknown class name gives null and no failure, so callers have to check the result.
    EXPECT_EQ(CreateComponent("TNothing", &form), nullptr);
}

} // namespace
