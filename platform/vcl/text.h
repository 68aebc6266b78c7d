#pragma once
// The Qt boundary for text: suite text is bytes in the system code page, Qt wants
// UTF-16. Every control converts here and nowhere else.
#include <QString>
#include <string>
#include <string_view>

namespace vcl {

QString ToQ(std::string_view ansi);
std::string FromQ(const QString& text);

} // namespace vcl
