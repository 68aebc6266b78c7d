/*
 * Replaces a set of installed files as one unit and supports that with version checks, unpacking
 * and cleanup. In ReplaceFiles each new file waits beside its target as ".new", and the installed
 * copy is kept as ".old" until the last swap has worked. The Swapped list records the finished
 * swaps, and PutBack reads it to undo them after a failure. Folders are passed without a final
 * separator, since the functions add the backslash themselves.
 */
#include "pellix/updatefiles.h"

#include "platform/fs.h"
#include "platform/module.h"
#include "platform/unlha.h"
#include "rvl/rvfind.h"
#include "rvl/rvpath.h"

namespace pellix {

namespace {

bool Exists(const std::string& path) { return RVPathExists(path.c_str(), 0); }

// The targets swapped so far, and whether each had an installed copy (now ".old").
struct Swapped {
    std::string target;
    bool hadOld;
};

// Works backwards through the finished swaps. The new file is deleted first to free the name for
// the old one; a target that had no installed copy ends up absent again.
void PutBack(const std::vector<Swapped>& swapped)
{
    for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
        platform::DeleteFile(it->target);
        if (it->hadOld)
            platform::MoveFile(it->target + ".old", it->target);
    }
}

} // namespace

const std::vector<std::string>& UpdateFileNames()
{
    // The programs are named as this platform installs them.
    static const std::vector<std::string> names{
        "mirel",      "ostrel",     "lurven",     "AUTORUN.EXE", "OSTREL.CNT", "OSTREL.ENU", "OSTREL.GID",
        "OSTREL.HLP", "OSTREL.SOE", "OSTREL.SOJ", "LURVEN.CNT",  "LURVEN.HLP", "LURVEN.SOE", "LURVEN.SOJ",
        "QUESK.CNT",  "QUESK.GID",  "QUESK.HLP",  "sorvane",     "MORVID.SYS", "MORVID.INF", "GAVLIN.INF",
        "GAVLIN.MPD", "PELLIX.CNT", "PELLIX.HLP", "KAVRIN.INF",  "MIREL.CNT",  "MIREL.ENU",  "MIREL.GID",
        "MIREL.HLP",  "MIREL.SOE",  "MIREL.SOJ"};
    return names;
}

const std::vector<std::string>& StartupFileNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = UpdateFileNames();
        // Position 3 is just after "lurven" and before "AUTORUN.EXE"; a name added to the base
        // list ahead of that point would shift it.
        list.insert(list.begin() + 3, "pellix");
        return list;
    }();
    return names;
}

const std::vector<std::string>& UpdateStarters()
{
    static const std::vector<std::string> names{"setup", "update", "pellix"};
    return names;
}

std::string TempFolder()
{
    std::string path;
    platform::GetTempPath(path);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

bool IsNewer(const std::string& candidate, const std::string& installed)
{
    if (!Exists(installed))
        return Exists(candidate);
    // An installed build number of 0 leaves the choice to the file times. A candidate with number
    // 0 loses to a numbered copy, as 120 < 0 is false, and equal numbers are not newer.
    if (const unsigned build = RVGetBuildNumber(installed.c_str()))
        return build < RVGetBuildNumber(candidate.c_str());
    return RVGetFileTime(installed.c_str()) < RVGetFileTime(candidate.c_str());
}

bool ReplaceFiles(const std::vector<std::string>& names, const std::string& from, const std::string& installFolder)
{
    std::vector<std::string> staged;
    auto dropStaged = [&staged] {
        for (const std::string& target : staged)
            platform::DeleteFile(target + ".new");
    };
    for (const std::string& name : names) {
        const std::string target = installFolder + "\\" + name;
        // A leftover from an earlier run would make the copy fail, because its last argument
        // refuses an existing destination.
        platform::DeleteFile(target + ".new");
        if (!platform::CopyFile(from + "\\" + name, target + ".new", true)) {
            dropStaged();
            return false;
        }
        staged.push_back(target);
    }
    std::vector<Swapped> swapped;
    for (const std::string& target : staged) {
        const bool had = Exists(target);
        platform::DeleteFile(target + ".old");
        if ((had && !platform::MoveFile(target, target + ".old")) || !platform::MoveFile(target + ".new", target)) {
            // The current target is not in swapped yet, so PutBack would miss it. It is gone only
            // when the first move worked and the second failed.
            if (had && !Exists(target))
                platform::MoveFile(target + ".old", target);
            PutBack(swapped);
            dropStaged();
            return false;
        }
        swapped.push_back({target, had});
    }
    // The old copies go only now, since a failure in any earlier swap would have needed them.
    for (const Swapped& s : swapped)
        if (s.hadOld)
            platform::DeleteFile(s.target + ".old");
    return true;
}

bool UnpackUpdate(const std::string& archive, const std::string& folder)
{
    platform::CreateDirectory(folder);
    DropFiles(folder, UpdateFileNames());
    DropFiles(folder, UpdateStarters());
    const std::string command = "x \"" + archive + "\" \"" + folder + "\\\"";
    return platform::Unlha(nullptr, command.c_str(), nullptr, 0) == 0;
}

void DropFile(const std::string& path) { platform::DeleteFile(path); }

void DropFiles(const std::string& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        platform::DeleteFile(folder + "\\" + name);
}

std::string ProgramFolder()
{
    std::string self;
    platform::GetProgramFileName(self);
    // C:\Apps\pellix gives C:\Apps; a path without a backslash gives an empty string.
    return self.substr(0, self.rfind('\\') == std::string::npos ? 0 : self.rfind('\\'));
}

} // namespace pellix
