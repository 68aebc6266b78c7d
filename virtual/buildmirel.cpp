/*
 * Builds a new disc on a worker thread by writing a header file that points at the user's source
 * files. Execute picks an audio, image or file build from Mode and Items; the audio and image
 * builds fill a header from NewHeader and hand it to WriteHeaderFile with one path record per
 * track, so the sound or image data is not copied. The static helpers measure the sources, and
 * PlannedBytes uses the same rounding as the builds. The outcome is left in Status before
 * DoneEvent is set.
 */
#include "virtual/buildmirel.h"

#include "common/utility.h"
#include "disc/zvfile.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/format/wave_header.h"
#include "virtual/vd_paths.h"

#include <cstring>

namespace hostfs = platform::hostfs;

TThreadBuildMirel::TThreadBuildMirel() = default;

// The thread works on this object's members, so it is told to stop and waited for before they are
// destroyed.
TThreadBuildMirel::~TThreadBuildMirel()
{
    Terminate();
    WaitFor();
}

std::string TThreadBuildMirel::TakeMessage()
{
    // The swap under the lock hands each message out once and leaves an empty one behind.
    std::lock_guard hold(lock_);
    std::string message;
    message.swap(message_);
    return message;
}

void TThreadBuildMirel::Execute()
{
    Status = BUILD_RUNNING;
    bool ok = false;
    if (Items.Count() > BUILD_MAX_ITEMS) {
        Status = BUILD_TOO_MANY_ITEMS;
    } else if (Mode != 2) {
        BlockSize = BLOCK_SIZE_RAW;
        ok = BuildAudioDisc();
    } else {
        BlockSize = BLOCK_SIZE_MODE1;
        ok = IsImageDisc(Items) ? BuildImageDisc() : BuildFileDisc();
    }
    // A build that met a specific problem, such as BUILD_NOT_A_WAVE, has already set Status; only
    // a status still at running is turned into done or failed.
    if (Status == BUILD_RUNNING)
        Status = ok ? BUILD_DONE : BUILD_FAILED;
    // Set last, so whoever waits on the event finds the final Status.
    DoneEvent.Set();
}

std::int32_t TThreadBuildMirel::TrackBlocks(std::uint64_t bytes, int blockSize)
{
    // Rounds up to whole blocks: 2049 bytes at a block size of 2048 give (2049 + 2047) / 2048 = 2.
    // Anything under BUILD_MIN_TRACK_BLOCKS, empty data included, is raised to that minimum.
    const std::uint64_t blocks = (bytes + blockSize - 1) / blockSize;
    return blocks < BUILD_MIN_TRACK_BLOCKS ? BUILD_MIN_TRACK_BLOCKS : static_cast<std::int32_t>(blocks);
}

bool TThreadBuildMirel::IsImageDisc(const DITEMS& items)
{
    // The count is tested first, so Item(0) is not asked of an empty list.
    return items.Count() == 1 && IsListedExtension(items.Item(0)->SourcePath);
}

std::uint64_t TThreadBuildMirel::PlannedBytes(const DITEMS& items, std::uint8_t mode)
{
    // Goes through TrackBlocks, so the plan includes rounding and the minimum length; a source
    // that measures 0 still counts as a minimum track. Gaps between audio tracks are not included.
    auto bytes = [](std::uint64_t data, int blockSize) {
        return std::uint64_t(TrackBlocks(data, blockSize)) * std::uint64_t(blockSize);
    };
    std::uint64_t total = 0;
    if (mode != 2) {
        for (int i = 0; i < items.Count(); ++i)
            total += bytes(WaveDataBytes(items.Item(i)->SourcePath), BLOCK_SIZE_RAW);
    } else if (IsImageDisc(items)) {
        total = bytes(ImageSize(items.Item(0)->SourcePath), BLOCK_SIZE_MODE1);
    } else {
        // A disc of files begins with one track of minimum length, ahead of the tracks for the
        // items.
        total = bytes(0, BLOCK_SIZE_MODE1);
        for (int i = 0; i < items.Count(); ++i)
            total += bytes(items.Item(i)->Bytes, BLOCK_SIZE_MODE1);
    }
    return total;
}

// Leaves each track's Start and Count for the caller to set. trackCount is not checked here and
// must fit the header's track table.
MirelHeader TThreadBuildMirel::NewHeader(int trackCount) const
{
    MirelHeader h;
    h.SetDiscName(DiscName);
    h.SessionCount = 1;
    h.TrackCount = static_cast<std::uint8_t>(trackCount);
    h.NextWritableAddress = -1;
    h.Status |= DISC_CLOSED | DISC_AT_ONCE;
    for (int i = 0; i < trackCount; ++i) {
        MirelTrack& t = h.Tracks[i];
        t.Mode = Mode != 2 ? TRACK_AUDIO : TRACK_MODE1;
        t.Session = 1;
        t.Number = static_cast<std::uint8_t>(i + 1);
        t.BlockSize = static_cast<std::int16_t>(BlockSize);
        // Records follow the header without gaps, so the track at index 2 finds its record two
        // record sizes behind it. Callers must append the records in track order, each exactly
        // ALT_RECORD_SIZE long.
        t.Offset = MIREL_HEADER_SIZE + ALT_RECORD_SIZE * i;
        t.Storage = Mode != 2 ? STORAGE_WAVE_FILE | STORAGE_ALT_FILE : STORAGE_ALT_FILE;
    }
    return h;
}

std::vector<std::uint8_t> TThreadBuildMirel::AltRecordOf(const DITEM& item) const
{
    std::vector<std::uint8_t> bytes(VDAltRecord::Size);
    VDAltRecord(item.SourcePath).Write(bytes.data());
    return bytes;
}

bool TThreadBuildMirel::BuildAudioDisc()
{
    const int count = Items.Count();
    if (count == 0)
        return false;
    // All items are checked before anything is written, so a refused item leaves no header file.
    // An unsupported file anywhere in the list is reported ahead of one cut short.
    for (int i = 0; i < count; ++i)
        if (!IsSupportedWave(Items.Item(i)->SourcePath)) {
            Status = BUILD_NOT_A_WAVE;
            return false;
        }
    for (int i = 0; i < count; ++i)
        if (WaveFileCutShort(Items.Item(i)->SourcePath)) {
            // Its track would be as long as the file, not as the sound it was to hold.
            FailedItem = Items.Item(i)->SourcePath;
            Status = BUILD_WAVE_CUT_SHORT;
            return false;
        }
    MirelHeader h = NewHeader(count);
    std::vector<std::uint8_t> records;
    std::int64_t start = 0;
    for (int i = 0; i < count; ++i) {
        MirelTrack& t = h.Tracks[i];
        t.Start = static_cast<std::int32_t>(start);
        t.Count = TrackBlocks(WaveDataBytes(Items.Item(i)->SourcePath), BLOCK_SIZE_RAW);
        // The next track starts behind this one and the gap: after a first track of 1000 blocks,
        // the second starts at 1000 + BUILD_TRACK_GAP.
        start += static_cast<std::int64_t>(t.Count) + BUILD_TRACK_GAP;
        const std::vector<std::uint8_t> record = AltRecordOf(*Items.Item(i));
        records.insert(records.end(), record.begin(), record.end());
    }
    return WriteHeaderFile(h, records);
}

bool TThreadBuildMirel::BuildImageDisc()
{
    const DITEM& item = *Items.Item(0);
    MirelHeader h = NewHeader(1);
    const std::uint32_t size = ImageSize(item.SourcePath);
    // A track length from a cut size would give a disc that ends inside its image.
    if (size == 0 || size == 0xFFFFFFFFu)
        return false;
    h.Tracks[0].Count = TrackBlocks(size, BLOCK_SIZE_MODE1);
    return WriteHeaderFile(h, AltRecordOf(item));
}

bool TThreadBuildMirel::WriteHeaderFile(const MirelHeader& header, const std::vector<std::uint8_t>& rest)
{
    std::string path;
    if (!JoinDiscPath(Folder, DISCINFO_QMR, path))
        return false;
    std::vector<std::uint8_t> bytes = header.Bytes();
    // The records must come directly behind the header bytes, where the track offsets expect them.
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    {
        // The inner block closes the file before it is marked hidden.
        hostfs::File file;
        // A header file already there belongs to another disc; it is never replaced.
        if (!file.Open(path, hostfs::kWrite | hostfs::kCreateNew))
            return false;
        if (!file.WriteAt(0, bytes.data(), bytes.size()) || !file.Flush()) {
            file.Close();
            // A half-written header would make the next attempt fail at kCreateNew, so it is
            // closed and removed.
            hostfs::RemoveFile(path);
            return false;
        }
    }
    // The icon is optional: failing to save it does not fail the build.
    SaveDiscIcon();
    vdpaths::MarkHidden(path);
    return true;
}

void TThreadBuildMirel::SaveDiscIcon()
{
    std::string path;
    if (Icon.empty() || !JoinDiscPath(Folder, DISCINFO_ICO, path))
        return;
    hostfs::File file;
    // Unlike the header, an icon file already there is replaced.
    if (file.Open(path, hostfs::kWrite | hostfs::kCreateAlways) && file.WriteAt(0, Icon.data(), Icon.size())) {
        file.Close();
        vdpaths::MarkHidden(path);
    }
}

// --- Sources -------------------------------------------------------------------------

namespace {

// The first 46 bytes of a file named in the suite's path form; false when short.
bool ReadWaveHead(const std::string& path, std::uint8_t* head, std::uint64_t& size)
{
    const platform::HANDLE file = platform::CreateFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                                       platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::DWORD got = 0;
    const bool ok = platform::ReadFile(file, head, WAVE_HEADER_BYTES, &got) && got == WAVE_HEADER_BYTES &&
                    platform::GetFileSize(file, size);
    platform::CloseHandle(file);
    return ok;
}

// The factor that brings a byte rate to 44100 Hz stereo 16-bit; 0 for other rates.
std::uint32_t RateFactor(std::uint32_t byteRate)
{
    // 44100 Hz × 2 channels × 2 bytes is 176400 bytes a second. A rate of 22050 Hz has 88200 and
    // gets factor 2; 11025 Hz has 44100 and gets 4.
    for (std::uint32_t factor : {1u, 2u, 3u, 4u, 6u})
        if (byteRate * factor == 176400)
            return factor;
    return 0;
}

} // namespace

bool TThreadBuildMirel::IsSupportedWave(const std::string& path)
{
    std::uint8_t head[WAVE_HEADER_BYTES];
    std::uint64_t size = 0;
    if (!ReadWaveHead(path, head, size))
        return false;
    // Reads the fields at fixed offsets, so the format chunk must come first: format tag 1 (PCM),
    // two channels, 16 bits a sample and a byte rate RateFactor can raise.
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0 &&
           platform::GetLe16(head + 20) == 1 && platform::GetLe16(head + 22) == 2 &&
           platform::GetLe16(head + 34) == 16 && RateFactor(platform::GetLe32(head + 28)) != 0;
}

std::uint64_t TThreadBuildMirel::WaveDataBytes(const std::string& path)
{
    std::uint8_t head[WAVE_HEADER_BYTES];
    std::uint64_t size = 0;
    if (!ReadWaveHead(path, head, size))
        return 0;
    const std::uint32_t factor = RateFactor(platform::GetLe32(head + 28));
    const std::uint32_t headerBytes = WaveFileHeaderSize(head);
    // Only the samples are repeated up to 44100 Hz, never the header before them.
    if (factor == 0 || headerBytes == 0 || size <= headerBytes)
        return 0;
    // With a 44-byte header, an 88244-byte file at 22050 Hz gives (88244 - 44) × 2 = 176400 bytes,
    // one second of disc sound.
    return (size - headerBytes) * factor;
}

std::uint32_t TThreadBuildMirel::ImageSize(const std::string& path)
{
    ZvFile image;
    // An image that cannot be opened measures 0, which BuildImageDisc refuses.
    return image.Open(path.c_str()) ? image.Size() : 0;
}
