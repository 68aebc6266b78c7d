#pragma once
// Where the samples of a wave file begin, read from its first 46 bytes the way the
// drive reads them, so that the tracks the builder plans and the blocks the drive
// delivers agree.
#include <cstdint>

inline constexpr std::uint32_t WAVE_HEADER_BYTES = 46;

// Bytes before a wave file's samples, from its first WAVE_HEADER_BYTES bytes; 0 when
// they are not RIFF/WAVE.
std::uint32_t WaveFileHeaderSize(const std::uint8_t* header);
