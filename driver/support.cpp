/*
 * Gives the driver its start-up parameters, file access through the kernel's calls, a millisecond
 * clock, block address conversion and a few C string functions. The file functions that take a
 * path turn it into a kernel name first. When a file call fails, its status goes to
 * State().LastError with an error trace, and the caller gets a plain failure value, except from
 * GetFileAttr, which makes up an answer. The address conversions follow State().BcdAddressMode, so
 * an address must be read back under the setting it was written with.
 */
#include "driver/support.h"

#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <cstring>

namespace driver {

using namespace platform::nt;

namespace {

const char* const Source = "support";

// A handle from a mode, as the simple open form maps it.
void ModeToOpen(int mode, std::uint32_t& access, std::uint32_t& disposition)
{
    // Read-write is tested first and wins when both bits are set: it opens an existing file with
    // its contents or creates one, where the create mode empties an existing file. With neither
    // bit the file must exist. SYNCHRONIZE is in each mask because the open below asks for
    // synchronous I/O, which requires it.
    if (mode & FILE_MODE_READ_WRITE) {
        access = FILE_READ_DATA | FILE_WRITE_DATA | SYNCHRONIZE;
        disposition = FILE_OPEN_IF;
    } else if (mode & FILE_MODE_CREATE) {
        access = FILE_READ_DATA | FILE_WRITE_DATA | SYNCHRONIZE;
        disposition = FILE_OVERWRITE_IF;
    } else {
        access = FILE_READ_DATA | SYNCHRONIZE;
        disposition = FILE_OPEN;
    }
}

void* HandleText(HANDLE h) { return reinterpret_cast<void*>(h); }

} // namespace

bool SetParameter(const std::string& registryPath)
{
    DriverState& s = State();
    std::string key = registryPath + "\\Parameters";
    std::int32_t value = 0;
    if (RtlQueryRegistryDword(key, "PrintfEnabled", &value) == STATUS_SUCCESS)
        s.PrintfEnabled = value;
    if (RtlQueryRegistryDword(key, "DriveCount", &value) == STATUS_SUCCESS)
        s.DriveCount = value;
    if (RtlQueryRegistryDword(key, "AssignMode", &value) == STATUS_SUCCESS)
        s.AssignMode = value;
    TracePrintf("%s(%d) SetParameter: PrintfEnabled=%d DriveCount=%d AssignMode=%d\n", Source, __LINE__,
                s.PrintfEnabled, s.DriveCount, s.AssignMode);
    // Lowered only after the trace above, so a positive value lets that line out and then leaves
    // just error traces and enabler scopes on.
    if (s.PrintfEnabled > 0)
        s.PrintfEnabled = 0;
    return true;
}

bool KernelFileName(const std::string& path, UnicodeString& name)
{
    bool ok;
    if (path.size() >= 2 && path[1] == ':')
        ok = name.Assign("\\??\\") && name.Append(path);
    else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        ok = name.Assign("\\??\\UNC") && name.Append(path.substr(1));
    else
        ok = name.Assign(path);
    return ok;
}

HANDLE FileOpen(const std::string& path, int mode)
{
    TracePrintf("%s(%d) FileOpen(%s,%02X);\n", Source, __LINE__, path.c_str(), mode);
    std::uint32_t access = 0, disposition = 0;
    ModeToOpen(mode, access, disposition);
    HANDLE h = FileOpen(path, access, disposition);
    if (h)
        TracePrintf("%s(%d) FileOpen: File=%s Handle=%p Mode=%02X\n", Source, __LINE__, path.c_str(), HandleText(h),
                    mode);
    else
        TraceEprintf("%s(%d) FileOpen: Open error file=%s mode=%02X code=%X\n", Source, __LINE__, path.c_str(), mode,
                     State().LastError);
    return h;
}

HANDLE FileOpen(const std::string& path, std::uint32_t access, std::uint32_t disposition)
{
    UnicodeString name(NAME_BUFFER_CHARS);
    HANDLE h = 0;
    // Preset so that a refused name, for which no kernel call is made, takes the same error path
    // as a failed call.
    NTSTATUS status = STATUS_OBJECT_NAME_INVALID;
    // A name that does not fit the buffer is refused, not cut.
    if (path.size() <= MAX_PATH_CHARS && KernelFileName(path, name))
        status = ZwCreateFile(&h, access, name, platform::FILE_ATTRIBUTE_HIDDEN,
                              platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, disposition,
                              FILE_SYNCHRONOUS_IO_NONALERT | FILE_RANDOM_ACCESS | FILE_NON_DIRECTORY_FILE);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) FileOpen: Error file=%s mask=%X acce=%X code=%X\n", Source, __LINE__, path.c_str(), access,
                     disposition, status);
        return 0;
    }
    return h;
}

bool FileRead(HANDLE handle, std::int64_t offset, void* buffer, std::uint32_t size)
{
    if (size == 0)
        return true;
    // Starts at 0, so a null handle clears the whole buffer. A short read with a success status
    // still returns true: 512 bytes of 2048 leave the last 1536 as zeros.
    std::uint32_t got = 0;
    NTSTATUS status = handle ? ZwReadFile(handle, buffer, size, offset, &got) : STATUS_INVALID_HANDLE;
    // Past the file's end, and on any failure, the buffer reads as zeros.
    std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, size - got);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) FileRead: Read file error. Handle=%p Code=%X\n", Source, __LINE__, HandleText(handle),
                     status);
        return false;
    }
    return true;
}

bool FileWrite(HANDLE handle, std::int64_t offset, const void* buffer, std::uint32_t size)
{
    if (size == 0)
        return true;
    NTSTATUS status = handle ? ZwWriteFile(handle, buffer, size, offset, nullptr) : STATUS_INVALID_HANDLE;
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) FileWrite: Write file error. Handle=%p Code=%X\n", Source, __LINE__, HandleText(handle),
                     status);
        return false;
    }
    return true;
}

bool FileClose(HANDLE handle)
{
    NTSTATUS status = handle ? ZwClose(handle) : STATUS_INVALID_HANDLE;
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) FileClose: Close file error. Handle=%p Code=%X\n", Source, __LINE__, HandleText(handle),
                     status);
        return false;
    }
    return true;
}

bool FileDelete(const std::string& path)
{
    UnicodeString name(NAME_BUFFER_CHARS);
    NTSTATUS status = STATUS_OBJECT_NAME_INVALID;
    if (path.size() <= MAX_PATH_CHARS && KernelFileName(path, name))
        status = ZwDeleteFile(name);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) FileDelete: File=%s Code=%X\n", Source, __LINE__, path.c_str(), status);
        return false;
    }
    return true;
}

bool GetFileSize(HANDLE handle, std::uint64_t& size)
{
    NTSTATUS status = ZwQueryEndOfFile(handle, &size);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) GetFileSize: Error. Code%X\n", Source, __LINE__, status);
        return false;
    }
    return true;
}

// Returns 0 both for an empty file and on failure, and only the low 32 bits of the size; a caller
// that must tell these apart, or expects 4 GiB or more, needs the two-argument form.
std::uint32_t GetFileSize(HANDLE handle)
{
    std::uint64_t size = 0;
    return GetFileSize(handle, size) ? static_cast<std::uint32_t>(size) : 0;
}

int GetFileAttr(const std::string& path)
{
    UnicodeString name(NAME_BUFFER_CHARS);
    NTSTATUS status = STATUS_OBJECT_NAME_INVALID;
    platform::DWORD attributes = 0;
    if (path.size() <= MAX_PATH_CHARS && KernelFileName(path, name))
        status = ZwQueryAttributesFile(name, &attributes);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) GetFileAttr: ErrorCode=%X\n", Source, __LINE__, status);
        // The answer on failure comes from the text of the path alone, and a dot in a folder name
        // counts too. The caller can't tell it from real attributes by the value.
        return path.find('.') == std::string::npos ? 0x11 : 0x01;
    }
    return static_cast<int>(attributes);
}

bool SetFileAttr(const std::string& path, std::uint32_t attributes)
{
    UnicodeString name(NAME_BUFFER_CHARS);
    NTSTATUS status = STATUS_OBJECT_NAME_INVALID;
    if (path.size() <= MAX_PATH_CHARS && KernelFileName(path, name))
        status = ZwSetAttributesFile(name, attributes);
    if (status != STATUS_SUCCESS) {
        State().LastError = status;
        TraceEprintf("%s(%d) SetFileAttr: ErrorCode=%X\n", Source, __LINE__, status);
        return false;
    }
    return true;
}

// True means that the file could be opened for reading just now. A folder gives false, as the open
// asks for a non-directory file. A false answer also leaves its mark in LastError and the error
// trace.
bool IsFile(const std::string& path)
{
    HANDLE h = FileOpen(path, FILE_MODE_READ);
    if (!h)
        return false;
    FileClose(h);
    return true;
}

// Translates an NTSTATUS into a Win32 error number. Several may share one, as 0xC0000008 and
// 0xC0000024 both give 6, and a status not listed comes back unchanged, so STATUS_SUCCESS stays 0.
std::uint32_t GetErrorCode(NTSTATUS status)
{
    switch (status) {
    case 0xC0000008: return 6;
    case 0xC000000D: return 87;
    case 0xC000000F: return 2;
    case 0xC0000022: return 5;
    case 0xC0000024: return 6;
    case 0xC0000033: return 123;
    case 0xC0000034: return 123;
    case 0xC000003A: return 3;
    case 0xC000003B: return 161;
    case 0xC0000043: return 32;
    case 0xC0000059: return 1306;
    default: return status;
    }
}

std::uint32_t GetTickCount()
{
    static std::uint32_t msPerTick = 0;
    if (msPerTick == 0) {
        // The increment is in units of 100 ns, 10000 to the millisecond, and the fraction is
        // dropped: 156250 gives 15. A result of 0 is replaced by 1 below, or the clock would stand
        // still.
        msPerTick = KeQueryTimeIncrement() / 10000;
        if (msPerTick == 0) {
            TraceEprintf("KeQueryTimeIncrement()=%d\n", KeQueryTimeIncrement());
            msPerTick = 1;
        }
    }
    // The result wraps at 32 bits, so measure intervals by unsigned subtraction.
    return static_cast<std::uint32_t>(KeQueryTickCount() * msPerTick);
}

void BinToMsf(std::int32_t block, std::uint8_t* msf)
{
    if (State().BcdAddressMode) {
        BinToBcdMsf(block, msf);
        return;
    }
    // 1151999 is 256 * 60 * 75 - 1, or 255:59:74, the last block whose minute fits in a byte.
    if (block > 1151999)
        block = 1151999;
    if (block < 0)
        block = 0;
    platform::PutMsf(msf, block);
}

void BinToBcdMsf(std::int32_t block, std::uint8_t* msf)
{
    // Two BCD digits end at minute 99, so the limit is 100 * 60 * 75 - 1, or 99:59:74.
    if (block > 449999)
        block = 449999;
    if (block < 0)
        block = 0;
    // Block 10000 gives minute 10000 / 4500 = 2, second 133 % 60 = 13 and frame 10000 % 75 = 25.
    // No lead-in offset is added.
    msf[0] = BinToBcd(block / 4500);
    msf[1] = BinToBcd(block / 75 % 60);
    msf[2] = BinToBcd(block % 75);
}

std::int32_t MsfToBin(const std::uint8_t* msf)
{
    if (State().BcdAddressMode)
        return (platform::BcdToBin(msf[0]) * 60 + platform::BcdToBin(msf[1])) * 75 + platform::BcdToBin(msf[2]);
    return platform::GetMsf(msf);
}

std::uint16_t CeShort(std::uint16_t value) { return static_cast<std::uint16_t>(value << 8 | value >> 8); }

std::uint32_t CeLong(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// Reads decimal, or hexadecimal after 0x, up to the first character that does not fit: "0x1F"
// gives 31, while "-0x10" stops at the x and gives 0. A plus sign is not accepted, so "+5" gives
// 0.
int atoi(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Unsigned, so that too many digits wrap instead of overflowing a signed value; "0xFFFFFFFF"
    // comes back as -1.
    unsigned value = 0;
    // The hexadecimal prefix counts only without a sign.
    if (!negative && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; ++p) {
            int d = *p >= '0' && *p <= '9'   ? *p - '0'
                    : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                    : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                             : -1;
            if (d < 0)
                break;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return static_cast<int>(value);
    }
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

// Folds ASCII letters only, and to upper case, which settles the order against the characters
// between Z and a: an underscore (95) sorts after B (66).
int _stricmp(const char* a, const char* b)
{
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (;; ++a, ++b) {
        int d = up(static_cast<unsigned char>(*a)) - up(static_cast<unsigned char>(*b));
        // Testing a alone is enough: with d at 0, both strings end here together.
        if (d != 0 || *a == 0)
            return d;
    }
}

char* _strupr(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

char* _strrev(char* text)
{
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n / 2; ++i)
        std::swap(text[i], text[n - 1 - i]);
    return text;
}

// Lead bytes of the system code page: 0x81-0x9F and 0xE0-0xFC in Shift-JIS, none in
// the Western page, whose letters there are characters of their own.
bool ismbc(unsigned char c) { return platform::IsLeadByte(c); }

const char* mbsrchr(const char* text, int c)
{
    const char* found = nullptr;
    const char* p = text;
    for (; *p; ++p) {
        // A trail byte may equal the character sought: in Shift-JIS the pair 0x83 0x5C ends in the
        // code of a backslash, which must not pass for a path separator. The p[1] test keeps a
        // lead byte at the very end from carrying the scan past the terminator.
        if (ismbc(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(c))
            found = p;
    }
    // As with strrchr, a search for 0 finds the terminator.
    return c == 0 ? p : found;
}

bool JoinPath(const std::string& folder, const std::string& name, std::string& result)
{
    std::string joined = folder + "\\" + name;
    // The same limit as in FileOpen, so a joined path is not refused there for its length. On
    // refusal result keeps its old value, and as joined is a separate string, result may be the
    // same object as folder or name.
    if (joined.size() > MAX_PATH_CHARS)
        return false;
    result = std::move(joined);
    return true;
}

} // namespace driver
