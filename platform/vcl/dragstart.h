#pragma once
// OnStartDrag and OnEndDrag of the controls that drag automatically (list and tree
// views): Qt starts the drag once a pressed mouse moves beyond the start distance;
// the start event comes before the drag runs and the end event after it, with the
// control under the pointer where it ended.
#include <functional>

#include "platform/vcl/classes.h"

namespace vcl {

class TControl;

using TStartDragEvent = std::function<void(TObject* sender)>;
// target: the control the drag ended over (nullptr: none); x, y in its client area.
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

struct TDragEvents {
    TStartDragEvent OnStartDrag;
    TEndDragEvent OnEndDrag;
    // Runs Qt's drag between the two events.
    void Run(TControl* sender, const std::function<void()>& drag) const;
};

} // namespace vcl
