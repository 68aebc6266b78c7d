#include "platform/vcl/application.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sysinfo.h"
#include "platform/winmsg.h"

#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/heldbox.h"
#include "platform/vcl/thread.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/toolkittexts.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {
bool clockTimers = false;
std::int16_t screenCursor = crDefault;
QPointer<QWidget> foreground;

// The platform's questions about keys, foreground and cursor, answered by Qt.
void InstallPlatformHooks()
{
    platform::SetKeyStateHook([](int vk) -> std::int16_t {
        Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        bool down = (vk == VK_SHIFT && (m & Qt::ShiftModifier)) || (vk == VK_CONTROL && (m & Qt::ControlModifier)) ||
                    (vk == 0x12 && (m & Qt::AltModifier));
        return down ? static_cast<std::int16_t>(0x8000) : 0;
    });
    platform::SetForegroundHook([](void* window) {
        auto* w = static_cast<QWidget*>(window);
        if (!w) return false;
        foreground = w;
        w->raise();
        w->activateWindow();
        return true;
    });
    platform::SetScreenCursorHooks([] { return screenCursor; },
                                   [](std::int16_t cursor) {
                                       if (screenCursor != crDefault) QApplication::restoreOverrideCursor();
                                       screenCursor = cursor;
                                       if (cursor != crDefault) QApplication::setOverrideCursor(CursorShape(cursor));
                                   });
}
} // namespace

Qt::CursorShape CursorShape(std::int16_t cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// Messages for this program's windows (platform/winmsg) arrive in the event loop:
// once the queue exists its descriptor is watched, and every pass dispatches.
static void DispatchWindowMessages()
{
    static QSocketNotifier* notifier = nullptr;
    if (!notifier) {
        int fd = platform::MessageQueueFd();
        if (fd >= 0) {
            notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(notifier, &QSocketNotifier::activated, [] { platform::DispatchPendingMessages(); });
        }
    }
    platform::DispatchPendingMessages();
}

// SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal) end the message
// loop the way Terminate does, so the program still runs its shutdown and frees
// its named objects instead of dying in the middle of a write.
namespace {
int stopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    char b = 1;
    [[maybe_unused]] auto n = write(stopPipe[1], &b, 1);
}

void WatchStopSignals(TApplication* app)
{
    if (stopPipe[0] >= 0 || pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [app] {
        char b[16];
        while (read(stopPipe[0], b, sizeof b) > 0) {}
        app->Terminate();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
} // namespace

std::int16_t ScreenCursor() { return screenCursor; }
QWidget* ForegroundWindow() { return foreground.data(); }

void SetClockTimers(bool on) { clockTimers = on; }
bool ClockTimers() { return clockTimers; }

TApplication::TApplication(int& argc, char** argv)
{
    if (!QApplication::instance()) ownApp_ = std::make_unique<QApplication>(argc, argv);
    // Closing a window must never end the program behind the suite's back: the
    // main form's Close or Terminate does.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPlatformHooks();
    InstallToolkitTexts();
    Application = this;
}

TApplication::~TApplication()
{
    if (Application == this) Application = nullptr;
}

// The title is the program's own (the task bar's and the boxes' caption); it is not
// given to the toolkit as a display name, which the window manager would append to
// every window's caption a second time.
void TApplication::SetTitle(const std::string& title) { title_ = title; }

void TApplication::SetIcon(const QIcon& icon)
{
    icon_ = icon;
    QApplication::setWindowIcon(icon);
}

void TApplication::HandleStopSignals() { WatchStopSignals(this); }

void TApplication::Run()
{
    WatchStopSignals(this);
    if (mainForm_ && showMainForm_) mainForm_->Show();
    while (!terminated_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ProcessMessages();
    }
}

void TApplication::ProcessMessages()
{
    // Called from a command, this is the command's wait: an end or close that comes in
    // it leaves the command's windows to it.
    const CommandWait waiting;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CheckSynchronize();
    DispatchWindowMessages();
    if (clockTimers) RunDueTimers();
}

void TApplication::Terminate()
{
    terminated_ = true;
    // An open message box or file dialog would hold its caller, and with it the end,
    // until somebody answers: each is closed unanswered, as its close box would.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
        // A modal form's own loop sees the end; a scripted run has none and closes here.
        if (auto* form = dynamic_cast<TForm*>(w); form && form->Modal() && form->ModalResult() == mrNone)
            form->SetModalResult(mrCancel);
    }
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));   // wakes Run
}

void TApplication::Reset()
{
    foreground = nullptr;
    terminated_ = false;
    mainForm_ = nullptr;
    showMainForm_ = true;
    title_.clear();
    OnException = nullptr;
}

void TApplication::HandleException(const std::exception& e)
{
    if (OnException) {
        OnException(this, e);
        return;
    }
    vcl::MessageBox(nullptr, e.what(), title_, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return vcl::MessageBox(mainForm_, text, caption.empty() ? title_ : caption, flags);
}

} // namespace vcl
