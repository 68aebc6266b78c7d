// The registry steps: SetupRegistrys and the cleanup of DeleteRegistryValues and
// DeleteRegistryKeys. A write that fails fails the step with its line, so that an
// installation without the rights it needs does not end as a success.
#include "setup/setupregistry.h"

#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/setuplib.h"
#include "setup/setupthread.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Returns -1 for a character that is no hex digit, which AppendBinTokens tests before it uses the
// result.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// name=type:value split; false when the "=" or the ":" after it is missing.
bool SplitValueLine(const std::string& line, std::string& name, std::string& type, std::string& value)
{
    // Splits at the first "=" and the first ":" after it, so the value may contain both:
    // "Dir=str:C:\x" gives "Dir", "str" and "C:\x".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    const std::size_t colon = line.find(':', equals + 1);
    if (colon == std::string::npos)
        return false;
    name = line.substr(0, equals);
    type = line.substr(equals + 1, colon - equals - 1);
    value = line.substr(colon + 1);
    return true;
}

} // namespace

// A condition line must name the running system and this edition: "&Windows NT Pirsel" holds on NT
// but not on 9x.
bool ConditionHolds(const std::string& line)
{
    if (RVIsWin9x() && line.find("Windows 9x") == std::string::npos)
        return false;
    if (RVIsNt4OrLater() && line.find("Windows NT") == std::string::npos)
        return false;
    return line.find(kEditionName) != std::string::npos;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Text without a number gives
// 0, and a number out of range is clamped, so "3000000000" becomes 2147483647.
std::int32_t ParseIntValue(const std::string& text)
{
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 0);
    if (n > INT32_MAX || (errno == ERANGE && n > 0))
        return INT32_MAX;
    if (n < INT32_MIN || (errno == ERANGE && n < 0))
        return INT32_MIN;
    return static_cast<std::int32_t>(n);
}

// Appends one byte for each two-digit token. "01,0A,\" adds 01 and 0A and returns Continued, so
// the caller passes the next line with the same buffer. Bytes added before a refusal stay in the
// buffer.
BinTokens AppendBinTokens(const std::string& text, std::string& bytes)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        token.erase(0, token.find_first_not_of(" \t") == std::string::npos ? token.size()
                                                                           : token.find_first_not_of(" \t"));
        if (!token.empty() && token[0] == '\\')
            return BinTokens::Continued;
        while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
            token.pop_back();
        // An empty token is accepted only at the end, so "01," is fine while "01,,02" is refused.
        if (!token.empty() || comma != std::string::npos) {
            if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0 ||
                bytes.size() >= kBinaryValueLimit)
                return BinTokens::Refused;
            bytes += static_cast<char>(HexDigit(token[0]) * 16 + HexDigit(token[1]));
        }
        if (comma == std::string::npos)
            return BinTokens::Done;
        start = comma + 1;
    }
}

// The key is opened first and DeleteKey then works on it without a name, so a failed open deletes
// nothing. An empty path or one ending in a backslash is refused before the registry is touched.
bool DeleteKeyTree(RVRegistry2& registry, const std::string& path)
{
    if (path.empty() || path.back() == '\\' || !registry.OpenKey(path.c_str(), false))
        return false;
    return registry.DeleteKey(nullptr);
}

// Reads the section as a small state machine: a "&" line switches the following lines on or off,
// and a "$" line opens the key for the value lines after it. A skipped "$" line leaves the
// previous key open, so every conditional block needs a "$" line of its own.
bool TThreadSetup::SetupRegistrys()
{
    std::vector<std::string> lines;
    BeginStep("SetupRegistrys", lines, "Setup registrys...");
    bool condition = true;
    RVRegistry2 registry(platform::HKEY_CURRENT_USER, "");
    bool keyOpen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        AddText(line);
        ++count_;
        if (!line.empty() && line[0] == '&') {
            condition = ConditionHolds(line);
            continue;
        }
        if (!condition || line.empty())
            continue;
        if (line[0] == '$') {
            keyOpen = registry.OpenKey(line.c_str() + 1, true);
            if (!keyOpen)
                Fail("key not opened: " + line);
            continue;
        }
        std::string name, type, value;
        // Values below a key that did not open are skipped without another failure, as the key
        // line has already failed the step.
        if (!SplitValueLine(line, name, type, value) || !keyOpen)
            continue;
        // Starts as true, so a line with an unknown type is passed over and does not fail the
        // step.
        bool written = true;
        // "@" stands for the key's default value and is written as a string whatever its type,
        // though the line still needs the "type:" part to be split.
        if (name == "@") {
            written = registry.WriteString("", ExpandMacros(value).c_str());
        } else if (type == "str") {
            written = registry.WriteString(name.c_str(), ExpandMacros(value).c_str());
        } else if (type == "int") {
            written = registry.WriteInt(name.c_str(), ParseIntValue(value));
        } else if (type == "bin") {
            std::string bytes;
            BinTokens tokens = AppendBinTokens(value, bytes);
            // The continuation lines belong to this value: not shown, not counted.
            while (tokens == BinTokens::Continued && i + 1 < lines.size())
                tokens = AppendBinTokens(lines[++i], bytes);
            // A refused token means that nothing is written, not even the bytes before it. If the
            // section ends while a continuation is expected, the bytes read so far are written.
            written = tokens != BinTokens::Refused &&
                      registry.WriteBinary(name.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
        }
        if (!written)
            Fail("not written: " + line);
    }
    return success_;
}

// Deletes single values first, then whole keys. The results of the deletions are not looked at, so
// an entry that is already gone does not fail the uninstall.
bool TThreadSetup::CleanupRegistrys()
{
    std::vector<std::string> values, keys;
    BeginStep("DeleteRegistryValues", values, "Cleanup registrys...");
    GetScriptSection("DeleteRegistryKeys", keys);
    // Both sections form one step: 3 value lines and 2 key lines give 5. The total is at least 1
    // even when both are empty.
    total_ = std::max<int>(1, static_cast<int>(values.size() + keys.size()));
    RVRegistry2 registry(platform::HKEY_CURRENT_USER, "");
    bool condition = true;
    bool keyOpen = false;
    for (const std::string& line : values) {
        if (!line.empty() && line[0] == '&') {
            condition = ConditionHolds(line);
        } else if (condition && !line.empty() && line[0] == '$') {
            keyOpen = registry.OpenKey(line.c_str() + 1, true);
        } else if (condition && keyOpen && line.find('=') != std::string::npos) {
            // Only the name before "=" matters here. The temporary string lives until the end of
            // the full expression, so its pointer is valid during the call.
            registry.DeleteValue(line[0] == '@' ? "" : line.substr(0, line.find('=')).c_str());
        }
    }
    // The key section starts with its own condition, so a false one at the end of the value
    // section does not carry over.
    condition = true;
    for (const std::string& line : keys) {
        if (!line.empty() && line[0] == '&')
            condition = ConditionHolds(line);
        else if (condition && !line.empty())
            DeleteKeyTree(registry, line[0] == '$' ? line.substr(1) : line);
    }
    return success_;
}
