// The real modal loop and the real Qt message box, as a program runs them: driven
// from a zero-time Qt timer inside the loop, so the test still never blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Runs body with the real modal runner and message boxes, then puts the test's back.
template <class F>
void WithRealServices(FormTest& t, F body)
{
    vcl::SetModalRunner(nullptr);
    vcl::SetMessageBoxService(nullptr);
    body();
    vcl::SetModalRunner(&t);
    vcl::SetMessageBoxService(&t);
}

TEST(ProductionLoop, ShowModalRunsItsOwnLoopUntilAResultIsSet)
{
    FormTest t;
    TForm form;
    auto* ok = new TButton(&form, "ButtonOk", "OK");
    ok->SetModalResult(mrOk);
    int closes = 0;
    form.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    WithRealServices(t, [&] {
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form.Modal());
            EXPECT_TRUE(form.isVisible());
            ok->Click();
        });
        EXPECT_EQ(form.ShowModal(), mrOk);
    });
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(ProductionLoop, QtMessageBoxGivesTheWindowsResult)
{
    FormTest t;
    WithRealServices(t, [&] {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Halverd");
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));   // MB_DEFBUTTON2
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_EQ(MessageBox(nullptr, "Overwrite the disc?", "Halverd", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), IDYES);
    });
}

// A session's end (SIGTERM) terminates the program while a box waits for an answer:
// the box closes unanswered, and no later box or dialog waits for anybody.
TEST(ProductionLoop, TerminatingClosesTheOpenBoxAndOpensNoOther)
{
    FormTest t;
    WithRealServices(t, [&] {
        QTimer guard;   // fails the test instead of hanging it, should a box still show
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a box showed after the end: " << box->text().toStdString();
                box->reject();
            }
        });
        guard.start(300);
        QTimer::singleShot(0, [] {
            ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
            Application->Terminate();
        });
        EXPECT_EQ(MessageBox(nullptr, "Stop the copy?", "Halverd", MB_YESNO | MB_ICONQUESTION), IDCANCEL);
        EXPECT_EQ(MessageBox(nullptr, "The disc has been written.", "Halverd", MB_OK), IDOK);
        EXPECT_EQ(MessageBox(nullptr, "Retry?", "Halverd", MB_RETRYCANCEL), IDCANCEL);
        vcl::SetDialogService(nullptr);
        TOpenDialog open;
        EXPECT_FALSE(open.Execute());
        vcl::SetDialogService(&t);
    });
    Application->Reset();
}

} // namespace
