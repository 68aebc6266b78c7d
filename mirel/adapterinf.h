#pragma once
// The virtual drive adapter as the user knows it: the description its INF beside the
// program gives (the first ".DeviceDesc=" line, up to the next double quote), else
// the name of its daemon.
#include <string>

std::string AdapterDescription(const std::string& programFolder);
