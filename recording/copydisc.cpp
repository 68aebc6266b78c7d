/*
 * Copies the disc in a drive into a folder. ReadContents fills Tracks and CdText through a worker
 * thread, and Copy then takes one of two routes. The route kept here writes a provisional header
 * with room for its optional blocks, reads each track through RunThread, and afterwards writes the
 * header and its tables again with what only the reading could tell. Data goes into the header
 * file or into numbered parts, audio into one wave file per track. The names of the header, track
 * and read-error files gather in written_ so that a failed copy can delete them.
 */
#include "recording/copydisc.h"

#include "common/modes.h"
#include "common/utility.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "recording/Thrdinfo.h"
#include "recording/copydisc_files.h"
#include "recording/thrdcd.h"
#include "rvl/rvfile.h"
#include "scsi/aspi2.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstdio>

using namespace copyfiles;

RVDiscCopy::RVDiscCopy(RVDrive* drive) : drive_(drive), disc_(std::make_unique<RVDriveDisc>(drive)) {}

// Defined here, where RVFile and RVDriveDisc are complete types; the header only declares them,
// and the unique_ptr members need the full types to delete their objects. The drive itself is a
// plain pointer and is not deleted.
RVDiscCopy::~RVDiscCopy() = default;

// The tracks go first because ReadContents leaves each of them pointing at disc_, which is
// replaced here.
void RVDiscCopy::SetDrive(RVDrive* drive)
{
    Tracks.Clear();
    CdText.Clear();
    drive_ = drive;
    disc_ = std::make_unique<RVDriveDisc>(drive);
}

bool RVDiscCopy::ReadContents()
{
    Tracks.Clear();
    CdText.Clear();
    ErrorText = 0;
    ErrorArgument.clear();
    if (!drive_)
        return Fail(134, {});
    std::uint32_t status;
    {
        // The thread starts in its constructor and works directly on Tracks, so Tracks is not to
        // be touched until this scope has ended. The status has to be copied out before the thread
        // object goes.
        TThreadReadInfo thread(drive_, true, &Tracks);
        bool cancelled = false;
        while (!thread.WaitDone(300)) {
            // Progress is first asked once the track count is known. After a cancel the loop still
            // runs on until the thread reports its end, but asks no more.
            if (!cancelled && Progress && thread.TrackCount > 0 && !Progress(thread.TracksRead, thread.TrackCount)) {
                thread.Terminate();
                cancelled = true;
            }
        }
        status = thread.ThreadStatus;
    }
    // The thread's own view of the drive went with it.
    Tracks.Drive = disc_.get();
    for (int i = 0; i < Tracks.Count(); ++i)
        Tracks.Item(i)->Drive = disc_.get();
    // The thread's status decides, not the cancelled flag: a cancel that comes too late to stop
    // the thread leaves THREAD_DONE, and the table is kept.
    switch (status) {
    case THREAD_DONE: break;
    case THREAD_CANCELLED: return Fail(-1, {});
    case INFO_BLANK: return Fail(921, {});
    case INFO_MODE2_UNREADABLE: return Fail(922, {});
    case INFO_NO_TOC: return Fail(920, {});
    default: return Fail(134, {});
    }
    CdText.ReadFromDrive(disc_.get());
    drive_->SetBlockMode(BLOCK_MODE1, 2048);
    if (Progress)
        Progress(Tracks.Count(), Tracks.Count());
    return Tracks.Count() > 0;
}

std::string RVDiscCopy::In(const std::string& name) const { return folder_ + "\\" + name; }

// Keeps the first failure only, so a general message from an outer step cannot replace the precise
// one from an inner step. It returns false so that callers can write "return Fail(...)". A text of
// -1 stands for a cancel.
bool RVDiscCopy::Fail(int text, const std::string& argument)
{
    if (ErrorText == 0) {
        ErrorText = text;
        ErrorArgument = argument;
    }
    return false;
}

// ReadContents must have run before: Tracks and CdText are used as they stand, while the counters,
// the error state and the lists of an earlier copy are reset here.
bool RVDiscCopy::Copy(const std::string& folder)
{
    folder_ = folder;
    ErrorText = 0;
    ErrorArgument.clear();
    written_.clear();
    readErrors_.clear();
    ErrMap.clear();
    BlocksDone = 0;
    CurrentTrack = 0;
    Converting = false;
    split_ = false;
    part_ = 0;
    inPart_ = 0;
    audioEstimate_ = 0;
    rawTotal_ = 0;
    words_.clear();
    return WmaMode ? CopyAudioToWma() : CopyDisc();
}

// The folder made, holding no disc, and a header file that can be made in it.
std::string SenseErrorText(std::uint32_t senseCode) { return AspiSenseDescription(senseCode); }

// Both header names are looked for before anything is created, so a folder that holds a disc is
// refused untouched. The header file enters written_ only once it is open, so CleanUp can never
// delete one that was there before.
bool RVDiscCopy::StartCopy()
{
    if (Exists(In(DISCINFO_QMS)) || Exists(In(DISCINFO_QMR)))
        return Fail(906, folder_);
    if (!MakeFolders(folder_))
        return Fail(902, folder_);
    header_ = std::make_unique<RVFile>();
    if (!header_->Open(In(DISCINFO_QMR).c_str(), "w+b"))
        return Fail(903, In(DISCINFO_QMR));
    written_ = {In(DISCINFO_QMR)};
    return true;
}

bool RVDiscCopy::CopyDisc()
{
    // This return comes before the tray is locked. Each path after the lock has to reach
    // TRAY_ALLOW_REMOVAL below, which is why failures are carried in ok instead of returned.
    if (!StartCopy())
        return false;
    drive_->LoadEject(TRAY_LOAD_LOCK);
    bool ok = WriteHeader() && CopyTracks();
    if (ok) {
        // The header again, now with the offsets of split tracks and the compression.
        const std::uint64_t stored = static_cast<std::uint64_t>(header_->Tell64()) + audioEstimate_;
        // The stored size as a percentage of the raw size, held to one byte. With 700,000,000 raw
        // bytes and 350,000,000 stored, one percent is 7,000,000 and the result is 50. The max
        // with 1 prevents a division by zero when less than 100 raw bytes were counted.
        if (DataCompression || AudioFactor)
            Header.OldCompressed = static_cast<std::uint8_t>(
                std::min<std::uint64_t>(stored / std::max<std::uint64_t>(rawTotal_ / 100, 1), 255));
        const std::vector<std::uint8_t> bytes = Header.Bytes();
        ok = header_->WriteAt(0, bytes.data(), static_cast<platform::DWORD>(bytes.size()));
        if (ok && Header.AccessTableOffset)
            ok = header_->WriteAt(Header.AccessTableOffset, blockTable_.data(), ACCESS_TABLE_BYTES);
        // The error map has a place only when the error mode kept one.
        if (ok && Header.ErrMapOffset)
            ok = header_->WriteAt(Header.ErrMapOffset, ErrMap.GetData(), ERRMAP_BYTES);
        if (!ok)
            Fail(903, In(DISCINFO_QMR));
    }
    // Closed on success and failure alike, before the file is hidden or deleted below.
    header_->Close();
    header_.reset();
    if (ok && !readErrors_.empty()) {
        RVFile rd;
        // Listed before it is opened, so that a file written only in part is deleted too.
        written_.push_back(In(DISCDATA_RD0));
        ok = rd.Open(In(DISCDATA_RD0).c_str(), "wb") &&
             rd.Write(readErrors_.data(), static_cast<platform::DWORD>(readErrors_.size()));
        rd.Close();
        if (!ok)
            Fail(108, In(DISCDATA_RD0));
        Hide(In(DISCDATA_RD0));
    }
    if (ok) {
        SaveIcon();
        Hide(In(DISCINFO_QMR));
        // Two little-endian 32-bit words for each block address from 0 to the end of the last
        // track. A failure to write this file does not fail the copy.
        if (SubchannelWords && !words_.empty()) {
            RVFile qs;
            std::vector<std::uint8_t> bytes(words_.size() * 4);
            for (std::size_t i = 0; i < words_.size(); ++i)
                platform::PutLe32(bytes.data() + 4 * i, static_cast<std::uint32_t>(words_[i]));
            if (qs.Open(In(DISCDATA_QS0).c_str(), "wb") && qs.Write(bytes.data(), static_cast<platform::DWORD>(bytes.size())))
                Hide(In(DISCDATA_QS0));
        }
    } else {
        CleanUp();
    }
    drive_->LoadEject(TRAY_ALLOW_REMOVAL);
    // In custom mode the copied disc leaves the drive at once, ready for the next.
    if (ok && CustomMode) {
        drive_->LoadEject(TRAY_EJECT);
        FlushDrive(drive_->Letter());
    }
    return ok;
}

// The icon is a nicety: a copy does not fail for it.
void RVDiscCopy::SaveIcon()
{
    if (Icon.empty())
        return;
    RVFile icon;
    if (icon.Open(In(DISCINFO_ICO).c_str(), "wb") && icon.Write(Icon.data(), static_cast<platform::DWORD>(Icon.size()))) {
        icon.Close();
        Hide(In(DISCINFO_ICO));
    }
}

// Fills the header from the track table and writes it with its optional blocks. The order counts:
// LayOutOptionalBlocks has to come before the track offsets, because the first data track begins
// at HeaderSize.
bool RVDiscCopy::WriteHeader()
{
    Header.Clear();
    Header.SetDiscName(LastComponent(folder_));
    Header.TrackCount = static_cast<std::uint8_t>(Tracks.Count());
    Header.SessionCount = static_cast<std::uint8_t>(Tracks.Sessions);
    Header.NextWritableAddress = -1;
    if (Tracks.DiscClosed) {
        Header.Status |= DISC_CLOSED | DISC_FINALISED_SOURCE;
        if (Tracks.Sessions == 1)
            Header.Status |= DISC_AT_ONCE;
    }
    if (Tracks.Sessions == 2 && Tracks.DiscKind == DISC_KIND_CDEXTRA)
        Header.Status |= DISC_AT_ONCE | DISC_SESSION_AT_ONCE;
    const bool table = DataCompression && Tracks.DataTracks > 0;
    Header.LayOutOptionalBlocks(table, !CdText.IsEmpty(), (ErrorMode & 0x40) != 0, Tracks.Mcn[0] != 0);
    const std::int64_t total = Tracks.TotalLength(0);
    if (total > MIREL_LARGE_BLOCKS) {
        Header.Status |= DISC_LARGE;
        // Parts are used only for a large disc with a single track stored in blocks of 2048 bytes;
        // a RawBlockSize of 2352 rules them out.
        split_ = Tracks.Count() == 1 && std::max(Tracks.Item(0)->BlockSize, RawBlockSize) == 2048;
        if (split_)
            Header.SplitShift = static_cast<std::uint8_t>(splitShift_);
    }
    // Offsets count from the start of the header file, or from 0 when the data goes into parts.
    // Audio tracks neither get an offset nor move it on. A data track of 1,000 blocks of 2048
    // bytes puts the next data track 2,048,000 bytes further.
    std::uint32_t offset = split_ ? 0 : static_cast<std::uint32_t>(Header.HeaderSize);
    for (int i = 0; i < Tracks.Count(); ++i) {
        const CDTRACK& track = *Tracks.Item(i);
        MirelTrack& e = Header.Tracks[i];
        e.Index = static_cast<std::uint8_t>(i);
        e.Mode = track.BlockMode;
        e.Session = static_cast<std::uint8_t>(track.Session);
        e.Number = static_cast<std::uint8_t>(track.TrackNumber);
        e.BlockSize = static_cast<std::int16_t>(std::max(track.BlockSize, RawBlockSize));
        e.Start = track.Start;
        e.Count = track.Length;
        if (track.BlockMode & BLOCK_AUDIO) {
            e.Offset = 0;
            e.Storage = STORAGE_WAVE_FILE;
        } else {
            e.Offset = offset;
            offset += static_cast<std::uint32_t>(track.Length) * static_cast<std::uint32_t>(e.BlockSize);
        }
    }
    const std::vector<std::uint8_t> bytes = Header.Bytes();
    if (!header_->Write(bytes.data(), static_cast<platform::DWORD>(bytes.size())))
        return Fail(903, In(DISCINFO_QMR));
    // One zeroed buffer for everything between the fixed header and the track data. Block offsets
    // count from the start of the file, hence the subtraction of MIREL_HEADER_SIZE. The access
    // table and error map stay zero here, holding their places until CopyDisc fills them.
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(Header.HeaderSize) - MIREL_HEADER_SIZE, 0);
    if (Header.CdTextOffset) {
        int size = CDTEXT_BLOCK_BYTES;
        CdText.BuildPacks(blocks.data() + (Header.CdTextOffset - MIREL_HEADER_SIZE), &size);
    }
    if (Header.TitlesOffset) {
        std::uint8_t* titles = blocks.data() + (Header.TitlesOffset - MIREL_HEADER_SIZE);
        std::copy_n(Tracks.Mcn, 16, titles);
        // Slot 0 holds the catalogue number and track i takes slot i + 1. The first track fills
        // bytes 16 to 31, so it needs a block of at least 16 * 2 = 32 bytes; tracks that would run
        // past the end are left out.
        for (int i = 0; i < Tracks.Count() && 16 * (i + 2) <= static_cast<int>(TITLES_BYTES); ++i)
            std::copy_n(Tracks.Item(i)->Isrc, 16, titles + 16 * (i + 1));
    }
    if (!blocks.empty() && !header_->Write(blocks.data(), static_cast<platform::DWORD>(blocks.size())))
        return Fail(903, In(DISCINFO_QMR));
    if (table)
        blockTable_.assign(ACCESS_TABLE_ENTRIES, 0);
    dataOffset_ = static_cast<std::uint32_t>(Header.HeaderSize);
    return true;
}

bool RVDiscCopy::CopyTracks()
{
    // An audio read also takes in the track's GapAfter, allowed for here with 150 blocks per audio
    // track.
    TotalBlocks = static_cast<std::int32_t>(Tracks.TotalLength(0)) + 150 * Tracks.AudioTracks;
    BlocksDone = 0;
    if (SubchannelWords && Tracks.Count())
        words_.assign(static_cast<std::size_t>(Tracks.LastTrack()->Start + Tracks.LastTrack()->Length) * 2, 0);
    for (int i = 0; i < Tracks.Count(); ++i) {
        CDTRACK& track = *Tracks.Item(i);
        CurrentTrack = i + 1;
        // Done for the first track and wherever the block mode changes, not again for a run of
        // like tracks.
        if (i == 0 || track.BlockMode != Tracks.Item(i - 1)->BlockMode) {
            drive_->SetBlockMode(track.BlockMode, track.BlockSize);
            drive_->SetBlockMode(BLOCK_MODE1, 2048);
            drive_->SetSpeed(0x7FFFFFFF);
        }
        drive_->SetBlockMode(track.BlockMode, std::max(track.BlockSize, RawBlockSize));
        bool ok;
        if (split_) {
            ok = ReadSplitTrack(track);
        } else if (track.BlockMode & BLOCK_AUDIO) {
            char name[32];
            std::snprintf(name, sizeof name, TRACK_WAV_FORMAT, (i + 1) % 100);
            ok = ReadAudioTrack(track, In(name));
            if (ok)
                Hide(In(name));
        } else {
            ok = ReadDataTrack(track);
        }
        // Counted with the block size recorded in the header, the same one the track is stored
        // with, as the base for the compression percentage.
        rawTotal_ += static_cast<std::uint64_t>(track.Length) * static_cast<std::uint64_t>(Header.Tracks[i].BlockSize);
        // Comes before the test of ok, so the drive is back in 2048-byte mode after a failed track
        // as well.
        drive_->SetBlockMode(BLOCK_MODE1, 2048);
        if (!ok)
            return false;
    }
    return true;
}

// Runs a thread whose drive, address, length and target the caller has already set, and returns
// only when it has ended; the buffers and files lent to it must last until then. The error map and
// the read errors are handed from thread to thread, so they build up over the whole disc.
bool RVDiscCopy::RunThread(TThreadReadCd& thread, const std::string& target)
{
    thread.ErrorMode = ErrorMode;
    thread.ErrMap = ErrMap;
    thread.ReadErrors = std::move(readErrors_);
    TrackBlocks = thread.Blocks;
    TrackBlocksDone = 0;
    Retries = 0;
    thread.Resume();
    bool cancelled = false;
    while (!thread.WaitDone(300)) {
        TrackBlocksDone = thread.BlocksDone;
        Retries = thread.Retries;
        // BlocksDone holds the finished threads' blocks and is raised only after the loop. With
        // 10,000 blocks finished and 500 done by this thread, Progress gets 10,500.
        if (!cancelled && Progress && !Progress(BlocksDone + thread.BlocksDone, TotalBlocks)) {
            thread.Terminate();
            cancelled = true;
        }
    }
    BlocksDone += thread.BlocksDone;
    TrackBlocksDone = thread.BlocksDone;
    Retries = thread.Retries;
    readErrors_ = std::move(thread.ReadErrors);
    ThreadStatus = thread.ThreadStatus;
    SenseCode = thread.FirstSenseCode;
    if (ThreadStatus != THREAD_DONE) {
        switch (ThreadStatus) {
        case READ_CANT_CREATE: return Fail(104, target);
        case READ_CANT_WRITE: return Fail(108, target);
        case THREAD_CANCELLED: return Fail(-1, {});
        case READ_FAILED: {
            // Two hex digits each for key, ASC and ASCQ. 0x056F03 has key 5 and ASC 6F, which
            // gives text 123 whatever the ASCQ; 0x030901 gives 916 and, for example, 0x031100
            // gives 917.
            char sense[16];
            std::snprintf(sense, sizeof sense, "%06X", static_cast<unsigned>(SenseCode));
            // A protected disc and a drive that loses the track are named; any other
            // failed read gives its sense.
            if (((SenseCode >> 16) & 0x0F) == 0x05 && ((SenseCode >> 8) & 0xFF) == 0x6F)
                return Fail(123, sense);
            return Fail(SenseCode == 0x030901 ? 916 : 917, sense);
        }
        default: return Fail(122, SenseErrorText(SenseCode));
        }
    }
    ErrMap = thread.ErrMap;
    if (Progress)
        Progress(BlocksDone, TotalBlocks);
    // A cancel counts even when the thread had finished its blocks before it saw the request.
    return !cancelled;
}

bool RVDiscCopy::ReadDataTrack(const CDTRACK& track)
{
    TThreadReadCd thread;
    thread.Drive = drive_;
    thread.Address = track.Start;
    thread.Blocks = track.Length;
    thread.BlockSize = std::max(track.BlockSize, RawBlockSize);
    thread.OutputFile = header_.get();
    thread.SubchannelMap = words_.empty() ? nullptr : words_.data();
    thread.BlockTable = blockTable_.empty() ? nullptr : blockTable_.data();
    // All data tracks share the header file, one after another. dataOffset_ starts behind the
    // optional blocks and then follows the position the thread left, not a computed length.
    header_->Seek(static_cast<std::int32_t>(dataOffset_), platform::FILE_BEGIN);
    const bool ok = RunThread(thread, In(DISCINFO_QMR));
    // A drive that reads no sub-channel leaves no address file.
    if (!thread.SubchannelMap)
        words_.clear();
    if (!ok)
        return false;
    dataOffset_ = static_cast<std::uint32_t>(header_->Tell64());
    return true;
}

bool RVDiscCopy::ReadAudioTrack(CDTRACK& track, const std::string& file)
{
    std::snprintf(track.TempFile, sizeof track.TempFile, "%s", file.c_str());
    // Zero is also what CleanUp looks for when it blanks the names of files it has deleted.
    track.OwnsTempFile = 0;
    written_.push_back(file);
    TThreadReadCd thread;
    thread.Drive = drive_;
    thread.Address = track.Start;
    thread.Blocks = track.Length + track.GapAfter;
    thread.BlockSize = track.BlockSize;
    thread.File = file;
    thread.DownSample = AudioFactor + 1;
    if (!RunThread(thread, file))
        return false;
    // The gap is read but not counted here. A track of 1,000 blocks of 2352 bytes with an
    // AudioFactor of 1 adds 2,352,000 / 2 = 1,176,000 bytes.
    audioEstimate_ += static_cast<std::uint64_t>(track.BlockSize) * static_cast<std::uint64_t>(track.Length) /
                      static_cast<std::uint64_t>(AudioFactor + 1);
    return true;
}

bool RVDiscCopy::ReadSplitTrack(const CDTRACK& track)
{
    // With a shift of 17 a part holds 131,072 blocks, or 268,435,456 bytes. A track of 300,000
    // blocks becomes two full parts and a third of 37,856 blocks.
    const std::int32_t partBlocks = 1 << splitShift_;
    std::int32_t done = 0;
    while (done < track.Length) {
        char name[32];
        std::snprintf(name, sizeof name, DISCDATA_PART_FORMAT, part_ % 1000);
        const std::string file = In(name);
        if (inPart_ == 0)
            written_.push_back(file);
        RVFile out;
        if (!out.Open(file.c_str(), "ab"))
            return Fail(104, file);
        // The smaller of what the track still needs and what the part has room for. Each chunk
        // gets its own thread, so TrackBlocks shows the chunk's length here.
        const std::int32_t chunk = std::min(track.Length - done, partBlocks - inPart_);
        TThreadReadCd thread;
        thread.Drive = drive_;
        thread.Address = track.Start + done;
        thread.Blocks = chunk;
        thread.BlockSize = 2048;
        thread.OutputFile = &out;
        const bool ok = RunThread(thread, file);
        out.Close();
        Hide(file);
        if (!ok)
            return false;
        done += chunk;
        inPart_ += chunk;
        if (inPart_ == partBlocks) {
            ++part_;
            inPart_ = 0;
        }
    }
    return true;
}

// The files go before the folder that holds them. Tracks may outlive a failed copy, so names
// pointing at deleted waves are blanked.
void RVDiscCopy::CleanUp()
{
    for (const std::string& file : written_)
        platform::DeleteFile(file);
    written_.clear();
    for (int i = 0; i < Tracks.Count(); ++i)
        if (Tracks.Item(i)->OwnsTempFile == 0)
            Tracks.Item(i)->TempFile[0] = '\0';
    platform::RemoveDirectory(folder_);
}
