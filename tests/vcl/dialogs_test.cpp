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
#include <QListView>
#include <QMessageBox>
#include <QThread>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>

#include <cstdlib>
#include <map>
#include <set>

using halverd::test::FormTest;

namespace {

// Checks the services behind message boxes and file, folder and input dialogs in two ways.
// Normally the FormTest is the service: answers queued on it are used in order, requests are
// recorded for reading back, and an unplanned box or a leftover answer fails the test. Other tests
// set the service to nullptr to get the real Qt dialog. That call blocks in an event loop of its
// own, so a zero timer set beforehand works the dialog from inside and closes it, and the service
// is handed back to the FormTest afterwards.
TEST(MessageBoxes, AnsweredInOrderAndRecordedWithFlags)
{
    FormTest t;
    t.AnswerBox(IDYES);
    t.AnswerBox(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "Exit now?", "Halverd", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    // Flags given as a plain number are recorded unchanged, as the last check shows.
    EXPECT_EQ(MessageBox(nullptr, "Disc is full", "Halverd", 0x131), IDCANCEL);
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[0].text, "Exit now?");
    // MB_YESNO is 0x4, MB_ICONQUESTION 0x20 and MB_DEFBUTTON2 0x100, together 0x124.
    EXPECT_EQ(t.Boxes()[0].flags, 0x124u);
    EXPECT_EQ(t.Boxes()[1].flags, 0x131u);
}

TEST(MessageBoxes, UnexpectedBoxFailsAndGetsTheSafeAnswer)
{
    FormTest t;
    int result = 0;
    // The call runs inside the macro but still assigns result, so the answer given without a queue
    // can be checked: Cancel, which overwrites nothing.
    EXPECT_NONFATAL_FAILURE(result = MessageBox(nullptr, "Overwrite?", "Halverd", MB_OKCANCEL),
                            "unexpected message box \"Halverd\": \"Overwrite?\" (flags 0x1)");
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MessageBoxes, AnswerThatTheBoxCannotGiveFails)
{
    FormTest t;
    t.AnswerBox(IDYES);
    // 6 is IDYES, and a box with only an OK button has no way to return it.
    EXPECT_NONFATAL_FAILURE(MessageBox(nullptr, "Done", "Halverd", MB_OK), "answer 6 cannot come from");
}

TEST(MessageBoxes, ApplicationBoxTakesTheTitleAsDefaultCaption)
{
    FormTest t;
    Application->SetTitle("Mirel");
    t.AnswerBox(IDOK);
    // The empty caption is what makes the title step in.
    Application->MessageBox("Ready", "", MB_ICONINFORMATION);
    EXPECT_EQ(t.Boxes().at(0).caption, "Mirel");
}

// A program that lives in the notification area asks from its hidden main window: the
// real box comes up in the middle of the screen, not in the corner where that window sits.
TEST(MessageBoxes, ABoxOfAHiddenWindowShowsInTheMiddleOfTheScreen)
{
    FormTest t;
    TForm hidden(nullptr);
    // The window sits in the top left corner with its centre near (100, 50), so a box centred on
    // it would land far from the middle of the screen.
    hidden.SetBounds(0, 0, 200, 100);
    // Stays invalid if no box comes up, which the assertion below catches.
    QRect shown;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        shown = box->frameGeometry();
        // Closing the box ends its event loop; without this MessageBox would not return.
        box->close();
    });
    SetMessageBoxService(nullptr);   // the real box
    MessageBox(&hidden, "Close Halverd?", "Halverd", MB_OKCANCEL | MB_ICONWARNING);
    SetMessageBoxService(&t);
    ASSERT_TRUE(shown.isValid());
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Halving odd widths and heights can shift a centre slightly, hence the two pixels.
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
    // Added to the options already set, and expected again in the recorded request.
    save.Options |= ofOverwritePrompt;
    t.AnswerFileCancel();
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.FileName, "old.iso");   // unchanged on cancel
    EXPECT_TRUE(t.FileDialogs().at(1).save);
    EXPECT_TRUE(t.FileDialogs().at(1).options & ofOverwritePrompt);
}

// The real dialog's file types: a name that shows its patterns shows them once.
TEST(FileDialogs, EachFileTypeShowsItsPatternsOnce)
{
    FormTest t;
    TOpenDialog open;
    open.Filter = "Projects (*.qmp;*.qmx)|*.qmp;*.qmx|Disc images (*.iso)|*.iso|Lists|*.QMU";
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        shown = d->nameFilters();
        d->reject();
    });
    SetDialogService(nullptr);   // the real dialog
    EXPECT_FALSE(open.Execute());
    SetDialogService(&t);
    // The first type already names its patterns, so they are only rewritten with blanks for
    // semicolons; "Lists" names none and gets "(*.QMU)" added.
    EXPECT_EQ(shown, (QStringList{"Projects (*.qmp *.qmx)", "Disc images (*.iso)", "Lists (*.QMU)"}));
}

TEST(FileDialogs, MultiSelectGivesAllFiles)
{
    FormTest t;
    TOpenDialog open;
    open.Options |= ofAllowMultiSelect;
    t.AnswerFile(std::vector<std::string>{"a.wav", "b.wav"});
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.Files, (std::vector<std::string>{"a.wav", "b.wav"}));
    // With several files chosen, FileName is the first of them.
    EXPECT_EQ(open.FileName, "a.wav");
}

TEST(InputDialogs, CancelKeepsTheValue)
{
    FormTest t;
    std::string value = "old";
    t.AnswerInputCancel();
    // The string is both the starting text and the result, so a cancel must leave it as it was.
    EXPECT_FALSE(InputQuery("Send message", "Enter message and address", value));
    EXPECT_EQ(value, "old");
    t.AnswerInput("hello");
    EXPECT_TRUE(InputQuery("Send message", "Enter message and address", value));
    EXPECT_EQ(value, "hello");
    // The cancelled prompt is recorded like the answered one.
    EXPECT_EQ(t.InputPrompts().size(), 2u);
    t.AnswerInputCancel();
    // InputBox has no separate sign for a cancel: it returns the default, just as if the user had
    // accepted it.
    EXPECT_EQ(InputBox("c", "p", "default"), "default");
}

TEST(FolderDialogs, CallersCheckRunsOnScriptedAnswers)
{
    FormTest t;
    halverd::test::TempDir dir;
    std::string good = dir / "good";
    std::string bad = dir / "bad";
    // Writing a file inside is what creates the folder itself.
    ASSERT_TRUE(halverd::test::WriteFile(good + "/x", ""));
    ASSERT_TRUE(halverd::test::WriteFile(bad + "/x", ""));
    FolderDialogRequest request;
    request.acceptSelection = [&](const std::string& f) { return f == good; };
    // A single FolderDialog call uses both answers: the first fails acceptSelection and is noted
    // as refused, then the second is tried.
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
    // With no acceptTyped set, the folder that does not exist is refused, and this second answer
    // ends the call.
    t.AnswerFolderCancel();
    std::string chosen;
    EXPECT_FALSE(Dialogs().FolderDialog(request, chosen));
    // Now the caller vouches for typed names, and the same answer is taken as it stands.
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
    // The callbacks get Windows paths, so the name is turned back into a host path before it is
    // compared.
    request.acceptSelection = [&](const std::string& f) { return HostPath(f) == disc; };
    request.refusal = [](const std::string& f) { return "not taken: " + HostPath(f); };
    std::string entered, status;
    // Returns false when the name box is missing, so that the caller can reject the dialog and not
    // leave it open with nobody to close it.
    auto typeAndReturn = [](QFileDialog* d, const std::string& text) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return false;
        edit->setText(QString::fromStdString(text));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the dialog has already reacted when the
        // caller looks at it.
        QApplication::sendEvent(edit, &press);
        return true;
    };
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        if (!typeAndReturn(d, shelf)) return d->reject();
        // Folder and status are read between the two entries, because the second one is accepted
        // and closes the dialog.
        entered = d->directory().absolutePath().toStdString();
        // The picker shows its status line in the label for the file type.
        status = d->labelText(QFileDialog::FileType).toStdString();
        if (!typeAndReturn(d, disc)) d->reject();
    });
    std::string chosen;
    SetDialogService(nullptr);   // the real picker
    const bool taken = Dialogs().FolderDialog(request, chosen);
    // Restored before the assertions: a failed ASSERT leaves the function at once, and the real
    // picker would stay in use.
    SetDialogService(&t);
    ASSERT_TRUE(taken);
    EXPECT_EQ(entered, shelf);
    EXPECT_EQ(status, "not taken: " + shelf);
    EXPECT_EQ(HostPath(chosen), disc);
}

// The real file dialog: an extension it adds to a typed name is in lower case, and
// its filters take files of either case, as files made before have them.
TEST(FileDialogs, TheAddedExtensionIsLowerCaseAndFiltersTakeEitherCase)
{
    FormTest t;
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/old.QMP", "p"));
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/new.qmp", "p"));
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/notes.txt", "n"));
    FileDialogRequest request;
    request.initialDir = WindowsPath(dir.path());
    request.filter = "Projects (*.qmp)|*.qmp";
    // Given in upper case, so a lower-case ending on the result can only be the dialog's doing.
    request.defaultExt = "QMP";
    std::set<std::string> listed;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        auto* view = d->findChild<QListView*>("listView");
        // The folder is read in the background: wait for its two projects.
        for (int waited = 0; view && waited < 20000 && view->model()->rowCount(view->rootIndex()) < 2; waited += 10) {
            // The listing arrives through events, so sleeping alone would not fill the view. The
            // loop gives up after 2000 rounds of at least 10 ms each.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
            listed.insert(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) return d->reject();
        // Typed without an ending; the dialog must make it "times-project.qmp".
        edit->setText("times-project");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    });
    // Saving allows a name that does not exist yet.
    request.save = true;
    std::vector<std::string> files;
    int index = 1;
    SetDialogService(nullptr);   // the real dialog
    const bool taken = Dialogs().FileDialog(request, files, index);
    SetDialogService(&t);
    ASSERT_TRUE(taken);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(HostPath(files[0]), dir.path() + "/times-project.qmp");
    // Both spellings of the extension pass the filter, while "notes.txt" is left out.
    EXPECT_EQ(listed, (std::set<std::string>{"new.qmp", "old.QMP"}));
}

// The real picker's detail view shows its date column whole, whatever the width.
TEST(FolderDialogs, TheDetailViewShowsWholeDates)
{
    FormTest t;
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/a folder with a rather long name/x", ""));
    FolderDialogRequest request;
    request.folder = WindowsPath(dir.path());
    // The -1 remains if the timer never got to measure, and the first assertion then stops the
    // test.
    int dateRight = -1, viewWidth = 0, dateWidth = 0, dateNeeds = 0;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        d->setViewMode(QFileDialog::Detail);
        auto* tree = d->findChild<QTreeView*>("treeView");
        if (!tree) return d->reject();
        // The folder is listed in the file system model's own time.
        for (int i = 0; i < 500 && tree->model()->rowCount(tree->rootIndex()) == 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        // A narrow window and the long folder name above make the columns compete for room.
        d->resize(420, d->height());
        // Lets the resize reach the header before its sections are measured.
        QCoreApplication::processEvents();
        QHeaderView* header = tree->header();
        // Column 3 holds the date; its start plus its width is its right edge, which must lie
        // within the viewport.
        dateRight = header->sectionViewportPosition(3) + header->sectionSize(3);
        viewWidth = tree->viewport()->width();
        dateWidth = header->sectionSize(3);
        // The need begins with the column's heading, and the loop below raises it to the widest
        // date listed.
        dateNeeds = header->sectionSizeHint(3);
        QAbstractItemModel* model = tree->model();
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
            dateNeeds = std::max(dateNeeds, tree->fontMetrics().horizontalAdvance(
                                                model->index(row, 3, tree->rootIndex()).data().toString()));
        d->reject();
    });
    std::string chosen;
    SetDialogService(nullptr);
    Dialogs().FolderDialog(request, chosen);
    SetDialogService(&t);
    ASSERT_GE(dateRight, 0);
    EXPECT_LE(dateRight, viewWidth);
    EXPECT_GE(dateWidth, dateNeeds);
}

// The standard dialogs and buttons speak the program's language, not the toolkit's
// English.
TEST(ToolkitTexts, FollowTheProgramsLanguage)
{
    FormTest t;
    const auto cancel = [] {
        // A new box for each call, so its button is labelled in the language set at that moment.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text().toStdString();
    };
    // translate returns the English source text when no translation is loaded, which is why the
    // check for Japanese only asks for something different.
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:").toStdString(); };
    ASSERT_TRUE(SetToolkitLanguage("ja"));
    EXPECT_EQ(cancel(), "キャンセル");
    EXPECT_NE(lookIn(), "Look in:");
    EXPECT_EQ(ToolkitLanguage(), "ja");
    ASSERT_TRUE(SetToolkitLanguage(""));
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_EQ(lookIn(), "Look in:");
}

// In a Japanese program the real dialogs' detail view says what a folder is, and when
// and how big a file is, in Japanese too, whatever the host's locale.
TEST(ToolkitTexts, TheDialogsDetailViewFollowsTheProgramsLanguage)
{
    FormTest t;
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/discs/x", ""));
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/small.qmu", "12345"));
    ASSERT_TRUE(SetToolkitLanguage("ja"));
    // The expected texts come from an explicit Japanese locale, so the result does not depend on
    // the host's settings.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    struct Row { std::string type, date, size; };
    // Collects what the detail view shows, keyed by file name, and always ends by rejecting the
    // dialog so that the blocked call returns.
    const auto rows = [](QFileDialog* d, std::map<std::string, Row>& seen) {
        d->setViewMode(QFileDialog::Detail);
        auto* tree = d->findChild<QTreeView*>("treeView");
        if (!tree) return d->reject();
        // Waits for the first rows, 500 rounds at most, so an empty listing ends in a failed check
        // and not in a hang.
        for (int i = 0; i < 500 && tree->model()->rowCount(tree->rootIndex()) == 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        QAbstractItemModel* model = tree->model();
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
            const auto cell = [&](int column) { return model->index(row, column, tree->rootIndex()).data().toString().toStdString(); };
            // The model's columns are name, size, type and date, while Row wants type, date and
            // size, hence the order 2, 3, 1.
            seen[cell(0)] = {cell(2), cell(3), cell(1)};
        }
        d->reject();
    };
    // The file and the folder dialog are separate calls, so the same folder is read through both.
    for (bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folder dialog" : "file dialog");
        std::map<std::string, Row> seen;
        QTimer::singleShot(0, [&] { rows(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), seen); });
        SetDialogService(nullptr);   // the real dialogs
        if (folders) {
            FolderDialogRequest request;
            request.folder = WindowsPath(dir.path());
            std::string chosen;
            Dialogs().FolderDialog(request, chosen);
        } else {
            FileDialogRequest request;
            request.initialDir = WindowsPath(dir.path());
            std::vector<std::string> files;
            int index = 1;
            Dialogs().FileDialog(request, files, index);
        }
        SetDialogService(&t);
        // Asked with count first, because operator[] would quietly add an empty row for a missing
        // name.
        ASSERT_TRUE(seen.count("discs"));
        EXPECT_EQ(seen["discs"].type, "フォルダー");
        EXPECT_EQ(seen["discs"].date,
                  japanese.toString(QFileInfo(QString::fromStdString(dir.path() + "/discs")).lastModified(), QLocale::ShortFormat)
                      .toStdString());
        // Only the file dialog is expected to list the file; its five bytes give the size text.
        if (!folders) {
            ASSERT_TRUE(seen.count("small.qmu"));
            EXPECT_EQ(seen["small.qmu"].size, japanese.formattedDataSize(5).toStdString());
        }
    }
    // The language outlives the FormTest, so it is set back for the tests that follow.
    ASSERT_TRUE(SetToolkitLanguage(""));
}

// A save dialog's button says it saves, in the program's language, whatever is
// selected: a name given, none, a folder of the list (pressed then, it opens the
// folder, as the system's save dialogs do). The title says so too.
TEST(ToolkitTexts, TheSaveDialogsButtonSaysSave)
{
    FormTest t;
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/discs/x", ""));
    ASSERT_TRUE(SetToolkitLanguage("ja"));
    const std::string save = QCoreApplication::translate("QFileDialog", "&Save").toStdString();
    // Were the translation missing, this would be the English text and the button check below
    // would prove nothing about the language.
    EXPECT_NE(save, "&Save");
    // A null in typed leaves the name box as the request filled it; "discs" is the name of the
    // folder made above.
    struct Row { const char* name; std::string fileName; const char* typed; } rows[] = {
        {"a name", "item.qmu", nullptr},
        {"no name", "", nullptr},
        {"a folder", "", "discs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string title, button;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            if (row.typed)
                if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
                    edit->setText(row.typed);
            // Lets the dialog react to the typed name, as the button could change its text at this
            // point.
            QCoreApplication::processEvents();
            title = d->windowTitle().toStdString();
            // If the box or its button is not found, the string stays empty and the comparison
            // below fails.
            if (auto* box = d->findChild<QDialogButtonBox*>("buttonBox"))
                if (QPushButton* accept = box->button(QDialogButtonBox::Save))
                    button = accept->text().toStdString();
            d->reject();
        });
        FileDialogRequest request;
        request.save = true;
        request.initialDir = WindowsPath(dir.path());
        request.fileName = row.fileName;
        std::vector<std::string> files;
        int index = 1;
        SetDialogService(nullptr);   // the real dialog
        Dialogs().FileDialog(request, files, index);
        SetDialogService(&t);
        EXPECT_EQ(title, QCoreApplication::translate("QFileDialog", "Save As").toStdString());
        EXPECT_EQ(button, save);
    }
    ASSERT_TRUE(SetToolkitLanguage(""));
}

// The window manager appends the toolkit's display name to every caption: the
// application's title must not become one, or "Halverd - Welcome" reads
// "Halverd - Welcome — Halverd".
TEST(ApplicationTitle, IsNoDisplayNameForTheWindowManager)
{
    FormTest t;
    Application->SetTitle("Halverd");
    EXPECT_EQ(Application->Title(), "Halverd");
    // Qt falls back to the application's name when no display name is set, so the value need not
    // be empty, only different from the title.
    EXPECT_NE(QGuiApplication::applicationDisplayName().toStdString(), "Halverd");
}

// A box with a short text still has room for its whole caption in the title bar.
TEST(MessageBoxes, AShortTextLeavesRoomForTheCaption)
{
    FormTest t;
    // One short caption and one long one with wide Japanese characters.
    for (const char* caption : {"Nolvaro", "Nolvaro ユーザー登録ウィンドウ"}) {
        QMessageBox box;
        box.setWindowTitle(QString::fromUtf8(caption));
        // With so short a text the width has to come from the caption.
        box.setText("x");
        box.addButton(QMessageBox::Ok);
        // Called once title, text and button are in place and before the box is shown.
        FitCaption(box);
        box.show();
        QFont bold = box.font();
        // The caption is measured in bold, and the width of the title bar's buttons is added to
        // it.
        bold.setBold(true);
        EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth) << caption;
        box.hide();
    }
}

TEST(Services, LeftoverAnswersFailTheTest)
{
    // The FormTest lives in a block inside the macro, because the leftover answer is reported when
    // it is destroyed; declared outside, it would fail after the macro had stopped listening.
    EXPECT_NONFATAL_FAILURE(
        {
            FormTest t;
            t.AnswerBox(IDOK);
        },
        "1 message box answer(s) left unused");
}

} // namespace
