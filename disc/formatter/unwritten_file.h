#pragma once
// A file or folder of an earlier session whose blocks run past what was ever written
// there (a recording cut short), as the formatter carries it and the repair names it.
#include <cstdint>
#include <string>

struct CdfsUnwrittenFile {
    std::string Path;          // in the tree of the image's file system
    std::uint32_t Size = 0;
    std::uint32_t Kept = 0;    // the part of the size still carried; 0 when left out
    bool Folder = false;       // a folder is always left out
};
