// The message-box and dialog services: recorded, answered from queues, checked.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/vcl/paths.h"
#include "platform/vcl/toolkittexts.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

using halverd::test::FormTest;

namespace {

TEST(MessageBoxes, AnsweredInOrderAndRecordedWithFlags)
{
    FormTest t;
    t.AnswerBox(IDYES);
    t.AnswerBox(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "Exit now?", "Halverd", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "Disc is full", "Halverd", 0x131), IDCANCEL);
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[0].text, "Exit now?");
    EXPECT_EQ(t.Boxes()[0].flags, 0x124u);
    EXPECT_EQ(t.Boxes()[1].flags, 0x131u);
}

TEST(MessageBoxes, UnexpectedBoxFailsAndGetsTheSafeAnswer)
{
    FormTest t;
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = MessageBox(nullptr, "Overwrite?", "Halverd", MB_OKCANCEL),
                            "unexpected message box \"Halverd\": \"Overwrite?\" (flags 0x1)");
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MessageBoxes, AnswerThatTheBoxCannotGiveFails)
{
    FormTest t;
    t.AnswerBox(IDYES);
    EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Done", "Halverd", MB_OK), "answer 6 cannot come from");
}

TEST(MessageBoxes, ApplicationBoxTakesTheTitleAsDefaultCaption)
{
    FormTest t;
    Application->SetTitle("Mirel");
    t.AnswerBox(IDOK);
    Application->MessageBox("Ready", "", MB_ICONINFORMATION);
    EXPECT_EQ(t.Boxes().at(0).caption, "Mirel");
}

// A program that lives in the notification area asks from its hidden main window: the
// real box comes up in the middle of the screen, not in the corner where that window sits.
TEST(MessageBoxes, ABoxOfAHiddenWindowShowsInTheMiddleOfTheScreen)
{
    FormTest t;
    TForm hidden(nullptr);
    hidden.SetBounds(0, 0, 200, 100);
    QRect shown;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        shown = box->frameGeometry();
        box->close();
    });
    SetMessageBoxService(nullptr);   // the real box
    MessageBox(&hidden, "Close Halverd?", "Halverd", MB_OKCANCEL | MB_ICONWARNING);
    SetMessageBoxService(&t);
    ASSERT_TRUE(shown.isValid());
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(std::abs(shown.center().x() - middle.x()), 2) << shown.x();
    EXPECT_LE(std::abs(shown.center().y() - middle.y()), 2) << shown.y();
}

TEST(FileDialogs, OpenAndSaveAreAnsweredAndTheRequestKept)
{
    FormTest t;
    TOpenDialog open;
    open.Title = "Import";
    open.Filter = "Lists|*.QMU|All files|*.*";
    open.DefaultExt = "QMU";
    t.AnswerFile("C:\\lists\\a.qmu");
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, "C:\\lists\\a.qmu");
    EXPECT_EQ(t.FileDialogs().at(0).title, "Import");
    EXPECT_FALSE(t.FileDialogs().at(0).save);

    TSaveDialog save;
    save.FileName = "old.iso";
    save.Options |= ofOverwritePrompt;
    t.AnswerFileCancel();
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, "old.iso");   // unchanged on cancel
    EXPECT_TRUE(t.FileDialogs().at(1).save);
    EXPECT_TRUE(t.FileDialogs().at(1).options & ofOverwritePrompt);
}

TEST(FileDialogs, MultiSelectGivesAllFiles)
{
    FormTest t;
    TOpenDialog open;
    open.Options |= ofAllowMultiSelect;
    t.AnswerFile(std::vector<std::string>{"a.wav", "b.wav"});
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.Files, (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(open.FileName, "a.wav");
}

TEST(InputDialogs, CancelKeepsTheValue)
{
    FormTest t;
    std::string value = "old";
    t.AnswerInputCancel();
    EXPECT_FALSE(InputQuery("Send message", "Enter message and address", value));
    EXPECT_EQ(value, "old");
    t.AnswerInput("hello");
    EXPECT_TRUE(InputQuery("Send message", "Enter message and address", value));
    EXPECT_EQ(value, "hello");
    EXPECT_EQ(t.InputPrompts().size(), 2u);
    t.AnswerInputCancel();
    EXPECT_EQ(InputBox("c", "p", "default"), "default");
}

TEST(FolderDialogs, CallersCheckRunsOnScriptedAnswers)
{
    FormTest t;
    halverd::test::TempDir dir;
    std::string good = dir / "good";
    std::string bad = dir / "bad";
    ASSERT_TRUE(halverd::test::WriteFile(good + "/x", ""));
    ASSERT_TRUE(halverd::test::WriteFile(bad + "/x", ""));
    FolderDialogRequest request;
    request.acceptSelection = [&](const std::string& f) { return f == good; };
    t.AnswerFolder(bad);    // OK stays disabled: the user picks another
    t.AnswerFolder(good);
    std::string chosen;
    EXPECT_TRUE(Dialogs().FolderDialog(request, chosen));
    EXPECT_EQ(chosen, good);
    EXPECT_EQ(t.RefusedFolders(), std::vector<std::string>{bad});
}

TEST(FolderDialogs, TypedNameNeedsTheTypedCheck)
{
    FormTest t;
    FolderDialogRequest request;
    t.AnswerFolder("/no/such/folder");
    t.AnswerFolderCancel();
    std::string chosen;
    EXPECT_FALSE(Dialogs().FolderDialog(request, chosen));
    request.acceptTyped = [](const std::string&) { return true; };
    t.AnswerFolder("/no/such/folder");
    EXPECT_TRUE(Dialogs().FolderDialog(request, chosen));
    EXPECT_EQ(chosen, "/no/such/folder");
}

// The real picker: Return on a typed folder it cannot take enters that folder and says
// why in the status line; Return on one it can take chooses it.
TEST(FolderDialogs, ReturnEntersATypedFolderOrTakesIt)
{
    FormTest t;
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    const std::string root = dir.path(), shelf = root + "/shelf", disc = shelf + "/disc";
    ASSERT_TRUE(halverd::test::WriteFile(disc + "/x", ""));
    FolderDialogRequest request;
    request.folder = WindowsPath(root);
    request.acceptSelection = [&](const std::string& f) { return HostPath(f) == disc; };
    request.refusal = [](const std::string& f) { return "not taken: " + HostPath(f); };
    std::string entered, status;
    auto typeAndReturn = [](QFileDialog* d, const std::string& text) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return false;
        edit->setText(QString::fromStdString(text));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        return true;
    };
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        if (!typeAndReturn(d, shelf)) return d->reject();
        entered = d->directory().absolutePath().toStdString();
        status = d->labelText(QFileDialog::FileType).toStdString();
        if (!typeAndReturn(d, disc)) d->reject();
    });
    std::string chosen;
    SetDialogService(nullptr);   // the real picker
    const bool taken = Dialogs().FolderDialog(request, chosen);
    SetDialogService(&t);
    ASSERT_TRUE(taken);
    EXPECT_EQ(entered, shelf);
    EXPECT_EQ(status, "not taken: " + shelf);
    EXPECT_EQ(HostPath(chosen), disc);
}

// The standard dialogs and buttons speak the program's language, not the toolkit's
// English.
TEST(ToolkitTexts, FollowTheProgramsLanguage)
{
    FormTest t;
    const auto cancel = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text().toStdString();
    };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:").toStdString(); };
    ASSERT_TRUE(SetToolkitLanguage("ja"));
    EXPECT_EQ(cancel(), "キャンセル");
    EXPECT_NE(lookIn(), "Look in:");
    EXPECT_EQ(ToolkitLanguage(), "ja");
    ASSERT_TRUE(SetToolkitLanguage(""));
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_EQ(lookIn(), "Look in:");
}

// The window manager appends the toolkit's display name to every caption: the
// application's title must not become one, or "Halverd - Welcome" reads
// "Halverd - Welcome — Halverd".
TEST(ApplicationTitle, IsNoDisplayNameForTheWindowManager)
{
    FormTest t;
    Application->SetTitle("Halverd");
    EXPECT_EQ(Application->Title(), "Halverd");
    EXPECT_NE(QGuiApplication::applicationDisplayName().toStdString(), "Halverd");
}

// A box with a short text still has room for its whole caption in the title bar.
TEST(MessageBoxes, AShortTextLeavesRoomForTheCaption)
{
    FormTest t;
    for (const char* caption : {"Nolvaro", "Nolvaro ユーザー登録ウィンドウ"}) {
        QMessageBox box;
        box.setWindowTitle(QString::fromUtf8(caption));
        box.setText("x");
        box.addButton(QMessageBox::Ok);
        FitCaption(box);
        box.show();
        QFont bold = box.font();
        bold.setBold(true);
        EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth) << caption;
        box.hide();
    }
}

TEST(Services, LeftoverAnswersFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            FormTest t;
            t.AnswerBox(IDOK);
        },
        "1 message box answer(s) left unused");
}

} // namespace
