#include "pellix/server/journal.h"

#include "pellix/server/listfile.h"
#include "platform/hostfs.h"

#include <cstdio>

namespace pellix {

namespace hostfs = platform::hostfs;

namespace {

std::string FolderOf(const std::string& hostPath)
{
    std::size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
}

} // namespace

Journal::Journal() = default;
Journal::~Journal() = default;

void Journal::Attach(const std::string& listFile)
{
    std::lock_guard g(lock_);
    path_ = listFile.empty() ? std::string() : HostPath(listFile) + ".jnl";
    file_.reset();
    created_ = lost_ = false;
    synced_ = appended_;
}

bool Journal::Read(std::vector<std::string>& entries) const
{
    entries.clear();
    std::string path;
    {
        std::lock_guard g(lock_);
        path = path_;
    }
    if (path.empty())
        return true;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return true;   // no journal: nothing changed since the list was written
    std::string text;
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        entries.push_back(line);
    }
    return ok;
}

void Journal::Put(const std::string& line) { Append("+" + line); }
void Journal::Drop(const std::string& key) { Append("-" + key); }

void Journal::Append(const std::string& entry)
{
    std::lock_guard g(lock_);
    if (path_.empty())
        return;
    ++appended_;
    // Once an entry is lost no later one is confirmed: none is written until the list
    // is saved whole.
    if (lost_)
        return;
    if (!file_) {
        auto file = std::make_shared<hostfs::File>();
        hostfs::EntryInfo info;
        bool existed = hostfs::GetInfo(path_, info);
        if (!file->Open(path_, hostfs::kWrite | hostfs::kAppend | hostfs::kNoFollow | hostfs::kOwnerOnly) ||
            !file->GetInfo(info)) {
            lost_ = true;
            return;
        }
        file_ = file;
        created_ = created_ || !existed;
        written_ = syncedBytes_ = info.size;
    }
    const std::string text = entry + "\r\n";
    if (file_->Append(text.data(), text.size())) {
        written_ += text.size();
        return;
    }
    // What was written since the last sync was confirmed to nobody, and is refused to
    // everyone waiting for it: a later start must not find it, whole lines or cut.
    lost_ = true;
    file_->Truncate(syncedBytes_);
    written_ = syncedBytes_;
}

bool Journal::Sync()
{
    {
        std::lock_guard g(lock_);
        if (lost_)
            return false;
        if (synced_ >= appended_)
            return true;
    }
    return shared_.Run([this] { return SyncAppended(); });
}

// One sync for every entry appended before it began, whoever appended it.
bool Journal::SyncAppended()
{
    std::shared_ptr<hostfs::File> file;
    std::uint64_t target;
    std::uint64_t bytes;
    bool folder;
    std::string path;
    {
        std::lock_guard g(lock_);
        if (lost_)
            return false;
        if (synced_ >= appended_)
            return true;
        file = file_;
        target = appended_;
        bytes = written_;
        folder = created_;
        path = path_;
    }
    // The file only grows: its size is all the metadata a read back needs.
    bool ok = !file || file->FlushData();
    if (ok && folder)
        ok = hostfs::FlushFolder(FolderOf(path));
    std::lock_guard g(lock_);
    if (!ok || lost_)
        return false;
    if (file == file_ && folder)
        created_ = false;
    if (target > synced_)
        synced_ = target;
    if (file == file_ && bytes > syncedBytes_)
        syncedBytes_ = bytes;
    return true;
}

void Journal::Clear()
{
    std::lock_guard g(lock_);
    if (path_.empty())
        return;
    file_.reset();
    hostfs::RemoveFile(path_);
    created_ = lost_ = false;
    synced_ = appended_;
    written_ = syncedBytes_ = 0;
}

} // namespace pellix
