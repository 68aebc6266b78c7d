/*
 * Wraps one system file handle with fopen-like modes, positioned reads and writes, and a
 * self-removing temporary file. Open turns the mode letters into access, sharing, creation and
 * flag fields, and these outlive Close so that a later open without a mode can reuse them. The
 * calls for offsets and items come down to Read and Write, which work at the handle's single file
 * pointer, so a positioned call also moves it for the next one. Line reading is built on GetChar,
 * which alone drops carriage returns.
 */
#include "rvl/rvfile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Aligned new and delete must be given the same alignment, so both take it from here; unbuffered
// reads need an aligned block.
constexpr std::size_t kPageSize = 4096;

} // namespace

void RVFile::FreeAligned::operator()(void* p) const
{
    ::operator delete(p, std::align_val_t(kPageSize));
}

RVFile::RVFile() = default;

RVFile::RVFile(const char* name, const char* mode)
{
    Open(name, mode);
}

RVFile::~RVFile()
{
    Close();
}

// Must be called straight after the failing call, before another system call replaces its error.
// Success does not clear the stored value, so it says something only after a call that failed.
void RVFile::Failed()
{
    lastError_ = platform::GetLastError();
}

bool RVFile::Open(const char* name, const char* mode)
{
    if (IsOpen())
        Close();
    fileName_.Assign(name);
    RVStrCopyN(modeText_, mode, ModeTextSize);
    readPosition_ = writePosition_ = 0;
    bool append = false;
    // Without a mode the creation rule of the last open stays too: reopening after "w" empties the
    // file again.
    if (mode != nullptr)
        ParseMode(mode, append);
    else
        RebuildModeText();

    // The block is allocated at the first unbuffered open and kept for later ones until the object
    // goes.
    if ((flags_ & platform::FILE_FLAG_NO_BUFFERING) != 0 && !unbuffered_) {
        void* block = ::operator new(UnbufferedSize, std::align_val_t(kPageSize), std::nothrow);
        if (block == nullptr) {
            lastError_ = platform::ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        unbuffered_.reset(static_cast<unsigned char*>(block));
        bufferSize_ = UnbufferedSize;
    }

    handle_ = platform::CreateFile(fileName_.CStr(), access_, shareMode_, disposition_, flags_);
    if (handle_ == platform::INVALID_HANDLE_VALUE) {
        Failed();
        return false;
    }
    // OPEN_ALWAYS keeps the contents but leaves the pointer at the start, where the first write
    // would overwrite them.
    if (append && !platform::SetFilePointer(handle_, 0, platform::FILE_END))
        Failed();
    return true;
}

// Every open with a mode starts clean: share bits and the unbuffered flag of an
// earlier open would otherwise pile up on the object.
void RVFile::ParseMode(const char* mode, bool& append)
{
    access_ = 0;
    disposition_ = platform::OPEN_EXISTING;
    shareMode_ = 0;
    flags_ = 0;
    textFlag_ = false;
    for (const char* p = mode; *p != '\0'; ++p) {
        switch (*p) {
        case 'r':
            access_ |= platform::GENERIC_READ;
            break;
        case 'w':
            access_ |= platform::GENERIC_WRITE;
            disposition_ = platform::CREATE_ALWAYS;
            break;
        case 'a':
            access_ |= platform::GENERIC_WRITE;
            disposition_ = platform::OPEN_ALWAYS;
            append = true;
            break;
        case '+':
            access_ |= platform::GENERIC_WRITE;
            break;
        case 'b':
            textFlag_ = false;
            break;
        case 't':
            textFlag_ = true;
            break;
        case 'n':
            if (p[1] == 'b')
                flags_ |= platform::FILE_FLAG_NO_BUFFERING;
            break;
        case 's':
            // The letter after "s" names the sharing, not an access: "asw" must not
            // truncate the file it appends to.
            if (p[1] == 'r') {
                shareMode_ |= platform::FILE_SHARE_READ;
                ++p;
            } else if (p[1] == 'w') {
                shareMode_ |= platform::FILE_SHARE_WRITE;
                ++p;
            }
            break;
        default:
            break;
        }
    }
}

void RVFile::RebuildModeText()
{
    const bool read = (access_ & platform::GENERIC_READ) != 0;
    const bool write = (access_ & platform::GENERIC_WRITE) != 0;
    std::string text = read && write ? "r+" : write ? "w" : read ? "r" : "";
    text += textFlag_ ? "t" : "b";
    RVStrCopyN(modeText_, text.c_str(), ModeTextSize);
}

bool RVFile::Close()
{
    if (!IsOpen())
        return false;
    if (!platform::CloseHandle(handle_))
        Failed();
    // The handle is forgotten even when closing failed, so it is not closed a second time.
    handle_ = platform::INVALID_HANDLE_VALUE;
    return true;
}

bool RVFile::Delete()
{
    // The file must be closed first: this class never shares deletion, and Windows refuses it
    // while such a handle is open.
    Close();
    if (fileName_.IsEmpty() || !platform::DeleteFile(fileName_.CStr())) {
        Failed();
        return false;
    }
    return true;
}

bool RVFile::Seek(std::int32_t distance, DWORD method)
{
    if (!IsOpen())
        return false;
    std::int64_t position = 0;
    if (!platform::SetFilePointer(handle_, distance, method, &position)) {
        Failed();
        return false;
    }
    // Both positions are set together; they record the last seek or tell, and Read and Write do
    // not advance them.
    readPosition_ = writePosition_ = static_cast<DWORD>(position);
    return true;
}

long RVFile::Tell()
{
    const std::int64_t position = Tell64();
    if (position == INT64_MAX)
        return -1;
    // Only the low 32 bits survive: 4 GiB + 16 is reported as 16.
    return static_cast<long>(static_cast<DWORD>(position));
}

std::int64_t RVFile::Tell64()
{
    if (!IsOpen())
        return INT64_MAX;
    std::int64_t position = 0;
    if (!platform::SetFilePointer(handle_, 0, platform::FILE_CURRENT, &position)) {
        Failed();
        return INT64_MAX;
    }
    readPosition_ = writePosition_ = static_cast<DWORD>(position);
    return position;
}

DWORD RVFile::Read(void* buffer, DWORD count)
{
    if (!IsOpen() || buffer == nullptr)
        return 0;
    if (!(flags_ & platform::FILE_FLAG_NO_BUFFERING) || !unbuffered_) {
        DWORD got = 0;
        if (!platform::ReadFile(handle_, buffer, count, &got)) {
            Failed();
            return 0;
        }
        return got;
    }
    // Unbuffered reads go through the aligned block, a block at a time.
    DWORD total = 0;
    while (total < count) {
        // 131072 bytes are read as 66560 and then 64512; a block that comes back short means the
        // end of the file and stops the loop.
        const DWORD chunk = std::min<DWORD>(count - total, bufferSize_);
        DWORD got = 0;
        if (!platform::ReadFile(handle_, unbuffered_.get(), chunk, &got)) {
            Failed();
            return 0;
        }
        std::memcpy(static_cast<unsigned char*>(buffer) + total, unbuffered_.get(), got);
        total += got;
        if (got < chunk)
            break;
    }
    return total;
}

DWORD RVFile::ReadAt(std::uint32_t offset, void* buffer, DWORD count)
{
    if (!IsOpen())
        return 0;
    if (!platform::SetFilePointer(handle_, offset, platform::FILE_BEGIN)) {
        Failed();
        return 0;
    }
    readPosition_ = writePosition_ = offset;
    return Read(buffer, count);
}

DWORD RVFile::ReadItems(void* buffer, DWORD size, DWORD count)
{
    if (!IsOpen() || size == 0)
        return 0;
    // The 64-bit product catches sizes that would wrap: 65536 items of 65536 bytes would become 0.
    const std::uint64_t bytes = std::uint64_t(size) * count;
    if (bytes > 0xFFFFFFFFu) {
        lastError_ = platform::ERROR_INVALID_PARAMETER;
        return 0;
    }
    // Only whole items count: 20 bytes read for items of 8 give 2.
    return Read(buffer, static_cast<DWORD>(bytes)) / size;
}

bool RVFile::Write(const void* buffer, DWORD count)
{
    if (!IsOpen())
        return false;
    DWORD written = 0;
    if (!platform::WriteFile(handle_, buffer, count, &written)) {
        Failed();
        return false;
    }
    return written == count;
}

bool RVFile::WriteAt(std::uint32_t offset, const void* buffer, DWORD count)
{
    if (!IsOpen())
        return false;
    if (!platform::SetFilePointer(handle_, offset, platform::FILE_BEGIN)) {
        Failed();
        return false;
    }
    readPosition_ = writePosition_ = offset;
    return Write(buffer, count);
}

bool RVFile::WriteItems(const void* buffer, DWORD size, DWORD count)
{
    if (!IsOpen())
        return false;
    const std::uint64_t bytes = std::uint64_t(size) * count;
    if (bytes > 0xFFFFFFFFu) {
        lastError_ = platform::ERROR_INVALID_PARAMETER;
        return false;
    }
    return Write(buffer, static_cast<DWORD>(bytes));
}

int RVFile::GetChar()
{
    for (;;) {
        unsigned char c = 0;
        if (Read(&c, 1) != 1)
            return -1;
        if (textFlag_ && c == '\r')
            continue;
        // Being unsigned, a byte of 0xFF returns as 255 and not as the -1 that means the end.
        return c;
    }
}

bool RVFile::ReadLine(char* buffer, int size)
{
    if (!IsOpen() || buffer == nullptr || size <= 0)
        return false;
    int n = 0;
    // One byte is kept for the terminator. A longer line continues with the next call: with size
    // 4, "abcdef" comes as "abc" and then "def".
    while (n < size - 1) {
        const int c = GetChar();
        if (c < 0)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    return n > 0;
}

// ---- RVTempFile ----

RVTempFile::RVTempFile(const char* folder)
{
    std::string name;
    bool made = folder != nullptr && *folder != '\0' && platform::GetTempFileName(folder, "RVL", 0, name) != 0;
    if (!made) {
        std::string temp;
        made = platform::GetTempPath(temp) && platform::GetTempFileName(temp, "RVL", 0, name) != 0;
    }
    if (!made || name.size() > RVPath::MaxLength)
        return;
    RVStrCopyN(name_, name.c_str(), sizeof name_);
    // GetTempFileName has already created the file; this open only fills it. The local object
    // closes its handle on leaving, so the caller can open the file by name.
    RVFile file(name_, "wb");
    static const char text[] = "RVTempFile";
    file.Write(text, sizeof text - 1);
}

RVTempFile::~RVTempFile()
{
    // An empty name means there is nothing to delete; a file that is already gone is passed over.
    if (name_[0] != '\0' && RVPathExists(name_, 0))
        platform::DeleteFile(name_);
}
