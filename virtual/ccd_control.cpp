/*
 * Turns the text of a CloneCD control file into a CcdControl. ReadCcdControl loads the file and
 * hands its text to ParseCcdControl, which first sorts the lines into sections and keys and then
 * looks up the values it needs. The highest track number is noted while the lines are read,
 * because it alone sets how many tracks the result gets. Modes are stored as found, and
 * UnknownModeTrack is the separate test for those a conversion refuses.
 */
#include "virtual/ccd_control.h"

#include "platform/hostfs.h"
#include "virtual/format/mirel_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

namespace hostfs = platform::hostfs;

namespace {

// Real control files are a few kilobytes; anything near this is no control file.
constexpr std::uint64_t MaxControlBytes = 1 << 20;

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 may be.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Dropping the CR here lets lines split at LF alone serve both kinds of line end.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Sections by lower-case name, each with its keys by lower-case name; the first of a
// name wins.
using Sections = std::map<std::string, std::map<std::string, std::string>>;

struct Parsed {
    Sections sections;
    long long highestTrack = 0;
    bool trackTooHigh = false;
};

// "[TRACK n]" gives the track count by its highest n, whatever else the file says.
void NoteTrackLine(std::string_view line, Parsed& parsed)
{
    if (line.size() < 7 || Lower(line.substr(0, 7)) != "[track ")
        return;
    const std::string number(line.substr(7));
    // Reading stops at the closing bracket. Text without digits gives 0 and leaves the count
    // alone, and a number too long for the type saturates and so counts as too high.
    const long long n = std::strtoll(number.c_str(), nullptr, 10);
    if (n > MIREL_MAX_TRACKS)
        parsed.trackTooHigh = true;
    else if (n > parsed.highestTrack)
        parsed.highestTrack = n;
}

Parsed Parse(const std::string& text)
{
    Parsed parsed;
    std::map<std::string, std::string>* section = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = Trim(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            NoteTrackLine(line, parsed);
            const std::size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name.
            const std::string name = Lower(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            // A repeated section name leads back to the section already there, so a later one can
            // add keys but not replace any. The pointer stays valid as sections are added, since
            // map elements do not move.
            section = &parsed.sections[name];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!section || equals == std::string_view::npos)
            continue;
        // The line is split at its first equals sign, so a value may contain more of them. emplace
        // leaves an existing key untouched, which makes the first one win.
        section->emplace(Lower(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1))));
    }
    return parsed;
}

const std::string* Value(const Sections& sections, const std::string& section, const char* key)
{
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

// A whole number as the profile calls read one: an optional sign and the digits that follow.
std::int64_t Number(const std::string* text, std::int64_t missing, int base = 10)
{
    // The missing value stands for an absent key only. Base 0 lets the text choose its own base,
    // so that "0xa2" and "162" read alike.
    return text ? std::strtoll(text->c_str(), nullptr, base) : missing;
}

} // namespace

const char* CloneCdFaultText(CloneCdFault fault)
{
    switch (fault) {
    case CloneCdFault::None: return "done";
    case CloneCdFault::ControlUnreadable: return "the control file cannot be read";
    case CloneCdFault::NoTracks: return "the control file names no track";
    case CloneCdFault::TrackNumberTooHigh: return "the control file names a track above 99";
    case CloneCdFault::UnknownMode: return "a track has no mode, or one other than 0 (audio), 1 or 2";
    case CloneCdFault::IndexOutOfOrder: return "a track starts before the track in front of it ends";
    case CloneCdFault::ImageNotWholeSectors: return "the image does not end on a whole 2352-byte sector; it is cut short";
    case CloneCdFault::ImageShorterThanDisc: return "the image ends before the disc its control file describes";
    case CloneCdFault::ImageUnreadable: return "the image cannot be read to its end";
    case CloneCdFault::WriteFailed: return "the disc's files cannot be written";
    case CloneCdFault::NameInvalid: return "the disc name must be one folder name without \\ / : * ? \" < > |";
    case CloneCdFault::NameTooLong: return "the disc name is longer than 79 bytes";
    case CloneCdFault::Cancelled: return "cancelled";
    }
    // The switch names every fault; this line answers for a value outside the enumeration.
    return "failed";
}

CloneCdFault ReadCcdControl(const std::string& path, CcdControl& control)
{
    hostfs::File file;
    hostfs::EntryInfo info;
    // The size is tested before the buffer is made, so a huge file costs no memory.
    if (!file.Open(path, hostfs::kRead) || !file.GetInfo(info) || !info.regular || info.size > MaxControlBytes)
        return CloneCdFault::ControlUnreadable;
    std::string text(static_cast<std::size_t>(info.size), '\0');
    if (!file.ReadExact(0, text.data(), text.size()))
        return CloneCdFault::ControlUnreadable;
    return ParseCcdControl(text, control);
}

CloneCdFault ParseCcdControl(const std::string& text, CcdControl& control)
{
    // The result is cleared first, so after a failure it holds nothing from an earlier call.
    control = CcdControl();
    const Parsed parsed = Parse(text);
    if (parsed.trackTooHigh)
        return CloneCdFault::TrackNumberTooHigh;
    if (parsed.highestTrack <= 0)
        return CloneCdFault::NoTracks;
    const Sections& s = parsed.sections;
    if (const std::string* catalog = Value(s, "disc", "catalog"))
        control.Catalog = *catalog;
    // Numbers without a section still get an entry, which keeps track n at index n - 1. With only
    // [TRACK 1] and [TRACK 3] there are three tracks, and the second has mode -1.
    for (long long n = 1; n <= parsed.highestTrack; ++n) {
        const std::string name = "track " + std::to_string(n);
        CcdTrack track;
        // A track without a mode is refused, never taken for audio.
        track.Mode = static_cast<int>(std::clamp<std::int64_t>(Number(Value(s, name, "mode"), -1), -1, 255));
        track.Index0 = Number(Value(s, name, "index 0"), -1);
        track.Index1 = Number(Value(s, name, "index 1"), 0);
        if (const std::string* isrc = Value(s, name, "isrc"))
            track.Isrc = *isrc;
        control.Tracks.push_back(track);
    }
    // The lead-out's start is the PLBA of point A2 in the table of contents' entries.
    for (const auto& [name, keys] : s) {
        if (name.rfind("entry ", 0) != 0 || Number(Value(s, name, "point"), -1, 0) != 0xA2)
            continue;
        const std::int64_t plba = Number(Value(s, name, "plba"), -1);
        // When several entries name A2 the highest start wins; with none, the lead-out stays -1.
        if (plba > control.LeadOut)
            control.LeadOut = plba;
    }
    return CloneCdFault::None;
}

int UnknownModeTrack(const CcdControl& control)
{
    for (std::size_t i = 0; i < control.Tracks.size(); ++i)
        if (control.Tracks[i].Mode < 0 || control.Tracks[i].Mode > 2)
            return static_cast<int>(i + 1);
    return 0;
}
