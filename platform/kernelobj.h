#pragma once
// Named kernel objects as the suite's programs share them: mutexes whose existence
// is the lock, and named shared memory. Names are case-sensitive, as on Windows,
// and live per user under RuntimeRoot(). Every object vanishes with its last handle,
// also when a process dies.
//
// Results follow Win32: a null handle on failure with the reason in GetLastError(),
// and ERROR_ALREADY_EXISTS (183) beside a valid handle when the named object existed.
#include "platform/handle.h"
#include "platform/sync.h"
#include "platform/winerror.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

enum : DWORD {
    WAIT_OBJECT_0 = 0,
    WAIT_ABANDONED = 0x80,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFF,
};

enum : DWORD {
    FILE_MAP_WRITE = 0x0002,
    FILE_MAP_READ = 0x0004,
    FILE_MAP_ALL_ACCESS = 0x000F001F,
};

// What a kernel handle stands for; CloseHandle destroys it. Other stand-ins register
// their own kinds, so that one CloseHandle, ReadFile and WriteFile (platform/handle.h)
// serve every handle the layer gives out. An object that cannot be read or written
// refuses with ERROR_INVALID_HANDLE.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual bool Read(void* buffer, DWORD count, DWORD* bytesRead);
    virtual bool Write(const void* buffer, DWORD count, DWORD* bytesWritten);
};
HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);
// nullptr (ERROR_INVALID_HANDLE) when unknown; shared so that a close meanwhile is safe.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// Mutexes. A null or empty name makes a private mutex that nobody else can find.
// When the named mutex existed, initialOwner is ignored (as on Windows) and the
// handle comes with ERROR_ALREADY_EXISTS.
HANDLE CreateMutex(bool initialOwner, const char* name);
// Opens an existing mutex only: ERROR_FILE_NOT_FOUND when nobody holds it.
HANDLE OpenMutex(const char* name);
// True when some handle to the named mutex is open in any process.
bool MutexExists(const char* name);
// Owns the mutex for the calling thread (recursively): WAIT_OBJECT_0, WAIT_ABANDONED
// when the previous owner died owning it, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
// False with ERROR_NOT_OWNER when the calling thread does not own it.
bool ReleaseMutex(HANDLE handle);

// Named shared memory backed by the page file (CreateFileMapping on
// INVALID_HANDLE_VALUE with PAGE_READWRITE). The creator's memory is zero-filled;
// a later caller gets the existing object, its own size argument ignored.
HANDLE CreateFileMapping(std::uint64_t size, const char* name);
HANDLE OpenFileMapping(DWORD access, const char* name);
// A view of `bytes` from `offset` (a multiple of 65536); 0 bytes maps to the end.
// A view keeps the memory alive after its mapping handle is closed.
void* MapViewOfFile(HANDLE mapping, DWORD access, std::uint64_t offset, std::size_t bytes);
bool UnmapViewOfFile(const void* view);

} // namespace platform
