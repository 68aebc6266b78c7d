/*
 * Runs an audio project from its settings through to the write dialog. Construction publishes the
 * object in UnitAudio, installs the drive lookup, fills the list of source drives and reads the
 * kept settings; destruction removes the temporary files and writes the settings back. Changes to
 * the tracks end in UpdateTrackList, which redraws the rows and recomputes PlayBlocks. NewDisc
 * judges the recorder's disc, CheckItems judges the sources, and UpdateMenus joins both verdicts
 * to enable the write command. WriteDisc checks the sources again before it opens the dialog, as a
 * disc may have been changed since the last look.
 */
#include "ostrel/unitaudio.h"

#include "forms/viewsettings.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "forms/listviewlayout.h"
#include "disc/cdtext.h"
#include "disc/fixedtext.h"
#include "ostrel/cdplayerini.h"
#include "ostrel/formconfig.h"
#include "ostrel/formmain.h"
#include "ostrel/formwritedisc.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/units.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/userpath.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

TUnitAudio* UnitAudio = nullptr;

namespace {

constexpr const char* kAudioKey = "Audio";

// A .cda file names its drive by its letter; the controller's view of that drive.
DiscDrive* LookUpByLetter(char letter)
{
    // The answer is null until both the controller and the drive list exist, so a caller must
    // allow for a letter without a drive.
    if (!UnitAudio || !DriveKeeper)
        return nullptr;
    return UnitAudio->DiscOf(DriveKeeper->FindByLetter(letter));
}

bool IsFileKind(std::int16_t kind) { return kind == AITEM_WAVE_FILE || kind == AITEM_RAW_FILE; }

// The text numbered by the first argument takes minutes and seconds. At 75 blocks a second and
// 4500 a minute, 20000 blocks give 4 and 266 % 60 = 26, so 4:26; a part of a second is dropped.
std::string MinutesSeconds(int text, std::int64_t blocks)
{
    return LangTextF(text, int(blocks / 4500), int(blocks / 75 % 60));
}

std::string Length(std::int64_t blocks)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2d:%02d", int(blocks / 4500), int(blocks / 75 % 60));
    return text;
}

// Looks at the texts of the track itself, not at the album's. One non-empty field of the four is
// enough.
bool HasCdText(const AITEM& item)
{
    return item.TitleE[0] || item.TitleJ[0] || item.ArtistE[0] || item.ArtistJ[0];
}

} // namespace

// An item holds its drive through the general DiscDrive type, and only an RVDriveDisc has a drive
// of the drive list behind it. The cast of a null pointer gives null, so items from files need no
// test beforehand.
RVDrive* DriveOfItem(const AITEM& item)
{
    auto* disc = dynamic_cast<RVDriveDisc*>(item.Drive);
    return disc ? disc->Drive() : nullptr;
}

TUnitAudio::TUnitAudio(std::int32_t kind) : Kind(kind)
{
    LogFormTick("UnitAudio->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    UnitAudio = this;
    // LookUpByLetter works through UnitAudio, which is why the global is set first.
    SetDiscDriveLookup(&LookUpByLetter);
    if (FormMain) {
        for (TMenuItem* item : {FormMain->MenuFileNew, FormMain->MenuFileOpen, FormMain->MenuFileSave,
                                FormMain->MenuRefresh, FormMain->MenuMakeWaveFile, FormMain->MenuRepairDisc,
                                FormMain->MenuBlankDisc, FormMain->MenuCloseSession, FormMain->MenuConfigDefault,
                                FormMain->MenuConfigCustom, FormMain->MenuHelpTopic, FormMain->MenuVersionInfo,
                                FormMain->MenuPlayWave, FormMain->puMenuRightPlayWave})
            item->SetEnabled(true);
        FormMain->MenuPlayWave->SetVisible(CustomMode);
        FormMain->ComboBoxDrive->SetEnabled(true);
    }
    // Fills SourceDrives and the drive box together; the kept drive can only be looked for after
    // that.
    RefreshSourceDrives();
    if (FormMain && !SourceDrives.empty()) {
        // The kept drive may be gone, or may now be the recorder, which the list leaves out. Then
        // nothing matches in the loop below and the first drive is taken.
        RVDrive* stored = DriveKeeper ? DriveKeeper->GetDrive(ReadSettingInt(kAudioKey, "SrcDrive", -1)) : nullptr;
        int row = 0;
        for (std::size_t i = 0; i < SourceDrives.size(); ++i)
            if (SourceDrives[i] == stored)
                row = int(i);
        FormMain->ComboBoxDrive->SetItemIndex(row);
        SourceDrive = SourceDrives[std::size_t(row)];
        // Only the remembered drive is asked for its state here. When the first drive stands in
        // for it, the state stays 0.
        SourceReady = SourceDrive == stored && stored ? stored->TestReady(0) : 0;
    }
    if (FormMain) {
        FormMain->ListViewSrcTracks->Items().Clear();
        FormMain->ListViewSrcTracks->SetEnabled(true);
        // The built-in widths go in first, so that a layout kept from an earlier run can replace
        // them below.
        const int sourceWidths[] = {90, 40, 120};
        const int trackWidths[] = {60, 120, 120, 80, 60, 60};
        for (int i = 0; i < 3 && i < FormMain->ListViewSrcTracks->Columns().Count(); ++i)
            FormMain->ListViewSrcTracks->Columns().Item(i)->SetWidth(sourceWidths[i]);
        for (int i = 0; i < 6 && i < FormMain->ListViewTracks->Columns().Count(); ++i)
            FormMain->ListViewTracks->Columns().Item(i)->SetWidth(trackWidths[i]);
        RestoreListViewLayout(kAudioKey, "", FormMain->ListViewSrcTracks, false);
        RestoreListViewLayout(kAudioKey, "", FormMain->ListViewTracks, false);
        // A header is never cut, whatever width was kept for its column.
        FitColumnCaptions(FormMain->ListViewSrcTracks);
        FitColumnCaptions(FormMain->ListViewTracks);
    }
    // Comes before BlockMode is set, so that no kept setting can override the value an audio
    // project needs.
    ReadKindSettings();
    // An audio project records CD-DA; the data half of a mixed project keeps its own.
    if (Kind == KIND_AUDIO)
        BlockMode = 0x08;
    DiscAccepted = false;
    UpdateTrackList();
}

TUnitAudio::~TUnitAudio()
{
    LogFormTick("UnitAudio->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    // Has to run before the items are cleared, since the paths of the temporary files are known
    // only from them.
    DeleteTempFiles();
    Items.Clear();
    if (FormMain) {
        SaveListViewLayout(kAudioKey, "", FormMain->ListViewSrcTracks);
        SaveListViewLayout(kAudioKey, "", FormMain->ListViewTracks);
    }
    WriteSettingInt(kAudioKey, "SrcDrive", SourceDrive ? SourceDrive->DeviceId : 0);
    WriteKindSettings();
    if (TheLog)
        TheLog->Print("*** End AUDIO mode\n");
    SetDiscDriveLookup(nullptr);
    if (UnitAudio == this)
        UnitAudio = nullptr;
}

void TUnitAudio::ReadKindSettings()
{
    // Settings that differ by project kind are kept under the name of the kind, while
    // CloseSessionMode lies under the "Audio" key and is shared by the kinds that use this
    // controller.
    const char* key = ProjectKindName(Kind);
    ReadKindWriteSettings(key, 1);
    ReadSettingString(key, "ProjectExt", ProjectExt, sizeof ProjectExt, "QMP");
    // The default above serves a missing setting; this serves one that was kept as an empty
    // string.
    if (!ProjectExt[0])
        std::strcpy(ProjectExt, "QMP");
    // While the disc is to be closed the kept value is not read and 1 is used, which
    // WriteKindSettings later stores.
    CloseSessionMode = CloseDiscMode ? 1 : ReadSettingInt(kAudioKey, "CloseSessionMode", 1);
}

void TUnitAudio::WriteKindSettings()
{
    const char* key = ProjectKindName(Kind);
    WriteKindWriteSettings(key);
    WriteSettingString(key, "ProjectExt", ProjectExt);
    WriteSettingInt(kAudioKey, "CloseSessionMode", CloseSessionMode);
}

// Makes one view for a drive at the first request and returns the same one afterwards. Items keep
// these raw pointers, so a view has to last as long as the controller. The vector holds
// unique_ptrs, and its growth therefore moves the pointers but not the views.
DiscDrive* TUnitAudio::DiscOf(RVDrive* drive)
{
    if (!drive)
        return nullptr;
    for (const auto& disc : discs_)
        if (disc->Drive() == drive)
            return disc.get();
    discs_.push_back(std::make_unique<RVDriveDisc>(drive));
    return discs_.back().get();
}

// The list and the disc state are shown anew even after a cancelled dialog; the result tells only
// how the dialog ended.
bool TUnitAudio::ApplyConfig()
{
    const bool done = FormConfig && FormConfig->Execute();
    UpdateTrackList();
    if (FormMain)
        FormMain->ShowDiscState();
    return done;
}

void TUnitAudio::UpdateMenus(bool enable)
{
    if (!FormMain)
        return;
    // Writing needs the caller's consent, at least one item, an accepted disc and no missing
    // source. The toolbar button copies the menu's state, so the two cannot differ.
    FormMain->MenuWriteDisc->SetEnabled(enable && Items.Count() > 0 && DiscAccepted && MissingItemCount == 0);
    FormMain->SpdBtnWrite->SetEnabled(FormMain->MenuWriteDisc->Enabled());
    // When the drive behind the listed source tracks is no longer ready, ReadSourceTracks is
    // called because it empties the list before it looks at the drive. An empty list costs no
    // drive access here.
    if (FormMain->ListViewSrcTracks->Items().Count() > 0 && SourceDrive) {
        SourceReady = SourceDrive->TestReady(0);
        if (!(SourceReady & DRIVE_READY))
            ReadSourceTracks(false);
    }
}

// Adds to the length of the items what the write mode needs. With 10 items of 200000 blocks
// together, WriteType 0 and CloseDiscMode off, the sum is 200000 + 20 + 6750 = 206770.
int TUnitAudio::RequiredBlocks() const
{
    std::int64_t blocks = Items.TotalBlocks(false);
    if (WriteType == 0)
        blocks += 2 * Items.Count();
    if (!CloseDiscMode && WriteType != 2)
        blocks += 6750;
    return int(blocks);
}

void TUnitAudio::DeleteTempFiles()
{
    for (int i = 0; i < Items.Count(); ++i) {
        AITEM* item = Items.Item(i);
        if (item->TempFile[0] && PathExistsAny(item->TempFile))
            DeleteSourceFile(item->TempFile);
        // Cleared even when the file was already gone, so that the item does not go on naming a
        // file that no longer exists.
        item->TempFile[0] = '\0';
    }
}

// True only when the check was not broken off and the project still has items.
bool TUnitAudio::Refresh()
{
    DeleteTempFiles();
    const bool remain = CheckItems(false);
    UpdateTrackList();
    ReadSourceTracks(false);
    return remain;
}

void TUnitAudio::CheckAfterOpen()
{
    CheckItems(false);
    // CheckItems redraws the list only when it has deleted something, so freshly loaded items have
    // to be shown here.
    UpdateTrackList();
}

// Sets DiscAccepted or leaves it as it was, and then brings the menus up to date. When the
// reopening of a virtual disc was requested it returns at once, with both untouched.
void TUnitAudio::NewDisc()
{
    RVDrive* drive = CurrentDrive;
    if (!drive)
        return;
    // A blank disc has no tracks or sessions to ask for, so fixed values stand in: 0 for the
    // counts and -1 for the addresses.
    const bool blank = drive->IsBlankDisc();
    const int sessions = blank ? 0 : drive->GetSessionCount();
    const int tracks = blank ? 0 : drive->GetTrackCount();
    const bool firstAudio = tracks > 0 && drive->IsAudioTrack(1);
    const bool lastAudio = tracks > 0 && drive->IsAudioTrack(tracks);
    const bool lastClosed = !blank && drive->IsClosedLastSession();
    const int nextSession = blank ? -1 : drive->GetNextSessionAddress();
    const int nextTrack = blank ? -1 : drive->GetNextTrackAddress();
    if (blank) {
        const std::uint8_t* caps = drive->CapabilitiesPage();
        // A blank disc is taken only if it is not a high capacity one and the drive's capabilities
        // page has at least one of the two low bits of byte 3 set. A drive without that page is
        // refused.
        if (!drive->IsHighCapacityDisc() && caps && (caps[3] & 0x03)) {
            InfoBox(LangText(735));
            DiscAccepted = true;
        } else {
            ErrorBox(LangText(913));
        }
    } else if (!firstAudio || sessions > 0 || tracks == 0 || nextTrack == -1) {
        // Only a closed audio disc of one session may be opened again.
        if (sessions == 1 && firstAudio && lastAudio && OfferVirtualDiscReopen(drive, 737, "unitaudio") == ReopenAnswer::Requested)
            return;
        ErrorBox(LangText(firstAudio || lastAudio ? 738 : 739));
        if (firstAudio && lastAudio && ((lastClosed && nextSession > 0) || (!lastClosed && nextTrack >= 0)))
            DiscAccepted = true;
        // The main window's figure for the free blocks is preferred to the drive's own. In
        // DebugMode a disc refused so far can still be accepted by hand if it has room.
        const int free = FormMain ? FormMain->GetFreeBlocks() : drive->GetFreeBlocks();
        if (DebugMode && !DiscAccepted && free > 0 && MsgBox(0x34, LangText(741)) == 6)
            DiscAccepted = true;
    } else if (MsgBox(36, LangTextF(736, tracks)) == 6) {
        DiscAccepted = true;
    }
    UpdateMenus(true);
}

// Asks about each source that is gone. Yes marks the item for deletion; with ask set, No breaks
// the check off, otherwise No keeps the item and Cancel breaks off. Items marked before a break
// are still deleted, but the result is then false.
bool TUnitAudio::CheckItems(bool ask)
{
    std::vector<int> marked;
    bool stop = false;
    for (int i = 0; i < Items.Count() && !stop; ++i) {
        AITEM* item = Items.Item(i);
        if (item->Kind == AITEM_CDDA_FILE && !item->Drive) {
            // An item without a drive gets it from the letter that starts its path. Failing that,
            // an earlier item with the same serial number lends its drive.
            item->Drive = DriveKeeper ? DiscOf(DriveKeeper->FindByLetter(std::toupper(item->Path[0]))) : nullptr;
            for (int k = 0; k < i && !item->Drive; ++k)
                if (Items.Item(k)->SerialNumber == item->SerialNumber && Items.Item(k)->Drive)
                    item->Drive = Items.Item(k)->Drive;
        }
        std::string message;
        if (IsFileKind(item->Kind)) {
            if (!PathExistsAny(item->Path))
                message = LangTextF(974, platform::WinPathForUser(item->Path).c_str());
        } else if (item->Kind & AITEM_FROM_DISC) {
            RVDrive* drive = DriveOfItem(*item);
            // The right disc is recognised by its track: the same number must be an audio track
            // that starts at the same block. A subchannel track is not compared this way if the
            // disc has a mixed session table.
            const bool found = (item->Kind == AITEM_SUBCHANNEL_TRACK && drive && drive->IsMixedSessionToc()) ||
                               (drive && drive->IsAudioTrack(item->TrackNumber) &&
                                drive->GetTrackStart(item->TrackNumber) == item->Start);
            if (!found)
                message = item->Kind == AITEM_CDDA_FILE ? LangTextF(973, item->Path)
                                                        : LangTextF(975, item->Caption, item->TrackNumber);
        }
        if (message.empty())
            continue;
        ++MissingItemCount;
        const int answer = MsgBox(ask ? 0x34 : 0x33, message.c_str());
        if (answer == 2 || (answer == 7 && ask))
            stop = true;
        else if (answer == 6)
            marked.push_back(i);
    }
    // Remembered before the deletions, so that the message about an emptied project does not
    // appear for one that was empty from the start.
    const bool had = Items.Count() > 0;
    // Goes from the back so that the remaining indexes stay right. With 1 and 3 marked, deleting 1
    // first would turn row 3 into row 2.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        Items.DeleteItem(*it);
        --MissingItemCount;
    }
    if (!marked.empty()) {
        ProjectModified = true;
        UpdateTrackList();
    }
    if (stop)
        return false;
    if (had && Items.Count() == 0)
        ErrorBox(LangText(976));
    return Items.Count() > 0;
}

bool TUnitAudio::WriteDisc()
{
    RVSetCursor hourglass(vcl::crHourGlass);
    if (TheLog)
        TheLog->Print("UnitAudio->WriteDisc();\n");
    if (Items.Count() == 0) {
        ErrorBox(LangText(1246));
        return false;
    }
    if (!CheckItems(true))
        return false;
    // Every drive that supplies a track has to be ready before writing starts. Items from files
    // have no drive and are passed over.
    for (int i = 0; i < Items.Count(); ++i)
        if (RVDrive* drive = DriveOfItem(*Items.Item(i)); drive && !drive->WaitReady(3))
            return false;
    const int free = FormMain ? FormMain->GetFreeBlocks() : (CurrentDrive ? CurrentDrive->GetFreeBlocks() : 0);
    // An exact fit counts as too long. Outside CustomMode that ends the attempt; in CustomMode the
    // user may go on, and the consent is left in the main window's OverburnAccepted.
    if (RequiredBlocks() >= free) {
        if (!CustomMode) {
            ErrorBox(LangText(955));
            return false;
        }
        if (MsgBox(52, LangText(956)) != 6)
            return false;
        if (FormMain)
            FormMain->OverburnAccepted = true;
    }
    // Not a child of the main window, which the dialog disables while it writes.
    TFormWriteDisc dialog(nullptr);
    return dialog.Execute();
}

// Each text found goes into both the J and the E field. Artist and title are treated separately,
// and an empty one leaves the item's fields as they are.
void TUnitAudio::FillCdPlayerTitles(AITEM& item)
{
    std::string artist, title;
    if (!ReadCdPlayerTitles(std::uint32_t(item.SerialNumber), item.TrackNumber, artist, title))
        return;
    if (!artist.empty()) {
        SetFixedText(item.ArtistJ, artist.c_str());
        SetFixedText(item.ArtistE, artist.c_str());
    }
    if (!title.empty()) {
        SetFixedText(item.TitleJ, title.c_str());
        SetFixedText(item.TitleE, title.c_str());
    }
}

void TUnitAudio::UpdateTrackList()
{
    // Gaps are worked into a copy, so the display can show them without changing the project's own
    // items.
    AITEMS shown(Items);
    if (WriteType != 0 && FormMain && FormMain->MenuEditGapCtrl->Checked())
        shown.ApplyTrackGaps();
    if (FormMain) {
        TListItems& rows = FormMain->ListViewTracks->Items();
        // Surplus rows are dropped and the others reused, instead of emptying and refilling the
        // list at each redraw.
        while (rows.Count() > shown.Count())
            rows.Delete(rows.Count() - 1);
        for (int i = 0; i < shown.Count(); ++i) {
            AITEM* item = shown.Item(i);
            TListItem* row = i < rows.Count() ? rows.Item(i) : rows.Add();
            row->SetImageIndex(item->Kind == AITEM_WAVE_FILE ? 3 : 2);
            row->SetCaption(FormatStr("%02d", i + 1));
            std::string source, kind;
            switch (item->Kind) {
            case AITEM_WAVE_FILE: source = platform::WinPathForUser(item->Path); kind = LangText(1250); break;
            case AITEM_RAW_FILE: source = platform::WinPathForUser(item->Path); kind = LangText(1251); break;
            case AITEM_CDDA_FILE:
                // The titles go into the project's item and not into the copy, which is discarded
                // at the end. The same index serves both lists, so their order has to agree.
                FillCdPlayerTitles(*Items.Item(i));
                source = LangTextF(1252, item->Caption, item->TrackNumber);
                kind = LangText(1253);
                break;
            case AITEM_SUBCHANNEL_TRACK:
                source = LangTextF(1254, item->Caption, item->TrackNumber);
                kind = LangText(1256);
                break;
            default:
                source = LangTextF(1254, item->Caption, item->TrackNumber);
                kind = LangText(1255);
                break;
            }
            const bool last = i + 1 == shown.Count();
            // The last row has its own text, as no track follows it. NoTrackGap counts only when
            // WriteType is not 0.
            const int gap = last ? 152 : item->NoTrackGap && WriteType != 0 ? 1462 : 1461;
            TStrings& sub = row->SubItems();
            sub.Clear();
            sub.Add(source);
            sub.Add(kind);
            sub.Add(Length(item->Length));
            // Asks the project's item, because the copy was made before FillCdPlayerTitles may
            // have added texts.
            sub.Add(LangText(HasCdText(*Items.Item(i)) ? 1429 : 1430));
            sub.Add(LangText(gap));
        }
        FormMain->LabelTotalTracks->SetCaption(LangTextF(1257, shown.Count()));
        FormMain->LabelTotalTimes->SetCaption(MinutesSeconds(1258, Items.TotalBlocks(true)));
    }
    // Stands outside the window test, so the total is right without a main window too.
    PlayBlocks = Items.TotalBlocks(false);
    if (FormMain) {
        FormMain->LabelPlayTimes->SetCaption(MinutesSeconds(1259, PlayBlocks));
        FormMain->update();
        FormMain->ListViewTracks->SetTag(int(RVElapsedTicks()));
    }
}
