#include "virtual/copymirel.h"

#include "platform/fs.h"
#include "platform/hostfs.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/vd_paths.h"

#include <vector>

namespace hostfs = platform::hostfs;

namespace {

constexpr std::size_t kTransfer = 0x40000;

// Bytes of every file below a folder; links are not followed.
std::uint64_t TreeBytes(const std::string& folder)
{
    std::vector<std::string> names;
    std::uint64_t sum = 0;
    if (!hostfs::ListFolder(folder, names))
        return 0;
    for (const std::string& name : names) {
        hostfs::EntryInfo info;
        const std::string path = folder + "/" + name;
        if (!hostfs::GetLinkInfo(path, info))
            continue;
        sum += info.directory ? TreeBytes(path) : info.regular ? info.size : 0;
    }
    return sum;
}

} // namespace

bool RetargetAltRecords(const std::string& source, const std::string& made, const std::string& target)
{
    const std::string headerPath = GetHeaderPath(made);
    DiscInfo info;
    DiscError error;
    if (!ReadDiscInfo(made, info, error))
        return true;   // not a disc the copy could read: nothing names a file
    hostfs::File header;
    if (!header.Open(headerPath, hostfs::kRead | hostfs::kWrite))
        return false;
    for (int i = 0; i < info.Header.TrackCount; ++i) {
        const std::string& named = info.AltPaths[static_cast<std::size_t>(i)];
        std::string host;
        if (named.empty() || !vdpaths::HostForm(named, host) || host.compare(0, source.size() + 1, source + "/") != 0)
            continue;
        const std::string moved = vdpaths::IsHostForm(named) ? target + host.substr(source.size())
                                                              : vdpaths::WinForm(target + host.substr(source.size()));
        VDAltRecord record;
        std::vector<std::uint8_t> bytes(VDAltRecord::Size);
        if (moved.empty() || !record.SetPath(moved))
            return false;
        record.Write(bytes.data());
        if (!header.WriteAt(info.Header.Tracks[i].Offset, bytes.data(), bytes.size()))
            return false;
    }
    return header.Flush();
}

TThreadCopyMirel::~TThreadCopyMirel()
{
    Terminate();
    WaitFor();
}

std::string TThreadCopyMirel::FailedPath()
{
    std::lock_guard hold(lock_);
    return failedPath_;
}

int TThreadCopyMirel::Percent() const
{
    const std::uint64_t total = Total;
    return total == 0 ? 100 : static_cast<int>(Copied * 100 / total);
}

bool TThreadCopyMirel::Fail(std::uint8_t status, const std::string& path)
{
    if (Status == COPY_RUNNING) {
        std::lock_guard hold(lock_);
        // A file of the copy is named where it was to be.
        const bool made = !work_.empty() && path.compare(0, work_.size(), work_) == 0;
        failedPath_ = made ? Target + path.substr(work_.size()) : path;
        Status = status;
    }
    return false;
}

void TThreadCopyMirel::Execute()
{
    Total = TreeBytes(Source);
    // Made under a marked name beside its place and put there only once whole: a copy
    // that fails, is cancelled or is killed leaves nothing under the disc's name, and
    // the next copy there clears what a killed one left.
    hostfs::FolderHold hold;
    std::string made;
    hostfs::EntryInfo there;
    if (hostfs::GetLinkInfo(Target, there) || !hostfs::CreateFolderBeside(Target, made, hold)) {
        Fail(COPY_CANT_CREATE_TARGET, Target);
    } else {
        {
            std::lock_guard guard(lock_);
            work_ = made;
        }
        if (CopyFolder(Source, made) && !Terminated() && !RetargetAltRecords(Source, made, Target))
            Fail(COPY_WRITE_FAILED, GetHeaderPath(made));
        else if (Status == COPY_RUNNING && !Terminated() &&
                 (!hostfs::GiveUsualFolderMode(made) || !hostfs::RenameNoReplace(made, Target)))
            Fail(COPY_CANT_CREATE_TARGET, Target);
    }
    if (Status == COPY_RUNNING && Terminated())
        Status = COPY_CANCELLED;
    // Whatever did not end whole goes; a target that is there is not ours.
    if (Status != COPY_RUNNING && !made.empty())
        hostfs::RemoveTree(made);
    if (Status == COPY_RUNNING) {
        // In its place the copy is the user's disc, which no later run may clear.
        hostfs::DropMadeMark(Target);
        Status = COPY_DONE;
    }
    DoneEvent.Set();
}

bool TThreadCopyMirel::CopyFolder(const std::string& from, const std::string& to)
{
    std::vector<std::string> names;
    if (!hostfs::ListFolder(from, names))
        return Fail(COPY_CANT_OPEN_SOURCE, from);
    for (const std::string& name : names) {
        if (Terminated() || Status != COPY_RUNNING)
            return false;
        const std::string path = from + "/" + name;
        hostfs::EntryInfo info;
        if (!hostfs::GetLinkInfo(path, info))
            return Fail(COPY_CANT_OPEN_SOURCE, path);
        if (info.directory) {
            if (!hostfs::CreateFolder(to + "/" + name))
                return Fail(COPY_CANT_CREATE_FILE, to + "/" + name);
            if (!CopyFolder(path, to + "/" + name))
                return false;
        } else if (!CopyOneFile(path, to + "/" + name)) {
            return false;
        }
    }
    return true;
}

bool TThreadCopyMirel::CopyOneFile(const std::string& from, const std::string& to)
{
    hostfs::File in, out;
    hostfs::EntryInfo info;
    // A link is copied as the file it names, never as a link into someone's folder.
    if (!in.Open(from, hostfs::kRead) || !in.GetInfo(info) || !info.regular)
        return Fail(COPY_CANT_OPEN_SOURCE, from);
    if (!out.Open(to, hostfs::kWrite | hostfs::kCreateNew))
        return Fail(COPY_CANT_CREATE_FILE, to);
    std::vector<std::uint8_t> buffer(kTransfer);
    std::uint64_t done = 0;
    while (!Terminated()) {
        std::size_t got = 0;
        if (!in.ReadAt(done, buffer.data(), buffer.size(), got))
            return Fail(COPY_READ_FAILED, from);
        if (got == 0)
            break;
        if (!out.WriteAt(done, buffer.data(), got))
            return Fail(COPY_WRITE_FAILED, to);
        done += got;
        Copied += got;
    }
    if (Terminated())
        return false;
    // A file that changed under the copy is not the disc that was asked for.
    if (done != info.size)
        return Fail(COPY_READ_FAILED, from);
    if (!out.Flush())
        return Fail(COPY_WRITE_FAILED, to);
    out.Close();
    vdpaths::MarkHidden(to);
    return true;
}
