/*
 * Writes and reads project files and keeps each project kind's write settings, with global
 * variables as the state in between. WriteProject puts the common head first and lets the caller's
 * function add the kind's own keys, while ReadProjectKind looks only at the head to tell which
 * kind a file holds. The setting key functions save and load the same globals, so a value read
 * from a project replaces the one in force. The last function asks the virtual recorder's manager
 * to open a closed disc again.
 */
#include "ostrel/units.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/ditem.h"
#include "ostrel/formconfig.h"
#include "ostrel/formmain.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "common/pfile.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The protection as the recorder has it switched now, so that a project saved with it
// off opens with it off.
int UnderrunProtectionOn()
{
    // Without a drive the answer is 0, the same as protection switched off.
    return CurrentDrive && CurrentDrive->GetUnderrunProtection() ? 1 : 0;
}

// Reads a text setting into a fixed array whose size the template takes from the argument. The
// read goes to a buffer of its own, with the current value as the default, and value is
// overwritten only when GetString reports success.
template <std::size_t N>
void ReadText(PFILE& file, const char* name, char (&value)[N])
{
    char text[N];
    if (file.GetString(name, text, value, int(N)))
        std::memcpy(value, text, N);
}

} // namespace

bool WriteProject(const char* path, std::int32_t kind, const std::function<void(PFILE&)>& keys)
{
    PFILE file;
    if (!file.Create(path))
        return false;
    SaveProjectHead(file, kind);
    keys(file);
    // A failed Close counts as a failed save, so ProjectModified is cleared only after it succeeds
    // and the project otherwise still counts as unsaved.
    if (!file.Close())
        return false;
    ProjectModified = false;
    return true;
}


std::int32_t ReadProjectKind(const char* path)
{
    PFILE file;
    if (!file.Open(path))
        return 0;
    char kind[128];
    file.GetString("ProjectMode", kind, "", sizeof kind);
    // No ProjectMode line: only these two file system names make the file a data project; with any
    // other, kind stays empty and goes to ParseProjectKind like that.
    if (!kind[0]) {
        char system[128];
        file.GetString("FileSystem", system, "", sizeof system);
        if (std::strcmp(system, "ISO 9660") == 0 || std::strcmp(system, "DOS") == 0)
            std::strcpy(kind, "DATA");
    }
    return ParseProjectKind(kind);
}

void SaveProjectHead(PFILE& file, std::int32_t kind)
{
    int major = 0, minor = 0, build = 0;
    GetProgramVersion(&major, &minor, &build);
    file.Print("ProjectMode=%s", ProjectKindName(kind));
    file.Print("ProjectName=%s", ProjectName);
    // Major and minor share one number, the minor in the low eight bits: 2 and 5 give 0x205.
    file.Print("Version=0x%x", major << 8 | minor);
    file.Print("Build=%d", build);
    file.Print("BufEnable=%d", UnderrunProtectionOn());
}

void SaveSettingKeys(PFILE& file, bool data)
{
    if (data) {
        file.Print("BlockMode=%s", BlockMode & 0x20 ? "Mode2" : "Mode1");
        file.Print("BootImageFile=%s", BootImageFile);
        file.Print("FileSystem=%s", FileSystemName(FileSystem));
    }
    file.Print("WriteSpeedTimes=%d", WriteSpeedTimes);
    file.Print("WriteType=%d", WriteType);
    file.Print("CloseDiscMode=%d", CloseDiscMode);
    file.Print("OnTheFlyMode=%d", OnTheFlyMode);
    file.Print("PreTestMode=%d", PreTestMode);
    file.Print("TempDirectory=%s", TempDirectory);
    file.Print("RecordingPauseMode=%d", RecordingPauseMode);
    file.Print("VerifyMode=%d", VerifyMode);
    if (!data)
        return;
    file.Print("AppendTo=%d", AppendTo);
    file.Print("VolumeName=%s", VolumeName);
    file.PrintDate("CreateDate", CreateDate);
    file.PrintDate("UpdateDate", UpdateDate);
    // The second name and its dates go out only for a file system with this bit; LoadSettingKeys
    // tests the same bit before reading them.
    if (FileSystem & 0x10) {
        file.Print("AltVolumeName=%s", AltVolumeName);
        file.PrintDate("AltCreateDate", AltCreateDate);
        file.PrintDate("AltUpdateDate", AltUpdateDate);
    }
    if (IsoImageFile[0])
        file.Print("IsoImageFile=%s", IsoImageFile);
}

void ReadKindWriteSettings(const char* key, int onTheFlyDefault)
{
    OnTheFlyMode = ReadSettingInt(key, "OnTheFlyMode", onTheFlyDefault) != 0;
    for (int n = 0; n < kRecentProjects; ++n)
        ReadSettingString(key, FormatStr("ProjectFiles%d", n), ProjectFiles[n], kSettingsPathSize, "");
    // Test writing stays off without a drive or on one that cannot do it, whatever the settings
    // say.
    PreTestMode = ReadSettingInt(key, "PreTestMode", 1) && CurrentDrive && CurrentDrive->CanTestWrite();
    ReadSpeedTimes = ReadSettingInt(key, "ReadSpeedTimes", 1);
    WriteSpeedTimes = ReadSettingInt(key, "WriteSpeedTimes", 1);
    // A stored zero or negative speed becomes 1, so that a damaged setting never gives an unusable
    // speed.
    if (WriteSpeedTimes <= 0)
        WriteSpeedTimes = 1;
    RecordingPauseMode = ReadSettingInt(key, "RecordingPauseMode", 0);
    CloseDiscMode = CloseDiscAllowed ? ReadSettingInt(key, "CloseDiscMode", 0) : 0;
    WriteType = ReadSettingInt(key, "WriteType", 0);
}

void WriteKindWriteSettings(const char* key)
{
    WriteSettingInt(key, "OnTheFlyMode", OnTheFlyMode);
    for (int n = 0; n < kRecentProjects; ++n)
        WriteSettingString(key, FormatStr("ProjectFiles%d", n), ProjectFiles[n]);
    WriteSettingInt(key, "PreTestMode", PreTestMode);
    WriteSettingInt(key, "ReadSpeedTimes", ReadSpeedTimes);
    WriteSettingInt(key, "WriteSpeedTimes", WriteSpeedTimes);
    WriteSettingInt(key, "RecordingPauseMode", RecordingPauseMode);
    WriteSettingInt(key, "CloseDiscMode", CloseDiscMode);
    WriteSettingInt(key, "WriteType", WriteType);
    // Takes no key, unlike the values above, so it is not kept separately for each kind.
    WriteSettingString("ProjectFile", ProjectFile);
}

void LoadSettingKeys(PFILE& file, bool data)
{
    if (data) {
        char text[kSettingsPathSize];
        file.GetString("BlockMode", text, "", sizeof text);
        // Case is ignored, and a missing or unknown name counts as Mode1.
        BlockMode = strcasecmp(text, "Mode2") == 0 ? 0x20 : 0x10;
        ReadText(file, "BootImageFile", BootImageFile);
        // Must be read before the test of bit 0x10 below. The default 19 is 0x13, which has that
        // bit, so a file without this key still gets its second name read.
        FileSystem = file.GetString("FileSystem", text, "", sizeof text) ? FileSystemFromName(text) : 19;
    }
    // The current value is the default here, so a key the file lacks leaves the setting alone;
    // RecordingPauseMode below goes back to 0 instead.
    WriteSpeedTimes = file.GetInt("WriteSpeedTimes", WriteSpeedTimes);
    WriteType = file.GetInt("WriteType", WriteType);
    CloseDiscMode = file.GetInt("CloseDiscMode", CloseDiscMode);
    OnTheFlyMode = file.GetInt("OnTheFlyMode", OnTheFlyMode);
    PreTestMode = file.GetInt("PreTestMode", PreTestMode) && CurrentDrive && CurrentDrive->CanTestWrite();
    char folder[kSettingsPathSize];
    // A folder that no longer exists, as in a project from another machine, leaves the current one
    // in use.
    if (file.GetString("TempDirectory", folder, "", sizeof folder) && RVIsDirectory(folder))
        std::strcpy(TempDirectory, folder);
    RecordingPauseMode = file.GetInt("RecordingPauseMode", 0);
    VerifyMode = file.GetInt("VerifyMode", VerifyMode);
    if (!data)
        return;
    if (CustomMode)
        AppendTo = file.GetInt("AppendTo", AppendTo);
    ReadText(file, "VolumeName", VolumeName);
    file.GetDate("CreateDate", CreateDate);
    file.GetDate("UpdateDate", UpdateDate);
    if (FileSystem & 0x10) {
        ReadText(file, "AltVolumeName", AltVolumeName);
        file.GetDate("AltCreateDate", AltCreateDate);
        file.GetDate("AltUpdateDate", AltUpdateDate);
    }
    ReadText(file, "IsoImageFile", IsoImageFile);
}

ReopenAnswer OfferVirtualDiscReopen(RVDrive* drive, int question, const char* unit)
{
    if (!drive || !drive->IsVirtualDrive() || !SystemIniPath)
        return ReopenAnswer::NotAsked;
    // This byte of the inquiry data picks both the ini section and the drive in the request: 2
    // reads section Drive2.
    const unsigned number = drive->Inquiry[44];
    char section[16], value[16] = {};
    std::snprintf(section, sizeof section, "Drive%u", number);
    platform::GetPrivateProfileString(section, "DiscAtOnce", "0", value, sizeof value, SystemIniPath->CStr());
    // A disc written at once has no room left behind its lead-out.
    if (std::atoi(value) != 0)
        return ReopenAnswer::NotAsked;
    if (MsgBox(platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2, LangText(question)) !=
        platform::IDYES)
        return ReopenAnswer::No;
    SptiDetach(drive->DeviceId);
    // The drive is detached first, then the request is left and given a fixed five seconds. No
    // answer is read, so Requested says only that the request was made; the state reset afterwards
    // makes the main window look again.
    SetMirelRunStatus(RUNSTATUS_REQ_OPENDISC, number);
    LogLine("%s(%d) Set: RUNSTATUS_REQ_OPENDISC\n", unit, __LINE__);
    platform::Sleep(5000);
    if (FormMain)
        FormMain->ResetDriveState();
    return ReopenAnswer::Requested;
}
