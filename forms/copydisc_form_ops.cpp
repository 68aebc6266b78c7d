// The copy dialog's options, start, folder and icon choices and menus.
#include "forms/copydisc_form.h"

#include "forms/copydisc2_form.h"
#include "forms/discplace.h"
#include "common/keeper.h"
#include "common/rvlog2.h"
#include "forms/managerservices.h"
#include "forms/resources.h"
#include "forms/selecticon_form.h"
#include "forms/versiondialog.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "common/utility.h"
#include "platform/fs.h"
#include "recording/copydisc.h"
#include "recording/copydisc_files.h"
#include "rvl/gui/rvwin.h"
#include "scsi/drives.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"
#include "virtual/wavetowma.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// True only for a folder; a plain file of that name gives false.
bool FolderExists(const std::string& path)
{
    const platform::DWORD a = platform::GetFileAttributes(path);
    // The failure value has to be ruled out first: in Win32 it has all bits set, so the directory
    // bit alone would make a missing path look like a folder.
    return a != platform::INVALID_FILE_ATTRIBUTES && (a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// A path with a drive letter or a network path.
bool IsRootedPath(const std::string& path)
{
    // Only the start of the path counts: "D:\discs" and "\\server\share" pass, "discs\new" does
    // not.
    return (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
}

// A combo box keeps in its tag the index it gets back when enabled again.
void Keep(vcl::TComboBox* box)
{
    // An index of -1 means nothing is selected; storing it would lose the choice remembered
    // earlier.
    if (box->ItemIndex() >= 0)
        box->SetTag(box->ItemIndex());
}

void Restore(vcl::TComboBox* box)
{
    box->SetItemIndex(static_cast<int>(box->Tag()));
}

// Has to run after the box was enabled or disabled, since it copies that state to the label and
// the background.
void Follow(vcl::TLabel* label, vcl::TComboBox* box)
{
    label->SetEnabled(box->Enabled());
    box->setBackgroundRole(box->Enabled() ? QPalette::Base : QPalette::Button);
}

} // namespace

// Entries 0 and 1 of ComboBoxAuto are automatic, later ones manual. Manual brings the user's own
// choices back from the tags; automatic stores them there, shows fixed choices and locks the three
// boxes.
void TFormCopyDisc::UpdateModeCombos()
{
    const std::initializer_list<vcl::TComboBox*> modes = {ComboBoxError, ComboBoxMode, ComboBoxTest};
    const bool manual = ComboBoxAuto->ItemIndex() > 1;
    if (manual) {
        for (vcl::TComboBox* box : modes)
            Restore(box);
        ComboBoxError->SetEnabled(true);
        ComboBoxMode->SetEnabled(true);
        // With entry 0 ErrorMode gives 1 whatever the test box says, so the test box is blanked
        // and locked.
        if (ComboBoxError->ItemIndex() != 0) {
            ComboBoxTest->SetEnabled(true);
        } else {
            // Stored before the box is blanked, so that choosing another error entry brings the
            // test choice back.
            ComboBoxTest->SetTag(std::max(ComboBoxTest->ItemIndex(), 0));
            ComboBoxTest->SetEnabled(false);
            ComboBoxTest->SetItemIndex(-1);
        }
    } else {
        // Only an enabled box holds the user's choice. On a second automatic call the boxes are
        // locked and show fixed entries, and saving those would overwrite what the user had
        // picked.
        for (vcl::TComboBox* box : modes)
            if (box->Enabled())
                box->SetTag(std::max(box->ItemIndex(), 0));
        const bool checked = ComboBoxAuto->ItemIndex() != 0;
        // The indexes set here feed ErrorMode. With a raw choice, ComboBoxAuto at 1 gives error 1
        // and test 1, so mode 8; at 0 it gives mode 4. Without raw, mode 8 needs both CustomMode
        // and ComboBoxAuto at 1; otherwise the mode is 1.
        if (ComboBoxRaw->ItemIndex() != 0) {
            ComboBoxError->SetItemIndex(1);
            ComboBoxTest->SetItemIndex(checked ? 1 : 0);
        } else if (CustomMode) {
            ComboBoxError->SetItemIndex(checked ? 1 : 0);
            ComboBoxTest->SetItemIndex(checked ? 1 : -1);
        } else {
            ComboBoxError->SetItemIndex(0);
            ComboBoxTest->SetItemIndex(-1);
        }
        // Blank counts as no in StartCopy, which sets SubchannelWords only for entry 1.
        ComboBoxMode->SetItemIndex(-1);
        for (vcl::TComboBox* box : modes)
            box->SetEnabled(false);
    }
    if (!CustomMode) {
        for (vcl::TComboBox* box : modes)
            box->SetVisible(manual);
        PanelAutovd->SetVisible(!manual);
    }
}

// Switched on, it fits both compression boxes to the kind of disc; switched off, it remembers
// their choices and blanks them. Without a progress form the kind is 0, which leaves both boxes
// blank and locked.
void TFormCopyDisc::UpdateCompression(bool on)
{
    const CDTRACKS* tracks = progress_ ? &progress_->Copier()->Tracks : nullptr;
    const std::int32_t kind = tracks ? tracks->DiscKind : 0;
    if (on) {
        // Read before the list is filled again below; a blank box falls back on the index in its
        // tag.
        const int audio = ComboBoxCompAudio->ItemIndex() >= 0 ? ComboBoxCompAudio->ItemIndex()
                                                               : static_cast<int>(ComboBoxCompAudio->Tag());
        ComboBoxCompAudio->Items().SetText(LangText(599));
        // The second audio entry stays only for a disc whose kind is exactly audio, and only with
        // a WMA encoder at hand. Deleting it moves the later entries up by one, which is why
        // NeededMBytes and SetAudioChoice look at the number of entries too.
        if (!(kind == DISC_KIND_AUDIO && IsWmaEncoderAvailable()) && ComboBoxCompAudio->Items().Count() > 1)
            ComboBoxCompAudio->Items().Delete(1);
        // The list may now be shorter: index 4 with four entries left becomes 3.
        ComboBoxCompAudio->SetItemIndex(std::min(audio, ComboBoxCompAudio->Items().Count() - 1));
        // No data choice is selected for a disc without data or with a total length above 359999.
        // StartCopy takes the blank box as no data compression.
        if (!(kind & DISC_KIND_DATA) || (tracks && tracks->TotalLength(0) > 359999))
            ComboBoxCompData->SetItemIndex(-1);
        else if (ComboBoxCompData->ItemIndex() < 0)
            Restore(ComboBoxCompData);
        ComboBoxCompData->SetEnabled(kind & DISC_KIND_DATA);
        if (!(kind & DISC_KIND_AUDIO))
            ComboBoxCompAudio->SetItemIndex(-1);
        else if (ComboBoxCompAudio->ItemIndex() < 0)
            Restore(ComboBoxCompAudio);
        ComboBoxCompAudio->SetEnabled(kind & DISC_KIND_AUDIO);
    } else {
        for (vcl::TComboBox* box : {ComboBoxCompData, ComboBoxCompAudio}) {
            Keep(box);
            box->SetItemIndex(-1);
            box->SetEnabled(false);
        }
    }
    Follow(LabelCompData, ComboBoxCompData);
    Follow(LabelCompAudio, ComboBoxCompAudio);
}

// Needs progress_, whose copier holds the track table. With preselected_ set the inputs stay
// locked even when on is true; only closing follows on by itself.
void TFormCopyDisc::EnableControls(bool on)
{
    const bool free = on && !preselected_;
    const CDTRACKS& tracks = progress_->Copier()->Tracks;
    ButtonStart->SetEnabled(free && HaveTable() && FolderExists(EditDiscPath->Text()) && !EditDiscName->Text().empty());
    ButtonBrowse->SetEnabled(free);
    ComboBoxCompData->SetEnabled(free && (tracks.DiscKind & DISC_KIND_DATA));
    ComboBoxCompAudio->SetEnabled(free && (tracks.DiscKind & DISC_KIND_AUDIO));
    EnableClose(on);
    ComboBoxSrcDrive->SetEnabled(free);
    ButtonSelIcon->SetEnabled(free);
    EditDiscName->SetEnabled(free);
    EditDiscPath->SetEnabled(free);
}

// Allowing the close also clears the modal result, so a result meant to end the dialog must be set
// after this call.
void TFormCopyDisc::EnableClose(bool on)
{
    if (on)
        SetModalResult(vcl::mrNone);
    RVEnableCloseCommand(this, on);
}

// The name is taken if the manager's list finds it or if a file or folder of that name lies in the
// target folder. Without a list only the second test counts.
bool TFormCopyDisc::IsTargetTaken() const
{
    RVQuarns* discs = Manager().DiscList ? Manager().DiscList() : nullptr;
    if (discs && discs->FindByPath(EditDiscName->Text(), ""))
        return true;
    const std::string target = EditDiscPath->Text() + "\\" + EditDiscName->Text();
    return platform::GetFileAttributes(target) != platform::INVALID_FILE_ATTRIBUTES;
}

int TFormCopyDisc::ErrorMode() const
{
    if (driveErrorMode_)
        return driveErrorMode_;
    // A blank test box (-1) and its first entry both mean no test. Error entry 2 thus gives 68,
    // and 72 with a later test entry.
    const bool test = ComboBoxTest->ItemIndex() > 0;
    switch (ComboBoxError->ItemIndex()) {
    case 1: return test ? 8 : 4;
    case 2: return test ? 72 : 68;
    default: return 1;
    }
}

// Adds up the tracks, each with the gap after it, at the larger of its own block size and the raw
// one. Data compression is not counted. For example, 300000 blocks of 2048 bytes are 614400000
// bytes and count as 586; read raw at 2352 they count as 673.
double TFormCopyDisc::NeededMBytes() const
{
    const RVDiscCopy* copier = progress_->Copier();
    const int raw = ComboBoxRaw->ItemIndex() > 0 ? 2352 : 0;
    const int items = ComboBoxCompAudio->Items().Count();
    const int index = std::max(ComboBoxCompAudio->ItemIndex(), 0);
    static const int divisors[] = {1, 10, 2, 3, 4};
    // Gives an entry the same divisor whether or not UpdateCompression deleted the second one. In
    // the full list index 2 divides by 2; in the list of four the same entry has index 1, and 1 +
    // 1 is 2 again.
    const int r = items > 4 && index < 5 ? divisors[index] : index + 1;
    double needed = 0;
    for (int i = 0; i < copier->Tracks.Count(); ++i) {
        const CDTRACK& t = *copier->Tracks.Item(i);
        std::uint64_t bytes = static_cast<std::uint64_t>(t.Length + t.GapAfter) * static_cast<std::uint64_t>(std::max(t.BlockSize, raw));
        if (t.BlockMode & BLOCK_AUDIO)
            bytes /= static_cast<std::uint64_t>(r);
        // Rounds each track up to a whole megabyte, so even one byte counts as 1.
        needed += static_cast<double>((bytes + (1u << 20) - 1) >> 20);
    }
    return needed;
}

void TFormCopyDisc::MenuOpeStartClick(vcl::TObject*)
{
    // Taken and given back here, around the call, because StartCopy returns from many places.
    if (!TakeCommandBusy(true, this))
        return;
    StartCopy();
    TakeCommandBusy(false, this);
}

// The checks and questions come first, so that a refusal leaves the controls as they were and no
// folder made. Only then are the controls locked, the folder made and the copy run.
void TFormCopyDisc::StartCopy()
{
    if (IsTargetTaken()) {
        ErrorBox(LangTextF(653, EditDiscName->Text().c_str()));
        return;
    }
    std::string folder = EditDiscPath->Text();
    // "X:\" gives "X:\NAME", with one backslash.
    const bool driveRoot = folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
    const std::string target = folder.substr(0, driveRoot ? 2 : std::string::npos) + "\\" + EditDiscName->Text();
    if (!MayWriteOutsideDiscs(target))
        return;
    const std::uint32_t free = GetFreeMBytes(folder.c_str());
    if (TheLog)
        TheLog->Print("Drive %s is %d M Bytes free.\n", folder.c_str(), static_cast<int>(free));
    const double needed = NeededMBytes();
    RVDiscCopy* copier = progress_->Copier();
    // Looks at the first track, so the table must not be empty. One track, or a first track in
    // mode 1, allows 131072 megabytes; other discs are held to 4090.
    const bool oneTrackOrMode1 = copier->Tracks.Count() == 1 || copier->Tracks.Item(0)->BlockMode == BLOCK_MODE1;
    if (needed > (oneTrackOrMode1 ? 131072 : 4090)) {
        ErrorBox(LangText(134));
        return;
    }
    if (needed > free) {
        ErrorBox(LangTextF(655, needed / 1024));
        return;
    }
    const int reserve = ReadSettingInt("SizeLimitMBytes", 0);
    // The copy fits at this point, so this only asks about the reserve. With 1000 free, 700 needed
    // and a limit of 500, the 300 left are too few and the user decides; a limit of 0 never asks.
    if (free - needed < reserve &&
        MsgBox(vcl::MB_YESNO | vcl::MB_ICONEXCLAMATION, LangTextF(654, reserve / 1024.0)) != vcl::IDYES)
        return;
    if (Manager().AudioPlaying && Manager().AudioPlaying()) {
        if (MsgBox(vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION, LangText(1051)) != vcl::IDOK)
            return;
        if (Manager().StopAudio)
            Manager().StopAudio();
        // Gives the player up to 50 rounds to stop while messages are still handled, then goes on
        // either way.
        for (int i = 0; i < 50 && Manager().AudioPlaying(); ++i)
            WaitPumping(100);
    }
    EnableControls(false);
    // Locking the controls also blocked closing; this allows it again for the time of the copy, so
    // it must come second.
    EnableClose(true);
    if (driveRoot)
        folder.resize(2);
    copyfiles::MakeFolders(folder);
    if (source_ && source_->IsReady(0)) {
        // The timer reads discs put into the drive, so it rests while the copy uses that drive.
        Timer->SetEnabled(false);
        SetStatus(5);
        // The same rule as in NeededMBytes; the two must change together or the space check no
        // longer fits the copy.
        copier->RawBlockSize = ComboBoxRaw->ItemIndex() > 0 ? 2352 : 0;
        copier->ErrorMode = static_cast<std::uint8_t>(ErrorMode());
        copier->DataCompression = ComboBoxCompData->ItemIndex() > 0;
        copier->SubchannelWords = ComboBoxMode->ItemIndex() == 1;
        const int audio = std::max(ComboBoxCompAudio->ItemIndex(), 0);
        progress_->SetAudioChoice(audio, ComboBoxCompAudio->Items().Count());
        const bool copied = progress_->ExecuteCopy(target);
        if (copied) {
            std::string host;
            RVQuarns* discs = Manager().DiscList ? Manager().DiscList() : nullptr;
            if (discs && vdpaths::HostForm(target, host))
                discs->Add(host, "");
        }
        // Comes before the result is set below, because it clears the modal result and would wipe
        // out mrOk.
        EnableControls(true);
        // On mrMore the dialog is emptied and stays open for another disc. Any other finished copy
        // closes it, and a copy that did not finish leaves it open with status 4.
        if (copied && progress_->ModalResult() == TFormCopyDisc2::mrMore) {
            Reset();
            waitingForChange_ = true;
            SetStatus(1);
        } else if (copied) {
            SetModalResult(vcl::mrOk);
        } else {
            SetStatus(4);
        }
        Timer->SetEnabled(true);
    }
}

// Only a rooted path is offered; "discs\new" just gets the plain answer whether it exists. After
// making the folder it looks again and reports an error if the folder is still not there.
bool TFormCopyDisc::OfferFolder()
{
    const std::string path = EditDiscPath->Text();
    if (!IsRootedPath(path) || FolderExists(path))
        return FolderExists(path);
    if (MsgBox(vcl::MB_YESNO | vcl::MB_ICONQUESTION, LangTextF(657, path.c_str())) != vcl::IDYES)
        return false;
    copyfiles::MakeFolders(path);
    if (!FolderExists(path)) {
        ErrorBox(LangTextF(902, path.c_str()));
        return false;
    }
    return true;
}

void TFormCopyDisc::ButtonBrowseClick(vcl::TObject*)
{
    // Offered first so that browsing can start in the typed folder; a refusal does not stop the
    // browsing.
    OfferFolder();
    RVBrowseFolder browse(this);
    browse.Title = LangText(652);
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS;
    browse.Folder = EditDiscPath->Text().c_str();
    if (browse.Execute(this))
        EditDiscPath->SetText(browse.Folder.CStr());
    EnableControls(true);
}

void TFormCopyDisc::EditDiscPathKeyUp(vcl::TObject*, vcl::Word& key, vcl::TShiftState)
{
    if (key == vcl::VK_RETURN)
        OfferFolder();
    // Start depends on the folder being there, so it is judged again after each key.
    EnableControls(true);
}

void TFormCopyDisc::ComboBoxRawChange(vcl::TObject*) { UpdateModeCombos(); }

void TFormCopyDisc::ComboBoxAutoChange(vcl::TObject*) { UpdateModeCombos(); }

void TFormCopyDisc::ComboBoxErrorChange(vcl::TObject*)
{
    // UpdateModeCombos restores the box from its tag, so without this line the new choice would
    // jump back to the old one.
    ComboBoxError->SetTag(ComboBoxError->ItemIndex());
    UpdateModeCombos();
}

// The icon the user picks becomes the picture and the copy's icon.
void TFormCopyDisc::ButtonSelIconClick(vcl::TObject*)
{
    // A window of its own: the form stack disables this dialog, and with it its children.
    TFormSelectIcon chooser(nullptr);
    const std::unique_ptr<QIcon> icon = chooser.Execute();
    if (!icon)
        return;
    Image->SetIcon(*icon);
    progress_->Copier()->Icon = IconFileBytes(*icon);
}

void TFormCopyDisc::MenuOperationClick(vcl::TObject*)
{
    MenuOpeUpdateSrc->SetEnabled(source_ && source_->IsReady(0));
    MenuOpeConfig->SetEnabled(source_ != nullptr);
    const std::string target = EditDiscPath->Text() + "\\" + EditDiscName->Text();
    // Unlike the Start button, the menu item is also greyed when the target exists. StartCopy
    // checks that again in any case.
    MenuOpeStart->SetEnabled(HaveTable() && FolderExists(EditDiscPath->Text()) &&
                             platform::GetFileAttributes(target) == platform::INVALID_FILE_ATTRIBUTES);
}

void TFormCopyDisc::MenuOpeConfigClick(vcl::TObject*)
{
    if (!source_ || !Manager().ConfigOption)
        return;
    // A value other than 0 overrules the dialog's boxes in ErrorMode from now on; 0 leaves the
    // choice to them.
    if (Manager().ConfigOption(source_))
        driveErrorMode_ = ReadSettingInt("ReadDiscErrorMode", 1);
    raise();
}

void TFormCopyDisc::MenuFileShowNaviClick(vcl::TObject*)
{
    const bool shown = !MenuFileShowNavi->Checked();
    MenuFileShowNavi->SetChecked(shown);
    StatusBar->SetVisible(shown);
    // The window grows and shrinks by the status line; the controls stay where they are.
    SetClientSize(baseWidth_, baseHeight_);
}

void TFormCopyDisc::MenuFileExitClick(vcl::TObject*) { Close(); }

void TFormCopyDisc::MenuHelpTopicClick(vcl::TObject*) {}

void TFormCopyDisc::MenuHelpAboutClick(vcl::TObject*)
{
    TFormVersion version(this);
    version.Execute();
    raise();
}
