// The main window's project file (QMX): reading, writing and the File menu.
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/pfile.h"
#include "lurven/formmain.h"
#include "lurven/radiobox.h"
#include "platform/userpath.h"
#include "rvl/rvpath.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <strings.h>

using namespace vcl;

namespace {

constexpr std::uint32_t kAnyEntry = 0x37;

// The file dialog of the project files; empty when cancelled.
std::string AskProjectFile(bool save, const RVPath& current)
{
    // A save dialog is a kind of open dialog in VCL, so one pointer serves both and the settings
    // below are shared.
    std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog : new TOpenDialog);
    dialog->FileName = current.CStr();
    dialog->DefaultExt = LangText(470);
    dialog->Filter = LangText(save ? 325 : 324);
    return dialog->Execute() ? dialog->FileName : std::string();
}

} // namespace

// An empty path asks for one. Cancelling leaves the project as it was, but from ClearProject on
// the old items are gone, even if the file then cannot be opened. The rows are not rebuilt here,
// so callers run RefreshList.
bool TFormMain::LoadProject(std::string path)
{
    if (path.empty()) {
        path = AskProjectFile(false, ProjectPath);
        if (path.empty())
            return false;
    }
    ClearProject();
    PFILE file;
    if (!file.Open(path.c_str()))
        return false;
    char value[260];
    // A missing entry gives the empty default, which is neither kind and ends in the error below.
    file.GetString("ProjectMode", value, "", sizeof value);
    if (::strcasecmp(value, "Data") == 0) {
        SetProjectMode(PROJECT_DATA);
    } else if (::strcasecmp(value, "Audio") == 0) {
        SetProjectMode(PROJECT_AUDIO);
    } else {
        ErrorBox(LangText(316));
        return false;
    }
    if (RadioButtonData->Checked()) {
        // The items are numbered from 0 and the first missing number ends the list. An item whose
        // file is gone is skipped without ending it. Only the paths are read back; the saved
        // sizes, counts and dates are not used.
        for (int i = 0; file.GetStringF("DataItem%d", i, sizeof value, value); ++i)
            if (RVPathExists(value, kAnyEntry))
                DataItems.AddPath(value);
    } else {
        for (int i = 0; file.GetStringF("AudioItem%dFile", i, sizeof value, value); ++i) {
            if (!RVPathExists(value, 0))
                continue;
            AITEM item;
            item.SetFromFile(value);
            // The cast gives null when the track has no drive or its disc is of another type, so
            // the lock test applies only to tracks on a real drive's disc.
            auto* disc = dynamic_cast<RVDriveDisc*>(item.Drive);
            if (disc && disc->Drive()->LockHandle) {
                ErrorBox(LangTextF(434, value[0]));
                continue;
            }
            AudioItems.AddItemCopy(item);
        }
    }
    // Set only after a complete load, so a failed one does not become the target of the next Save.
    ProjectPath = path;
    Modified = false;
    return true;
}

// The new text replaces the file only once it is written whole; a save that fails
// keeps the earlier file, says so, and leaves the project marked as changed.
bool TFormMain::SaveProject(std::string path)
{
    if (path.empty()) {
        path = AskProjectFile(true, ProjectPath);
        if (path.empty())
            return false;
    }
    PFILE file;
    // A failed Create skips the whole block and ends in the same message as a failed Close.
    bool saved = file.Create(path.c_str());
    if (saved) {
        int major = 0, minor = 0, build = 0;
        GetProgramVersion(&major, &minor, &build);
        // The major number goes above the low byte: version 2.5 would be written as 2 * 256 + 5 =
        // 0x205.
        file.Print("Version=0x%x", unsigned(major * 256 + minor));
        file.Print("Build=%d", build);
        // These six entries are fixed values, not the user's settings, and LoadProject does not
        // read them.
        file.Print("CloseDiscMode=0");
        file.Print("CloseSessionMode=1");
        file.Print("WriteType=%d", 0);
        file.Print("WriteSpeedTimes=4");
        file.Print("OnTheFlyMode=1");
        file.Print("PreTestMode=0");
        if (RadioButtonData->Checked()) {
            file.Print("ProjectMode=Data");
            file.Print("FileSystem=JOLIET");
            for (int i = 0; i < DataItems.Count(); ++i) {
                DITEM& item = *DataItems.Get(i);
                file.Print("DataItem%d=%s", i, item.SourcePath);
                file.Print("DataItem%dType=%s", i, item.IsFile() ? "File" : "Directory");
                // Only the low 32 bits are written: an item of 5368709120 bytes is stored as
                // 1073741824. Loading does not depend on it.
                file.Print("DataItem%dSize=%u", i, unsigned(item.Bytes & 0xFFFFFFFFu));
                file.Print("DataItem%dDirCount=%u", i, unsigned(item.Folders));
                file.Print("DataItem%dFileCount=%u", i, unsigned(item.Files));
                file.Print("DataItem%dDate=%d-%d-%d %d:%d:%d", i, item.Date[0], item.Date[1], item.Date[2],
                           item.Date[3], item.Date[4], item.Date[5]);
            }
        } else {
            file.Print("ProjectMode=Audio");
            for (int i = 0; i < AudioItems.Count(); ++i) {
                AITEM& item = *AudioItems.Get(i);
                // A track of any other kind gets no type entry. LoadProject does not miss it, as
                // it finds the kind from the file itself.
                if (item.Kind == AITEM_CDDA_FILE)
                    file.Print("AudioItem%dType=CddaFile", i);
                else if (item.Kind == AITEM_WAVE_FILE)
                    file.Print("AudioItem%dType=WaveFile", i);
                file.Print("AudioItem%dFile=%s", i, item.Path);
                file.Print("AudioItem%dSerialNumber=%d", i, int(item.SerialNumber));
                file.Print("AudioItem%dTrack=%d", i, int(item.TrackNumber));
                file.Print("AudioItem%dStartBlock=%d", i, int(item.Start));
                file.Print("AudioItem%dNumberOfBlocks=%d", i, int(item.Length));
            }
        }
        // The mode is a global that Close works under, so it is switched on just for this call and
        // then given its former value, whether or not the save succeeded.
        const bool cipher = CipherProjectFileMode;
        CipherProjectFileMode = true;
        saved = file.Close();
        CipherProjectFileMode = cipher;
    }
    if (!saved) {
        ErrorBox(LangTextF(108, platform::WinPathForUser(path).c_str()));
        return false;
    }
    ProjectPath = path;
    Modified = false;
    return true;
}

// Save needs both changes and rows, while Save As is also offered for an unchanged project.
void TFormMain::MenuFileClick(TObject*)
{
    const bool rows = ListView->Items().Count() > 0;
    MenuFileNew->SetEnabled(!Closing);
    MenuFileOpen->SetEnabled(!Closing);
    MenuFileSave->SetEnabled(Modified && rows);
    MenuFileSaveAs->SetEnabled(rows);
}

// The question before New and Open on a changed project: drop the changes, or save
// them first. A save that does not happen keeps the project.
bool TFormMain::AskAboutChanges()
{
    if (!Modified)
        return true;
    TFormRadioBox& box = *FormRadioBox;
    box.Reset();
    box.SetCaption(LangText(318));
    box.Label1->SetCaption(LangText(319));
    SetChoices(box, 320);
    // Saving is preselected, so a plain OK loses nothing. The box has four buttons but this
    // question two answers, hence the others are disabled.
    box.RadioButton2->SetChecked(true);
    box.RadioButton3->SetEnabled(false);
    box.RadioButton4->SetEnabled(false);
    if (!box.Execute())
        return false;
    // The empty path makes SaveProject ask for a file even if the project already has one. Its
    // false, from a cancelled dialog or a failed write, is passed on and stops New or Open.
    if (box.RadioButton2->Checked())
        return SaveProject("");
    return true;
}

void TFormMain::MenuFileNewClick(TObject*)
{
    if (!AskAboutChanges())
        return;
    ClearProject();
    RefreshList();
    UpdateStatus();
}

void TFormMain::MenuFileOpenClick(TObject*)
{
    if (AskAboutChanges()) {
        const std::string path = AskProjectFile(false, ProjectPath);
        // An empty path must not be passed on: LoadProject would take it as a request to ask and
        // show a second dialog.
        if (!path.empty())
            LoadProject(path);
    }
    // Done even after a failed load, which may already have emptied the project while the old rows
    // were still showing.
    RefreshList();
    UpdateStatus();
}

void TFormMain::MenuFileSaveClick(TObject* sender)
{
    // A project that has no file yet goes the way of Save As, which refreshes the window itself.
    if (ProjectPath.CStr()[0] == '\0') {
        MenuFileSaveAsClick(sender);
        return;
    }
    SaveProject(ProjectPath.CStr());
    RefreshList();
    UpdateStatus();
}

void TFormMain::MenuFileSaveAsClick(TObject*)
{
    const std::string path = AskProjectFile(true, ProjectPath);
    // As with opening, a cancelled dialog ends here, because SaveProject would ask again for an
    // empty path.
    if (!path.empty())
        SaveProject(path);
    RefreshList();
    UpdateStatus();
}
