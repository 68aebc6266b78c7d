/*
 * Supplies the setup steps with the script's lines and with the path rules they apply to them. The
 * script is loaded on first use, from a masked block in the program file or else from "setup.txt",
 * and kept as a list of lines that a mutex guards together with its folder. GetScriptSection
 * copies sections out of that list, and GetCommonValue searches the Common one. StartSetupEngine
 * fills the shared values from there and from the registry, and ExpandMacros puts some of them
 * into script text. SetScriptFolder has to come before the first load if "setup.txt" is to be
 * found.
 */
#include "setup/setuplib.h"

#include "platform/fs.h"
#include "platform/module.h"
#include "platform/shellfolders.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"

#include <mutex>

namespace {

// The order must match the values array in ExpandMacros, which pairs the two by index.
const char* const kMacros[] = {"<WINDIR>", "<INSTALLDIR>", "<OWNER>", "<ORGANIZATION>"};
// The embedded block lies within this many bytes before the end of the program file.
const std::int64_t kBlockReach = 65504;
// Larger than kBlockReach, so one read from that point gets everything up to the end of the file.
const std::size_t kReadLength = 65536;
// A longer line of "setup.txt" is read as several lines.
const std::size_t kLineLength = 511;

std::mutex scriptLock;
std::vector<std::string> script;
std::string scriptFolder;

// Reads at most "most" bytes, starting fromEnd bytes before the end, or at the beginning when
// fromEnd is 0 or the file is shorter than that. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string ReadWhole(const std::string& win, std::int64_t fromEnd, std::size_t most)
{
    platform::HANDLE file =
        platform::CreateFile(win, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE)
        return {};
    std::uint64_t size = 0;
    platform::GetFileSize(file, size);
    if (fromEnd > 0)
        platform::SetFilePointer(file, std::max<std::int64_t>(0, static_cast<std::int64_t>(size) - fromEnd),
                                 platform::FILE_BEGIN);
    std::string data(most, '\0');
    platform::DWORD got = 0;
    std::size_t total = 0;
    // A read may deliver less than asked for, so it is repeated until the buffer is full or
    // nothing more comes.
    while (total < most && platform::ReadFile(file, data.data() + total,
                                              static_cast<platform::DWORD>(most - total), &got) && got > 0)
        total += got;
    platform::CloseHandle(file);
    data.resize(total);
    return data;
}

// The block in the program file: the lines after the marker and its zero byte, each
// ended by a line feed, unmasked.
bool LoadEmbedded(std::vector<std::string>& lines)
{
    std::string self;
    if (!platform::GetProgramFileName(self))
        return false;
    const std::string data = ReadWhole(self, kBlockReach, kReadLength);
    const std::string marker = "#" + std::string(kScriptMarkerTail, sizeof kScriptMarkerTail);   // with its zero byte
    const std::size_t at = data.find(marker);
    if (at == std::string::npos)
        return false;
    std::string line;
    // A line is added only when its line feed is met, and a carriage return stays in it. The
    // embedded text therefore needs plain line feeds, with one after the last line.
    for (std::size_t i = at + marker.size(); i < data.size(); ++i) {
        const char c = static_cast<char>(static_cast<unsigned char>(data[i]) ^ kScriptMask);
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return true;
}

bool LoadTextFile(std::vector<std::string>& lines)
{
    if (scriptFolder.empty())
        return false;
    const std::string path = JoinPath(scriptFolder, "setup.txt");
    if (platform::GetFileAttributes(path) == platform::INVALID_FILE_ATTRIBUTES)
        return false;
    const std::string text = ReadWhole(path, 0, 1 << 24);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end includes the line feed, which counts toward the piece length: 600 bytes with the
        // line feed become pieces of 511 and 89.
        end = end == std::string::npos ? text.size() : end + 1;
        // A long line comes as pieces of 511 bytes, each a line of its own.
        for (std::size_t piece = start; piece < end; piece += kLineLength) {
            std::string line = text.substr(piece, std::min(kLineLength, end - piece));
            if (!line.empty() && (line[0] == ';' || line[0] == '/'))
                continue;
            // Cuts at the first carriage return, or else at the line feed, so both kinds of line
            // ending work. A blank line stays in the list as an empty one.
            const std::size_t cut = line.find('\r') != std::string::npos ? line.find('\r') : line.find('\n');
            if (cut != std::string::npos)
                line.erase(cut);
            lines.push_back(line);
        }
        start = end;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string RegisteredName(const char* value)
{
    const char* key = RVIsNt4OrLater() ? "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                       : "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    RVRegistry registry(platform::HKEY_LOCAL_MACHINE, key);
    return registry.GetString(value).CStr();
}

} // namespace

SetupValues& EngineValues()
{
    static SetupValues values;
    return values;
}

void SetScriptFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(scriptLock);
    scriptFolder = folder;
    script.clear();
}

// The embedded block wins: "setup.txt" is tried only when the marker is not found. If a load
// leaves the list empty, the next call tries again.
bool LoadSetupScript()
{
    std::lock_guard<std::mutex> hold(scriptLock);
    if (!script.empty())
        return true;
    return LoadEmbedded(script) || LoadTextFile(script);
}

void ForgetSetupScript()
{
    std::lock_guard<std::mutex> hold(scriptLock);
    script.clear();
}

bool GetScriptSection(const std::string& name, std::vector<std::string>& lines)
{
    lines.clear();
    // Must come before the lock below, because LoadSetupScript takes the same mutex, which is not
    // recursive.
    if (!LoadSetupScript())
        return false;
    std::lock_guard<std::mutex> hold(scriptLock);
    const std::string header = "[" + name + "]";
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != header)
            continue;
        // The line that ends a run is stepped over, not compared with the header.
        for (++i; i < script.size() && (script[i].empty() || script[i][0] != '['); ++i)
            lines.push_back(script[i]);
    }
    return !lines.empty();
}

std::string GetCommonValue(const std::string& key)
{
    std::vector<std::string> lines;
    GetScriptSection("Common", lines);
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        // The whole text before the first "=" must equal the key, so "ProductName2=x" does not
        // answer for "ProductName". The value may itself contain "=".
        if (equals != std::string::npos && line.compare(0, equals, key) == 0 && equals + 1 < line.size())
            return line.substr(equals + 1);
    }
    return {};
}

// Goes through the text once from left to right. Macros match by exact case, and an unknown one
// such as "<TEMP>" is copied unchanged.
std::string ExpandMacros(const std::string& text)
{
    std::string windows;
    platform::GetWindowsDirectory(windows);
    const SetupValues& v = EngineValues();
    const std::string* values[] = {&windows, &v.installDirectory, &v.owner, &v.organization};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (std::size_t m = 0; m < 4 && !replaced; ++m) {
            const std::string macro = kMacros[m];
            if (text.compare(i, macro.size(), macro) == 0) {
                out += *values[m];
                i += macro.size();
                replaced = true;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// Both slash kinds separate components, so a leading, doubled or trailing one leaves an empty
// component and is refused: "a\b" passes, "a\" and "\a" do not.
bool IsConfinedName(const std::string& name)
{
    if (name.empty() || name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// The comparison ignores the case of ASCII letters. An empty folder contains nothing, so an unset
// install folder allows no destination.
bool IsBelowFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() < folder.size() || Lower(path.substr(0, folder.size())) != Lower(folder))
        return false;
    // The match must end at a component border: "C:\Suite2" is not below "C:\Suite". A folder such
    // as "C:\" already ends with its separator.
    if (path.size() > folder.size() && path[folder.size()] != '\\' && folder.back() != '\\')
        return false;
    const std::string rest = path.substr(folder.size());
    return rest.find("..") == std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Overwrites all the shared values, so anything typed in the window has to be stored after this
// call. Without a script the Common values become empty.
void StartSetupEngine()
{
    LoadSetupScript();
    SetupValues& v = EngineValues();
    v.registryBase = GetCommonValue("RegistryBase");
    v.srcDirectory = GetCommonValue("SrcDirectory");
    v.installDirectory = GetCommonValue("InstallDirectory");
    v.productName = GetCommonValue("ProductName");
    v.applicationName = GetCommonValue("ApplicationName");
    v.owner = RegisteredName("RegisteredOwner");
    v.organization = RegisteredName("RegisteredOrganization");
}

// The marker stays unmasked so that LoadEmbedded can find it; the same XOR masks and unmasks, as
// 'A' (0x41) becomes 0x1B and then 0x41 again. The marker takes 13 bytes, so a block at the very
// end of the file can hold 65491 bytes of script.
std::string EmbeddedScriptBlock(const std::string& scriptText)
{
    std::string block = "#" + std::string(kScriptMarkerTail, sizeof kScriptMarkerTail);
    for (char c : scriptText)
        block += static_cast<char>(static_cast<unsigned char>(c) ^ kScriptMask);
    return block;
}
