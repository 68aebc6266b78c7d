/*
 * Registers the wrapping radio button with a factory taking its parent.
 */
#include "rvl/gui/Trbtnx.h"

#include "platform/vcl/palette.h"

namespace Trbtnx {
void Register()
{
    vcl::RegisterComponent("RVL", "TRadioButtonX", [](QWidget* parent) { return new TRadioButtonX(parent); });
}
} // namespace Trbtnx
