// cdrec: the recording engine's worker threads from the command line, run as the
// write dialog runs them.
//   cdrec write DRIVE IMAGE|WAV... [--tao|--sao] [--test] [--close]
//   cdrec read DRIVE FIRST COUNT FILE [--errors MODE] [--trim]
//   cdrec info DRIVE
//   cdrec verify DRIVE IMAGE START
//   cdrec close DRIVE
// DRIVE is a letter ("D:" or "D") or an address in hexadecimal ("200").
#include "common/langtext.h"
#include "disc/disckind.h"
#include "disc/wave.h"
#include "disc/zvfile.h"
#include "platform/adapterstart.h"
#include "platform/byteorder.h"
#include "platform/daemon.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/userpath.h"
#include "recording/Thrdinfo.h"
#include "recording/thrdcd.h"
#include "recording/threadwait.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "virtual/quarnd.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"
#include "tools/support/progress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: cdrec write DRIVE IMAGE|WAV... [--tao|--sao] [--test] [--close]\n"
    "       cdrec read DRIVE FIRST COUNT FILE [--errors MODE] [--trim] [--force]\n"
    "       cdrec info DRIVE\n"
    "       cdrec verify DRIVE IMAGE START\n"
    "       cdrec close DRIVE\n"
    "The recording engine's threads on a recorder:\n"
    "  write   writes one session: a data track for each disc image, an audio track for\n"
    "          each WAV file, track at once (--tao, the default) or session at once\n"
    "          (--sao); --test writes nothing to the disc; --close makes the session the\n"
    "          disc's last: the disc is closed and takes nothing more. Without it the\n"
    "          disc takes a further session, however this one was written. The\n"
    "          session is closed at the end, and only when every track was written.\n"
    "          WAV files must be CD audio (16-bit stereo PCM at 44,100 Hz, or a rate\n"
    "          that divides it by 2, 3 or 4) of at least 150 blocks (2 seconds), and\n"
    "          the tracks must fit the room left on the disc; nothing is written\n"
    "          otherwise. A data track shorter than 300 blocks (4 seconds, the\n"
    "          shortest track a recorder writes) is padded with zero blocks to 300. A\n"
    "          disc larger than a CD (more than 450,000 blocks) is written session at\n"
    "          once only\n"
    "  read    COUNT blocks from FIRST into FILE: exactly those blocks, or a WAV file when\n"
    "          its name ends in .wav, which holds them and two blocks of silence after;\n"
    "          --errors says what an unreadable block does: stop (the default), fill\n"
    "          (zeros, and on), skip (fill, and jump runs longer than 32), jump (fill the\n"
    "          rest of a bad transfer and jump the run), rest (fill everything after the\n"
    "          first bad block), or the number 1, 4, 2, 8 or 16; --trim leaves out the\n"
    "          silence at the start and end of a WAV file. An existing FILE is\n"
    "          replaced only when it is a WAV file or a disc image, or with --force;\n"
    "          a FILE in a disc folder a virtual drive holds is refused\n"
    "  info    the disc's sessions and tracks (\"closed\" or \"full\" when it takes no\n"
    "          further session), volume name and catalogue number, a session left\n"
    "          open with its tracks (\"open\" after a track never closed), and the\n"
    "          block at which an image for the next session must start\n"
    "  verify  compares the disc from block START with IMAGE\n"
    "  close   closes the disc's open session\n"
    "DRIVE is a letter (\"D:\" or \"D\") or an address in hexadecimal (\"200\"). An interrupt\n"
    "stops a thread between two transfers. A track-at-once write stopped so keeps every\n"
    "block it wrote, in a closed track, and leaves its session open; one whose program\n"
    "is killed leaves its track open too. cdrec close closes what was left open. A\n"
    "session-at-once write stopped so closes its session at the length announced; the\n"
    "blocks it did not write cannot be read.\n"
    "  -h, --help  shows this text\n";

std::string driveName;

// The shortest audio track a disc keeps readable.
constexpr int kShortestAudio = 150;
// The shortest track a recorder writes (4 seconds): a shorter data track is padded
// with zero blocks up to it, as writers do.
constexpr int kShortestTrack = 300;

// The options after the words.
struct Options {
    std::vector<std::string> words;
    bool tao = false, sao = false, test = false, close = false, trim = false, force = false;
    std::string errors;
};

// Progress on the terminal, and an interrupt passed on as a cancel.
class ToolView : public DiscThreadView {
public:
    ToolView(tool::Progress& progress, std::int64_t base = 0) : progress_(progress), base_(base) {}
    void Progress(std::int32_t done) override { progress_.Show(base_ + done); }
    bool CancelRequested() override { return stopped_ || (stopped_ = platform::TakeStopRequest()); }
    bool Stopped() const { return stopped_; }

private:
    tool::Progress& progress_;
    std::int64_t base_;
    bool stopped_ = false;
};

// Ends the program as the interrupt taken last would have, saying so.
[[noreturn]] void EndStopped()
{
    tool::Fail(driveName, "stopped");
    platform::EndForStopRequest();
}

// An interrupt that ended a wait on the adapter, with no thread there to take it.
void EndIfStopRequested()
{
    if (platform::TakeStopRequest())
        EndStopped();
}

std::string WinPath(const std::string& host)
{
    std::string win;
    return platform::HostToWinPath(host, win) ? win : host;
}

RVDrive* FindDrive(RVDriveKeeper& keeper, const std::string& text)
{
    std::string s = text;
    if ((s.size() == 1 || (s.size() == 2 && s[1] == ':')) && std::isalpha(static_cast<unsigned char>(s[0])))
        return keeper.FindByLetter(std::toupper(static_cast<unsigned char>(s[0])));
    char* end = nullptr;
    long address = std::strtol(s.c_str(), &end, 16);
    if (s.empty() || *end != 0)
        return nullptr;
    for (int i = 0; i < keeper.Count(); ++i)
        if (RVDrive* d = keeper.GetDrive(i); d && (d->DeviceId & 0x7FF) == address)
            return d;
    return nullptr;
}

// Why a drive that only reads takes no write, and which drive would.
std::string NotARecorder(RVDriveKeeper& keeper)
{
    for (int i = 0; i < keeper.Count(); ++i) {
        RVDrive* d = keeper.GetDrive(i);
        const int letter = d ? d->Letter() : 0;
        if (d && d->IsRecorder() && letter >= 'A' && letter <= 'Z')
            return std::string("the drive only reads and cannot record; the recorder is ") + static_cast<char>(letter) +
                   ":";
    }
    return "the drive only reads and cannot record, and no drive here records";
}

// A thread's failure in the words of its error box, with its own last message unless
// that reports a step that went well; then, as a sentence of its own, what became of
// the disc.
int ThreadFailure(char kind, const TDiscThread& t, const std::string& file, const std::string& disc = {},
                  const std::string& folder = {})
{
    if (t.ThreadStatus == THREAD_CANCELLED)
        return tool::Fail(driveName, disc.empty() ? "stopped" : "stopped. " + disc);
    std::string text = StatusText(kind, t.ThreadStatus, t.FirstSenseCode, file, folder);
    if (text.empty()) {
        const char* job = kind == 'w' ? "the write" : kind == 'r' ? "the read" : "the verification";
        char status[96];
        std::snprintf(status, sizeof status, "%s ended without giving a reason (status %X)", job,
                      static_cast<unsigned>(t.ThreadStatus));
        text = status;
    }
    const std::string message = t.Message;
    // A drive gone away has only its transport's code to add, which says nothing more.
    if (!message.empty() && message.find("successful") == std::string::npos && !AspiDriveGone(t.FirstSenseCode) &&
        !AspiAdapterSilent(t.FirstSenseCode))
        text += message.back() == '.' ? " " + message : " (" + message + ")";
    if (!disc.empty())
        text += (text.back() == '.' ? " " : ". ") + disc;
    return tool::Fail(driveName, text);
}

struct Track {
    std::string file;    // Windows form
    bool audio = false;
    int blocks = 0;
    int padding = 0;     // zero blocks after a short data track
    int Length() const { return blocks + padding; }
};

// A file that says it is sound (a RIFF file, or a name ending in .wav) must be CD audio.
bool CheckWave(const std::string& f, const std::string& win)
{
    std::uint8_t head[4] = {};
    const bool riff = ReadFileHead(win.c_str(), head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0;
    const bool named = f.size() > 4 && strcasecmp(f.c_str() + f.size() - 4, ".wav") == 0;
    if (!riff && !named)
        return true;
    if (!IsWaveFile(win.c_str()))
        return tool::Fail(f, "is not CD audio: a WAV file here must be 16-bit stereo PCM at 44,100 Hz (or "
                             "22,050, 14,700 or 11,025 Hz), with its format chunk first"), false;
    return true;
}

// What write and verify read, said after a source that is none.
constexpr const char* kWriteSources = "a track is written from a disc image or a WAV file";
constexpr const char* kVerifySources = "a disc is verified against a disc image or a WAV file";

bool ReadTracks(const std::vector<std::string>& files, std::vector<Track>& tracks)
{
    for (const std::string& f : files) {
        Track t;
        t.file = WinPath(f);
        if (!tool::IsReadableFile(f, kWriteSources) || !CheckWave(f, t.file))
            return false;
        if (TrackSourceShort(t.file)) {
            tool::Fail(f, "holds less sound than its header says, so its track cannot be written whole; nothing "
                          "was written");
            return false;
        }
        ZvFile reader;
        if (!reader.Open(t.file.c_str())) {
            tool::Fail(f, reader.LastError.empty() ? "cannot be opened" : reader.LastError);
            return false;
        }
        t.audio = reader.SourceKind == ZV_WAVE;
        const int size = t.audio ? 2352 : 2048;
        t.blocks = static_cast<int>((static_cast<std::uint64_t>(reader.Size()) + size - 1) / size);
        if (t.blocks == 0) {
            tool::Fail(f, "holds no data");
            return false;
        }
        if (t.audio && t.blocks < kShortestAudio) {
            tool::Fail(f, "lasts " + std::to_string(t.blocks) + " blocks; an audio track needs at least " +
                              std::to_string(kShortestAudio) + " (2 seconds)");
            return false;
        }
        if (!t.audio)
            t.padding = std::max(kShortestTrack - t.blocks, 0);
        tracks.push_back(t);
    }
    return true;
}

// A recorder's refusal in words, its code after them.
std::string SenseWords(std::uint32_t sense)
{
    if (AspiDriveGone(sense))
        return "the drive could not be reached, as the virtual drive adapter is not running";
    if (AspiAdapterSilent(sense))
        return std::string(tool::kAdapterSilent);
    if (AspiNoRoom(sense))
        return "the disk that holds the virtual disc is full";
    char code[24];
    std::snprintf(code, sizeof code, " (sense code %06X)", static_cast<unsigned>(sense));
    std::string words = sense == 0 ? "it gave no reason" : AspiSenseDescription(sense);
    for (char& c : words)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words + code;
}

// A session written at once that was stopped: a recorder that ended it whole shows the
// disc complete, or appendable with an empty session after it, as the write asked.
std::string WhatBecameOfTheSession(RVDrive* drive)
{
    std::uint8_t disc[162] = {};
    if (!drive->ReadDiscInformation(disc))
        return "The session may be unusable.";
    const int state = disc[2] & 0x03, last = disc[2] >> 2 & 0x03;
    if (state == 2)
        return std::string(LangText(2112)) + " " + LangText(730);
    if (state == 1 && last == 0)
        return std::string(LangText(2112)) + " " + LangText(2113);
    return "The session may be unusable.";
}

// After a failed track: what the disc now holds, and how it is made readable. folder:
// the disc's folder in host form, for the way back to a drive that lost it.
std::string WhatBecameOfTheDisc(RVDrive* drive, const TThreadWriteCd& t, const Options& o, std::int64_t before,
                                const std::string& folder)
{
    const bool sao = o.sao;
    if (o.test || (before + t.BlocksDone == 0 && !sao))
        return "Nothing was written; the disc is as it was.";
    // An adapter started anew has every drive empty: the disc goes back in first. There
    // a session written at once ends as its disc is loaded again.
    if (AspiDriveGone(t.FirstSenseCode) && sao && t.BlocksDone > 0)
        return LangTextF(2114, driveName.c_str(), folder.c_str());
    if (AspiDriveGone(t.FirstSenseCode))
        return "What was written stays on the disc in a session left open. To close it: vdrivectl start, then "
               "vdrivectl mount " + driveName + " '" + folder + "' (the adapter starts with its drives empty), "
               "then cdrec close " + driveName + ".";
    if (AspiAdapterSilent(t.FirstSenseCode))
        return "What was written stays on the disc in a session left open; once the adapter answers again, "
               "cdrec close " + driveName + " closes it.";
    if (sao)
        return WhatBecameOfTheSession(drive);
    // Closing writes to the disc's folder too.
    const std::string closes =
        std::string(AspiNoRoom(t.FirstSenseCode) ? "once the disk has room, " : "") + "cdrec close closes it.";
    return before == 0 ? "The session was left open; " + closes
                       : "The session was left open; it holds the tracks written before this one, and " + closes;
}

// The folder of the virtual disc in a drive, in Windows form; empty for another drive.
std::string DiscFolder(RVDrive* drive)
{
    RVQuarnd quarnd(drive);
    return quarnd.Folder();
}

int Write(RVDrive* drive, const Options& o)
{
    std::vector<Track> tracks;
    if (!ReadTracks(std::vector<std::string>(o.words.begin() + 1, o.words.end()), tracks))
        return tool::kFailure;
    if (!drive->Lock(true))
        return tool::Fail(driveName, "another program records on this drive");
    const bool sao = o.sao;
    // Known before the write: a drive whose adapter goes away cannot name it after.
    const std::string folder = platform::WinPathForUser(DiscFolder(drive));
    // Each track takes its blocks and a 150-block gap before it.
    std::int64_t needed = 0;
    for (const Track& t : tracks)
        needed += t.Length() + 150;
    const int room = drive->GetFreeBlocks();
    if (room == 0 || drive->IsDiscClosed()) {
        drive->Unlock();
        return tool::Fail(driveName, LangText(drive->IsDiscClosed() && !drive->IsFullDisc() ? 730 : 727));
    }
    // A disc larger than a CD keeps its data in parts made for a track announced
    // first: a track written at once.
    if (!o.sao && drive->IsHighCapacityDisc()) {
        drive->Unlock();
        return tool::Fail(driveName, "the disc is larger than a CD and takes only a session written at once "
                                     "(--sao); nothing was written");
    }
    if (room > 0 && needed > room) {
        drive->Unlock();
        return tool::Fail(driveName, "the tracks need " + std::to_string(needed) + " blocks and the disc has room for " +
                                         std::to_string(room) + "; nothing was written");
    }
    const auto mode = [](const Track& t) { return t.audio ? 0x08 : 0x10; };
    int track = 0, address = 0;
    if (!drive->SetWriteType(sao ? 1 : 0) || !drive->SetCloseDisc(o.close) ||
        !drive->SetRecordingMode(mode(tracks[0]), o.test, -1) || !drive->PowerCalibration() ||
        !drive->GetWritePosition(track, address)) {
        drive->Unlock();
        return tool::Fail(driveName, "the recorder refused the write parameters");
    }
    if (sao) {
        RVWItems items;
        items.BeginAddress = address + 150;
        int start = items.BeginAddress;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            items.Items[k] = {track + static_cast<int>(k), static_cast<std::uint8_t>(mode(tracks[k])), start,
                              tracks[k].Length()};
            start += tracks[k].Length() + 150;
        }
        items.Count = static_cast<std::uint32_t>(tracks.size());
        if (!drive->SendCueSheet(&items)) {
            drive->Unlock();
            return tool::Fail(driveName, "the recorder refused the cue sheet");
        }
    }
    std::int64_t total = 0;
    for (const Track& t : tracks)
        total += t.Length() + (sao ? 150 : 0);
    tool::Progress progress(o.test ? "Testing" : "Writing", total, "blocks");
    std::int64_t done = 0;
    int status = tool::kSuccess;
    for (std::size_t k = 0; k < tracks.size() && status == tool::kSuccess; ++k) {
        const Track& tr = tracks[k];
        const bool last = k + 1 == tracks.size();
        auto t = std::make_unique<TThreadWriteCd>();
        if (sao) {
            drive->SetBlockMode(mode(tr), -1);
            t->DstAddress = address;
            t->PreGap = 150;
            t->Mode = last ? std::uint32_t{WRITE_FLUSH} : 0u;
        } else {
            if (k > 0 && (!drive->SetRecordingMode(mode(tr), o.test, -1) || !drive->GetWritePosition(track, address))) {
                status = tool::Fail(driveName, "the recorder refused the write parameters");
                break;
            }
            t->DstAddress = address + 150;
            // The session is closed below, once every track is whole: a write
            // stopped before leaves it open.
            t->Mode = WRITE_FLUSH | WRITE_CLOSE_TRACK;
        }
        t->DstDrive = drive;
        t->File = tr.file;
        t->WriteTrack = track + (sao ? static_cast<int>(k) : 0);
        t->Blocks = tr.blocks;
        t->PostGap = tr.padding;
        ToolView view(progress, done);
        t->Resume();
        WaitDiscThread(*t, view);
        if (t->ThreadStatus != THREAD_DONE)
            status = ThreadFailure('w', *t, tr.file, WhatBecameOfTheDisc(drive, *t, o, done, folder),
                                   AspiNoRoom(t->FirstSenseCode) ? DiscFolder(drive) : std::string());
        done += t->BlocksDone;
        address = t->DstAddress;
    }
    progress.End();
    if (status == tool::kSuccess && !sao) {
        TThreadCloseSession close(drive, 1);
        tool::Progress closing("Closing the session", 0, "blocks");
        ToolView view(closing);
        WaitDiscThread(close, view);
        closing.End();
        if (!close.Result)
            status = tool::Fail(driveName, "every track was written, but the recorder did not close the session: " +
                                               SenseWords(close.SenseCode) + "; cdrec close tries again");
    }
    drive->InvalidateCache();
    drive->SetRecordingMode(0x10, false, -1);
    drive->Unlock();
    if (status == tool::kSuccess)
        std::printf("%s %d track%s, %lld blocks\n", o.test ? "tested" : "wrote", static_cast<int>(tracks.size()),
                    tracks.size() == 1 ? "" : "s", static_cast<long long>(done));
    return status;
}

int ErrorMode(const std::string& text)
{
    static const struct {
        const char* name;
        int mode;
    } kModes[] = {{"stop", 1}, {"fill", 4}, {"skip", 2}, {"jump", 8}, {"rest", 16},
                  {"1", 1},    {"4", 4},    {"2", 2},    {"8", 8},    {"16", 16}};
    for (const auto& m : kModes)
        if (text == m.name)
            return m.mode;
    return 0;
}

std::string Ranges(const VDErrMap& map, int first, int count)
{
    std::string out;
    for (int b = std::max(first, 0); b < first + count;) {
        if (!map.test(static_cast<std::uint32_t>(b))) {
            ++b;
            continue;
        }
        int e = b;
        while (e + 1 < first + count && map.test(static_cast<std::uint32_t>(e + 1)))
            ++e;
        out += (out.empty() ? "" : ",") + std::to_string(b) + (e > b ? "-" + std::to_string(e) : "");
        b = e + 1;
    }
    return out;
}

// What a read may have written before: sound or blocks of a disc.
bool OwnReadOutput(const std::string& path)
{
    return tool::LooksLikeWave(path) || tool::LooksLikeDiscImage(path);
}

int Read(RVDrive* drive, const RVDriveKeeper& keeper, const Options& o)
{
    long long first = 0, count = 0;
    if (!tool::ParseNumber(o.words[1], -150, 9000000, first))
        return tool::WrongUsage("FIRST is a block number, not " + o.words[1]);
    if (!tool::ParseNumber(o.words[2], 1, 9000000, count))
        return tool::WrongUsage("COUNT is a number of blocks from 1, not " + o.words[2]);
    const int mode = o.errors.empty() ? 1 : ErrorMode(o.errors);
    if (mode == 0)
        return tool::WrongUsage("unknown error mode " + o.errors);
    const std::string& file = o.words[3];
    if (!tool::MayReplaceFile(file, o.force, OwnReadOutput, "a WAV file or a disc image", {nullptr, "", &keeper}))
        return tool::kFailure;
    tool::StagedOutput out(file);
    if (!out.Begin())
        return tool::FailWithLastError(file);
    const int track = drive->GetTrackAt(static_cast<int>(first));
    const bool audio = track > 0 && drive->IsAudioTrack(track);
    drive->SetBlockMode(audio ? 0x08 : 0x10, -1);

    TThreadReadCd t;
    t.Drive = drive;
    t.Address = static_cast<int>(first);
    t.Blocks = static_cast<int>(count);
    t.File = WinPath(out.Work());
    t.ErrorMode = static_cast<std::uint8_t>(mode);
    t.SkipSilence = o.trim;
    tool::Progress progress("Reading", count, "blocks");
    ToolView view(progress);
    t.Resume();
    WaitDiscThread(t, view);
    progress.End();
    if (t.ThreadStatus != THREAD_DONE)
        return ThreadFailure('r', t, file);
    std::string unreadable = Ranges(t.ErrMap, t.Address, t.Blocks);
    if (!out.Commit())
        return tool::FailWithLastError(file);
    std::printf("read %d blocks\n", static_cast<int>(t.BlocksDone));
    if (!unreadable.empty())
        std::printf("unreadable %s\n", unreadable.c_str());
    return tool::kSuccess;
}

// Where an image for a new session must start, for a disc that takes one: the
// writes put the session's first track after its 150-block gap.
void PrintNextSession(RVDrive* drive, const CDTRACKS& tracks)
{
    int track = 0, address = 0;
    if (tracks.DiscClosed || !drive->IsRecorder() || !drive->IsClosedLastSession() ||
        !drive->GetWritePosition(track, address))
        return;
    std::printf("next session start %d\n", address + 150);
}

// A drive that cannot write reports no disc information: a TOC without a track is
// a blank disc there.
bool ListsNoTrack(RVDrive* drive)
{
    std::uint8_t toc[804] = {};
    return drive->ReadToc(0, toc, false, sizeof toc) && toc[2] == 0 && toc[3] == 0;
}

// The open session of a recorder's disc, which the TOC does not show: its tracks
// from the track information, the last one open when its writing was never ended
// (its program killed, say). Nothing when the last session is not open.
bool PrintOpenSession(RVDrive* drive, int closedSessions, int listedTracks)
{
    std::uint8_t disc[162] = {};
    if (!drive->ReadDiscInformation(disc) || (disc[2] & 0x03) != 1 || (disc[2] >> 2 & 0x03) != 1)
        return false;
    const int session = closedSessions + 1;
    std::printf("session %d open\n", session);
    for (int number = listedTracks + 1; number <= disc[6]; ++number) {
        std::uint8_t info[28] = {};
        if (!drive->ReadTrackInformation(number, info) || info[3] != session || (info[6] & 0x40))
            continue;
        const bool data = info[5] & 0x04;
        const int mode = !data ? 0x08 : (info[6] & 0x0F) == 2 ? 0x20 : 0x10;
        std::printf("track %d session %d mode %02X start %d length %d%s\n", number, session, mode,
                    static_cast<int>(platform::GetBe32(info + 8)), static_cast<int>(platform::GetBe32(info + 24)),
                    number == disc[6] ? " open" : "");
    }
    return true;
}

// Why a disc's layout could not be read, in a sentence.
std::string LayoutFailure(std::uint32_t status)
{
    switch (status) {
    case INFO_NOT_READY: return "the drive holds no disc, or the disc is not ready";
    case INFO_NO_TOC: return "the drive cannot read the disc's table of contents";
    case INFO_MODE2_UNREADABLE: return "a mode 2 track of the disc cannot be read";
    case THREAD_FAILED: return "the drive's table of contents gives no track count, or a track length no disc has";
    }
    char text[64];
    std::snprintf(text, sizeof text, "the disc's layout could not be read (status %X)", static_cast<unsigned>(status));
    return text;
}

int Info(RVDrive* drive)
{
    CDTRACKS tracks;
    TThreadReadInfo t(drive, false, &tracks);
    tool::Progress progress("Reading the disc", 0, "tracks");
    ToolView view(progress);
    WaitDiscThread(t, view);
    progress.End();
    if (view.Stopped())
        EndStopped();
    if (t.ThreadStatus == INFO_BLANK || (t.ThreadStatus == INFO_NO_TOC && !drive->IsRecorder() && ListsNoTrack(drive))) {
        std::printf("blank disc\n");
        return tool::kSuccess;
    }
    // A disc whose only session is still open has no TOC to read.
    if (t.ThreadStatus == INFO_NO_TOC && drive->GetSessionCount() <= 0) {
        std::printf("sessions 0\n");
        if (PrintOpenSession(drive, 0, 0))
            return tool::kSuccess;
    }
    if (t.ThreadStatus != THREAD_DONE)
        return tool::Fail(driveName, AspiAdapterSilent(t.FirstSenseCode)
                                         ? std::string(tool::kAdapterSilent)
                                         : LayoutFailure(t.ThreadStatus));
    // A disc without room for another session takes none, as a closed one.
    const char* taking = !tracks.DiscClosed ? "" : drive->IsFullDisc() ? " full" : " closed";
    std::printf("sessions %d%s\n", tracks.Sessions, taking);
    if (tracks.VolumeName[0])
        std::printf("volume %s\n", tracks.VolumeName);
    if (tracks.Mcn[0])
        std::printf("catalogue %s\n", tracks.Mcn);
    for (int i = 0; i < tracks.Count(); ++i) {
        const CDTRACK* k = tracks.Item(i);
        std::printf("track %d session %d mode %02X start %d length %d", k->TrackNumber, k->Session, k->BlockMode,
                    k->Start, k->Length);
        if (k->Pregap)
            std::printf(" pregap %d", k->Pregap);
        if (k->GapAfter)
            std::printf(" gap %d", k->GapAfter);
        if (k->UnreadableTail)
            std::printf(" tail %d", k->UnreadableTail);
        if (k->Isrc[0])
            std::printf(" isrc %s", k->Isrc);
        std::printf("\n");
    }
    if (!tracks.DiscClosed)
        PrintOpenSession(drive, tracks.Sessions, tracks.Count() > 0 ? tracks.Item(tracks.Count() - 1)->TrackNumber : 0);
    PrintNextSession(drive, tracks);
    return tool::kSuccess;
}

int Verify(RVDrive* drive, const Options& o)
{
    long long start = 0;
    if (!tool::ParseNumber(o.words[2], -150, 9000000, start))
        return tool::WrongUsage("START is a block number, not " + o.words[2]);
    const std::string file = WinPath(o.words[1]);
    ZvFile reader;
    if (!reader.Open(file.c_str()))
        return tool::Fail(o.words[1], reader.LastError.empty() ? "cannot be opened" : reader.LastError);
    const bool audio = reader.SourceKind == ZV_WAVE;
    drive->SetBlockMode(audio ? 0x08 : 0x10, -1);
    TThreadVerifyCd t;
    t.Drive = drive;
    t.Address = static_cast<int>(start);
    t.Blocks = static_cast<int>((static_cast<std::uint64_t>(reader.Size()) + drive->BlockSize - 1) / drive->BlockSize);
    reader.Close();
    t.File = file;
    tool::Progress progress("Verifying", t.Blocks, "blocks");
    ToolView view(progress);
    t.Resume();
    WaitDiscThread(t, view);
    progress.End();
    if (t.ThreadStatus != THREAD_DONE)
        return ThreadFailure('v', t, o.words[1]);
    std::printf("verified %d blocks\n", static_cast<int>(t.BlocksDone));
    return tool::kSuccess;
}

int Close(RVDrive* drive)
{
    if (!drive->Lock(true))
        return tool::Fail(driveName, "another program records on this drive");
    // Only a session left open can be closed; say why there is none.
    std::uint8_t disc[162] = {};
    if (drive->ReadDiscInformation(disc) && (disc[2] >> 2 & 0x03) != 1) {
        drive->Unlock();
        const int state = disc[2] & 0x03;
        return tool::Fail(driveName, state == 0   ? "the disc is blank; it has no session to close"
                                     : state == 2 ? (drive->IsFullDisc() ? "the disc is full and its sessions are "
                                                                           "closed; there is nothing to close"
                                                                         : "the disc is closed; there is nothing to close")
                                                  : "every session of the disc is closed; there is nothing to close");
    }
    // The session only: a recorder that lost its write parameters (its adapter ran
    // anew) would close the disc with it.
    drive->SetCloseDisc(false);
    TThreadCloseSession t(drive, 1);
    tool::Progress progress("Closing the session", 0, "blocks");
    ToolView view(progress);
    WaitDiscThread(t, view);
    progress.End();
    drive->Unlock();
    if (!t.Result) {
        return tool::Fail(driveName, "the recorder did not close the session: " + SenseWords(t.SenseCode));
    }
    std::printf("closed\n");
    return tool::kSuccess;
}

int ReadOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tao")
            o.tao = true;
        else if (a == "--sao")
            o.sao = true;
        else if (a == "--test")
            o.test = true;
        else if (a == "--close")
            o.close = true;
        else if (a == "--trim")
            o.trim = true;
        else if (a == "--force")
            o.force = true;
        else if (a == "--errors" && i + 1 < argc)
            o.errors = argv[++i];
        else if (tool::IsOption(a))
            return tool::WrongUsage("unknown option " + a);
        else
            o.words.push_back(a);
    }
    if (o.tao && o.sao)
        return tool::WrongUsage("--tao and --sao exclude each other");
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    tool::SetProgram("cdrec", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    Options o;
    if (int code = ReadOptions(argc, argv, o); code >= 0)
        return code;
    if (o.words.empty())
        return tool::WrongUsage("no command given");
    const std::string command = o.words[0];
    o.words.erase(o.words.begin());
    const std::size_t n = o.words.size();
    const bool fits = command == "write"    ? n >= 2
                      : command == "read"   ? n == 4
                      : command == "verify" ? n == 3
                      : command == "info" || command == "close" ? n == 1
                                                                 : true;
    if (command != "write" && command != "read" && command != "info" && command != "verify" && command != "close")
        return tool::WrongUsage("unknown command " + command);
    if (!fits)
        return tool::WrongUsage("wrong number of arguments for " + command);
    if ((o.tao || o.sao || o.test || o.close) && command != "write")
        return tool::WrongUsage("--tao, --sao, --test and --close are for write");
    if ((!o.errors.empty() || o.trim) && command != "read")
        return tool::WrongUsage("--errors and --trim are for read");

    platform::HoldStopRequests();
    LoadLanguage();
    driveName = o.words[0];
    if (!driveName.empty() && driveName.back() == ':')
        driveName.pop_back();
    // A source that cannot be read is refused at once, before any drive is waited for.
    if (command == "verify" && !tool::IsReadableFile(o.words[1], kVerifySources))
        return tool::kFailure;
    if (command == "write")
        for (std::size_t i = 1; i < o.words.size(); ++i)
            if (!tool::IsReadableFile(o.words[i], kWriteSources))
                return tool::kFailure;
    RVDriveKeeper keeper;
    RVDrive* drive = FindDrive(keeper, o.words[0]);
    if (!drive) {
        EndIfStopRequested();
        return tool::Fail(driveName, platform::AdapterSilent() ? std::string("no such drive (") + tool::kAdapterSilent + ")"
                                                               : std::string("no such drive"));
    }
    if ((command == "write" || command == "close") && !drive->IsRecorder())
        return tool::Fail(driveName, NotARecorder(keeper));
    if (!drive->IsReady(10)) {
        const bool silent = AspiAdapterSilent(AspiSenseCode());
        EndIfStopRequested();
        return tool::Fail(driveName, silent ? tool::kAdapterSilent : "the drive is not ready");
    }
    if (command == "write")
        return Write(drive, o);
    if (command == "read")
        return Read(drive, keeper, o);
    if (command == "info")
        return Info(drive);
    if (command == "verify")
        return Verify(drive, o);
    return Close(drive);
}
