#pragma once
// OnMouseDown, OnMouseMove and OnMouseUp of a control, as the VCL calls them: the
// button, the shift state and the position in the control's client coordinates.
// Presses that a child control leaves alone reach its parent's handlers, as they do
// on the platform.
#include <QObject>
#include <QPoint>

#include <functional>

#include "platform/vcl/classes.h"
#include "platform/vcl/listview.h"

namespace vcl {

class TControl;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

class TMouseEvents : public QObject {
public:
    explicit TMouseEvents(TControl* control);
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControl* control_;
    QObject* widget_;
};

// A point of a control's client area on the screen (ClientToScreen).
QPoint ClientToScreen(TControl* control, int x, int y);

} // namespace vcl
