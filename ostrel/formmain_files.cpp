// The main window's file commands: new, open, the recent projects, save and save as,
// and the write settings command that shows the project's settings.
#include "ostrel/formmain.h"

#include "common/langtext.h"
#include "forms/formplacement.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/signal.h"
#include "common/utility.h"
#include "ostrel/formconfig.h"
#include "ostrel/formproject.h"
#include "ostrel/topmenu.h"
#include "ostrel/unitcopy.h"
#include "ostrel/units.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "rvl/rvpath.h"

#include <cstring>

namespace {

// An empty path, a missing one and a directory all count as absent. The path must not be null, as
// its first character is read at once.
bool Exists(const char* path) { return path[0] && RVPathExists(path, 0) && !RVIsDirectory(path); }

} // namespace

// Moves the used entries to the front in their old order and returns how many there are. Slots
// "a", "", "c", "" become "a", "c", "", "" and the result is 2. With dropMissing, entries whose
// file is gone are emptied first.
int TFormMain::CompactRecentProjects(bool dropMissing)
{
    if (dropMissing)
        for (auto& entry : ProjectFiles)
            if (!Exists(entry)) entry[0] = '\0';
    int kept = 0;
    for (int i = 0; i < kRecentProjects; ++i)
        if (ProjectFiles[i][0]) {
            // An entry already in its place is skipped, since memcpy onto itself is undefined.
            if (kept != i) std::memcpy(ProjectFiles[kept], ProjectFiles[i], kSettingsPathSize);
            ++kept;
        }
    // Entries that moved forward still stand in their old slots; clearing the tail keeps them from
    // showing twice.
    for (int i = kept; i < kRecentProjects; ++i) ProjectFiles[i][0] = '\0';
    return kept;
}

void TFormMain::MenuFileClick(TObject*)
{
    // Outside custom mode a missing project stays listed, and MenuLoadProjectClick offers to look
    // for it. Compacting also lines up slot i with menu item i, which that handler relies on when
    // it takes the slot from the number in the item's name.
    const int kept = CompactRecentProjects(CustomMode);
    TMenuItem* recent[kRecentProjects] = {MenuLoadProject0, MenuLoadProject1, MenuLoadProject2, MenuLoadProject3};
    for (TMenuItem* item : recent) item->SetVisible(false);
    LoadProjectSepaleter->SetVisible(true);
    for (int i = 0; i < kept; ++i) {
        // Slots count from 0 but the captions from 1, so slot 0 reads "&1: ...", with the digit as
        // its shortcut key. Custom mode shows the full path, otherwise the file name alone.
        recent[i]->SetCaption(FormatStr("&%d: %s", i + 1, CustomMode ? ProjectFiles[i] : FileNamePart(ProjectFiles[i])));
        recent[i]->SetVisible(true);
        recent[i]->SetEnabled(true);
    }
    // With no recent project the first item becomes a disabled note. If the language has no text
    // for it, the separator goes as well.
    if (kept == 0) {
        const char* none = LangTextF(928);
        if (*none) {
            recent[0]->SetCaption(none);
            recent[0]->SetVisible(true);
            recent[0]->SetEnabled(false);
        } else {
            LoadProjectSepaleter->SetVisible(false);
        }
    }
    const bool copy = ProjectMode == KIND_COPY;
    MenuFileNew->SetEnabled(InstanceNumber == 0);
    MenuFileSave->SetEnabled(ProjectModified && !copy);
    MenuFileSaveAs->SetEnabled(!copy);
    MenuFileSelectImage->SetEnabled(ProjectMode == KIND_DATA && ListViewItems->Items().Count() == 0);
    for (TMenuItem* item : {MenuFileOpen, MenuFileSave, MenuFileSaveAs, MenuFileSelectImage, LoadProjectSepaleter, MenuLoadProject0})
        if (copy) item->SetVisible(false);
    // These have to be shown again explicitly, because an earlier disc copy may have hidden them.
    if (!copy) {
        MenuFileOpen->SetVisible(true);
        MenuFileSave->SetVisible(true);
        MenuFileSaveAs->SetVisible(true);
        MenuFileSelectImage->SetVisible(true);
    }
    MenuFileLoadCdText->SetEnabled(ProjectMode != KIND_DATA && ProjectMode != KIND_MIXED);
    // Only audio tracks and a disc copy carry CD-TEXT.
    MenuFileSaveCdText->SetEnabled(ProjectMode != KIND_DATA);
    MenuFileShowToolBar->SetVisible(CustomMode);
    MenuFileExit->SetCaption(LangText(393));
}

// Returns true when the caller may discard the current project. Cancel stops it, and so does a Yes
// whose save fails or finds no FormProject.
bool TFormMain::QuerySaveProject()
{
    if (ProjectModified && ProjectMode != KIND_COPY) {
        const int answer = MsgBox(platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, LangTextF(720));
        if (answer == platform::IDCANCEL)
            return false;
        if (answer == platform::IDYES && !(FormProject && FormProject->SaveProject(false)))
            return false;
        // After No the changes count as given up. Clearing the flag also keeps the question from
        // coming twice when MenuLoadProjectClick has asked and then calls OpenProject, which asks
        // as well.
        ProjectModified = false;
    }
    // A disc copy with its track images read: they go with the project.
    if (ProjectMode == KIND_COPY && UnitCopy && UnitCopy->ImagesPresent &&
        MsgBox(platform::MB_OKCANCEL | platform::MB_ICONQUESTION, LangText(1323)) == platform::IDCANCEL)
        return false;
    return true;
}

// MenuFileOpenClick passes a null path, the recent list a real one. The file system and disc
// displays are refreshed even when opening fails.
bool TFormMain::OpenProject(const char* path)
{
    if (!QuerySaveProject() || !FormProject)
        return false;
    const bool opened = FormProject->OpenProject(path);
    if (opened)
        ProjectOpened();
    ShowFileSystem();
    ShowDiscState();
    return opened;
}

void TFormMain::MenuFileNewClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    // The splitter position must be read while the splitter is shown; SetProjectKind below hides
    // it.
    if (PanelSplitH->Visible())
        WriteSettingInt("SplitTop", PanelSplitH->Top());
    if (QuerySaveProject()) {
        // A disc copy has a fixed window size, so only the size of the other kinds is worth
        // keeping. Going from a 900 by 600 data project to a copy and on to audio gives 900 by 600
        // again.
        if (ProjectMode != KIND_COPY) {
            RememberedHeight = Height();
            RememberedWidth = Width();
        }
        const std::int32_t previous = ProjectMode;
        // With no kind set, the switches over ProjectMode do nothing while the chooser is open.
        // Cancelling puts the old kind back.
        ProjectMode = 0;
        TFormTopMenu chooser(this);
        const std::int32_t choice = chooser.Execute(previous);
        if (choice) {
            ProjectMode = choice;
            FormProject->NewProject();
            if (!CustomMode)
                ProjectFile[0] = '\0';
            SetProjectKind(choice);
            // This must follow SetProjectKind, which sets the new kind's size limits. Earlier, the
            // copy window's fixed limits would still clamp the size.
            if (choice != KIND_COPY)
                resize(RememberedWidth, RememberedHeight);
            KeepOnScreen(this);
        } else {
            // Cancelling needs no more than this, since the panels and controllers of the old kind
            // have not been touched.
            ProjectMode = previous;
            UpdateCaption(previous);
        }
        ShowFileSystem();
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuFileOpenClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    OpenProject(nullptr);
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuLoadProjectClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || !OperationGuard(true, sender))
        return;
    const std::string name = item->Name();
    // A name without a number gives -1, which the range test below rejects before anything is
    // asked.
    const int n = ParseFirstNumber(name.c_str(), -1);
    if (n >= 0 && n < kRecentProjects && QuerySaveProject()) {
        char* entry = ProjectFiles[n];
        if (Exists(entry)) {
            OpenProject(entry);
        } else {
            ProjectFileError(959, entry);
            TOpenDialog dialog;
            dialog.Title = LangTextF(960);
            dialog.Filter = LangTextF(961);
            dialog.Options = 0;
            const std::string path = entry;
            // The dialog opens where the file used to be: "C:\Work\a.prj" splits into the folder
            // "C:\Work" and the name "a.prj". A path without a backslash becomes the file name
            // alone.
            const std::size_t cut = path.rfind('\\');
            dialog.InitialDir = cut == std::string::npos ? "" : path.substr(0, cut);
            dialog.FileName = cut == std::string::npos ? path : path.substr(cut + 1);
            if (ExecuteOpenDialog(dialog)) {
                // The slot itself takes the newly found path, so the recent list is corrected too.
                // Cancelling empties the slot, and the next opening of the File menu closes the
                // gap.
                CopyCutMbcs(entry, kSettingsPathSize, dialog.FileName.c_str());
                OpenProject(entry);
            } else {
                entry[0] = '\0';
            }
        }
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuFileSaveClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    if (FormProject)
        FormProject->SaveProject(Exists(ProjectFile));
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuFileSaveAsClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    if (FormProject)
        FormProject->SaveProject(false);
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuConfigCustomClick(TObject* sender)
{
    SpdBtnConfig->SetEnabled(false);
    const std::uint32_t now = platform::GetTickCount();
    // Tag holds the tick count of the last call's end, and a click within 500 ms of it is ignored.
    // Unsigned subtraction stays right when the counter wraps: 100 minus 0xFFFFFF00 is 356. The
    // guard is asked last, so that it is not claimed when another test has already failed.
    if (now - std::uint32_t(MenuConfigCustom->Tag()) > 500 && !FormConfig && OperationGuard(true, sender)) {
        auto dialog = std::make_unique<TFormConfig>(this);
        FormConfig = dialog.get();
        switch (ProjectMode) {
        case KIND_DATA: if (UnitData) UnitData->ApplyConfig(); break;
        case KIND_AUDIO: if (UnitAudio) UnitAudio->ApplyConfig(); break;
        case KIND_MIXED:
        case KIND_EXTRA: if (UnitExtraMix) UnitExtraMix->ApplyConfig(); break;
        case KIND_COPY: if (UnitCopy) UnitCopy->ApplyConfig(); break;
        }
        // The dialog is gone before WriteType is read below and before the guard lets the window
        // go.
        dialog.reset();
        // Track at once writes no gaps of its own.
        if (WriteType == 0 && MenuEditGapCtrl->Checked()) {
            MenuEditGapCtrl->SetChecked(false);
            if (UnitAudio)
                UnitAudio->UpdateTrackList();
        }
        OperationGuard(false, sender);
        ShowFileSystem();
    }
    // Ignored clicks set the time as well, so a run of quick clicks keeps extending the pause.
    MenuConfigCustom->SetTag(std::intptr_t(platform::GetTickCount()));
    SpdBtnConfig->SetEnabled(true);
}
