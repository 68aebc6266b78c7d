// The stack of modal forms and the window snapshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "platform/winmsg.h"
#include "rvl/gui/rvwin.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Checks how a stack of modal forms passes enabled state, cursor and foreground from one form to
// the next, how window snapshots fill up and are capped, and how a posted message reaches its
// window procedure. Each test creates a FormTest before its forms. The stack tests push, pop,
// remove or reset forms, then read the result from the forms as well as from the stack. The
// snapshot tests create their windows first, because the list is taken at construction and renewed
// by Enumerate.
TEST(RVFormStack, PushDisablesTheFormBelowAndPopGivesItBack)
{
    FormTest t;
    TForm a, b;
    a.Show();
    RVFormStack stack;
    ASSERT_TRUE(stack.Push(&a));
    EXPECT_TRUE(a.Enabled());
    ASSERT_TRUE(stack.Push(&b));
    EXPECT_FALSE(a.Enabled());
    EXPECT_EQ(a.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(stack.Top(), &b);
    EXPECT_EQ(stack.TopHandle(), &b);
    ASSERT_TRUE(stack.Pop());
    EXPECT_TRUE(a.Enabled());
    EXPECT_TRUE(a.Visible());
    EXPECT_EQ(a.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(ForegroundWindow(), &a);
    EXPECT_EQ(stack.Top(), &a);
}

// Pop must restore the state recorded at the push, not simply enable the form: a was already
// disabled when b covered it, so it comes back disabled.
TEST(RVFormStack, TheFormBelowGetsBackTheStateItHadWhenCovered)
{
    FormTest t;
    TForm a, b;
    RVFormStack stack;
    stack.Push(&a);
    a.SetEnabled(false);   // disabled by its own code before b came
    stack.Push(&b);
    stack.Pop(&b);
    EXPECT_FALSE(a.Enabled());
}

// A note window taken off the stack from under a modal form (the note hidden while a
// message box shows) leaves the modal form as it is: recorded before it was shown,
// the form on top must not be hidden inside its own modal loop.
TEST(RVFormStack, AFormTakenFromUnderTheTopLeavesTheTopAsItIs)
{
    FormTest t;
    TForm main, note, wizard;
    main.Show();
    RVFormStack stack;
    stack.Push(&main);
    note.Show();
    stack.Push(&note);
    stack.Push(&wizard);   // pushed before it shows, as a modal form is
    wizard.Show();
    ASSERT_TRUE(stack.Remove(&note));
    EXPECT_TRUE(wizard.Visible());
    EXPECT_EQ(stack.Top(), &wizard);
    // With note gone, this pop has to reach main directly and restore the state main had before
    // note covered it.
    ASSERT_TRUE(stack.Pop(&wizard));
    EXPECT_TRUE(main.Enabled()) << "the form that comes back on top gets its state back";
}

TEST(RVFormStack, FullStackRefusesAndChangesNothing)
{
    FormTest t;
    // Declared before the stack, so the forms outlive the stack that points to them.
    std::vector<std::unique_ptr<TForm>> forms;
    RVFormStack stack;
    for (int i = 0; i < RVFormStack::kMaxForms; ++i) {
        forms.push_back(std::make_unique<TForm>());
        ASSERT_TRUE(stack.Push(forms.back().get()));
    }
    TForm extra;
    TForm* top = stack.Top();
    EXPECT_FALSE(stack.Push(&extra));
    EXPECT_EQ(stack.Count(), RVFormStack::kMaxForms);
    EXPECT_EQ(stack.Top(), top);
    // A refused push must fail before it touches the current top, or that form would stay disabled
    // with nothing above it to pop.
    EXPECT_TRUE(top->Enabled());
    EXPECT_FALSE(stack.Push(nullptr));
}

TEST(RVFormStack, RemoveTakesEveryEntryOfTheForm)
{
    FormTest t;
    TForm a, b;
    RVFormStack stack;
    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&a);
    // The stack holds a, b, a at this point; one call drops both entries of a, so the count goes
    // from 3 to 1.
    EXPECT_TRUE(stack.Remove(&a));
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(stack.Top(), &b);
    EXPECT_FALSE(stack.Remove(&a));
}

TEST(RVFormStack, EmptyStackAndEnableTop)
{
    FormTest t;
    RVFormStack stack;
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.TopHandle(), nullptr);
    EXPECT_FALSE(stack.EnableTop(true));
    EXPECT_FALSE(stack.Pop());
    TForm a;
    stack.Reset(&a);
    // After Reset with a form there is a top again, so EnableTop, which failed on the empty stack,
    // now succeeds.
    EXPECT_TRUE(stack.EnableTop(false));
    EXPECT_FALSE(a.Enabled());
    stack.Reset();
    EXPECT_EQ(stack.Count(), 0);
}

TEST(RVFormStack, ShowTopEnablesShowsAndBringsForward)
{
    FormTest t;
    RVFormStack stack;
    EXPECT_FALSE(stack.ShowTop());
    TForm a, b;
    a.Show();
    stack.Push(&a);
    stack.Push(&b);
    b.SetEnabled(false);
    // Push alone does not show a form, so showing b is left to ShowTop.
    EXPECT_FALSE(b.Visible());
    ASSERT_TRUE(stack.ShowTop());
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(ForegroundWindow(), &b);
    EXPECT_FALSE(a.Enabled());   // the form below stays covered
}

TEST(RVFormStack, ADeletedFormLeavesTheMainWindowAsTopHandle)
{
    FormTest t;
    TForm main;
    Application->SetMainForm(&main);
    RVFormStack stack;
    // Allocated by hand because it has to die while its entry is still on the stack.
    auto* gone = new TForm;
    stack.Push(gone);
    delete gone;
    EXPECT_EQ(stack.TopHandle(), &main);
}

TEST(RVEnumWindows, SnapshotStopsAt1024)
{
    FormTest t;
    std::vector<std::unique_ptr<QWidget>> windows;
    // Stops once there is at least one window more than the cap, so the snapshot is forced to cut
    // the list.
    while (static_cast<int>(QApplication::topLevelWidgets().size()) <= RVEnumWindows::kMaxWindows)
        windows.push_back(std::make_unique<QWidget>());
    RVEnumWindows snapshot;
    EXPECT_EQ(snapshot.Count(), RVEnumWindows::kMaxWindows);
    // False reports a cut list; the same snapshot returns true below, once enough windows are
    // gone.
    EXPECT_FALSE(snapshot.Enumerate(nullptr));
    windows.clear();
    EXPECT_TRUE(snapshot.Enumerate(nullptr));
    EXPECT_LT(snapshot.Count(), RVEnumWindows::kMaxWindows);
}

TEST(RVEnumWindows, ChildWindowsOfAParent)
{
    FormTest t;
    TForm form;
    auto* button = new TButton(&form, "ButtonOk");
    RVEnumWindows children(&form);
    bool found = false;
    for (int i = 0; i < children.Count(); ++i) found = found || children.Item(i) == button;
    EXPECT_TRUE(found);
}

// The name matters: RVGetClassName is expected to return it, and the search compares it.
class TApplication : public QWidget, public vcl::TObject {};   // a window of that class name

TEST(RVEnumWindows, DevelopmentEnvironmentIsFoundByTitleAndClass)
{
    FormTest t;
    EXPECT_FALSE(RVIsDevelopmentIdeRunning());
    QWidget main;
    main.setWindowTitle("RV Builder - Project1");
    // The title alone is not enough, since this window has another class name.
    EXPECT_FALSE(RVIsDevelopmentIdeRunning());
    TApplication app;
    app.setWindowTitle("RV Builder - Project1");
    EXPECT_EQ(RVGetClassName(&app), "TApplication");
    EXPECT_TRUE(RVIsDevelopmentIdeRunning());
}

} // namespace

namespace {

TEST(RVEnumWindows, SessionWindowsOfOtherProgramsAreSeenToo)
{
    FormTest t;
    platform::HWND ide = platform::CreateWindowEndpoint("TApplication", "RV Builder - Project2",
                                                       [](platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) { return platform::LRESULT{0}; });
    ASSERT_NE(ide, nullptr);
    RVEnumWindows snapshot;
    bool found = false;
    for (int i = 0; i < snapshot.Count(); ++i) found = found || snapshot.Item(i) == ide;
    EXPECT_TRUE(found);
    EXPECT_EQ(RVGetClassName(ide), "TApplication");
    EXPECT_EQ(RVGetWindowText(ide), "RV Builder - Project2");
    EXPECT_TRUE(RVIsDevelopmentIdeRunning());   // another program's application window
    // Once the endpoint is destroyed the search must find nothing, so results may not be kept
    // between calls.
    platform::DestroyWindow(ide);
    EXPECT_FALSE(RVIsDevelopmentIdeRunning());
}

TEST(WindowMessages, ArriveWhileTheApplicationProcessesMessages)
{
    FormTest t;
    std::vector<platform::UINT> received;
    platform::HWND window = platform::CreateWindowEndpoint("TFormDummy", "Halverd test",
        [&](platform::HWND, platform::UINT msg, platform::WPARAM, platform::LPARAM) {
            received.push_back(msg);
            return platform::LRESULT{0};
        });
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_USER + 1, 0, 0));
    // Posting only queues the message; the window procedure runs later, inside ProcessMessages.
    EXPECT_TRUE(received.empty());
    Application->ProcessMessages();
    EXPECT_EQ(received, std::vector<platform::UINT>{platform::WM_USER + 1});
    // The callback refers to the local vector, so the window is destroyed while the vector still
    // exists.
    platform::DestroyWindow(window);
}

} // namespace
