#pragma once
// What the manager's side and the service's side of the service stand-in share: where
// a service's status, log and control socket live, and the status line.
#include "platform/services.h"

#include <string>

namespace platform::svc {

// The environment that StartService hands to the image.
inline constexpr const char* ControlVariable = "HALVERD_SERVICE_CONTROL";
inline constexpr const char* NameVariable = "HALVERD_SERVICE_NAME";

std::string UpperName(const std::string& name);
std::string StatusPath(const std::string& name);
std::string LogPath(const std::string& name);
std::string SocketPath(const std::string& name);

// The status as last written; a missing file, or one whose process has gone, reads as
// stopped. pid is 0 then.
SERVICE_STATUS ReadStatus(const std::string& name, int* pid = nullptr);
// The process that wrote the status while it lives, whatever the status says; else 0.
int StatusOwner(const std::string& name);
bool WriteStatus(const std::string& name, const SERVICE_STATUS& status, int pid);

} // namespace platform::svc
