#include "rvl/rvlog.h"

#include "platform/fs.h"
#include "rvl/rvfile.h"
#include "rvl/rvfind.h"

#include <cstring>

namespace {

const char backupDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int backupCount = 36 * 36;

bool FileExists(const std::string& path)
{
    return RVPathExists(path.c_str(), 0);
}

} // namespace

RVLog::RVLog() : file_(std::make_unique<RVFile>()) {}

RVLog::~RVLog()
{
    Close();
}

bool RVLog::IsOpen() const
{
    return file_->IsOpen();
}

std::string RVLog::BackupName(const std::string& path, int n)
{
    // The extension is that of the last component: a dot in a folder name is not one.
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    std::string name = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? path.substr(0, dot)
                           : path;
    name += ".~";
    name += backupDigits[(n / 36) % 36];
    name += backupDigits[n % 36];
    return name;
}

// Others may read and write the log while it is open, as with a run-time stream.
bool RVLog::OpenFile(const std::string& path, const char* mode)
{
    const std::string shared = std::string(mode) + "srsw";
    return file_->Open(path.c_str(), shared.c_str());
}

bool RVLog::Create(const char* path)
{
    std::string work = path != nullptr && *path != '\0' ? path : path_.Str();
    if (work.empty())
        return IsOpen();
    Close();
    RVReplaceExeExtension(work, "log");
    // Size 0 for an empty file and for a missing one.
    if (RVGetFileSize64(work.c_str()) == 0)
        platform::DeleteFile(work);
    if (FileExists(work)) {
        int n = 0;
        while (n + 1 < backupCount && FileExists(BackupName(work, n)))
            ++n;
        // When the previous log cannot be moved aside it is kept and the new entries
        // follow it, rather than losing it.
        if (!platform::MoveFile(work, BackupName(work, n))) {
            if (OpenFile(work, "at"))
                path_.Assign(work);
            return IsOpen();
        }
    }
    if (OpenFile(work, "wt"))
        path_.Assign(work);
    return IsOpen();
}

bool RVLog::Open(const char* path)
{
    if (path != nullptr && path_.NotEquals(path)) {
        Close();
        std::string work;
        if (!RVNormalizedPath(path, work)) {
            path_.Clear();
            return false;
        }
        RVReplaceExeExtension(work, "log");
        path_.Assign(work);
        if (!OpenFile(work, "at"))
            path_.Clear();
        return IsOpen();
    }
    if (!IsOpen() && !path_.IsEmpty())
        OpenFile(path_.Str(), "at");
    return IsOpen();
}

bool RVLog::Close()
{
    Flush();
    file_->Close();
    pending_.clear();
    return true;
}

bool RVLog::Flush()
{
    if (!IsOpen())
        return false;
    if (pending_.empty())
        return true;
    const bool written = file_->Write(pending_.data(), static_cast<DWORD>(pending_.size()));
    pending_.clear();
    return written;
}

// Texts gather in memory as in a run-time stream; a full buffer goes to the file.
void RVLog::Write(const char* text)
{
    if (!IsOpen() || text == nullptr)
        return;
    pending_ += text;
    if (pending_.size() >= BufferSize)
        Flush();
}
