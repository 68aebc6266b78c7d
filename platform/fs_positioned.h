#pragma once
// Transfers at a byte offset, as ReadFile and WriteFile take one for a synchronous
// handle, leaving the file pointer where it was: one call, however many threads use
// the file. Results as ReadFile and WriteFile give them.
#include "platform/fs.h"

#include <cstdint>

namespace platform {

bool ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD count, DWORD* bytesRead);
bool WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, DWORD count, DWORD* bytesWritten = nullptr);

} // namespace platform
