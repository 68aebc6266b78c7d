// A small form driven end to end without a screen: a scripted modal dialog, an
// answered message box, a filled list view, a timer on the test clock, and a grab
// of the window to PNG.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>
#include <set>

#include "support/test_roots.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Runs a small disc list through a whole session: discs are added through a modal name dialog,
// deleted after a Yes/No box, counted by a timer, and the window is drawn to a PNG at the end. The
// Add button and the New menu item share one handler, which waits in ShowModal and then reads the
// name from the dialog while that still exists. The test therefore queues each script or answer
// before the press that needs it, because the press returns only when the dialog or box is done.
class TFormDiscName : public TForm {
public:
    explicit TFormDiscName(QWidget* owner) : TForm(owner)
    {
        SetCaption("New disc");
        auto* grid = new QGridLayout(ClientArea());
        LabelName = new TLabel(this, "LabelName");
        LabelName->SetCaption("Disc name:");
        EditName = new TEdit(this, "EditName");
        ButtonOk = new TButton(this, "ButtonOk", "OK");
        // Return presses the default button, which the second scripted dialog relies on.
        ButtonOk->SetDefault(true);
        ButtonOk->OnClick = Bind(this, &TFormDiscName::ButtonOkClick);
        ButtonCancel = new TButton(this, "ButtonCancel", "Cancel");
        ButtonCancel->SetCancel(true);
        // The modal result alone closes the dialog, so Cancel needs no handler.
        ButtonCancel->SetModalResult(mrCancel);
        grid->addWidget(LabelName, 0, 0);
        grid->addWidget(EditName, 0, 1, 1, 2);
        grid->addWidget(ButtonOk, 1, 1);
        grid->addWidget(ButtonCancel, 1, 2);
        // Called last, when the controls exist and are laid out.
        DoCreate();
    }
    TLabel* LabelName;
    TEdit* EditName;
    TButton* ButtonOk;
    TButton* ButtonCancel;

private:
    void ButtonOkClick(TObject*)
    {
        // An empty name sets no result, so the dialog simply stays open.
        if (!EditName->Text().empty()) SetModalResult(mrOk);
    }
};

// The main form under test; its controls are public so that the test can read them directly.
class TFormDemo : public TForm {
public:
    TFormDemo()
    {
        SetCaption("Halverd - Discs");
        SetClientSize(520, 300);
        MainMenu = new TMainMenu(this, "MainMenu");
        auto* file = new TMenuItem(this, "MenuFile", "&File");
        MenuNew = new TMenuItem(this, "MenuNew", "&New disc...");
        MenuNew->OnClick = Bind(this, &TFormDemo::ButtonAddClick);
        MainMenu->Items()->Add(file);
        file->Add(MenuNew);

        auto* column = new QVBoxLayout(ClientArea());
        ListViewDiscs = new TListView(this, "ListViewDiscs");
        ListViewDiscs->SetViewStyle(vsReport);
        ListViewDiscs->SetRowSelect(true);
        ListViewDiscs->Columns().Add()->SetCaption("Name");
        ListViewDiscs->Columns()[0]->SetWidth(200);
        ListViewDiscs->Columns().Add()->SetCaption("Size");
        ListViewDiscs->Columns()[1]->SetWidth(100);
        column->addWidget(ListViewDiscs);
        // Made without a parent: addLayout below hands it to the column, which then owns it.
        auto* row = new QHBoxLayout;
        CheckBoxShare = new TCheckBox(this, "CheckBoxShare", "Share new discs");
        ProgressBar = new TProgressBar(this, "ProgressBar");
        ButtonAdd = new TButton(this, "ButtonAdd", "Add...");
        ButtonAdd->OnClick = Bind(this, &TFormDemo::ButtonAddClick);
        ButtonDelete = new TButton(this, "ButtonDelete", "Delete");
        ButtonDelete->OnClick = Bind(this, &TFormDemo::ButtonDeleteClick);
        row->addWidget(CheckBoxShare);
        // The stretch of 1 gives the progress bar the width the other controls leave over.
        row->addWidget(ProgressBar, 1);
        row->addWidget(ButtonAdd);
        row->addWidget(ButtonDelete);
        column->addLayout(row);
        StatusBar = new TStatusBar(this, "StatusBar");
        TimerClock = new TTimer(this, "TimerClock");
        TimerClock->SetInterval(1000);
        TimerClock->OnTimer = Bind(this, &TFormDemo::TimerClockTimer);
        DoCreate();
    }

    TMainMenu* MainMenu;
    TMenuItem* MenuNew;
    TListView* ListViewDiscs;
    TCheckBox* CheckBoxShare;
    TProgressBar* ProgressBar;
    TButton* ButtonAdd;
    TButton* ButtonDelete;
    TStatusBar* StatusBar;
    TTimer* TimerClock;

private:
    void ButtonAddClick(TObject*)
    {
        TFormDiscName ask(this);
        if (ask.ShowModal() != mrOk) return;
        TListItem* item = ListViewDiscs->Items().Add();
        item->SetCaption(ask.EditName->Text());
        item->SubItems().Add("650 MB");
        // The new disc becomes the selected one, so a Delete right after an Add asks about that
        // disc.
        ListViewDiscs->SetSelected(item);
    }
    void ButtonDeleteClick(TObject*)
    {
        TListItem* item = ListViewDiscs->Selected();
        // With nothing selected no question is asked.
        if (!item) return;
        // The empty caption makes the box use the application's title. The item's own caption is
        // read here, before the item can be deleted.
        if (Application->MessageBox("Delete " + item->Caption() + "?", "", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        item->Delete();
    }
    void TimerClockTimer(TObject*)
    {
        // Stepping comes first so that the status text gives the new position.
        ProgressBar->StepIt();
        StatusBar->SetSimpleText(std::to_string(ListViewDiscs->Items().Count()) + " discs, " +
                                 std::to_string(ProgressBar->Position()) + "% checked");
    }
};

TEST(DemoForm, DrivenHeadlessEndToEndAndGrabbed)
{
    FormTest t;
    Application->SetTitle("Halverd");
    TFormDemo form;
    form.Show();

    // A modal dialog, scripted: the first OK is refused for an empty name.
    t.OnModal<TFormDiscName>([&](TFormDiscName& ask) {
        EXPECT_EQ(ask.Caption(), "New disc");
        t.Press(&ask, "ButtonOk");
        // The refused OK must leave the dialog running, or the name could not be entered next.
        EXPECT_TRUE(ask.Modal());
        t.SetText(&ask, "EditName", "Holiday 2026");
        t.Press(&ask, "ButtonOk");
    });
    t.Press(&form, "ButtonAdd");
    t.OnModal<TFormDiscName>([&](TFormDiscName& ask) {
        t.SetText(&ask, "EditName", "Backup");
        ask.SendKey(VK_RETURN);
    });
    t.Press(&form, "MenuNew");
    t.OnModal<TFormDiscName>([&](TFormDiscName& ask) { t.Press(&ask, "ButtonCancel"); });
    t.Press(&form, "ButtonAdd");
    ASSERT_EQ(form.ListViewDiscs->Items().Count(), 2);
    // The cancelled dialog counts as shown, so there are three dialogs but two discs.
    EXPECT_EQ(t.ModalForms().size(), 3u);

    // A message box, answered: No keeps the disc, Yes deletes it.
    t.AnswerBox(IDNO);
    t.AnswerBox(IDYES);
    // The first press gets No and keeps "Backup" selected, so the second press asks about the same
    // disc and gets Yes.
    t.Press(&form, "ButtonDelete");
    EXPECT_EQ(form.ListViewDiscs->Items().Count(), 2);
    t.Press(&form, "ButtonDelete");
    ASSERT_EQ(form.ListViewDiscs->Items().Count(), 1);
    EXPECT_EQ(form.ListViewDiscs->Items()[0]->Caption(), "Holiday 2026");
    EXPECT_EQ(t.Boxes()[0].text, "Delete Backup?");
    EXPECT_EQ(t.Boxes()[0].caption, "Halverd");
    EXPECT_EQ(t.Boxes()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));

    // One disc is left from above, and these three make the four that the status text reports.
    for (const char* name : {"Music", "Photos", "Install CD"}) {
        TListItem* item = form.ListViewDiscs->Items().Add();
        item->SetCaption(name);
        item->SubItems().Add("700 MB");
    }
    t.Check(&form, "CheckBoxShare", true);

    // The timer fires on the test clock only.
    t.Advance(2999);
    // At 2999 ms the ticks of 1000 and 2000 have run, two steps of 10; one millisecond more brings
    // the third and 30.
    EXPECT_EQ(form.ProgressBar->Position(), 20);
    t.Advance(1);
    EXPECT_EQ(form.StatusBar->SimpleText(), "4 discs, 30% checked");

    std::string png = halverd::test::BinaryDir() + "/demo_form.png";
    ASSERT_TRUE(t.Grab(&form, png));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 520);
    EXPECT_GE(image.height(), 300);
    std::set<QRgb> colours;
    // Every third pixel of every third row is enough to count colours.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);   // text, frames and controls, not a blank window
}

} // namespace
