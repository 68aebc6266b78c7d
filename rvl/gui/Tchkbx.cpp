/*
 * Registers the wrapping check box with a factory taking its parent.
 */
#include "rvl/gui/Tchkbx.h"

#include "platform/vcl/palette.h"

namespace Tchkbx {
void Register()
{
    vcl::RegisterComponent("RVL", "TCheckBoxX", [](QWidget* parent) { return new TCheckBoxX(parent); });
}
} // namespace Tchkbx
