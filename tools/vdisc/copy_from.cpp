/*
 * Copies a CD from a drive into a new virtual disc folder. The arguments are gathered into one
 * options record, and whatever can be refused without the drive (target path, icon, WMA encoder)
 * is refused before the SCSI transport is opened. The disc is then read into a staged folder,
 * whose records are retargeted to the final path before it is put in place. The transport is
 * closed on each way out once it has been opened.
 */
#include "tools/vdisc/copy_from.h"

#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/scsi_client.h"
#include "recording/copydisc.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drives.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"
#include "tools/vdisc/vdisc.h"
#include "virtual/copymirel.h"
#include "virtual/format/disc_folder.h"
#include "virtual/wavetowma.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

namespace hostfs = platform::hostfs;

// What CopyFrom gathers and Run carries out; the initial values are what a command without options
// gets. raw stays 0 unless --raw makes it 2352.
struct Options {
    std::string drive;
    std::string folder;
    int raw = 0;
    int errors = 1;
    bool compressData = false;
    int compressAudio = 0;
    bool subchannel = false;
    bool wma = false;
    std::string icon;
};

// Reads "name=number" and leaves out untouched unless the name matches and the number lies within
// low to high. Callers strip the two dashes first: "--errors=8" arrives as "errors=8", the prefix
// "errors=" is cut off and 8 is stored. The limits must fit an int, as the result is narrowed to
// one.
bool Value(const std::string& arg, const char* name, long long low, long long high, int& out)
{
    const std::string prefix = std::string(name) + "=";
    long long v = 0;
    if (arg.rfind(prefix, 0) != 0 || !tool::ParseNumber(arg.substr(prefix.size()), low, high, v))
        return false;
    out = static_cast<int>(v);
    return true;
}

// The device of a drive letter, from the drives the transport lists.
bool FindDrive(const std::string& text, std::uint16_t& deviceId)
{
    // "d", "D" and "D:" pass; an empty text, "D:/" or "DE" does not. The casts to unsigned char
    // are needed because isalpha and toupper are undefined for negative char values.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])) || text.size() > 2 ||
        (text.size() == 2 && text[1] != ':'))
        return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    RVSptiEnum devices(true);
    for (int i = 0; i < devices.Count(); ++i) {
        RVSpti* d = devices.Item(i);
        // 5 is the SCSI device type of CD and DVD drives. The whole first inquiry byte is
        // compared, so the qualifier in its upper three bits must be 0 too.
        if (d->InquiryData()[0] == 5 && std::toupper(d->DriveLetter()) == letter) {
            // The address packs three numbers, four bits apart, of which three bits each are kept:
            // 0x120 becomes 1, 2 and 0. The shifts bind tighter than the masks, so no brackets are
            // needed.
            const int address = d->Address();
            deviceId = AspiMakeDeviceId(address >> 8 & 7, address >> 4 & 7, address & 7);
            return true;
        }
    }
    return false;
}

// Words for the error a failed copy left behind. ErrorArgument is put in where it tells more, such
// as the file or the sense. Run words code 134 itself when reading the contents fails; here it
// would get the default text.
std::string Reason(const RVDiscCopy& copy)
{
    switch (copy.ErrorText) {
    case 906: return "holds a virtual disc already";
    case 902: return "cannot be made";
    case 903: return "the header file cannot be written";
    case 104: return "a track file cannot be created: " + copy.ErrorArgument;
    case 108: return "a track file cannot be written (the disk may be full): " + copy.ErrorArgument;
    case 917: return "the disc cannot be read (sense " + copy.ErrorArgument + ")";
    case -1: return "the copy was stopped";
    case 920: return "the drive cannot read the disc's table of contents";
    case 921: return "the disc is blank";
    case 922: return "a Mode 2 track cannot be read";
    case 919: return "the disc of WMA files cannot be built";
    default: return "the disc cannot be read (" + copy.ErrorArgument + ")";
    }
}

// Returns the exit code, having printed the reason for a failure. The order matters: the checks on
// the folder, icon and encoder come before the transport is opened, so they can return without
// closing it.
int Run(const Options& o)
{
    std::string win;
    // Made absolute and freed of "." and ".." by text alone, without following links. The printed
    // Folder and the retargeted records use this form, while messages name the folder as typed.
    const std::string host = std::filesystem::absolute(o.folder).lexically_normal().string();
    if (!platform::HostToWinPath(host, win))
        return tool::Fail(o.folder, "is not a path the suite can name");
    if (IsHalverd(host))
        return tool::Fail(o.folder, "holds a virtual disc already");
    if (!tool::OutsideDiscs(o.folder))
        return tool::kFailure;
    // The copy is made beside its place under a marked name and takes the place only
    // once whole; an empty folder is all it may take the place of.
    hostfs::EntryInfo there;
    std::vector<std::string> names;
    // A path that does not exist passes, as does an empty folder. A folder that cannot be listed
    // is refused like one that holds files.
    if (hostfs::GetInfo(host, there) && (!there.directory || !hostfs::ListFolder(host, names) || !names.empty()))
        return tool::Fail(o.folder, there.directory ? "holds files and is not a virtual disc; choose a new folder"
                                                    : "exists and is not a folder");
    std::vector<std::uint8_t> icon;
    if (!o.icon.empty()) {
        std::ifstream in(o.icon, std::ios::binary);
        icon.assign(std::istreambuf_iterator<char>(in), {});
        // A file that could not be opened leaves the stream failed and the icon empty, so this
        // test must come before the one for emptiness to give the right reason.
        if (!in.good() && !in.eof())
            return tool::Fail(o.icon, "cannot be read");
        if (icon.empty())
            return tool::Fail(o.icon, "is not an icon file");
    }
    if (o.wma && !IsWmaEncoderAvailable())
        return tool::Fail(o.folder, "no WMA encoder is available");
    // Without the adapter and without real drives the transport finds nothing to open.
    const bool opened = AspiOpen() == 0;
    std::uint16_t id = 0;
    // The drives are listed only when the transport opened, and AspiClose is called only to match
    // an AspiOpen that succeeded.
    if (!opened || !FindDrive(o.drive, id)) {
        if (opened)
            AspiClose();
        return tool::Fail("drive " + o.drive, platform::scsi::AdapterClient().Serving()
                                                  ? "no such drive"
                                                  : std::string("no such drive (") + tool::kAdapterNotRunning + ")");
    }
    int result = tool::kSuccess;
    {
        // The inner block makes sure that the copy and then the drive are destroyed before the
        // AspiClose that follows it.
        RVDrive drive(id);
        RVDiscCopy copy(&drive);
        copy.RawBlockSize = o.raw;
        copy.ErrorMode = static_cast<std::uint8_t>(o.errors);
        copy.DataCompression = o.compressData;
        copy.AudioFactor = o.compressAudio;
        copy.SubchannelWords = o.subchannel;
        copy.WmaMode = o.wma;
        copy.Icon = icon;
        tool::Progress progress("Copying", 0, "blocks");
        // A stop request cancels the copy, which takes away what it wrote.
        bool stopped = false;
        copy.Progress = [&](std::int32_t done, std::int32_t total) {
            // Once taken, the stop is remembered in stopped, so later calls refuse without asking
            // again and the failure branch can tell a stop from a real error.
            if (stopped || (stopped = platform::TakeStopRequest()))
                return false;
            progress.SetTotal(total);
            progress.Show(done);
            return true;
        };
        drive.WaitWhileBecomingReady();
        tool::StagedOutput staged(host);
        // win now becomes the work folder's path, replacing that of the final folder, and is what
        // Copy writes to.
        if (!staged.Begin() || !platform::HostToWinPath(staged.Work(), win)) {
            result = tool::FailWithLastError(o.folder);
        } else if (!copy.ReadContents()) {
            result = tool::Fail("drive " + o.drive, copy.ErrorText == 134 ? "holds no disc that can be read" : Reason(copy));
        } else if (o.wma && copy.Tracks.DataTracks > 0) {
            // The track counts come from ReadContents, so this cannot be checked along with the
            // encoder.
            result = tool::Fail("drive " + o.drive, "holds data tracks; only an audio CD becomes WMA files");
        } else if (!copy.Copy(win)) {
            if (stopped) {
                // A stop tidies up by hand, because EndForStopRequest takes over before the
                // ordinary end of the function is reached.
                progress.End();
                staged.Discard();
                AspiClose();
                platform::EndForStopRequest();
            }
            result = tool::Fail(o.folder, Reason(copy));
        } else if (!RetargetAltRecords(staged.Work(), staged.Work(), host)) {
            // Must come before PlaceNew, since it addresses the work folder by its staged path.
            result = tool::Fail(o.folder, "the header file cannot be written");
        } else if (result = vdisc::PlaceNew(staged, o.folder); result == tool::kSuccess) {
            progress.End();
            std::printf("Folder=%s\nTracks=%d\nBlocks=%d\n", host.c_str(), copy.Tracks.Count(), copy.TotalBlocks);
        }
    }
    AspiClose();
    return result;
}

} // namespace

// Options may stand before, between or after the two names, and the last of a repeated option
// counts. Anything else starting with "--" is an error, so a folder of such a name has to be given
// as "./--name".
int CopyFrom(const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> plain;
    for (const std::string& a : args) {
        if (a == "--raw")
            o.raw = 2352;
        else if (a == "--compress-data")
            o.compressData = true;
        else if (a == "--subchannel")
            o.subchannel = true;
        else if (a == "--wma")
            o.wma = true;
        else if (a.rfind("--icon=", 0) == 0)
            o.icon = a.substr(7);
        else if (a.rfind("--errors=", 0) == 0) {
            // Any number from 1 to 127 is accepted here, which keeps the later narrowing to one
            // byte lossless.
            if (!Value(a.substr(2), "errors", 1, 127, o.errors))
                return tool::WrongUsage("--errors takes a read-error mode (1, 4, 8, 16, 68 or 72)");
        } else if (a.rfind("--compress-audio=", 0) == 0) {
            if (!Value(a.substr(2), "compress-audio", 0, 5, o.compressAudio))
                return tool::WrongUsage("--compress-audio takes 0 to 5");
        } else if (a.rfind("--", 0) == 0)
            return tool::WrongUsage("unknown option " + a);
        else
            plain.push_back(a);
    }
    if (plain.size() != 2)
        return tool::WrongUsage("copy-from takes DRIVE and FOLDER");
    o.drive = plain[0];
    o.folder = plain[1];
    return Run(o);
}
