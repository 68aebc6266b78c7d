/*
 * Lets the user pick a session or track of the disc in the current drive and shows the root folder
 * of the picked entry beside the list. Execute scans the disc into entries_, ShowTrackList draws
 * the rows, and ShowContents reads the selected one through ReadRoot; index_ is the row position
 * that ties the three together. One busy flag guards the handlers, so a click, a selection or a
 * timer tick that arrives during a disc read is turned away. The check boxes for "last" and "no
 * session" exclude each other and keep the other's earlier state in their tags. A timer watches
 * the drive and ends the dialog when the disc stays away.
 */
#include "ostrel/formselecttrack.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/listviewlayout.h"
#include "forms/statuswindow.h"
#include "forms/viewsettings.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/isodir.h"
#include "ostrel/formmain.h"
#include "platform/byteorder.h"
#include "platform/sync.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QSplitter>
#include <QStyle>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

// Kept as the base form type, so the chooser can test whether a repair wizard is open without
// knowing that class. The wizard sets and clears it.
vcl::TForm* FormRepair = nullptr;

namespace {

// Stands for "the last session" whatever its number is. It is larger than a real session number,
// so callers can clamp it with the session count.
constexpr int kLast = 0x7FFFFFFF;
// The largest root folder the chooser lists.
constexpr std::uint32_t kMaxRootBytes = 49152;

// 1 while the chooser works with the drive. It belongs to the file and not to the object, so it
// has to be cleared on every way out, or the next chooser would start locked.
std::atomic<std::int32_t> Busyflag{0};

// Compares raw bytes without looking for a terminator; the caller must make sure that both sides
// hold at least n bytes.
bool Begins(const std::uint8_t* bytes, const char* text, std::size_t n) { return std::memcmp(bytes, text, n) == 0; }

// Whole units of the size unit, rounded up.
std::uint64_t Units(std::uint64_t bytes)
{
    // Adding one less than the unit before dividing rounds up. With 1024, 1 byte gives 1, 2049
    // bytes give 3 and 0 stays 0.
    const std::uint64_t unit = CustomMode ? 1000 : 1024;
    return (bytes + unit - 1) / unit;
}

} // namespace

// Builds the window and restores its saved layout; the disc is not read until Execute. The
// recorder is fixed here from CurrentDrive and may be null, which Execute and the timer handler
// check for.
TFormSelectTrack::TFormSelectTrack(QWidget* owner) : TForm(owner), drive_(CurrentDrive)
{
    LogLine("FormSelectTrack->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormSelectTrack");
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());

    PanelTop = new TPanel(this, "PanelTop");
    auto* top = new QHBoxLayout(PanelTop);
    LabelTrackNumber = new TLabel(PanelTop, "LabelTrackNumber");
    LabelTrackNumber->SetCaption(LangText(1391));
    CheckBoxLastTrack = new TCheckBox(PanelTop, "CheckBoxLastTrack", LangText(697));
    CheckBoxLastTrack->SetChecked(true);
    CheckBoxLastTrack->OnClick = Bind(this, &TFormSelectTrack::CheckBoxLastTrackClick);
    CheckBoxNoSelect = new TCheckBox(PanelTop, "CheckBoxNoSelect", LangText(698));
    CheckBoxNoSelect->OnClick = Bind(this, &TFormSelectTrack::CheckBoxNoSelectClick);
    top->addWidget(LabelTrackNumber, 1);
    top->addWidget(CheckBoxLastTrack);
    top->addWidget(CheckBoxNoSelect);
    column->addWidget(PanelTop);

    PanelMid = new QSplitter(Qt::Horizontal, this);
    PanelMid->setObjectName("PanelMid");
    PanelMid->setHandleWidth(3);
    PanelLeft = new TPanel(PanelMid, "PanelLeft");
    auto* left = new QVBoxLayout(PanelLeft);
    Label2 = new TLabel(PanelLeft, "Label2");
    Label2->SetCaption(LangText(1393));
    ImageList = new TImageList(this);
    // The order matters, since rows refer to these pictures by position: 0 for a session or track,
    // 1 for a file, 2 for a folder.
    ImageList->Add(style()->standardIcon(QStyle::SP_DriveCDIcon));
    ImageList->Add(style()->standardIcon(QStyle::SP_FileIcon));
    ImageList->Add(style()->standardIcon(QStyle::SP_DirIcon));
    ListViewTrackList = new TListView(PanelLeft, "ListViewTrackList");
    ListViewTrackList->SetViewStyle(vsReport);
    ListViewTrackList->SetShowColumnHeaders(false);
    ListViewTrackList->SetRowSelect(true);
    ListViewTrackList->SetReadOnly(true);
    ListViewTrackList->SetSmallImages(ImageList);
    ListViewTrackList->Columns().Add()->SetWidth(120);
    // Moving the selection also reports the row that loses it; that half is ignored, so one move
    // loads the contents once.
    ListViewTrackList->OnSelectItem = [this](TObject* sender, TListItem*, bool selected) {
        if (selected)
            ListViewTrackListChange(sender);
    };
    left->addWidget(Label2);
    left->addWidget(ListViewTrackList, 1);
    PanelRight = new TPanel(PanelMid, "PanelRight");
    auto* right = new QVBoxLayout(PanelRight);
    LabelOpenTrack = new TLabel(PanelRight, "LabelOpenTrack");
    LabelOpenTrack->SetCaption(LangTextF(1338, LangText(926), 1));
    ListViewTrackItem = new TListView(PanelRight, "ListViewTrackItem");
    ListViewTrackItem->SetViewStyle(vsReport);
    ListViewTrackItem->SetRowSelect(true);
    ListViewTrackItem->SetReadOnly(true);
    ListViewTrackItem->SetSmallImages(ImageList);
    const std::string columns = LangText(1394);
    // The size and the date as wide as their widest texts are in the list's font.
    char date[80];
    const std::int16_t latest[6] = {2000, 12, 28, 20, 58, 58};
    const int widths[] = {100, ColumnWidthFor(ListViewTrackItem, std::string(FormatThousands(999999)) + LangText(155), 80),
                          ColumnWidthFor(ListViewTrackItem, FormatDateFields(date, latest), 80)};
    // The three captions arrive as one text separated by line breaks. In "A\nB\nC" the searches
    // start at 0, 2 and 4, and the last one finds no break and takes the rest. If the text has
    // fewer parts, from stays at its end and the remaining captions come out empty.
    for (std::size_t from = 0, i = 0; i < 3; ++i) {
        const std::size_t to = columns.find('\n', from);
        ListViewTrackItem->Columns().Add()->SetCaption(columns.substr(from, to == std::string::npos ? to : to - from));
        ListViewTrackItem->Columns()[int(i)]->SetWidth(widths[i]);
        from = to == std::string::npos ? columns.size() : to + 1;
    }
    ListViewTrackItem->OnClick = Bind(this, &TFormSelectTrack::ListViewTrackItemEnter);
    PanelError = new TPanel(PanelRight, "PanelError");
    // Stays hidden until ShowContents fails to read a session, and is hidden again at the start of
    // the next attempt.
    PanelError->Hide();
    right->addWidget(LabelOpenTrack);
    right->addWidget(ListViewTrackItem, 1);
    right->addWidget(PanelError);
    PanelMid->addWidget(PanelLeft);
    PanelMid->addWidget(PanelRight);
    PanelMid->setStretchFactor(1, 1);
    column->addWidget(PanelMid, 1);

    PanelButton = new TPanel(this, "PanelButton");
    auto* buttons = new QHBoxLayout(PanelButton);
    LabelStatus = new TLabel(PanelButton, "LabelStatus");
    PanelFileSystem = new TPanel(PanelButton, "PanelFileSystem", LangText(1390));
    PanelFileSystem->Hide();
    ButtonOk = new TButton(PanelButton, "ButtonOk", LangText(40));
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    ButtonCancel = new TButton(PanelButton, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    buttons->addWidget(LabelStatus, 1);
    buttons->addWidget(PanelFileSystem);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addWidget(PanelButton);

    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(1000);
    Timer->OnTimer = Bind(this, &TFormSelectTrack::TimerTimer);
    SetCaption(LangText(696));
    // Wide enough that the list shows every column whole beside the session list.
    const int leftWidth = 160;
    // Adds the frame on both sides and a scroll bar to the column widths, so that a vertical
    // scroll bar appearing later does not force a horizontal one.
    const int listWidth = widths[0] + widths[1] + widths[2] + ListViewTrackItem->CurrentView()->frameWidth() * 2 +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    resize(std::max(560, leftWidth + listWidth + 40), 360);

    if (CustomMode)
        RestoreFormPlacement(this);
    // "No session" is offered only to the main window's own choice (a new disc).
    CheckBoxNoSelect->SetVisible(TheFormStack && FormMain && TheFormStack->Top() == FormMain);
    // A missing setting reads as 0, and a value of 50 or less would leave the session list almost
    // invisible, so both fall back to the default width.
    const int split = ReadSettingInt("FormSelectTrackSplitLeft", 0);
    if (split > 50)
        PanelMid->setSizes({split, std::max(listWidth, width() - split)});
    else
        PanelMid->setSizes({leftWidth, std::max(listWidth, width() - leftWidth)});
    RestoreListViewLayout(nullptr, "", ListViewTrackItem, false);
    // The restored layout may have been saved with another font or narrower columns. Size and date
    // are widened again to fit their longest texts, while the name column keeps the user's width.
    for (int i = 1; i < 3; ++i)
        if (ListViewTrackItem->Columns()[i]->Width() < widths[i])
            ListViewTrackItem->Columns()[i]->SetWidth(widths[i]);
    if (FormMain)
        FormMain->EnableMainte(false);
    // Started last, when the controls that its handler touches exist.
    Timer->SetEnabled(true);
}

// Saves the layout while the widgets still exist; the base class would destroy them later. The
// window placement is kept only in custom mode, matching the constructor.
TFormSelectTrack::~TFormSelectTrack()
{
    LogLine("FormSelectTrack->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
    if (CustomMode)
        SaveFormPlacement(this);
    SaveListViewLayout(nullptr, "", ListViewTrackItem);
    WriteSettingInt("FormSelectTrackSplitLeft", PanelMid->sizes().value(0));
    // Releases the flag in case the dialog goes away in the middle of some work.
    Busyflag = 0;
    Timer->SetEnabled(false);
    if (FormMain)
        FormMain->EnableMainte(true);
}

// Takes or releases the right to work with the drive. The exchange returns the previous value, so
// the first caller sees 0 and wins, while a second one sees 1 and gets false. A caller that got
// false must not release the flag, because it belongs to the work still going on.
bool TFormSelectTrack::Busy(bool on, TObject* sender)
{
    bool result = true;
    if (on) {
        result = platform::InterlockedExchange(Busyflag, 1) == 0;
        if (!result) {
            // A refused click is answered with a sound. A refused timer tick stays silent, since
            // the user did nothing.
            if (!dynamic_cast<TTimer*>(sender))
                MessageBeep(unsigned(-1));
            return false;
        }
    } else {
        Busyflag = 0;
    }
    // The whole window is disabled while the flag is held, so most input is stopped before it
    // reaches a handler.
    SetEnabled(!on);
    return result;
}

// Turns a row position into the number the caller knows. A missing entry gives 0, which also means
// "no session".
int TFormSelectTrack::EntryNumber(int index) const
{
    const CDTRACK* entry = entries_.Item(index);
    return entry == nullptr ? 0 : sessions_ ? entry->Session : entry->TrackNumber;
}

// Returns -1 when the drive is not ready or the dialog is not confirmed, 0 for a blank disc or "no
// session", kLast for the last session, and otherwise the chosen number. The number passed in is
// the entry to preselect. With sessions false it offers tracks instead and hides the two check
// boxes.
int TFormSelectTrack::Execute(int number, bool sessions)
{
    sessions_ = sessions;
    // Can only hide the box, not bring it back: the constructor has already decided whether "no
    // session" may be offered to this caller.
    CheckBoxNoSelect->SetVisible(sessions && CheckBoxNoSelect->isVisibleTo(this));
    CheckBoxLastTrack->SetVisible(sessions);
    PanelFileSystem->SetVisible(sessions);
    if (FormMain)
        FormMain->EnableMainte(false);
    SetCaption(LangText(sessions ? 1336 : 1335));
    int result = -1;
    if (!drive_ || !drive_->WaitReady(3)) {
        result = -1;
    } else if (drive_->IsBlankDisc()) {
        InfoBox(LangText(175));
        result = 0;
    } else {
        ShowSplashText(LangText(1337));
        // Set directly, without Busy, because the window is not open yet. It keeps the timer and
        // the selection handlers out while the lists are being filled.
        Busyflag = 1;
        lastReadable_ = true;
        // ShowTrackList scans the disc only when this list is empty, so clearing it is what forces
        // a fresh read.
        entries_.Clear();
        index_ = 0;
        if (ShowTrackList()) {
            const int count = entries_.Count();
            // A preselected number above the last entry stands for "last". With sessions 1 to 3 on
            // the disc, kLast ticks the box and 2 does not.
            const bool beyond = count > 0 && EntryNumber(count - 1) < number;
            CheckBoxLastTrack->SetChecked(sessions && beyond);
            // The tag remembers the tick, so that CheckBoxNoSelectClick can put it back after "no
            // session" is switched off again.
            CheckBoxLastTrack->SetTag(CheckBoxLastTrack->Checked());
            CheckBoxLastTrack->SetEnabled(FormRepair == nullptr);
            CheckBoxNoSelect->SetEnabled(!(CheckBoxLastTrack->Enabled() && CheckBoxLastTrack->Checked()));
            if (CheckBoxLastTrack->Checked()) {
                index_ = count - 1;
            } else {
                index_ = 0;
                // Searched from the end, so the latest of several equal numbers wins. When nothing
                // matches, the first row stays selected.
                for (int i = count - 1; i >= 0; --i)
                    if (EntryNumber(i) == number) {
                        index_ = i;
                        break;
                    }
            }
            // Contents come before the enabling calls, because both depend on index_ as set above.
            // The flag is released just before the window opens; otherwise its handlers would
            // refuse the first click.
            ShowContents();
            EnableTrackList(!CheckBoxLastTrack->Checked() && !CheckBoxNoSelect->Checked());
            UpdateOk();
            ShowSplashText(nullptr);
            Busyflag = 0;
            SetEnabled(true);
            if (ShowModalStacked(this) == mrOk) {
                if (CheckBoxNoSelect->Checked())
                    result = 0;
                else if (CheckBoxLastTrack->Checked())
                    result = kLast;
                else
                    result = EntryNumber(index_);
            }
        } else {
            ShowSplashText(nullptr);
            Busyflag = 0;
            // The list could not be read and is still empty, so a requested number of 0 or more
            // gives -1, while a negative one is handed back unchanged.
            result = entries_.Count() > 0 ? 0 : number >= entries_.Count() ? -1 : number;
        }
    }
    if (FormMain)
        FormMain->EnableMainte(true);
    return result;
}

// OK needs a definite answer: either "no session" or a selected row.
void TFormSelectTrack::UpdateOk()
{
    ButtonOk->SetEnabled(CheckBoxNoSelect->Checked() || ListViewTrackList->Selected() != nullptr);
}

// Fills the left list. The disc is scanned on the first call after Execute has cleared entries_;
// later calls redraw the rows from memory. Returns false only when the drive does not become
// ready.
bool TFormSelectTrack::ShowTrackList()
{
    ListViewTrackList->Items().Clear();
    if (!drive_->WaitReady(10))
        return false;
    drive_->SetBlockMode(0x10, -1);
    LogLine("SelectTrack->ShowTrackList(); Begin.\n");
    RVSetCursor hourglass(crHourGlass);
    LabelStatus->SetCaption("Read disc information...");
    if (entries_.Count() == 0) {
        const int total = sessions_ ? drive_->GetLastSession() : drive_->GetLastTrack();
        LogLine("Total %d %s\n", total, sessions_ ? "Sessions" : "Tracks");
        for (int i = 1; i <= total; ++i) {
            LogLine("%s-%d: ", sessions_ ? "Session" : "Track", i);
            const int session = sessions_ ? i : drive_->GetTrackSession(i);
            const int track = sessions_ ? drive_->GetSessionFirstTrack(i) : i;
            // Sessions that cannot be continued are left out: those whose first track is not data,
            // and those without a volume descriptor 16 blocks after their start. In track mode
            // nothing is filtered.
            if (sessions_ && !drive_->IsDataTrack(track)) {
                LogLine("Not data session.\n");
                continue;
            }
            const int start = drive_->GetTrackStart(track);
            if (sessions_ && !drive_->HasVolumeDescriptor(start + 16)) {
                LogLine("Not CD-ROM session.\n");
                continue;
            }
            LogLine("Index=%d\n", entries_.Count());
            CDTRACK* entry = entries_.AddTrack();
            // Keeps the entries found so far when no more can be added, instead of giving up the
            // whole list.
            if (entry == nullptr)
                break;
            entry->Session = session;
            entry->TrackNumber = track;
            entry->Start = start;
        }
    }
    for (int i = 0; i < entries_.Count() && !CheckBoxNoSelect->Checked(); ++i) {
        TListItem* row = ListViewTrackList->Items().Add();
        // Rows are labelled with the entry's number, not its position. If session 1 is audio and 2
        // and 3 are data, row 0 reads "Session 2" and row 1 "Session 3", which is why index_ and
        // the returned number must not be mixed up.
        row->SetCaption(FormatStr(sessions_ ? "Session %d" : "Track %d", EntryNumber(i)));
        row->SetImageIndex(0);
    }
    if (TListItem* row = ListViewTrackList->Items().Item(index_))
        ListViewTrackList->SetSelected(row);
    LabelStatus->SetCaption("");
    LogLine("SelectTrack->ShowTrackList(); End.\n");
    return true;
}

// Shows the root folder of the entry at index_. Having nothing to show, with "no session" ticked
// or no entry, counts as success, so false means a failed read; CheckBoxLastTrackClick relies on
// that difference.
bool TFormSelectTrack::ShowContents()
{
    PanelError->Hide();
    ListViewTrackItem->Items().Clear();
    const CDTRACK* entry = entries_.Item(index_);
    if (CheckBoxNoSelect->Checked() || entry == nullptr)
        return true;
    LabelOpenTrack->SetCaption(LangTextF(1338, LangText(926), entry->Session));
    bool ok = false;
    if (drive_->WaitReady(10)) {
        RVSetCursor hourglass(crHourGlass);
        LogLine("Track=%d  BeginBlock = %d\n", entry->TrackNumber, entry->Start);
        ok = ReadRoot(entry->Session, entry->Start);
    }
    const int texts[] = {511, 512, 513, 514, 515};
    // Maps the file system number to one of five captions: 19 gives position 3 and so text 514,
    // and a number that is not listed falls back to the first.
    const int kind = fileSystem_ == 1 ? 1 : fileSystem_ == 2 ? 2 : fileSystem_ == 19 ? 3 : fileSystem_ == 20 ? 4 : 0;
    PanelFileSystem->SetCaption(LangText(texts[kind]));
    if (!ok) {
        PanelError->SetCaption(LangTextF(1342, entry->Session));
        PanelError->Show();
        AspiOpen();
    }
    return ok;
}

// Reads the volume descriptors of a session, picks the directory tree to show and lists its root
// folder. Rows are added one at a time, after the descriptor, the size and the folder have been
// checked, so a failure leaves the list empty.
bool TFormSelectTrack::ReadRoot(int session, int start)
{
    LabelStatus->SetCaption("Read PVD Block...");
    drive_->SetBlockMode(0x10, -1);
    fileSystem_ = drive_->GetFileSystemType(session);
    std::uint8_t blocks[5 * 2048];
    drive_->SetBlockMode(0x10, 2048);
    // Takes five blocks at once, because the descriptors follow one another from the sixteenth
    // block on. For a session starting at 11702 these are blocks 11718 to 11722.
    if (!drive_->Read(start + 16, 5, 2048, blocks)) {
        LabelStatus->SetCaption("Error: Read PVD Block");
        return false;
    }
    // A primary volume descriptor begins with type 1, the identifier CD001 and version 1. The
    // literal is split because the letter C would otherwise be read as part of the hexadecimal
    // escape.
    if (!Begins(blocks, "\x01" "CD001\x01", 7)) {
        ErrorBox(LangText(1339));
        return false;
    }
    const std::uint8_t* descriptor = blocks;
    // Discs carrying one of these two marks are listed from a supplementary descriptor, which has
    // type 2 in the first byte. The loop does not stop at a match, so the last one among the five
    // blocks is used; without a match the primary one stays.
    if (Begins(blocks + 1383, "QZK322.1 (137)", 14) || Begins(blocks + 1383, "QZK322.0.472", 12))
        for (int b = 1; b < 5; ++b)
            if (Begins(blocks + b * 2048, "\x02" "CD001\x01", 7))
                descriptor = blocks + b * 2048;
    // Another writer's Joliet tree is read by its long names, as the session holds them.
    if (descriptor == blocks)
        if (const std::uint8_t* joliet = FindJolietDescriptor(blocks, 5))
            descriptor = joliet;
    if (DebugMode) {
        LogLine("Track %d PVD dumplist\n", session);
        if (TheLog)
            TheLog->HexDump(descriptor, 2048);
    }
    // The root folder's record begins at offset 156 of the descriptor; its starting block is 2
    // bytes in and its length 10 bytes in. Both are stored in two byte orders, and the
    // little-endian copy comes first.
    const std::uint32_t extent = platform::GetLe32(descriptor + 158);
    const std::uint32_t size = platform::GetLe32(descriptor + 166);
    // The length comes from the disc, so it is checked before the folder is read. 49152 bytes are
    // 24 blocks; a larger root counts as unreadable, with a message of its own only in custom
    // mode.
    if (size > kMaxRootBytes) {
        if (CustomMode)
            ErrorBox(LangText(1340));
        return false;
    }
    LabelStatus->SetCaption("Read root directory...");
    RVDriveDisc disc(drive_);
    // The reader must be told which kind of names the chosen tree holds. A tree from another
    // descriptor is read as 19, whereas the primary tree uses the detected type, except that 19
    // becomes 0 because the long names are not in that tree.
    CDDIRS root(std::uint8_t(descriptor == blocks ? (fileSystem_ == 19 ? 0 : fileSystem_) : 19));
    if (!root.ReadExtent(&disc, extent, size)) {
        LabelStatus->SetCaption("Error: Read root directory");
        return false;
    }
    char name[260];
    char date[80];
    for (int i = 0; i < root.Count(); ++i) {
        const std::uint8_t* record = root.Record(i);
        // The first two records of a folder point to itself and its parent and are not contents.
        if (IsoRecordIsSelfOrParent(record))
            continue;
        DecodeRecordName(record, name, &root);
        TListItem* row = ListViewTrackItem->Items().Add();
        row->SetCaption(name);
        const bool folder = IsoRecordIsFolder(record);
        row->SetImageIndex(folder ? 2 : 1);
        std::uint64_t bytes = IsoRecordSize(record);
        // A folder's own record gives just the length of its listing, so the sizes of the files
        // below it are added up instead. That walks the tree on the disc and can take a while,
        // hence the status text.
        if (folder) {
            LabelStatus->SetCaption(FormatStr("Read %s directory...", name));
            bytes = DirectoryTreeSize(&disc, record);
        }
        row->SubItems().Add(std::string(FormatThousands(int(Units(bytes)))) + LangText(155));
        row->SubItems().Add(FormatDirRecordDate(date, record));
    }
    LabelStatus->SetCaption("");
    LabelTrackNumber->SetCaption(LangTextF(1341, session));
    // Filling the right list may follow a change of index_ from code, so the left selection is
    // brought into line. The row already equals index_, so the selection handler ignores it.
    if (TListItem* row = ListViewTrackList->Items().Item(index_))
        ListViewTrackList->SetSelected(row);
    return true;
}

// Switching the list on when it is empty redraws it from entries_, without another disc scan
// unless that list is empty too.
void TFormSelectTrack::EnableTrackList(bool on) { EnableList(ListViewTrackList, on, &TFormSelectTrack::ShowTrackList); }

void TFormSelectTrack::EnableContents(bool on) { EnableList(ListViewTrackItem, on, &TFormSelectTrack::ShowContents); }

// An empty list is filled when it comes on; "no session" empties it when it goes off.
void TFormSelectTrack::EnableList(TListView* list, bool on, bool (TFormSelectTrack::*fill)())
{
    // The result of filling is not used: the list is enabled even if the read failed, so that the
    // user can choose another row.
    if (on && list->Items().Count() == 0)
        (this->*fill)();
    if (!on && CheckBoxNoSelect->Checked())
        list->Items().Clear();
    list->SetEnabled(on);
}

void TFormSelectTrack::ListViewTrackListChange(TObject* sender)
{
    // Selecting the row the chooser shows already (as its own code does) changes nothing.
    TListItem* row = ListViewTrackList->Selected();
    // Busy is tested last because it takes the flag; the earlier tests must have settled that
    // there is work to do, or the flag would stay set after the return.
    if (row == nullptr || row->Index() == index_ || !Busy(true, sender))
        return;
    index_ = row->Index();
    ShowContents();
    row->SetImageIndex(0);
    EnableTrackList(!CheckBoxLastTrack->Checked());
    // The row is looked up again by position, since enabling the list may have rebuilt it and made
    // the earlier pointer invalid.
    if (TListItem* again = ListViewTrackList->Items().Item(index_))
        ListViewTrackList->SetSelected(again);
    UpdateOk();
    Busy(false, sender);
}

// Ticking the box jumps to the last entry and locks the list; clearing it unlocks the list again.
// If the last entry turns out to be unreadable, the tick is taken back and the box stays disabled.
void TFormSelectTrack::CheckBoxLastTrackClick(TObject* sender)
{
    if (!Busy(true, sender))
        return;
    if (CheckBoxLastTrack->Checked()) {
        // Once reading the last entry has failed, lastReadable_ stays false until the next
        // Execute, so the slow read is not repeated.
        if (lastReadable_) {
            index_ = entries_.Count() - 1;
            if (!ShowContents()) {
                lastReadable_ = false;
                CheckBoxLastTrack->SetEnabled(false);
            }
        }
        if (lastReadable_) {
            if (TListItem* row = ListViewTrackList->Items().Item(index_))
                ListViewTrackList->SetSelected(row);
            ListViewTrackList->SetEnabled(false);
        } else {
            CheckBoxLastTrack->SetChecked(false);
            CheckBoxLastTrack->SetEnabled(false);
            ErrorBox(LangText(899));
            ListViewTrackList->SetEnabled(true);
        }
    }
    // The box is asked again, because the part above may have cleared it. "No session" contradicts
    // "last", so it is switched off and its state kept in the tag for the way back.
    if (CheckBoxLastTrack->Checked()) {
        CheckBoxNoSelect->SetTag(CheckBoxNoSelect->Checked());
        CheckBoxNoSelect->SetChecked(false);
        CheckBoxNoSelect->SetEnabled(false);
    } else {
        if (lastReadable_)
            ListViewTrackList->SetEnabled(true);
        CheckBoxNoSelect->SetChecked(CheckBoxNoSelect->Tag() != 0);
        CheckBoxNoSelect->SetEnabled(true);
    }
    Busy(false, sender);
    // The handler can run before the window is shown, when moving the focus would have no use, and
    // a locked list cannot take it.
    if (isVisible() && ListViewTrackList->Enabled())
        ListViewTrackList->SetFocus();
}

// Ticking "no session" empties and disables both lists; clearing it refills them. It works as the
// counterpart of CheckBoxLastTrackClick, with the tag of the other box holding the state to
// restore.
void TFormSelectTrack::CheckBoxNoSelectClick(TObject* sender)
{
    if (!Busy(true, sender))
        return;
    if (CheckBoxNoSelect->Checked()) {
        // The tick has to be saved before the next line clears it.
        CheckBoxLastTrack->SetTag(CheckBoxLastTrack->Checked());
        CheckBoxLastTrack->SetChecked(false);
        CheckBoxLastTrack->SetEnabled(false);
        EnableTrackList(false);
        EnableContents(false);
    } else {
        // The sessions are filled before the contents, so that the row for index_ exists when
        // ReadRoot selects it. Both fills test the "no session" box and work here because it is
        // already clear.
        EnableTrackList(true);
        EnableContents(true);
        CheckBoxLastTrack->SetChecked(CheckBoxLastTrack->Tag() != 0);
        // Available again only if the last entry has not failed to read and no repair wizard is
        // open, the same limit that Execute applies.
        CheckBoxLastTrack->SetEnabled(lastReadable_ && FormRepair == nullptr);
    }
    UpdateOk();
    LabelTrackNumber->SetEnabled(!CheckBoxNoSelect->Checked());
    Busy(false, sender);
    if (ListViewTrackList->Enabled())
        ListViewTrackList->SetFocus();
}

// The right list is for viewing only, so a click in it hands the focus back to the session list.
void TFormSelectTrack::ListViewTrackItemEnter(TObject*)
{
    if (ListViewTrackList->Enabled())
        ListViewTrackList->SetFocus();
}

// Checks about once a second that the disc is still there. The tag counts failures in a row: the
// first three are tolerated, the fourth ends the dialog, and one good answer sets the count back
// to 0. A tick that arrives during other work is skipped and counts neither way.
void TFormSelectTrack::TimerTimer(TObject* sender)
{
    // Stopped while the drive is asked, so that a slow answer does not let ticks pile up; the last
    // line starts it again.
    Timer->SetEnabled(false);
    if (Busy(true, sender)) {
        if (drive_ && drive_->IsReady(0)) {
            Timer->SetTag(0);
        } else {
            Timer->SetTag(Timer->Tag() + 1);
            if (Timer->Tag() > 3) {
                if (FormMain)
                    FormMain->ResetDriveState();
                // Any result other than mrOk makes Execute return -1, so a disc that was removed
                // looks to the caller like a cancelled choice.
                SetModalResult(mrAbort);
            }
        }
        Busy(false, sender);
    }
    Timer->SetEnabled(true);
}
