#pragma once
// Sound out as the programs know it: wave output and auxiliary (CD audio) volume
// devices, and a player of wave files with MCI's play, pause, resume, stop, position
// and end-of-play notice. A play keeps time on the suite's clock; where the machine
// has a sound card the samples go to it as well, and where it has none the null
// device stands in: it keeps the volumes and plays in silence, so a file plays out
// when its length has passed.
#include "platform/winerror.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

using MMRESULT = std::uint32_t;
enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_INVALPARAM = 11,
};

// Devices of the machine: the null device is wave output 0 and auxiliary device 0.
std::uint32_t waveOutGetNumDevs();
std::uint32_t auxGetNumDevs();
// The product name of a device.
MMRESULT waveOutGetDevCaps(std::uint32_t device, std::string& name);
MMRESULT auxGetDevCaps(std::uint32_t device, std::string& name);
// Volumes: left channel in the low word, right in the high word (0xFFFF full).
MMRESULT waveOutGetVolume(std::uint32_t device, std::uint32_t* volume);
MMRESULT waveOutSetVolume(std::uint32_t device, std::uint32_t volume);
MMRESULT auxGetVolume(std::uint32_t device, std::uint32_t* volume);
MMRESULT auxSetVolume(std::uint32_t device, std::uint32_t volume);

// A PCM wave file's layout, from its RIFF chunks.
struct WaveFormat {
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint32_t DataBytes = 0;
    std::uint64_t DataOffset = 0;   // of the first sample in the file
};
// Reads the "fmt " and "data" chunks of a wave file (Windows-form path); false with
// the last error set when the file cannot be read or is not PCM wave, or when its
// header does not agree with itself or promises more data than the file holds.
bool ReadWaveFormat(std::string_view fileName, WaveFormat& format);

class SoundOut;

class WavePlayer {
public:
    enum class Mode { NotReady, Stopped, Playing, Paused };
    enum class Notice { Successful, Superseded, Aborted, Failure };

    WavePlayer();
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    // Opens a wave file for playing, stopped at position 0; false (last error set)
    // when it is no wave file.
    bool Open(std::string_view fileName);
    void Close();
    // Plays from the position to the end; false when nothing is open.
    bool Play();
    bool Pause();
    bool Resume();
    bool Stop();
    // Position in milliseconds, at most the length.
    bool SetPosition(std::uint32_t ms);
    std::uint32_t Position() const;
    std::uint32_t Length() const { return length_; }
    // The mode as it is now: a play whose length has passed has stopped.
    Mode GetMode() const;
    const std::string& FileName() const { return fileName_; }
    const WaveFormat& Format() const { return format_; }

    // While set, the command that starts a play asks for a notice at its end: a play
    // that ends by itself gives Successful, one ended by Stop, Close or another play
    // gives Aborted or Superseded. A notice clears the flag.
    bool Notify = false;
    std::function<void(Notice)> OnNotify;
    // Delivers the end-of-play notice once the length has passed: the turn of the
    // message loop that would bring it.
    void Poll();

private:
    void Deliver(Notice notice);
    void Sound(bool on);
    std::uint32_t Now() const;

    std::string fileName_;
    WaveFormat format_;
    Mode mode_ = Mode::NotReady;
    std::uint32_t length_ = 0;
    std::uint32_t position_ = 0;   // while not playing
    std::uint32_t startTick_ = 0;  // tick at which position 0 played, while playing
    bool armed_ = false;
    std::unique_ptr<SoundOut> out_;   // null without a sound card
};

} // namespace platform
