#pragma once
// An output made whole under a temporary name beside its place, and put in its place
// only once it is complete: a failure, a cancel, or a stop request the program takes
// leaves nothing half-made, and an existing output is replaced only by a whole new
// one. The tools and the windows both write the user's files this way.
#include "platform/hostfs.h"

#include <string>
#include <vector>

class StagedOutput {
public:
    // path: where the output goes, as a host path.
    explicit StagedOutput(std::string path);
    ~StagedOutput();   // takes away what was made and not committed
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Makes the staging folder beside the output, first taking away those that killed
    // runs left there; false (last error set) when the output's folder cannot take it.
    bool Begin();
    // What Begin found beside the output and kept, though it may be what a killed run
    // left: the file system there keeps no mark that tells it from a user's own entry
    // of such a name (hostfs::RemoveAbandoned). The caller tells the user, who may
    // remove it.
    const std::vector<std::string>& Unproven() const { return unproven_; }
    // Where to make the output: in the staging folder, under the output's own name
    // (parts named after it, NAME.000, ..., go beside it there).
    const std::string& Work() const { return work_; }
    // Puts everything made in the staging folder in the output's folder, each under
    // its name, replacing what is there; false (last error set) on a failure.
    bool Commit();
    // The same for an output that is to be new: each goes only where nothing (or an
    // empty folder) is under its name, and ERROR_ALREADY_EXISTS, with what is there
    // left alone, when another run put something there meanwhile.
    bool CommitNew();
    // Takes away what was made.
    void Discard();
    // Ends the program for a stop request that has arrived (a signal such as an
    // interrupt from the terminal), after taking away what was made; the program
    // must have called platform::HoldStopRequests.
    void EndIfStopRequested();

private:
    bool CommitWith(bool (*move)(const std::string& from, const std::string& to));

    platform::hostfs::FolderHold hold_;
    std::string path_;
    std::string folder_;   // the output's folder, "" for the working folder
    std::string staging_;
    std::string work_;
    std::vector<std::string> unproven_;
};

// path without the trailing slashes that would make it name a folder's contents.
std::string TrimmedOutputPath(std::string path);
// The folder an output at path goes in, ending in "/" ("" for the working folder);
// trailing slashes of path are not a folder of their own.
std::string OutputFolderOf(const std::string& path);
