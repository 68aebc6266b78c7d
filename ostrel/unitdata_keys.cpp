// The data project's keys in its project file.
#include "ostrel/unitdata.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "disc/fixedtext.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formmain.h"
#include "common/pfile.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/units.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool HasExtension(const char* path, const char* extension)
{
    // Looks at the file name alone, so a dot in a folder's name does not count: "C:\v1.2\disc" has
    // no extension. The extension is passed without its dot and compared without regard to case.
    const char* dot = std::strrchr(FileNamePart(path), '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

// The format makes the whole key from the running number: "ExceptItems%d" gives ExceptItems0,
// ExceptItems1 and so on without gaps, as ReadList needs.
void PrintList(PFILE& file, const char* format, const RVStrs& list)
{
    for (int i = 0; i < list.Count(); ++i)
        file.Print("%s=%s", FormatStr(format, i), list.Item(i));
}

void ReadList(PFILE& file, const char* format, RVStrs& list)
{
    char text[PFILE::kPathSize];
    // Ends at the first number for which the file has no string, so entries behind a gap would not
    // be read.
    for (int i = 0; file.GetStringF(format, i, sizeof text, text); ++i)
        list.Add(text);
}

// A loaded item's type from its key, or from what its source is now; false drops it.
bool ReadItemType(PFILE& file, int n, DITEM& item)
{
    char type[32];
    if (file.GetStringF("DataItem%dType", n, sizeof type, type)) {
        // SaveKeys writes "File" or "Directory"; a text other than "File" counts as a folder.
        item.Flags = strcasecmp(type, "File") == 0 ? DITEM_FILE : DITEM_FOLDER;
        return true;
    }
    // Without a type key the source has to exist now, because there is nothing else to tell its
    // type from.
    SourceEntry entry;
    if (!FindSource(item.SourcePath, entry))
        return false;
    item.Flags = entry.folder ? DITEM_FOLDER : DITEM_FILE;
    return true;
}

void ReadItemDate(PFILE& file, int n, DITEM& item)
{
    char text[64];
    if (!file.GetStringF("DataItem%dDate", n, sizeof text, text))
        return;
    int f[6] = {};
    int count = 0;
    // Reads up to six numbers parted by dashes, colons or blanks: "2003-5-17 12:30:5" gives 2003,
    // 5, 17, 12, 30, 5. Separators are skipped first, so a dash is not taken as a minus sign. Text
    // that is no number leaves p in place but still raises count, so the loop ends. Missing parts
    // stay zero.
    for (char* p = text; *p && count < 6;) {
        while (*p && std::strchr("-: ", *p)) ++p;
        if (!*p) break;
        f[count++] = int(std::strtol(p, &p, 10));
    }
    for (int i = 0; i < 6; ++i)
        item.Date[i] = std::int16_t(f[i]);
}

} // namespace

bool TUnitData::SaveProject(const char* path)
{
    return WriteProject(path, Kind, [this](PFILE& file) { SaveKeys(file); });
}

// Kept apart from SaveProject so that TUnitExtraMix can write these keys and those of its audio
// half into one file.
bool TUnitData::SaveKeys(PFILE& file)
{
    SaveSettingKeys(file, true);
    file.Print("PermitFileSystemDepth=%d", PermitFileSystemDepth ? 1 : 0);
    file.Print("PermitLostFileSystemInfo=%d", PermitLostFileSystemInfo ? 1 : 0);
    file.Print("PermitDefMode=%d", PermitDefMode ? 1 : 0);
    file.Print("TrackImageMode=%d", TrackImageMode ? 1 : 0);
    // The numbers must run on without gaps, because LoadKeys stops at the first one it does not
    // find.
    for (int n = 0; n < Items.Count(); ++n) {
        const DITEM* item = Items.Item(n);
        file.Print("DataItem%d=%s", n, item->SourcePath);
        if (item->ShortName[0])
            file.Print("DataItem%dShtName=%s", n, item->ShortName);
        file.Print("DataItem%dAltName=%s", n, item->DiscName);
        file.Print("DataItem%dType=%s", n, item->Flags & DITEM_FILE ? "File" : "Directory");
        file.Print("DataItem%dSize=%u", n, unsigned(item->Bytes & 0xFFFFFFFFu));
        file.Print("DataItem%dDirCount=%d", n, item->Folders);
        file.Print("DataItem%dFileCount=%d", n, item->Files);
        file.Print("DataItem%dDate=%d-%d-%d %d:%d:%d", n, item->Date[0], item->Date[1], item->Date[2],
                   item->Date[3], item->Date[4], item->Date[5]);
        file.Print("DataItem%dTested=%d", n, item->Flags & DITEM_CHECKED ? 1 : 0);
        if (item->Flags & DITEM_REPLACE)
            file.Print("DataItem%dAltMode=1", n);
        // Counts the names of this item alone. The index i runs over the names of all items and
        // would leave gaps, at which LoadKeys would stop.
        int pair = 0;
        for (int i = 0; i < AltNames.Count(); ++i) {
            const ALTNAME* a = AltNames.Item(i);
            if (a->Item != item)
                continue;
            file.Print("DataItem%dAltName%dOrg=%s", n, pair, a->SourcePath);
            file.Print("DataItem%dAltName%dAlt=%s", n, pair, a->AltName);
            ++pair;
        }
    }
    RVStrs paths, extensions;
    Items.GetExcludedPaths(paths);
    Items.GetExcludedExtensions(extensions);
    PrintList(file, "ExceptItems%d", paths);
    PrintList(file, "ExceptExtensions%d", extensions);
    file.Print("ExceptHiddenItem=%d", Items.GetExcludeHidden() ? 1 : 0);
    return true;
}

void TUnitData::LoadKeys(PFILE& file)
{
    char name[kSettingsPathSize];
    if (file.GetString("ProjectName", name, "", sizeof name))
        SetFixedText(ProjectName, name);
    // Noted before LoadSettingKeys, which may replace AppendTo, so that a change can be seen
    // below.
    const std::int32_t appendTo = AppendTo;
    LoadSettingKeys(file, true);
    CurrentFileSystem = std::uint8_t(FileSystem);
    if (CustomMode) {
        if (AppendTo != appendTo)
            ImportSession();
    } else if (CurrentDrive && !(FormMain && FormMain->BlankDisc)) {
        // Outside custom mode the stored AppendTo holds only if the disc in the drive bears it
        // out. It is cleared when there is no session, when the last session's start is not found,
        // or when the block mode there has neither of the bits in 0x30. A blank disc clears it as
        // well.
        const int session = CurrentDrive->GetSessionCount();
        const int start = session > 0 ? CurrentDrive->GetTrackStartFullToc(session) : -1;
        if (start < 0 || !(CurrentDrive->GetBlockModeAt(start) & 0x30))
            AppendTo = 0;
    } else if (FormMain && FormMain->BlankDisc) {
        AppendTo = 0;
    }
    PermitFileSystemDepth = file.GetInt("PermitFileSystemDepth", 0) != 0;
    PermitLostFileSystemInfo = file.GetInt("PermitLostFileSystemInfo", 0) != 0;
    PermitDefMode = file.GetInt("PermitDefMode", 0) != 0;
    TrackImageMode = file.GetInt("TrackImageMode", 0) != 0;
    if (CurrentDrive)
        CurrentDrive->SetUnderrunProtection(file.GetInt("BufEnable", 1) != 0);

    char text[PFILE::kPathSize];
    for (int n = 0; file.GetStringF("DataItem%d", n, sizeof text, text); ++n) {
        if (FormMain)
            FormMain->SetStatusText(LangTextF(968, text));
        DITEM item;
        SetFixedText(item.SourcePath, text);
        const char* slash = std::strrchr(item.SourcePath, '\\');
        // The position of the last backslash, not of the character after it: 7 for
        // "C:\Data\a.txt", and 0 for a path without one.
        item.NameOffset = slash ? std::int32_t(slash - item.SourcePath) : 0;
        // A dropped item does not end the loop; the items numbered after it are still loaded.
        if (!ReadItemType(file, n, item))
            continue;
        if (PathExistsAny(item.SourcePath))
            item.Icon = ItemIcon(item.SourcePath);
        if (file.GetStringF("DataItem%dShtName", n, sizeof item.ShortName, text))
            SetFixedText(item.ShortName, text);
        // Without a stored disc name the item takes the file name of its source.
        if (!file.GetStringF("DataItem%dAltName", n, sizeof text, text))
            std::snprintf(text, sizeof text, "%s", FileNamePart(item.SourcePath));
        SetFixedText(item.DiscName, text);
        item.Bytes = std::uint32_t(file.GetIntF("DataItem%dSize", n, 0));
        // Rounded up to whole blocks of 2048 bytes: 2048 bytes take one block, 2049 take two.
        item.Blocks = int((item.Bytes + 2047) / 2048);
        item.Folders = file.GetIntF("DataItem%dDirCount", n, 0);
        item.Files = file.GetIntF("DataItem%dFileCount", n, 0);
        ReadItemDate(file, n, item);
        if (file.GetIntF("DataItem%dAltMode", n, 0))
            item.Flags |= DITEM_REPLACE;
        // The alternative names are tied to the item in the list, so they need the pointer
        // returned here; the local item is gone at the end of the round.
        DITEM* added = Items.AddItemCopy(item);
        char org[PFILE::kPathSize], alt[PFILE::kPathSize];
        // A pair counts only with both its keys; the first incomplete one ends the list for this
        // item.
        for (int m = 0; file.GetStringF2("DataItem%dAltName%dOrg", n, m, sizeof org, org) &&
                        file.GetStringF2("DataItem%dAltName%dAlt", n, m, sizeof alt, alt);
             ++m)
            AltNames.Set(added, org, alt);
    }
    RVStrs paths, extensions;
    ReadList(file, "ExceptItems%d", paths);
    ReadList(file, "ExceptExtensions%d", extensions);
    Items.SetExcludedPaths(paths);
    Items.SetExcludedExtensions(extensions);
    Items.DefaultExtensions.Assign(extensions);
    Items.SetExcludeHidden(file.GetInt("ExceptHiddenItem", 0) != 0);
    Items.DefaultExcludeHidden = Items.GetExcludeHidden() ? 1 : 0;

    // Comes after the keys have been read, so that for this extension these fixed settings win
    // over the ones in the file.
    if (HasExtension(file.Path(), "QMX")) {
        TodayVolumeName(VolumeName);
        TodayVolumeName(AltVolumeName);
        FileSystem = 19;
        CurrentFileSystem = 19;
        BlockMode = 0x10;
        WriteType = 0;
        OnTheFlyMode = 1;
        if (CurrentDrive) {
            // A drive without underrun protection is held to 4. WriteSpeedTimes is worked out from
            // the speed the drive reports afterwards, not from the one asked for.
            CurrentDrive->SetSpeed(CurrentDrive->SupportsUnderrunProtection() ? 0x7FFFFFFF : 4);
            WriteSpeedTimes = CurrentDrive->GetWriteSpeed() / 176;
        }
    }
}

bool TUnitData::LoadProject(const char* path)
{
    PFILE file;
    // Opened before the current project is cleared, so a file that cannot be opened leaves that
    // project as it is.
    if (!file.Open(path))
        return false;
    DeleteTempImage();
    Clear();
    LoadKeys(file);
    // Clears the name of the last item, which LoadKeys showed while reading.
    if (FormMain)
        FormMain->SetStatusText("");
    if (DataItem)
        DataItem->RefreshAll();
    return true;
}
