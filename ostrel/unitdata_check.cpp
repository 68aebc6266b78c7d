// The data project's checks before it is written or made into an image.
#include "ostrel/unitdata.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formmain.h"
#include "platform/userpath.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cctype>
#include <strings.h>
#include <vector>

// Collects the items to drop in one pass and removes them in a second, so the indexes stay valid
// while the user is being asked. Returns true only if items remain.
bool TUnitData::CheckItems(bool ask)
{
    const int missingBefore = MissingItemCount;
    const bool hadItems = Items.Count() > 0;
    std::vector<int> marked;
    for (int i = 0; i < Items.Count(); ++i) {
        DITEM* item = Items.Item(i);
        // The temporary directory cannot be a source: the item is either dropped or the check
        // fails. CheckBeforeWrite refuses such an item before it calls this method.
        if (strcasecmp(item->SourcePath, TempDirectory) == 0) {
            if (MsgBoxF(16 | 4, LangText(966), platform::WinPathForUser(item->SourcePath).c_str()) != 6)
                return false;
            marked.push_back(i);
            continue;
        }
        if (PathExistsAny(item->SourcePath))
            continue;
        ++MissingItemCount;
        const bool file = item->Flags & DITEM_FILE;
        // Answer 6 marks the item for removal. Answer 7 fails the check when ask is set; otherwise
        // the item stays and counts as missing. Answer 2 ends the questions, but items marked so
        // far are still removed.
        const int answer = MsgBoxF(ask ? 36 : 35, LangText(file ? 964 : 965), platform::WinPathForUser(item->SourcePath).c_str());
        if (answer == 2)
            break;
        if (answer == 7 && ask)
            return false;
        if (answer == 6)
            marked.push_back(i);
    }
    // Goes from the highest index down. With 2 and 5 marked, removing 2 first would shift the
    // other item to 4.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        if (DataItem)
            DataItem->RemoveItem(*it);
        else
            Items.DeleteItem(*it);
        if (MissingItemCount > 0)
            --MissingItemCount;
    }
    // Removing a missing item can bring the count back to its old value, so the marks are tested
    // as well.
    if (MissingItemCount != missingBefore || !marked.empty()) {
        ProjectModified = true;
        if (DataItem)
            DataItem->UpdateList();
    }
    // A project emptied by this check gets a message; one that was empty from the start just
    // fails.
    if (hadItems && Items.Count() == 0) {
        ErrorBox(LangText(967));
        return false;
    }
    return Items.Count() > 0;
}

bool TUnitData::CheckBeforeWrite(bool ask)
{
    const int letter = CurrentDrive ? CurrentDrive->GetDriveLetter() : 0;
    for (int i = 0; i < Items.Count(); ++i) {
        const char* source = Items.Item(i)->SourcePath;
        if (strcasecmp(source, TempDirectory) == 0) {
            ErrorBox(LangText(896));
            return false;
        }
        // Writing on the fly reads the sources during the burn, when the recorder cannot serve as
        // a source drive. Letter 0 means no known letter and skips the test.
        if (OnTheFlyMode && letter > 0 && source[1] == ':' &&
            std::toupper(static_cast<unsigned char>(source[0])) == std::toupper(letter)) {
            ErrorBox(LangText(972));
            return false;
        }
    }
    if (!CheckItems(ask) || !CheckDuplicates())
        return false;
    // An image is not appended to a session, so the comparisons with the disc do not apply.
    if (TrackImageMode)
        return true;
    const bool blank = !FormMain || FormMain->BlankDisc;
    if (CurrentDrive && !blank && AppendTo != 0) {
        const int sessions = CurrentDrive->GetSessionCount();
        // Values below 100 name a session, whose first track is compared; others mean the last
        // session and the disc's last track.
        const int session = AppendTo < 100 ? AppendTo : sessions;
        const int track = AppendTo < 100 ? CurrentDrive->GetSessionFirstTrack(AppendTo) : CurrentDrive->GetTrackCount();
        // Only bits 0x30 count: 0x21 against 0x10 differs in them and asks, while 0x21 against
        // 0x20 passes. A yes is remembered until ResetFlags.
        if (!PermitDefMode && ((CurrentDrive->GetTrackBlockMode(track) ^ BlockMode) & 0x30)) {
            if (MsgBox(308, LangText(941)) != 6)
                return false;
            PermitDefMode = true;
        }
        if (!PermitLostFileSystemInfo) {
            const int kind = CurrentDrive->GetFileSystemType(session);
            if (kind == 2 && FileSystem == 1) {
                ErrorBox(LangText(969));
                return false;
            }
            // Leaving a Joliet session's names behind is allowed after a question, unlike the
            // mismatches above and below, which end the check.
            if (kind == 19 && FileSystem != 19) {
                if (MsgBox(308, LangText(971)) != 6)
                    return false;
                PermitLostFileSystemInfo = true;
            }
            if (kind == 20 && FileSystem != 20) {
                ErrorBox(LangText(970));
                return false;
            }
        }
    }
    // Duplicates are looked for once more, so that a name altered during CheckAllNames is compared
    // too.
    return DataItem && DataItem->CheckAllNames() && CheckDuplicates();
}
