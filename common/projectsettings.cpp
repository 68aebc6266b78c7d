/*
 * Defines the shared project settings with their start values and works out the time zone in
 * 15-minute steps. The system's bias is asked for first, then TZ, then a fixed value is used.
 */
#include "common/projectsettings.h"

#include "platform/sysinfo.h"
#include "rvl/rvdate.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::int32_t ProjectMode = 0;
char ProjectName[kSettingsPathSize] = {};
char ProjectFiles[kRecentProjects][kSettingsPathSize] = {};
bool ProjectModified = false;
bool DiscAccepted = false;
int MissingItemCount = 0;
std::int32_t AppendTo = kAppendToLastSession;
int OnTheFlyMode = 0;
int PreTestMode = 0;
int ReadSpeedTimes = 1;
int WriteSpeedTimes = 1;
int RecordingPauseMode = 0;
int VerifyMode = 0;
int CloseDiscMode = 0;
int CloseSessionMode = 1;
bool CloseDiscAllowed = false;
int WriteType = 0;
int FileSystem = 1;
int BlockMode = 0x10;
char BootImageFile[kSettingsPathSize] = {};
char VolumeName[kVolumeNameSize] = {};
char AltVolumeName[kVolumeNameSize] = {};
char CreateDate[kVolumeDateSize + 1] = {};
char UpdateDate[kVolumeDateSize + 1] = {};
char AltCreateDate[kVolumeDateSize + 1] = {};
char AltUpdateDate[kVolumeDateSize + 1] = {};
int SizeUnit = 1024;
bool OnMirel = false;
// Minus 36 quarters of an hour is nine hours east of Greenwich.
std::int8_t FormatterTimeZone = -36;

std::int8_t SystemBiasQuarters()
{
    int bias = 0;
    // The bias comes in minutes: -540 / 15 = -36.
    if (platform::GetTimeZoneBias(&bias))
        return std::int8_t(bias / 15);
    // More than three characters are needed, so that something follows the zone name: "EST5" gives
    // 5 * 4 = 20.
    std::string tz;
    if (platform::GetEnvironmentVariable("TZ", tz) && tz.size() > 3)
        return std::int8_t(std::atoi(tz.c_str() + 3) * 4);
    return -36;
}

std::int8_t LocalZoneQuarters()
{
    // Turns the sign from west-positive to east-positive: -36 becomes 36.
    return std::int8_t(-SystemBiasQuarters());
}

void TodayVolumeName(char* buffer)
{
    RVDateTime now;
    std::snprintf(buffer, kVolumeNameSize, "%04d%02d%02d", now.year, now.month, now.day);
}
