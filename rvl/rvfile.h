#pragma once
// A thin file handle over the Windows-form file calls that keeps the system error of
// its last failed call, and a temporary file that removes itself.
#include "rvl/rvfind.h"
#include "rvl/rvpath.h"

#include "platform/fs.h"

#include <cstdint>
#include <memory>

class RVFile {
public:
    enum : DWORD { BlockSize = 512, UnbufferedSize = 66560, ModeTextSize = 32 };

    RVFile();
    RVFile(const char* name, const char* mode);
    ~RVFile();
    RVFile(const RVFile&) = delete;
    RVFile& operator=(const RVFile&) = delete;

    // Mode letters: r read; w write, create always; a write, open always, at the end;
    // + write; b binary; t text; nb unbuffered; sr / sw others may read / write.
    // Each open with a mode starts from no access, no sharing and no flags; without a
    // mode the previous open's settings are used again.
    bool Open(const char* name, const char* mode);
    bool Close();
    bool Delete();
    // 32-bit distance from FILE_BEGIN, FILE_CURRENT or FILE_END.
    bool Seek(std::int32_t distance, DWORD method);
    bool Rewind() { return Seek(0, platform::FILE_BEGIN); }
    // The position (low 32 bits), -1 when closed or on error.
    long Tell();
    // The position, 0x7FFFFFFFFFFFFFFF when closed or on error.
    std::int64_t Tell64();

    DWORD Read(void* buffer, DWORD count);
    DWORD ReadAt(std::uint32_t offset, void* buffer, DWORD count);
    DWORD ReadItems(void* buffer, DWORD size, DWORD count);
    // True only when all count bytes were written.
    bool Write(const void* buffer, DWORD count);
    bool WriteAt(std::uint32_t offset, const void* buffer, DWORD count);
    bool WriteItems(const void* buffer, DWORD size, DWORD count);
    // The next byte (carriage returns skipped in text mode); -1 at the end, on error
    // or when closed.
    int GetChar();
    // Up to and including a line feed, at most size - 1 bytes, terminated; true when
    // any byte was read.
    bool ReadLine(char* buffer, int size);

    DWORD LastError() const { return lastError_; }
    bool IsOpen() const { return handle_ != platform::INVALID_HANDLE_VALUE; }
    platform::HANDLE Handle() const { return handle_; }
    const RVPath& FileName() const { return fileName_; }
    const char* ModeText() const { return modeText_; }
    DWORD ReadPosition() const { return readPosition_; }
    DWORD WritePosition() const { return writePosition_; }
    DWORD Access() const { return access_; }
    DWORD ShareMode() const { return shareMode_; }
    DWORD Flags() const { return flags_; }
    bool TextMode() const { return textFlag_; }

private:
    struct FreeAligned {
        void operator()(void* p) const;
    };

    void Failed();
    void ParseMode(const char* mode, bool& append);
    void RebuildModeText();

    platform::HANDLE handle_ = platform::INVALID_HANDLE_VALUE;
    DWORD lastError_ = 0;
    RVPath fileName_;
    char modeText_[ModeTextSize] = {};
    DWORD readPosition_ = 0;
    DWORD writePosition_ = 0;
    std::unique_ptr<unsigned char, FreeAligned> unbuffered_;
    DWORD blockSize_ = BlockSize;
    DWORD bufferSize_ = 0;
    DWORD access_ = 0;
    DWORD shareMode_ = 0;
    DWORD disposition_ = 0;
    DWORD flags_ = 0;
    bool textFlag_ = false;
};

// A unique temporary file "RVL<hex>.TMP" holding the text "RVTempFile", in the given
// folder or, when none is given or that fails, in the temporary folder; deleted
// with the object. The name is empty when no file could be made.
class RVTempFile {
public:
    explicit RVTempFile(const char* folder = nullptr);
    ~RVTempFile();
    RVTempFile(const RVTempFile&) = delete;
    RVTempFile& operator=(const RVTempFile&) = delete;

    const char* Name() const { return name_; }

private:
    char name_[RVPath::BufferSize] = {};
};
