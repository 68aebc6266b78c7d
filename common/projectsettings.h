#pragma once
// ostrel's project settings: one program-wide set shared by the main window, the
// project controllers, the write dialog and the write settings and options dialogs.
// The path-sized ones that the settings store also keeps (ProjectFile, IsoImageFile,
// TempDirectory, ProjectExt) are in common/settings.h.
#include <cstdint>

#include "common/settings.h"

enum : std::int32_t { kAppendToLastSession = 0x7FFFFFFF };
enum : int { kRecentProjects = 4, kVolumeNameSize = 33, kVolumeDateSize = 17 };

extern std::int32_t ProjectMode;                  // the current project kind, 0 while none
extern char ProjectName[kSettingsPathSize];
extern char ProjectFiles[kRecentProjects][kSettingsPathSize];   // recent files, newest first
extern bool ProjectModified;
extern bool DiscAccepted;                         // the disc in the recorder takes the project
extern int MissingItemCount;
extern std::int32_t AppendTo;                     // 0 new disc, n session n, or the last one
extern int OnTheFlyMode;
extern int PreTestMode;
extern int ReadSpeedTimes;
extern int WriteSpeedTimes;                       // a factor of 176 KB/s; 176 or more is KB/s
extern int RecordingPauseMode;                    // 0 ask, 1 ask with countdown, 2 go on
extern int VerifyMode;
extern int CloseDiscMode;
extern int CloseSessionMode;
extern bool CloseDiscAllowed;
extern int WriteType;                             // 0 track, 1 session, 2 disc at once
extern int FileSystem;                            // 1 ISO 9660, 2 DOS, 19 Joliet, 20 Romeo
extern int BlockMode;
extern char BootImageFile[kSettingsPathSize];
extern char VolumeName[kVolumeNameSize];
extern char AltVolumeName[kVolumeNameSize];
// Volume dates: 16 digits (year to hundredths) and the ISO 9660 zone byte, NUL ended.
extern char CreateDate[kVolumeDateSize + 1];
extern char UpdateDate[kVolumeDateSize + 1];
extern char AltCreateDate[kVolumeDateSize + 1];
extern char AltUpdateDate[kVolumeDateSize + 1];

extern int SizeUnit;                              // 1000 in custom mode, else 1024
extern bool OnMirel;                              // show the disc manager on exit
// The zone byte the image formatter starts with: the system's bias (west of Greenwich)
// in 15-minute steps, which the formatter negates into the disc's dates.
extern std::int8_t FormatterTimeZone;

// The system's bias in 15-minute steps (west of Greenwich positive); where the system
// knows no zone, the number after the first three characters of TZ times 4 (TZ counts
// west too: "JST-9" is -36); with neither, -36.
std::int8_t SystemBiasQuarters();
// The zone byte of ISO 9660 dates: 15-minute steps east of Greenwich, the bias negated.
std::int8_t LocalZoneQuarters();
// Today as "%Y%m%d" into a buffer of kVolumeNameSize bytes.
void TodayVolumeName(char* buffer);
