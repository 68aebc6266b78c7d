/*
 * Receives messages posted by other programs and passes the accepted ones to the main form through
 * the Qt event queue. The window has a native handle but never appears on screen. Its procedure
 * answers 0 at once, before the main form has seen the message.
 */
#include "forms/formdummy.h"

#include "common/signal.h"

#include <QMetaObject>

using namespace platform;

TFormDummy::TFormDummy(vcl::TForm* mainForm, const std::string& title) : vcl::TForm(nullptr), mainForm_(mainForm)
{
    setObjectName("FormDummy");
    setAttribute(Qt::WA_DontShowOnScreen);
    SetCaption(title);
    // Caption and window procedure are set before Handle, which is called only to create the
    // native window.
    SetWindowProc([this](HWND, UINT msg, WPARAM w, LPARAM l) { return WindowProc(msg, w, l); });
    Handle();
    DoCreate();
}

TFormDummy::~TFormDummy()
{
    DoDestroy();
    DestroyHandle();
}

bool TFormDummy::Forwarded(UINT msg)
{
    switch (msg) {
    case WM_SUITE:
    case WM_OSTREL_OPENFILE:
    case WM_MIREL_OPENFILE:
    case WM_LURVEN_ACTIVATE:
    case WM_LURVEN_OPENFILES:
    case WM_PELLIX_OPENPATH:
    case WM_MIREL_NEWDISC:
    case WM_MIREL_BLANKDISC:
    case WM_MIREL_SELECTDISC:
    case WM_MIREL_OPENDRIVE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_QUIT:
        return true;
    default:
        return false;
    }
}

LRESULT TFormDummy::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Posted, not called: the main form handles it from the message loop.
    if (Forwarded(msg) && mainForm_) {
        // Guards against the main form being destroyed while the call is queued: the pointer is
        // then null, the cast yields null and the message is dropped. A main form without the
        // handler interface drops it too.
        QPointer<vcl::TForm> target = mainForm_;
        QMetaObject::invokeMethod(
            mainForm_.data(),
            [target, msg, wParam, lParam] {
                if (auto* handler = dynamic_cast<TSuiteMessageHandler*>(target.data()))
                    handler->HandleSuiteMessage(msg, wParam, lParam);
            },
            Qt::QueuedConnection);
    }
    return 0;
}

void TFormDummy::setVisible(bool visible)
{
    // The hidden window never shows itself.
    if (!visible) vcl::TForm::setVisible(false);
}
