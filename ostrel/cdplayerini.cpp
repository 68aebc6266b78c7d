/*
 * Finds one disc's artist and one track's title in a single pass over the file's lines. A section
 * heading switches matching on or off, and key lines count only while it is on. The file is read
 * anew on each lookup; nothing is cached.
 */
#include "ostrel/cdplayerini.h"

#include "platform/fs.h"
#include "platform/sysinfo.h"

#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

// The lines of a text file, without their line ends; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    const platform::HANDLE file =
        platform::CreateFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE)
        return lines;
    std::string text;
    char buffer[4096];
    platform::DWORD got = 0;
    while (platform::ReadFile(file, buffer, sizeof buffer, &got) && got > 0)
        text.append(buffer, got);
    platform::CloseHandle(file);
    for (std::size_t at = 0; at < text.size();) {
        // The last line needs no line end, and a final one adds no empty line: "a\r\nb" and
        // "a\r\nb\n" both give "a" and "b".
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

bool IsNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// artist and title are written only when found, so the caller's values survive otherwise; true may
// mean just one of them was.
bool ReadCdPlayerTitles(std::uint32_t serial, int track, std::string& artist, std::string& title)
{
    std::string windir;
    if (serial == 0 || !platform::GetEnvironmentVariable("windir", windir))
        return false;
    bool inSection = false, gotArtist = false, gotTitle = false;
    for (const std::string& line : ReadLines(windir + "\\cdplayer.ini")) {
        if (!line.empty() && line[0] == '[') {
            const std::size_t end = line.find(']');
            const std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            char* rest = nullptr;
            // Compared as numbers, so case and leading zeros do not matter: "1a2b" and "00001A2B"
            // are equal. "1A2Bx" stops at the x and fails the test for the end.
            const unsigned long value = std::strtoul(name.c_str(), &rest, 16);
            inSection = !name.empty() && rest && *rest == '\0' && value == serial;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (strcasecmp(key.c_str(), "artist") == 0) {
            artist = value;
            gotArtist = true;
        } else if (IsNumber(key) && std::atoi(key.c_str()) + 1 == track) {
            title = value;
            gotTitle = true;
        }
        if (gotArtist && gotTitle)
            break;
    }
    return gotArtist || gotTitle;
}
