/*
 * Collects audio tracks from a disc and the wave files they are to become, then has them made.
 * ReadTracks fills Tracks from the chosen drive, and dropping, double-clicking or copying the
 * whole disc adds copies of those tracks to Files. Each of these lists matches the rows of its
 * list view by index, so every change must be made to both sides. The OK handler checks the paths,
 * settles files that exist, takes hold of the drives and passes Files to TFormMakeWaveExec. A
 * timer looks for an audio disc at the start and later watches the current drive.
 */
#include "ostrel/formmakewave.h"

#include "forms/discplace.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/utility_controls.h"
#include "forms/viewsettings.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/formmakewaveexec.h"
#include "ostrel/formplaywave.h"
#include "ostrel/unitaudio.h"
#include "ostrel/sourcefiles.h"
#include "platform/msgbox.h"
#include "platform/clock.h"
#include "platform/userpath.h"
#include "rvl/rvsys.h"
#include "scsi/aspidevice.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QGridLayout>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The number the file name ends with before its extension; -1 without one.
int TrailingNumber(const std::string& path)
{
    // Both kinds of slash end the folder part, so digits in a folder name are not counted.
    // "C:\Rip2\TRACK07.WAV" gives the stem "TRACK07".
    std::string stem = path.substr(path.find_last_of("\\/") == std::string::npos ? 0 : path.find_last_of("\\/") + 1);
    stem = stem.substr(0, stem.rfind('.'));
    std::size_t digits = stem.size();
    // The cast matters because isdigit is undefined for negative char values, which letters
    // outside ASCII can have.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])))
        --digits;
    // For "TRACK07" the scan stops at index 5 and 7 is returned; for "TRACK" no digit is passed
    // and the result is -1.
    return digits == stem.size() ? -1 : std::atoi(stem.c_str() + digits);
}

// Adds one column per width and takes the captions from text, split at line breaks. "A\nB" with
// three widths gives the captions "A", "B" and an empty one, so a short text still yields the full
// number of columns.
void SplitColumns(TListView* view, const char* text, std::initializer_list<int> widths)
{
    std::string all = text;
    std::size_t from = 0;
    for (int width : widths) {
        const std::size_t to = all.find('\n', from);
        TListColumn* column = view->Columns().Add();
        column->SetCaption(from < all.size() ? all.substr(from, to == std::string::npos ? to : to - from) : "");
        column->SetWidth(width);
        from = to == std::string::npos ? all.size() : to + 1;
    }
}

} // namespace

RVWaveFiles::~RVWaveFiles() { ReleaseDrives(); }

void RVWaveFiles::ReleaseDrives()
{
    // Several files can share a drive, and each attached file stands for one hold of its own.
    // Clearing the flag after the release lets this run again, as the destructor does, without
    // releasing a hold twice.
    for (int i = 0; i < Count(); ++i)
        if (RVWaveFile* file = Item(i); file->Attached && file->Drive) {
            file->Drive->Release();
            file->Attached = false;
        }
}

TFormMakeWave::TFormMakeWave(QWidget* owner) : TForm(owner)
{
    LogLine("FormMakeWave->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormMakeWave");
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());
    auto* source = new QGridLayout;
    ComboBoxDrive = new TComboBox(this, "ComboBoxDrive");
    ComboBoxDrive->SetStyle(csDropDownList);
    ComboBoxDrive->OnChange = Bind(this, &TFormMakeWave::ComboBoxDriveChange);
    LabelLetter = new TLabel(this, "LabelLetter");
    LabelInterface = new TLabel(this, "LabelInterface");
    LabelPort = new TLabel(this, "LabelPort");
    LabelReadSpeed = new TLabel(this, "LabelReadSpeed");
    LabelReadSpeed->SetCaption(LangText(1286));
    ComboBoxReadSpeed = new TComboBox(this, "ComboBoxReadSpeed");
    ComboBoxReadSpeed->SetStyle(csDropDownList);
    source->addWidget(ComboBoxDrive, 0, 0, 1, 3);
    source->addWidget(LabelLetter, 1, 0);
    source->addWidget(LabelInterface, 1, 1);
    source->addWidget(LabelPort, 1, 2);
    source->addWidget(LabelReadSpeed, 2, 0);
    source->addWidget(ComboBoxReadSpeed, 2, 1, 1, 2);
    column->addLayout(source);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    ListViewTrack = new TListView(this, "ListViewTrack");
    ListViewTrack->SetViewStyle(vsReport);
    ListViewTrack->SetRowSelect(true);
    ListViewTrack->SetMultiSelect(true);
    ListViewTrack->SetReadOnly(true);
    // Automatic dragging makes this list a source for drops on the file list, which tells the two
    // sources apart in its drop handler.
    ListViewTrack->SetDragMode(dmAutomatic);
    SplitColumns(ListViewTrack, LangText(1287), {90, 40, 120});
    ListViewTrack->OnDblClick = Bind(this, &TFormMakeWave::ListViewTrackDblClick);
    PanelSrcInfo = new TPanel(this, "PanelSrcInfo", LangText(1288));
    PanelSrcInfo->Hide();
    left->addWidget(ListViewTrack, 1);
    left->addWidget(PanelSrcInfo);
    lists->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    ListViewFile = new TListView(this, "ListViewFile");
    ListViewFile->SetViewStyle(vsReport);
    ListViewFile->SetRowSelect(true);
    ListViewFile->SetMultiSelect(true);
    ListViewFile->SetReadOnly(true);
    ListViewFile->SetDragMode(dmAutomatic);
    SplitColumns(ListViewFile, LangText(1279), {120, 180});
    ListViewFile->OnDragOver = [this](TObject* s, TObject* src, int x, int y, bool& accept) {
        ListViewFileDragOver(s, src, x, y, accept);
    };
    ListViewFile->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) { ListViewFileDragDrop(s, src, x, y); };
    ListViewFile->OnClick = [this](TObject*) { UpdateComponent(); };
    right->addWidget(ListViewFile, 1);
    auto* edits = new QHBoxLayout;
    ButtonRename = new TButton(this, "ButtonRename", LangText(1291));
    ButtonUp = new TButton(this, "ButtonUp", LangText(1293));
    ButtonDown = new TButton(this, "ButtonDown", LangText(1294));
    ButtonDelete = new TButton(this, "ButtonDelete", LangText(1295));
    ButtonDeleteAll = new TButton(this, "ButtonDeleteAll", LangText(1296));
    for (TButton* button : {ButtonRename, ButtonUp, ButtonDown, ButtonDelete, ButtonDeleteAll})
        edits->addWidget(button);
    right->addLayout(edits);
    lists->addLayout(right, 1);
    column->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    ButtonOk = new TButton(this, "ButtonOk", LangTextF(49));
    ButtonOk->OnClick = Bind(this, &TFormMakeWave::ButtonOkClick);
    ButtonClose = new TButton(this, "ButtonClose", LangTextF(47));
    ButtonClose->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    ButtonCancel = new TButton(this, "ButtonCancel", LangTextF(41));
    ButtonCancel->Hide();
    buttons->addStretch(1);
    for (TButton* button : {ButtonOk, ButtonClose, ButtonCancel})
        buttons->addWidget(button);
    column->addLayout(buttons);

    PopupMenu = new TPopupMenu(this, "PopupMenu");
    // The table holds the addresses of the member pointers; the loop below creates the items and
    // stores them there, so the members may be used only after it.
    const std::tuple<TMenuItem**, const char*, int> items[] = {
        {&MenuRename, "MenuRename", 1291},   {&MenuRegistAudio, "MenuRegistAudio", 1292},
        {&MenuUp, "MenuUp", 1293},           {&MenuDown, "MenuDown", 1294},
        {&MenuDelete, "MenuDelete", 1295},   {&MenuDeleteAll, "MenuDeleteAll", 1296},
        {&MenuPlayWave, "MenuPlayWave", 1297}, {&MenuDeleteFile, "MenuDeleteFile", 1298},
        {&MenuAllCopy, "MenuAllCopy", 1299}, {&MenuReadCdTest, "MenuReadCdTest", 1300}};
    for (auto [item, name, text] : items) {
        *item = new TMenuItem(PopupMenu, name, LangText(text));
        PopupMenu->Items()->Add(*item);
    }
    // The button and the menu item share one handler, and UpdateComponent copies the button's
    // enabled state to the item.
    MenuRename->OnClick = ButtonRename->OnClick = Bind(this, &TFormMakeWave::MenuRenameClick);
    MenuUp->OnClick = ButtonUp->OnClick = Bind(this, &TFormMakeWave::MenuUpClick);
    MenuDown->OnClick = ButtonDown->OnClick = Bind(this, &TFormMakeWave::MenuDownClick);
    MenuDelete->OnClick = ButtonDelete->OnClick = Bind(this, &TFormMakeWave::MenuDeleteClick);
    MenuDeleteAll->OnClick = ButtonDeleteAll->OnClick = Bind(this, &TFormMakeWave::MenuDeleteAllClick);
    MenuDeleteFile->OnClick = Bind(this, &TFormMakeWave::MenuDeleteFileClick);
    MenuAllCopy->OnClick = Bind(this, &TFormMakeWave::MenuAllCopyClick);
    MenuReadCdTest->OnClick = Bind(this, &TFormMakeWave::MenuReadCdTestClick);
    MenuRegistAudio->OnClick = Bind(this, &TFormMakeWave::MenuRegistAudioClick);
    MenuPlayWave->OnClick = Bind(this, &TFormMakeWave::MenuPlayWaveClick);
    MenuAllCopy->SetVisible(CustomMode);
    MenuPlayWave->SetVisible(CustomMode);
    MenuDeleteFile->SetVisible(CustomMode || DevelopmentMode);
    MenuReadCdTest->SetVisible(SpecialMode || DevelopmentMode);
    PopupMenu->OnPopup = Bind(this, &TFormMakeWave::PopupMenuPopup);

    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(500);
    // The timer stays off until Execute, so no drive is touched while the form is merely built.
    Timer->SetEnabled(false);
    Timer->OnTimer = Bind(this, &TFormMakeWave::TimerTimer);
    SetCaption(LangText(1260));
    if (CustomMode)
        RestoreFormPlacement(this);
    // The saved layout applies to existing columns, so this comes after both SplitColumns calls.
    RestoreListViewLayout("Audio", "", ListViewTrack, false);
    RestoreListViewLayout("Audio", "", ListViewFile, false);
    // OK stays disabled until Files holds something to make.
    ButtonOk->SetEnabled(false);
    resize(640, 400);
}

TFormMakeWave::~TFormMakeWave()
{
    Timer->SetEnabled(false);
    SaveListViewLayout("Audio", "", ListViewTrack);
    SaveListViewLayout("Audio", "", ListViewFile);
    if (CustomMode)
        SaveFormPlacement(this);
    // The first row, or no row at all, is stored as 1; a later row is stored as the number in its
    // text, so "8x" is saved as 8.
    const int row = ComboBoxReadSpeed->ItemIndex();
    WriteSettingInt("MakeWave", "ReadSpeedTimes", row > 0 ? std::max(1, ChosenSpeed()) : 1);
    LogLine("FormMakeWave->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
}

void TFormMakeWave::Execute()
{
    // This fills the speed list through ShowDriveInfo, and the saved speed on the next line can be
    // selected only among rows that are there.
    RefreshDrives();
    SelectComboByNumber(ComboBoxReadSpeed, ReadSettingInt("MakeWave", "ReadSpeedTimes", 1));
    // A tag of 0 marks the next tick as the first one, which searches the drives for an audio
    // disc.
    Timer->SetTag(0);
    Timer->SetEnabled(true);
    ShowModalStacked(this);
    Timer->SetEnabled(false);
}

void TFormMakeWave::RefreshDrives()
{
    // drives_ and the combo box are cleared and filled together, so a combo row is also an index
    // into drives_, even when drives are skipped.
    drives_.clear();
    ComboBoxDrive->Items().Clear();
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        if (CustomMode && !drive->CanReadAudio())
            continue;
        drives_.push_back(drive);
        ComboBoxDrive->Items().Add(drive->DisplayName);
    }
    // The first listed drive is the fallback; CurrentDrive takes its place if it was not filtered
    // out. With no drives the row is -1 and Drive becomes null.
    int row = drives_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < drives_.size(); ++i)
        if (drives_[i] == CurrentDrive)
            row = int(i);
    ComboBoxDrive->SetItemIndex(row);
    Drive = row >= 0 ? drives_[std::size_t(row)] : nullptr;
    ShowDriveInfo();
}

void TFormMakeWave::ShowDriveInfo()
{
    if (!Drive)
        return;
    LabelLetter->SetCaption(FormatStr("%c:", Drive->Letter() ? Drive->Letter() : '?'));
    char location[512] = {};
    if (AspiIsAtapi(Drive->DeviceId)) {
        LabelInterface->SetCaption("IDE(ATAPI)");
        LabelPort->SetCaption(Drive->GetLocationText(location));
    } else if (AspiIsScsi(Drive->DeviceId)) {
        LabelInterface->SetCaption("SCSI");
        LabelPort->SetCaption(Drive->GetLocationText(location));
    } else {
        LabelInterface->SetCaption("UNKNOWN");
    }
    // The row is remembered before the list is cleared, because clearing loses the selection.
    const int former = ComboBoxReadSpeed->ItemIndex();
    ComboBoxReadSpeed->Items().Clear();
    std::vector<int> speeds;
    Drive->GetReadSpeeds(speeds);
    for (int speed : speeds)
        ComboBoxReadSpeed->Items().Add(FormatStr("%dx", speed / 176));
    const int count = ComboBoxReadSpeed->Items().Count();
    // In CustomMode the former row is kept within the new list: row 5 becomes row 2 when three
    // speeds remain, and -1 becomes row 0. Otherwise the first row is taken, and an empty list
    // selects none.
    ComboBoxReadSpeed->SetItemIndex(count == 0 ? -1 : CustomMode ? std::min(std::max(former, 0), count - 1) : 0);
    ComboBoxReadSpeed->SetEnabled(count > 0);
    LabelReadSpeed->SetEnabled(count > 0);
}

int TFormMakeWave::ChosenSpeed() const
{
    const int row = ComboBoxReadSpeed->ItemIndex();
    // The number is read back from the row's text, so the captions must begin with it. -1 means
    // that no speed is chosen.
    return row < 0 ? -1 : ParseFirstNumber(ComboBoxReadSpeed->Items()[row].c_str(), -1);
}

void TFormMakeWave::ComboBoxDriveChange(TObject*)
{
    const int row = ComboBoxDrive->ItemIndex();
    // lastRead_ is set when a read ends, so a change that arrives within 500 ms after it does not
    // start another one.
    if (row < 0 || row >= int(drives_.size()) || platform::GetTickCount() - lastRead_ <= 500)
        return;
    // The window is disabled during the read, so the user cannot change the lists or the drive
    // while they are being filled.
    setEnabled(false);
    Drive = drives_[std::size_t(row)];
    ShowDriveInfo();
    ReadTracks(true);
    lastRead_ = platform::GetTickCount();
    setEnabled(true);
}

void TFormMakeWave::ListViewTrackDblClick(TObject*)
{
    // A double click on a track takes it, as a drop on the file list does.
    if (ListViewTrack->Selected() && Tracks.Count() > 0) {
        TakeSelectedTracks();
        return;
    }
    // Without a selected track a double click reads the disc again, under the same 500 ms pause as
    // a drive change.
    if (platform::GetTickCount() - lastRead_ <= 500)
        return;
    // Cancel takes the place of Close while the disc is read, and the two are changed back
    // afterwards.
    ButtonClose->Hide();
    ButtonCancel->Show();
    ReadTracks(true);
    ButtonCancel->Hide();
    ButtonClose->Show();
    lastRead_ = platform::GetTickCount();
}

bool TFormMakeWave::ReadTracks(bool wait)
{
    // Both sides are emptied before the first early return, so a failed read leaves no rows of the
    // former disc.
    Tracks.Clear(0);
    ListViewTrack->Items().Clear();
    PanelSrcInfo->SetCaption(LangText(1263));
    PanelSrcInfo->Show();
    // With wait set the drive gets time to become ready; the timer passes false, having just found
    // the drive ready.
    if (!Drive || (wait && !Drive->WaitReady(3))) {
        PanelSrcInfo->SetCaption(LangText(152));
        return false;
    }
    RVSetCursor hourglass(crHourGlass);
    const int count = Drive->GetTrackCount();
    for (int n = 1; n <= count; ++n) {
        PanelSrcInfo->SetCaption(LangTextF(1265, n, count));
        // Data tracks are skipped, so a row index is not a track number: on a disc whose track 1
        // is data, row 0 holds track 2. The Track field keeps the real number.
        if (!Drive->IsAudioTrack(n))
            continue;
        const int length = Drive->GetTrackLength(n);
        // A length of -1 ends the reading, but the tracks gathered so far are kept and shown.
        if (length == -1)
            break;
        RVWaveFile* track = Tracks.Add();
        if (!track)
            break;
        track->Drive = Drive;
        track->Track = n;
        track->Start = Drive->GetTrackStart(n);
        track->Blocks = length;
    }
    // A track followed by a readable audio block 75 blocks after its end runs into a
    // gap that belongs to it.
    for (int i = 0; i + 1 < Tracks.Count(); ++i) {
        RVWaveFile* track = Tracks.Item(i);
        // A track starting at 10000 with 15000 blocks is probed at 25075, and if audio is found
        // there it grows to 15150 blocks. The last track in the list is left out by the loop's
        // limit.
        const int after = track->Start + track->Blocks + 75;
        if (Drive->IsReadableAfterTrack(after) && Drive->HasAudioAfterTrack(after))
            track->Blocks += 150;
    }
    // The panel stays visible here with its message, whereas success hides it.
    if (Tracks.Count() == 0) {
        PanelSrcInfo->SetCaption(LangText(1264));
        return false;
    }
    PanelSrcInfo->Hide();
    // Rows are added only now, when the lengths are final, so the times shown include any gap
    // added above.
    for (int i = 0; i < Tracks.Count(); ++i) {
        RVWaveFile* track = Tracks.Item(i);
        TListItem* row = ListViewTrack->Items().Add();
        row->SetImageIndex(0);
        row->SetCaption(LangTextF(1268, track->Track));
        std::snprintf(track->Caption, sizeof track->Caption, "%s", row->Caption().c_str());
        // 75 blocks make a second and 4500 a minute: 15150 blocks show as 3:22, from 15150 / 4500
        // = 3 and 202 % 60 = 22.
        row->SubItems().Add(FormatStr("%2d:%02d", track->Blocks / 4500, track->Blocks / 75 % 60));
        row->SubItems().Add(LangText(1269));
    }
    return true;
}

void TFormMakeWave::TimerTimer(TObject*)
{
    // The timer is off while the handler runs, so a slow drive cannot let ticks overlap; the last
    // line starts it again.
    Timer->SetEnabled(false);
    const int tick = int(Timer->Tag());
    Timer->SetTag(tick + 1);
    if (tick == 0 && Drive && Tracks.Count() == 0) {
        // The search starts at the drive shown and wraps around: from row 2 of three drives it
        // tries 2, 0, 1.
        const int from = std::max(0, ComboBoxDrive->ItemIndex());
        for (std::size_t k = 0; k < drives_.size(); ++k) {
            RVDrive* drive = drives_[(std::size_t(from) + k) % drives_.size()];
            // The mutex is asked for last, so a drive passed over for another reason is not left
            // held. The one found is held just for the read and released below.
            if (!drive->IsReady(0) || !drive->IsAudioTrack(1) || !drive->AttachMutex())
                continue;
            Drive = drive;
            ComboBoxDrive->SetItemIndex(int((std::size_t(from) + k) % drives_.size()));
            ShowDriveInfo();
            ReadTracks(false);
            drive->Release();
            break;
        }
    } else if (tick % 4 == 0 && CurrentDrive) {
        // With a 500 ms interval this check comes about every two seconds. The fourth failure in a
        // row resets the drive state, and since the count is compared with == the reset comes once
        // until the drive has been ready again.
        if (CurrentDrive->IsReady(0)) {
            notReady_ = 0;
        } else if (++notReady_ == 4 && FormMain) {
            FormMain->ResetDriveState();
        }
    }
    Timer->SetEnabled(true);
}

void TFormMakeWave::ListViewFileDragOver(TObject*, TObject* source, int, int, bool& accept)
{
    accept = source == ListViewTrack || source == ListViewFile;
}

void TFormMakeWave::AddFile(const RVWaveFile& track, const char* caption, const std::string& path)
{
    // Without a new entry no row is added either, which keeps Files and the list view in step.
    RVWaveFile* file = Files.AddCopy(track);
    if (!file)
        return;
    // The copy holds no drive of its own. A flag carried over from the track would make
    // ReleaseDrives give up a hold that was not taken.
    file->Attached = false;
    file->Write = true;
    std::snprintf(file->Caption, sizeof file->Caption, "%s", caption);
    std::snprintf(file->Path, sizeof file->Path, "%s", path.c_str());
    // -1 stands for a drive that offers no speeds; otherwise the value is at least 1. It is fixed
    // now, so a later change of the speed box does not affect files already listed.
    file->ReadSpeed = ComboBoxReadSpeed->Enabled() ? std::max(1, ChosenSpeed()) : -1;
    TListItem* row = ListViewFile->Items().Add();
    row->SetCaption(file->Caption);
    // The caption names the drive before the track number: widen the column rather
    // than cut the number off.
    TListColumn* column = ListViewFile->Columns()[0];
    const int needed = ListViewFile->fontMetrics().horizontalAdvance(vcl::ToQ(file->Caption)) + 12;
    column->SetWidth(std::max(column->Width(), needed));
    // The row shows the path in the form meant for the user, while file->Path keeps the one used
    // for file work.
    row->SubItems().Add(platform::WinPathForUser(file->Path));
}

void TFormMakeWave::ListViewFileDragDrop(TObject*, TObject* source, int, int)
{
    TListItem* target = ListViewFile->DropTarget();
    if (source == ListViewFile) {
        TListItem* focused = ListViewFile->ItemFocused();
        if (!focused)
            return;
        // A drop below the last row has no target and counts as a move to the end.
        const int to = target ? target->Index() : ListViewFile->Items().Count() - 1;
        // The move is made in single steps: one selected and focused row dragged from 1 to 4 takes
        // three calls of MoveSelected(1).
        const int step = focused->Index() < to ? 1 : -1;
        while (focused && focused->Index() != to) {
            MoveSelected(step);
            // MoveSelected clears and rebuilds the rows, so the old item pointer must not be used
            // after it.
            focused = ListViewFile->ItemFocused();
        }
        return;
    }
    if (source == ListViewTrack)
        TakeSelectedTracks();
}

void TFormMakeWave::TakeSelectedTracks()
{
    for (int i = 0; i < ListViewTrack->Items().Count(); ++i) {
        TListItem* row = ListViewTrack->Items()[i];
        // The row index is used for Tracks as well, which holds because ReadTracks adds both in
        // the same order.
        if (!row->Selected() || !Tracks.Item(i))
            continue;
        const char letter = char(Drive && Drive->Letter() ? Drive->Letter() : '?');
        TSaveDialog dialog;
        dialog.DefaultExt = "WAV";
        dialog.Filter = LangText(1272);
        const std::string caption = LangTextF(1270, letter, ComboBoxDrive->Text().c_str(), i + 1);
        dialog.Title = LangTextF(1271, caption.c_str());
        RestoreInitialDir("WaveFileDirectory", &dialog);
        dialog.FileName = FormatStr("TRACK%02d", NextNumber);
        // Cancelling ends the whole round: tracks already taken stay in Files, and the remaining
        // rows keep their selection.
        if (!dialog.Execute() || dialog.FileName.empty())
            break;
        SaveInitialDir("WaveFileDirectory", &dialog);
        row->SetSelected(false);
        // A file that is there already is asked about when the files are made, not
        // deleted now.
        AddFile(*Tracks.Item(i), caption.c_str(), dialog.FileName);
        // The next proposal follows the name just chosen: "TRACK07" leads to "TRACK08". A name
        // without a number gives -1 + 1, so "TRACK00" is proposed next.
        NextNumber = TrailingNumber(dialog.FileName) + 1;
    }
    ButtonOk->SetEnabled(Files.Count() > 0);
    UpdateComponent();
}

void TFormMakeWave::MenuAllCopyClick(TObject*)
{
    if (Tracks.Count() == 0)
        return;
    const char letter = char(Drive && Drive->Letter() ? Drive->Letter() : '?');
    TSaveDialog dialog;
    dialog.DefaultExt = "WAV";
    dialog.Filter = LangText(1272);
    dialog.Title = LangTextF(1275, LangTextF(1274, letter, ComboBoxDrive->Text().c_str()));
    RestoreInitialDir("WaveFileDirectory", &dialog);
    dialog.FileName = "Track01";
    if (!dialog.Execute() || dialog.FileName.empty())
        return;
    SaveInitialDir("WaveFileDirectory", &dialog);
    // From the chosen name just the folder and the number are used. "Track05.WAV" gives
    // TRACK05.WAV, TRACK06.WAV and so on, and a name without a number starts at TRACK00.WAV.
    NextNumber = std::max(0, TrailingNumber(dialog.FileName));
    // If there is no backslash, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = dialog.FileName.substr(0, dialog.FileName.find_last_of('\\') + 1);
    for (int i = 0; i < Tracks.Count(); ++i) {
        const std::string caption = LangTextF(1276, letter, ComboBoxDrive->Text().c_str(), i + 1);
        AddFile(*Tracks.Item(i), caption.c_str(), folder + FormatStr("TRACK%02d.WAV", NextNumber++));
    }
    ButtonOk->SetEnabled(Files.Count() > 0);
}

void TFormMakeWave::MenuRenameClick(TObject*)
{
    for (int i = 0; i < ListViewFile->Items().Count(); ++i) {
        TListItem* row = ListViewFile->Items()[i];
        RVWaveFile* file = Files.Item(i);
        if (!row->Selected() || !file)
            continue;
        TSaveDialog dialog;
        dialog.DefaultExt = "WAV";
        dialog.Filter = LangText(1272);
        dialog.Title = LangTextF(1273, file->Caption);
        const std::string path = file->Path;
        // The dialog opens in the folder of the entry itself, not in the one remembered for new
        // files.
        dialog.InitialDir = path.substr(0, path.find_last_of('\\'));
        dialog.FileName = path.substr(path.find_last_of('\\') + 1);
        // Cancelling skips this row alone and leaves it selected; the next selected row is still
        // asked about.
        if (!dialog.Execute() || dialog.FileName.empty())
            continue;
        SaveInitialDir("WaveFileDirectory", &dialog);
        // Only the planned path changes here; a file that already exists under the old name is not
        // renamed on disk.
        std::snprintf(file->Path, sizeof file->Path, "%s", dialog.FileName.c_str());
        row->SubItems().Clear();
        row->SubItems().Add(platform::WinPathForUser(file->Path));
        row->SetSelected(false);
    }
}

void TFormMakeWave::MoveSelected(int step)
{
    const int count = ListViewFile->Items().Count();
    std::vector<char> selected(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        selected[std::size_t(i)] = ListViewFile->Items()[i]->Selected();
    const int focused = ListViewFile->ItemFocused() ? ListViewFile->ItemFocused()->Index() : -1;
    int newFocus = focused;
    for (int k = 0; k < count; ++k) {
        // The walk starts at the end the rows move towards, so a block moves together and no row
        // moves twice. With step 1 and rows 1 and 2 of four selected, 2 goes to 3 first and 1 then
        // takes the free place 2.
        const int i = step < 0 ? k : count - 1 - k;
        const int j = i + step;
        // A selected neighbour blocks the move, so a block that has reached the edge stays in
        // order instead of swapping its own rows.
        if (!selected[std::size_t(i)] || j < 0 || j >= count || selected[std::size_t(j)])
            continue;
        Files.Swap(i, j);
        std::swap(selected[std::size_t(i)], selected[std::size_t(j)]);
        // The focus goes along with a moved row, which the drop handler relies on to see when its
        // target is reached.
        if (i == focused)
            newFocus = j;
    }
    // The rows are built anew from Files, so captions and paths cannot drift from its new order;
    // selection and focus are put back by hand.
    ListViewFile->Items().Clear();
    for (int i = 0; i < Files.Count(); ++i) {
        TListItem* row = ListViewFile->Items().Add();
        row->SetCaption(Files.Item(i)->Caption);
        row->SubItems().Add(platform::WinPathForUser(Files.Item(i)->Path));
        row->SetSelected(selected[std::size_t(i)]);
    }
    if (TListItem* row = ListViewFile->Items().Item(newFocus))
        ListViewFile->SetItemFocused(row);
    UpdateComponent();
}

void TFormMakeWave::MenuUpClick(TObject*) { MoveSelected(-1); }

void TFormMakeWave::MenuDownClick(TObject*) { MoveSelected(1); }

void TFormMakeWave::MenuDeleteClick(TObject*)
{
    // Going backwards keeps the indexes of the rows still to be visited valid, as a deletion
    // shifts just those after it.
    for (int i = ListViewFile->Items().Count() - 1; i >= 0; --i)
        if (ListViewFile->Items()[i]->Selected()) {
            ListViewFile->Items().Delete(i);
            Files.Delete(i);
        }
    ButtonOk->SetEnabled(Files.Count() > 0);
    UpdateComponent();
}

void TFormMakeWave::MenuDeleteAllClick(TObject*)
{
    ListViewFile->Items().Clear();
    Files.Clear(0);
    // Numbering starts over, so the next proposed name is "TRACK01".
    NextNumber = 1;
    ButtonOk->SetEnabled(false);
    UpdateComponent();
}

// No focused row is taken to mean the whole list, so the commands that call this act on
// everything; with a focus the selection stays as it is.
void TFormMakeWave::SelectAllWhenNoneFocused()
{
    if (ListViewFile->ItemFocused())
        return;
    for (int i = 0; i < ListViewFile->Items().Count(); ++i)
        ListViewFile->Items()[i]->SetSelected(true);
}

void TFormMakeWave::MenuDeleteFileClick(TObject*)
{
    if (MsgBox(platform::MB_OKCANCEL, LangText(1277)) != platform::IDOK)
        return;
    SelectAllWhenNoneFocused();
    // This deletes the files on disk but keeps their entries in Files and in the list, so they can
    // be made again.
    for (int i = 0; i < ListViewFile->Items().Count(); ++i)
        if (ListViewFile->Items()[i]->Selected() && Files.Item(i))
            DeleteSourceFile(Files.Item(i)->Path);
}

void TFormMakeWave::PopupMenuPopup(TObject*)
{
    UpdateComponent();
    // A focused row offers its file only once it is made.
    const TListItem* focused = ListViewFile->ItemFocused();
    const RVWaveFile* file = focused ? Files.Item(focused->Index()) : nullptr;
    // Without a focus the commands work on the whole list, so they are offered without checking a
    // file.
    const bool made = !focused || (file && PathExistsAny(file->Path));
    MenuPlayWave->SetEnabled(made);
    MenuRegistAudio->SetEnabled(made);
    MenuAllCopy->SetEnabled(ListViewTrack->Items().Count() > 0);
}

void TFormMakeWave::MenuRegistAudioClick(TObject*)
{
    if (!UnitAudio)
        return;
    SelectAllWhenNoneFocused();
    for (int i = 0; i < ListViewFile->Items().Count(); ++i)
        if (ListViewFile->Items()[i]->Selected() && Files.Item(i))
            UnitAudio->AddFileAtEnd(Files.Item(i)->Path);
    // The audio list is brought up to date once, after the last file was added.
    UnitAudio->UpdateTrackList();
}

void TFormMakeWave::MenuPlayWaveClick(TObject*)
{
    if (!CustomMode)
        return;
    if (MenuPlayWave->Visible())
        SelectAllWhenNoneFocused();
    RVStrs files;
    // Entries whose file does not exist yet are left out, and if none remains the player is not
    // opened.
    for (int i = 0; i < ListViewFile->Items().Count(); ++i)
        if (ListViewFile->Items()[i]->Selected() && Files.Item(i) && PathExistsAny(Files.Item(i)->Path))
            files.Add(Files.Item(i)->Path);
    if (files.Count() == 0)
        return;
    // Not a child of this window, which the form stack disables meanwhile.
    TFormPlayWave player(nullptr);
    player.Execute(files);
}

void TFormMakeWave::MenuReadCdTestClick(TObject*)
{
    TFormMakeWaveExec exec;
    // The mode is set before Run, which gets the whole of Files and not just the selected rows.
    exec.TestMode = true;
    exec.Run(Files);
}

void TFormMakeWave::UpdateComponent()
{
    const bool rows = ListViewFile->Items().Count() > 0;
    ButtonDeleteAll->SetEnabled(rows);
    ButtonOk->SetEnabled(rows);
    TListItem* focused = ListViewFile->ItemFocused();
    const int count = ListViewFile->Items().Count();
    // Outside CustomMode, moving is offered for a single row; in CustomMode a selected group may
    // move too.
    const bool one = CustomMode || ListViewFile->SelCount() <= 1;
    ButtonRename->SetEnabled(rows && focused);
    ButtonDelete->SetEnabled(rows && focused);
    // The test of rows must come first: it stops the evaluation before row 0, or row count - 1
    // below, is asked of an empty list.
    ButtonUp->SetEnabled(rows && focused && !ListViewFile->Items()[0]->Selected() && one);
    ButtonDown->SetEnabled(rows && focused && !ListViewFile->Items()[count - 1]->Selected() && one);
    MenuRename->SetEnabled(ButtonRename->Enabled());
    MenuDelete->SetEnabled(ButtonDelete->Enabled());
    MenuUp->SetEnabled(ButtonUp->Enabled());
    MenuDown->SetEnabled(ButtonDown->Enabled());
    MenuDeleteAll->SetEnabled(ButtonDeleteAll->Enabled());
}

void TFormMakeWave::ButtonOkClick(TObject*)
{
    // Each file, named by the user or numbered after the first one, asks the disc
    // rule before any is replaced or made.
    for (int i = 0; i < Files.Count(); ++i)
        if (!MayWriteOutsideDiscs(Files.Item(i)->Path))
            return;
    for (int i = 0; i < Files.Count(); ++i) {
        RVWaveFile* file = Files.Item(i);
        // A size of 0 means there is nothing to ask about replacing.
        if (ImageFileSize(file->Path) == 0)
            continue;
        const int answer = MsgBox(platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION | platform::MB_DEFBUTTON2,
                                  LangTextF(1261, file->Path));
        if (answer == platform::IDCANCEL)
            return;
        // No keeps the existing file and marks the entry as not to be written. No is also the
        // default button, so a plain Enter does not replace anything.
        file->Write = answer == platform::IDYES;
        if (file->Write)
            DeleteSourceFile(file->Path);
    }
    for (int i = 0; i < Files.Count(); ++i) {
        RVWaveFile* file = Files.Item(i);
        // A hold is taken for each file, even when several share a drive, to match the release per
        // file in ReleaseDrives.
        file->Attached = file->Drive && file->Drive->AttachMutex();
        if (!file->Attached) {
            // The files before this one may hold their drives already, so these are given back
            // before the error is shown; this entry is skipped because its flag is false.
            Files.ReleaseDrives();
            ErrorBox(LangText(885));
            return;
        }
    }
    const bool running = Timer->Enabled();
    // The timer would otherwise go on polling drives during the run. Its former state is put back
    // at the end.
    Timer->SetEnabled(false);
    setEnabled(false);
    bool made = false;
    {
        // The inner block ends the life of the run's window before the disc is ejected and the
        // drives are released.
        TFormMakeWaveExec exec;
        made = exec.Run(Files);
    }
    // The disc is ejected after a successful run with as many files as tracks, for instance 12 and
    // 12, if the files share one drive.
    if (made && CustomMode && Files.Count() == Tracks.Count()) {
        bool oneDrive = true;
        for (int i = 1; i < Files.Count(); ++i)
            oneDrive = oneDrive && Files.Item(i)->Drive == Files.Item(0)->Drive;
        // The eject comes before ReleaseDrives, while the drive is still held.
        if (oneDrive && Files.Count() > 0)
            Files.Item(0)->Drive->LoadEject(TRAY_EJECT);
    }
    Files.ReleaseDrives();
    setEnabled(true);
    Timer->SetEnabled(running);
}
