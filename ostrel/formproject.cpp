/*
 * Creates, opens and saves projects and keeps the list of recent ones. The current project lives
 * in shared settings such as ProjectFile, ProjectName and ProjectModified, not in the form;
 * FormMain does the reading and writing of the contents. OpenProject makes its checks first, then
 * resets the settings with NewProject and loads into them. SaveProject changes the name and path
 * before writing and puts them back if the write fails.
 */
#include "ostrel/formproject.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/projectwhole.h"
#include "ostrel/units.h"
#include "common/pfile.h"
#include "platform/userpath.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"

#include <QBoxLayout>
#include <cstring>
#include <strings.h>

TFormProject* FormProject = nullptr;

namespace {

// The target must have room for kSettingsPathSize bytes; longer text is cut and still terminated,
// and null becomes empty. Source and target must not overlap.
void CopyText(char* to, const char* from) { std::snprintf(to, kSettingsPathSize, "%s", from ? from : ""); }

bool FileExists(const char* path) { return path && *path && RVPathExists(path, 0) && !RVIsDirectory(path); }

} // namespace

TFormProject::TFormProject(QWidget* owner) : TForm(owner)
{
    setObjectName("FormProject");
    FormProject = this;
    OpenDialog = new TOpenDialog;
    SaveDialog = new TSaveDialog;
    auto* row = new QHBoxLayout(ClientArea());
    ImageBusy = new TImage(this, "ImageBusy");
    LabelBusy = new TLabel(this, "LabelBusy");
    ButtonOK = new TButton(this, "ButtonOK");
    row->addWidget(ImageBusy);
    row->addWidget(LabelBusy, 1);
    row->addWidget(ButtonOK);
    OnCreate = Bind(this, &TFormProject::FormCreate);
    OnDestroy = Bind(this, &TFormProject::FormDestroy);
    // Calls the OnCreate handler, which fills in the dialogs and controls, so those must exist and
    // the handler be bound by now.
    DoCreate();
}

TFormProject::~TFormProject()
{
    DoDestroy();
    delete OpenDialog;
    delete SaveDialog;
    if (FormProject == this)
        FormProject = nullptr;
}

void TFormProject::FormCreate(TObject*)
{
    LogFormTick("FormProject->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(OpenDialog), static_cast<TOpenDialog*>(SaveDialog)}) {
        dialog->Options = ofOverwritePrompt | ofHideReadOnly | ofCreatePrompt;
        dialog->Filter = LangTextF(961);
    }
    LabelBusy->SetCaption(LangText(895));
    ButtonOK->SetCaption(LangText(40));
}

void TFormProject::FormDestroy(TObject*)
{
    LogFormTick("FormProject->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
}

void TFormProject::NewProject()
{
    ProjectModified = false;
    ProjectName[0] = '\0';
    if (!ReadSettingInt("ExpertMode", 0)) {
        CloseDiscMode = 0;
        WriteType = 0;
    }
    // Depends on ProjectMode, so the kind has to be settled before this is called, as OpenProject
    // does.
    AppendTo = ProjectMode == KIND_DATA ? kAppendToLastSession : 0;
    TodayVolumeName(VolumeName);
    std::strcpy(AltVolumeName, VolumeName);
    CreateDate[0] = UpdateDate[0] = AltCreateDate[0] = AltUpdateDate[0] = '\0';
    IsoImageFile[0] = '\0';
    MissingItemCount = 0;
    if (FormMain)
        FormMain->UpdateCaption(ProjectMode);
}

std::int32_t TFormProject::GetProjectKind(const char* path)
{
    return ReadProjectKind(path);
}

bool TFormProject::RunDialog(TOpenDialog* dialog, int title)
{
    dialog->Title = LangTextF(title);
    dialog->Filter = LangTextF(961);
    dialog->DefaultExt = ProjectExt;
    std::string current = ProjectFile;
    // Splits at the last backslash: C:\Work\A.QMP opens the dialog in C:\Work with A.QMP filled
    // in. Without one, the whole text is the file name.
    const std::size_t cut = current.rfind('\\');
    dialog->InitialDir = cut == std::string::npos ? "" : current.substr(0, cut);
    dialog->FileName = cut == std::string::npos ? current : current.substr(cut + 1);
    return dialog->Execute();
}

bool TFormProject::OpenProject(const char* path)
{
    char name[kSettingsPathSize];
    // A null path stands for this default name. A name that is no existing file leads to the
    // dialog instead of an error.
    CopyText(name, path ? path : "UNTITLED.QMP");
    if (!FileExists(name)) {
        if (!RunDialog(OpenDialog, 960))
            return false;
        CopyText(name, OpenDialog->FileName.c_str());
    }
    // Tested again because a name typed into the dialog need not exist.
    if (!FileExists(name)) {
        ProjectFileError(103, name);
        return false;
    }
    // A file cut short would open as a project with less in it, or none, and without
    // a word: refused by name, as a file that is no project is.
    if (ProjectFileCutShort(name)) {
        ProjectFileError(2110, name);
        return false;
    }
    const std::int32_t kind = GetProjectKind(name);
    if (kind == 0) {
        ProjectFileError(2070, name);
        return false;
    }
    // Up to here a refusal leaves the open project as it was. After this it is given up: if the
    // load fails, the values set by NewProject stay.
    if (kind != ProjectMode && FormMain)
        FormMain->SetProjectKind(kind);
    NewProject();
    if (!FormMain || !FormMain->LoadProjectFile(name))
        return false;
    // The disc was taken or refused for the project before this one (an image file's
    // project, say): the next look offers it to this one.
    FormMain->ResetDriveState();
    AddRecent(name);
    SetProjectName(name);
    ProjectModified = false;
    return true;
}

bool TFormProject::SaveProject(bool useCurrentPath)
{
    const std::string earlierFile = ProjectFile;
    const std::string earlierName = ProjectName;
    // The current path is used without asking only if its file exists; a project not yet on disk
    // gets the dialog.
    if (!useCurrentPath || !FileExists(ProjectFile)) {
        if (!RunDialog(SaveDialog, 718))
            return false;
        CopyText(ProjectFile, SaveDialog->FileName.c_str());
    }
    if (IsReadOnlyFile(ProjectFile)) {
        ProjectFileError(903, ProjectFile);
        CopyText(ProjectFile, earlierFile.c_str());
        return false;
    }
    char path[kSettingsPathSize];
    CopyText(path, ProjectFile);
    // The file keeps the project's name, so the name is set before it is written.
    SetProjectName(path);
    if (!FormMain || !FormMain->SaveProjectFile(path)) {
        // The controller wrote through a temporary file: the earlier project is whole,
        // and so stay the window's name and file for it.
        ProjectFileError(905, path);
        CopyText(ProjectFile, earlierFile.c_str());
        CopyText(ProjectName, earlierName.c_str());
        if (FormMain)
            FormMain->UpdateCaption(ProjectMode);
        return false;
    }
    AddRecent(path);
    SetProjectName(path);
    ProjectModified = false;
    return true;
}

void ProjectFileError(int text, const char* winPath)
{
    ErrorBox(LangTextF(text, platform::WinPathForUser(winPath ? winPath : "").c_str()));
}

void TFormProject::AddRecent(const char* path)
{
    char entry[kSettingsPathSize];
    // The caller's path may point into the recent list or at ProjectFile, which are overwritten
    // below, so it is copied first.
    CopyText(entry, path);
    CopyText(ProjectFile, entry);
    int from = kRecentProjects - 1;
    for (int i = 0; i < kRecentProjects; ++i)
        if (strcasecmp(ProjectFiles[i], entry) == 0) {
            from = i;
            break;
        }
    // Moves the entries before from down by one, last first so that none is overwritten before it
    // is copied. Adding C to A, B, C, D finds from = 2 and gives C, A, B, D; a path not in the
    // list pushes out the oldest.
    for (int i = from; i > 0; --i)
        std::memcpy(ProjectFiles[i], ProjectFiles[i - 1], kSettingsPathSize);
    CopyText(ProjectFiles[0], entry);
}

void TFormProject::SetProjectName(const char* path)
{
    std::string name = FileNamePart(path);
    // Only the last extension goes: Album.v2.QMP becomes Album.v2.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // A name that differs only in upper and lower case keeps its present spelling.
    if (strcasecmp(name.c_str(), ProjectName) != 0)
        CopyText(ProjectName, name.c_str());
    if (FormMain)
        FormMain->UpdateCaption(ProjectMode);
}
