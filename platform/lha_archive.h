#pragma once
// LHA archives of the suite's own making and reading: the writer stores members with
// level-2 headers, compressed with -lh5- or stored (-lh0-) when that would not
// shrink them; the reader extracts every member under one folder and refuses any
// name that would leave it. Paths here are host paths.
#include "platform/hostfs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace platform::lha {

// Results of the archiver (0 is success).
enum : int {
    LHA_OK = 0,
    LHA_ERROR_COMMAND = 0x8001,      // a command line the archiver does not understand
    LHA_ERROR_NO_FILE = 0x8002,      // an archive or a file to add that does not exist
    LHA_ERROR_READ = 0x8003,
    LHA_ERROR_WRITE = 0x8004,
    LHA_ERROR_BROKEN = 0x8005,       // an archive that is cut short or damaged
    LHA_ERROR_UNSAFE_NAME = 0x8006,  // a member that would land outside the destination, or a link
    LHA_ERROR_STOPPED = 0x8007,      // the caller's stop check asked the work to end
};

class ArchiveWriter {
public:
    // Creates the archive (an existing file is replaced).
    int Open(const std::string& archive);
    // Asked before each member and each MiB of a member's data; true ends the member
    // with LHA_ERROR_STOPPED.
    void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Adds a file under its stored name ("/"-separated, relative); store: never compress.
    int AddFile(const std::string& file, const std::string& stored, bool store);
    int AddFolder(const std::string& stored, std::int64_t writeSeconds);
    // Writes the end of the archive.
    int Close();
    // The methods used so far, for the messages: members compressed and stored.
    int Compressed() const { return compressed_; }
    int Stored() const { return stored_; }

private:
    int WriteHeader(std::uint64_t at, const char* method, std::uint64_t packed, std::uint64_t original,
                    std::int64_t seconds, std::uint16_t crc, const std::string& stored, bool folder,
                    std::size_t& headerSize);

    bool Stopped() const { return stop_ && stop_(); }

    hostfs::File file_;
    std::function<bool()> stop_;
    std::uint64_t end_ = 0;
    int compressed_ = 0;
    int stored_ = 0;
};

// Whether a member name stays inside the destination: relative, no ".." part, no
// drive letter or backslash.
bool IsSafeMemberName(const std::string& name);

// Extracts every member of the archive below dest (an existing folder). Each member
// is checked before anything of it is written; log gets one line per member. stop,
// when given, is asked before each member and after each MiB: true ends the work with
// LHA_ERROR_STOPPED, what was extracted left for the caller to take away.
int ExtractArchive(const std::string& archive, const std::string& dest, std::string& log,
                   const std::function<bool()>& stop = {});

} // namespace platform::lha
