/*
 * Opens a track source of several kinds and delivers it as one byte stream, whatever its layout on
 * disk. Open knows the on-the-fly list by its header text, otherwise goes by extension and then by
 * wave header, and sets DataOffset, Stride, Factor and TotalSize, which Read and Seek use to turn
 * stream positions into file positions. Reads advance the handle's own position, so each carries
 * on where the last one ended until Rewind or Seek moves it. The zvwave functions hold the header
 * rules that Open and disc/wave.cpp share.
 */
#include "disc/zvfile.h"

#include "common/langtext.h"
#include "common/utility.h"
#include "disc/wave.h"
#include "platform/byteorder.h"
#include "platform/userpath.h"
#include "rvl/rvtreecheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool Tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// The extension without its dot, in capitals. A dot in a folder name does not count: "a.img/track"
// gives an empty string.
std::string ExtensionUpper(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto sep = path.find_last_of("\\/");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// Reads until count bytes or the end; the bytes read.
std::uint32_t ReadFully(platform::HANDLE file, void* buffer, std::uint32_t count, bool* ended)
{
    std::uint32_t done = 0;
    while (done < count) {
        platform::DWORD got = 0;
        // A short read is not yet the end; only a failed or empty one is. The flag is set here but
        // never cleared, so the caller initialises it.
        if (!platform::ReadFile(file, static_cast<std::uint8_t*>(buffer) + done, count - done, &got) || got == 0) {
            if (ended) *ended = true;
            break;
        }
        done += got;
    }
    return done;
}

// Adds 2047 and clears the low 11 bits: 2048 stays 2048, and 2049 becomes 4096.
std::uint32_t RoundUp2048(std::uint32_t n) { return (n + 2047u) & ~2047u; }

} // namespace

namespace zvwave {

// No length is passed, so h must point to HEADER_BYTES bytes. After a format chunk of 16 bytes, or
// of 18 with no extension, the next chunk has to be data or fact; for other sizes DataOffset looks
// for the tag itself.
bool IsHeader(const std::uint8_t* h)
{
    if (!Tag(h, "RIFF") || !Tag(h + 8, "WAVE") || !Tag(h + 12, "fmt ")) return false;
    const std::uint32_t fmtSize = platform::GetLe32(h + 16);
    if (fmtSize == 16 && !Tag(h + 36, "data") && !Tag(h + 36, "fact")) return false;
    if (fmtSize == 18 && platform::GetLe16(h + 36) == 0 && !Tag(h + 38, "data") && !Tag(h + 38, "fact")) return false;
    // PCM, two channels, 4 bytes a frame and 16 bits a sample.
    if (platform::GetLe16(h + 20) != 1 || platform::GetLe16(h + 22) != 2 || platform::GetLe16(h + 32) != 4 || platform::GetLe16(h + 34) != 16) return false;
    return UpsamplingFactor(h) != 0;
}

int UpsamplingFactor(const std::uint8_t* h)
{
    const std::uint32_t rate = platform::GetLe32(h + 24);
    const std::uint32_t byteRate = platform::GetLe32(h + 28);
    int factor = 0;
    switch (rate) {
    case 44100: factor = 1; break;
    case 22050: factor = 2; break;
    case 14700: factor = 3; break;
    case 11025: factor = 4; break;
    default: return 0;
    }
    // The byte rate has to agree with the sample rate: 22050 Hz means 88200 bytes a second, and
    // twice that is 176400.
    return byteRate * std::uint32_t(factor) == 176400u ? factor : 0;
}

int DataOffset(const std::uint8_t* h)
{
    if (!IsHeader(h)) return -1;
    int offset = -1;
    // A 16-byte format chunk ends at 36, and the data chunk's tag and size take 8 bytes more, so
    // the samples start at 44.
    if (Tag(h + 36, "data")) {
        offset = 44;
    } else if (Tag(h + 38, "data")) {
        offset = 46 + platform::GetLeI16(h + 36);
    } else {
        // With another chunk in between, such as fact, the tag is searched for; the last position
        // tried still lies well inside the header.
        for (int i = 0; i <= 63 && offset < 0; ++i)
            if (Tag(h + i, "data")) offset = i + 8;
        if (offset < 0) offset = 36 + platform::GetLeI16(h + 36);
    }
    // Samples never start before the format chunk has ended.
    const std::int64_t formatEnd = 20 + std::int64_t(platform::GetLe32(h + 16));
    // With a format chunk of 40 bytes nothing before 60 can be a sample, so a stray "data" at 44,
    // which would give 52, is refused.
    if (offset < formatEnd) return -1;
    return offset;
}

std::int64_t HeaderDataSize(const std::uint8_t* h)
{
    const int offset = DataOffset(h);
    if (offset < 0) return -1;
    // The RIFF size counts from byte 8, so adding 8 gives the length of the whole file. The result
    // takes in chunks after the samples, and is negative when the stated size is too small to
    // reach them.
    return std::int64_t(platform::GetLe32(h + 4)) + 8 - offset;
}

std::int64_t ChunkDataSize(const std::uint8_t* h)
{
    const int offset = DataOffset(h);
    // The chunk's tag and size are the 8 bytes just before the samples, so both must fall inside
    // the header that was read.
    if (offset < 8 || offset > HEADER_BYTES || !Tag(h + offset - 8, "data")) return -1;
    return std::int64_t(platform::GetLe32(h + offset - 4));
}

} // namespace zvwave

bool ZvFile::Open(const char* path)
{
    Close();
    // Cleared on its own because Close leaves LastError as it is.
    LastError.clear();
    if (!path) return false;
    Path.assign(path, std::min<std::size_t>(std::strlen(path), 259));
    // Looked at before the open, which would wait on a pipe for its writer.
    if (RVOtherKindOf(Path) != platform::OtherKind::None) {
        LastError = "cannot open " + platform::WinPathForUser(Path) + ": " +
                    platform::ErrorText(platform::ERROR_BAD_FILE_TYPE);
        return false;
    }
    main_ = platform::CreateFile(Path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (main_ == platform::INVALID_HANDLE_VALUE) {
        // A folder is refused as access denied, which would not say why.
        const platform::DWORD error = platform::GetLastError();
        // Asked only after the error has been saved, since this call may set a new one.
        const platform::DWORD attributes = platform::GetFileAttributes(Path);
        const bool folder = attributes != platform::INVALID_FILE_ATTRIBUTES &&
                            (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
        LastError = "cannot open " + platform::WinPathForUser(Path) + ": " +
                    (folder ? std::string("it is a folder") : platform::ErrorText(error));
        return false;
    }
    std::uint64_t fileSize = 0;
    platform::GetFileSize(main_, fileSize);
    TotalSize = fileSize;
    DataOffset = 0;
    Stride = 2048;
    EndFlag = 0;

    // Zeroed, so that a file shorter than one record is still compared and parsed as defined
    // bytes.
    std::uint8_t head[ONTHEFLY_RECORD] = {};
    ReadFully(main_, head, sizeof head, nullptr);
    if (std::memcmp(head, ONTHEFLY_HEADER_TEXT, ONTHEFLY_HEADER_TEXT_BYTES) == 0) {
        OnTheFly = 1;
        SourceKind = ZV_ONTHEFLY;
        TotalSize = platform::GetLe64(head + ONTHEFLY_COUNT_OFFSET);
        DataOffset = ONTHEFLY_RECORD;
    } else {
        const std::string ext = ExtensionUpper(Path);
        bool ok = true;
        if (ext == "IMG") {
            SourceKind = ZV_IMG;
        } else if (ext == "CIF") {
            ok = OpenCif(fileSize);
        } else {
            ok = OpenWave(head);
        }
        if (!ok) {
            // Resets the half-filled fields but keeps LastError, so the caller can still read the
            // reason.
            Close();
            return false;
        }
    }
    // Reading the head has moved the file position; this puts it at DataOffset and sets waveLeft_
    // from TotalSize.
    Rewind();
    return true;
}

// Derives the sector size from the image itself. The ISO 9660 primary volume descriptor is at
// block 16 and another descriptor follows it, so the distance between their signatures is the
// stride. With descriptors at 32904 and 34960 the stride is 2056 and block 0 starts at 32904 - 16
// * 2056 = 8. When the pair is not found, the stride of 2048 and the offset of 0 set by Open stay
// in force.
bool ZvFile::OpenCif(std::uint64_t fileSize)
{
    SourceKind = ZV_CIF;
    constexpr int window = 40960;
    if (fileSize >= std::uint64_t(window)) {
        std::vector<std::uint8_t> head(window);
        platform::SetFilePointer(main_, 0, platform::FILE_BEGIN);
        if (ReadFully(main_, head.data(), window, nullptr) == std::uint32_t(window)) {
            static const std::uint8_t primary[7] = {1, 'C', 'D', '0', '0', '1', 1};
            int i = -1;
            for (int k = 0; k + 7 <= window && i < 0; ++k)
                if (std::memcmp(&head[k], primary, 7) == 0) i = k;
            int j = -1;
            // The search resumes a full 2048 bytes on, so the stride never falls below the size of
            // the user data. The second descriptor may be of another type, as only its "CD001" is
            // compared.
            if (i >= 0)
                for (int k = i + 2048; k + 6 <= window && j < 0; ++k)
                    if (std::memcmp(&head[k + 1], "CD001", 5) == 0) j = k;
            if (i >= 0 && j >= 0) {
                const int stride = j - i;
                const int offset = i - 16 * stride;
                // A descriptor that stands before block 16 would put block 0 before the file.
                if (offset < 0) {
                    LastError = "the image's first descriptor lies before block 16";
                    return false;
                }
                Stride = stride;
                DataOffset = offset;
            }
        }
    }
    // Counts whole sectors and gives 2048 bytes for each, so a partial sector at the end adds
    // nothing.
    TotalSize = (fileSize - std::uint64_t(DataOffset)) / std::uint64_t(Stride) * 2048u;
    return true;
}

bool ZvFile::OpenWave(const std::uint8_t* head)
{
    std::uint8_t header[zvwave::HEADER_BYTES];
    std::memcpy(header, head, sizeof header);
    if (!zvwave::IsHeader(header)) return true;   // an ordinary file
    const int offset = zvwave::DataOffset(header);
    if (offset < 0) {
        LastError = "the wave file's data would start inside its header";
        return false;
    }
    DataOffset = offset;
    std::int64_t size = zvwave::HeaderDataSize(header);
    // Chunks after the samples are not sound.
    const std::int64_t chunk = zvwave::ChunkDataSize(header);
    if (chunk >= 0 && chunk < size) size = chunk;
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge count.
    TotalSize = size < 0 ? 0 : std::uint64_t(size);
    waveLeft_ = TotalSize;
    Factor = zvwave::UpsamplingFactor(header);
    if (Factor != 0) SourceKind = ZV_WAVE;
    return true;
}

void ZvFile::Close()
{
    ClosePiece();
    if (main_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(main_);
    main_ = platform::INVALID_HANDLE_VALUE;
    Path.clear();
    FailedFile.clear();
    EndFlag = 0;
    OnTheFly = 0;
    Factor = 0;
    InlineLeft = 0;
    TotalSize = 0;
    SourceKind = ZV_PLAIN;
    DataOffset = 0;
    Stride = 2048;
    mainEnded_ = false;
}

void ZvFile::ClosePiece()
{
    if (piece_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(piece_);
    piece_ = platform::INVALID_HANDLE_VALUE;
}

// The open piece and the inline count belong to the old position, so they are dropped. For an
// on-the-fly list DataOffset lies just past the header record, and the next read starts with the
// first entry.
void ZvFile::Rewind()
{
    ClosePiece();
    InlineLeft = 0;
    mainEnded_ = false;
    waveLeft_ = TotalSize;
    if (main_ != platform::INVALID_HANDLE_VALUE) platform::SetFilePointer(main_, DataOffset, platform::FILE_BEGIN);
}

// The offset counts bytes of the delivered stream, not of the file. An on-the-fly list refuses,
// since its records are walked in order.
bool ZvFile::Seek(std::uint32_t offset)
{
    if (main_ == platform::INVALID_HANDLE_VALUE || OnTheFly) return false;
    // For an image with Stride 2056 and DataOffset 8, offset 5000 is 904 bytes into block 2, so
    // the file position is 8 + 2 * 2056 + 904 = 5024.
    std::int64_t at;
    if (Factor != 0) {
        at = DataOffset + std::int64_t(offset / std::uint32_t(Factor));
        // At factor 2, stream offset 4704 is sample byte 2352. The remaining count has to move
        // with the position, and stops at 0 for an offset past the end.
        waveLeft_ = TotalSize - std::min<std::uint64_t>(TotalSize, offset / std::uint32_t(Factor));
    }
    else
        at = DataOffset + std::int64_t(offset / 2048u) * Stride + offset % 2048u;
    mainEnded_ = false;
    return platform::SetFilePointer(main_, at, platform::FILE_BEGIN);
}

std::uint32_t ZvFile::Read(void* buffer, std::uint32_t bytes)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The padding of short blocks and pieces further down relies on these zeros: it only raises
    // the count and writes nothing.
    std::memset(out, 0, bytes);
    if (main_ == platform::INVALID_HANDLE_VALUE) return 0;
    if (OnTheFly) return ReadOnTheFly(out, bytes);
    if (Factor >= 2) {
        // Frames to take from the file: at factor 3, a request for 2352 bytes needs 196 frames, or
        // 784 file bytes, and each frame is written three times.
        const std::uint32_t frames = bytes / 4u / std::uint32_t(Factor);
        const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(frames * 4u, waveLeft_));
        const std::uint32_t got = ReadFully(main_, out, want, &mainEnded_);
        waveLeft_ -= got;
        // Expand in place from the back, so no frame is overwritten before it is copied.
        const std::uint32_t whole = got / 4u;
        for (std::uint32_t f = whole; f-- > 0;) {
            std::uint8_t frame[4];
            std::memcpy(frame, out + f * 4u, 4);
            for (int k = Factor; k-- > 0;) std::memcpy(out + (f * Factor + k) * 4u, frame, 4);
        }
        // Clears whatever source bytes remain behind the expanded frames, such as part of a frame
        // where the file ends.
        if (whole * 4u * Factor < bytes) std::memset(out + whole * 4u * Factor, 0, bytes - whole * 4u * Factor);
        return got * std::uint32_t(Factor);
    }
    if (SourceKind == ZV_WAVE) {
        const std::uint32_t got = ReadFully(main_, out, std::uint32_t(std::min<std::uint64_t>(bytes, waveLeft_)), &mainEnded_);
        waveLeft_ -= got;
        return got;
    }
    if (Stride <= 2048) return ReadFully(main_, out, bytes, &mainEnded_);
    std::uint32_t delivered = 0;
    // Each pass takes the user data of one sector and skips the rest of it. Requests should be
    // whole multiples of 2048 from a block start, because the skip assumes that 2048 bytes were
    // just read. A short last block counts in full, its tail being zeros.
    while (delivered < bytes) {
        const std::uint32_t want = std::min<std::uint32_t>(2048u, bytes - delivered);
        const std::uint32_t got = ReadFully(main_, out + delivered, want, &mainEnded_);
        if (got == 0) break;
        delivered += want;
        platform::SetFilePointer(main_, Stride - 2048, platform::FILE_CURRENT);
        if (got < want) break;
    }
    return delivered;
}

// Loops over three states: a piece file is open, inline bytes remain in the list file, or the next
// record has to be read. The state is kept in piece_, pieceLeft_ and InlineLeft, so a piece can
// span several calls. Requests should be multiples of 2048, as the padding is measured from the
// start of this call's buffer.
std::uint32_t ZvFile::ReadOnTheFly(std::uint8_t* out, std::uint32_t bytes)
{
    std::uint32_t delivered = 0;
    while (delivered < bytes) {
        if (piece_ != platform::INVALID_HANDLE_VALUE) {
            bool ended = false;
            // An unplanned piece has ~0 left, so the buffer alone limits the request and the piece
            // lasts until its file ends.
            const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(bytes - delivered, pieceLeft_));
            const std::uint32_t got = ReadFully(piece_, out + delivered, want, &ended);
            delivered += got;
            if (pieceLeft_ != ~0ull) pieceLeft_ -= got;
            // A planned piece that runs dry early stops the read here, with the file named in
            // FailedFile, instead of going on to the next record.
            if (pieceLeft_ != ~0ull && pieceLeft_ > 0 && (got == 0 || ended)) {
                LastError = FormatStr(LangText(1403), pieceName_.c_str());
                FailedFile = pieceName_;
                ClosePiece();
                return delivered;
            }
            if (got == 0 || ended || pieceLeft_ == 0) ClosePiece();
        } else if (InlineLeft > 0) {
            const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(bytes - delivered, InlineLeft));
            bool ended = false;
            const std::uint32_t got = ReadFully(main_, out + delivered, want, &ended);
            EndFlag = ended ? 1 : 0;
            delivered += got;
            InlineLeft -= got;
            if (InlineLeft > 0 && got == 0) return delivered;
        } else {
            std::uint8_t entry[ONTHEFLY_RECORD] = {};
            bool ended = false;
            // No complete record left means the list is finished, which IsEof then reports.
            if (ReadFully(main_, entry, sizeof entry, &ended) != sizeof entry) {
                EndFlag = ended ? 1 : 0;
                return delivered;
            }
            const std::uint64_t count = platform::GetLe64(entry + ONTHEFLY_COUNT_OFFSET);
            // A nonzero count says that this many bytes follow in the list file itself; otherwise
            // the record names a file to open.
            if (count != 0) {
                InlineLeft = count;
            } else if (entry[0] != 0) {
                // Ends the path inside its own field, so that building the string cannot run on
                // into the numbers after it.
                entry[ONTHEFLY_PATH_BYTES - 1] = 0;
                pieceName_ = reinterpret_cast<const char*>(entry);
                piece_ = platform::CreateFile(pieceName_, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                              platform::OPEN_EXISTING);
                if (piece_ == platform::INVALID_HANDLE_VALUE) {
                    LastError = FormatStr(LangText(1402), pieceName_.c_str());
                    FailedFile = pieceName_;
                    return delivered;
                }
                // A file whose size is not the one planned would shift everything after it.
                const std::uint64_t planned = platform::GetLe64(entry + ONTHEFLY_SIZE_OFFSET);
                std::uint64_t size = 0;
                pieceLeft_ = planned ? planned : ~0ull;
                if (planned && (!platform::GetFileSize(piece_, size) || size != planned)) {
                    LastError = FormatStr(LangText(1403), pieceName_.c_str());
                FailedFile = pieceName_;
                    ClosePiece();
                    return delivered;
                }
            }
        }
        // Every piece ends padded with zeros to whole blocks.
        if (delivered % 2048u != 0) delivered = std::min(RoundUp2048(delivered), bytes);
    }
    return delivered;
}

// Opening through ZvFile applies the rules of a real read, so a file that it does not take as a
// wave gives false. With DataOffset 44 and TotalSize 1000, a file of 800 bytes is cut short, as
// 1044 are needed.
bool WaveFileCutShort(const char* path)
{
    ZvFile reader;
    // ReadFileHead is called for the file's length; these bytes only give it a buffer to fill.
    std::uint8_t head[4];
    std::uint64_t fileSize = 0;
    if (!path || !*path || !reader.Open(path) || reader.SourceKind != ZV_WAVE ||
        !ReadFileHead(path, head, sizeof head, &fileSize))
        return false;
    // The sound bytes the header gives against those that follow it in the file.
    return fileSize < static_cast<std::uint64_t>(reader.DataOffset) + reader.TotalSize;
}
