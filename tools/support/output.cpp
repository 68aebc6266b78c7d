#include "tools/support/output.h"

#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "tools/support/cli.h"

#include <utility>
#include <vector>

namespace tool {

namespace hostfs = platform::hostfs;

namespace {

std::string Trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

StagedOutput::StagedOutput(std::string path) : path_(Trimmed(std::move(path))), folder_(FolderOf(path_)) {}

StagedOutput::~StagedOutput() { Discard(); }

bool StagedOutput::Begin()
{
    if (!hostfs::CreateFolderBeside(path_, staging_))
        return false;
    work_ = staging_ + "/" + path_.substr(folder_.size());
    return true;
}

bool StagedOutput::Commit()
{
    std::vector<std::string> names;
    if (staging_.empty() || !hostfs::ListFolder(staging_, names))
        return false;
    for (const std::string& name : names)
        if (!hostfs::MoveIntoPlace(staging_ + "/" + name, folder_ + name))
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
}

void StagedOutput::EndIfStopRequested()
{
    if (!platform::TakeStopRequest())
        return;
    Discard();
    platform::EndForStopRequest();
}

bool HasFolder(const std::string& path)
{
    const std::string folder = FolderOf(Trimmed(path));
    hostfs::EntryInfo info;
    if (!folder.empty() && (!hostfs::GetInfo(folder, info) || !info.directory))
        return Fail(path, "the folder it would go in does not exist"), false;
    return true;
}

bool MayWriteFile(const std::string& path)
{
    if (!HasFolder(path))
        return false;
    hostfs::EntryInfo info;
    if (hostfs::GetInfo(path, info) && info.directory)
        return Fail(path, "is a folder; give the name of the file to write"), false;
    return true;
}

bool MayWriteImage(const std::string& path, bool force)
{
    if (!MayWriteFile(path))
        return false;
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(path, info))
        return true;
    const bool image = info.regular && (info.size % 2048 == 0 || info.size % 2352 == 0);
    if (!image && !force)
        return Fail(path, "exists and is not a disc image (--force replaces it)"), false;
    return true;
}

} // namespace tool
