#pragma once
// Entries that are neither files nor folders: a named pipe, a socket, a device. None
// holds data that stays put, and opening a pipe waits for its other end, so the code
// that reads sources looks before it opens, refuses them with ERROR_BAD_FILE_TYPE and
// names them by their kind.
#include "platform/winerror.h"

#include <string>

namespace platform {

enum : DWORD { ERROR_BAD_FILE_TYPE = 222 };

enum class OtherKind { None, Pipe, Socket, Device };

// What the host entry at path is (links followed); None for a file, a folder or an
// entry that cannot be looked at.
OtherKind OtherKindOf(const std::string& hostPath);

} // namespace platform
