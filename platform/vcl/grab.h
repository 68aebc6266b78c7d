#pragma once
// Grabs a window or control to a PNG file, laid out as it would show, so that a
// form built in code can be looked at without a screen.
#include <QWidget>
#include <string>

namespace vcl {

bool GrabToPng(QWidget* widget, const std::string& hostPath);

} // namespace vcl
