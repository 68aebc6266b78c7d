/*
 * Keeps an INI file of the drives, the discs and their counts up to date through the profile
 * calls, and empties it at the end. Each write asks StatusIniPath for the file anew, so it follows
 * the keeper's path while there is one and uses the remembered copy afterwards.
 * RememberStatusIniPath therefore has to run while SystemIniPath is still set. The emptying relies
 * on the stored counts to know which sections to delete.
 */
#include "mirel/statusini.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "platform/kernelobj.h"
#include "platform/profile.h"
#include "virtual/Vdcls.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string rememberedPath;

// format takes exactly one int. "Drive%d" needs at most 17 bytes with its end, well within the 32.
std::string Section(const char* format, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

void Put(const std::string& section, const char* key, const std::string& value, const std::string& file)
{
    platform::WritePrivateProfileString(section.c_str(), key, value.c_str(), file.c_str());
}

// A missing key reads as "0", and text that is no number also gives 0.
int GetInt(const char* section, const char* key, const std::string& file)
{
    char text[32] = {};
    platform::GetPrivateProfileString(section, key, "0", text, sizeof text, file.c_str());
    return std::atoi(text);
}

} // namespace

std::string StatusIniPath()
{
    if (SystemIniPath && !SystemIniPath->IsEmpty()) return SystemIniPath->CStr();
    return rememberedPath;
}

// Called once the keeper is gone, this changes nothing, as StatusIniPath then returns
// rememberedPath itself.
void RememberStatusIniPath() { rememberedPath = StatusIniPath(); }

void WriteStatusDrive(int index, const StatusDrive& drive)
{
    const std::string file = StatusIniPath();
    const std::string section = Section("Drive%d", index);
    Put(section, "DriveLetter", std::to_string(drive.letter), file);
    if (!drive.disc) {
        // An empty drive: no name and no folder; a status left by an earlier disc
        // would describe a disc that is gone.
        Put(section, "Name", LangText(152), file);
        Put(section, "Path", LangText(152), file);
        // A null value deletes the key.
        platform::WritePrivateProfileString(section.c_str(), "Status", nullptr, file.c_str());
        platform::WritePrivateProfileString(section.c_str(), "DiscAtOnce", nullptr, file.c_str());
        return;
    }
    Put(section, "Name", drive.disc->DiscName(), file);
    Put(section, "Path", drive.disc->Folder(), file);
    Put(section, "Status", std::to_string(drive.disc->Status), file);
    // Bit 2 of Status as 0 or 1: a Status of 5 gives 1, a Status of 3 gives 0.
    Put(section, "DiscAtOnce", std::to_string((drive.disc->Status >> 2) & 1), file);
}

void WriteStatusDisc(int index, const RVQuarn& disc)
{
    const std::string file = StatusIniPath();
    const std::string section = Section("Disc%d", index);
    Put(section, "Path", disc.Folder(), file);
    Put(section, "Name", disc.DiscName(), file);
    Put(section, "Owner", disc.Owner(), file);
}

void WriteStatusCounts(int drives, int discs)
{
    const std::string file = StatusIniPath();
    // A negative count leaves the stored one as it is.
    if (drives >= 0) Put("Common", "DriveCount", std::to_string(drives), file);
    if (discs >= 0) Put("Common", "DiscCount", std::to_string(discs), file);
}

void EmptyStatusIniUnlessOstrelRuns()
{
    const std::string file = StatusIniPath();
    if (file.empty() || platform::MutexExists(LangText(28))) return;
    int drives = GetInt("Common", "DriveCount", file);
    int discs = GetInt("Common", "DiscCount", file);
    // A null key deletes the whole section. With a DriveCount of 2, Drive0, Drive1 and Drive2 go.
    for (int i = 0; i <= drives; ++i)
        platform::WritePrivateProfileString(Section("Drive%d", i).c_str(), nullptr, nullptr, file.c_str());
    for (int i = 0; i <= discs; ++i)
        platform::WritePrivateProfileString(Section("Disc%d", i).c_str(), nullptr, nullptr, file.c_str());
    WriteStatusCounts(0, 0);
}
