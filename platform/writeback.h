#pragma once
// Write-back while a large file is written.
#include "platform/fs.h"

namespace platform {

// Starts writing the file's changed pages to the disk and returns without waiting, so
// that a writer of a large file that calls it as it goes finds little left for its
// final FlushFileBuffers. Quietly true where the file system has no such call.
bool StartWriteBack(HANDLE file);

} // namespace platform
