// Path and file helpers of the utility functions.
#include "common/utility.h"

#include "common/langtext.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/hostfs.h"
#include "platform/userpath.h"
#include "rvl/rvfile.h"
#include "rvl/rvfind.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvstr.h"

#include <cstring>
#include <string>

namespace {

// The longest path that fits a 260-byte buffer together with its terminating NUL.
constexpr std::size_t kMaxPath = kPathBufferSize - 1;
constexpr std::size_t kSlotSize = 4096;

} // namespace

bool IsExistingFolder(const char* path)
{
    if (!RVIsDirectory(path)) return false;
    if (std::strlen(path) != 3) return true;
    // The class library takes any "X:\" for a folder; the drive must be there too.
    platform::DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// The length is checked before anything is written, which is what leaves the path intact on a
// refusal. A path of 250 bytes takes a name of 8 (250 + 1 + 8 = 259) but not one of 9. The text is
// counted as it stands before normalising, and a null name counts as empty.
char* AppendPath(char* path, const char* name)
{
    if (!path) return nullptr;
    if (!name) name = "";
    std::size_t length = std::strlen(path);
    if (length + 1 + std::strlen(name) > kMaxPath) return nullptr;
    path[length] = '\\';
    std::strcpy(path + length + 1, name);
    RVNormalizePath(path);
    return path;
}

char* JoinPath(char* destination, const char* folder, const char* name)
{
    if (!destination) return nullptr;
    if (!folder) folder = "";
    if (std::strlen(folder) > kMaxPath) {
        destination[0] = '\0';
        return nullptr;
    }
    // memmove allows the folder to be the destination buffer itself or to overlap it.
    std::memmove(destination, folder, std::strlen(folder) + 1);
    if (!AppendPath(destination, name)) {
        destination[0] = '\0';
        return nullptr;
    }
    return destination;
}

const char* FileNamePart(const char* path)
{
    // The part is the path's own tail, so its view ends at the path's NUL.
    return path ? rvpathtext::FileNamePart(path).data() : path;
}

char* DirectoryPart(const char* path, char* buffer, std::size_t size)
{
    if (!path) path = "";
    if (!buffer) {
        buffer = ScratchAlloc(kSlotSize);
        size = kSlotSize;
    }
    CopyCutMbcs(buffer, size, path);
    if (!IsExistingFolder(buffer)) {
        // When they are not folders, "C:\Music\a.wav" becomes "C:\Music" and "C:\a.wav" becomes
        // "C:", without its backslash; a text with no backslash stays whole.
        const std::size_t cut = rvpathtext::LastBackslash(buffer);
        if (cut != std::string_view::npos) buffer[cut] = '\0';
    }
    return buffer;
}

// Cuts the copy at one backslash after another and puts each back when the part before it is not a
// folder: for "\\host\share\a.wav" it tries "\\host", then "\\host\share". The whole path is the
// last try, and out is emptied when that fails too.
bool GetPathRoot(const char* path, char* out)
{
    if (!path || !out || !*path) return false;
    CopyCutMbcs(out, kPathBufferSize, path);
    std::size_t length = std::strlen(out);
    // From the third character on, so that the "\\" of a share is never a cut point.
    for (std::size_t i = 2; i < length;) {
        if (out[i] == '\\') {
            out[i] = '\0';
            if (IsExistingFolder(out)) return true;
            out[i] = '\\';
        }
        // Steps by whole characters, since the second byte of a double-byte character can have the
        // value of a backslash; the step is at least one byte so that the loop ends.
        int n = platform::CharLength(out + i);
        i += n > 0 ? static_cast<std::size_t>(n) : 1;
    }
    if (IsExistingFolder(out)) return true;
    out[0] = '\0';
    return false;
}

bool PathExistsAny(const char* path)
{
    FindFileData entry;
    return path && RVFindFirst(path, &entry, RV_ATTR_ANY_BUT_LABEL);
}

// False also for a path that is not found, so false alone does not mean that the file can be
// written.
bool IsReadOnlyFile(const char* path)
{
    FindFileData entry;
    return path && entry.Find(path) && (entry.attributes & platform::FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsCdaFile(const char* path)
{
    RVFile file;
    unsigned char head[16] = {};
    if (!path || !file.Open(path, "r")) return false;
    bool ok = file.Read(head, sizeof head) == sizeof head;
    file.Close();
    // Bytes 4 to 7 are not compared: a RIFF file keeps its chunk size there, which differs from
    // file to file.
    return ok && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "CDDA", 4) == 0 &&
           std::memcmp(head + 12, "fmt ", 4) == 0;
}

bool IsRawAudioFile(const char* path)
{
    if (!path) return false;
    RVFile file;
    if (!file.Open(path, "r")) return false;
    file.Close();
    const char* name = FileNamePart(path);
    const char* dot = std::strrchr(name, '.');
    return dot && rvpathtext::EqualNoCase(dot, ".RAW");
}

bool IsListedExtension(const char* path)
{
    if (!path) return false;
    // Searching the name part alone keeps a dot in a folder's name from passing for an extension.
    const char* dot = std::strrchr(FileNamePart(path), '.');
    if (!dot) return false;
    std::string list = LangText(178);
    std::size_t start = 0;
    // For a list "wav;mp3" start goes 0, 4, 8 and so passes the size of 7. The entries carry no
    // dot, and empty ones are skipped, so a name ending in "." matches nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        if (!entry.empty() && rvpathtext::EqualNoCase(entry, dot + 1)) return true;
        start = end + 1;
    }
    return false;
}

std::uint64_t DirectorySize(const char* path)
{
    if (!path || !*path) return 0;
    // Whole 64-bit sizes: a file of 4 GiB or more counts in full.
    return RVGetTreeBytes(path);
}

bool MakeTempFileName(char* buffer, unsigned unique)
{
    if (!buffer) return false;
    // The buffer must hold a string on entry, empty on first use: whatever existing file it names
    // is deleted, even if no new name can be made afterwards.
    if (buffer[0] && RVPathExists(buffer, 0)) platform::DeleteFile(buffer);
    std::string name;
    if (platform::GetTempFileName(TempDirectory, "RVL", unique, name) == 0) return false;
    if (name.size() > kMaxPath) {
        // GetTempFileName creates a file only when unique is 0; for another number there is
        // nothing to remove yet.
        if (unique == 0) platform::DeleteFile(name);
        return false;
    }
    std::strcpy(buffer, name.c_str());
    // Marked as this run's, so that what a killed run left is cleared at a later start.
    // A numbered name is made here too, empty, for the mark: its writer opens it again
    // in place, which keeps the mark.
    std::string host;
    // Without a host path the file cannot be marked, but the name is still good for the caller.
    if (!platform::WinToHostPath(name, host))
        return true;
    if (unique != 0) {
        const platform::HANDLE made =
            platform::CreateFile(name, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL);
        if (made == platform::INVALID_HANDLE_VALUE)
            return false;
        // Closed before returning, because the caller opens the file by name itself.
        platform::CloseHandle(made);
    }
    platform::hostfs::MarkAsMadeByThisRun(host);
    return true;
}

void ClearAbandonedTempFiles()
{
    std::string host;
    if (!platform::WinToHostPath(TempDirectory, host))
        return;
    // The names GetTempFileName gives: the prefix, one to four hex digits, ".TMP".
    platform::hostfs::RemoveAbandoned(host, [](const std::string& name) {
        // The 7 is the prefix plus ".TMP". "RVL1A.TMP" has 9 characters, so 2 digits, and the
        // first character that is no hex digit must be the dot at index 5. For a name shorter than
        // 7 the subtraction wraps, but the size test comes first and rejects it.
        const std::size_t digits = name.size() - 7;
        return name.size() >= 8 && name.size() <= 11 && name.compare(0, 3, "RVL") == 0 &&
               name.compare(name.size() - 4, 4, ".TMP") == 0 &&
               name.find_first_not_of("0123456789ABCDEF", 3) == 3 + digits;
    });
}

bool IsWritableFolder(const char* folder)
{
    std::string name;
    // Tests by really making a file, which the 0 asks for; it must be deleted again.
    if (!folder || platform::GetTempFileName(folder, "RVL", 0, name) == 0) return false;
    platform::DeleteFile(name);
    return true;
}

const char* FileNotFoundLine(const std::string& winPath)
{
    // FormatStr copies the text into its slot before the temporary string is destroyed, so the
    // result outlives it.
    return FormatStr("Error: File %s not found.", platform::WinPathForUser(winPath).c_str());
}
