#pragma once
// One source of track data: a formatter image, an on-the-fly list file, a plain or
// ".IMG" image, a ".CIF" image with larger sectors, or a wave file. Reads deliver a
// plain stream: 2048-byte user data for images, 44100 Hz 16-bit stereo for waves.
#include "platform/fs.h"

#include <cstdint>
#include <string>

// The on-the-fly list file: 520-byte records, the header first.
enum : int {
    ONTHEFLY_RECORD = 520,
    ONTHEFLY_COUNT_OFFSET = 264,   // 64-bit total size (header) or inline count
    ONTHEFLY_PATH_BYTES = 260,
    ONTHEFLY_SIZE_OFFSET = 272,    // 64-bit size of a file record's file when planned; 0: none
};
inline constexpr char ONTHEFLY_HEADER_TEXT[] = "KAVRIN On the fly file\n\x1a";   // NUL follows
inline constexpr int ONTHEFLY_HEADER_TEXT_BYTES = 25;                            // NUL included

enum ZvSourceKind : std::uint8_t {
    ZV_PLAIN = 0,
    ZV_WAVE = 1,
    ZV_ONTHEFLY = 2,
    ZV_IMG = 3,
    ZV_CIF = 4,
};

class ZvFile {
public:
    ZvFile() = default;
    explicit ZvFile(const char* path) { Open(path); }
    ~ZvFile() { Close(); }
    ZvFile(const ZvFile&) = delete;
    ZvFile& operator=(const ZvFile&) = delete;

    bool Open(const char* path);
    void Close();
    void Rewind();
    std::uint32_t Size() const { return TotalSize < 0x100000000ull ? std::uint32_t(TotalSize) : 0xFFFFFFFFu; }
    bool IsEof() const { return EndFlag != 0; }
    std::uint32_t Read(void* buffer, std::uint32_t bytes);
    bool Seek(std::uint32_t offset);

    std::uint8_t OnTheFly = 0;
    std::int32_t Factor = 0;
    std::uint8_t EndFlag = 0;
    std::int32_t DataOffset = 0;
    std::int32_t Stride = 2048;
    std::uint64_t InlineLeft = 0;
    std::uint64_t TotalSize = 0;
    std::string Path;
    std::uint8_t SourceKind = ZV_PLAIN;
    // Why the last Open failed, or why an on-the-fly read ended early, in words.
    std::string LastError;
    // The source file whose data an on-the-fly read could not deliver, if any.
    std::string FailedFile;

private:
    bool OpenWave(const std::uint8_t* head);
    bool OpenCif(std::uint64_t fileSize);
    std::uint32_t ReadOnTheFly(std::uint8_t* buffer, std::uint32_t bytes);
    void ClosePiece();

    platform::HANDLE main_ = platform::INVALID_HANDLE_VALUE;
    platform::HANDLE piece_ = platform::INVALID_HANDLE_VALUE;
    std::uint64_t pieceLeft_ = 0;
    std::string pieceName_;    // of a planned piece; ~0 when its size was not planned
    bool mainEnded_ = false;
    std::uint64_t waveLeft_ = 0;   // sample bytes not yet read; nothing after them is
};

// True for a wave file (as the source reader takes it) that holds fewer sound bytes
// than its header gives: a track from it would end early or be padded out with
// silence that was never there.
bool WaveFileCutShort(const char* path);

// Wave files accepted as CD audio sources: 16-bit stereo PCM at 44100 Hz or a rate
// that divides it by 2, 3 or 4.
namespace zvwave {
enum : int { HEADER_BYTES = 174 };
bool IsHeader(const std::uint8_t* header);
// -1 for a header that fails or whose data would start before its format chunk ends.
int DataOffset(const std::uint8_t* header);
std::int64_t HeaderDataSize(const std::uint8_t* header);
// The data chunk's own size where the header names the chunk; -1 where it does not.
std::int64_t ChunkDataSize(const std::uint8_t* header);
int UpsamplingFactor(const std::uint8_t* header);
} // namespace zvwave
