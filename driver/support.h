#pragma once
// The driver's own support library: files by Windows-form path with the error kept
// in the driver's state, the millisecond tick, CD address arithmetic, big-endian fields,
// driver parameters and the few character helpers the core needs.
#include "platform/byteorder.h"
#include "platform/ntkernel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace driver {

using platform::nt::HANDLE;
using platform::nt::NTSTATUS;

// Longest path a 260-byte path field holds.
inline constexpr std::size_t MAX_PATH_CHARS = 259;
// Capacity of the driver's wide name buffers.
inline constexpr std::size_t NAME_BUFFER_CHARS = 276;

// Reads PrintfEnabled, DriveCount and AssignMode from "<registryPath>\Parameters"
// (the service key, "\Registry\Machine\..."); missing values keep their defaults.
// A positive PrintfEnabled lasts only through the start: afterwards it becomes 0.
bool SetParameter(const std::string& registryPath);

// File open modes.
enum : int {
    FILE_MODE_READ = 0x10,        // read, open existing
    FILE_MODE_READ_WRITE = 0x01,  // read and write, open or create
    FILE_MODE_CREATE = 0x20,      // read and write, overwrite or create
};

// The kernel name of a path: "X:\..." -> "\??\X:\...", "\\srv\sh\..." ->
// "\??\UNC\srv\sh\...", anything else as given. False when it does not fit.
bool KernelFileName(const std::string& path, platform::nt::UnicodeString& name);

// Files. Every failure keeps its status in the state's LastError and writes an error trace.
// Offsets are 64-bit: a disc's files may pass 4 GiB.
HANDLE FileOpen(const std::string& path, int mode);
HANDLE FileOpen(const std::string& path, std::uint32_t access, std::uint32_t disposition);
// Zero-fills the buffer first; true only on success (a read that ends at the end of
// the file included). Size 0 is true without a call.
bool FileRead(HANDLE handle, std::int64_t offset, void* buffer, std::uint32_t size);
bool FileWrite(HANDLE handle, std::int64_t offset, const void* buffer, std::uint32_t size);
bool FileClose(HANDLE handle);
bool FileDelete(const std::string& path);
// Low 32 bits of the end of file; 0 on failure.
std::uint32_t GetFileSize(HANDLE handle);
// The whole size; false on failure.
bool GetFileSize(HANDLE handle, std::uint64_t& size);
// The attributes; on failure 0x11 when the path has no '.', else 1.
int GetFileAttr(const std::string& path);
bool SetFileAttr(const std::string& path, std::uint32_t attributes);
// The path opens for reading (a folder does not).
bool IsFile(const std::string& path);

// The Win32 error a status stands for.
std::uint32_t GetErrorCode(NTSTATUS status);
std::uint32_t GetTickCount();

// CD addresses. While the state's BcdAddressMode is set, BinToMsf writes and
// MsfToBin reads BCD fields (the 9x adapter's setting).
using platform::BinToBcd;
void BinToMsf(std::int32_t block, std::uint8_t* msf);
void BinToBcdMsf(std::int32_t block, std::uint8_t* msf);
std::int32_t MsfToBin(const std::uint8_t* msf);
std::uint16_t CeShort(std::uint16_t value);
std::uint32_t CeLong(std::uint32_t value);

// Text helpers.
int atoi(const char* text);
int _stricmp(const char* a, const char* b);
char* _strupr(char* text);
char* _strrev(char* text);
bool ismbc(unsigned char c);
// Last occurrence of c, stepping over double-byte characters; NUL gives the end.
const char* mbsrchr(const char* text, int c);

// A folder and a name joined by a backslash; false (result untouched) when the
// result would not fit a 260-byte path field.
bool JoinPath(const std::string& folder, const std::string& name, std::string& result);

} // namespace driver
