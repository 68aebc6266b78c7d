#pragma once
// Names at the edge of the layer: the suite speaks Windows-form names ("C:\dir",
// "\\SRV\share"), Qt's dialogs and the host speak host paths. A name with a drive
// letter or a computer goes through the platform's drive and share tables; any other
// name (a host path, a program name on PATH) is taken as it stands.
#include <string>

namespace vcl {

bool IsWindowsFormName(const std::string& name);
// The host path of a name; a Windows-form name that cannot be mapped stays as it is.
std::string HostPath(const std::string& name);
// The Windows form of a host path; a path that cannot be mapped stays as it is.
std::string WindowsPath(const std::string& hostPath);

} // namespace vcl
