/*
 * Plays the user for tests of forms. A FormTest installs itself as modal runner, message box
 * service and dialog service, so that what the program opens is answered at once from queues the
 * test filled beforehand, and nothing blocks. A request with no answer waiting fails the test, and
 * so does an answer still queued when the FormTest is destroyed. Other helpers find controls by
 * object name and work them through their VCL classes, move the test's clock from timer to timer,
 * or send Qt mouse and drop events straight to a widget.
 */
#include "vcl/support/form_test.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "platform/vcl/paths.h"
#include "platform/vcl/text.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace halverd::test {
namespace {

std::string Hex(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// The answers a box of the given type can give.
bool AnswerFits(unsigned flags, int id)
{
    // The mask drops the icon and default button bits, so MB_YESNO | MB_ICONWARNING is judged as
    // MB_YESNO. A type not listed accepts any answer.
    switch (flags & vcl::MB_TYPEMASK) {
    case vcl::MB_OK: return id == vcl::IDOK;
    case vcl::MB_OKCANCEL: return id == vcl::IDOK || id == vcl::IDCANCEL;
    case vcl::MB_ABORTRETRYIGNORE: return id == vcl::IDABORT || id == vcl::IDRETRY || id == vcl::IDIGNORE;
    case vcl::MB_YESNOCANCEL: return id == vcl::IDYES || id == vcl::IDNO || id == vcl::IDCANCEL;
    case vcl::MB_YESNO: return id == vcl::IDYES || id == vcl::IDNO;
    case vcl::MB_RETRYCANCEL: return id == vcl::IDRETRY || id == vcl::IDCANCEL;
    default: return true;
    }
}

// Prefers the VCL class name and falls back on Qt's for plain Qt objects. The object must not be
// null.
std::string NameOf(QObject* o)
{
    if (auto* obj = dynamic_cast<vcl::TObject*>(o)) return obj->ClassName();
    return o->metaObject()->className();
}

} // namespace

vcl::TApplication& TestApplication()
{
    // One application for the whole binary, never destroyed: widgets of finished
    // tests may outlive any static destruction order.
    static int argc = 1;
    // Qt keeps using argc and argv as long as the application lives, so they are static like the
    // application itself.
    static char name[] = "halverd-tests";
    static char* argv[] = {name, nullptr};
    static vcl::TApplication* app = new vcl::TApplication(argc, argv);
    return *app;
}

// Resets the application first, creating it on first use, so that state from an earlier test is
// gone before the services are installed. Faults reported to the handler become test failures.
FormTest::FormTest()
{
    TestApplication().Reset();
    vcl::SetClockTimers(true);
    vcl::SetModalRunner(this);
    vcl::SetMessageBoxService(this);
    vcl::SetDialogService(this);
    vcl::SetFaultHandler([](const std::string& message) { ADD_FAILURE() << message; });
}

FormTest::~FormTest()
{
    // Forms the test released go now, while the services are still ours.
    Pump();
    // An answer nobody asked for means that the program did not open what the test expected, so
    // each queue must be empty by now.
    if (!scripts_.empty()) ADD_FAILURE() << scripts_.size() << " modal script(s) never used (no modal form of their class was shown)";
    if (!boxAnswers_.empty()) ADD_FAILURE() << boxAnswers_.size() << " message box answer(s) left unused";
    if (!fileAnswers_.empty()) ADD_FAILURE() << fileAnswers_.size() << " file dialog answer(s) left unused";
    if (!folderAnswers_.empty()) ADD_FAILURE() << folderAnswers_.size() << " folder dialog answer(s) left unused";
    if (!inputAnswers_.empty()) ADD_FAILURE() << inputAnswers_.size() << " input box answer(s) left unused";
    if (!fontAnswers_.empty()) ADD_FAILURE() << fontAnswers_.size() << " font dialog answer(s) left unused";
    vcl::SetFaultHandler(nullptr);
    vcl::SetDialogService(nullptr);
    vcl::SetMessageBoxService(nullptr);
    vcl::SetModalRunner(nullptr);
    vcl::SetClockTimers(false);
    TestApplication().Reset();
}

void FormTest::Pump() { TestApplication().ProcessMessages(); }

// Waits in real time, up to about 5 seconds, for work that the test's clock does not drive. The
// condition is asked once more at the end, so it must be free of side effects and still hold then.
bool FormTest::PumpUntil(const std::function<bool()>& cond)
{
    for (int i = 0; i < 500 && !cond(); ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Moves the clock in hops, stopping at each timer due on the way, so that each one fires at its
// own time and may set others. With a timer every 40 ms, Advance(100) goes 40, 40 and then the
// remaining 20.
void FormTest::Advance(std::uint64_t ms)
{
    std::uint64_t target = platform::GetTickCount64() + ms;
    for (;;) {
        std::uint64_t now = platform::GetTickCount64();
        auto next = vcl::NextTimerDue();
        if (next && *next <= target) {
            // A timer already overdue needs no hop, and the unsigned subtraction would wrap round.
            // Pumping alone lets it fire.
            if (*next > now) clock_->Advance(*next - now);
            Pump();
            continue;
        }
        if (target > now) clock_->Advance(target - now);
        Pump();
        return;
    }
}

// Runs the first script written for exactly this form's class. Scripts for other classes are
// passed over and stay queued, so order matters only among forms of one class.
bool FormTest::Drive(vcl::TForm& form)
{
    std::string name = form.ClassName();
    modalForms_.push_back(name);
    std::type_index type(typeid(form));
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (it->type != type) continue;
        // Taken out of the list before it runs: the script may open another modal form, which
        // comes back here and changes scripts_.
        auto run = std::move(it->run);
        scripts_.erase(it);
        run(form);
        return true;
    }
    ADD_FAILURE() << "unexpected modal form " << name << " (\"" << form.Caption() << "\"): the test has no script for it";
    return false;
}

int FormTest::Show(const vcl::MessageBoxRequest& request)
{
    boxes_.push_back(request);
    std::string what = "message box \"" + request.caption + "\": \"" + request.text + "\" (flags " + Hex(request.flags) + ")";
    if (boxAnswers_.empty()) {
        ADD_FAILURE() << "unexpected " << what;
        // Something must be returned for the program to go on: OK for a box that has only that
        // button, else cancel.
        return (request.flags & vcl::MB_TYPEMASK) == vcl::MB_OK ? vcl::IDOK : vcl::IDCANCEL;
    }
    int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    // Answers and acts are two queues in step, one act for each answer, possibly empty. Both are
    // popped before the act runs, so a box opened by the act takes the next pair.
    auto act = std::move(boxActs_.front());
    boxActs_.pop_front();
    if (act) act();
    // An answer the box has no button for is reported, but still returned.
    if (!AnswerFits(request.flags, answer)) ADD_FAILURE() << "answer " << answer << " cannot come from the " << what;
    return answer;
}

bool FormTest::FileDialog(const vcl::FileDialogRequest& request, std::vector<std::string>& files, int& filterIndex)
{
    fileRequests_.push_back(request);
    if (fileAnswers_.empty()) {
        ADD_FAILURE() << "unexpected " << (request.save ? "save" : "open") << " dialog \"" << request.title << "\"";
        return false;
    }
    auto answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    // An empty optional is the user's cancel and leaves files as it was. An answer with no files
    // in it also counts as cancelled.
    if (!answer) return false;
    files = *answer;
    (void)filterIndex;
    return !files.empty();
}

// Answers are queued as functions that run while the dialog is open. This one simply names the
// folder, which it holds as its own copy.
void FormTest::AnswerFolder(const std::string& folder)
{
    folderAnswers_.push_back([folder](const vcl::FolderDialogRequest&) { return std::optional<std::string>(folder); });
}

void FormTest::AnswerFolderCancel()
{
    folderAnswers_.push_back([](const vcl::FolderDialogRequest&) { return std::optional<std::string>(); });
}

void FormTest::FolderSession::Select(const std::string& path)
{
    selection_ = path;
    // The selection is stored first. The callback gets the session itself, so it can change its
    // state, such as whether OK is enabled, before FolderDialog looks at it.
    if (request_.selectionChanged) request_.selectionChanged(*this, path);
}

FormTest::FolderSession& FormTest::OpenFolder()
{
    static vcl::FolderDialogRequest none;
    // Returned after the failure is reported, so that the caller still has a valid session to work
    // on.
    static FolderSession closed(none);
    if (folderSession_) return *folderSession_;
    ADD_FAILURE() << "no folder dialog is open";
    return closed;
}

// Plays one folder dialog: takes answers in turn until one is accepted, the dialog is cancelled or
// the queue is empty. A refused answer is noted and the next one tried, as a user would pick
// another folder. The output folder is written only on acceptance.
bool FormTest::FolderDialog(const vcl::FolderDialogRequest& request, std::string& folder)
{
    folderRequests_.push_back(request);
    folderOpen_ = true;
    folderCancelled_ = false;
    FolderSession session(request);
    // Points at a local object, so it is valid only during this call and is cleared before the
    // return.
    folderSession_ = &session;
    if (request.initialized) request.initialized(session);
    bool chosen = false;
    for (;;) {
        if (folderAnswers_.empty()) {
            ADD_FAILURE() << "unexpected folder dialog \"" << request.title << "\" (or every answer was refused)";
            break;
        }
        FolderStep step = std::move(folderAnswers_.front());
        folderAnswers_.pop_front();
        std::optional<std::string> answer = step(request);
        // Two ways to cancel: the step gives no folder, or the program called CancelFolderDialog
        // while the step ran.
        if (folderCancelled_ || !answer) break;
        bool isFolder = QFileInfo(vcl::ToQ(vcl::HostPath(*answer))).isDir();
        if (isFolder) session.Select(*answer);
        // Only an existing folder can be selected, so only then does the OK button's state count.
        // For another path FolderAcceptable decides alone.
        if ((!isFolder || session.OkEnabled()) && vcl::FolderAcceptable(request, *answer)) {
            folder = *answer;
            chosen = true;
            break;
        }
        refusedFolders_.push_back(*answer);   // OK stays disabled; the user goes on
    }
    folderSession_ = nullptr;
    folderOpen_ = false;
    return chosen;
}

// Only sets a flag, which FolderDialog reads after the current step returns. False means that
// there was no dialog to cancel.
bool FormTest::CancelFolderDialog()
{
    if (!folderOpen_) return false;
    folderCancelled_ = true;
    return true;
}

bool FormTest::InputDialog(const std::string& caption, const std::string& prompt, std::string& value)
{
    inputPrompts_.push_back(prompt);
    if (inputAnswers_.empty()) {
        ADD_FAILURE() << "unexpected input box \"" << caption << "\": \"" << prompt << "\"";
        return false;
    }
    auto answer = inputAnswers_.front();
    inputAnswers_.pop_front();
    // On cancel the caller's value stays untouched.
    if (!answer) return false;
    value = *answer;
    return true;
}

bool FormTest::FontDialog(std::string& family, int&)
{
    // Records the family the dialog was opened with, before the answer overwrites it.
    fontPresets_.push_back(family);
    if (fontAnswers_.empty()) {
        ADD_FAILURE() << "unexpected font dialog preset with \"" << family << "\"";
        return false;
    }
    auto answer = fontAnswers_.front();
    fontAnswers_.pop_front();
    if (!answer) return false;
    family = *answer;
    return true;
}

QObject* FormTest::FindObject(QObject* root, const std::string& name)
{
    if (!root) {
        ADD_FAILURE() << "no form to look for " << name << " in";
        return nullptr;
    }
    QString qname = QString::fromStdString(name);
    if (root->objectName() == qname) return root;
    // Searches all levels below the root, not just its direct children. On failure the report is
    // made here, so callers simply return on null.
    QObject* found = root->findChild<QObject*>(qname);
    if (!found) ADD_FAILURE() << "no control named " << name << " in " << NameOf(root);
    return found;
}

// Goes through the control's own Click, so its handlers run as they would for a user. A class
// missing from this chain fails the test.
void FormTest::Press(QObject* root, const std::string& name)
{
    QObject* o = FindObject(root, name);
    if (!o) return;
    if (auto* b = dynamic_cast<vcl::TButton*>(o)) return b->Click();
    if (auto* c = dynamic_cast<vcl::TCheckBox*>(o)) return c->Click();
    if (auto* r = dynamic_cast<vcl::TRadioButton*>(o)) return r->Click();
    if (auto* t = dynamic_cast<vcl::TToolButton*>(o)) return t->Click();
    if (auto* s = dynamic_cast<vcl::TSpeedButton*>(o)) return s->Click();
    if (auto* m = dynamic_cast<vcl::TMenuItem*>(o)) return m->Click();
    if (auto* p = dynamic_cast<vcl::TPanel*>(o)) return p->Click();
    ADD_FAILURE() << name << " (" << NameOf(o) << ") cannot be pressed";
}

void FormTest::SetText(QObject* root, const std::string& name, const std::string& text)
{
    QObject* o = FindObject(root, name);
    if (!o) return;
    auto* control = dynamic_cast<vcl::TControl*>(o);
    // A control that cannot be used takes no text, just as a user could not type into it.
    if (!control || !control->CheckUsable("edit")) return;
    if (auto* e = dynamic_cast<vcl::TEdit*>(o)) {
        if (e->ReadOnly()) {
            ADD_FAILURE() << "cannot edit " << vcl::Describe(e) << ": it is read-only";
            return;
        }
        e->SetText(text);
        // Typing would mark the edit as modified, so the flag is set along with the text.
        e->SetModified(true);
        return;
    }
    if (auto* m = dynamic_cast<vcl::TMemo*>(o)) return m->SetText(text);
    if (auto* c = dynamic_cast<vcl::TComboBox*>(o); c && c->isEditable()) {
        c->SetText(text);
        // OnChange is fired by hand here, after the text is in place, so the handler reads the new
        // value.
        vcl::Fire(c->OnChange, c);
        return;
    }
    ADD_FAILURE() << name << " (" << NameOf(o) << ") takes no typed text";
}

void FormTest::Check(QObject* root, const std::string& name, bool checked)
{
    QObject* o = FindObject(root, name);
    if (!o) return;
    if (auto* c = dynamic_cast<vcl::TCheckBox*>(o)) {
        // Clicks only when the state differs, so checking a box twice does not uncheck it, and a
        // real change runs the click handlers.
        if (c->Checked() != checked) c->Click();
        return;
    }
    if (auto* r = dynamic_cast<vcl::TRadioButton*>(o)) {
        if (!checked) {
            ADD_FAILURE() << "a radio button is unchecked by checking another: " << name;
            return;
        }
        if (!r->Checked()) r->Click();
        return;
    }
    ADD_FAILURE() << name << " (" << NameOf(o) << ") cannot be checked";
}

void FormTest::Pick(QObject* root, const std::string& name, int index)
{
    QObject* o = FindObject(root, name);
    if (!o) return;
    if (auto* c = dynamic_cast<vcl::TComboBox*>(o)) return c->Pick(index);
    if (auto* l = dynamic_cast<vcl::TListBox*>(o)) return l->Pick(index);
    ADD_FAILURE() << name << " (" << NameOf(o) << ") has no items to pick";
}

void FormTest::Pick(QObject* root, const std::string& name, const std::string& item)
{
    QObject* o = FindObject(root, name);
    if (!o) return;
    if (auto* c = dynamic_cast<vcl::TComboBox*>(o)) return c->Pick(item);
    if (auto* l = dynamic_cast<vcl::TListBox*>(o)) {
        // Looked up here because the list box is picked by index; -1 for an unknown item is
        // reported instead of being passed on.
        int i = l->Items().IndexOf(item);
        if (i < 0) {
            ADD_FAILURE() << name << " has no item \"" << item << "\"";
            return;
        }
        return l->Pick(i);
    }
    ADD_FAILURE() << name << " (" << NameOf(o) << ") has no items to pick";
}

bool FormTest::Grab(QWidget* widget, const std::string& hostPath)
{
    // Whichever test grabs first in a fresh build tree makes the folder.
    std::error_code ec;
    // An error is not examined here. If the folder cannot be made, saving the picture has nowhere
    // to write.
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), ec);
    return vcl::GrabToPng(widget, hostPath);
}

namespace {

void SetUrls(QMimeData& data, const std::vector<std::string>& hostPaths)
{
    QList<QUrl> urls;
    for (const std::string& path : hostPaths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
}

} // namespace

// Drops files on the child under the given point, or on the window where there is none. Enter,
// move and drop follow in the order Qt sends them, and a refused enter ends the attempt, as in a
// real drag.
bool DropOnWindowAt(QWidget* window, QPoint at, const std::vector<std::string>& hostPaths)
{
    QMimeData data;
    SetUrls(data, hostPaths);
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    // Events carry the target's own coordinates: for a child at (20, 30), the window's point (25,
    // 40) becomes (5, 10).
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Sends a whole left-button gesture to the viewport, where item views take their mouse events. The
// point is in viewport coordinates and the distance is counted to the right from the press.
void PressAndMove(QAbstractItemView* view, QPoint at, int distance)
{
    QWidget* port = view->viewport();
    auto send = [port](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, p, port->mapToGlobal(p), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A small first step before the full distance, as a real mouse gives more than one move. In a
    // move no button changes, so the button is NoButton while the left one counts as held.
    send(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(distance, 0), Qt::LeftButton, Qt::NoButton);
}

// The simpler form: sends to the window itself at a fixed point, without looking for a child and
// without a move event.
bool DropOnWindow(QWidget* window, const std::vector<std::string>& hostPaths)
{
    QMimeData data;
    SetUrls(data, hostPaths);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

} // namespace halverd::test
