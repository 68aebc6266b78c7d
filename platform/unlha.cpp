/*
 * Carries out one text command that makes or unpacks an LHA archive. Unlha has Parse split the
 * text into a Command and passes it by verb to Create or Extract, which turn the Windows names
 * into host paths. Create feeds one ArchiveWriter through an Adder; Extract leaves the work to
 * ExtractArchive. Both write to one log, to which Unlha adds the error text before copying it into
 * the caller's buffer.
 */
#include "platform/unlha.h"

#include "platform/fs.h"
#include "platform/hostfs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

using namespace lha;

constexpr std::uint16_t kVersion = 100;

// In both verbs words[0] is the archive. Switch tokens lose their first character and are joined,
// so "/r -x" gives "rx".
struct Command {
    char verb = 0;
    std::string switches;
    std::vector<std::string> words;   // quoted or plain, in order
};

// A quoted token may hold blanks; a plain one runs to the next blank, so a quote inside it is an
// ordinary character. An unclosed quote or a first token longer than one character fails. Unknown
// verbs pass here and are refused by Unlha.
bool Parse(const char* text, Command& c)
{
    std::vector<std::string> tokens;
    for (const char* p = text; *p;) {
        if (*p == ' ' || *p == '\t') {
            ++p;
        } else if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end)
                return false;
            tokens.emplace_back(p + 1, end);
            p = end + 1;
        } else {
            const char* end = p;
            while (*end && *end != ' ' && *end != '\t')
                ++end;
            tokens.emplace_back(p, end);
            p = end;
        }
    }
    if (tokens.empty() || tokens[0].size() != 1)
        return false;
    c.verb = tokens[0][0];
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        // Switches end at the first word, so a later "-a.txt" is taken as a name.
        if (!tokens[i].empty() && (tokens[i][0] == '/' || tokens[i][0] == '-') && c.words.empty())
            c.switches += tokens[i].substr(1);
        else
            c.words.push_back(tokens[i]);
    }
    // One letter outside these four fails the whole command; so does "/r/x", whose second slash
    // stays in the switches.
    return c.switches.find_first_not_of("raxz") == std::string::npos;
}

bool Has(const Command& c, char s) { return c.switches.find(s) != std::string::npos; }

bool HostOf(std::string win, std::string& host)
{
    // "C:\data\" becomes "C:\data", but three characters stay, so that a root such as "C:\" keeps
    // its backslash.
    while (win.size() > 3 && win.back() == '\\')
        win.pop_back();
    return WinToHostPath(win, host);
}

// Adds what NAME names below BASE: files matching its last part, and with r the
// folders matching it with everything in them.
class Adder {
public:
    Adder(ArchiveWriter& writer, const Command& c, std::string& log) : w_(writer), c_(c), log_(log) {}

    int Add(const std::string& base, const std::string& name)
    {
        // Create accepts a base only with a backslash at its end, so base and folder join
        // directly. Base "D:\src\" with name "img\*.png" searches D:\src\img for "*.png"; with x
        // the member is "img/a.png", without it "a.png".
        const std::size_t cut = name.rfind('\\');
        const std::string folder = cut == std::string::npos ? "" : name.substr(0, cut);
        const std::string pattern = cut == std::string::npos ? name : name.substr(cut + 1);
        std::string host;
        if (!HostOf(folder.empty() ? base : base + folder, host))
            return LHA_ERROR_NO_FILE;
        std::string stored = folder;
        std::replace(stored.begin(), stored.end(), '\\', '/');
        std::vector<std::string> names;
        if (!hostfs::ListFolder(host, names))
            return LHA_ERROR_NO_FILE;
        std::sort(names.begin(), names.end());
        int matched = 0;
        for (const std::string& n : names) {
            if (!MatchesWildcard(pattern, n))
                continue;
            hostfs::EntryInfo info;
            if (!hostfs::GetLinkInfo(host + "/" + n, info) || info.link)
                continue;   // a link is never archived: it would name something outside the disc
            const std::string member = Has(c_, 'x') && !stored.empty() ? stored + "/" + n : n;
            if (info.directory) {
                // Without r a matching folder is passed over and not counted, so a name that
                // matches only folders ends in LHA_ERROR_NO_FILE.
                if (!Has(c_, 'r'))
                    continue;
                if (int e = AddTree(host + "/" + n, member, info.writeSeconds))
                    return e;
            } else if (int e = AddOne(host + "/" + n, member)) {
                return e;
            }
            ++matched;
        }
        return matched ? LHA_OK : LHA_ERROR_NO_FILE;
    }

private:
    int AddOne(const std::string& host, const std::string& member)
    {
        if (int e = w_.AddFile(host, member, Has(c_, 'z')))
            return e;
        log_ += member + "\n";
        return LHA_OK;
    }
    int AddTree(const std::string& host, const std::string& member, std::int64_t seconds)
    {
        // The folder gets its own entry first, so an empty one is kept too. Below it no pattern
        // applies, and member names keep the path from here down even without x.
        if (int e = w_.AddFolder(member, seconds))
            return e;
        log_ += member + "/\n";
        std::vector<std::string> names;
        if (!hostfs::ListFolder(host, names))
            return LHA_ERROR_READ;
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            hostfs::EntryInfo info;
            if (!hostfs::GetLinkInfo(host + "/" + n, info) || info.link)
                continue;
            const int e = info.directory ? AddTree(host + "/" + n, member + "/" + n, info.writeSeconds)
                                         : AddOne(host + "/" + n, member + "/" + n);
            if (e)
                return e;
        }
        return LHA_OK;
    }

    ArchiveWriter& w_;
    const Command& c_;
    std::string& log_;
};

int Create(const Command& c, std::string& log, const std::function<bool()>& stop)
{
    if (c.words.size() < 3)
        return LHA_ERROR_COMMAND;
    std::string archive;
    if (!HostOf(c.words[0], archive))
        return LHA_ERROR_WRITE;
    ArchiveWriter writer;
    writer.SetStopCheck(stop);
    if (int e = writer.Open(archive))
        return e;
    Adder adder(writer, c, log);
    std::string base;
    int e = LHA_OK;
    for (std::size_t i = 1; i < c.words.size() && e == LHA_OK; ++i) {
        const std::string& word = c.words[i];
        // A word ending in a backslash is the base for the names after it, until the next such
        // word; a name before any base is a command error.
        if (!word.empty() && word.back() == '\\')
            base = word;
        else if (base.empty())
            e = LHA_ERROR_COMMAND;
        else
            e = adder.Add(base, word);
    }
    // Close runs after a failure too, before the file is removed. Its own error counts only if
    // nothing failed earlier, and either kind takes the archive away.
    const int closed = writer.Close();
    if (e == LHA_OK)
        e = closed;
    if (e != LHA_OK)
        hostfs::RemoveFile(archive);
    return e;
}

int Extract(const Command& c, std::string& log, const std::function<bool()>& stop)
{
    std::string archive, dest;
    if (c.words.size() != 2)
        return LHA_ERROR_COMMAND;
    if (!HostOf(c.words[0], archive) || !HostOf(c.words[1], dest))
        return LHA_ERROR_NO_FILE;
    return ExtractArchive(archive, dest, log, stop);
}

const char* ErrorText(int e)
{
    switch (e) {
    case LHA_ERROR_COMMAND: return "the command is not understood";
    case LHA_ERROR_NO_FILE: return "a file named is missing";
    case LHA_ERROR_READ: return "a file cannot be read";
    case LHA_ERROR_WRITE: return "a file cannot be written";
    case LHA_ERROR_BROKEN: return "the archive is cut short or damaged";
    case LHA_ERROR_UNSAFE_NAME: return "a member would land outside the destination";
    case LHA_ERROR_STOPPED: return "the work was stopped";
    default: return "";
    }
}

} // namespace

int Unlha(void* ownerWindow, const char* command, char* output, DWORD outputSize)
{
    return Unlha(ownerWindow, command, output, outputSize, {});
}

int Unlha(void*, const char* command, char* output, DWORD outputSize, const std::function<bool()>& stop)
{
    Command c;
    std::string log;
    int e = LHA_ERROR_COMMAND;
    if (command && Parse(command, c))
        e = c.verb == 'a' ? Create(c, log, stop) : c.verb == 'x' ? Extract(c, log, stop) : LHA_ERROR_COMMAND;
    if (e != LHA_OK)
        log += std::string("error: ") + ErrorText(e) + "\n";
    // The buffer is optional and does not affect the result. One byte is kept for the terminator:
    // with outputSize 8, a log of 20 characters is cut to 7.
    if (output && outputSize > 0) {
        const std::size_t n = std::min<std::size_t>(log.size(), outputSize - 1);
        std::memcpy(output, log.data(), n);
        output[n] = '\0';
    }
    return e;
}

std::uint16_t UnlhaGetVersion() { return kVersion; }

} // namespace platform
