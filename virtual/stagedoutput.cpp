/*
 * Makes an output in a staging folder beside its final place and moves it there once it is whole.
 * Begin makes the folder and sets the work path, the caller writes there, and Commit or CommitNew
 * moves each entry of the folder. Discard, also run by the destructor, removes what is left.
 */
#include "virtual/stagedoutput.h"

#include "platform/daemon.h"

#include <utility>
#include <vector>

namespace hostfs = platform::hostfs;

std::string TrimmedOutputPath(std::string path)
{
    // A lone "/" stays, so the root does not become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string OutputFolderOf(const std::string& path)
{
    const std::string trimmed = TrimmedOutputPath(path);
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

StagedOutput::StagedOutput(std::string path)
    : path_(TrimmedOutputPath(std::move(path))), folder_(OutputFolderOf(path_))
{
}

StagedOutput::~StagedOutput() { Discard(); }

bool StagedOutput::Begin()
{
    if (!hostfs::CreateFolderBeside(path_, staging_, hold_, &unproven_))
        return false;
    // For /out/disc.img folder_ is /out/, so the work path is the staging folder plus /disc.img.
    work_ = staging_ + "/" + path_.substr(folder_.size());
    return true;
}

bool StagedOutput::Commit() { return CommitWith(hostfs::MoveIntoPlace); }

bool StagedOutput::CommitNew() { return CommitWith(hostfs::MoveIntoNewPlace); }

bool StagedOutput::CommitWith(bool (*move)(const std::string& from, const std::string& to))
{
    std::vector<std::string> names;
    if (staging_.empty() || !hostfs::ListFolder(staging_, names))
        return false;
    for (const std::string& name : names)
        if (!move(staging_ + "/" + name, folder_ + name))
            return false;
    // What is left is an old folder an exchange put here.
    Discard();
    return true;
}

void StagedOutput::Discard()
{
    if (!staging_.empty())
        hostfs::RemoveTree(staging_);
    staging_.clear();
    hold_.Release();
}

void StagedOutput::EndIfStopRequested()
{
    if (!platform::TakeStopRequest())
        return;
    // Comes first because the next call ends the program, and the destructor may not run.
    Discard();
    platform::EndForStopRequest();
}
