// Built where the sound library is missing: no card, every play is silent.
#include "platform/sound_out.h"

namespace platform {

std::unique_ptr<SoundOut> SoundOut::Open(const WaveFormat&) { return nullptr; }

} // namespace platform
