// TThreadBuildMirel: the file disc. The image formatter lays out a file system whose
// files are each one VDAltRecord; the root records are then pointed at tracks of
// their own, one per source file, which the records name.
#include "virtual/buildmirel.h"

#include "disc/cditem.h"
#include "disc/formatter/Cdfsfmt.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "rvl/rvpathtext.h"
#include "virtual/format/disc_folder.h"
#include "virtual/vd_paths.h"

#include <cstring>

namespace hostfs = platform::hostfs;

namespace {

constexpr std::uint64_t kFourGiB = 0x100000000ull;
// The descriptor scan covers blocks 16 to 31: ISO 9660 starts its volume descriptors at block 16,
// and the upper bound is not itself read.
constexpr int kDescriptorFirst = 16;
constexpr int kDescriptorLast = 32;
constexpr std::size_t kRootRecord = 156;

bool WriteHostFile(const std::string& path, const void* data, std::size_t size)
{
    hostfs::File file;
    return file.Open(path, hostfs::kWrite | hostfs::kCreateNew) && file.WriteAt(0, data, size);
}

bool ReadHostFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    hostfs::File file;
    hostfs::EntryInfo info;
    if (!file.Open(path, hostfs::kRead) || !file.GetInfo(info))
        return false;
    bytes.resize(info.size);
    return file.ReadExact(0, bytes.data(), bytes.size());
}

// The launcher that the autorun file starts, beside the program; empty when missing.
std::string Launcher()
{
    std::string program;
    if (!platform::GetProgramFileName(program))
        return {};
    // The prefix keeps its backslash: in "C:\Tools\app.exe" the last one is at 8, so the first 9
    // characters go in front of "autorun.exe". Without a backslash the prefix is empty and the
    // bare name is tried.
    const std::size_t slash = program.rfind('\\');
    const std::string launcher = program.substr(0, slash == std::string::npos ? 0 : slash + 1) + "autorun.exe";
    const platform::DWORD a = platform::GetFileAttributes(launcher);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY) ? launcher : std::string();
}

// The root directory a volume descriptor names, parsed in place in the image.
bool ParseRoot(std::vector<std::uint8_t>& image, const std::uint8_t* descriptor, CDDIRS& dirs)
{
    const std::uint8_t* root = descriptor + kRootRecord;
    // The product is formed in 64 bits, so a large extent cannot wrap round and slip past the
    // bounds test below.
    const std::uint64_t at = static_cast<std::uint64_t>(IsoRecordExtent(root)) * ISO_BLOCK;
    const std::uint64_t bytes = IsoRecordSize(root);
    if (bytes == 0 || at + bytes > image.size())
        return false;
    return dirs.Parse(image.data() + at, static_cast<int>(bytes)) && !dirs.Damaged();
}

// The record in dirs whose data lies at extent; null when none does.
std::uint8_t* RecordAtExtent(CDDIRS& dirs, std::uint32_t extent)
{
    // Self, parent and folder records are passed over, so that a match is a file's record. The
    // pointer leads into the image, and a write through it changes the image itself.
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::uint8_t* r = dirs.Record(i);
        if (!IsoRecordIsSelfOrParent(r) && !IsoRecordIsFolder(r) && IsoRecordExtent(r) == extent)
            return const_cast<std::uint8_t*>(r);
    }
    return nullptr;
}

// The item's date with the offset from UTC in force at that date, in 15-minute units.
void PutRecordDate(std::uint8_t* record, const DITEM& item)
{
    const std::int16_t* d = item.Date;
    const int zone = platform::LocalZoneValueAt(d[0], d[1], d[2], d[3], d[4], d[5]);
    // The seven bytes fill offsets 18 to 24 of the record. The year counts from 1900, so 2024 is
    // stored as 124. The zone value has the opposite sign to the record's offset: -4 is stored as
    // 4, one hour east of UTC.
    const std::uint8_t date[7] = {static_cast<std::uint8_t>(d[0] - 1900), static_cast<std::uint8_t>(d[1]),
                                  static_cast<std::uint8_t>(d[2]),        static_cast<std::uint8_t>(d[3]),
                                  static_cast<std::uint8_t>(d[4]),        static_cast<std::uint8_t>(d[5]),
                                  static_cast<std::uint8_t>(static_cast<std::int8_t>(-zone))};
    std::memcpy(record + 18, date, sizeof date);
}

} // namespace

bool TThreadBuildMirel::BuildFileDisc()
{
    const int count = Items.Count();
    if (count == 0)
        return false;
    // A record holds 32 bits of length; a larger file would be cut on the disc.
    for (int i = 0; i < count; ++i) {
        DITEM& item = *Items.Item(i);
        if (!item.IsFile() || item.Bytes >= kFourGiB)
            return false;
    }
    // The order is settled before anything is numbered. Index i then stands for the same source in
    // its record file, in header track i + 1 and in LinkTracks; sorting any later would pair names
    // with the wrong data.
    Items.SortByName();

    vdpaths::ScratchFolder temp;
    std::string tempWin;
    if (!hostfs::CreateTempFolder("halverd-build-", temp.path) || !platform::HostToWinPath(temp.path, tempWin))
        return false;
    std::vector<std::string> recordFiles;
    for (int i = 0; i < count && !Terminated(); ++i) {
        const std::string name = "record" + std::to_string(i);
        const std::vector<std::uint8_t> record = AltRecordOf(*Items.Item(i));
        if (!WriteHostFile(temp.path + "/" + name, record.data(), record.size()))
            return false;
        // Each record file has two names: the host path it is written by, and the Windows path the
        // formatter's item gets.
        recordFiles.push_back(tempWin + "\\" + name);
    }
    // The loop above may have ended early with fewer record files than items. BuildReferenceImage
    // indexes that list by item, so termination is tested before the call.
    if (Terminated() || !BuildReferenceImage(tempWin, recordFiles, tempWin + "\\image.iso"))
        return false;

    std::vector<std::uint8_t> image;
    if (!ReadHostFile(temp.path + "/image.iso", image) || image.size() < 2u * BlockSize ||
        image.size() % BlockSize != 0)
        return false;
    // The last two blocks of the formatter's output are left off the disc. The size test above
    // keeps this subtraction from wrapping, and the track length below is taken from the shortened
    // image.
    image.resize(image.size() - 2u * BlockSize);

    MirelHeader h = NewHeader(count + 1);
    MirelTrack& system = h.Tracks[0];
    system.Storage = 0;
    // The image follows the header directly in the header file, so the file system begins where
    // the header ends.
    system.Offset = MIREL_HEADER_SIZE;
    // The file system's track covers all of it, however many files it lists.
    system.Count = TrackBlocks(image.size(), BLOCK_SIZE_MODE1);
    // With the least file system of 300 blocks the first file starts at 450. If that file is tiny
    // it still takes 300 blocks, and the next one starts at 450 + 300 + 150 = 900.
    std::int64_t start = static_cast<std::int64_t>(system.Count) + BUILD_TRACK_GAP;
    for (int i = 0; i < count; ++i) {
        MirelTrack& t = h.Tracks[i + 1];
        t.Start = static_cast<std::int32_t>(start);
        t.Count = TrackBlocks(Items.Item(i)->Bytes, BLOCK_SIZE_MODE1);
        start += static_cast<std::int64_t>(t.Count) + BUILD_TRACK_GAP;
    }
    // The sum is kept in 64 bits and tested here, after the narrowing casts, so a header whose
    // starts did not fit is dropped before a record is pointed at them.
    if (start > 0x7fffffff || !LinkTracks(h, image))
        return false;
    // The capacity from NewHeader is only ever raised, to take in the last track and the gap after
    // it.
    if (start > h.Capacity)
        h.Capacity = static_cast<std::int32_t>(start);
    return WriteHeaderFile(h, image);
}

// Formats copies of the items whose source is the matching record file, so the image holds each
// file's name but a VDAltRecord for its data. Autorun files are added with their real content.
// Returns once the formatter thread has ended, and gives true only when it reports CDFS_DONE.
bool TThreadBuildMirel::BuildReferenceImage(const std::string& tempFolder, const std::vector<std::string>& recordFiles,
                                            const std::string& imagePath)
{
    // Dates carry the zone in force here, not a fixed one.
    const int zone = platform::LocalZoneValue(platform::WallClockSeconds());
    std::uint8_t primary[ISO_BLOCK], joliet[ISO_BLOCK];
    BuildVolumeDescriptor(primary, FS_DOS, VolumeName.c_str(), zone);
    BuildVolumeDescriptor(joliet, FS_JOLIET, VolumeName.c_str(), zone);

    RVList<DITEM> items;
    bool ownAutorun = false;
    for (int i = 0; i < Items.Count(); ++i) {
        DITEM* copy = items.Add();
        copy->Assign(*Items.Item(i));
        std::strncpy(copy->SourcePath, recordFiles[static_cast<std::size_t>(i)].c_str(), sizeof copy->SourcePath - 1);
        ownAutorun = ownAutorun || rvpathtext::EqualNoCase(copy->DiscName, "autorun.inf");
    }
    // An autorun.inf among the sources takes precedence: icon, autorun file and launcher are then
    // all left out. Failing to write one of the added files does not fail the build; the disc
    // simply goes without it.
    if (!ownAutorun) {
        const auto addFile = [&](const std::string& source, const char* discName) {
            DITEM* item = items.Add();
            item->SetPath(source.c_str());
            std::strncpy(item->DiscName, discName, sizeof item->DiscName - 1);
        };
        std::string autorun = "[autorun]\r\n";
        if (!Icon.empty()) {
            std::string hostIcon;
            if (platform::WinToHostPath(tempFolder + "\\autorun.ico", hostIcon) &&
                WriteHostFile(hostIcon, Icon.data(), Icon.size())) {
                // The icon line enters the text only once the icon file is written, so that the
                // autorun file does not name an icon the disc lacks.
                addFile(tempFolder + "\\autorun.ico", "autorun.ico");
                autorun += "icon=autorun.ico\r\n";
            }
        }
        autorun += "open=autorun.exe -Open \"%1\"\r\n";
        std::string hostInf;
        if (platform::WinToHostPath(tempFolder + "\\autorun.inf", hostInf) &&
            WriteHostFile(hostInf, autorun.data(), autorun.size()))
            addFile(tempFolder + "\\autorun.inf", "autorun.inf");
        const std::string launcher = Launcher();
        if (!launcher.empty())
            addFile(launcher, "autorun.exe");
    }

    TThreadCdfsFormatter formatter;
    formatter.Items = &items;
    formatter.FileSystem = FS_JOLIET;
    formatter.TimeZone = static_cast<std::uint8_t>(static_cast<std::int8_t>(zone));
    formatter.StartBlock = 0;
    formatter.OnTheFly = false;
    formatter.PrimaryTemplate = primary;
    formatter.JolietTemplate = joliet;
    formatter.MinimumBlocks = BUILD_MIN_TRACK_BLOCKS;
    formatter.ImageFile = imagePath.c_str();
    formatter.Resume();
    // Wakes every 300 ms to pass a termination of this thread on to the formatter, then goes on
    // waiting. The formatter holds pointers to the local items and descriptors, so this method
    // must not return while it runs.
    while (formatter.DoneEvent.Wait(300) != platform::WaitResult::Signaled)
        if (Terminated())
            formatter.Terminate();
    formatter.WaitFor();
    return formatter.Status == CDFS_DONE;
}

// Rewrites the root records inside the image and sets each file track's offset in the header. A
// failure can leave both half changed; the caller then writes neither.
bool TThreadBuildMirel::LinkTracks(MirelHeader& header, std::vector<std::uint8_t>& image)
{
    // The primary descriptor and the Joliet one, wherever the formatter put them.
    const std::uint8_t* primaryDescriptor = nullptr;
    const std::uint8_t* jolietDescriptor = nullptr;
    for (int b = kDescriptorFirst; b < kDescriptorLast; ++b) {
        if (static_cast<std::size_t>(b + 1) * ISO_BLOCK > image.size())
            return false;
        const std::uint8_t* d = image.data() + static_cast<std::size_t>(b) * ISO_BLOCK;
        // The scan ends at the first block without the "CD001" mark and version 1, or at the type
        // 255 terminator. The first descriptor of each type counts.
        if (std::memcmp(d + 1, "CD001", 5) != 0 || d[6] != 1 || d[0] == 255)
            break;
        if (d[0] == 1 && !primaryDescriptor)
            primaryDescriptor = d;
        else if (d[0] == 2 && !jolietDescriptor)
            jolietDescriptor = d;
    }
    CDDIRS primary(FS_DOS), joliet(FS_JOLIET);
    if (!primaryDescriptor || !jolietDescriptor || !ParseRoot(image, primaryDescriptor, primary) ||
        !ParseRoot(image, jolietDescriptor, joliet))
        return false;

    for (int i = 0; i < Items.Count(); ++i) {
        const DITEM& item = *Items.Item(i);
        std::uint8_t* j = const_cast<std::uint8_t*>(joliet.Find(item.DiscName));
        // Both records of a file point at the same data; the primary one is found by it,
        // whatever order the two name rules sort the root in.
        std::uint8_t* p = j ? RecordAtExtent(primary, IsoRecordExtent(j)) : nullptr;
        // Each record file must show up in both roots and fill exactly one block; any other size
        // means the name found is not one of the VDAltRecord files.
        if (!j || !p || IsoRecordSize(j) != ISO_BLOCK)
            return false;
        MirelTrack& t = header.Tracks[i + 1];
        // The extent is read before the loop below overwrites it, as it still tells where the
        // VDAltRecord lies. Extent 330 gives the header size plus 330 * 2048 = 675840.
        t.Offset = MIREL_HEADER_SIZE + ISO_BLOCK * IsoRecordExtent(p);
        for (std::uint8_t* r : {j, p}) {
            // Extent and length are stored in both byte orders. The new start lies beyond the file
            // system's track, while records not yet changed point inside the image, so
            // RecordAtExtent cannot mistake a changed record for a later file's.
            platform::PutBoth32(r + 2, static_cast<std::uint32_t>(t.Start));
            platform::PutBoth32(r + 10, static_cast<std::uint32_t>(item.Bytes));
            PutRecordDate(r, item);
        }
    }
    std::uint8_t* jLauncher = const_cast<std::uint8_t*>(joliet.Find("autorun.exe"));
    std::uint8_t* pLauncher = jLauncher ? RecordAtExtent(primary, IsoRecordExtent(jLauncher)) : nullptr;
    if (jLauncher && pLauncher) {
        // Bit 0 of the flags at offset 25 hides the launcher, and it is set in both trees so that
        // either view of the disc hides it. A disc without a launcher is no failure.
        jLauncher[25] |= 0x01;
        pLauncher[25] |= 0x01;
    }
    return true;
}
