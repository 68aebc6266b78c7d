#include "rvl/rvlog.h"

#include "platform/fs.h"

namespace {

const char backupDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int backupCount = 36 * 36;

bool FileExists(const std::string& path)
{
    const platform::DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES &&
           (attributes & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_VOLUME)) == 0;
}

// Size 0 for an empty file and for a missing one.
bool IsEmptyOrMissing(const std::string& path)
{
    platform::FindData data;
    const platform::HANDLE find = platform::FindFirstFile(path, data);
    if (find == platform::INVALID_HANDLE_VALUE)
        return true;
    platform::FindClose(find);
    return data.sizeLow == 0 && data.sizeHigh == 0;
}

} // namespace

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

bool RVLog::OpenStream(const std::string& path, const char* mode)
{
    std::string host;
    if (!platform::WinToHostPath(path, host))
        return false;
    stream_ = std::fopen(host.c_str(), mode);
    return stream_ != nullptr;
}

bool RVLog::Create(const char* path)
{
    std::string work = path != nullptr && *path != '\0' ? path : path_.Str();
    if (work.empty())
        return IsOpen();
    Close();
    RVReplaceExeExtension(work, "log");
    if (IsEmptyOrMissing(work))
        platform::DeleteFile(work);
    if (FileExists(work)) {
        int n = 0;
        while (n + 1 < backupCount && FileExists(BackupName(work, n)))
            ++n;
        // When the previous log cannot be moved aside it is kept and the new entries
        // follow it, rather than losing it.
        if (!platform::MoveFile(work, BackupName(work, n))) {
            if (OpenStream(work, "a"))
                path_.Assign(work);
            return IsOpen();
        }
    }
    if (OpenStream(work, "w"))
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
        if (!OpenStream(work, "a"))
            path_.Clear();
        return IsOpen();
    }
    if (!IsOpen() && !path_.IsEmpty())
        OpenStream(path_.Str(), "a");
    return IsOpen();
}

bool RVLog::Close()
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    return true;
}

bool RVLog::Flush()
{
    return stream_ != nullptr && std::fflush(stream_) == 0;
}

void RVLog::Write(const char* text)
{
    if (stream_ != nullptr && text != nullptr)
        std::fputs(text, stream_);
}
