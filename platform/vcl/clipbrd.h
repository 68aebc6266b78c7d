#pragma once
// The clipboard's text as the VCL's Clipboard object hands it: bytes in the system
// code page.
#include <string>

namespace vcl {

bool ClipboardHasText();
std::string ClipboardText();
void SetClipboardText(const std::string& text);

} // namespace vcl
