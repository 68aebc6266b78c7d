#include "platform/vcl/mouse.h"

#include <QMouseEvent>

#include "platform/vcl/control.h"
#include "platform/vcl/stdctrls.h"

namespace vcl {
namespace {

TMouseButton ButtonOf(Qt::MouseButton button)
{
    return button == Qt::RightButton ? mbRight : button == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// The shift state with the buttons held, as the VCL reports it.
TShiftState StateOf(const QMouseEvent* mouse)
{
    TShiftState shift = ShiftOf(mouse->modifiers());
    if (mouse->buttons() & Qt::LeftButton) shift |= ssLeft;
    if (mouse->buttons() & Qt::RightButton) shift |= ssRight;
    if (mouse->buttons() & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

} // namespace

TMouseEvents::TMouseEvents(TControl* control) : QObject(control->Widget()), control_(control), widget_(control->Widget())
{
    widget_->installEventFilter(this);
}

bool TMouseEvents::eventFilter(QObject* watched, QEvent* event)
{
    // The widget outlives its control while it is taken down (it still hides), so the
    // control is touched only for a mouse event.
    const QEvent::Type type = event->type();
    if (watched != widget_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                               type != QEvent::MouseButtonRelease))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress && OnMouseDown)
        RunHandler([&] { OnMouseDown(control_, ButtonOf(mouse->button()), StateOf(mouse), at.x(), at.y()); });
    else if (type == QEvent::MouseMove && OnMouseMove)
        RunHandler([&] { OnMouseMove(control_, StateOf(mouse), at.x(), at.y()); });
    else if (type == QEvent::MouseButtonRelease && OnMouseUp)
        RunHandler([&] { OnMouseUp(control_, ButtonOf(mouse->button()), StateOf(mouse), at.x(), at.y()); });
    else
        return false;
    return true;
}

QPoint ClientToScreen(TControl* control, int x, int y) { return control->Widget()->mapToGlobal(QPoint(x, y)); }

} // namespace vcl
