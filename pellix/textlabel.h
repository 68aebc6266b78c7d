#pragma once
// A label showing one of the program's fixed texts.
#include "pellix/client/client.h"
#include "platform/vcl/vcl.h"

namespace pellix {

inline vcl::TLabel* TextLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new vcl::TLabel(parent, name);
    label->SetCaption(JText(text));
    return label;
}

} // namespace pellix
