/*
 * Starts an outside program for the disc in a virtual drive and, with a chosen player, feeds it
 * the disc's files one at a time. Play tries the console emulator first; then ScanDisc fills
 * extension_, files_, next_, title_ and pending_, which the M3U handler, the chosen player and the
 * ASX playlist share as they are tried in that order. After PlayNext starts a file pending_ stays
 * set, while a started playlist or emulator clears it. Poll depends on that: it watches the
 * pending drive's record and calls Play without a drive once the end of a track has been read.
 */
#include "mirel/playmmd.h"

#include "common/langtext.h"
#include "common/settings.h"
#include "mirel/playmmdform.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/vcl/shell.h"
#include "platform/xmltext.h"
#include "rvl/rvfile.h"
#include "rvl/rvregistry.h"
#include "rvl/rvstr.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/format/header_file.h"
#include "virtual/format/mirel_format.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/format/vdrive_info.h"
#include "virtual/quarnd.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A program's file name is appended directly, so the trailing backslash is needed; the default
// value of such a key is the program's path.
constexpr const char* kAppPaths = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr const char* kSettings = "PlayMmd";
constexpr int kPlayerExtensions = 1062;
// Milliseconds, as it is compared with a difference of GetTickCount values.
constexpr std::uint32_t kRestartWindow = 2000;
constexpr int kAudioDisc = 1;

struct Entry {
    std::string name;
    platform::DWORD attributes = 0;
};

std::string Lower(std::string text)
{
    // The inner cast matters: where char is signed, a byte above 0x7F would reach tolower as a
    // negative number, which lies outside its range.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text after the last dot, lower case; empty without a dot.
std::string ExtensionOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "D:\a.b\track" has no extension, while
    // "D:\Track.MP3" gives "mp3".
    const std::size_t slash = name.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(name.substr(dot + 1));
}

// Cuts the folder before the extension, so that a dot in a folder name does no harm:
// "D:\a.b\song.one.mp3" becomes "song.one".
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Gives "D:" without a backslash; callers put one in front of the file name. Neither drive nor its
// Drive() may be null.
std::string DriveRoot(RVQuarnd* drive)
{
    return std::string(1, static_cast<char>(drive->Drive()->Letter())) + ":";
}

// A folder that cannot be listed gives an empty list, not an error. Hidden entries, folders and
// the dot entries are all kept, so the caller has to sift them.
std::vector<Entry> ListFolder(const std::string& folder)
{
    std::vector<Entry> entries;
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(folder + "\\*.*", data);
    if (find == platform::INVALID_HANDLE_VALUE) return entries;
    do entries.push_back({data.fileName, data.attributes});
    while (platform::FindNextFile(find, data));
    platform::FindClose(find);
    // In name order, as the shell lists a folder.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return Lower(a.name) < Lower(b.name); });
    return entries;
}

// The empty value name reads the key's default value. A key that cannot be opened leaves the
// result empty, which callers treat as "not installed".
std::string DefaultValue(platform::HKEY root, const std::string& path)
{
    RVRegistry2 key(root, nullptr);
    std::string value;
    if (key.OpenKey(root, path.c_str(), false)) key.ReadString("", value);
    return value;
}

// Outside players are programs of the host: they get host paths.
std::string HostForm(const std::string& path)
{
    std::string host;
    // A path that cannot be converted is handed on unchanged.
    return platform::WinToHostPath(path, host) ? host : path;
}

// An unset player or a missing registry value arrives here as an empty string and counts as no
// file.
bool IsFile(const std::string& path) { return !path.empty() && RVPathExists(path.c_str(), 0); }

std::string TempFile(const char* name)
{
    std::string folder;
    platform::GetTempPath(folder);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + name;
}

bool WriteLines(const std::string& path, const std::string& text)
{
    RVFile file(path.c_str(), "wb");
    return file.IsOpen() && file.Write(text.data(), static_cast<platform::DWORD>(text.size()));
}

std::string AsxText(const std::string& name, const std::vector<std::string>& files, bool magazine)
{
    std::string text = "<Asx Version = \"3.0\" >\r\n";
    // Names, titles and paths are escaped because a plain "A & B" would make the playlist
    // malformed XML.
    text += "<Param Name = \"Name\" Value = \"" + platform::XmlEscaped(name) + "\" />\r\n\r\n";
    text += "<Param Name = \"AllowShuffle\" Value = \"no\" />\r\n\r\n";
    for (const std::string& file : files) {
        const std::string ext = ExtensionOf(file);
        // Either way the title is read from the file itself. The magazine's files go to the tag
        // reader whatever their extension; a disc's files are sorted by GetTitle.
        const std::string title = magazine ? VDPlayMmd::GetMp3Title(file) : VDPlayMmd::GetTitle(file);
        text += "<Entry>\r\n";
        text += "<Title > " + platform::XmlEscaped(title) + "</Title>\r\n\r\n";
        text += std::string("<Param Name = \"MediaType\" Value = \"") +
                (ext == "mp3" || ext == "wav" ? "audio" : "video") + "\" />\r\n\r\n";
        // The path is converted first and escaped second; the other way round, the conversion
        // would be given "&amp;" as part of a file name.
        text += "<Ref href = \"" + platform::XmlEscaped(HostForm(file)) + "\"/>\r\n\r\n";
        text += "</Entry>\r\n\r\n";
    }
    text += magazine ? "</Asx>\r\n" : "</Asx>";
    return text;
}

// A program and one argument as one command line, each quoted as it needs.
std::string CommandOf(const std::string& program, const std::string& argument)
{
    std::string line = vcl::QuoteArgument(program);
    // An empty argument adds nothing, which is how PlayConsoleDisc starts the emulator by its name
    // alone.
    if (!argument.empty()) line += " " + vcl::QuoteArgument(HostForm(argument));
    return line;
}

// Sound files get a minimised window that leaves the focus where it is; anything else opens
// normally.
int ShowFor(const std::string& extension)
{
    return extension == "mp3" || extension == "wav" ? vcl::SW_SHOWMINNOACTIVE : vcl::SW_SHOWNORMAL;
}

} // namespace

// The folder is given without a trailing backslash, since one is inserted for the search and again
// for each result: "D:" and "a.mp3" give "D:\a.mp3". No match and an unreadable folder both return
// an empty list.
std::vector<std::string> FindMediaFiles(const std::string& folder, const char* pattern)
{
    std::vector<std::string> files;
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(folder + "\\" + pattern, data);
    if (find == platform::INVALID_HANDLE_VALUE) return files;
    do
        if (!(data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) files.push_back(data.fileName);
    while (platform::FindNextFile(find, data));
    platform::FindClose(find);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    for (std::string& name : files) name = folder + "\\" + name;
    return files;
}

// The letter is a character code such as 'D', not a drive index. Finding one entry settles the
// answer, so the search is closed at once.
bool IsDriveRootListable(int letter)
{
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(std::string(1, static_cast<char>(letter)) + ":\\*.*", data);
    if (find == platform::INVALID_HANDLE_VALUE) return false;
    platform::FindClose(find);
    return true;
}

VDPlayMmd::VDPlayMmd()
{
    RVRegistry2 settings(LangText(22));
    if (settings.OpenKey(kSettings, false)) {
        settings.ReadString("Player", Player);
        // The present Delay is passed as the default, so a missing value keeps the 3000 ms of the
        // declaration.
        Delay = settings.ReadInt("Delay", Delay);
    }
    if (Player.empty()) Player = DefaultValue(platform::HKEY_LOCAL_MACHINE, std::string(kAppPaths) + "WinDVD.exe");
    // Tested after the fallback, so the check covers both the stored player and the one from App
    // Paths. An emptied Player makes PlayNext start nothing.
    if (!IsFile(Player)) Player.clear();
}

bool VDPlayMmd::Play(RVQuarnd* drive, bool configureFirst)
{
    // Cancelling the dialog also cancels the playing, before anything about the disc is looked at.
    if (configureFirst && !Configure()) return false;
    if (!drive) {
        if (!pending_) return false;
        return PlayWithWinDvd() || PlayNext();
    }
    if (!drive->MountedDisc()) return false;
    // Must come before ScanDisc, which leaves exe files out and refuses a disc with a visible
    // folder in its root, so a console disc could be turned away there.
    if (PlayConsoleDisc(drive)) return true;
    if (!ScanDisc(drive)) return false;
    // PlayWithWinDvd calls PlayNext itself. When that fails, either next_ has reached the end of
    // files_ or the player does not suit, so the second PlayNext starts nothing either; files_ and
    // title_ remain for PlayAsx.
    if (PlayM3u() || PlayWithWinDvd() || PlayNext()) return true;
    if (!(extension_ == "wav" && drive->MountedDisc()->GetCdType() == kAudioDisc) && PlayAsx()) return true;
    pending_ = nullptr;
    return false;
}

// Works on the ticks in the drive's record, where 0 means that none was noted. With Delay 3000 and
// a track end read at tick 10000, a poll at 13000 still waits and one at 13001 starts the next
// file. The unsigned subtraction stays right when the tick counter wraps: now 0x100 minus tail
// 0xFFFFFF00 is 512 ms.
void VDPlayMmd::Poll()
{
    if (!pending_ || !pending_->Record()) return;
    VDriveInfo info;
    info.Read(pending_->Record());
    const std::uint32_t now = platform::GetTickCount();
    // A read near a track's start: the player went back, the end it read is done with.
    if (info.TrackHeadTick != 0 && now - info.TrackHeadTick < kRestartWindow) handledTail_ = info.TrackTailTick;
    const std::uint32_t tail = info.TrackTailTick;
    if (tail != 0 && tail != handledTail_ && now - tail > static_cast<std::uint32_t>(Delay)) {
        // Marked before Play, so that the same end cannot set off a second file on the next tick.
        handledTail_ = tail;
        Play(nullptr);
    }
}

bool VDPlayMmd::Configure()
{
    TFormPlayMmd form(nullptr);
    if (!form.Execute(*this)) return false;
    RVRegistry2 settings(LangText(22));
    // Execute has already put the new values into this object, so they hold for this run even when
    // they cannot be stored, and the result is still true.
    if (!settings.OpenKey(kSettings, true)) return true;
    settings.WriteInt("Delay", Delay);
    settings.WriteString("Player", Player.c_str());
    return true;
}

// Needs the emulator installed and at least one exe in the root with the console's signature. An
// exe that is empty or cannot be read is passed over, but a readable one without the signature
// rules the disc out, even after others matched.
bool VDPlayMmd::PlayConsoleDisc(RVQuarnd* drive)
{
    const std::string emulator = DefaultValue(platform::HKEY_LOCAL_MACHINE, std::string(kAppPaths) + "Connectix VGS.exe");
    if (!IsFile(emulator)) return false;
    const std::string root = DriveRoot(drive);
    bool match = false;
    for (const Entry& entry : ListFolder(root)) {
        if (ExtensionOf(entry.name) != "exe") continue;
        char head[512] = {};
        RVFile file((root + "\\" + entry.name).c_str(), "rb");
        const platform::DWORD got = file.IsOpen() ? file.Read(head, sizeof head) : 0;
        if (got == 0) continue;
        // Nine bytes are compared, the eight characters and the zero after them; a shorter file
        // fails on its length first.
        if (got < 9 || std::memcmp(head, "PS-X EXE\0", 9) != 0) return false;
        match = true;
    }
    return match && RunPlayer(emulator, {});
}

// Succeeds only when the visible files in the root, apart from those left out below, share one
// extension. The old list is dropped at the start, but pending_ and title_ change only on success.
// Tracks kept in files of their own set the playing order; without any, the name order of the
// listing does.
bool VDPlayMmd::ScanDisc(RVQuarnd* drive)
{
    extension_.clear();
    files_.clear();
    next_ = 0;
    const std::string root = DriveRoot(drive);
    std::vector<Entry> listing = ListFolder(root);
    // Runs backwards so that erasing an entry does not move those still to be visited. The
    // reference e is dead after an erase, hence the continue each time.
    for (std::size_t i = listing.size(); i-- > 0;) {
        const Entry& e = listing[i];
        const bool dots = e.name == "." || e.name == "..";
        if (dots || (e.attributes & platform::FILE_ATTRIBUTE_HIDDEN)) {
            listing.erase(listing.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Hidden folders are already gone here; a visible one ends the scan.
        if (e.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) return false;
        const std::string ext = ExtensionOf(e.name);
        // Files that merely accompany the media do not count: "01.mp3", "02.mp3" and "autorun.inf"
        // give "mp3", while a "cover.jpg" beside them makes the extensions differ and the scan
        // fail.
        if (ext.empty() || ext == "ico" || ext == "inf" || ext == "exe") {
            listing.erase(listing.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (extension_.empty()) extension_ = ext;
        else if (ext != extension_) return false;
    }
    RVQuarn* disc = drive->MountedDisc();
    HeaderFile header;
    DiscError error;
    if (disc && header.Open(disc->HeaderPath(), error)) {
        // The count comes from the file; the table holds no more than its entries.
        const int tracks = std::min<int>(disc->TrackCount, static_cast<int>(disc->Tracks.size()));
        for (int i = 0; i < tracks; ++i) {
            const MirelTrack& track = disc->Tracks[static_cast<std::size_t>(i)];
            VDAltRecord record;
            // Only a track stored in a file of its own has a record with a path; other tracks and
            // unreadable records are skipped.
            if (!(track.Storage & STORAGE_ALT_FILE) || !ReadAltRecord(header, track.Offset, record, error)) continue;
            const std::string& path = record.Path();
            const std::size_t dot = path.rfind('.');
            // The drive shows cda entries for a track kept as wav. Leaving the loop with nothing
            // gathered lets the listing below supply the cda files instead.
            if (extension_ == "cda" && dot != std::string::npos && path.substr(dot + 1) == "wav") break;
            const std::size_t slash = path.find_last_of("\\/");
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            auto listed = std::find_if(listing.begin(), listing.end(),
                                       [&](const Entry& e) { return Lower(e.name) == Lower(name); });
            // The copy on the virtual drive is preferred, found by name without regard to case:
            // "C:\Music\A.mp3" becomes "D:\a.mp3" if the root of D: lists "a.mp3". This matters
            // for Poll, which follows reads through the drive. A name not listed keeps its own
            // path.
            files_.push_back(listed != listing.end() ? root + "\\" + listed->name : path);
        }
    }
    if (files_.empty())
        for (const Entry& e : listing) files_.push_back(root + "\\" + e.name);
    // Has to follow both ways of filling files_: an audio disc that shows wav files is refused
    // here, whichever way they were found.
    if (extension_ == "wav" && disc && disc->GetCdType() == kAudioDisc) files_.clear();
    if (files_.empty()) return false;
    pending_ = drive;
    title_ = disc ? disc->DiscName() : std::string();
    return true;
}

// Looks the handler up in two steps: the default value of ".m3u" names a file class, and that
// class's open command is the handler. The mp3 list then goes out as one playlist.
bool VDPlayMmd::PlayM3u()
{
    const std::string type = DefaultValue(platform::HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\.m3u");
    const std::string handler =
        type.empty() ? std::string() : DefaultValue(platform::HKEY_LOCAL_MACHINE, "\\Software\\CLASSES\\" + type + "\\shell\\open\\command");
    if (extension_ != "mp3" || handler.empty()) return false;
    const std::string playlist = TempFile("mireltmp.m3u");
    std::string text;
    for (const std::string& file : files_) text += HostForm(file) + "\r\n";
    WriteLines(playlist, text);
    bool started = false;
    if (Lower(handler).find("scmpx.exe") != std::string::npos) {
        // The playlist takes the place of the command's last "%1"; nothing in the
        // registry's command line is taken as a format.
        std::string command = handler;
        const std::size_t token = command.rfind("%1");
        if (token != std::string::npos) command.replace(token, 2, vcl::QuoteArgument(HostForm(playlist)));
        started = vcl::StartCommandLine(command, vcl::SW_SHOWMINNOACTIVE, &process_) > 31;
    }
    // Also the second try when the direct start above failed. No process id comes back this way,
    // so process_ keeps its former value.
    if (!started) started = vcl::ShellStart("play", playlist, {}, {}, vcl::SW_SHOWMINNOACTIVE) > 32;
    // The playlist holds every file, so Poll must not send further ones.
    if (started) pending_ = nullptr;
    return started;
}

bool VDPlayMmd::PlayWithWinDvd()
{
    const std::size_t slash = Player.find_last_of('\\');
    // The backslash stays in the compared text, so the whole file name has to match:
    // "C:\x\WinDVD.exe" passes, "C:\x\MyWinDVD.exe" does not, nor does a bare name without a
    // folder.
    const std::string name = Lower(slash == std::string::npos ? Player : Player.substr(slash));
    return name == "\\windvd.exe" && PlayNext();
}

// Starts the file at next_ and leaves next_ behind it, so that repeated calls walk through files_.
// It depends on ScanDisc having set extension_, which must appear in the semicolon-separated list
// of the language text.
bool VDPlayMmd::PlayNext()
{
    bool started = false;
    RVTokens extensions(LangText(kPlayerExtensions), ';');
    bool known = false;
    for (int i = 0; i < extensions.Count(); ++i) known = known || Lower(extensions.Token(i)) == extension_;
    if (known && IsFile(Player)) {
        // A file that cannot be started is skipped for good: if the first of three fails and the
        // second starts, next_ is 2 and the next call takes the third.
        while (!started && next_ < files_.size()) {
            const std::string& file = files_[next_++];
            started = vcl::StartCommandLine(CommandOf(Player, file), ShowFor(extension_), &process_) > 32;
        }
    }
    // Whatever end tick the record holds now belongs to earlier reading. Taking it as handled
    // keeps Poll from skipping the file just started.
    if (pending_ && pending_->Record()) {
        VDriveInfo info;
        info.Read(pending_->Record());
        handledTail_ = info.TrackTailTick;
    }
    // The list is used up or the player does not suit. Clearing pending_ ends the sequence, as
    // Poll then returns at its first test.
    if (!started) {
        pending_ = nullptr;
        process_ = 0;
    }
    return started;
}

bool VDPlayMmd::PlayAsx()
{
    static const char* const kAsxExtensions[] = {"wav", "mp1", "mp2", "mp3", "wma"};
    if (std::find(std::begin(kAsxExtensions), std::end(kAsxExtensions), extension_) == std::end(kAsxExtensions))
        return false;
    std::string player;
    // The first registered name wins; whether its file exists is tested later, in RunPlayer.
    for (const char* name : {"wmplayer.exe", "mplayer2.exe", "mplayer.exe"}) {
        player = DefaultValue(platform::HKEY_LOCAL_MACHINE, std::string(kAppPaths) + name);
        if (!player.empty()) break;
    }
    if (player.empty() && (extension_ == "wav" || extension_ == "mp3")) {
        player = DefaultValue(platform::HKEY_CLASSES_ROOT, "\\AudioCD\\shell\\play\\command");
        player = player.substr(0, player.find(' '));
    }
    // A quoted path loses its quotes, because RunPlayer tests it as a file and CommandOf quotes it
    // anew where needed.
    if (!player.empty() && player[0] == '"') {
        player.erase(0, 1);
        player = player.substr(0, player.rfind('"'));
    }
    if (player.empty()) return false;
    const std::string playlist = TempFile("mireltmp.asx");
    WriteAsx(playlist);
    return RunPlayer(player, playlist);
}

// For programs that take over the whole disc in one start: success clears pending_, so Poll sends
// no further files. A failure leaves pending_ to the caller.
bool VDPlayMmd::RunPlayer(const std::string& program, const std::string& argument)
{
    if (!IsFile(program)) return false;
    const bool started = vcl::StartCommandLine(CommandOf(program, argument), ShowFor(extension_), &process_) > 32;
    if (started) pending_ = nullptr;
    return started;
}

bool VDPlayMmd::WriteAsx(const std::string& path) const { return WriteLines(path, AsxText(title_, files_, false)); }

std::string VDPlayMmd::WriteMagazineAsx(const std::vector<std::string>& files)
{
    const std::string path = TempFile("mirsctemp.asx");
    WriteLines(path, AsxText("Virtual Disc Magazine", files, true));
    return path;
}

std::string VDPlayMmd::GetTitle(const std::string& file)
{
    return ExtensionOf(file) == "wma" ? GetWmaTitle(file) : GetMp3Title(file);
}

// Reads the ID3v1 tag, the last 128 bytes of a file: "TAG", then a title field of 30 bytes.
// Without a complete tag the file's name serves as the title.
std::string VDPlayMmd::GetMp3Title(const std::string& file)
{
    RVFile f(file.c_str(), "rb");
    char tag[128] = {};
    if (f.IsOpen() && f.Seek(-128, platform::FILE_END) && f.Read(tag, sizeof tag) == sizeof tag &&
        std::memcmp(tag, "TAG", 3) == 0) {
        // A title that fills all 30 bytes has no closing zero, so the length is bounded by the
        // field.
        std::string title(tag + 3, strnlen(tag + 3, 30));
        title.erase(0, title.find_first_not_of(' '));
        title.erase(title.find_last_not_of(' ') + 1);
        return title;
    }
    return BaseName(file);
}

std::string VDPlayMmd::GetWmaTitle(const std::string& file)
{
    RVFile f(file.c_str(), "rb");
    std::uint8_t bytes[1024] = {};
    // A file that cannot be opened counts as 0 bytes read, which leads to the file name at the
    // end.
    const platform::DWORD got = f.IsOpen() ? f.ReadAt(64, bytes, sizeof bytes) : 0;
    // The first UTF-16 text within the bytes read, ended by a zero unit or their end.
    std::u16string wide;
    // Each pair of bytes forms one unit, low byte first: 0x41 0x00 is 'A'. The test on i + 1 drops
    // an odd last byte and also holds when nothing was read.
    for (platform::DWORD i = 0; i + 1 < got; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        wide += unit;
    }
    const std::string title = platform::Utf16ToAnsi(wide);
    return title.empty() ? BaseName(file) : title;
}
