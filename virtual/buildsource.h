#pragma once
// The source folder of a new disc built from files: which files it gives, whether
// they make one disc (WAV files, one image file, or files of one kind), and the
// disc's estimated size. Shared by the build dialog and the command-line tool.
#include <cstdint>
#include <string>
#include <vector>

enum BuildRefusal : int {
    BUILD_SOURCE_OK = 0,
    BUILD_MIXED_EXTENSIONS = 2,
    BUILD_UNKNOWN_KIND = 3,       // a file without extension, or a kind neither listed nor RIFF
    BUILD_FILE_TOO_LARGE = 4,     // a file of 4 GiB or more
    BUILD_DISC_TOO_LARGE = 5,     // the estimate is 8 GiB or more
    BUILD_TOO_MANY_FILES = 6,
    BUILD_SUBFOLDER = 7,          // a subfolder other than the disc's own folder
    BUILD_PATH_NOT_TAKEN = 8,     // a file the suite cannot name: Path and PathError say which and why
};

struct BuildSource {
    std::vector<std::string> Files;   // names in the folder, sorted by name ignoring case
    int Reason = BUILD_SOURCE_OK;
    std::uint64_t Estimate = 0;       // bytes
    bool HasWave = false;             // a file with the extension WAV
    std::string Path;                 // the file refused as BUILD_PATH_NOT_TAKEN (host form)
    std::uint32_t PathError = 0;      // why: ERROR_FILENAME_EXCED_RANGE or ERROR_NO_UNICODE_TRANSLATION
};

// Lists and tests a source folder (host form). discName: a subfolder of that name is
// the disc's own folder and is passed over; custom: files are not tested for their
// kind; accepted: the ";"-separated extensions a file disc may hold. True when the
// folder gives a disc (an empty folder is refused without a reason).
bool ValidateBuildSource(const std::string& folder, const std::string& discName, bool custom,
                         const std::string& accepted, BuildSource& out);
