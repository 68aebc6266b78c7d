// TFormMain: the CD audio of the virtual drives. A drive asks through its record for
// its track's wave file to be played, paused, resumed or stopped; mirel's player plays
// it and tells the drive when it has played to the end.
#include "mirel/mainform.h"

#include "common/rvlog2.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "virtual/format/vdrive_info.h"
#include "virtual/quarnd.h"

namespace {

enum : std::uint8_t { kPlay = 1, kPause = 3, kResume = 4, kStop = 5, kPlayedOut = 6 };
// A request of this many blocks (five seconds) or fewer is positioned, not played.
constexpr std::int32_t kShortestPlay = 375;
constexpr std::uint16_t kPlayingStatus = 0x0010;
constexpr std::uint32_t kNoDevice = 128;

using Mode = platform::WavePlayer::Mode;
using Notice = platform::WavePlayer::Notice;

VDriveInfo RecordOf(RVQuarnd* drive)
{
    VDriveInfo info;
    info.Read(drive->Record());
    return info;
}

} // namespace

void TFormMain::FindAudioDevices()
{
    auxDevice_ = waveDevice_ = kNoDevice;
    std::string name;
    for (std::uint32_t i = 0; i < platform::auxGetNumDevs(); ++i)
        if (platform::auxGetDevCaps(i, name) == platform::MMSYSERR_NOERROR) {
            if (TheLog) TheLog->Print("auxGetDevCaps: %d %s\n", static_cast<int>(i), name.c_str());
            if (auxDevice_ == kNoDevice) auxDevice_ = i;
        }
    for (std::uint32_t i = 0; i < platform::waveOutGetNumDevs(); ++i)
        if (platform::waveOutGetDevCaps(i, name) == platform::MMSYSERR_NOERROR) {
            if (TheLog) TheLog->Print("waveOutGetDevCaps: %d %s\n", static_cast<int>(i), name.c_str());
            if (waveDevice_ == kNoDevice) waveDevice_ = i;
        }
}

void TFormMain::ServeAudioRequest(RVQuarnd* drive)
{
    if (!drive || !drive->Record()) return;
    RVQuarnd::RecordHold hold(*drive);
    platform::WavePlayer& player = *mediaPlayer_;
    VDriveInfo info = RecordOf(drive);
    switch (info.AudioRequest) {
    case kPlay: {
        player.Notify = false;
        const std::string file = info.GetWaveFile();
        // One drive plays at a time: another drive's play gives way to this one.
        if (playingDrive_ && playingDrive_ != drive) playingDrive_ = nullptr;
        if (!(playingDrive_ == drive && player.FileName() == file)) player.Stop();
        playingDrive_ = drive;
        if (player.FileName() != file || player.GetMode() == Mode::NotReady) player.Open(file);
        player.SetPosition(static_cast<std::uint32_t>(static_cast<std::int64_t>(info.PlayOffset) * 1333 / 100));
        // The notice is asked for by the play itself, so that its end reaches the drive.
        player.Notify = true;
        if (info.PlayCount > kShortestPlay) player.Play();
        break;
    }
    case kPause:
        if (player.GetMode() == Mode::Playing) player.Pause();
        break;
    case kResume:
        if (player.GetMode() == Mode::Paused) player.Resume();
        break;
    case kStop:
        player.Notify = false;
        playingDrive_ = nullptr;
        player.Stop();
        player.Close();
        break;
    default:
        return;
    }
    info.AudioRequest = 0;
    if (playingDrive_ == drive && player.GetMode() == Mode::Playing) {
        std::uint32_t volume = 0;
        if (auxDevice_ != kNoDevice && waveDevice_ != kNoDevice &&
            platform::auxGetVolume(auxDevice_, &volume) == platform::MMSYSERR_NOERROR)
            platform::waveOutSetVolume(waveDevice_, volume);
        info.Status |= kPlayingStatus;
    }
    info.Write(drive->Record());
}

void TFormMain::MediaPlayerNotify(Notice notice)
{
    lastNotifyTick_ = platform::GetTickCount();
    platform::WavePlayer& player = *mediaPlayer_;
    RVQuarnd* drive = playingDrive_;
    if (drive && (notice == Notice::Successful || copyDialogOpen_)) {
        playingDrive_ = nullptr;
        const bool playedOut = notice == Notice::Successful;
        if (!playedOut) MountDisc(nullptr, drive);
        RVQuarnd::RecordHold hold(*drive);
        VDriveInfo info = RecordOf(drive);
        info.AudioRequest = playedOut ? kPlayedOut : kStop;
        info.Write(drive->Record());
        drive->WriteInfo(RVQuarnd::VDI_WAVE_FILE_CONTROL);
        player.Stop();
        player.Close();
    }
    player.Notify = false;
}

void TFormMain::StopDriveAudio(RVQuarnd* drive)
{
    if (drive != playingDrive_ || !drive->Record()) return;
    VDriveInfo info = RecordOf(drive);
    info.AudioRequest = kStop;
    info.Write(drive->Record());
    ServeAudioRequest(drive);
}
