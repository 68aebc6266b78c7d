/*
 * Judges from environment variables alone whether windows can be shown, without trying to connect.
 */
#include "platform/vcl/display.h"

#include <cstdlib>
#include <string>

namespace vcl {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

bool DisplayAvailable(std::string& why)
{
    const std::string platform = Env("QT_QPA_PLATFORM");
    // Whatever follows a colon is cut off: "offscreen:x" gives "offscreen"; without a colon the
    // whole text stays.
    const std::string kind = platform.substr(0, platform.find(':'));
    if (!kind.empty() && kind != "xcb" && kind != "wayland" && kind != "wayland-egl") return true;
    // With kind empty, either display variable is enough.
    if (kind != "wayland" && !Env("DISPLAY").empty()) return true;
    if (kind != "xcb" && !Env("WAYLAND_DISPLAY").empty()) return true;
    why = "no display to show the program's windows on (DISPLAY and WAYLAND_DISPLAY are not set; "
          "QT_QPA_PLATFORM=offscreen runs it without one)";
    return false;
}

} // namespace vcl
