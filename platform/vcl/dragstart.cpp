/*
 * Runs a drag between two events, reading the pointer only after it returns to find the target.
 */
#include "platform/vcl/dragstart.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "platform/vcl/control.h"

namespace vcl {

void TDragEvents::Run(TControl* sender, const std::function<void()>& drag) const
{
    Fire(OnStartDrag, sender);
    drag();
    if (!OnEndDrag) return;
    const QPoint pointer = QCursor::pos();
    TControl* target = nullptr;
    QWidget* widget = QApplication::widgetAt(pointer);
    // The widget under the pointer may be a control's inner part, so its parents are climbed to
    // the nearest TControl.
    for (QWidget* w = widget; w && !target; w = w->parentWidget()) target = dynamic_cast<TControl*>(w);
    const QPoint at = target ? target->Widget()->mapFromGlobal(pointer) : QPoint();
    Fire(OnEndDrag, sender, target, at.x(), at.y());
}

} // namespace vcl
