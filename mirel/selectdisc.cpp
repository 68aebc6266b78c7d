/*
 * Lets the user pick, create or delete a disc for one virtual drive and mounts the result there.
 * Execute stores the drive first, because the mount and the timer both work on it; it then mounts
 * a pending disc, gives up with a message, or fills the list and shows the form. The button
 * handlers hide the form while they work, and showing it again restarts the timer through
 * FormShow. Rows carry raw pointers to the rack's discs, so the list is rebuilt after the rack
 * changes. Every way out ends in Finish.
 */
#include "mirel/selectdisc.h"

#include "forms/formstack2.h"
#include "forms/itemicon.h"
#include "forms/resources.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/signal.h"
#include "mirel/mainform.h"
#include "mirel/makeblank.h"
#include "mirel/mountdisc.h"
#include "mirel/pictures.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/vcl/paths.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

TFormSelectDisc* FormSelectDisc = nullptr;

namespace {

// From this many discs in the rack on, Execute leaves the blank button disabled.
constexpr int kRackLimit = 256;
// Counted in timer ticks of one second; the test is "greater than", so custom mode closes an
// untouched chooser on the eleventh tick.
constexpr int kCustomCloseTicks = 10;
constexpr int kLoadWaitSeconds = 15;

} // namespace

TFormSelectDisc::TFormSelectDisc(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormSelectDisc");
    FormSelectDisc = this;
    SetPosition(vcl::poScreenCenter);
    if (FormMain) setFont(FormMain->font());
    LabelPrompt = new vcl::TLabel(this, "LabelPrompt");
    LabelPrompt->SetWordWrap(true);
    ListViewDiscs = new vcl::TListView(this, "ListViewDiscs");
    ListViewDiscs->SetViewStyle(vcl::vsReport);
    ListViewDiscs->SetShowColumnHeaders(false);
    ListViewDiscs->SetReadOnly(true);
    ListViewDiscs->SetRowSelect(true);
    ListViewDiscs->Columns().Add();
    ImageList = new vcl::TImageList(this, 16, 16);
    ListViewDiscs->SetSmallImages(ImageList);
    ButtonBlank = new vcl::TButton(this, "ButtonBlank");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonDelete = new vcl::TButton(this, "ButtonDelete");
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(1000);
    // Stays off until FormShow, so a chooser that Execute gives up on never ticks.
    Timer->SetEnabled(false);

    auto* frame = new QVBoxLayout(ClientArea());
    frame->addWidget(LabelPrompt);
    frame->addWidget(ListViewDiscs, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBlank);
    buttons->addWidget(ButtonDelete);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    frame->addLayout(buttons);
    resize(420, 300);

    SetCaption(LangText(1035));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    ButtonBlank->SetCaption(LangText(889));
    ButtonDelete->SetCaption(LangText(61));
    ButtonDelete->SetVisible(CustomMode);
    ButtonDelete->SetEnabled(false);
    // Only in custom mode may the discs be reordered by dragging.
    if (CustomMode) {
        ListViewDiscs->SetDragMode(vcl::dmAutomatic);
        ListViewDiscs->OnDragDrop = [this](vcl::TObject*, vcl::TObject* source, int, int) {
            vcl::TListItem* dragged = ListViewDiscs->Selected();
            vcl::TListItem* target = ListViewDiscs->DropTarget();
            // Ignores a drag from another control, a drop beside the rows and a row dropped on
            // itself.
            if (source != ListViewDiscs || !dragged || !target || dragged == target) return;
            // The order is changed in the rack itself, and the rows are then read back from it;
            // both row pointers are stale after FillList.
            FormMain->Discs().Move(static_cast<RVQuarn*>(dragged->Data()), static_cast<RVQuarn*>(target->Data()));
            FillList();
        };
    }
    setAcceptDrops(true);

    ListViewDiscs->OnSelectItem = [this](vcl::TObject*, vcl::TListItem*, bool) {
        const bool chosen = ListViewDiscs->Selected() != nullptr;
        ButtonOk->SetEnabled(chosen);
        ButtonDelete->SetEnabled(chosen);
    };
    ListViewDiscs->OnDblClick = vcl::Bind(this, &TFormSelectDisc::ButtonOkClick);
    ButtonOk->OnClick = vcl::Bind(this, &TFormSelectDisc::ButtonOkClick);
    ButtonCancel->OnClick = [this](vcl::TObject*) { Close(); };
    ButtonBlank->OnClick = vcl::Bind(this, &TFormSelectDisc::ButtonBlankClick);
    ButtonDelete->OnClick = vcl::Bind(this, &TFormSelectDisc::ButtonDeleteClick);
    Timer->OnTimer = vcl::Bind(this, &TFormSelectDisc::TimerTimer);
    OnShow = vcl::Bind(this, &TFormSelectDisc::FormShow);
    OnHide = vcl::Bind(this, &TFormSelectDisc::FormHide);
    OnClose = [this](vcl::TObject*, vcl::TCloseAction& action) {
        action = vcl::caFree;
        Finish();
    };
    DoCreate();
}

TFormSelectDisc::~TFormSelectDisc()
{
    DoDestroy();
    setAcceptDrops(false);
    // Does nothing after a normal close; it covers a chooser that is deleted without having been
    // closed.
    Finish();
}

// A closed chooser is gone for the main form at once, though Qt frees it later: an
// offer or a chooser that comes meanwhile is not taken for its own.
void TFormSelectDisc::Finish()
{
    if (finished_) return;
    finished_ = true;
    // A newer chooser may have put itself here in its constructor, and its pointer has to stay.
    if (FormSelectDisc == this) FormSelectDisc = nullptr;
    // The offer of a name and size for a new disc ends with the chooser.
    if (FormMain) FormMain->ForgetDiscOffer();
}

// For the ways out of Execute that come before the form is shown; the caller returns right after
// it.
void TFormSelectDisc::Leave()
{
    Finish();
    Release();
}

void TFormSelectDisc::Execute(RVQuarnd* drive)
{
    drive_ = drive;
    // A missing drive and a busy one get the same message; the null test has to come first.
    if (!drive || drive->IsBusy()) {
        ErrorBox(LangText(1139));
        Leave();
        return;
    }
    // If the pending disc can't be mounted, or isn't loaded in time, the user gets the list
    // instead.
    if (drive->PendingDisc && MountChosen(drive->PendingDisc)) {
        Leave();
        return;
    }
    const int letter = drive->Drive()->Letter();
    if (CustomMode) {
        char caption[300];
        std::snprintf(caption, sizeof caption, "%s [%c:]", LangText(1035), letter);
        SetCaption(caption);
    }
    // Must be set before FillList, since IsOffered reads it.
    recordable_ = drive->Drive()->IsRecorder();
    LabelPrompt->SetCaption(LangText(CustomMode && !recordable_ ? 1037 : 1036));
    FillList();
    ButtonOk->SetEnabled(false);
    ButtonBlank->SetEnabled(recordable_ && FormMain->Discs().GetCount() < kRackLimit);
    // An empty list ends the matter only for a drive that can't record; for a recorder the form
    // still opens, as a blank disc can be made there.
    if (!recordable_ && ListViewDiscs->Items().Count() == 0) {
        InfoBox(LangText(977));
        Leave();
        return;
    }
    SetFormStyle(DebugMode ? vcl::fsNormal : vcl::fsStayOnTop);
    Show();
}

// Decides whether a disc gets a row. Null is refused first, so the rack may return it; a disc of
// type 0x10000 is listed for a recorder only.
bool TFormSelectDisc::IsOffered(RVQuarn* disc)
{
    return disc && disc->DeadTime() == 0 && !disc->IsMarkedForRemoval() && FormMain->IsDiscUsable(disc) &&
           (recordable_ || disc->GetCdType() != 0x10000);
}

// Rebuilds all rows from the rack, in rack order. Images are cleared together with the rows
// because each row refers to its image by index. The selection is lost, so callers that want one
// set it afterwards.
void TFormSelectDisc::FillList()
{
    vcl::TListItems& items = ListViewDiscs->Items();
    items.BeginUpdate();
    items.Clear();
    ImageList->Clear();
    vcl::TListColumn* column = ListViewDiscs->Columns()[0];
    column->SetWidth(ListViewDiscs->width() - 64);
    const QFontMetrics metrics(ListViewDiscs->font());
    RVQuarns& rack = FormMain->Discs();
    for (int i = 0; i < rack.Count(); ++i) {
        RVQuarn* disc = rack.Get(i);
        if (!IsOffered(disc)) continue;
        vcl::TListItem* item = items.Add();
        item->SetData(disc);
        const std::string caption = disc->DiscName() + "  (" + disc->Folder() + ")";
        item->SetCaption(caption);
        // The column only grows. In a list 400 wide it starts at 336; a caption of 300 needs 348
        // and widens it, one of 280 needs 328 and changes nothing.
        const int wanted = metrics.horizontalAdvance(QString::fromUtf8(caption.c_str())) + 48;
        if (column->Width() < wanted) column->SetWidth(wanted);
        QIcon icon;
        if (!disc->Icon().IsEmpty())
            if (std::unique_ptr<QIcon> image = IconImage(disc->Icon())) icon = *image;
        // Reached with a null icon both when the disc names none and when its image could not be
        // loaded.
        if (icon.isNull()) icon = LoadResourceIcon(kMirelNoDisc);
        item->SetImageIndex(ImageList->Add(icon));
    }
    items.EndUpdate();
}

// The mount, and on NT the wait until the drive says it holds the disc.
bool TFormSelectDisc::MountChosen(RVQuarn* disc)
{
    if (!FormMain->MountDisc(disc, drive_)) return false;
    // Before NT there is no wait, and a mount that succeeded counts as loaded.
    bool loaded = true;
    if (RVIsNt4OrLater()) {
        // The limit runs from the drive's own mount time, not from the start of this loop: with a
        // mount time of 100 the wait ends once the clock reads 115.
        while (!drive_->WaitLoaded(0) && platform::WallClockSeconds() - drive_->GetMountTime() < kLoadWaitSeconds)
            WaitPumping(500);
        // The loop ends on success as well as on timeout, so the drive is asked once more to tell
        // which it was.
        loaded = drive_->WaitLoaded(0);
    }
    if (CustomMode && !FindOstrelWindow(0)) FormMain->AutoPlayDrive(drive_);
    return loaded;
}

// Stops the timer while a handler works, so that neither the timeout nor a loaded drive closes the
// form under it. The tick count restarts both ways, which gives the user the full time again
// afterwards.
void TFormSelectDisc::SetBusy(bool busy)
{
    Timer->SetTag(0);
    Timer->SetEnabled(!busy);
}

void TFormSelectDisc::ButtonOkClick(vcl::TObject*)
{
    vcl::TListItem* item = ListViewDiscs->Selected();
    // A double click arrives here too, and may do so with no row selected.
    if (!item) {
        ButtonOk->SetEnabled(false);
        return;
    }
    SetBusy(true);
    auto* disc = static_cast<RVQuarn*>(item->Data());
    Hide();
    // The chooser closes after the attempt whatever MountChosen returns; only an unavailable disc
    // brings the form back.
    if (disc->IsAvailable()) {
        MountChosen(disc);
        Close();
        return;
    }
    // The first character of the folder is taken as the drive letter; only custom mode has a
    // separate text for removable drives.
    const bool removable = CustomMode && RVIsRemovableDrive(disc->Folder()[0]);
    ErrorBox(LangTextF(!CustomMode ? 1047 : removable ? 1048 : 1049, disc->DiscName().c_str()));
    Show();
    SetBusy(false);
}

void TFormSelectDisc::ButtonBlankClick(vcl::TObject*)
{
    SetBusy(true);
    // Keeps a second click from getting in while the size dialog is open.
    ButtonBlank->SetEnabled(false);
    // Custom mode first takes a blank disc that already exists and asks for a capacity only if
    // there is none.
    RVQuarn* disc = CustomMode ? FormMain->FindBlankDisc() : nullptr;
    // The dialog is a window of its own (and on top): the form stack disables the
    // chooser below it, which would disable a window the chooser holds as well.
    if (!disc && !FormMakeBlank)
        if (const std::int32_t capacity = RunMakeBlank(nullptr); capacity > 0) disc = FormMain->NewBlankDisc(capacity);
    if (disc) {
        Hide();
        MountChosen(disc);
        Close();
        return;
    }
    // Reached when no disc came about, for instance because the dialog returned no positive
    // capacity.
    ButtonBlank->SetEnabled(true);
    SetBusy(false);
}

void TFormSelectDisc::ButtonDeleteClick(vcl::TObject*)
{
    vcl::TListItem* item = ListViewDiscs->Selected();
    if (!item) return;
    SetBusy(true);
    auto* disc = static_cast<RVQuarn*>(item->Data());
    Hide();
    const unsigned question = platform::MB_OKCANCEL | platform::MB_ICONWARNING;
    if (MsgBox(question, LangTextF(511, disc->DiscName().c_str())) == platform::IDOK) {
        RVQuarnd* holder = FormMain->Drives().FindByDisc(disc);
        // The second question is asked only if a drive holds the disc; refusing either one leaves
        // everything as it was.
        if (!holder || MsgBox(question, LangTextF(519, disc->DiscName().c_str())) == platform::IDOK) {
            if (holder) {
                ShowSplashText(LangText(530));
                // Mounting null empties the drive, which has to happen before the disc it holds is
                // deleted.
                FormMain->MountDisc(nullptr, holder);
            }
            ShowSplashText(LangText(526));
            FormMain->DeleteDisc(disc);
            // The deleted disc's row still points to it, so the list is rebuilt before the form is
            // shown again.
            FillList();
            ShowSplashText(nullptr);
        }
    }
    Show();
    SetBusy(false);
}

void TFormSelectDisc::TimerTimer(vcl::TObject*)
{
    // Custom mode brings the form to the front on each tick, otherwise only the first tick after a
    // reset does.
    if (CustomMode || Timer->Tag() == 0) raise();
    Timer->SetTag(Timer->Tag() + 1);
    // In either mode the chooser also closes once the drive holds a disc, however it got there.
    if ((CustomMode && Timer->Tag() > kCustomCloseTicks) || (drive_ && drive_->WaitLoaded(0))) Close();
}

// Runs on every Show, also after a handler's Hide, so the tick count starts afresh. Its Push is
// matched by the Pop in FormHide.
void TFormSelectDisc::FormShow(vcl::TObject*)
{
    if (FormMain) FormMain->EnterTaskTray(false);
    if (TheFormStack) TheFormStack->Push(this);
    Timer->SetTag(0);
    Timer->SetEnabled(true);
}

void TFormSelectDisc::FormHide(vcl::TObject*)
{
    Timer->SetEnabled(false);
    if (TheFormStack) TheFormStack->Pop(this);
    // While the mount window is open, the main form is not sent back to the tray.
    if (FormMain && !FormMountDisc) FormMain->EnterTaskTray(true);
}

void TFormSelectDisc::WMDropFiles(const std::vector<std::string>& names)
{
    for (std::string name : names) {
        // For a dropped file its folder is added: "D:\rack\a.dat" becomes "D:\rack".
        if (RVPathExists(name.c_str(), 0)) name = name.substr(0, name.rfind('\\'));
        if (FormMain->Discs().Add(name)) {
            FillList();
            vcl::TListItems& items = ListViewDiscs->Items();
            if (items.Count() > 0) ListViewDiscs->SetSelected(items[items.Count() - 1]);
            ButtonOk->SetEnabled(true);
        } else {
            // Hiding stops the timer, so the chooser can't time out behind the message.
            Hide();
            ErrorBox(LangTextF(913, name.c_str()));
            Show();
        }
    }
}

void TFormSelectDisc::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormSelectDisc::dropEvent(QDropEvent* event)
{
    std::vector<std::string> names;
    // Converted to Windows form because WMDropFiles cuts paths at a backslash; URLs that aren't
    // local files are dropped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(vcl::WindowsPath(url.toLocalFile().toStdString()));
    // Accepted before the work starts, since WMDropFiles may stop in a message box.
    event->acceptProposedAction();
    WMDropFiles(names);
}
