#pragma once
// The names of a registry key's subkeys, as the drive layer walks the device keys.
#include "platform/registry.h"

using platform::RegSubkeyNames;
