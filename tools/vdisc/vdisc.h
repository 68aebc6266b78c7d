#pragma once
// What the commands of vdisc share; each command beyond the first four lives in a
// file of its own.
#include <cstdint>
#include <string>
#include <vector>

namespace tool {
class StagedOutput;
}

namespace vdisc {

// The failure of a disc, named by its file as the user typed it.
int ReportError(std::uint32_t code, const std::string& file);
// Whether the disc FOLDER the user named can be a disc: kSuccess, or the exit code
// after saying it does not exist or is a file (other than a disc's header), which
// loading it would only find unreachable.
int CheckDiscNamed(const std::string& folder);
// A path under the staging folder, shown as the path the user asked for.
std::string AsTyped(const std::string& path, const tool::StagedOutput& staged, const std::string& typed);

// Puts a new disc folder made in staged in its place; when another run made one there
// meanwhile, that one stays and the failure is told (the exit code returned).
int PlaceNew(tool::StagedOutput& staged, const std::string& folder);

// build KIND SOURCE FOLDER
int Build(const std::vector<std::string>& args, bool force);
// copy FOLDER DEST, move FOLDER DEST
int Copy(const std::vector<std::string>& args, bool force);
int Move(const std::vector<std::string>& args, bool force);
// iso FOLDER IMAGE
int Iso(const std::vector<std::string>& args, bool force);
// export FOLDER ARCHIVE, import ARCHIVE PARENT
int Export(const std::vector<std::string>& args, bool force);
int Import(const std::vector<std::string>& args, bool force);
// convert CCDFILE PARENT NAME
int Convert(const std::vector<std::string>& args, bool force);

} // namespace vdisc
