// The real modal loop and the real Qt message box, as a program runs them: driven
// from a zero-time Qt timer inside the loop, so the test still never blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/vcl/heldbox.h"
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

// Every kind of box lives on its caller's stack with its owner window as Qt parent.
// When the owner goes while the box waits (the program ending under it), the box
// closes unanswered and is left to its caller, who frees it, not deleted twice.
TEST(ProductionLoop, AnOwnerThatGoesUnderAnOpenBoxLeavesTheBoxToItsCaller)
{
    struct Row {
        const char* kind;
        std::function<bool(TForm* owner)> answered;   // opens the box; true when it was answered
    };
    const Row rows[] = {
        {"message box", [](TForm* owner) { return MessageBox(owner, "Eject the disc?", "Halverd", MB_OKCANCEL) != IDCANCEL; }},
        {"modal form",
         [](TForm* owner) {
             TForm box(owner);
             return box.ShowModal() != mrCancel;
         }},
        {"file dialog",
         [](TForm*) {
             TOpenDialog open;
             return open.Execute();
         }},
        {"folder dialog",
         [](TForm* owner) {
             FolderDialogRequest request;
             request.owner = owner;
             std::string folder;
             return Dialogs().FolderDialog(request, folder);
         }},
        {"input box",
         [](TForm*) {
             std::string value = "Alpha";
             return InputQuery("Halverd", "Disc name:", value);
         }},
        {"font dialog",
         [](TForm*) {
             TFontDialog font;
             return font.Execute();
         }},
    };
    FormTest t;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        auto* owner = new TForm;
        owner->Show();
        owner->activateWindow();
        QApplication::processEvents();
        bool went = false;
        vcl::SetModalRunner(nullptr);
        vcl::SetMessageBoxService(nullptr);
        vcl::SetDialogService(nullptr);
        QTimer::singleShot(0, [&] {
            QPointer<QWidget> box = QApplication::activeModalWidget();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->parentWidget(), owner);
            EXPECT_TRUE(BoxOpen());
            delete owner;
            went = true;
            ASSERT_TRUE(box) << "the owner deleted the box its caller holds";
            EXPECT_FALSE(box->isVisible());
        });
        EXPECT_FALSE(row.answered(owner));
        vcl::SetModalRunner(&t);
        vcl::SetMessageBoxService(&t);
        vcl::SetDialogService(&t);
        EXPECT_TRUE(went);
        EXPECT_FALSE(BoxOpen());
        if (!went) delete owner;
    }
}

// A command still running when its window is freed (the program ending or the window
// closing while the command waits: for a box's answer, or in a wait that handles the
// program's events) keeps the window until it returns: the window only hides, and the
// one who keeps its pointer frees it afterwards.
TEST(ProductionLoop, AWindowFreedWhileItsCommandWaitsStaysUntilTheCommandReturns)
{
    struct Row {
        const char* wait;
        std::function<void(TForm* owner)> run;
    };
    const Row rows[] = {
        {"message box", [](TForm* owner) { MessageBox(owner, "Eject the disc?", "Halverd", MB_OKCANCEL); }},
        {"modal form",
         [](TForm* owner) {
             TForm box(owner);
             box.ShowModal();
         }},
        {"wait handling events",
         [](TForm*) {
             for (int i = 0; i < 1000 && !Application->Terminated(); ++i) Application->ProcessMessages();
         }},
    };
    FormTest t;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wait);
        auto* form = new TForm;
        auto* go = new TButton(form, "ButtonGo", "Go");
        form->Show();
        QPointer<TForm> alive(form);
        bool ended = false, stayed = false;
        go->OnClick = [&](TObject*) {
            QTimer::singleShot(0, [&] {
                EXPECT_TRUE(CommandWaits());
                FreeForm(form);   // as a program's close does at the end
                Application->Terminate();
                ended = true;
            });
            row.run(alive);
            // Back from its wait, the command still has its window.
            stayed = !alive.isNull() && !alive->isVisible();
        };
        WithRealServices(t, [&] { go->Click(); });
        EXPECT_TRUE(ended);
        EXPECT_TRUE(stayed);
        EXPECT_FALSE(CommandWaits());
        // Kept by its pointer, and freed once the command is over.
        EXPECT_EQ(form, alive.data());
        FreeForm(form);
        EXPECT_EQ(form, nullptr);
        EXPECT_TRUE(alive.isNull());
        Application->Reset();
    }
}

} // namespace
