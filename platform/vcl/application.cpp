#include "platform/vcl/application.h"

#include <QApplication>
#include <QEvent>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/text.h"
#include "platform/vcl/thread.h"
#include "platform/vcl/timer.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {
bool clockTimers = false;
}

void SetClockTimers(bool on) { clockTimers = on; }
bool ClockTimers() { return clockTimers; }

TApplication::TApplication(int& argc, char** argv)
{
    if (!QApplication::instance()) ownApp_ = std::make_unique<QApplication>(argc, argv);
    // Closing a window must never end the program behind the suite's back: the
    // main form's Close or Terminate does.
    QApplication::setQuitOnLastWindowClosed(false);
    Application = this;
}

TApplication::~TApplication()
{
    if (Application == this) Application = nullptr;
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    QApplication::setApplicationDisplayName(ToQ(title));
}

void TApplication::SetIcon(const QIcon& icon)
{
    icon_ = icon;
    QApplication::setWindowIcon(icon);
}

void TApplication::Run()
{
    if (mainForm_ && showMainForm_) mainForm_->Show();
    while (!terminated_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ProcessMessages();
    }
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CheckSynchronize();
    if (clockTimers) RunDueTimers();
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::User));   // wakes Run
}

void TApplication::Reset()
{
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
