#pragma once
// The machine's sound card as the wave player uses it: a wave file's samples played
// from a point of its data to the data's end on a thread of the card's own. Without
// a card (or without the sound library at build time) Open gives none, and the
// player plays in silence.
#include "platform/sound.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SoundOut {
public:
    // The card set up for this format, or null when there is none that takes it.
    static std::unique_ptr<SoundOut> Open(const WaveFormat& format);
    virtual ~SoundOut() = default;
    // Plays fileName's data from byte `from` of it on; reads nothing past the data.
    virtual void Start(const std::string& fileName, const WaveFormat& format, std::uint32_t from) = 0;
    // Ends a play at once (the samples queued are dropped).
    virtual void Halt() = 0;
};

} // namespace platform
