#pragma once
// Text placed in an XML attribute or element of a file the desktop or a player reads.
#include <string>

namespace platform {

// '&', '<', '>' and '"' as entities, so the text never ends the element it stands in.
std::string XmlEscaped(const std::string& text);

}  // namespace platform
