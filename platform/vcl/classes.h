#pragma once
// The roots of the layer: TObject, notify events and the fault report through which
// a misused control (a press on a disabled button, a missing control) reaches a test.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/vcl/core/object.h"

namespace vcl {

using TNotifyEvent = std::function<void(TObject* sender)>;

// Binds a handler method of a form: Button->OnClick = Bind(this, &TFormX::ButtonOkClick).
template <class C, class... Args>
auto Bind(C* self, void (C::*method)(Args...))
{
    return [self, method](Args... args) { (self->*method)(std::forward<Args>(args)...); };
}

// Key codes and shift states as the handlers see them.
using Word = std::uint16_t;
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;
enum : Word {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F5 = 0x74, VK_F12 = 0x7B,
};

// Where misuse of a control is reported. Production logs it; the test support turns
// it into a test failure.
using FaultHandler = std::function<void(const std::string& message)>;
void SetFaultHandler(FaultHandler handler);   // empty restores the default
void ReportFault(const std::string& message);

// Runs a handler so that no exception crosses the Qt event loop: an escaping
// exception goes to Application->HandleException.
void RunHandler(const std::function<void()>& body);

template <class F, class... Args>
void Fire(const F& handler, Args&&... args)
{
    if (handler)
        RunHandler([&] { handler(std::forward<Args>(args)...); });
}

} // namespace vcl
