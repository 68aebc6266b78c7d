#pragma once
// Whether a tree of the user's can be taken whole by the suite, whose paths have at
// most 259 bytes in the system code page: the walks that put a tree on a disc ask
// first, so that nothing is left out of it unsaid.
#include "platform/filekind.h"

#include <cstdint>

#include <string>

// Whether the suite can name the entry name (as a listing gave it) of folder: 0, or
// ERROR_FILENAME_EXCED_RANGE when the joined path passes 259 bytes, or
// ERROR_NO_UNICODE_TRANSLATION when the name holds a character no file name has; a
// listing shows what the system code page cannot hold as "?".
std::uint32_t RVEntryNameProblem(const std::string& folder, const char* name);
// Whether an entry a listing gave as a file can be read as one: 0, or
// ERROR_CANT_RESOLVE_FILENAME for a symbolic link that leads to itself, to a folder or
// to nothing (a listing shows a link as a file), ERROR_BAD_FILE_TYPE for a pipe, a
// socket or a device, ERROR_ACCESS_DENIED for a file the user may not read.
std::uint32_t RVFileProblem(const std::string& path);
// What the entry at path is when it is neither a file nor a folder (links followed).
platform::OtherKind RVOtherKindOf(const std::string& path);
// Whether every entry of the tree at path can be taken whole: named within 259 bytes,
// in the system code page, in folders that can be listed, and only files that can be
// read as files. false at the first that cannot, with its path in bad and the reason
// as the last error (one of the above, RVFileProblem's for a file, or why a folder
// could not be listed: ERROR_FILENAME_EXCED_RANGE names the folder whose entries'
// paths would be too long).
bool RVCheckTree(const char* path, std::string& bad);
