// The sound card through ALSA's default device. The samples are read from the wave
// file in small blocks on the card's thread, so Halt ends a play within one block.
#include "platform/sound_out.h"

#include "platform/fs.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {

namespace {

// ALSA prints its own complaints (no card, no configuration) to stderr; the player
// only needs to know that there is no card.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t SampleFormat(std::uint16_t bits)
{
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// The wave-out volume (left low word, right high word) on 16-bit samples; the null
// device's volume is the one the programs set.
void ApplyVolume(std::uint8_t* data, std::size_t bytes, const WaveFormat& format)
{
    std::uint32_t volume = 0xFFFFFFFF;
    if (format.BitsPerSample != 16 || waveOutGetVolume(0, &volume) != MMSYSERR_NOERROR || volume == 0xFFFFFFFF)
        return;
    const std::uint32_t levels[2] = {volume & 0xFFFF, volume >> 16};
    for (std::size_t at = 0; at + 1 < bytes; at += 2) {
        const std::size_t channel = format.Channels == 2 ? (at / 2) % 2 : 0;
        const auto sample = static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
        const auto scaled = static_cast<std::int16_t>(sample * static_cast<std::int32_t>(levels[channel]) / 0xFFFF);
        data[at] = static_cast<std::uint8_t>(scaled & 0xFF);
        data[at + 1] = static_cast<std::uint8_t>((scaled >> 8) & 0xFF);
    }
}

class AlsaOut : public SoundOut {
public:
    explicit AlsaOut(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~AlsaOut() override
    {
        Halt();
        snd_pcm_close(pcm_);
    }

    void Start(const std::string& fileName, const WaveFormat& format, std::uint32_t from) override
    {
        Halt();
        snd_pcm_prepare(pcm_);
        halt_ = false;
        thread_ = std::thread([this, fileName, format, from] { Feed(fileName, format, from); });
    }

    void Halt() override
    {
        if (!thread_.joinable())
            return;
        halt_ = true;
        snd_pcm_drop(pcm_);
        thread_.join();
    }

private:
    void Feed(const std::string& fileName, const WaveFormat& format, std::uint32_t from)
    {
        HANDLE file = CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE)
            return;
        const std::uint32_t frame = format.BlockAlign;
        std::uint32_t at = from - from % frame;
        std::vector<std::uint8_t> block(frame * 2048u);
        // A block at a time, each no further than the data's end.
        while (!halt_ && at + frame <= format.DataBytes) {
            const std::uint32_t want = std::min<std::uint32_t>(block.size(), (format.DataBytes - at) / frame * frame);
            DWORD got = 0;
            if (!SetFilePointer(file, static_cast<std::int64_t>(format.DataOffset + at), FILE_BEGIN) ||
                !ReadFile(file, block.data(), want, &got) || got < frame)
                break;
            got -= got % frame;
            ApplyVolume(block.data(), got, format);
            snd_pcm_sframes_t frames = got / frame;
            const std::uint8_t* p = block.data();
            while (!halt_ && frames > 0) {
                snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, frames);
                if (n < 0 && snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    break;
                if (n > 0) {
                    frames -= n;
                    p += n * frame;
                }
            }
            at += got;
        }
        if (!halt_)
            snd_pcm_drain(pcm_);
        CloseHandle(file);
    }

    snd_pcm_t* pcm_;
    std::thread thread_;
    std::atomic<bool> halt_{false};
};

} // namespace

std::unique_ptr<SoundOut> SoundOut::Open(const WaveFormat& format)
{
    static const bool quieted = (snd_lib_error_set_handler(Quiet), true);
    (void)quieted;
    const snd_pcm_format_t sample = SampleFormat(format.BitsPerSample);
    if (sample == SND_PCM_FORMAT_UNKNOWN || format.BlockAlign == 0)
        return nullptr;
    snd_pcm_t* pcm = nullptr;
    // Not blocking while it opens: a card held by another program counts as none.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, format.Channels, format.SamplesPerSec, 1,
                           200000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaOut>(pcm);
}

} // namespace platform
