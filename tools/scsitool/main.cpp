// scsitool: what the SCSI layer sees, and a few commands sent through it.
//   scsitool list               one line per drive: letter, address, vendor, product, "(recorder)"
//   scsitool inquiry DRIVE      INQUIRY
//   scsitool ready DRIVE        TEST UNIT READY
//   scsitool identify DRIVE     the drive object's identity, model, class, place and readiness
//   scsitool caps DRIVE         what the capabilities page (2A) says the drive can do
//   scsitool toc DRIVE          one line per track: number, session, start, length, block mode; the lead-out
//   scsitool read DRIVE BLOCK COUNT OUTFILE
//                               blocks into a file: 2048 bytes of user data per data block, 2352 per audio block
//   scsitool info DRIVE         disc kind, file-system kind, volume label, free blocks
// DRIVE is a letter ("Q:" or "Q") or an address in hexadecimal ("010").
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/disckind.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "platform/scsi_client.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"

namespace {

const char kUsage[] =
    "usage: scsitool list\n"
    "       scsitool inquiry|ready|identify|caps|toc|info DRIVE\n"
    "       scsitool read [--force] DRIVE BLOCK COUNT OUTFILE\n"
    "What the SCSI layer sees, and a few commands sent through it:\n"
    "  list      one line per drive: letter, address, vendor, product, and\n"
    "            \"(recorder)\" for a drive the suite records on\n"
    "  inquiry   what the drive says it is\n"
    "  ready     whether the drive is ready\n"
    "  identify  the drive object's identity, model, class, place and readiness\n"
    "  caps      what the drive can do; only a recorder writes\n"
    "  toc       the disc's tracks and its lead-out\n"
    "  info      the disc's kind, file system, volume label and free blocks\n"
    "  read      COUNT blocks from BLOCK into OUTFILE (2048 bytes a data block, 2352 an\n"
    "            audio block); an OUTFILE that is not a disc image is replaced only with\n"
    "            --force, and OUTFILE takes its place only once it is complete; one in\n"
    "            a disc folder a virtual drive holds is refused\n"
    "DRIVE is a letter (\"E:\" or \"E\") or an address in hexadecimal (\"010\"). A drive that\n"
    "is becoming ready (a disc just loaded) is waited for before toc, info and read.\n"
    "  -h, --help  shows this text\n";

// How long a drive that reports becoming ready is waited for.
constexpr std::uint32_t kBecomingReadyWaitMs = 10000;

struct Drive {
    char letter = 0;
    int address = 0;
    std::string vendor;
    std::string product;
    bool recorder = false;
};

std::string Trimmed(const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The class the transport drives a device with: ATAPI on the first two adapters'
// first two targets, SCSI elsewhere.
std::uint16_t DeviceIdOf(int address)
{
    int cls = (address & 0x8EF) == 0 && AspiAdapterClass(address >> 8) == 1 ? 6 : 5;
    return static_cast<std::uint16_t>(cls << 12 | (address & 0x7FF));
}

int Command(int address, std::initializer_list<std::uint8_t> cdb, std::uint8_t* data, std::uint32_t length)
{
    AspiPacket* b = AspiGetPacket(DeviceIdOf(address));
    if (!b)
        return AspiError();
    b->Srb.Exec.CDBLen = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), b->Srb.Exec.CDBByte);
    b->Srb.Exec.BufPointer = data;
    b->Srb.Exec.BufLen = length;
    if (length)
        b->Srb.Header.Flags |= platform::scsi::aspi::SRB_DIR_IN;
    if (AspiPost(b) != 0)
        return AspiError();
    return AspiWait(b, 10);
}

// Whether the suite records on the drive: its page 2A may say more than that (the
// virtual drives all answer as recorders, and only the first of them records).
bool Records(int address)
{
    RVSetVirtualAdapter(AspiVirtualAdapter());
    return RVDrive(AspiMakeDeviceId(address >> 8, address >> 4 & 7, address & 7)).IsRecorder();
}

std::vector<Drive> Drives()
{
    std::vector<Drive> drives;
    if (!AspiUsesAspi()) {
        RVSptiEnum devices(true);
        for (int i = 0; i < devices.Count(); ++i) {
            RVSpti* d = devices.Item(i);
            if (d->InquiryData()[0] != 5)
                continue;
            drives.push_back({static_cast<char>(d->DriveLetter()), d->Address(), Trimmed(d->InquiryData() + 8, 8),
                              Trimmed(d->InquiryData() + 16, 16), Records(d->Address())});
        }
        return drives;
    }
    // ASPI knows no letters: ask every device, and the drive object for its letter,
    // which it finds where the system keeps its devices.
    RVSetVirtualAdapter(AspiVirtualAdapter());
    for (int adapter = 0; adapter < AspiHosts(); ++adapter) {
        for (int target = 0; target < 8; ++target) {
            for (int lun = 0; lun < 8; ++lun) {
                std::uint8_t data[96] = {};
                int address = adapter << 8 | target << 4 | lun;
                if (Command(address, {0x12, 0, 0, 0, 96, 0}, data, sizeof data) != 0)
                    break;
                if ((data[0] & 0x1F) != 5)
                    continue;
                RVDrive drive(AspiMakeDeviceId(adapter, target, lun));
                int letter = drive.Letter();
                drives.push_back({letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : '\0', address,
                                  Trimmed(data + 8, 8), Trimmed(data + 16, 16), drive.IsRecorder()});
            }
        }
    }
    return drives;
}

bool ParseDrive(const char* text, int& address)
{
    std::string s = text;
    if ((s.size() == 1 || (s.size() == 2 && s[1] == ':')) && std::isalpha(static_cast<unsigned char>(s[0]))) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        for (auto& d : Drives())
            if (d.letter == letter) {
                address = d.address;
                return true;
            }
        return false;
    }
    char* end = nullptr;
    long value = std::strtol(s.c_str(), &end, 16);
    if (s.empty() || *end != 0 || value < 0 || value > 0x7FF || (value & 0x88))
        return false;
    address = static_cast<int>(value);
    return true;
}

// The drive as messages name it: as it was typed, without a trailing colon.
std::string driveName;

// What the last request's failure was, in the drive's own words: its sense, or the
// transport's error.
int PrintFailure()
{
    // The failures a user meets most, in words of what to do about them.
    const DWORD sense = AspiSenseCode();
    if (AspiDriveGone(sense))
        return tool::Fail(driveName, "the drive could not be reached, as the virtual drive adapter is not running "
                                     "(vdrivectl start starts it)");
    if (AspiAdapterSilent(sense))
        return tool::Fail(driveName, tool::kAdapterSilent);
    if (sense == 0x056300 || sense == 0x052100)
        return tool::Fail(driveName, "the blocks asked for lie past the end of the disc");
    // Anything else: a sentence first, then the drive's own words and code.
    if (sense != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "%06X", static_cast<unsigned>(sense));
        std::string words = AspiSenseDescription(sense);
        for (char& c : words)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return tool::Fail(driveName, "the drive answered: " + words + " (sense code " + code + ")");
    }
    return tool::Fail(driveName, std::string("the request did not reach the drive's disc (") + AspiErrorText() +
                                     " error); vdrivectl status shows whether the disc in it could be loaded");
}

const char* ReadyText(std::uint8_t flags)
{
    if (flags & DRIVE_READY)
        return "ready";
    if (flags & DRIVE_BUSY)
        return "busy";
    if (flags & DRIVE_NO_MEDIUM)
        return "no medium";
    return "not ready";
}

const char* TrayText(std::uint8_t state)
{
    switch (state) {
    case TRAY_CLOSED: return "closed";
    case TRAY_OPEN: return "open";
    case TRAY_LOCKED: return "closed and locked";
    default: return "unknown";
    }
}

const char* YesNo(bool on) { return on ? "yes" : "no"; }

int Identify(int address)
{
    RVSetVirtualAdapter(AspiVirtualAdapter());
    RVDrive drive(AspiMakeDeviceId(address >> 8, address >> 4 & 7, address & 7));
    if (drive.Inquiry[0] == 0)
        return PrintFailure();
    std::printf("Address: %03X\nDeviceId: %04X\nVendor: %s\nProduct: %s\nName: %s\n", address, drive.DeviceId,
                drive.VendorName, drive.ProductName, drive.DisplayName.c_str());
    std::printf("DriveType: %04X\nDriveClass: %04X\nRecorder: %s\nVirtual: %s\n", drive.DriveType,
                drive.DriveClass, YesNo(drive.IsRecorder()), YesNo(drive.IsVirtualDrive()));
    if (drive.IsVirtualDrive())
        std::printf("Number: %d\n", drive.Inquiry[44]);
    std::printf("Location: %s\n", drive.GetLocationText());
    std::uint8_t flags = drive.TestReady(10);
    std::printf("Ready: %s\nTray: %s\n", ReadyText(flags), TrayText(drive.GetTrayState()));
    return 0;
}

int Capabilities(int address)
{
    RVSetVirtualAdapter(AspiVirtualAdapter());
    RVDrive drive(AspiMakeDeviceId(address >> 8, address >> 4 & 7, address & 7));
    std::uint8_t page[32] = {};
    if (drive.Inquiry[0] == 0 || !drive.GetCapabilities(page, sizeof page))
        return tool::Fail(driveName, "the drive gives no capabilities page");
    auto be16 = [&](int at) { return platform::GetBe16(page + at); };
    static const char* const mechanisms[8] = {"caddy", "tray", "pop-up", "reserved",
                                              "changer", "changer (cartridge)", "reserved", "reserved"};
    // A drive writes only where the suite records on it, whatever its page says.
    const std::uint8_t writes = drive.IsRecorder() ? page[3] : 0;
    std::printf("Reads CD-R: %s\nReads CD-RW: %s\nReads DVD: %s\n", YesNo(page[2] & 0x01), YesNo(page[2] & 0x02),
                YesNo(page[2] & 0x38));
    std::printf("Writes CD-R: %s\nWrites CD-RW: %s\nWrites DVD: %s\nTest write: %s\n", YesNo(writes & 0x01),
                YesNo(writes & 0x02), YesNo(writes & 0x30), YesNo(writes & 0x04));
    std::printf("Underrun protection: %s\nCD-TEXT: %s\nReads audio: %s\nMechanism: %s\n",
                YesNo(drive.SupportsUnderrunProtection()), YesNo(drive.SupportsCdText()), YesNo(page[5] & 0x01),
                mechanisms[page[6] >> 5]);
    std::printf("Maximum read speed: %d KB/s\nCurrent read speed: %d KB/s\n", be16(8), be16(14));
    if (writes & 0x37)
        std::printf("Maximum write speed: %d KB/s\nCurrent write speed: %d KB/s\n", be16(18), be16(20));
    return 0;
}

int Inquiry(int address)
{
    std::uint8_t data[96] = {};
    if (Command(address, {0x12, 0, 0, 0, 96, 0}, data, sizeof data) != 0)
        return PrintFailure();
    std::printf("Address: %03X\nType: %d\nVendor: %s\nProduct: %s\nRevision: %s\n", address, data[0] & 0x1F,
                Trimmed(data + 8, 8).c_str(), Trimmed(data + 16, 16).c_str(), Trimmed(data + 32, 4).c_str());
    return tool::kSuccess;
}

int Ready(int address)
{
    if (Command(address, {0, 0, 0, 0, 0, 0}, nullptr, 0) != 0)
        return PrintFailure();
    std::printf("Ready\n");
    return tool::kSuccess;
}

const char* ModeText(int mode)
{
    switch (mode) {
    case 0x08: return "audio";
    case 0x09: return "audio, pre-emphasis";
    case 0x10: return "mode 1";
    case 0x20: return "mode 2";
    case 0x21: return "mode 2 form 1";
    case 0x22: return "mode 2 form 2";
    default: return "unknown";
    }
}

const char* KindText(std::int32_t kind)
{
    switch (kind) {
    case DISC_KIND_AUDIO: return "audio";
    case DISC_KIND_DATA: return "data";
    case DISC_KIND_MIXED: return "mixed mode";
    case DISC_KIND_CDEXTRA: return "CD-Extra";
    case DISC_KIND_PHOTOCD: return "Photo CD";
    case DISC_KIND_VIDEOCD: return "Video CD";
    case DISC_KIND_AUDIODATA: return "audio and data";
    case DISC_KIND_BLANK: return "blank";
    default: return "none";
    }
}

const char* FileSystemText(int kind)
{
    switch (kind) {
    case 1: return "ISO 9660";
    case 2: return "ISO 9660 (DOS names)";
    case 19: return "Joliet";
    case 20: return "Romeo";
    default: return "none";
    }
}

// The drive knows the suite's own Joliet discs by their application stamp; a disc
// another writer made has its supplementary descriptor with a Joliet escape sequence
// all the same, and a primary descriptor alone is ISO 9660.
int FileSystemOf(RVDrive* drive, int session)
{
    const int found = drive->GetFileSystemType(session);
    if (found == 19 || found == 20)
        return found;
    const int first = drive->GetTrackStartFullToc(session);
    std::vector<std::uint8_t> blocks(5 * 2048);
    drive->SetBlockMode(0x10, -1);
    if (first < 0 || !drive->Read(first + 16, 5, -1, blocks.data()) || std::memcmp(blocks.data(), "\x01" "CD001", 6) != 0)
        return found;
    for (std::size_t at = 0; at < blocks.size() && blocks[at] != 0xFF; at += 2048) {

        const std::uint8_t* b = blocks.data() + at;
        const bool joliet = b[88] == '%' && b[89] == '/' && (b[90] == '@' || b[90] == 'C' || b[90] == 'E');
        if (b[0] == 0x02 && std::memcmp(b + 1, "CD001", 5) == 0 && joliet)
            return 19;
    }
    return found != 0 ? found : 1;
}

// A drive object for the address; null (with the failure printed) when it does not answer.
std::unique_ptr<RVDrive> OpenDrive(int address)
{
    RVSetVirtualAdapter(AspiVirtualAdapter());
    auto drive = std::make_unique<RVDrive>(AspiMakeDeviceId(address >> 8, address >> 4 & 7, address & 7));
    if (drive->Inquiry[0] == 0) {
        PrintFailure();
        return nullptr;
    }
    return drive;
}

// A drive object for the address, once a disc that is spinning up is ready.
std::unique_ptr<RVDrive> OpenDisc(int address)
{
    auto drive = OpenDrive(address);
    if (drive)
        drive->WaitWhileBecomingReady(kBecomingReadyWaitMs);
    return drive;
}

// The disc's last session is open: it has no lead-in yet, so its tracks are in no
// table of contents.
bool LastSessionOpen(RVDrive& drive)
{
    std::uint8_t disc[162] = {};
    return drive.ReadDiscInformation(disc) && (disc[2] & 0x03) == 1 && (disc[2] >> 2 & 0x03) == 1;
}

int Toc(int address)
{
    auto drive = OpenDisc(address);
    if (!drive)
        return 1;
    int last = drive->GetLastTrack();
    // A recorder answers a blank disc's TOC request with an error of no words, a
    // reader with a table that holds no track: the disc's own state says what it is.
    if (last == 0 || (last < 0 && (drive->IsBlankDisc() || drive->GetLastSession() == 0))) {
        std::printf("Blank disc: it has no table of contents yet\n");
        return 0;
    }
    if (last < 0)
        return PrintFailure();
    const bool open = LastSessionOpen(*drive);
    const int closed = drive->GetLastSession();
    if (open && closed <= 0) {
        std::printf("Session 1 open: the disc has no table of contents until the session is closed\n");
        return 0;
    }
    for (int track = 1; track <= last; ++track) {
        int start = drive->GetTrackStart(track);
        const int session = drive->GetTrackSession(track);
        if (start < 0 || session < 1)
            continue;
        int mode = drive->GetTrackBlockMode(track);
        std::printf("Track %2d  Session %d  Start %6d  Length %6d  Mode %02X (%s)\n", track, session, start,
                    drive->GetTrackLength(track), mode, ModeText(mode));
    }
    std::printf("Lead-out  %6d\n", drive->GetLeadOutAddress());
    if (open)
        std::printf("Session %d open: its tracks join the table of contents once it is closed\n", closed + 1);
    return 0;
}

int ReadBlocks(int address, const std::string& blockText, const std::string& countText, const std::string& path,
               bool force)
{
    long long block = 0, count = 0;
    if (!tool::ParseNumber(blockText, 0, 0x7FFFFFF, block))
        return tool::WrongUsage("BLOCK is a block number, not " + blockText);
    if (!tool::ParseNumber(countText, 1, 450000, count))
        return tool::WrongUsage("COUNT is a number of blocks from 1 to 450000, not " + countText);
    if (!tool::MayWriteImage(path, force, {nullptr, "", nullptr, true}))
        return tool::kFailure;
    auto drive = OpenDisc(address);
    if (!drive)
        return tool::kFailure;
    int mode = drive->GetBlockModeAt(static_cast<int>(block));
    bool audio = mode & 0x08;
    int size = audio ? 2352 : 2048;
    int readMode = audio ? mode : (mode & 0x20) ? 0x21 : 0x10;
    drive->SetBlockMode(readMode, size);
    tool::StagedOutput staged(path);
    platform::hostfs::File out;
    if (!staged.Begin() || !out.Open(staged.Work(), platform::hostfs::kWrite | platform::hostfs::kCreateNew))
        return tool::FailWithLastError(path);
    constexpr int kStep = 240;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kStep) * 2352);
    tool::Progress progress("Reading", count, "blocks");
    for (long long done = 0; done < count;) {
        int n = static_cast<int>(std::min<long long>(kStep, count - done));
        if (!drive->Read(static_cast<int>(block + done), n, size, buffer.data())) {
            progress.End();
            return PrintFailure();
        }
        if (!out.WriteAt(static_cast<std::uint64_t>(done) * size, buffer.data(), static_cast<std::size_t>(n) * size))
            return tool::FailWithLastError(path);
        done += n;
        progress.Show(done);
        staged.EndIfStopRequested();
    }
    progress.End();
    out.Close();
    if (!staged.Commit())
        return tool::FailWithLastError(path);
    std::printf("Read %lld blocks of %d bytes (%s)\n", count, size, ModeText(readMode));
    return tool::kSuccess;
}

int Info(int address)
{
    auto drive = OpenDisc(address);
    if (!drive)
        return 1;
    RVDriveDisc disc(drive.get());
    CDTRACKS tracks;
    int sessions = drive->GetLastSession();
    int last = drive->GetLastTrack();
    if (sessions > 0) {
        if (drive->IsPhotoCd())
            tracks.DiscKind = DISC_KIND_PHOTOCD;
        else if (drive->IsVideoCd())
            tracks.DiscKind = DISC_KIND_VIDEOCD;
        for (int track = 1; track <= last; ++track)
            // The open session's tracks are in no session yet.
            if (drive->GetTrackStart(track) >= 0 && drive->GetTrackSession(track) >= 1)
                tracks.AddTrack()->ReadFromDrive(&disc, track);
    }
    tracks.Recount();
    const bool open = LastSessionOpen(*drive);
    std::int32_t kind = sessions < 0 || (sessions == 0 && open) ? DISC_KIND_NONE : tracks.DiscKind;
    int fileSystem = sessions > 0 ? FileSystemOf(drive.get(), sessions) : 0;
    RVStr label;
    if (sessions > 0)
        drive->GetVolumeLabel(label);
    int free = drive->GetFreeBlocks();
    std::printf("Disc kind: %s\nSessions: %d\nTracks: %d\nFile system: %s\nVolume label: %s\n", KindText(kind),
                std::max(sessions, 0), tracks.Count(), FileSystemText(fileSystem),
                platform::AnsiToConsole(label.CStr()).c_str());
    if (free < 0)
        std::printf("Free blocks: unknown\n");
    else
        std::printf("Free blocks: %d\n", free);
    if (open)
        std::printf("Session %d open: its tracks are counted once it is closed\n", std::max(sessions, 0) + 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("scsitool", kUsage);
    tool::CommandLine line;
    if (int code = tool::ReadCommandLine(argc, argv, line); code >= 0)
        return code;
    const std::string& command = line.command;
    const std::vector<std::string>& a = line.args;
    const bool onDrive = command == "inquiry" || command == "ready" || command == "identify" || command == "caps" ||
                         command == "toc" || command == "info" || command == "read";
    if (command != "list" && !onDrive)
        return tool::WrongUsage("unknown command " + command);
    if (command == "list" && !a.empty())
        return tool::WrongUsage("list takes no arguments");
    if (onDrive && command != "read" && a.size() != 1)
        return tool::WrongUsage(command + " takes one DRIVE");
    if (command == "read" && a.size() != 4)
        return tool::WrongUsage("read takes DRIVE, BLOCK, COUNT and OUTFILE");
    if (line.force && command != "read")
        return tool::WrongUsage("--force is for read");
    // Stop requests wait for the program, which takes an unfinished file away.
    if (command == "read")
        platform::HoldStopRequests();
    // Asked before the drive is opened: the question opens and closes the drives itself.
    if (command == "read" && !tool::OutsideDiscs(a[3]))
        return tool::kFailure;
    int opened = AspiOpen();
    const platform::scsi::AdapterAnswer answer = platform::scsi::AdapterClient().Ask();
    const bool adapter = answer == platform::scsi::AdapterAnswer::Serving;
    const char* noAdapter =
        answer == platform::scsi::AdapterAnswer::Silent ? tool::kAdapterSilent : tool::kAdapterNotRunning;
    if (command == "list") {
        std::size_t listed = 0;
        if (opened == 0)
            for (auto& d : Drives()) {
                std::printf("%s %03X %s %s%s\n", d.letter ? std::string{d.letter, ':'}.c_str() : "-", d.address,
                            d.vendor.c_str(), d.product.c_str(), d.recorder ? " (recorder)" : "");
                ++listed;
            }
        AspiClose();
        // An empty list would read as a computer without drives.
        return listed == 0 && !adapter ? tool::Fail("", noAdapter) : 0;
    }
    driveName = "drive " + a[0];
    if (driveName.back() == ':')
        driveName.pop_back();
    int address = 0;
    if (opened != 0 || !ParseDrive(a[0].c_str(), address)) {
        AspiClose();
        return tool::Fail(driveName, adapter ? "no such drive" : std::string("no such drive (") + noAdapter + ")");
    }
    int result;
    if (command == "toc")
        result = Toc(address);
    else if (command == "info")
        result = Info(address);
    else if (command == "read")
        result = ReadBlocks(address, a[1], a[2], a[3], line.force);
    else if (command == "identify")
        result = Identify(address);
    else if (command == "caps")
        result = Capabilities(address);
    else if (command == "inquiry")
        result = Inquiry(address);
    else
        result = Ready(address);
    AspiClose();
    return result;
}
