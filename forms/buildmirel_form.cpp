/*
 * Drives a dialog that builds a new disc folder from the files of a source folder. InspectSource
 * checks the source and fills in the proposed name, destination and size; the start command checks
 * again, runs TThreadBuildMirel while messages are pumped, adds the disc to the list if there is
 * one and shows the result. Empty fields carry a placeholder text, so they are tested with IsBlank
 * and not for emptiness. UpdateControls derives what is enabled from the fields, while state_
 * selects the status texts and whether drops are accepted. Reason, file list and wave flag from
 * the latest validation stay in members for the later steps.
 */
#include "forms/buildmirel_form.h"

#include "forms/copydisc2_form.h"
#include "forms/copydisc_form.h"
#include "forms/discplace.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/managerservices.h"
#include "forms/selecticon_form.h"
#include "forms/keeper_icons.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/regvalues.h"
#include "common/utility.h"
#include "disc/untaken.h"
#include "forms/versiondialog.h"
#include "platform/hostfs.h"
#include "platform/roots.h"
#include "platform/vcl/dropfiles.h"
#include "rvl/gui/rvwin.h"
#include "virtual/Vdcls.h"
#include "virtual/buildmirel.h"
#include "virtual/buildsource.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <cstdio>

namespace {

constexpr std::uint32_t kLastMmdNumber = 99998;
constexpr std::uint32_t kMinFreeMBytes = 15;
constexpr int kClientWidth = 512;
constexpr int kClientHeight = 312;

// Pads to five digits: 42 gives MMD00042. The buffer holds even a ten-digit number, which needs 14
// bytes with the terminator.
std::string MmdName(std::uint32_t number)
{
    char name[16];
    std::snprintf(name, sizeof name, "MMD%05u", number);
    return name;
}

// A field holds nothing, or the text every field gets when it is reset.
bool IsBlank(const std::string& text) { return text.empty() || text == LangText(152); }

// Numbers run from 0 to 99998 and wrap: 99997 gives 99998, and 99998 gives 0.
std::uint32_t NextAfter(std::uint32_t number) { return number >= kLastMmdNumber ? 0 : number + 1; }

// An empty path is no folder, so callers can pass the result of a failed HostOf straight in.
bool IsFolder(const std::string& host)
{
    platform::hostfs::EntryInfo info;
    return !host.empty() && platform::hostfs::GetInfo(host, info) && info.directory;
}

std::string HostOf(std::string typed)
{
    while (typed.size() > 3 && (typed.back() == '\\' || typed.back() == '/'))
        typed.pop_back();
    std::string host;
    return !typed.empty() && vdpaths::HostForm(typed, host) ? host : std::string();
}

} // namespace

// discs may be null; DiscExists then looks only at the disk, and the start command skips adding
// the disc to a list.
TFormBuildMirel::TFormBuildMirel(QWidget* owner, RVQuarns* discs) : TForm(owner), discs_(discs)
{
    SetName("FormBuildMirel");
    if (vcl::Application && vcl::Application->MainForm()) {
        setFont(vcl::Application->MainForm()->font());
        SetIcon(vcl::Application->MainForm()->windowIcon());
    }
    SetBorderStyle(vcl::bsSingle);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(658));
    CreateMenu();
    CreateControls();
    for (auto [item, button] : {std::pair{MenuOpeBrowseSrc, ButtonSrcBrowse}, std::pair{MenuOpeFixSrc, ButtonSrcFix},
                                std::pair{MenuOpeBrowseDst, ButtonDstBrowse}, std::pair{MenuOpeSelectIcon, ButtonSelIcon},
                                std::pair{MenuOpeStart, ButtonStart}}) {
        // Before C++20 a lambda may not capture a structured binding, hence the plain local. Going
        // through Click keeps a menu command and its button on one handler.
        vcl::TButton* b = button;
        item->OnClick = [b](vcl::TObject*) { b->Click(); };
    }
    ButtonSrcBrowse->OnClick = [this](vcl::TObject* s) { MenuOpeBrowseSrcClick(s); };
    ButtonSrcFix->OnClick = [this](vcl::TObject* s) { MenuOpeFixSrcClick(s); };
    ButtonDstBrowse->OnClick = [this](vcl::TObject* s) { MenuOpeBrowseDstClick(s); };
    ButtonSelIcon->OnClick = [this](vcl::TObject* s) { MenuOpeSelectIconClick(s); };
    ButtonStart->OnClick = [this](vcl::TObject* s) { MenuOpeStartClick(s); };
    MenuFileShowNavi->OnClick = [this](vcl::TObject* s) { MenuFileShowNaviClick(s); };
    MenuFileExit->OnClick = [this](vcl::TObject* s) { MenuFileExitClick(s); };
    MenuHelpAbout->OnClick = [this](vcl::TObject* s) { MenuHelpAboutClick(s); };
    EditDiscName->OnChange = [this](vcl::TObject* s) { EditDiscNameChange(s); };
    EditSrcPath->OnChange = [this](vcl::TObject*) { UpdateControls(true); };
    // Setting the text from code fires this as well. Code that fills in the path itself therefore
    // has to clear pathEdited_ after SetText, not before.
    EditDiscPath->OnChange = [this](vcl::TObject*) {
        pathEdited_ = true;
        UpdateControls(true);
    };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    // The manager leaves the notification area while the dialog shows, and goes back
    // unless its disc window stays open.
    OnShow = [](vcl::TObject*) {
        if (Manager().EnterTaskTray)
            Manager().EnterTaskTray(false);
    };
    OnHide = [](vcl::TObject*) {
        if (Manager().EnterTaskTray && !(Manager().DiscWindowOpen && Manager().DiscWindowOpen()))
            Manager().EnterTaskTray(true);
    };
    platform::DWORD number = 0;
    // A stored number above the limit starts again at 0, which keeps the names within five digits.
    if (common::ReadRegDword(platform::HKEY_LOCAL_MACHINE, LangTextRaw(22), "NextMmdNumber", number))
        nextMmdNumber_ = number > kLastMmdNumber ? 0 : number;
    // Execute skips its own reset when the parent is a TFormCopyDisc, so in that case the fields
    // get their starting texts here.
    ResetFields();
    RestoreFormPlacement(this);
    DoCreate();
}

TFormBuildMirel::~TFormBuildMirel() { DoDestroy(); }

void TFormBuildMirel::FormDestroy(vcl::TObject*)
{
    // The source browser starts from this value when its field is blank, so the placeholder must
    // not overwrite a real path.
    if (!IsBlank(EditSrcPath->Text()))
        common::WriteRegString(platform::HKEY_CURRENT_USER, LangTextRaw(22), "BuildHalverdSrcPath", EditSrcPath->Text());
    SaveFormPlacement(this);
    common::WriteRegDwordExisting(platform::HKEY_LOCAL_MACHINE, LangTextRaw(22), "NextMmdNumber", nextMmdNumber_);
}

int TFormBuildMirel::Execute()
{
    // Opened from the copy options the dialog keeps what was filled in there.
    if (!dynamic_cast<TFormCopyDisc*>(parentWidget()))
        ResetFields();
    UpdateControls(true);
    return ShowModalStacked(this);
}

std::string TFormBuildMirel::SourceHost() const { return HostOf(EditSrcPath->Text()); }

// An unusable destination gives an empty result; joining it anyway would yield /NAME, a folder at
// the root.
std::string TFormBuildMirel::DiscFolderHost() const
{
    const std::string parent = HostOf(EditDiscPath->Text());
    return parent.empty() ? std::string() : parent + "/" + EditDiscName->Text();
}

void TFormBuildMirel::ResetFields()
{
    const std::string blank = LangText(152);
    EditSrcPath->SetText(blank);
    LabelSrcCount2->SetCaption(blank);
    LabelSrcType2->SetCaption(blank);
    LabelSrcSize2->SetCaption(blank);
    EditDiscName->SetText(blank);
    PanelVolumeName->SetCaption(blank);
    LabelStatus2->SetCaption(blank);
    // A destination the user entered survives the reset, so it also serves the next disc. One that
    // was filled in from the source is blanked.
    if (!pathEdited_ || IsBlank(EditDiscPath->Text())) {
        EditDiscPath->SetText(blank);
        pathEdited_ = false;
    }
    SetState(StateWaiting);
}

// Code 0 keeps the current state and only shows its texts again. A state without a row in the
// table, such as StateChecking, shows text 152 in both places.
void TFormBuildMirel::SetState(int code)
{
    if (code)
        state_ = code;
    struct Texts { int state, label, bar; };
    static constexpr Texts kTexts[] = {{StateWaiting, 691, 696}, {StateAccepted, 693, 698}, {StateBuilt, 695, 700}};
    int label = 152, bar = 152;
    for (const Texts& t : kTexts)
        if (t.state == state_) {
            label = t.label;
            bar = t.bar;
        }
    LabelStatus2->SetCaption(LangText(label));
    StatusBar->SetSimpleText(LangText(bar));
    // Dropping is on only while a source is awaited, so a drop cannot replace a source that has
    // been accepted.
    if (CustomMode)
        drop_->SetAccept(state_ == StateWaiting);
}

bool TFormBuildMirel::AcceptsDroppedFiles() const { return drop_->Accepting(); }

// A dropped folder becomes the source; dropped files are no source.
void TFormBuildMirel::DropFiles(const std::vector<std::string>& paths)
{
    if (!CustomMode || state_ != StateWaiting)
        return;
    // The first folder in the list wins and the rest is ignored.
    for (const std::string& path : paths)
        if (IsFolder(HostOf(path))) {
            EditSrcPath->SetText(path);
            return;
        }
}

void TFormBuildMirel::UpdateControls(bool enabled)
{
    // The folders are looked up on disk at each call, so the buttons follow what exists now and
    // not only what was typed.
    const bool source = IsFolder(SourceHost());
    ButtonStart->SetEnabled(enabled && source && IsFolder(HostOf(EditDiscPath->Text())) &&
                            !IsBlank(EditDiscName->Text()));
    ButtonSrcFix->SetEnabled(enabled && source);
    for (vcl::TButton* b : {ButtonSrcBrowse, ButtonDstBrowse})
        b->SetEnabled(enabled);
    EditSrcPath->SetEnabled(enabled);
    EditDiscPath->SetEnabled(enabled);
    // PanelVolumeName is filled only by a successful InspectSource and blanked by ResetFields, so
    // name and icon stay locked until a source has been inspected.
    EditDiscName->SetEnabled(enabled && !IsBlank(PanelVolumeName->Caption()));
    ButtonSelIcon->SetEnabled(enabled && !IsBlank(PanelVolumeName->Caption()));
    // A menu command is there exactly when its button is.
    for (auto [item, button] : {std::pair{MenuOpeBrowseSrc, ButtonSrcBrowse}, std::pair{MenuOpeFixSrc, ButtonSrcFix},
                                std::pair{MenuOpeBrowseDst, ButtonDstBrowse}, std::pair{MenuOpeSelectIcon, ButtonSelIcon},
                                std::pair{MenuOpeStart, ButtonStart}})
        item->SetEnabled(button->Enabled());
    RVEnableCloseCommand(this, enabled);
    // Enabling the controls also drops a pending modal result. A handler that wants to close the
    // dialog must not call this after setting one.
    if (enabled)
        SetModalResult(vcl::mrNone);
}

// Overwrites the members even when validation fails, since ShowSourceError needs the reason.
// BuildMode and AddSourceItems thus work on the latest check.
bool TFormBuildMirel::ValidateSource()
{
    BuildSource source;
    const bool ok = ValidateBuildSource(SourceHost(), EditDiscName->Text(), CustomMode, LangText(742), source);
    reason_ = source.Reason;
    estimate_ = source.Estimate;
    hasWave_ = source.HasWave;
    files_ = source.Files;
    untaken_ = reason_ == BUILD_PATH_NOT_TAKEN ? UntakenPathText(source.Path.c_str(), source.PathError) : "";
    return ok;
}

void TFormBuildMirel::ShowSourceError()
{
    // The reason code is the index: 4 shows text 723, 7 shows 722. Reason 0 shows nothing.
    const int texts[] = {0, 0, 720, 719, 723, 724, 721, 722};
    if (reason_ > 0 && reason_ < 8)
        ErrorBox(LangText(texts[reason_]));
    else if (reason_ == BUILD_PATH_NOT_TAKEN)
        ErrorBox(untaken_.c_str());
}

// Returns true only when the details were filled in. No files, more than BUILD_MAX_ITEMS of them
// or a zero estimate gives false without an error box.
bool TFormBuildMirel::InspectSource()
{
    std::string path = EditSrcPath->Text();
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    const std::string name = EditDiscName->Text();
    // Blanks the source and name fields too, which is why both were saved first and are put back
    // next.
    ResetFields();
    EditSrcPath->SetText(path);
    EditDiscName->SetText(name);
    SetState(StateChecking);
    if (!ValidateSource()) {
        ShowSourceError();
        UpdateControls(true);
        return false;
    }
    bool filled = false;
    if (!files_.empty() && files_.size() <= BUILD_MAX_ITEMS) {
        // Without a destination of the user's own, the disc goes inside the source folder: source
        // C:\Data and name MMD00007 give C:\Data\MMD00007. The flag is cleared afterwards because
        // SetText has just set it.
        if (IsBlank(EditDiscPath->Text()) || !pathEdited_) {
            EditDiscPath->SetText(path);
            pathEdited_ = false;
        }
        if (IsBlank(EditDiscName->Text()) && estimate_ != 0) {
            // Only this copy moves past names already taken in the source folder: with 5 and 6
            // present, 5 becomes 7. The member advances once a disc has been built.
            std::uint32_t number = nextMmdNumber_;
            while (IsFolder(SourceHost() + "/" + MmdName(number)))
                number = NextAfter(number);
            std::string own = CustomMode ? vdpaths::LastComponent(path) : std::string();
            EditDiscName->SetText(own.empty() ? MmdName(number) : own);
            LabelSrcCount2->SetCaption(LangTextF(675, int(files_.size())));
            LabelSrcType2->SetCaption(LangText(FileKindText(GetFileKind(files_[0]))));
            // The size the result page will give the disc, not the estimate's room for
            // its own records: the two figures would disagree for one disc.
            DITEMS items;
            AddSourceItems(items);
            LabelSrcSize2->SetCaption(LangTextF(678, MBytes(TThreadBuildMirel::PlannedBytes(items, BuildMode()))));
            LoadResourceBitmap(Image, hasWave_ ? 75 : 76);
            // An icon picked for an earlier source is dropped, in step with the stock picture now
            // shown.
            icon_.clear();
            // Unlocks the name field and icon button in the UpdateControls call below.
            PanelVolumeName->SetCaption(EditDiscName->Text());
            filled = true;
        }
    }
    UpdateControls(true);
    return filled;
}

void TFormBuildMirel::MenuOpeBrowseSrcClick(vcl::TObject*)
{
    RVBrowseFolder browse(this);
    browse.Caption = LangText(740);
    browse.Title = LangText(741);
    std::string start = EditSrcPath->Text();
    if (IsBlank(start))
        common::ReadRegString(platform::HKEY_CURRENT_USER, LangTextRaw(22), "BuildHalverdSrcPath", start);
    browse.Folder = start.c_str();
    browse.SelectionCheck = [](const char* folder) { return IsWritableFolder(folder); };
    if (browse.Execute())
        EditSrcPath->SetText(browse.Folder.CStr());
    UpdateControls(true);
}

void TFormBuildMirel::MenuOpeBrowseDstClick(vcl::TObject*)
{
    RVBrowseFolder browse(this);
    browse.Caption = LangText(740);
    browse.Title = LangText(741);
    // Starts at the destination the user set, otherwise at the source.
    browse.Folder = (pathEdited_ && !IsBlank(EditDiscPath->Text()) ? EditDiscPath->Text() : EditSrcPath->Text()).c_str();
    browse.SelectionCheck = [](const char* folder) { return IsWritableFolder(folder); };
    if (browse.Execute())
        EditDiscPath->SetText(browse.Folder.CStr());
    UpdateControls(true);
}

void TFormBuildMirel::MenuOpeFixSrcClick(vcl::TObject*)
{
    // Both outcomes set a state, so StateChecking from InspectSource does not linger.
    if (!IsBlank(EditSrcPath->Text()))
        SetState(InspectSource() ? StateAccepted : StateWaiting);
    UpdateControls(true);
}

void TFormBuildMirel::EditDiscNameChange(vcl::TObject*) { UpdateControls(true); }

void TFormBuildMirel::MenuFileShowNaviClick(vcl::TObject*)
{
    const bool show = !MenuFileShowNavi->Checked();
    MenuFileShowNavi->SetChecked(show);
    Bevel->SetVisible(show);
    StatusBar->SetVisible(show);
    // The window grows and shrinks by the status line; the controls stay where they are.
    SetClientSize(kClientWidth, kClientHeight);
}

void TFormBuildMirel::MenuOpeSelectIconClick(vcl::TObject*)
{
    TFormSelectIcon picker(this);
    const std::unique_ptr<QIcon> icon = picker.Execute();
    // No choice leaves the present icon as it is.
    if (!icon)
        return;
    Image->SetIcon(*icon);
    // The image only displays the icon; these bytes are what BuildDisc hands to the thread.
    icon_ = IconFileBytes(*icon);
}

void TFormBuildMirel::MenuFileExitClick(vcl::TObject*) { SetModalResult(vcl::mrOk); }

void TFormBuildMirel::MenuHelpAboutClick(vcl::TObject*)
{
    TFormVersion(this).Execute();
    RVForceForegroundWindow(this);
}

// Looks in the list by bare name, then by full path, and last on disk.
bool TFormBuildMirel::DiscExists()
{
    if (!discs_)
        return IsFolder(DiscFolderHost());
    RVQuarn* found = discs_->FindByPath(EditDiscName->Text(), "");
    if (!found)
        found = discs_->FindByPath(EditDiscPath->Text() + "\\" + EditDiscName->Text(), nullptr);
    if (found && !found->IsMarkedForRemoval())
        return true;
    // A disc marked for removal no longer blocks its name, so this query also drops it from the
    // list. A folder still on disk blocks it all the same.
    if (found)
        discs_->Remove(found);
    return IsFolder(DiscFolderHost());
}

void TFormBuildMirel::MenuOpeStartClick(vcl::TObject*)
{
    // The build pumps messages, so another click can arrive while it runs. busy_ is tested first,
    // so such a click never reaches TakeCommandBusy.
    if (busy_ || !TakeCommandBusy(true, this))
        return;
    busy_ = true;
    if (DiscExists()) {
        ErrorBox(LangTextF(725, EditDiscName->Text().c_str()));
    } else if (GetFreeMBytes(EditDiscPath->Text().c_str()) > kMinFreeMBytes) {
        // The source may have changed since it was inspected, so it is checked again before
        // anything is created.
        if (!ValidateSource()) {
            ShowSourceError();
        } else {
            UpdateControls(false);
            // UpdateControls(false) has just turned the close command off; this turns it back on
            // for the time of the build.
            RVEnableCloseCommand(this, true);
            platform::hostfs::CreateFolder(HostOf(EditDiscPath->Text()));
            // A disc that cannot be added to the list counts as not built here, although BuildDisc
            // has already set StateBuilt. The test for StateBuilt below keeps that state instead
            // of going back to accepted.
            const bool built =
                BuildDisc() && (!discs_ || discs_->Add(DiscFolderHost(), platform::ComputerName().c_str()));
            if (built && !ShowResult()) {
                SetModalResult(vcl::mrOk);
            } else {
                if (built)
                    ResetFields();   // "More": the next disc
                else if (state_ != StateBuilt)
                    SetState(StateAccepted);
                // Shows the texts of whichever state the branches above left.
                SetState(0);
                UpdateControls(true);
            }
        }
    } else {
        ErrorBox(LangText(134));
    }
    // Each path that got past the first test ends here; an early return in between would leave the
    // command busy.
    busy_ = false;
    TakeCommandBusy(false, this);
}

bool TFormBuildMirel::ShowResult()
{
    TFormCopyDisc2 result(this);
    result.SetCaption(LangText(729));
    result.ShowResult(vdpaths::WinForm(DiscFolderHost()));
    return ShowModalStacked(&result) == TFormCopyDisc2::mrMore;
}

// Used for both the size shown by InspectSource and the build itself, so the two agree.
std::uint8_t TFormBuildMirel::BuildMode() const { return hasWave_ ? 1 : 2; }

// The names in files_ are relative to the source: C:\Music and a.wav give C:\Music\a.wav.
void TFormBuildMirel::AddSourceItems(DITEMS& items) const
{
    std::string source = EditSrcPath->Text();
    while (source.size() > 3 && source.back() == '\\')
        source.pop_back();
    for (const std::string& file : files_)
        items.AddPath((source + "\\" + file).c_str());
}

bool TFormBuildMirel::BuildDisc()
{
    const std::string folder = DiscFolderHost();
    const std::string shown = vdpaths::WinForm(folder);
    if (!MayWriteOutsideDiscs(folder))
        return false;
    platform::hostfs::CreateFolder(folder);
    // Tests the outcome and not the call, so a folder that was already there will do.
    if (!IsFolder(folder)) {
        ErrorBox(LangTextF(902, shown.c_str()));
        return false;
    }
    // A folder that already holds either header file is refused before the thread can write to it.
    for (const char* header : {DISCINFO_QMS, DISCINFO_QMR}) {
        const std::string existing = FindDiscFile(folder, header);
        if (!existing.empty()) {
            ErrorBox(LangTextF(906, vdpaths::WinForm(existing).c_str()));
            return false;
        }
    }
    // Refreshes files_ and hasWave_ just before they are handed to the thread.
    if (!ValidateSource()) {
        ShowSourceError();
        return false;
    }
    // Lives on the stack, so no path may leave after Resume without WaitFor. All its inputs are
    // set before it starts running.
    TThreadBuildMirel thread;
    thread.Folder = folder;
    thread.DiscName = thread.VolumeName = EditDiscName->Text();
    thread.Icon = icon_;
    thread.Mode = BuildMode();
    AddSourceItems(thread.Items);
    thread.Resume();
    // Each round waits up to 300 ms for the end, then shows a message the thread left and pumps,
    // so the boxes come from this thread and the dialog stays responsive.
    while (thread.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        const std::string message = thread.TakeMessage();
        if (!message.empty())
            ErrorBox(message.c_str());
        WaitPumping(100);
    }
    thread.WaitFor();
    if (thread.Status == BUILD_DONE) {
        // Only a finished disc uses up a number; a failed build offers the same one again. In
        // CustomMode the counter stays put, as names come from the source folder first.
        if (!CustomMode)
            nextMmdNumber_ = NextAfter(nextMmdNumber_);
        SetState(StateBuilt);
        return true;
    }
    // Only a folder the build left empty goes; one that held files stays.
    platform::hostfs::RemoveFolder(folder);
    ErrorBox(LangText(919));
    return false;
}
