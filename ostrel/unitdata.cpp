/*
 * Carries a data project from construction to destruction: it loads and stores the settings of the
 * project's kind, judges the disc in the recorder and finds clashing names. NewDisc settles where
 * the project goes, ImportSession then fills DosRoot and JolietRoot from that session, IsInSession
 * looks names up in them, and IsDuplicate combines that with the item list. FileSystem, AppendTo,
 * WriteType, BlockMode and CurrentDrive are not members but shared state, so dialogs can change
 * them between two calls here.
 */
#include "ostrel/unitdata.h"

#include "forms/newdiscdialog.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/fixedtext.h"
#include "platform/codepage.h"
#include "platform/userpath.h"
#include "ostrel/formconfig.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formdupentry.h"
#include "ostrel/formmain.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/units.h"
#include "rvl/rvlog.h"
#include "rvl/rvsys.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

TUnitData* UnitData = nullptr;

namespace {

// Blocks a folder's records take in its parent and path table, 64 bytes each.
int RecordBlocks(int count) { return (count * 64 + 2047) / 2048; }

} // namespace

// A null drive is accepted and makes both ends do nothing. The pointer is not owned, so the drive
// has to outlive the guard.
RVTrayLock::RVTrayLock(RVDrive* drive) : drive_(drive)
{
    if (drive_) drive_->LoadEject(3);
}

// Runs on every way out of the scope, so early returns need no call of their own.
RVTrayLock::~RVTrayLock()
{
    if (drive_) drive_->LoadEject(4);
}

TUnitData::TUnitData(std::int32_t kind) : Kind(kind)
{
    LogFormTick("UnitData->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    UnitData = this;
    if (FormMain) {
        for (TMenuItem* item : {FormMain->MenuFileNew, FormMain->MenuFileOpen, FormMain->MenuFileSave,
                                FormMain->MenuRefresh, FormMain->MenuImportTrack, FormMain->MenuRepairDisc,
                                FormMain->MenuBlankDisc, FormMain->MenuCloseSession, FormMain->MenuConfigDefault,
                                FormMain->MenuConfigCustom, FormMain->MenuHelpTopic, FormMain->MenuVersionInfo,
                                FormMain->puMenuRightSortData})
            item->SetEnabled(true);
    }
    // Has to exist before Clear(), which recounts the totals through it, and before PrepareList().
    DataItem = std::make_unique<TFormDataItem>(this);
    Clear();
    DataItem->PrepareList();
    ReadKindSettings();
    AppendTo = kAppendToLastSession;
    TempImageFile[0] = '\0';
    if (CurrentDrive)
        CurrentDrive->SetBlockMode(0x10, -1);
    TrackImageMode = false;
    DiscAccepted = false;
    // Clear() has already set this through ResetFlags, but from the FileSystem in force before
    // ReadKindSettings, so it is worked out again.
    PermitFileSystemDepth = (FileSystem & 0x10) != 0;
    // The folder tree opens where the user keeps files, not at a drive's root.
    if (FormMain && FormMain->DirectoryListBox->Items().Count() == 0)
        ShowFolder(platform::UserToWinPath("~"));
}

TUnitData::~TUnitData()
{
    LogFormTick("UnitData->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    DeleteTempImage();
    // StoreList needs the list object and so comes before the reset. The object is released while
    // UnitData still points here and the item lists still exist.
    if (DataItem)
        DataItem->StoreList();
    DataItem.reset();
    ProjectFile[0] = '\0';
    WriteKindSettings();
    // A unit constructed later has already put itself here, and its pointer must survive this
    // one's end.
    if (UnitData == this)
        UnitData = nullptr;
}

void TUnitData::ReadKindSettings()
{
    // The kind's name is the settings section, so each kind of project keeps its own file system,
    // verify and block mode.
    const char* key = ProjectKindName(Kind);
    ReadKindWriteSettings(key, 0);
    ReadSettingString(key, "IsoImageFile", IsoImageFile, kSettingsPathSize, "");
    char text[64];
    ReadSettingString(key, "FileSystem", text, sizeof text, "Joliet");
    FileSystem = FileSystemFromName(text);
    CurrentFileSystem = std::uint8_t(FileSystem);
    VerifyMode = ReadSettingInt(key, "VerifyMode", 1);
    ReadSettingString(key, "BlockMode", text, sizeof text, "Mode1");
    // Only the exact text "Mode2" gives 0x21; anything else falls back to 0x10. WriteKindSettings
    // tests bit 0x20, which 0x21 has and 0x10 lacks, so both values survive a round trip.
    BlockMode = std::strcmp(text, "Mode2") == 0 ? 0x21 : 0x10;
    // The boot image is stored without a section and so is shared by the kinds; custom mode keeps
    // the path already in memory.
    if (!CustomMode)
        ReadSettingString("BootImageFile", BootImageFile, kSettingsPathSize, "");
}

void TUnitData::WriteKindSettings()
{
    const char* key = ProjectKindName(Kind);
    WriteKindWriteSettings(key);
    WriteSettingString(key, "FileSystem", FileSystemName(FileSystem));
    WriteSettingInt(key, "VerifyMode", VerifyMode);
    WriteSettingString(key, "BlockMode", BlockMode & 0x20 ? "Mode2" : "Mode1");
    WriteSettingString("BootImageFile", BootImageFile);
    WriteSettingString("ProjectExt", ProjectExt);
}

void TUnitData::Clear()
{
    Items.Clear();
    AltNames.Clear();
    ResetFlags();
    if (DataItem)
        DataItem->RecountTotals();
}

// Withdraws the permissions given for the previous project or disc, so CheckBeforeWrite asks its
// questions again. The depth permission is not an answer but follows from bit 0x10 of FileSystem:
// 19 (0x13) and 20 (0x14) have it, 1 and 2 do not.
void TUnitData::ResetFlags()
{
    if (FormMain)
        FormMain->OverburnAccepted = false;
    PermitFileSystemDepth = (FileSystem & 0x10) != 0;
    PermitDefMode = false;
    PermitLostFileSystemInfo = false;
}

void TUnitData::DeleteTempImage()
{
    if (TempImageFile[0] && PathExistsAny(TempImageFile))
        DeleteSourceFile(TempImageFile);
    // The name is emptied even if the file was already gone, which makes a second call harmless.
    TempImageFile[0] = '\0';
}

bool TUnitData::ApplyConfig()
{
    const int fileSystem = FileSystem;
    const bool done = FormConfig && FormConfig->Execute();
    if (FormMain)
        FormMain->ShowDiscState();
    // The comparison with the value saved before the dialog decides, not the dialog's result.
    // Checked marks and renamed sources belong to the old file system's naming rules, so both are
    // dropped and the names get checked afresh.
    if (FileSystem != fileSystem) {
        CurrentFileSystem = std::uint8_t(FileSystem);
        PermitFileSystemDepth = (FileSystem & 0x10) != 0;
        for (int i = 0; i < Items.Count(); ++i)
            Items.Item(i)->Flags &= ~std::uint32_t(DITEM_CHECKED);
        AltNames.Clear();
    }
    return done;
}

void TUnitData::RefreshFolders()
{
    if (DataItem)
        DataItem->UpdateList();
}

void TUnitData::PlaceControls()
{
    if (!FormMain)
        return;
    FormMain->PanelDataSplit->SetVisible(true);
}

// Adds up the space the project needs, in 2048-byte blocks. One item with 1000 blocks, 2 folders
// and 40 files adds 1000 + 2 + 1 + 2 = 1005, which makes 1175 with the fixed 170. WriteType 0
// raises that to 1177, and leaving the disc open to 7927.
int TUnitData::RequiredBlocks() const
{
    int blocks = 170;
    for (int i = 0; i < Items.Count(); ++i) {
        const DITEM* item = Items.Item(i);
        blocks += item->Blocks + item->Folders + RecordBlocks(item->Folders) + RecordBlocks(item->Files);
    }
    if (WriteType == 0)
        blocks += 2;
    if (!CloseDiscMode && WriteType != 2)
        blocks += 6750;
    return blocks;
}

void TUnitData::UpdateMenus(bool enable)
{
    if (!FormMain)
        return;
    const bool items = Items.Count() > 0;
    FormMain->MenuEditCdText->SetEnabled(false);
    FormMain->MenuSort->SetEnabled(enable && Items.Count() > 1);
    FormMain->MenuImportTrack->SetEnabled(enable && DiscAccepted);
    FormMain->MenuMakeTrackImageFile->SetEnabled(enable && !TrackImageMode && items);
    // A ready track image needs a blank disc but no items. Otherwise the disc must have been
    // accepted by NewDisc, and a single missing source keeps writing disabled.
    if (TrackImageMode)
        FormMain->MenuWriteDisc->SetEnabled(enable && FormMain->BlankDisc);
    else
        FormMain->MenuWriteDisc->SetEnabled(enable && DiscAccepted && items && MissingItemCount == 0);
}

// --- the session to append to -------------------------------------------------------

void TUnitData::ForgetSession()
{
    DosRoot.Clear();
    JolietRoot.Clear();
}

// Returns false only when the descriptors cannot be read. No drive, or no session to append to,
// counts as success with both roots empty.
bool TUnitData::ImportSession()
{
    ForgetSession();
    if (!CurrentDrive)
        return true;
    // Clamps the wish to what the disc has: on a disc with 3 sessions, 100 becomes 3 and 2 stays
    // 2. AppendTo 0 gives 0, so nothing is imported.
    const int session = std::min<int>(AppendTo, CurrentDrive->GetSessionCount());
    if (session <= 0)
        return true;
    const int start = CurrentDrive->GetTrackStartFullToc(session);
    std::uint8_t blocks[6 * 2048];
    CurrentDrive->SetBlockMode(0x10, 2048);
    // ISO 9660 volume descriptors start 16 blocks into the session. The first block is used as the
    // primary one, and the other five are searched for a supplementary one.
    if (start < 0 || !CurrentDrive->Read(start + 16, 6, 2048, blocks))
        return false;
    RVDriveDisc disc(CurrentDrive);
    // The volume name fills 32 bytes on disc without a terminator; the zeroed, longer buffer
    // supplies it.
    char name[40] = {};
    std::memcpy(name, blocks + 40, 32);
    SetFixedText(VolumeName, TrimBlanks(name));
    DosRoot.ReadDirectory(&disc, blocks + 156);
    for (int b = 1; b < 6; ++b) {
        const std::uint8_t* d = blocks + b * 2048;
        // The literal is split because C is a hex digit and would otherwise be taken into the \x02
        // escape.
        if (std::memcmp(d, "\x02" "CD001\x01", 7) != 0)
            continue;
        JolietRoot.ReadDirectory(&disc, d + 156);
        std::u16string wide;
        // The name is 16 big-endian UTF-16 units, so the bytes 00 41 become "A".
        for (int k = 0; k < 16; ++k)
            wide += char16_t(d[40 + 2 * k] << 8 | d[41 + 2 * k]);
        std::string alt = platform::Utf16ToAnsi(wide);
        SetFixedText(AltVolumeName, TrimBlanks(alt.data()));
        break;
    }
    // A replace mark makes sense only while the session holds that name, so marks left from
    // another session are removed.
    for (int i = 0; i < Items.Count(); ++i) {
        DITEM* item = Items.Item(i);
        if ((item->Flags & DITEM_REPLACE) && !IsInSession(item->DiscName))
            item->Flags &= ~std::uint32_t(DITEM_REPLACE);
    }
    return true;
}

const std::uint8_t* TUnitData::IsInSession(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // Only file system 19 compares against the Joliet names; the others use the plain ISO root.
    CDDIRS& root = FileSystem == 19 ? JolietRoot : DosRoot;
    return root.Find(FileNamePart(name));
}

bool TUnitData::ImportTrack()
{
    const int session = FormMain ? FormMain->SelectTrack(AppendTo) : -1;
    // Without a main window, or when no track is chosen, AppendTo and the imported roots stay as
    // they were.
    if (session == -1)
        return false;
    AppendTo = session;
    ProjectModified = true;
    return ImportSession();
}

// Sorts the disc into one case by an ordered chain, where each test relies on the earlier ones
// having failed. Without a main window the disc is taken as blank.
void TUnitData::NewDisc()
{
    AppendTo = kAppendToLastSession;
    ForgetSession();
    RVDrive* drive = CurrentDrive;
    const bool blank = !FormMain || FormMain->BlankDisc;
    bool closed = false, lastClosed = false, audio = false;
    int sessions = 0, tracks = 0, next = 0;
    // A blank disc is not queried, so the values below stay zero or false for it.
    if (drive && !blank) {
        closed = drive->IsDiscClosed();
        lastClosed = drive->IsClosedLastSession();
        tracks = drive->GetTrackCount();
        audio = drive->IsAudioTrack(1);
        if (!audio && tracks > 1)
            audio = drive->IsAudioTrack(2);
        sessions = drive->GetSessionCount();
        next = drive->GetNextSessionAddress();
    }
    const int free = FormMain ? FormMain->GetFreeBlocks() : 0;
    if (blank) {
        InfoBox(LangText(723));
        AppendTo = 0;
        DiscAccepted = true;
        if (drive && drive->IsHighCapacityDisc()) {
            WriteType = 2;
            BlockMode = 0x10;
        }
    } else if (TrackImageMode) {
        ErrorBox(LangText(728));
    } else if (free + next > 450000) {
        ErrorBox(LangText(729));
    } else if (closed) {
        // Once a reopen is requested the method leaves at once, without updating the menus. The
        // error appears only if the user was not asked; a declined offer needs no second message.
        const ReopenAnswer reopen = OfferVirtualDiscReopen(drive, 731, "unitdata");
        if (reopen == ReopenAnswer::Requested)
            return;
        if (reopen == ReopenAnswer::NotAsked)
            ErrorBox(LangText(730));
    } else if (audio && tracks > 0 && sessions == 0 && !lastClosed) {
        InfoBox(LangText(732));
    } else if (!lastClosed) {
        if (MsgBox(52, LangText(726)) == 6 && FormMain)
            FormMain->MenuRepairDiscClick(nullptr);
    } else if (next == -1) {
        ErrorBox(LangText(733));
    } else if (audio && lastClosed && free > 0 && (sessions == 1 || (sessions <= 2 && !CustomMode))) {
        // With one audio session the project starts a session of its own and imports nothing,
        // hence AppendTo 0.
        if (sessions == 1) {
            AppendTo = 0;
            DiscAccepted = true;
        }
        InfoBox(LangText(732));
    } else {
        if (FormMain)
            FormMain->ShowStatusTemporarily(LangText(943));
        AppendTo = kAppendToLastSession;
        ImportSession();
        DiscAccepted = true;
    }
    UpdateMenus(true);
}

// --- names ----------------------------------------------------------------------------

bool TUnitData::IsNameUsed(const char* path)
{
    // Compares only the last part of the path, ignoring case, and only with the project's items,
    // not with the imported session.
    const char* name = FileNamePart(path);
    for (int i = 0; i < Items.Count(); ++i)
        if (strcasecmp(Items.Item(i)->DiscName, name) == 0)
            return true;
    return false;
}

// Also changes the item: an empty disc name is filled from the source path, and a replace mark
// with nothing to replace is dropped.
bool TUnitData::IsDuplicate(DITEM* item)
{
    if (item->DiscName[0] == '\0')
        SetFixedText(item->DiscName, FileNamePart(item->SourcePath));
    const bool inSession = IsInSession(item->DiscName) != nullptr;
    if ((item->Flags & DITEM_REPLACE) && !inSession)
        item->Flags &= ~std::uint32_t(DITEM_REPLACE);
    // Has to precede the session test, since a marked item is meant to share its name with an
    // entry there.
    if (item->Flags & DITEM_REPLACE)
        return false;
    if (inSession)
        return true;
    for (int i = 0; i < Items.Count(); ++i) {
        const DITEM* other = Items.Item(i);
        // The item is skipped by address, so it can be tested while it is in the list.
        if (other != item && strcasecmp(other->DiscName, item->DiscName) == 0)
            return true;
    }
    return false;
}

bool TUnitData::CheckDuplicates()
{
    bool shown = false, result = true;
    // Each item is tested only after the earlier ones were dealt with. If two items are both
    // "a.txt" and the first is renamed, the second no longer raises the dialog.
    for (int i = 0; i < Items.Count() && result; ++i) {
        DITEM* item = Items.Item(i);
        if (!IsDuplicate(item))
            continue;
        TFormDupEntry dialog(FormMain);
        shown = true;
        result = dialog.Execute(item);
    }
    // Runs after a cancel too, because earlier dialogs may already have changed items.
    if (shown && DataItem)
        DataItem->UpdateList();
    return result;
}
