#pragma once
// The file work of an update: which of the suite's files are newer, and replacing a
// set of installed files so that either every new one is in place or none.
#include <string>
#include <vector>

namespace pellix {

// The suite's files an update brings, in the order they are replaced.
const std::vector<std::string>& UpdateFileNames();
// The files a new copy of pellix puts in place at its start: the same with pellix.
const std::vector<std::string>& StartupFileNames();
// The programs an update starts after replacing, the first one present.
const std::vector<std::string>& UpdateStarters();
// The per-user temporary folder, without a final separator.
std::string TempFolder();
// Whether candidate is newer than installed: installed missing (and candidate there),
// else a lower build number, else an earlier last write.
bool IsNewer(const std::string& candidate, const std::string& installed);
// Replaces the files of the names in installFolder by those in from. Every new file
// is first copied beside its target; only then are the targets swapped, and a swap
// that fails puts back the ones already swapped. True when all were replaced.
bool ReplaceFiles(const std::vector<std::string>& names, const std::string& from, const std::string& installFolder);
// Unpacks an archive into folder (made when missing), after taking out of it any
// update file an earlier run left there, so that only the archive's files are used.
bool UnpackUpdate(const std::string& archive, const std::string& folder);
void DropFile(const std::string& path);
void DropFiles(const std::string& folder, const std::vector<std::string>& names);
// The folder of the running program.
std::string ProgramFolder();

} // namespace pellix
