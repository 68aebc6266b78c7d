#pragma once
// The repair's new file system, made by the formatter into an image file: over the
// content of an earlier session of the recorder's disc, or empty for a new session.
#include "disc/formatter/unwritten_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RVDrive;

struct RepairImageRun {
    const char* imageFile = nullptr;
    int session = 0;        // 0: a new, empty session
    int fileSystem = 1;     // for a new session
    // Results.
    std::int32_t status = 0;
    std::int32_t startBlock = 0;
    std::int32_t totalBlocks = 0;
    // Files and folders of the session that run past its written blocks.
    std::vector<CdfsUnwrittenFile> unwritten;
};

// Runs the formatter to its end, showing its messages; true when the image was made.
bool MakeRepairImage(RVDrive* drive, RepairImageRun& run, const std::function<void(const std::string&)>& message);

// The blocks the disc has free once the repair's session of blocks at start is
// written and closed; -1 when the recorder says nothing of its free space.
int FreeBlocksAfterRepair(RVDrive* drive, int start, int blocks);

// The same for a new, empty session, its image made and measured up front; -1 when
// that image cannot be made.
int FreeBlocksAfterNewSession(RVDrive* drive, int fileSystem);
