/*
 * Holds a whole project file in one zero-padded memory buffer, either read by Open or built up by
 * Create and the Print methods. Lookups scan that buffer for a key at the start of a line. Nothing
 * written reaches the disk before Close, which saves the text to a temporary file and then renames
 * it over the target. Open and Create both close first, so a text still being written is saved
 * before the object is reused.
 */
#include "common/pfile.h"

#include "common/modes.h"
#include "common/utility.h"
#include "platform/fs.h"
#include "platform/winerror.h"
#include "rvl/rvfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Paths longer than 259 bytes are cut; null becomes an empty path.
void CopyPath(char* to, const char* from)
{
    std::snprintf(to, PFILE::kPathSize, "%s", from ? from : "");
}

// XOR with a constant undoes itself, so the same call scrambles and unscrambles.
void Scramble(char* text, int length)
{
    for (int i = 0; i < length; ++i)
        text[i] = char(std::uint8_t(text[i]) ^ PFILE::kMask);
}

// The decimal number of digits text[0..count), 0 where there are none.
int Digits(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

// Call it directly after the failing system call, before another one can replace the error code.
// The false it returns lets callers fail in one statement.
bool PFILE::Fail()
{
    lastError_ = platform::GetLastError();
    return false;
}

bool PFILE::Open(const char* path)
{
    Close();
    CopyPath(path_, path);
    RVFile file;
    if (!file.Open(path_, "rb") || !file.Seek(0, platform::FILE_END))
        return Fail();
    const long length = file.Tell();
    // The upper limit leaves room for the slack, so size_ still fits an int.
    if (length < 0 || length > 0x7FFFFFFF - kReadSlack || !file.Rewind())
        return Fail();
    size_ = int(length) + kReadSlack;
    buffer_ = std::make_unique<char[]>(std::size_t(size_));
    // The zeroed slack behind the text ends it for the string functions used by the lookups.
    std::memset(buffer_.get(), 0, std::size_t(size_));
    const int got = int(file.Read(buffer_.get(), platform::DWORD(length)));
    file.Close();
    // Plain text starts with "[" (0x5B), which the mask turns into 0xFC, so the first byte tells
    // the two forms apart.
    if (got > 0 && buffer_[0] != '[')
        Scramble(buffer_.get(), got);
    length_ = got;
    writing_ = false;
    return true;
}

bool PFILE::Create(const char* path)
{
    Close();
    CopyPath(path_, path);
    // The temporary file beside the target: one folder, so the final rename is atomic.
    std::string folder(path_);
    const std::size_t cut = folder.find_last_of("\\/:");
    // A colon stays with the folder, a slash does not: "C:\a\b.txt" gives "C:\a", "C:b.txt" gives
    // "C:", and a bare name gives ".".
    folder = cut == std::string::npos ? "." : folder.substr(0, cut + (folder[cut] == ':' ? 1 : 0));
    std::string temp;
    if (platform::GetTempFileName(folder, "QMP", 0, temp) == 0)
        return Fail();
    CopyPath(temp_, temp.c_str());
    size_ = kInitialSize;
    buffer_ = std::make_unique<char[]>(std::size_t(size_));
    std::memset(buffer_.get(), 0, std::size_t(size_));
    length_ = 0;
    writing_ = true;
    // Must come first: Open recognises plain text by this "[".
    Print("[CONFIG]");
    return true;
}

bool PFILE::Close()
{
    bool ok = true;
    if (writing_ && buffer_) {
        // Scrambles in place, which is harmless because the buffer is freed below.
        if (CipherProjectFileMode)
            Scramble(buffer_.get(), length_);
        RVFile file;
        ok = file.Open(temp_, "wb") && file.Write(buffer_.get(), platform::DWORD(length_)) && file.Close();
        if (!ok)
            Fail();
        // Renamed only after the write and the close have both succeeded, so a failure leaves the
        // earlier file as it was.
        if (ok && !platform::MoveFileEx(temp_, path_, platform::MOVEFILE_REPLACE_EXISTING))
            ok = Fail();
        // Comes after Fail, so the deletion cannot overwrite the recorded error.
        if (!ok)
            platform::DeleteFile(temp_);
    }
    writing_ = false;
    buffer_.reset();
    size_ = length_ = 0;
    temp_[0] = '\0';
    return ok;
}

bool PFILE::PutChar(char ch)
{
    if (!writing_ || !buffer_)
        return false;
    // A line feed is stored as CR LF; the inner call gets "\r" and so does not recurse again.
    if (ch == '\n' && !PutChar('\r'))
        return false;
    // Growing this early keeps at least 127 zero bytes behind the text, so it stays NUL-terminated
    // while being written.
    if (size_ - length_ < 128) {
        auto grown = std::make_unique<char[]>(std::size_t(size_ + kGrowStep));
        std::memset(grown.get(), 0, std::size_t(size_ + kGrowStep));
        std::memcpy(grown.get(), buffer_.get(), std::size_t(length_));
        buffer_ = std::move(grown);
        size_ += kGrowStep;
    }
    buffer_[length_++] = ch;
    return true;
}

bool PFILE::Print(const char* format, ...)
{
    if (!format)
        return false;
    // A longer line is cut to 1023 characters before its line end is added.
    char line[1024];
    std::va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(line, sizeof line, format, args);
#pragma GCC diagnostic pop
    va_end(args);
    for (const char* p = line; *p; ++p)
        if (!PutChar(*p))
            return false;
    return PutChar('\n');
}

bool PFILE::PrintDate(const char* name, const char* date)
{
    // "2024010203040500" with zone byte 36 becomes "2024-01-02 03:04:05 36"; the hundredths are
    // dropped.
    return Print("%s=%d-%02d-%02d %02d:%02d:%02d %d", name, Digits(date, 4), Digits(date + 4, 2),
                 Digits(date + 6, 2), Digits(date + 8, 2), Digits(date + 10, 2), Digits(date + 12, 2),
                 int(std::int8_t(date[16])));
}

bool PFILE::GetString(const char* name, char* buffer, const char* defaultValue, int size)
{
    if (size <= 0)
        return false;
    // The default goes in first, so the buffer holds a valid string even when the key is not
    // found.
    std::snprintf(buffer, std::size_t(size), "%s", defaultValue ? defaultValue : "");
    if (!buffer_ || !name || !*name)
        return false;
    const std::size_t keyLength = std::strlen(name);
    const char* text = buffer_.get();
    for (const char* p = text; (p = std::strchr(p, name[0])) != nullptr; ++p) {
        // Only a hit at the start of the text or just after a line feed can be a key.
        if (p != text && p[-1] != '\n')
            continue;
        // Requiring "=" right after the name keeps "File1" from matching "File10=".
        if (::strncasecmp(p, name, keyLength) != 0 || p[keyLength] != '=')
            continue;
        std::snprintf(buffer, std::size_t(size), "%s", p + keyLength + 1);
        // Hand-edited files may end their lines with a line feed alone.
        buffer[std::strcspn(buffer, "\r\n")] = '\0';
        return true;
    }
    return false;
}

bool PFILE::GetStringF(const char* format, int n, int size, char* buffer)
{
    return GetString(FormatStr(format, n), buffer, "", size);
}

bool PFILE::GetStringF2(const char* format, int n, int m, int size, char* buffer)
{
    return GetString(FormatStr(format, n, m), buffer, "", size);
}

int PFILE::GetInt(const char* name, int defaultValue)
{
    char value[128];
    GetString(name, value, "", sizeof value);
    const char* digit = value;
    // Skips whatever precedes the first digit. Base 0 then reads "0x10" as 16 and "010" as 8.
    while (*digit && !std::isdigit(static_cast<unsigned char>(*digit)))
        ++digit;
    return *digit ? int(std::strtol(digit, nullptr, 0)) : defaultValue;
}

int PFILE::GetIntF(const char* format, int n, int defaultValue)
{
    return GetInt(FormatStr(format, n), defaultValue);
}

bool PFILE::GetDate(const char* name, char* date)
{
    char value[128];
    if (!GetString(name, value, "", sizeof value))
        return false;
    // Fields missing from the end of the value keep these defaults: "2024-05" gives 1 May 2024,
    // midnight, zone 0.
    int fields[7] = {1999, 1, 1, 0, 0, 0, 0};
    // Year, month and day split at "-", the time at ":"; the zone after the blank
    // keeps its sign, which a split at "-" would lose.
    char* p = value;
    for (int i = 0; i < 7 && *p; ++i) {
        while (*p && (i == 6 ? *p == ' ' : std::strchr("-: ", *p) != nullptr))
            ++p;
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // Stops at the first part that is not a number, leaving the remaining defaults.
        if (end == p)
            break;
        fields[i] = int(n);
        p = end;
    }
    // Sixteen digits and a NUL; the zone byte then takes the place of that NUL, and a new one
    // follows at index 17.
    std::snprintf(date, 17, "%04d%02d%02d%02d%02d%02d00", fields[0], fields[1], fields[2], fields[3], fields[4],
                  fields[5]);
    date[16] = char(std::int8_t(fields[6]));
    date[17] = '\0';
    return true;
}
