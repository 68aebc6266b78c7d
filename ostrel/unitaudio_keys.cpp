// The audio project's keys in its project file.
#include "ostrel/unitaudio.h"

#include "common/pfile.h"
#include "common/projectsettings.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/fixedtext.h"
#include "ostrel/formmain.h"
#include "ostrel/units.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstring>

namespace {

// One table serves both directions: SaveKeys turns a kind into its name and LoadKeys turns the
// name back. The names are part of the file format, so changing one makes items already saved
// under it unreadable.
struct TypeName { std::int16_t kind; const char* name; };
constexpr TypeName kTypeNames[] = {
    {AITEM_CDDA_TRACK, "CddaTrack"}, {AITEM_CDDA_FILE, "CddaFile"},
    {AITEM_WAVE_FILE, "WaveFile"},   {AITEM_RAW_FILE, "RawFile"},
};

const char* TypeNameOf(std::int16_t kind)
{
    for (const TypeName& t : kTypeNames)
        if (t.kind == kind)
            return t.name;
    // A kind outside the table gets an empty name. KindOfTypeName answers that with AITEM_NONE, so
    // loading ends at such an item.
    return "";
}

// The kind of a type name, written exactly as saved; 0 for any other text.
std::int16_t KindOfTypeName(const char* name)
{
    for (const TypeName& t : kTypeNames)
        if (std::strcmp(t.name, name) == 0)
            return t.kind;
    return AITEM_NONE;
}

// Fills a fixed-size text member from a key. The text is read into a local buffer of the same size
// first, so the member keeps its content when GetString reports failure, and the copy of N bytes
// fits exactly.
template <std::size_t N>
void ReadText(PFILE& file, const char* name, char (&value)[N])
{
    char text[N];
    if (file.GetString(name, text, "", int(N)))
        std::memcpy(value, text, N);
}

template <std::size_t N>
void ReadItemText(PFILE& file, const char* format, int n, char (&value)[N])
{
    char text[N];
    if (file.GetStringF(format, n, int(N), text))
        std::memcpy(value, text, N);
}

// A disc track's drive by the rules of the file, in order; null when none has it.
RVDrive* FindItemDrive(PFILE& file, int n, const AITEM& item)
{
    if (!DriveKeeper)
        return nullptr;
    RVDrive* drive = nullptr;
    // An item of this kind carries its drive letter as the first character of its path, so the
    // letter is tried before the saved address and name.
    if (item.Kind == AITEM_CDDA_FILE)
        drive = DriveKeeper->FindByLetter(item.Path[0]);
    // -1 is the answer for an absent key and means that no address was saved.
    const int address = file.GetIntF("AudioItem%dDriveAddr", n, -1);
    if (!drive && address != -1)
        drive = DriveKeeper->GetDrive(address);
    char name[128];
    if (!drive && file.GetStringF("AudioItem%dDriveStr", n, sizeof name, name))
        drive = DriveKeeper->FindByName(name);
    // The last resort looks for the track itself by number, start and length, so the caller must
    // have read these three into the item first.
    if (!drive)
        drive = DriveKeeper->FindByTrack(item.TrackNumber, item.Start, item.Length);
    return drive;
}

} // namespace

bool TUnitAudio::SaveProject(const char* path)
{
    // WriteProject does the work on the file and calls back for the keys. The result is its own;
    // what SaveKeys returns is dropped.
    return WriteProject(path, Kind, [this](PFILE& file) { SaveKeys(file); });
}

bool TUnitAudio::SaveKeys(PFILE& file)
{
    file.Print("CloseDiscMode=%d", CloseDiscMode);
    file.Print("CloseSessionMode=%d", CloseSessionMode);
    file.Print("WriteType=%d", WriteType);
    file.Print("TempDirectory=%s", TempDirectory);
    file.Print("WriteSpeedTimes=%d", WriteSpeedTimes);
    file.Print("OnTheFlyMode=%d", OnTheFlyMode ? 1 : 0);
    file.Print("PreTestMode=%d", PreTestMode ? 1 : 0);
    file.Print("RecordingPauseMode=%d", RecordingPauseMode);
    file.Print("AudioItemNoTrackGap=%d", Items.GetNoTrackGap() ? 1 : 0);
    file.Print("AlbumTitleJpn=%s", Items.AlbumTitleJ);
    file.Print("AlbumArtistJpn=%s", Items.AlbumArtistJ);
    file.Print("AlbumTitleEng=%s", Items.AlbumTitleE);
    file.Print("AlbumArtistEng=%s", Items.AlbumArtistE);
    // Items are numbered from 0 without gaps. LoadKeys depends on that, because it stops at the
    // first number that has no type.
    for (int n = 0; n < Items.Count(); ++n) {
        const AITEM* item = Items.Item(n);
        file.Print("AudioItem%dType=%s", n, TypeNameOf(item->Kind));
        file.Print("AudioItem%dFile=%s", n, item->Path);
        file.Print("AudioItem%dSerialNumber=%d", n, item->SerialNumber);
        file.Print("AudioItem%dTrack=%d", n, item->TrackNumber);
        file.Print("AudioItem%dStartBlock=%d", n, item->Start);
        file.Print("AudioItem%dPauseBlocks=%d", n, item->Pause);
        file.Print("AudioItem%dNumberOfBlocks=%d", n, item->Length);
        file.Print("AudioItem%dNoTrackGap=%d", n, item->NoTrackGap ? 1 : 0);
        file.Print("AudioItem%dReadableTail=%d", n, item->ReadableTail ? 1 : 0);
        file.Print("AudioItem%dActiveTail=%d", n, item->ActiveTail ? 1 : 0);
        file.Print("AudioItem%dTitleJpn=%s", n, item->TitleJ);
        file.Print("AudioItem%dArtistJpn=%s", n, item->ArtistJ);
        file.Print("AudioItem%dTitleEng=%s", n, item->TitleE);
        file.Print("AudioItem%dArtistEng=%s", n, item->ArtistE);
        // The drive keys are written only for an item that has a drive. Both name and address are
        // kept so that FindItemDrive can fall back on the name when the address finds nothing.
        if (RVDrive* drive = DriveOfItem(*item)) {
            file.Print("AudioItem%dDriveStr=%s", n, drive->DisplayName.c_str());
            file.Print("AudioItem%dDriveAddr=%d", n, drive->DeviceId);
        }
    }
    return true;
}

void TUnitAudio::LoadKeys(PFILE& file)
{
    char name[kSettingsPathSize];
    if (file.GetString("ProjectName", name, "", sizeof name))
        SetFixedText(ProjectName, name);
    CloseDiscMode = file.GetInt("CloseDiscMode", 0);
    // Closing the disc implies closing the session: a file with CloseDiscMode=1 and
    // CloseSessionMode=0 loads with both at 1.
    CloseSessionMode = CloseDiscMode ? 1 : file.GetInt("CloseSessionMode", 1);
    WriteType = file.GetInt("WriteType", 0);
    char folder[kSettingsPathSize];
    // A saved folder counts only while it is still a directory here; otherwise the present
    // TempDirectory stays.
    if (file.GetString("TempDirectory", folder, "", sizeof folder) && RVIsDirectory(folder))
        std::strcpy(TempDirectory, folder);
    WriteSpeedTimes = file.GetInt("WriteSpeedTimes", 1);
    OnTheFlyMode = file.GetInt("OnTheFlyMode", 1) != 0;
    // Without the key the present value stays. Either way the test is turned off when there is no
    // current drive or it cannot do a test write.
    PreTestMode = file.GetInt("PreTestMode", PreTestMode) && CurrentDrive && CurrentDrive->CanTestWrite();
    RecordingPauseMode = file.GetInt("RecordingPauseMode", 0);
    // This sets the drive itself, not a member of the project, and a file without BufEnable turns
    // the protection on.
    if (CurrentDrive)
        CurrentDrive->SetUnderrunProtection(file.GetInt("BufEnable", 1) != 0);
    Items.SetNoTrackGap(file.GetInt("AudioItemNoTrackGap", 0) != 0);
    ReadText(file, "AlbumTitleJpn", Items.AlbumTitleJ);
    ReadText(file, "AlbumArtistJpn", Items.AlbumArtistJ);
    ReadText(file, "AlbumTitleEng", Items.AlbumTitleE);
    ReadText(file, "AlbumArtistEng", Items.AlbumArtistE);
    // The list ends at the first number without a type. With types for items 0 and 2 but not 1,
    // only item 0 is loaded.
    for (int n = 0; n < kMaxItems; ++n) {
        char type[32];
        if (!file.GetStringF("AudioItem%dType", n, sizeof type, type))
            break;
        AITEM item;
        item.Kind = KindOfTypeName(type);
        // An unknown type ends the whole list, whereas a disc track whose drive is not found is
        // left out alone and the loop goes on.
        if (item.Kind == AITEM_NONE)
            break;
        ReadItemText(file, "AudioItem%dFile", n, item.Path);
        item.SerialNumber = file.GetIntF("AudioItem%dSerialNumber", n, 0);
        item.TrackNumber = file.GetIntF("AudioItem%dTrack", n, 0);
        item.Start = file.GetIntF("AudioItem%dStartBlock", n, 0);
        // The default pause of 150 blocks is two seconds at 75 blocks a second.
        item.Pause = file.GetIntF("AudioItem%dPauseBlocks", n, 150);
        item.Length = file.GetIntF("AudioItem%dNumberOfBlocks", n, 0);
        item.NoTrackGap = file.GetIntF("AudioItem%dNoTrackGap", n, 0) != 0;
        item.ReadableTail = file.GetIntF("AudioItem%dReadableTail", n, 0) != 0;
        item.ActiveTail = file.GetIntF("AudioItem%dActiveTail", n, 0) != 0;
        // Only kinds with the AITEM_FROM_DISC bit need a drive. The caption is built from the
        // drive found now, so it follows a changed drive letter.
        if (item.Kind & AITEM_FROM_DISC) {
            RVDrive* drive = FindItemDrive(file, n, item);
            if (!drive)
                continue;
            item.Drive = DiscOf(drive);
            SetFixedText(item.Caption, FormatStr("(%c:)%s", drive->Letter(), drive->DisplayName.c_str()));
        }
        ReadItemText(file, "AudioItem%dTitleJpn", n, item.TitleJ);
        ReadItemText(file, "AudioItem%dArtistJpn", n, item.ArtistJ);
        ReadItemText(file, "AudioItem%dTitleEng", n, item.TitleE);
        ReadItemText(file, "AudioItem%dArtistEng", n, item.ArtistE);
        Items.AddItemCopy(item);
    }
}

bool TUnitAudio::LoadProject(const char* path)
{
    // LoadKeys only adds items, so the old ones must go first. This happens before the file is
    // checked: when the kind differs or the file does not open, the result is false and the list
    // stays empty.
    Items.Clear();
    UpdateTrackList();
    PFILE file;
    if (ReadProjectKind(path) != Kind || !file.Open(path))
        return false;
    RVSetCursor hourglass(vcl::crHourGlass);
    LoadKeys(file);
    UpdateTrackList();
    return true;
}
