// The calls every kind of handle shares, and the table of kernel objects.
#include "platform/handle.h"

#include "platform/fs_internal.h"
#include "platform/kernelobj.h"

#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Sorts handles by numeric range and sends each read, write or close to the descriptor functions
// or to a kernel object. Objects live in one process-wide table, which its mutex guards;
// registering puts one in, and closing takes it out. Reads and writes run on a shared reference
// after the table lock is released, so a slow one does not block other handles. Values in neither
// range, such as find handles, fail with ERROR_INVALID_HANDLE.
constexpr std::uintptr_t kLastDescriptor = 0x7FFFFFFF;
// Far above every descriptor and every find handle, so that a stale or foreign value
// is never taken for an object of another kind.
constexpr std::uintptr_t kFirstKernelHandle = (std::uintptr_t(1) << 41) + 0x104;

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = kFirstKernelHandle;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

std::uintptr_t Value(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

bool IsDescriptor(HANDLE handle) { return Value(handle) >= 1 && Value(handle) <= kLastDescriptor; }

// INVALID_HANDLE_VALUE, being all ones, passes this test too; it is the table lookup that then
// refuses it.
bool IsKernelHandle(HANDLE handle) { return Value(handle) >= kFirstKernelHandle; }

bool Invalid()
{
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

} // namespace

// The default for object kinds that do not override reading: the handle is valid, but not for this
// use.
bool KernelObject::Read(void*, DWORD, DWORD*) { return Invalid(); }

bool KernelObject::Write(const void*, DWORD, DWORD*) { return Invalid(); }

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object)
{
    auto& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    std::uintptr_t value = table.next;
    // Values only go up and are not reused after a close, so a stale handle misses in the table
    // instead of reaching a newer object.
    table.next += 4;
    table.objects.emplace(value, std::shared_ptr<KernelObject>(std::move(object)));
    return reinterpret_cast<HANDLE>(value);
}

// The returned reference keeps the object alive even if another thread closes the handle
// meanwhile. Null means the error is already set.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    auto& table = Handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(Value(handle));
    if (it == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

bool ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead)
{
    // Cleared before any check, so that a failed call does not leave an old count behind.
    if (bytesRead)
        *bytesRead = 0;
    if (IsDescriptor(handle))
        return fsi::ReadDescriptor(handle, buffer, count, bytesRead);
    if (!IsKernelHandle(handle))
        return Invalid();
    auto object = LookupHandle(handle);
    return object && object->Read(buffer, count, bytesRead);
}

bool WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (IsDescriptor(handle))
        return fsi::WriteDescriptor(handle, buffer, count, bytesWritten);
    if (!IsKernelHandle(handle))
        return Invalid();
    auto object = LookupHandle(handle);
    return object && object->Write(buffer, count, bytesWritten);
}

bool CloseHandle(HANDLE handle)
{
    if (IsDescriptor(handle))
        return fsi::CloseDescriptor(handle);
    if (!IsKernelHandle(handle))
        return Invalid();
    std::shared_ptr<KernelObject> object;
    {
        auto& table = Handles();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.objects.find(Value(handle));
        if (it == table.objects.end())
            return Invalid();
        // Finding and erasing happen under one lock, so of two threads closing the same handle
        // only one gets the object. It is destroyed once the last user, perhaps a read still
        // running, lets go.
        object = std::move(it->second);
        table.objects.erase(it);
    }
    object.reset();   // outside the table lock: closing may wait on a file lock
    return true;
}

} // namespace platform
