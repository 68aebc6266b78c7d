/*
 * Turns list paths into host paths and does the file work of the lists on them: looking up,
 * creating, reading by line, replacing and deleting. The functions that take a path pass it
 * through HostPath first, so callers hand over the path as they hold it. DelayedSave touches no
 * file: it only tells its owner when to write, and the owner reports back with MarkSaved.
 */
#include "pellix/server/listfile.h"

#include "pellix/server/settings.h"
#include "platform/clock.h"
#include "platform/hostfs.h"

#include <cstdio>
#include <cstdlib>

namespace pellix {

namespace hostfs = platform::hostfs;

std::string HostPath(const std::string& path)
{
    std::string p = path;
    // Only drive Z is dropped: "Z:\home\a.lst" becomes "/home/a.lst", while any other drive letter
    // stays in the path.
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p.erase(0, 2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::int64_t FileTime(const std::string& path)
{
    hostfs::EntryInfo info;
    if (path.empty() || !hostfs::GetInfo(HostPath(path), info) || !info.regular)
        return 0;
    std::int64_t t = info.writeSeconds * 1000000000 + info.writeNanoseconds;
    // 0 is kept for "no such file", so a file stamped exactly at the epoch reads as 1.
    return t == 0 ? 1 : t;
}

bool FileExists(const std::string& path)
{
    hostfs::EntryInfo info;
    return !path.empty() && hostfs::GetInfo(HostPath(path), info) && !info.directory;
}

bool CreateNewFile(const std::string& path)
{
    hostfs::File file;
    return file.Open(HostPath(path), hostfs::kWrite | hostfs::kCreateNew | hostfs::kNoFollow | hostfs::kOwnerOnly);
}

bool CreateFolder(const std::string& path)
{
    std::string host = HostPath(path);
    if (host.empty())
        return false;
    // Creates from the top down: "/a/b" gives "/a", then "/a/b". The search starts at 1 so that a
    // leading slash makes no empty part. Single failures are passed over, as a part may exist
    // already; the check after the loop decides.
    for (std::size_t slash = host.find('/', 1); ; slash = host.find('/', slash + 1)) {
        std::string part = host.substr(0, slash);
        if (!part.empty())
            hostfs::CreateFolder(part, true);
        if (slash == std::string::npos)
            break;
    }
    hostfs::EntryInfo info;
    return hostfs::GetInfo(host, info) && info.directory;
}

bool RemoveFile(const std::string& path)
{
    std::string host = HostPath(path);
    if (hostfs::RemoveFile(host))
        return true;
    hostfs::EntryInfo info;
    // A file that was never there counts as removed. The error code belongs to the GetLinkInfo
    // call just before it, so nothing may come between the two.
    return !hostfs::GetLinkInfo(host, info) && platform::GetLastError() == platform::ERROR_FILE_NOT_FOUND;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names)
{
    return hostfs::ListFolder(HostPath(path), names);
}

bool ReadLines(const std::string& path, std::size_t maxLength, std::vector<std::optional<std::string>>& lines)
{
    lines.clear();
    FILE* f = std::fopen(HostPath(path).c_str(), "rb");
    if (!f)
        return false;
    std::string line;
    bool tooLong = false;
    bool hasNul = false;
    auto finish = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // With a maxLength of 5, "abcde" and a CR passes once the CR is gone. The flag is needed
        // beside the size: in "abcde", CR, "x" the last byte is not kept, and the remainder would
        // look short enough.
        if (tooLong || hasNul || line.size() > maxLength)
            lines.emplace_back(std::nullopt);
        else
            lines.emplace_back(line);
        line.clear();
        tooLong = hasNul = false;
    };
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            finish();
            continue;
        }
        if (c == 0)
            hasNul = true;
        // Keep one byte beyond the limit (a CR may still be dropped) and no more.
        if (line.size() <= maxLength)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    bool ok = !std::ferror(f);
    // A last line without its line end still counts, while a file ending in LF gets no extra empty
    // entry.
    if (!line.empty() || tooLong || hasNul)
        finish();
    std::fclose(f);
    return ok;
}

bool ReplaceFile(const std::string& path, const std::string& contents)
{
    std::string host = HostPath(path);
    return !host.empty() && hostfs::ReplaceFile(host, contents);
}

bool DelayedSave::WriteDue(bool now, bool* result)
{
    std::int64_t t = platform::WallClockSeconds();
    *result = true;
    if (!now) {
        if (IsSaved()) {
            // A delayed request on a saved list starts the wait itself: with t at 100, requests up
            // to 129 hold back and the one at 130 writes.
            unsavedSince_ = t;
            return false;
        }
        // A clock set back makes the change look younger than it is: write it anyway.
        if (t - unsavedSince_ < kDelay && t >= unsavedSince_)
            return false;
        return true;
    }
    return !IsSaved();
}

void DelayedSave::MarkChanged()
{
    // The time of the oldest unwritten change stays, so a steady run of changes cannot keep
    // pushing the save back.
    if (IsSaved())
        unsavedSince_ = platform::WallClockSeconds();
}

std::size_t ReservationFor(const char* countText)
{
    long long n = countText ? std::atoll(countText) : 0;
    // The count is only a hint from the text: with an ItemMaximum of 1000, a count of 5000000
    // reserves 1100, and zero, negative or unreadable counts reserve nothing.
    long long cap = static_cast<long long>(ItemMaximum()) + 100;
    if (n <= 0)
        return 0;
    return static_cast<std::size_t>(n < cap ? n : cap);
}

std::uint64_t FreeBytes(const std::string& path)
{
    std::string host = HostPath(path);
    while (!host.empty()) {
        hostfs::EntryInfo info;
        if (hostfs::GetInfo(host, info) && info.directory)
            break;
        std::size_t slash = host.find_last_of('/');
        host = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : host.substr(0, slash);
        // The root is its own parent, so the climb must end here or it would never end. A relative
        // path with no existing folder runs empty instead and is asked as ".".
        if (host == "/")
            break;
    }
    std::uint64_t free = 0;
    return hostfs::GetFreeBytes(host.empty() ? "." : host, free) ? free : 0;
}

} // namespace pellix
