/*
 * Plays wave files by the clock: WavePlayer derives position and end from the tick count, and the
 * sound output only follows, so a play runs its course without one. ReadWaveFormat checks the file
 * first and supplies the byte rate from which the length comes. The end of a play is recorded, and
 * its notice delivered, only when Poll is called. The volume calls work on values kept for the
 * whole process and do not touch the output.
 */
#include "platform/sound.h"

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sound_out.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The null device's volumes, shared by every caller of the process.
struct Volumes {
    std::mutex lock;
    std::uint32_t wave = 0xFFFFFFFF;
    std::uint32_t aux = 0xFFFFFFFF;
};

Volumes& NullVolumes()
{
    static Volumes v;
    return v;
}

const char* const NullDeviceName = "Null sound device";

// The member pointer picks wave or aux, so both families share one body and one lock. The device
// is checked before the pointer.
MMRESULT GetVolume(std::uint32_t device, std::uint32_t* volume, std::uint32_t Volumes::*which)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    Volumes& v = NullVolumes();
    std::lock_guard<std::mutex> hold(v.lock);
    *volume = v.*which;
    return MMSYSERR_NOERROR;
}

MMRESULT SetVolume(std::uint32_t device, std::uint32_t volume, std::uint32_t Volumes::*which)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    Volumes& v = NullVolumes();
    std::lock_guard<std::mutex> hold(v.lock);
    v.*which = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT GetCaps(std::uint32_t device, std::string& name)
{
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    name = NullDeviceName;
    return MMSYSERR_NOERROR;
}

} // namespace

// One device each, so 0 is the only number that the calls below accept.
std::uint32_t waveOutGetNumDevs() { return 1; }
std::uint32_t auxGetNumDevs() { return 1; }
MMRESULT waveOutGetDevCaps(std::uint32_t device, std::string& name) { return GetCaps(device, name); }
MMRESULT auxGetDevCaps(std::uint32_t device, std::string& name) { return GetCaps(device, name); }
MMRESULT waveOutGetVolume(std::uint32_t device, std::uint32_t* volume) { return GetVolume(device, volume, &Volumes::wave); }
MMRESULT waveOutSetVolume(std::uint32_t device, std::uint32_t volume) { return SetVolume(device, volume, &Volumes::wave); }
MMRESULT auxGetVolume(std::uint32_t device, std::uint32_t* volume) { return GetVolume(device, volume, &Volumes::aux); }
MMRESULT auxSetVolume(std::uint32_t device, std::uint32_t volume) { return SetVolume(device, volume, &Volumes::aux); }

// Walks the chunks for the format and the data, then checks that the figures agree. On failure
// format is left at its defaults.
bool ReadWaveFormat(std::string_view fileName, WaveFormat& format)
{
    format = WaveFormat{};
    HANDLE file = CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::uint64_t fileSize = 0;
    std::uint8_t head[12];
    DWORD got = 0;
    bool ok = GetFileSize(file, fileSize) && ReadFile(file, head, sizeof head, &got) && got == sizeof head &&
              std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    bool haveFormat = false, haveData = false;
    // The first chunk follows "RIFF", a four-byte size and "WAVE".
    std::uint64_t at = 12;
    // Chunk by chunk until both are found; a chunk's size never moves the walk back.
    while (ok && !(haveFormat && haveData)) {
        std::uint8_t chunk[8];
        // Seeks for each chunk, as reading a format body has moved the file pointer.
        if (!SetFilePointer(file, static_cast<std::int64_t>(at), FILE_BEGIN) || !ReadFile(file, chunk, sizeof chunk, &got) ||
            got != sizeof chunk)
            break;
        std::uint32_t size = GetLe32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            std::uint8_t fmt[16];
            // Only format tag 1, plain PCM, is taken; with any other the walk ends without a
            // format and the call fails.
            if (!ReadFile(file, fmt, sizeof fmt, &got) || got != sizeof fmt || GetLe16(fmt) != 1)
                break;
            format.Channels = GetLe16(fmt + 2);
            format.SamplesPerSec = GetLe32(fmt + 4);
            format.AvgBytesPerSec = GetLe32(fmt + 8);
            format.BlockAlign = GetLe16(fmt + 12);
            format.BitsPerSample = GetLe16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            format.DataBytes = size;
            format.DataOffset = at + 8;
            // Samples the file does not hold would be read from past its end.
            ok = format.DataOffset + size <= fileSize;
            haveData = true;
        }
        // Header, body and a pad byte after an odd size: a 16-byte format chunk at 12 leads to 12
        // + 8 + 16 = 36, and a size of 5 advances by 14. The 64-bit sum cannot wrap, so the walk
        // ends at the file's end at the latest.
        at += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
    CloseHandle(file);
    // The length is the data over the byte rate, so the rate must be the samples'.
    const bool agrees = format.Channels != 0 && format.BitsPerSample % 8 == 0 && format.BitsPerSample != 0 &&
                        format.BlockAlign == format.Channels * (format.BitsPerSample / 8) &&
                        format.AvgBytesPerSec == format.SamplesPerSec * format.BlockAlign && format.AvgBytesPerSec != 0;
    // For 16-bit stereo at 44100 samples a second, BlockAlign must be 4 and AvgBytesPerSec 176400.
    if (!(ok && haveFormat && haveData && agrees)) {
        format = WaveFormat{};
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

WavePlayer::WavePlayer() = default;
// An armed notice is still delivered as Aborted here, so whatever OnNotify uses must outlive the
// player.
WavePlayer::~WavePlayer() { Close(); }

std::uint32_t WavePlayer::Now() const { return GetTickCount(); }

bool WavePlayer::Open(std::string_view fileName)
{
    // The old file goes first; if the new one cannot be read, the player stays NotReady.
    Close();
    if (!ReadWaveFormat(fileName, format_))
        return false;
    fileName_ = std::string(fileName);
    // In milliseconds, rounded down: 88200 bytes at 176400 a second give 500. The product needs 64
    // bits, as it passes 32 from about 4.3 million bytes on.
    length_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(format_.DataBytes) * 1000 / format_.AvgBytesPerSec);
    position_ = 0;
    mode_ = Mode::Stopped;
    out_ = SoundOut::Open(format_);
    return true;
}

void WavePlayer::Close()
{
    if (mode_ == Mode::NotReady)
        return;
    // Delivered before the state is cleared, so the callback still sees the file it concerns.
    Deliver(Notice::Aborted);
    out_.reset();
    mode_ = Mode::NotReady;
    fileName_.clear();
    format_ = WaveFormat{};
    length_ = position_ = 0;
}

bool WavePlayer::Play()
{
    if (mode_ == Mode::NotReady)
        return false;
    Deliver(Notice::Superseded);
    std::uint32_t from = Position();
    // A play that stands at the end begins again from the start.
    if (from >= length_)
        from = 0;
    // Set back by the part already played: at tick 10000 from 500 ms it becomes 9500, and Position
    // gives 500. It and the mode must be set before Sound, which asks for Position.
    startTick_ = Now() - from;
    mode_ = Mode::Playing;
    Sound(true);
    // Notify holds for one play: it moves into armed_, and the caller must set it again for the
    // next.
    armed_ = Notify;
    Notify = false;
    return true;
}

bool WavePlayer::Pause()
{
    // GetMode and not mode_, so a play that has run out but was not polled yet cannot be paused.
    if (GetMode() != Mode::Playing)
        return false;
    // Read before the mode changes, because Position follows the clock only while Playing.
    position_ = Position();
    mode_ = Mode::Paused;
    Sound(false);
    return true;
}

bool WavePlayer::Resume()
{
    if (mode_ != Mode::Paused)
        return false;
    startTick_ = Now() - position_;
    mode_ = Mode::Playing;
    Sound(true);
    return true;
}

bool WavePlayer::Stop()
{
    if (mode_ == Mode::NotReady)
        return false;
    // The position is kept, so a later Play goes on from here unless it is the end.
    position_ = Position();
    mode_ = Mode::Stopped;
    Sound(false);
    Deliver(Notice::Aborted);
    return true;
}

bool WavePlayer::SetPosition(std::uint32_t ms)
{
    if (mode_ == Mode::NotReady)
        return false;
    if (ms > length_)
        ms = length_;
    if (mode_ == Mode::Playing) {
        // Moving the start tick moves the position. With ms equal to the length, the play counts
        // as ended at once and the next Poll reports it.
        startTick_ = Now() - ms;
        Sound(true);
    } else {
        position_ = ms;
    }
    return true;
}

std::uint32_t WavePlayer::Position() const
{
    if (mode_ != Mode::Playing)
        return position_;
    // Unsigned subtraction holds across the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    std::uint32_t played = Now() - startTick_;
    return played < length_ ? played : length_;
}

WavePlayer::Mode WavePlayer::GetMode() const
{
    // Reports the end without recording it; mode_ stays Playing until Poll.
    if (mode_ == Mode::Playing && Now() - startTick_ >= length_)
        return Mode::Stopped;
    return mode_;
}

void WavePlayer::Poll()
{
    // The two differ only for a play that has ended and is not yet recorded, so Successful comes
    // once.
    if (mode_ == Mode::Playing && GetMode() == Mode::Stopped) {
        position_ = length_;
        mode_ = Mode::Stopped;
        Sound(false);
        Deliver(Notice::Successful);
    }
}

// The card follows the clock's play: started again from the position, or halted.
void WavePlayer::Sound(bool on)
{
    if (!out_)
        return;
    if (!on) {
        out_->Halt();
        return;
    }
    // The byte at the current position: 500 ms at 176400 bytes a second is 88200. It is capped at
    // the data's size below.
    const std::uint64_t byte = static_cast<std::uint64_t>(Position()) * format_.AvgBytesPerSec / 1000;
    out_->Start(fileName_, format_, static_cast<std::uint32_t>(std::min<std::uint64_t>(byte, format_.DataBytes)));
}

void WavePlayer::Deliver(Notice notice)
{
    if (!armed_)
        return;
    // Disarmed before the call, so a callback that starts or stops the player does not get the
    // same notice again.
    armed_ = false;
    if (OnNotify)
        OnNotify(notice);
}

} // namespace platform
