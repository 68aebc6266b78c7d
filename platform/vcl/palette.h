#pragma once
// The component palette: units register their controls on a page by class name,
// and a form can create one by that name.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/control.h"

namespace vcl {

using ComponentFactory = std::function<TControl*(QWidget* parent)>;

void RegisterComponent(const std::string& page, const std::string& className, ComponentFactory make);
// The classes on a palette page, in registration order.
std::vector<std::string> PaletteClasses(const std::string& page);
// A new control of the registered class, or nullptr for an unknown class.
TControl* CreateComponent(const std::string& className, QWidget* parent);

} // namespace vcl
