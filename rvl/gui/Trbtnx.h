#pragma once
// TRadioButtonX: a radio button whose caption wraps over several lines at the
// control's width. Checking and grouping are TRadioButton's.
#include "platform/vcl/stdctrls.h"
#include "rvl/gui/multiline_button.h"

class TRadioButtonX : public rvl_gui::MultiLine<vcl::TRadioButton, rvl_gui::kRadioParts> {
public:
    explicit TRadioButtonX(QWidget* owner, const std::string& name = {}, const std::string& caption = {})
        : MultiLine(owner, name, caption) {}
};

namespace Trbtnx {
// Puts TRadioButtonX on the palette page "RVL".
void Register();
} // namespace Trbtnx
