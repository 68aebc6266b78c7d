// Everything the formatter produces leaves through here: one image, image parts of a
// fixed size, or an on-the-fly list file that names large source files.
#include "disc/formatter/Cdfsfmt.h"

#include "disc/formatter/Cdfsfmt_internal.h"
#include "disc/untaken.h"
#include "disc/zvfile.h"
#include "platform/filekind.h"
#include "platform/writeback.h"
#include "rvl/rvfile.h"
#include "rvl/rvfind.h"
#include "rvl/rvtreecheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Large enough that a copy costs few calls, small enough to notice a cancel soon.
enum : std::uint32_t { COPY_PIECE = 1048576 };
// The disk starts on what was written every so many bytes, so that the sync that
// makes a finished image safe finds little left to do.
enum : std::uint64_t { WRITE_BACK_STEP = 16u << 20 };

} // namespace

// Starts the counters afresh. With a SplitSize even the first output is a numbered part, ending in
// ".000"; without one the image gets its plain name.
bool TThreadCdfsFormatter::OpenOutput()
{
    partNumber_ = 0;
    partBytes_ = 0;
    if (!ImageFile) return false;
    if (SplitSize != 0) return OpenPart();
    output_ = platform::CreateFile(ImageFile, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    return output_ != platform::INVALID_HANDLE_VALUE;
}

// Numbers run from 0 to MaxParts - 1. The status set at the limit is what later keeps DiskFull
// from reporting a full disk.
bool TThreadCdfsFormatter::OpenPart()
{
    CloseOutput();
    if (partNumber_ >= int(MaxParts)) {
        SetStatus(CDFS_TOO_MANY_PARTS);
        return false;
    }
    char name[300];
    std::snprintf(name, sizeof name, "%s.%03d", ImageFile, partNumber_++);
    output_ = platform::CreateFile(name, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    partBytes_ = 0;
    return output_ != platform::INVALID_HANDLE_VALUE;
}

// May be called with nothing open, as OpenPart does for the first part. The write-back has to
// start before the handle is closed.
void TThreadCdfsFormatter::CloseOutput()
{
    if (output_ != platform::INVALID_HANDLE_VALUE) {
        platform::StartWriteBack(output_);
        platform::CloseHandle(output_);
    }
    output_ = platform::INVALID_HANDLE_VALUE;
}

bool TThreadCdfsFormatter::Write(const void* data, std::uint32_t bytes)
{
    if (output_ == platform::INVALID_HANDLE_VALUE || !data) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // With a SplitSize of 4096 and 2048 bytes already in the part, 6144 bytes go out as 2048 here
    // and 4096 into the next part. A part that is exactly full stays open until more data comes.
    while (SplitSize != 0 && partBytes_ + bytes > SplitSize) {
        // Small parts make many files from one piece of data.
        if (Terminated()) return false;
        const std::uint32_t fits = std::uint32_t(SplitSize - partBytes_);
        if (fits > 0 && !platform::WriteFile(output_, p, fits)) return false;
        BlocksWritten += std::int32_t(fits / 2048);
        p += fits;
        bytes -= fits;
        if (!OpenPart()) return false;
    }
    if (bytes == 0) return true;
    if (!platform::WriteFile(output_, p, bytes)) return false;
    Wrote(bytes);
    return true;
}

// Reaching 48 MiB enters step 3 and starts the write-back from 16 MiB, one step before the newest.
// Up to step 2 it starts from 0.
void TThreadCdfsFormatter::Wrote(std::uint32_t bytes)
{
    const std::uint64_t before = partBytes_;
    partBytes_ += bytes;
    // Two steps back covers what this step wrote wherever the output began.
    const std::uint64_t step = partBytes_ / WRITE_BACK_STEP;
    if (step != before / WRITE_BACK_STEP) platform::StartWriteBack(output_, step > 2 ? (step - 2) * WRITE_BACK_STEP : 0);
    if (!OnTheFly) BlocksWritten += std::int32_t(bytes / 2048);
}

// False means the output failed. True with got below want means the source ended early, so the
// caller must compare the two.
bool TThreadCdfsFormatter::CopyPiece(platform::HANDLE file, std::uint32_t want, std::vector<std::uint8_t>& buffer,
                                     std::uint32_t& got)
{
    got = 0;
    // Rounds up to whole blocks: 5000 becomes 6144. The buffer must hold the padded size, which it
    // does because COPY_PIECE is itself a multiple of 2048.
    const std::uint32_t padded = (want + 2047) / 2048 * 2048;
    if (SplitSize == 0 || partBytes_ + padded <= SplitSize) {
        // Within one output file the data need not pass through this process.
        std::uint64_t copied = 0;
        if (!platform::CopyFileData(file, output_, want, copied)) return false;
        got = std::uint32_t(copied);
        if (got < want) return true;
        static const std::uint8_t zero[2048] = {};
        if (padded > got && !platform::WriteFile(output_, zero, padded - got)) return false;
        Wrote(padded);
        return true;
    }
    // The piece crosses the end of a part, so it is read into memory and Write divides it.
    while (got < want) {
        platform::DWORD n = 0;
        if (!platform::ReadFile(file, buffer.data() + got, want - got, &n) || n == 0) break;
        got += n;
    }
    if (got < want) return true;
    std::memset(buffer.data() + got, 0, padded - got);
    return Write(buffer.data(), padded);
}

// Also returns false on a stop request, looked for before each piece of 32 KiB; DiskFull tells the
// two cases apart.
bool TThreadCdfsFormatter::WriteZeros(std::uint64_t bytes)
{
    static const std::uint8_t zero[32768] = {};
    while (bytes > 0) {
        const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(bytes, sizeof zero));
        if (Terminated() || !Write(zero, piece)) return false;
        bytes -= piece;
    }
    return true;
}

void TThreadCdfsFormatter::DiskFull()
{
    // A write given up for a stop request or a part too many is no full disk.
    if (Terminated() || Status == CDFS_TOO_MANY_PARTS) return;
    Report("Error: distination disk full.");
    SetStatus(CDFS_DISK_FULL);
}

void TThreadCdfsFormatter::FileNotFound(const std::string& path)
{
    SetStatus(CDFS_NOT_FOUND);
    ReportFile("Error: File \"%s\" not found.", path);
}

bool TThreadCdfsFormatter::PathNotTaken(const std::string& path, platform::DWORD error)
{
    SetStatus(CDFS_PATH_NOT_TAKEN);
    Report(UntakenPathText(path.c_str(), error, path));
    return false;
}

// A file that is not found gives 0, the same as an empty one.
std::uint64_t TThreadCdfsFormatter::FileSize(const std::string& path)
{
    FindFileData data;
    return RVFindFirst(path.c_str(), &data, 0) ? data.Size64() : 0;
}

// In a list file the order matters: the header, then a record that announces 32768 bytes, then
// those bytes. They are the 16 blocks by which currentBlock_ advances.
bool TThreadCdfsFormatter::WriteSystemArea()
{
    Percent = 0;
    ReportF("Write system area into sector %ld", long(currentBlock_));
    if (!WriteZeros(LeadBytes)) return DiskFull(), false;
    if (OnTheFly) {
        std::uint8_t header[ONTHEFLY_RECORD] = {};
        std::memcpy(header, ONTHEFLY_HEADER_TEXT, ONTHEFLY_HEADER_TEXT_BYTES);
        // Widened to 64 bits before the multiplication by 2048, which would overflow 32 bits from
        // 1048576 blocks on when signed.
        const std::uint64_t blocks = std::uint64_t(std::max<std::int32_t>(MinimumBlocks, TotalBlocks - imageStart_));
        platform::PutLe64(header + ONTHEFLY_COUNT_OFFSET, blocks * 2048);
        if (!WriteRecord(header) || !WriteStreamData(32768)) return DiskFull(), false;
    }
    if (!WriteZeros(32768)) return DiskFull(), false;
    currentBlock_ += 16;
    return true;
}

// Goes straight to the file and past Write, so a record is neither divided between parts nor
// counted in partBytes_.
bool TThreadCdfsFormatter::WriteRecord(const std::uint8_t* record)
{
    return output_ != platform::INVALID_HANDLE_VALUE && platform::WriteFile(output_, record, ONTHEFLY_RECORD);
}

// Announces data that the caller must write right behind it, in exactly this number of bytes.
bool TThreadCdfsFormatter::WriteStreamData(std::uint64_t bytes)
{
    std::uint8_t record[ONTHEFLY_RECORD] = {};
    platform::PutLe64(record + ONTHEFLY_COUNT_OFFSET, bytes);
    return WriteRecord(record);
}

bool TThreadCdfsFormatter::WriteStreamFile(const std::string& path, std::uint64_t size)
{
    std::uint8_t record[ONTHEFLY_RECORD] = {};
    // Stops one byte short of the field, so even a path that is cut leaves room for a closing
    // zero.
    std::memcpy(record, path.data(), std::min<std::size_t>(path.size(), ONTHEFLY_PATH_BYTES - 1));
    platform::PutLe64(record + ONTHEFLY_SIZE_OFFSET, size);
    return WriteRecord(record);
}

// Problems other than these two are left to the open, whose failure is told as a missing file. The
// handle belongs to this method and is closed after use returns, so use must not keep it.
bool TThreadCdfsFormatter::WithSource(const std::string& path, const std::function<bool(platform::HANDLE)>& use)
{
    // Looked at before the open, which would wait on a pipe for its writer; a file
    // that cannot be read is told as such, not as missing.
    const platform::DWORD problem = RVFileProblem(path);
    if (problem == platform::ERROR_BAD_FILE_TYPE || problem == platform::ERROR_ACCESS_DENIED)
        return PathNotTaken(path, problem);
    const platform::HANDLE file = platform::CreateFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                                       platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE) {
        FileNotFound(path);
        return false;
    }
    const bool ok = use(file);
    platform::CloseHandle(file);
    return ok;
}

bool TThreadCdfsFormatter::WriteFile(const std::string& path, std::uint32_t plannedSize)
{
    // One open serves the existence check, the size and the copy.
    return WithSource(path, [&](platform::HANDLE file) { return WriteOpenFile(file, path, plannedSize); });
}

bool TThreadCdfsFormatter::WriteOpenFile(platform::HANDLE file, const std::string& path, std::uint32_t plannedSize)
{
    std::uint64_t size = 0;
    // The size must still be the planned one. If it cannot be read, size is still 0 and the status
    // becomes CDFS_FILE_CHANGED.
    if (!platform::GetFileSize(file, size) || size != plannedSize) {
        ReportFile("Error: File \"%s\" changed while the image was made.", path);
        SetStatus(size >= 0x100000000ull ? CDFS_FILE_TOO_LARGE : CDFS_FILE_CHANGED);
        return false;
    }
    if (OnTheFly) {
        // A small file goes into the list file itself. The record announces whole blocks, 6144
        // bytes for a file of 5000, which matches the padding CopyPiece adds. A larger file is
        // only named.
        if (size < InlineThreshold) {
            if (!WriteStreamData((size + 2047) / 2048 * 2048)) return DiskFull(), false;
            if (!CopyFile(file, path, plannedSize)) return false;
        } else if (!WriteStreamFile(path, size)) {
            return DiskFull(), false;
        }
    } else if (!CopyFile(file, path, plannedSize)) {
        return false;
    }
    Log("\t\tWritten %d bytes, %d Blocks\n", int(size), int(cdfs::Blocks(size)));
    // Advances for a file that is only named as well, since it takes up its blocks in the finished
    // image.
    currentBlock_ += std::int32_t(cdfs::Blocks(size));
    return true;
}

bool TThreadCdfsFormatter::CopyFile(const std::string& path, std::uint32_t plannedSize)
{
    return WithSource(path, [&](platform::HANDLE file) { return CopyFile(file, path, plannedSize); });
}

bool TThreadCdfsFormatter::CopyFile(platform::HANDLE file, const std::string& path, std::uint32_t plannedSize)
{
    std::vector<std::uint8_t> buffer(COPY_PIECE);
    std::uint32_t left = plannedSize;
    bool ok = true;
    // Exactly the planned bytes go out, so a file that changes meanwhile cannot shift
    // what follows it.
    while (ok && left > 0) {
        const std::uint32_t want = std::min<std::uint32_t>(left, COPY_PIECE);
        std::uint32_t got = 0;
        if (!CopyPiece(file, want, buffer, got)) {
            DiskFull();
            ok = false;
        } else if (got < want) {
            ReportFile("Error: File \"%s\" changed while the image was made.", path);
            SetStatus(CDFS_FILE_CHANGED);
            ok = false;
        } else if (Terminated()) {
            SetStatus(CDFS_CANCELLED);
            ok = false;
        }
        left -= got;
    }
    // One byte more is tried behind the planned end; if it can be read, the file has grown. This
    // also catches a file planned as empty, for which the loop never ran.
    if (ok) {
        std::uint8_t extra = 0;
        platform::DWORD n = 0;
        if (platform::ReadFile(file, &extra, 1, &n) && n > 0) {
            ReportFile("Error: File \"%s\" changed while the image was made.", path);
            SetStatus(CDFS_FILE_CHANGED);
            ok = false;
        }
    }
    return ok;
}
