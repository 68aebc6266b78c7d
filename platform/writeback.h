#pragma once
// Write-back while a large file is written.
#include "platform/fs.h"

namespace platform {

// Starts writing the file's changed pages to the disk and returns without waiting, so
// that a writer of a large file that calls it as it goes finds little left for its
// final FlushFileBuffers. from: the first byte that may have changed since the last
// call (the pages before it are not looked at again). Quietly true where the file
// system has no such call.
bool StartWriteBack(HANDLE file, std::uint64_t from = 0);

} // namespace platform
