/*
 * Keeps a list of file renames and deletions for the next start and carries it out then.
 * RecordMoveAtRestart rewrites the registry value with one more pair at its end, and
 * CarryOutDelayedFileOperations works through that value and through wininit.ini. Both readers
 * bring their entries down to an existing name and a new one for CarryOut, where an empty new name
 * means deletion. Each list is removed before its first entry runs, so an entry that fails is not
 * tried again at a later start.
 */
#include "platform/delayedops.h"

#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/shellfolders.h"

#include <string>
#include <vector>

namespace platform {

namespace {

const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char kPending[] = "PendingFileRenameOperations";
const char kNtPrefix[] = "\\??\\";

std::string WithoutNtPrefix(std::string name)
{
    if (name.rfind(kNtPrefix, 0) == 0)
        name.erase(0, sizeof kNtPrefix - 1);
    return name;
}

// One entry taking effect: a deletion (a file, or an empty folder) or a rename.
bool CarryOut(const std::string& existing, const std::string& to, bool replace)
{
    // RemoveDirectory gets its turn only when DeleteFile fails.
    if (to.empty())
        return DeleteFile(existing) || RemoveDirectory(existing);
    return MoveFileEx(existing, to, replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED
                                            : MOVEFILE_COPY_ALLOWED);
}

// The registry list as its texts, empty ones included.
std::vector<std::string> ReadPending(HKEY key)
{
    DWORD size = 0, type = 0;
    std::vector<std::string> texts;
    // The first call only asks for the size and type. A missing value or one of another type
    // counts as an empty list.
    if (RegQueryValueEx(key, kPending, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return texts;
    std::string data(size, '\0');
    if (RegQueryValueEx(key, kPending, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return texts;
    // The second call sets size to the bytes it delivered.
    data.resize(size);
    // Each text ends with a NUL and the block with one more.
    if (!data.empty() && data.back() == '\0')
        data.pop_back();
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (data[i] == '\0') {
            // Empty texts must be kept, as they are the second half of a deletion: "a", NUL, NUL,
            // NUL loses its last NUL above and splits into "a" and "".
            texts.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    return texts;
}

int CarryOutRegistryList()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    const std::vector<std::string> texts = ReadPending(key);
    // The texts are already in memory, so the value can go before they are carried out.
    RegDeleteValue(key, kPending);
    RegCloseKey(key);
    int done = 0;
    // Steps by pairs; a last text without a partner is ignored.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        std::string to = texts[i + 1];
        const bool replace = !to.empty() && to[0] == '!';
        if (replace)
            to.erase(0, 1);
        done += CarryOut(WithoutNtPrefix(texts[i]), WithoutNtPrefix(to), replace) ? 1 : 0;
    }
    return done;
}

// The 9x list: the "[rename]" lines of wininit.ini, which goes once it has been read.
int CarryOutWininit()
{
    std::string windows;
    if (!GetWindowsDirectory(windows))
        return 0;
    const std::string ini = windows + "\\wininit.ini";
    HANDLE file = CreateFile(ini, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    DeleteFile(ini);
    int done = 0;
    bool inRename = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline this lands one past the size, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inRename = line.size() == 8 && MatchesWildcard("[rename]", line);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inRename || equals == std::string::npos)
            continue;
        // The new name is on the left: "C:\new.dll=C:\old.tmp" moves C:\old.tmp to C:\new.dll,
        // replacing what is there.
        std::string to = line.substr(0, equals);
        // The empty name is CarryOut's sign for a deletion.
        if (MatchesWildcard("nul", to))
            to.clear();
        done += CarryOut(line.substr(equals + 1), to, true) ? 1 : 0;
    }
    return done;
}

} // namespace

bool RecordMoveAtRestart(std::string_view from, std::string_view to, bool replace)
{
    std::string existing;
    // Stored as full paths, because the program that carries the list out may run in another
    // current folder.
    if (!GetFullPathName(from, existing))
        return false;
    std::string target;
    if (!to.empty() && !GetFullPathName(to, target))
        return false;
    HKEY key = nullptr;
    LONG error = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, KEY_ALL_ACCESS, &key);
    if (error != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(error));
        return false;
    }
    std::string block;
    // The value is written as a whole, so the earlier entries are put back in front of the new
    // pair.
    for (const std::string& text : ReadPending(key))
        block += text + '\0';
    block += kNtPrefix + existing + '\0';
    // A deletion leaves just the NUL here, an empty text that keeps the pairs in step; "!" is
    // added only to a real target.
    block += (target.empty() ? std::string() : (replace ? "!" : "") + (kNtPrefix + target)) + '\0';
    // The extra NUL that closes a multi-string block, which ReadPending takes off again.
    block += '\0';
    error = RegSetValueEx(key, kPending, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block.data()),
                          static_cast<DWORD>(block.size()));
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(error));
    return error == ERROR_SUCCESS;
}

int CarryOutDelayedFileOperations()
{
    return CarryOutRegistryList() + CarryOutWininit();
}

} // namespace platform
