#pragma once
// One handle type for everything a program opens: files, find searches, mutexes,
// file mappings, mailslots and services. The kinds are told apart by the handle's
// value, so one CloseHandle, ReadFile and WriteFile serve them all:
//   - files: the host's file descriptor itself (1 .. 0x7FFFFFFF; 0 is never given out)
//   - find searches (FindFirstFile, closed with FindClose): from 1 << 40
//   - kernel objects (platform/kernelobj.h): a table from (1 << 41) + 0x104 on
// Calls that fail return null or INVALID_HANDLE_VALUE exactly as their Win32 namesake
// does, with the reason in GetLastError().
#include "platform/winerror.h"

#include <cstdint>

namespace platform {

using HANDLE = struct Handle__*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(std::intptr_t(-1));

// Files: up to count bytes (fewer only at the end of the file). A mailslot's receive
// handle: one whole waiting datagram (121 when none waits, 122 when it is larger than
// the buffer and stays). False on failure; ERROR_INVALID_HANDLE for a handle that is
// not open or cannot be read.
bool ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead);
// Files: all count bytes or failure. A mailslot's send handle: one datagram to its
// computer, or to every computer.
bool WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten = nullptr);
// Closes a file or a kernel object; ERROR_INVALID_HANDLE for anything else.
bool CloseHandle(HANDLE handle);

} // namespace platform
