#pragma once
// What the commands of vdisc share; each command beyond the first four lives in a
// file of its own.
#include <cstdint>
#include <string>
#include <vector>

class StagedOutput;

namespace vdisc {

// The failure of a disc, named by its file as the user typed it.
int ReportError(std::uint32_t code, const std::string& file);
// A path under the staging folder, shown as the path the user asked for.
std::string AsTyped(const std::string& path, const StagedOutput& staged, const std::string& typed);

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
