// The audio position of a drive: a play request handed to the program that plays
// the wave files, and the position the drive's own clock gives for the sub-channel.
#include "driver/vdrive.h"

#include "driver/state.h"
#include "driver/trace.h"

namespace driver {

namespace {

const char* const Source = "vdrive_audio";

// 75 blocks a second: a block lasts 1333/100 ms.
std::int64_t BlocksToTicks(std::int64_t blocks) { return blocks * 1333 / 100; }
std::int64_t TicksToBlocks(std::int64_t ticks) { return ticks * 100 / 1333; }

} // namespace

bool VDrive::PlayAudio(std::int32_t address, std::int32_t count)
{
    PrintfEnabler on(!State().Win9x);
    TracePrintf("%s(%d) VDrive::PlayAudio(Addr=%d, Count=%d);\n", Source, __LINE__, address, count);
    // On 9x the wave files are played by the manager through its attached record;
    // without one nobody would play.
    if (State().Win9x && Info == &OwnInfo) {
        TracePrintf("Drive%d->PlayAudio: Support tool not stay.\n", Index);
        return false;
    }
    MirelTrack* track = GetTrack(address);
    if (!track && Disc.UsedTracks() > 0 && Disc.Tracks[0].Start > address) {
        track = &Disc.Tracks[0];
        address = track->Start;
    }
    if (!track) {
        TracePrintf("Drive%d->PlayAudio: bAddr=%d, bCount=%d, Track Not Found\n", Index, address, count);
        return false;
    }
    if (!track->IsAudio()) {
        TracePrintf("Drive%d->PlayAudio: bAddr=%d, bCount=%d, Not CDDA Track\n", Index, address, count);
        SetSenseCode(SENSE_ILLEGAL_MODE);
        return false;
    }
    if (count == 0)
        return true;
    std::string name;
    const char* file = AltFile.GetFileName(*track, &name);
    if (track != pTrack && (!file || !IsFile(name))) {
        TracePrintf("Drive%d->PlayAudio: bAddr=%d, bCount=%d, File %s not found.\n", Index, address, count,
                    file ? file : "");
        pTrack = nullptr;
        AudioState = AUDIO_NONE;
        return false;
    }
    TracePrintf("Drive%d->PlayAudio: Addr=%d, Size=%d, File=%s\n", Index, address, count, name.c_str());
    WaveClose();
    PlayTick = static_cast<std::uint32_t>(GetTickCount() + BlocksToTicks(static_cast<std::int64_t>(track->Start) - address));
    PauseTick = 0;
    Info->PlayAddress = address;
    Info->PlayCount = count;
    Info->PlayOffset = address - track->Start;
    Info->SetWaveFile(name);
    Info->AudioRequest = 1;
    AudioState = AUDIO_PLAYING;
    pTrack = track;
    return true;
}

bool VDrive::PauseAudio(int pause)
{
    TracePrintf("Drive%d->PauseAudio: Mode=%d\n", Index, pause);
    if (!pTrack)
        return false;
    std::uint32_t now = GetTickCount();
    if (pause && PauseTick == 0) {
        PauseTick = now;
        Info->AudioRequest = 3;
    } else if (!pause && PauseTick != 0) {
        PlayTick += now - PauseTick;
        PauseTick = 0;
        Info->AudioRequest = 4;
    }
    return true;
}

bool VDrive::StopAudio()
{
    TracePrintf("VDrive[%d]::StopAudio: pTrack=%p\n", Index, static_cast<void*>(pTrack));
    if (!pTrack)
        return false;
    pTrack = nullptr;
    PauseTick = 0;
    Info->PlayCount = 0;
    Info->PlayAddress = 0;
    AudioState = AUDIO_STOPPED;
    Info->AudioRequest = 5;
    return true;
}

bool VDrive::Seek(std::int32_t address)
{
    MirelTrack* track = GetTrack(address);
    if (!track) {
        TracePrintf("Drive%d->Seek: Seek error! Address=%d\n", Index, address);
        return false;
    }
    TracePrintf("Drive%d->Seek: Track=%d, Address=%d\n", Index, track->Number, address);
    CurrentAddress = address;
    StopAudio();
    std::uint32_t now = GetTickCount();
    PlayTick = static_cast<std::uint32_t>(now + BlocksToTicks(static_cast<std::int64_t>(track->Start) - address));
    PauseTick = now;
    pTrack = track;
    if (const char* name = AltFile.GetFileName(*track))
        Info->SetWaveFile(name);
    return true;
}

std::uint8_t VDrive::GetPlayStatus() const
{
    switch (AudioState) {
    case AUDIO_PLAYING: return 0x11;
    case AUDIO_COMPLETED: return 0x13;
    default: return 0x15;
    }
}

bool VDrive::GetCurrentAddress(int& track, std::int32_t& absolute, std::int32_t& relative) const
{
    if (pTrack) {
        track = pTrack->Number;
        std::uint32_t now = PauseTick ? PauseTick : GetTickCount();
        std::int64_t blocks = TicksToBlocks(static_cast<std::int32_t>(now - PlayTick));
        // The next track's pre-gap still plays as this track.
        std::int64_t limit = pTrack->Count;
        int next = pTrack->Index + 1;
        if (next < Disc.UsedTracks() && Disc.Tracks[next].Session == pTrack->Session)
            limit += 150;
        if (blocks > limit)
            blocks = limit;
        relative = static_cast<std::int32_t>(blocks);
        absolute = pTrack->Start + relative;
        return true;
    }
    if (CurrentAddress >= 0) {
        absolute = CurrentAddress;
        const MirelTrack* holder = nullptr;
        for (int i = 0; i < Disc.UsedTracks() && Disc.Tracks[i].Start <= CurrentAddress; ++i)
            holder = &Disc.Tracks[i];
        relative = holder ? CurrentAddress - holder->Start : CurrentAddress;
        return true;
    }
    track = 0xFF;
    absolute = GetA2Address(1);
    relative = 0;
    return true;
}

} // namespace driver
