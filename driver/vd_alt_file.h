#pragma once
// The files a loaded disc keeps beside its header file: the wave file of each audio
// track, the file a VDAltRecord names for a data track, and the parts DISCDATA.000 ..
// DISCDATA.127 of a large data track. Maps a track and block to a file and offset.
#include "driver/support.h"
#include "virtual/format/mirel_header.h"

#include <array>
#include <cstdint>
#include <string>

namespace driver {

class VDrive;

struct VDAltTrack {
    std::string FileName;            // empty until first asked for after a load
    std::uint32_t DataOffset = 0;    // bytes before the first block
    std::uint32_t FileBlockSize = 0; // block size of an image file, 0 when unknown
    HANDLE hFile = 0;
};

class VDAltFile {
public:
    static constexpr int MaxParts = 128;
    static constexpr int PartBlockSize = 2048;

    VDAltFile() = default;
    ~VDAltFile();
    VDAltFile(const VDAltFile&) = delete;
    VDAltFile& operator=(const VDAltFile&) = delete;

    // Opens the parts and every track's file; true when the disc has tracks.
    bool LoadDisc(VDrive* drive);
    bool UnloadDisc();
    // Opens the file of one track for reading, as a load does: a wave written since.
    bool OpenTrack(const MirelTrack& track);
    // The track's file path, or null for a track whose blocks lie in the header file
    // (or whose name cannot be made). Copied into buffer when one is given.
    const char* GetFileName(const MirelTrack& track, std::string* buffer = nullptr);
    // The open file of the track; 0 on a disc with parts.
    HANDLE GetHandle(const MirelTrack& track) const;
    // size bytes at offset (after DataOffset) of the track's file; zeros past its end.
    bool Read(const MirelTrack& track, std::int64_t offset, void* buffer, std::uint32_t size);
    // count blocks from block address into a buffer of bufferSize bytes; false when
    // they would not fit.
    bool Read(const MirelTrack& track, std::int32_t address, std::int32_t count, void* buffer,
              std::size_t bufferSize);
    // count 2048-byte blocks into the parts; false on a disc without parts.
    bool Write(const MirelTrack& track, std::int32_t address, std::int32_t count, const void* buffer);

    VDrive* Drive = nullptr;
    std::array<VDAltTrack, MIREL_MAX_TRACKS> Track{};
    std::uint32_t PartMask = 0;
    std::uint32_t PartShift = 0;
    std::array<HANDLE, MaxParts> hPart{};
    std::int32_t PartsWritable = 0;

private:
    void OpenParts(int count, int mode);
    void CloseParts();
    bool PartIo(std::int32_t address, std::int32_t count, void* buffer, bool write);
    bool PartBlockIo(std::int32_t block, std::int32_t count, void* buffer, bool write);
};

// Bytes before a wave file's samples, from its first 46 bytes; 0 when not RIFF/WAVE.
std::uint32_t GetWaveFileHeaderSize(const std::uint8_t* header);
// Image geometry by the file's extension; true when the block size is known.
bool GetIsoFileParameter(VDAltTrack& record);
// Each stereo frame (4 bytes) of the source written factor times in a row.
void ExpandWaveTo44100(const std::uint8_t* source, std::int32_t frames, std::uint8_t* output, int factor);

} // namespace driver
