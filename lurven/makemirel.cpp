/*
 * Makes a virtual disc folder from the project, with the dialog showing progress. StartData or
 * StartAudio takes the items, and the OK button then runs MakeData or MakeAudio inside its click
 * handler. MakeData lets a formatter thread write the image and adds the header afterwards;
 * MakeAudio writes the header first and then fills one file per track through CopyWave or
 * ReadTrack. A cancel arrives as mrCancel in ModalResult, which the work loops poll, and failure_
 * carries a reason back to the click handler. A failed make removes the files and the folder it
 * created.
 */
#include "lurven/makemirel.h"

#include "forms/discplace.h"
#include "forms/formstack2.h"
#include "disc/cditem.h"
#include "disc/formatter/Cdfsfmt.h"
#include "forms/resources.h"
#include "forms/selecticon_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "lurven/configmirel.h"
#include "lurven/sourcedrives.h"
#include "platform/fs.h"
#include "platform/userpath.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvfile.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "recording/thrdcd.h"
#include "recording/thwrcd.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

TFormMakeMirel* FormMakeMirel = nullptr;

using namespace vcl;

namespace {

constexpr int kInlineLimit = 360000;          // blocks kept inside the header file
constexpr int kLargeSplitLimit = 0x1000000;   // blocks above which parts are of 1 GiB
constexpr int kTrackGap = 150;
// Bytes copied per turn, 128 KiB; cancel and progress are looked at once per piece.
constexpr platform::DWORD kCopyPiece = 0x20000;

// Only the high byte of Kind tells where the item comes from; the low byte is masked off.
bool FromDisc(const AITEM& item) { return (item.Kind & 0xFF00) == AITEM_FROM_DISC; }

std::string InFolder(const std::string& folder, const char* name)
{
    return RVPath(folder).Append(name).CStr();
}

void MarkHidden(const std::string& path)
{
    // A missing file is passed over. FILE_ATTRIBUTE_NORMAL has to go, because it is valid only
    // when it stands alone.
    const platform::DWORD attributes = platform::GetFileAttributes(path);
    if (attributes != platform::INVALID_FILE_ATTRIBUTES)
        platform::SetFileAttributes(path, (attributes & ~platform::FILE_ATTRIBUTE_NORMAL) |
                                              platform::FILE_ATTRIBUTE_HIDDEN);
}

std::string PartName(const std::string& folder, int n)
{
    // Three digits, so part 7 is DISCDATA.007.
    return InFolder(folder, FormatStr("DISCDATA.%03d", n));
}

bool WriteHeader(const std::string& path, const MirelHeader& header, bool update)
{
    // An update overwrites the start of the existing file and keeps the rest, which matters when
    // the image follows the header in the same file; "wb" would cut it to nothing. A failing close
    // counts as a failed write.
    const std::vector<std::uint8_t> bytes = header.Bytes();
    RVFile file;
    return file.Open(path.c_str(), update ? "r+b" : "wb") && file.Write(bytes.data(), platform::DWORD(bytes.size())) &&
           file.Close();
}

// The first WAV file of the project that holds less sound than its header says; its
// copy would be a track shorter than the disc's table says. Empty when there is none.
std::string ShortWave(AITEMS& items)
{
    // Items past MIREL_MAX_TRACKS are not looked at, as MakeAudio does not copy them either.
    for (int i = 0; i < std::min(items.Count(), MIREL_MAX_TRACKS); ++i)
        if (const AITEM* item = items.Get(i); item && !FromDisc(*item) && TrackSourceShort(item->Path))
            return item->Path;
    return {};
}

std::string DiscFolder()
{
    // Read from the settings form's fields on each call. ButtonOkClick asks again after the make
    // to place the icon, so the fields have to keep their text until then.
    return RVPath(FormConfigMirel->EditPath->Text()).Append(FormConfigMirel->EditName->Text()).CStr();
}

} // namespace

TFormMakeMirel::TFormMakeMirel(QWidget* owner) : TFormProjectStep(owner, "FormMakeMirel", 398)
{
    FormMakeMirel = this;
    SetCaption(vcl::Application ? vcl::Application->Title() : "");
    ButtonOk->OnClick = [this](TObject* s) { ButtonOkClick(s); };
}

TFormMakeMirel::~TFormMakeMirel()
{
    // Cleared only while it still points here, so a later instance would keep its entry.
    if (FormMakeMirel == this)
        FormMakeMirel = nullptr;
}

bool TFormMakeMirel::StartData(DITEMS& items)
{
    TakeData(items, 389);
    Show();
    return true;
}

bool TFormMakeMirel::StartAudio(AITEMS& items)
{
    if (!TakeAudio(items, 390))
        return false;
    Show();
    return true;
}

void TFormMakeMirel::Reset()
{
    ButtonsForStart();
    SetModalResult(mrNone);
    ImageFinish->Hide();
    LabelFinish->Hide();
    LabelTitle->Show();
    LabelItem->Show();
    LabelTitle->SetCaption(LangText(DataItems.Count() > 0 ? 391 : 392));
    LabelItem->SetCaption(LangText(152));
    SetProgress(0);
    ButtonOk->SetEnabled(true);
    // The measure for the progress percentages. Audio items count with their plain Length, without
    // the tail, and MakeAudio adds up the finished tracks the same way.
    TotalBlocks = 0;
    for (int i = 0; i < DataItems.Count(); ++i)
        TotalBlocks += DataItems.Get(i)->Blocks;
    for (int i = 0; i < AudioItems.Count(); ++i)
        TotalBlocks += AudioItems.Get(i)->Length;
}

void TFormMakeMirel::ButtonOkClick(TObject*)
{
    if (!ButtonOk->Enabled())
        return;
    // One button both starts the make and confirms its result; a disabled Cancel button is the
    // sign of the second case.
    if (!ButtonCancel->Enabled()) {
        // The finished disc is confirmed.
        SetModalResult(mrOk);
        Close();
        return;
    }
    // Refused before anything is made: a place the disc rule keeps, a cut WAV file.
    if (!MayWriteOutsideDiscs(DiscFolder()))
        return;
    if (const std::string cut = DataItems.Count() > 0 ? std::string() : ShortWave(AudioItems); !cut.empty()) {
        ErrorBox(LangTextF(1924, platform::WinPathForUser(cut).c_str()));
        return;
    }
    {
        RVSetCursor hourglass(crHourGlass);
        // Disabled before the work starts, because the wait loops let the window handle messages
        // and a second click would otherwise start a make inside this one.
        ButtonOk->SetEnabled(false);
        ButtonCancel->SetFocus();
        // An mrCancel left in ModalResult would end the new make at its first check.
        SetModalResult(mrNone);
        working_ = true;
        failure_.clear();
        const bool dataDisc = DataItems.Count() > 0;
        LabelTitle->SetCaption(LangText(dataDisc ? 394 : 395));
        const bool made = dataDisc ? MakeData() : MakeAudio();
        working_ = false;
        if (made) {
            const std::string icon = InFolder(DiscFolder(), "DISCINFO.ICO");
            const std::vector<std::uint8_t> bytes = IconFileBytes(LoadResourceIcon(dataDisc ? 76 : 75));
            RVFile file;
            // The disc counts as made even if the icon can't be loaded or written.
            if (!bytes.empty() && file.Open(icon.c_str(), "wb") && file.Write(bytes.data(), platform::DWORD(bytes.size())))
                file.Close();
            MarkHidden(icon);
            SetProgress(100);
            ImageFinish->Show();
            LabelFinish->Show();
            LabelTitle->Hide();
            LabelItem->Hide();
        } else {
            // MakeData and MakeAudio return false for a cancel as well as for an error; only
            // ModalResult tells them apart.
            const bool cancelled = ModalResult() == mrCancel;
            const int text = cancelled ? 396 : 397;
            LabelTitle->SetCaption(LangText(text));
            // The detailed reason is shown only for a real failure that left one; a cancel gets
            // its own plain text.
            ErrorBox(cancelled || failure_.empty() ? LangText(text) : LangTextF(2071, failure_.c_str()));
        }
        ButtonsForEnd();
        // After a failure the dialog goes away at once; after a success it stays until OK is
        // clicked again.
        if (!made)
            Close();
    }
}

bool TFormMakeMirel::CreateDiscFolder(std::string& folder)
{
    folder = DiscFolder();
    // The parent folder must be there already and the disc's own name must still be free, so an
    // existing disc is neither written into nor removed by a later cleanup.
    return RVIsDirectory(FormConfigMirel->EditPath->Text().c_str()) && !RVPathExists(folder.c_str(), 0x37) &&
           platform::CreateDirectory(folder);
}

MirelHeader TFormMakeMirel::DataHeader(const std::string& name, int imageBlocks, int projectBlocks)
{
    MirelHeader h;
    h.SetDiscName(name);
    // The same test on the same number as in MakeData; the two have to agree, or the header would
    // describe a layout that was not written.
    const bool inlined = projectBlocks < kInlineLimit;
    h.Status = inlined ? 5 : 0x85;
    h.SessionCount = 1;
    h.TrackCount = 1;
    h.NextWritableAddress = -1;
    // The power of two of the blocks in one part: 2^17 blocks of 2048 bytes are 0x10000000 bytes
    // and 2^19 are 0x40000000, the SplitSize values MakeData gives the formatter.
    if (!inlined)
        h.SplitShift = projectBlocks > kLargeSplitLimit ? 19 : 17;
    h.Capacity = imageBlocks;
    MirelTrack& t = h.Tracks[0];
    t.Mode = inlined ? 0x10 : 0x30;
    t.Session = 1;
    t.Number = 1;
    // In a single file the data begins behind the header, matching LeadBytes in MakeData; separate
    // parts begin at 0.
    t.Offset = inlined ? MIREL_HEADER_SIZE : 0;
    t.BlockSize = BLOCK_SIZE_MODE1;
    t.Storage = 0;
    t.Start = 0;
    t.Count = imageBlocks;
    return h;
}

// The capacity holds the tracks as they are: a project longer than a CD's default
// capacity gets a disc as long as its tracks rather than one they overrun.
MirelHeader TFormMakeMirel::AudioHeader(const std::string& name, AITEMS& items)
{
    MirelHeader h;
    h.SetDiscName(name);
    h.Status = 5;
    h.SessionCount = 1;
    // Items beyond the limit get no track, and MakeAudio stops at the same count.
    h.TrackCount = std::uint8_t(std::min(items.Count(), MIREL_MAX_TRACKS));
    h.NextWritableAddress = -1;
    std::int64_t start = 0;
    for (int i = 0; i < h.TrackCount; ++i) {
        MirelTrack& t = h.Tracks[i];
        t.Mode = TRACK_AUDIO;
        t.Session = 1;
        t.Number = std::uint8_t(i + 1);
        t.Offset = 0;
        t.BlockSize = BLOCK_SIZE_RAW;
        t.Storage = STORAGE_WAVE_FILE;
        t.Start = std::int32_t(start);
        t.Count = TrackBlocks(*items.Get(i));
        // Two tracks of 10000 and 5000 blocks start at 0 and 10150. If the first has a tail, its
        // Count is 10150 and the second starts at 10300.
        start = t.Start + std::int64_t(t.Count) + kTrackGap;
    }
    // An empty list ends at 0 and so gets the default capacity.
    const std::int64_t end = h.TrackCount ? h.Tracks[h.TrackCount - 1].End() : 0;
    h.Capacity = std::int32_t(std::max<std::int64_t>(MIREL_DEFAULT_CAPACITY, end));
    return h;
}

bool TFormMakeMirel::MakeData()
{
    std::string folder;
    // No cleanup here: the path may be a folder that was there before.
    if (!CreateDiscFolder(folder))
        return false;
    const std::string name = FormConfigMirel->EditName->Text();
    std::uint8_t primary[2048], joliet[2048];
    // The files' times are local; the disc says which zone they belong to.
    const std::int8_t zone = SystemBiasQuarters();
    BuildVolumeDescriptor(primary, FS_DOS, name.c_str(), zone);
    BuildVolumeDescriptor(joliet, FS_JOLIET, name.c_str(), zone);
    // The size before formatting decides between one file and parts, here and in DataHeader.
    const int projectBlocks = int(DataItems.TotalBlocks());
    const bool inlined = projectBlocks < kInlineLimit;
    const std::string header = InFolder(folder, "DISCINFO.QMR");
    // For a small project the formatter writes straight into the header file, and the header is
    // put in front once the image is complete.
    const std::string image = inlined ? header : InFolder(folder, "DISCDATA");

    auto formatter = std::make_unique<TThreadCdfsFormatter>();
    formatter->Items = &DataItems;
    formatter->FileSystem = FS_JOLIET;
    // The cast keeps the bit pattern: a zone of -4 is passed as 252.
    formatter->TimeZone = std::uint8_t(zone);
    formatter->StartBlock = 0;
    formatter->OnTheFly = false;
    formatter->PrimaryTemplate = primary;
    formatter->JolietTemplate = joliet;
    formatter->MinimumBlocks = 600;
    if (inlined)
        formatter->LeadBytes = MIREL_HEADER_SIZE;
    else
        formatter->SplitSize = projectBlocks > kLargeSplitLimit ? 0x40000000u : 0x10000000u;
    formatter->ImageFile = image.c_str();
    formatter->Resume();
    // At least 1, since a project under 100 blocks would otherwise cause a division by zero below.
    // With 45000 blocks the step is 450, and 9000 written blocks show as 20 percent.
    const std::int64_t step = std::max<std::int64_t>(1, TotalBlocks / 100);
    while (formatter->DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        const int written = formatter->BlocksWritten;
        // Until the first block is written, the formatter's own Percent is shown.
        SetProgress(written ? int(std::min<std::int64_t>(100, written / step)) : int(formatter->Percent));
        // The formatter thread shares Message with this one, so it is read only while the lock is
        // held.
        if (TThreadCdfsFormatter::LockMessage(true)) {
            if (formatter->Message[0])
                RVSetMinimizedPath(LabelItem, formatter->Message);
            TThreadCdfsFormatter::LockMessage(false);
        }
        // This only requests the end; the loop goes on until the thread signals DoneEvent.
        if (ModalResult() == mrCancel)
            formatter->Terminate();
        // Window messages are handled here, which is how a click on Cancel gets into ModalResult.
        WaitPumping(100);
    }
    // The thread has to be finished before its Status and TotalBlocks are taken as final.
    formatter->WaitFor();
    if (formatter->Status != CDFS_DONE && TThreadCdfsFormatter::LockMessage(true)) {
        // Kept in a member, because the formatter is gone when this method returns and
        // ButtonOkClick shows the text later.
        failure_ = formatter->Message;
        TThreadCdfsFormatter::LockMessage(false);
    }
    if (formatter->Status == CDFS_DONE) {
        // The image's real block count is known only now; projectBlocks goes along to repeat the
        // choice of layout.
        const MirelHeader h = DataHeader(name, formatter->TotalBlocks, projectBlocks);
        if (WriteHeader(header, h, inlined)) {
            // Parts are numbered without gaps from 0, so the first missing name ends the loop.
            for (int n = 0; !inlined && n < 128 && RVPathExists(PartName(folder, n).c_str(), 0); ++n)
                MarkHidden(PartName(folder, n));
            MarkHidden(header);
            return true;
        }
    }
    // Reached after a formatter failure, a cancel or a failed header. The files go first, because
    // a folder must be empty to be removed; part names that were never written are simply tried
    // too.
    platform::DeleteFile(header);
    for (int n = 0; !inlined && n < 128; ++n)
        platform::DeleteFile(PartName(folder, n));
    platform::RemoveDirectory(folder);
    return false;
}

bool TFormMakeMirel::MakeAudio()
{
    std::string folder;
    if (!CreateDiscFolder(folder))
        return false;
    const std::string header = InFolder(folder, "DISCINFO.QMR");
    // The header can come first because it depends on the item list alone, not on the copied
    // sound.
    if (!WriteHeader(header, AudioHeader(FormConfigMirel->EditName->Text(), AudioItems), false)) {
        platform::DeleteFile(header);
        platform::RemoveDirectory(folder);
        return false;
    }
    MarkHidden(header);
    bool ok = true;
    std::int64_t before = 0;
    const int count = std::min(AudioItems.Count(), MIREL_MAX_TRACKS);
    // The first track that fails ends the loop, and the cleanup below then covers the whole range
    // of names.
    for (int i = 0; i < count && ok; ++i) {
        AITEM& item = *AudioItems.Get(i);
        const std::string target = InFolder(folder, FormatStr("TRACK%02d.WAV", i + 1));
        ok = FromDisc(item) ? ReadTrack(item, target, i + 1, before) : CopyWave(item, target, i + 1, before);
        RVFile source;
        // Opened again only to learn whether the source was to blame. If it opens, failure_ stays
        // empty and the user gets the general text.
        if (!ok && !FromDisc(item) && !source.Open(item.Path, "rb"))
            failure_ = LangTextF(107, platform::WinPathForUser(item.Path).c_str());
        before += item.Length;
        MarkHidden(target);
    }
    if (ok)
        return true;
    platform::DeleteFile(header);
    for (int i = 0; i < count; ++i)
        platform::DeleteFile(InFolder(folder, FormatStr("TRACK%02d.WAV", i + 1)));
    platform::RemoveDirectory(folder);
    return false;
}

// Copies the file byte for byte, its WAV header included. False means a cancel as well as an
// error, and the unfinished target is left for MakeAudio to delete.
bool TFormMakeMirel::CopyWave(AITEM& item, const std::string& target, int track, std::int64_t before)
{
    RVFile source, copy;
    if (!source.Open(item.Path, "rb") || !copy.Open(target.c_str(), "wb"))
        return false;
    std::vector<std::uint8_t> piece(kCopyPiece);
    std::int64_t copied = 0;
    for (;;) {
        const platform::DWORD got = source.Read(piece.data(), kCopyPiece);
        if (got == 0)
            break;
        if (!copy.Write(piece.data(), got))
            return false;
        if (ModalResult() == mrCancel)
            return false;
        ShowItem(FormatStr("Track=%d/%d, Sector=%d/%d", track, AudioItems.Count(), int(copied / 2352),
                           int(item.Length)));
        copied += got;
        // 2352 bytes make one sector. With 10000 blocks done before, 11760000 bytes copied and a
        // total of 20000, this is (5000 + 10000) * 100 / 20000 = 75. The cap is needed because
        // header bytes are counted too.
        if (TotalBlocks > 0)
            SetProgress(int(std::min<std::int64_t>(100, (copied / 2352 + before) * 100 / TotalBlocks)));
    }
    // Data may reach the disk only at closing, so a failure there fails the track.
    return copy.Close();
}

bool TFormMakeMirel::ReadTrack(AITEM& item, const std::string& target, int track, std::int64_t before)
{
    // Null when the item's Drive is not a disc in a drive; the track then fails without a read.
    RVDrive* drive = SourceDriveOf(item);
    if (!drive)
        return false;
    drive->SetBlockMode(0x08, -1);
    TThreadReadCd reader;
    reader.Drive = drive;
    reader.Address = item.Start;
    // The tail is read along with the track, so the file matches the Count that AudioHeader gave
    // it.
    reader.Blocks = TrackBlocks(item);
    reader.File = target;
    reader.Resume();
    // The reader is a local object, so the loop is left only once its thread is done, even after a
    // cancel.
    while (!reader.WaitDone(300)) {
        ShowItem(FormatStr("Track=%d/%d, Sector=%d/%d", track, AudioItems.Count(), int(reader.BlocksDone),
                           int(item.Length)));
        if (ModalResult() == mrCancel)
            reader.Terminate();
        if (TotalBlocks > 0)
            SetProgress(int(std::min<std::int64_t>(100, (before + reader.BlocksDone) * 100 / TotalBlocks)));
        WaitPumping(100);
    }
    // Any other end state sends MakeAudio into its cleanup.
    return reader.ThreadStatus == THREAD_DONE;
}
