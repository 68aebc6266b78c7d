/*
 * Copies a virtual disc into a folder the user picks and, for a disc of this computer, removes the
 * source afterwards, which makes it a move. Execute takes the disc and runs the dialog; each
 * change of the target text decides whether OK is enabled. OK first checks that a source due to go
 * can be removed, then has Copy run a worker thread while the window goes on handling messages.
 * Cancel reaches that thread only through the modal result, which Copy looks at in its waiting
 * loop. The source is removed only after the thread has reported a finished copy.
 */
#include "forms/copymirel_form.h"
#include "forms/discplace.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/hostfs.h"
#include "platform/userpath.h"
#include "rvl/gui/rvwin.h"
#include "virtual/Vdcls.h"
#include "virtual/copymirel.h"
#include "virtual/vd_paths.h"

TFormCopyMirel::TFormCopyMirel(QWidget* owner) : TForm(owner)
{
    SetName("FormCopyMirel");
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(1141));
    Label1 = new vcl::TLabel(this, "Label1");
    Label1->SetCaption(LangText(1142));
    Label2 = new vcl::TLabel(this, "Label2");
    Label2->SetCaption(LangText(1143));
    EditDst = new vcl::TEdit(this, "EditDst");
    ButtonBrowse = new vcl::TButton(this, "ButtonBrowse", LangText(59));
    ProgressBar = new vcl::TProgressBar(this, "ProgressBar");
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    CheckBoxDelete = new vcl::TCheckBox(this, "CheckBoxDelete");
    CheckBoxDelete->SetCaption(LangText(1144));
    ButtonOk = new vcl::TButton(this, "ButtonOk", LangText(40));
    ButtonCancel = new vcl::TButton(this, "ButtonCancel", LangText(41));
    SetClientSize(360, 150);
    Label1->SetBounds(12, 10, 336, 16);
    EditDst->SetBounds(12, 28, 256, 21);
    ButtonBrowse->SetBounds(274, 27, 75, 23);
    Label2->SetBounds(12, 58, 336, 16);
    ProgressBar->SetBounds(12, 76, 336, 14);
    CheckBoxDelete->SetBounds(12, 96, 336, 18);
    ButtonOk->SetBounds(192, 120, 75, 23);
    ButtonCancel->SetBounds(273, 120, 75, 23);
    ButtonBrowse->OnClick = [this](vcl::TObject* s) { ButtonBrowseClick(s); };
    ButtonOk->OnClick = [this](vcl::TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](vcl::TObject* s) { ButtonCancelClick(s); };
    EditDst->OnChange = [this](vcl::TObject* s) { EditDstChange(s); };
    // Comes last, when the controls and their handlers are in place.
    DoCreate();
}

TFormCopyMirel::~TFormCopyMirel() { DoDestroy(); }

// Empty when no disc is set or its folder has no host form.
std::string TFormCopyMirel::SourceFolder() const
{
    std::string host;
    return disc_ && vdpaths::HostForm(disc_->Folder(), host) ? host : std::string();
}

// Worked out from the edit box on every call, so the text must not change while a copy runs;
// ButtonOkClick locks the box for that time.
std::string TFormCopyMirel::TargetFolder() const
{
    std::string host;
    std::string typed = EditDst->Text();
    // Stops at three characters so that a drive root keeps its backslash: "D:\discs\" becomes
    // "D:\discs", while "D:\" stays.
    while (typed.size() > 3 && (typed.back() == '\\' || typed.back() == '/'))
        typed.pop_back();
    return !typed.empty() && vdpaths::HostForm(typed, host) ? host : std::string();
}

// Keeps the pointer without taking ownership, so the disc must live until the dialog closes. A
// null disc returns false without showing anything.
bool TFormCopyMirel::Execute(RVQuarn* disc)
{
    if (!disc)
        return false;
    disc_ = disc;
    ButtonOk->SetEnabled(false);
    ButtonCancel->SetEnabled(true);
    // Copying a disc of this computer moves it; another computer's disc stays.
    CheckBoxDelete->SetChecked(disc->IsLocal());
    // The box only shows what will happen: its tick comes from the disc and the user cannot change
    // it.
    CheckBoxDelete->SetEnabled(false);
    EditDst->SetText(vdpaths::WinForm(disc->Folder()));
    ProgressBar->SetPosition(0);
    return ShowModalStacked(this) == vcl::mrOk;
}

void TFormCopyMirel::ButtonBrowseClick(vcl::TObject*)
{
    RVBrowseFolder browse(this);
    browse.Caption = Caption().c_str();
    browse.Title = LangText(1145);
    browse.Folder = EditDst->Text().c_str();
    if (!browse.Execute())
        return;
    EditDst->SetText(browse.Folder.CStr());
    EditDstChange(nullptr);
}

// OK needs an existing folder other than the source itself. Canonical paths are compared, so
// another spelling of the source folder is recognised too.
void TFormCopyMirel::EditDstChange(vcl::TObject*)
{
    const std::string target = TargetFolder();
    std::string here, there;
    platform::hostfs::EntryInfo info;
    const bool folder = !target.empty() && platform::hostfs::GetInfo(target, info) && info.directory;
    const bool same = folder && platform::hostfs::CanonicalPath(target, there) &&
                      platform::hostfs::CanonicalPath(SourceFolder(), here) && here == there;
    ButtonOk->SetEnabled(folder && !same);
}

void TFormCopyMirel::ButtonOkClick(vcl::TObject*)
{
    // A move copies only a source that can go, or the disc would be there twice.
    std::string blocked;
    if (CheckBoxDelete->Checked() && !platform::hostfs::MayRemoveTree(SourceFolder(), blocked)) {
        ErrorBox(LangTextF(1704, platform::WinPathForUser(vdpaths::WinForm(blocked)).c_str()));
        return;
    }
    ButtonBrowse->SetEnabled(false);
    ButtonOk->SetEnabled(false);
    EditDst->SetEnabled(false);
    if (Copy()) {
        // The copy is whole and checked; only now may the source go.
        if (CheckBoxDelete->Checked() && !platform::hostfs::RemoveTree(SourceFolder())) {
            const std::string copy = vdpaths::WinForm(TargetFolder() + "/" + disc_->DiscName());
            ErrorBox(LangTextF(1705, platform::WinPathForUser(copy).c_str(),
                               platform::WinPathForUser(vdpaths::WinForm(SourceFolder())).c_str()));
        }
        SetModalResult(vcl::mrOk);
        return;
    }
    EditDst->SetEnabled(true);
    ButtonBrowse->SetEnabled(true);
    // After a cancel the result is already set and the dialog is about to close, so OK is judged
    // again only after a failure.
    if (ModalResult() == vcl::mrNone)
        EditDstChange(nullptr);
}

// With no copy running this just closes the dialog. During a copy the result is the signal Copy
// waits for; the button is locked so that it is given once.
void TFormCopyMirel::ButtonCancelClick(vcl::TObject*)
{
    ButtonCancel->SetEnabled(false);
    SetModalResult(vcl::mrCancel);
}

bool TFormCopyMirel::Copy()
{
    const std::string name = disc_->DiscName();
    const std::string target = TargetFolder() + "/" + name;
    const std::string shown = vdpaths::WinForm(target);
    platform::hostfs::EntryInfo info;
    // The disc's name becomes one part of the target path, so it must be a plain name. Anything
    // already at the target stops the copy, so nothing there is written over.
    if (!vdpaths::IsPlainName(name) || TargetFolder().empty() || platform::hostfs::GetLinkInfo(target, info)) {
        ErrorBox(LangTextF(96, shown.c_str()));
        return false;
    }
    if (!MayWriteOutsideDiscs(target) || !DiscNotBeingWritten(*disc_))
        return false;
    // The thread object lives in this call, so the method must not return before the thread has
    // ended. Source and Target are set before Resume because the thread works from them.
    TThreadCopyMirel thread;
    thread.Source = SourceFolder();
    thread.Target = target;
    thread.Resume();
    // Pumping messages in each round keeps the window alive and lets the Cancel click come in.
    // After a cancel the loop goes on until the thread has really stopped.
    while (!thread.WaitDone(100)) {
        ProgressBar->SetPosition(thread.Percent());
        if (ModalResult() == vcl::mrCancel)
            thread.Terminate();
        WaitPumping(100);
    }
    thread.WaitFor();
    ProgressBar->SetPosition(thread.Percent());
    // Indexed by the thread's status, so the entries must stay in the order of the status values.
    // The range test below keeps the unused zeros from being shown; a status outside it gives no
    // message.
    const int texts[] = {0, 0, 0, 96, 106, 104, 107, 108};
    const int status = thread.Status;
    if (status >= COPY_CANT_CREATE_TARGET && status <= COPY_WRITE_FAILED)
        ErrorBox(LangTextF(texts[status], vdpaths::WinForm(thread.FailedPath()).c_str()));
    return status == COPY_DONE;
}
