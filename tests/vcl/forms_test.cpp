// TForm and the modal runner: scripts, modal results, close rules, keys, focus; the
// window other programs find.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QPointer>

#include "platform/winmsg.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// A small dialog the form tests run. It writes its events to log, and allowClose and closeAction
// decide what OnCloseQuery and OnClose answer. OK sets the result through ButtonOkClick, while
// Cancel closes by its ModalResult alone. A test queues a script with OnModal before it calls
// ShowModal; the script works on the open form and has to leave it closed, and ShowModal returns
// the result it closed with.
class TFormAsk : public TForm {
public:
    explicit TFormAsk(QWidget* owner = nullptr) : TForm(owner)
    {
        SetCaption("Ask");
        EditName = new TEdit(this, "EditName");
        EditName->SetBounds(8, 8, 200, 24);
        ButtonOk = new TButton(this, "ButtonOk", "OK");
        ButtonOk->SetBounds(8, 40, 80, 26);
        ButtonOk->SetDefault(true);
        ButtonOk->OnClick = Bind(this, &TFormAsk::ButtonOkClick);
        ButtonCancel = new TButton(this, "ButtonCancel", "Cancel");
        ButtonCancel->SetBounds(96, 40, 80, 26);
        ButtonCancel->SetCancel(true);
        ButtonCancel->SetModalResult(mrCancel);
        OnCreate = [this](TObject*) { log += "create;"; };
        OnShow = [this](TObject*) { log += "show;"; };
        OnHide = [this](TObject*) { log += "hide;"; };
        OnCloseQuery = [this](TObject*, bool& canClose) {
            log += "query;";
            canClose = allowClose;
        };
        OnClose = [this](TObject*, TCloseAction& action) {
            log += "close;";
            action = closeAction;
        };
        // This comes last, when the controls and handlers are in place. Called before OnCreate is
        // set, it would leave "create;" out of the log.
        DoCreate();
    }
    // log and the other members still exist while this body runs, so a handler raised from here
    // may use them. By the time the TForm destructor runs they are gone.
    ~TFormAsk() override { DoDestroy(); }

    TEdit* EditName;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    std::string log;
    // This and closeAction are read at each attempt to close, so a script can have one attempt
    // refused, change the switch and close again.
    bool allowClose = true;
    TCloseAction closeAction = caHide;
    std::string accepted;

private:
    // The name is stored before the result is set, so a caller that gets mrOk finds it in
    // accepted. An empty name leaves both as they were.
    void ButtonOkClick(TObject*)
    {
        if (EditName->Text().empty()) return;   // stays open
        accepted = EditName->Text();
        SetModalResult(mrOk);
    }
};

// A second form class, so a script can be queued for a type other than the form that runs. It also
// serves as a plain owner.
class TFormOther : public TForm {
public:
    TFormOther() { SetCaption("Other"); }
};

TEST(Form, ScriptDrivesModalFormAndHandlersSetTheResult)
{
    FormTest t;
    TFormAsk form;
    // OnModal only queues the script, which runs inside ShowModal below. What it captures by
    // reference must live until then.
    t.OnModal<TFormAsk>([&](TFormAsk& f) {
        EXPECT_TRUE(f.Modal());
        f.ButtonOk->Click();              // empty name: the handler keeps the form open
        EXPECT_TRUE(f.Modal());
        t.SetText(&f, "EditName", "Alpha");
        t.Press(&f, "ButtonOk");
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.accepted, "Alpha");
    EXPECT_FALSE(form.Modal());
    EXPECT_FALSE(form.isVisible());
    // The query comes before OnClose, and hiding comes last. The click with an empty name adds no
    // entry, because it sets no result and so starts no close.
    EXPECT_EQ(form.log, "create;show;query;close;hide;");
    EXPECT_EQ(t.ModalForms(), std::vector<std::string>{"TFormAsk"});
}

TEST(Form, ButtonModalResultAndCloseQueryRefusal)
{
    FormTest t;
    TFormAsk form;
    form.allowClose = false;
    t.OnModal<TFormAsk>([](TFormAsk& f) {
        f.ButtonCancel->Click();          // refused by OnCloseQuery: the result goes back to 0
        EXPECT_TRUE(f.Modal());
        EXPECT_EQ(f.ModalResult(), mrNone);
        f.allowClose = true;
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, OnCloseWithCaNoneKeepsModalFormOpen)
{
    FormTest t;
    TFormAsk form;
    // Here the query agrees and OnClose refuses: caNone stops the close at its second stage.
    form.closeAction = caNone;
    t.OnModal<TFormAsk>([](TFormAsk& f) {
        f.Close();                        // a modal form's Close sets mrCancel
        EXPECT_TRUE(f.Modal());
        f.closeAction = caHide;
        f.Close();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, EnterPressesDefaultAndEscapePressesCancel)
{
    FormTest t;
    TFormAsk form;
    t.OnModal<TFormAsk>([](TFormAsk& f) {
        // The name must be there before Enter, as the OK handler ignores an empty one.
        f.EditName->SetText("Beta");
        f.SendKey(VK_RETURN);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    t.OnModal<TFormAsk>([](TFormAsk& f) { f.SendKey(VK_ESCAPE); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    // Cancel out of use leaves OK the form's only button: Escape takes it, as it does
    // on a box with only OK (a progress box once its work has ended).
    form.ButtonCancel->SetEnabled(false);
    // The OK handler still needs a name. "Beta" is left in the edit from the first run of this
    // same form, so the press gives mrOk.
    t.OnModal<TFormAsk>([](TFormAsk& f) { f.SendKey(VK_ESCAPE); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    form.ButtonOk->SetEnabled(false);
    t.OnModal<TFormAsk>([](TFormAsk& f) {
        f.SendKey(VK_ESCAPE);   // no usable button: the form stays
        EXPECT_TRUE(f.Modal());
        f.Close();
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, AFormShownWhileAModalFormRunsIsHeldByItTillHidden)
{
    FormTest t;
    TFormOther owner;
    // shown and modal have the same owner, so the parent checks below can tell a form held by the
    // modal one from a form left with its owner.
    TForm shown(&owner);
    TFormAsk modal(&owner);
    t.OnModal<TFormAsk>([&](TFormAsk& f) {
        shown.Show();   // a wait for the disc over a running dialog: above it, taking input
        EXPECT_EQ(shown.parentWidget(), &f);
        shown.Hide();
        EXPECT_EQ(shown.parentWidget(), &owner);
        // The modal form's own owner, shown again (a main window a timer shows), and a
        // form already on screen stay where they are.
        owner.Show();
        EXPECT_EQ(owner.parentWidget(), nullptr);
        TForm onScreen(&owner);
        // This puts the form on screen first, so the Show after it meets a form that is already
        // visible and leaves its parent alone.
        onScreen.setVisible(true);
        onScreen.Show();
        EXPECT_EQ(onScreen.parentWidget(), &owner);
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(modal.ShowModal(), mrCancel);
    shown.Show();   // no modal form: it stays with its owner
    EXPECT_EQ(shown.parentWidget(), &owner);
    shown.Hide();

    // A modal form deleted while it holds a shown form gives it back first.
    auto* brief = new TFormAsk(&owner);
    t.OnModal<TFormAsk>([&](TFormAsk& f) {
        // shown is not hidden before the script ends, so brief still holds it after ShowModal
        // returns.
        shown.Show();
        f.ButtonCancel->Click();
    });
    brief->ShowModal();
    EXPECT_EQ(shown.parentWidget(), brief);
    // Qt deletes a widget's children along with it. shown is a local object, so it must be back
    // with owner before that happens, or it would be destroyed twice.
    delete brief;
    EXPECT_EQ(shown.parentWidget(), &owner);
    EXPECT_FALSE(shown.isVisible());
}

TEST(Form, KeyPreviewSeesKeysFirstAndCanEatThem)
{
    FormTest t;
    TFormAsk form;
    std::vector<Word> seen;
    form.SetKeyPreview(true);
    form.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        // The key is recorded before it is zeroed, so seen holds VK_RETURN although the handler
        // eats it. VK_ESCAPE passes unchanged and presses Cancel.
        seen.push_back(key);
        if (key == VK_RETURN) key = 0;
    };
    t.OnModal<TFormAsk>([](TFormAsk& f) {
        f.EditName->SetText("Gamma");
        f.SendKey(VK_RETURN);             // eaten: OK is not pressed
        EXPECT_TRUE(f.Modal());
        f.SendKey(VK_ESCAPE);
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(seen, (std::vector<Word>{VK_RETURN, VK_ESCAPE}));
}

TEST(Form, UnexpectedModalFormFailsTheTest)
{
    FormTest t;
    TFormAsk form;
    // This script waits for a TFormOther, but a TFormAsk runs first. That run is reported and ends
    // with mrCancel, so the test does not hang.
    t.OnModal<TFormOther>([](TFormOther& f) { f.Close(); });
    TFormOther other;
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = form.ShowModal(), "unexpected modal form TFormAsk");
    EXPECT_EQ(result, mrCancel);
    // The script was not used up by the unexpected form: it is still queued and closes this one.
    EXPECT_EQ(other.ShowModal(), mrCancel);
}

TEST(Form, ScriptLeavingTheFormOpenFails)
{
    FormTest t;
    TFormAsk form;
    t.OnModal<TFormAsk>([](TFormAsk&) {});
    EXPECT_NONFATAL_FAILURE(form.ShowModal(), "TFormAsk is still open after its script");
}

TEST(Form, PressingDisabledOrMissingControlFailsClearly)
{
    FormTest t;
    TFormAsk form;
    form.ButtonOk->SetEnabled(false);
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "ButtonOk"), "cannot press ButtonOk of TFormAsk: it is disabled");
    // Click called directly makes the same check as a press through FormTest.
    EXPECT_NONFATAL_FAILURE(form.ButtonOk->Click(), "it is disabled");
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "ButtonGone"), "no control named ButtonGone in TFormAsk");
    form.ButtonOk->SetEnabled(true);
    // The button itself is enabled again, so this failure comes from the form's state alone.
    form.SetEnabled(false);               // a disabled form (below a modal one) takes no clicks
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "ButtonOk"), "is disabled");
    form.SetEnabled(true);
    form.ButtonCancel->SetVisible(false);
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "ButtonCancel"), "it is hidden");
}

TEST(Form, NonModalCloseHidesOrFrees)
{
    FormTest t;
    // A QPointer turns null when its object is destroyed, so the test can see that the form is
    // gone without touching it.
    QPointer<TFormAsk> form = new TFormAsk;
    form->Show();
    EXPECT_TRUE(form->isVisible());
    form->Close();
    EXPECT_FALSE(form->isVisible());
    form->closeAction = caFree;
    form->Show();
    form->Close();
    // The pump gives a deletion left to the event loop its turn before the pointer is checked.
    t.Pump();
    EXPECT_TRUE(form.isNull());
}

TEST(Form, AShownFormIsAWindowOtherProgramsFindByItsClassAndCaption)
{
    FormTest t;
    QPointer<TFormAsk> form = new TFormAsk;
    form->Show();
    const platform::HWND window = platform::FindWindow("TFormAsk", "Ask");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, form->Handle());
    form->SetCaption("Ask again");
    // Both class and caption must match. The old caption finds nothing, while the new one finds
    // the same handle, so a new caption keeps the window.
    EXPECT_EQ(platform::FindWindow("TFormAsk", "Ask"), nullptr);
    EXPECT_EQ(platform::FindWindow("TFormAsk", "Ask again"), window);
    form->Hide();
    // Hiding keeps the window and its handle, so it can still be found.
    EXPECT_EQ(platform::FindWindow("TFormAsk", "Ask again"), window);
    // Posted WM_CLOSE closes it as its close box does; once freed, it is gone.
    form->closeAction = caFree;
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    // Posting only queues the message. The close, and the freeing that caFree asks for, take place
    // while events are pumped.
    t.Pump();
    t.Pump();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(platform::IsWindow(window));
}

TEST(Form, ClosingTheMainFormTerminatesTheApplication)
{
    FormTest t;
    TFormAsk form;
    Application->SetMainForm(&form);
    form.Show();
    // closeAction is still caHide, so this only hides the form, which is a local object; being the
    // main form is what ends the application.
    form.Close();
    EXPECT_TRUE(Application->Terminated());
}

TEST(Form, ActiveControlIsTrackedByTheLayer)
{
    FormTest t;
    TFormAsk form;
    // The form is not shown in this test, so Qt has no active window to give the focus to. The
    // answers must come from the form's own record of its active control.
    form.EditName->SetFocus();
    EXPECT_EQ(form.ActiveControl(), form.EditName);
    EXPECT_TRUE(form.EditName->Focused());
    form.SetActiveControl(form.ButtonOk);
    EXPECT_TRUE(form.ButtonOk->Focused());
    EXPECT_FALSE(form.EditName->Focused());
}

// Qt takes the focus from a window it disables and gives none back: after a busy spell,
// or a first show while busy, the keys must reach the form's control again.
TEST(Form, AFormEnabledAgainGivesTheKeysBackToItsControl)
{
    FormTest t;
    TFormAsk form;
    form.Show();
    // ButtonCancel is not the form's first control, so getting the focus back shows that the form
    // remembered it.
    form.SetActiveControl(form.ButtonCancel);
    t.Pump();
    // hasFocus can be true only in the active window, so the checks below mean nothing without
    // this.
    ASSERT_TRUE(form.isActiveWindow());
    form.SetEnabled(false);
    t.Pump();
    form.SetEnabled(true);
    t.Pump();
    EXPECT_TRUE(form.ButtonCancel->hasFocus());
    EXPECT_EQ(form.ActiveControl(), form.ButtonCancel);

    TFormAsk late;
    // Disabled before its first show, this form has had no control chosen. Once enabled, it gives
    // the focus to EditName, the first one created.
    late.SetEnabled(false);
    late.Show();
    t.Pump();
    late.SetEnabled(true);
    t.Pump();
    ASSERT_TRUE(late.isActiveWindow());
    EXPECT_TRUE(late.EditName->hasFocus());
    EXPECT_EQ(late.ActiveControl(), late.EditName);
}

TEST(Form, StyleAndPlacement)
{
    FormTest t;
    TFormAsk form;
    form.SetFormStyle(fsStayOnTop);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // A new border style must not drop flags set earlier, so stay-on-top is checked again after
    // it.
    form.SetBorderStyle(bsNone);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    form.SetFormStyle(fsNormal);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    form.SetBounds(10, 20, 300, 200);
    EXPECT_EQ(form.Left(), 10);
    EXPECT_EQ(form.Width(), 300);
    form.SetClientSize(400, 300);
    EXPECT_GE(form.ClientWidth(), 400);
    EXPECT_GE(form.ClientHeight(), 300);
}

TEST(Form, HandlerExceptionsGoToOnException)
{
    FormTest t;
    TFormAsk form;
    std::string caught;
    Application->OnException = [&](TObject*, const std::exception& e) { caught = e.what(); };
    form.ButtonOk->OnClick = [](TObject*) { throw std::runtime_error("boom"); };
    // The exception does not leave Click. It goes to OnException, and the test carries on.
    form.ButtonOk->Click();
    EXPECT_EQ(caught, "boom");
}

TEST(Form, HandlerExceptionWithoutOnExceptionShowsAnErrorBox)
{
    FormTest t;
    TFormAsk form;
    Application->SetTitle("Halverd");
    form.ButtonOk->OnClick = [](TObject*) { throw std::runtime_error("disc full"); };
    // The answer is queued first because the box comes up inside Click.
    t.AnswerBox(IDOK);
    form.ButtonOk->Click();
    // An assertion, since the lines below index the first box.
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "disc full");
    EXPECT_EQ(t.Boxes()[0].caption, "Halverd");
    EXPECT_EQ(t.Boxes()[0].flags, MB_ICONERROR);
}

} // namespace
