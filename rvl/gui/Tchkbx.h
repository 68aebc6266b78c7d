#pragma once
// TCheckBoxX: a check box whose caption wraps over several lines at the
// control's width. Checking, its state and its events are TCheckBox's.
#include "platform/vcl/stdctrls.h"
#include "rvl/gui/multiline_button.h"

class TCheckBoxX : public rvl_gui::MultiLine<vcl::TCheckBox, rvl_gui::kCheckParts> {
public:
    explicit TCheckBoxX(QWidget* owner, const std::string& name = {}, const std::string& caption = {})
        : MultiLine(owner, name, caption) {}
};

namespace Tchkbx {
// Puts TCheckBoxX on the palette page "RVL".
void Register();
} // namespace Tchkbx
