#pragma once
// Wave files that can become CD audio: 16-bit stereo PCM at 44100 Hz or a rate that
// divides it by 2, 3 or 4.
#include <cstdint>

enum : int { WAVE_HEADER_BYTES = 174 };   // as the source image reader reads

bool IsWaveHeader(const std::uint8_t* header);
bool IsWaveFile(const char* path);
// Where the samples start; -1 for a header that fails, or whose data would start
// inside the fixed header.
int WaveDataOffset(const std::uint8_t* header);
std::int64_t WaveHeaderDataSize(const std::uint8_t* header);
// 2352-byte blocks after up-sampling; -1 for a file that fails or whose size does
// not match its header.
std::int64_t WaveFileBlocks(const char* path);
// 1, 2, 3 or 4 for an accepted header, else 0.
int WaveUpsamplingFactor(const std::uint8_t* header);

// The first bytes of a file (zero-filled past its end); false when it cannot be read.
bool ReadFileHead(const char* path, std::uint8_t* buffer, int bytes, std::uint64_t* fileSize = nullptr);
