// Named shared memory over POSIX shm objects. A lock file per name in the runtime
// folder counts the users (every mapping handle and every view holds LOCK_SH on its
// own descriptor), so that the memory goes with its last user as on Windows; a
// process that dies leaves the shm object behind, and the next creator, finding
// no holder, replaces it with fresh zeroed memory.
#include "platform/kernelobj.h"

#include "platform/kernelobj_files.h"
#include "platform/sharedmem.h"
#include "platform/roots.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const std::uint64_t kGranularity = 65536;

// One user of a named mapping: drops its count and removes the memory when it was
// the last.
struct MappingUser {
    std::string folder;
    std::string lockPath;
    std::string shmName;
    int lockFd = -1;

    MappingUser() = default;
    MappingUser(const MappingUser&) = delete;
    MappingUser& operator=(const MappingUser&) = delete;
    ~MappingUser()
    {
        if (lockFd < 0)
            return;
        kobj::GuardLock guard(folder + "/.guard");
        close(lockFd);
        if (kobj::NoHolder(lockPath)) {
            shm_unlink(shmName.c_str());
            unlink(lockPath.c_str());
        }
    }

    // Joins the count; call under the folder's guard.
    bool Join()
    {
        lockFd = kobj::OpenLockFile(lockPath);
        if (lockFd < 0)
            return false;
        if (flock(lockFd, LOCK_SH) != 0) {
            SetLastError(ErrnoToWinError(errno));
            close(lockFd);
            lockFd = -1;
            return false;
        }
        return true;
    }
};

struct MappingObject : KernelObject {
    int fd = -1;
    std::string name;   // empty for a private mapping
    std::uint64_t size = 0;
    bool writable = true;
    MappingUser user;   // unused (lockFd -1) for a private mapping

    ~MappingObject() override
    {
        if (fd >= 0)
            close(fd);
    }
};

struct View {
    std::size_t length = 0;
    std::string name;          // of the mapping; empty for a private one
    std::uint64_t offset = 0;  // of the view in the mapping
    std::unique_ptr<MappingUser> user;
};

std::mutex viewLock;
std::map<const void*, View> views;

// The shm namespace is machine-wide: the name carries the user and the runtime
// root, so that users and simulated computers never meet.
std::string ShmName(const std::string& name)
{
    std::string root = kobj::EncodeName(RuntimeRoot(), 0);   // digest only
    return "/halverd-" + std::to_string(getuid()) + "-" + root.substr(1, 16) + "-" +
           kobj::EncodeName(name, 180);
}

// Opens the existing shm object and checks that it is this user's.
int OpenExisting(const std::string& shmName, bool writable, std::uint64_t& size)
{
    int fd = shm_open(shmName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

int CreateFresh(const std::string& shmName, std::uint64_t size)
{
    shm_unlink(shmName.c_str());   // left behind by a process that died
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        SetLastError(ErrnoToWinError(errno));
        close(fd);
        shm_unlink(shmName.c_str());
        return -1;
    }
    return fd;
}

HANDLE OpenNamed(const char* name, bool create, std::uint64_t size, bool writable)
{
    std::string folder = kobj::PrivateFolder("mapping");
    if (folder.empty())
        return nullptr;
    kobj::GuardLock guard(folder + "/.guard");
    if (!guard.ok())
        return nullptr;
    auto mapping = std::make_unique<MappingObject>();
    mapping->name = name;
    mapping->writable = writable;
    mapping->user.folder = folder;
    mapping->user.lockPath = folder + "/" + kobj::EncodeName(name);
    mapping->user.shmName = ShmName(name);
    bool existed = !kobj::NoHolder(mapping->user.lockPath);
    if (!existed && !create) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (existed) {
        mapping->fd = OpenExisting(mapping->user.shmName, writable, mapping->size);
    } else {
        mapping->fd = CreateFresh(mapping->user.shmName, size);
        mapping->size = size;
    }
    if (mapping->fd < 0)
        return nullptr;
    if (!mapping->user.Join()) {
        if (!existed)
            shm_unlink(mapping->user.shmName.c_str());
        return nullptr;
    }
    HANDLE handle = RegisterHandle(std::move(mapping));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace

void kobj::SweepMappings()
{
    const std::string prefix = ShmName("");
    kobj::SweepFolder("mapping", [&](const std::string& name) {
        // A long name's memory is named after a different digest; its next creator replaces it.
        if (name.size() <= 180)
            shm_unlink((prefix + name).c_str());
        return true;
    });
}

HANDLE CreateFileMapping(std::uint64_t size, const char* name)
{
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && *name)
        return OpenNamed(name, true, size, true);
    auto mapping = std::make_unique<MappingObject>();
    mapping->fd = memfd_create("halverd-mapping", MFD_CLOEXEC);
    if (mapping->fd < 0 || ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
        SetLastError(ErrnoToWinError(errno));
        return nullptr;
    }
    mapping->size = size;
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::move(mapping));
}

HANDLE OpenFileMapping(DWORD access, const char* name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = OpenNamed(name, false, 0, (access & FILE_MAP_WRITE) != 0);
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

void* MapViewOfFile(HANDLE handle, DWORD access, std::uint64_t offset, std::size_t bytes)
{
    auto object = LookupHandle(handle);
    auto* mapping = dynamic_cast<MappingObject*>(object.get());
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset % kGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= mapping->size || bytes > mapping->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::size_t length = bytes ? bytes : static_cast<std::size_t>(mapping->size - offset);
    View view;
    view.length = length;
    view.name = mapping->name;
    view.offset = offset;
    if (mapping->user.lockFd >= 0) {
        view.user = std::make_unique<MappingUser>();
        view.user->folder = mapping->user.folder;
        view.user->lockPath = mapping->user.lockPath;
        view.user->shmName = mapping->user.shmName;
        kobj::GuardLock guard(view.user->folder + "/.guard");
        if (!guard.ok() || !view.user->Join())
            return nullptr;
    }
    void* address = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                         mapping->fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        SetLastError(ErrnoToWinError(errno));
        return nullptr;   // view.user leaves the count again
    }
    std::lock_guard<std::mutex> guard(viewLock);
    views[address] = std::move(view);
    SetLastError(ERROR_SUCCESS);
    return address;
}

bool UnmapViewOfFile(const void* address)
{
    View view;
    {
        std::lock_guard<std::mutex> guard(viewLock);
        auto it = views.find(address);
        if (it == views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return false;
        }
        view = std::move(it->second);
        views.erase(it);
    }
    munmap(const_cast<void*>(address), view.length);
    return true;   // view.user leaves the count
}

bool FindSharedAddress(const void* address, std::size_t bytes, std::string& name, std::uint64_t& offset)
{
    auto* p = static_cast<const std::uint8_t*>(address);
    std::lock_guard<std::mutex> guard(viewLock);
    auto it = views.upper_bound(address);
    if (!p || it == views.begin())
        return false;
    --it;
    auto* base = static_cast<const std::uint8_t*>(it->first);
    const View& view = it->second;
    if (view.name.empty() || p >= base + view.length || bytes > view.length - static_cast<std::size_t>(p - base))
        return false;
    name = view.name;
    offset = view.offset + static_cast<std::uint64_t>(p - base);
    return true;
}

bool SameSharedAddress(const void* a, const void* b)
{
    std::string nameA, nameB;
    std::uint64_t offsetA = 0, offsetB = 0;
    return FindSharedAddress(a, 1, nameA, offsetA) && FindSharedAddress(b, 1, nameB, offsetB) && nameA == nameB &&
           offsetA == offsetB;
}

std::unique_ptr<SharedMemoryHold> SharedMemoryHold::Open(const std::string& name, std::uint64_t offset,
                                                         std::size_t bytes)
{
    HANDLE mapping = OpenFileMapping(FILE_MAP_WRITE, name.c_str());
    if (!mapping)
        return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0);
    CloseHandle(mapping);   // the view keeps the memory
    if (!view)
        return nullptr;
    std::size_t length = 0;
    {
        std::lock_guard<std::mutex> guard(viewLock);
        length = views[view].length;
    }
    if (offset > length || bytes > length - offset) {
        UnmapViewOfFile(view);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::unique_ptr<SharedMemoryHold> hold(new SharedMemoryHold);
    hold->view_ = view;
    hold->data_ = static_cast<std::uint8_t*>(view) + offset;
    hold->name_ = name;
    hold->offset_ = offset;
    return hold;
}

SharedMemoryHold::~SharedMemoryHold()
{
    if (view_)
        UnmapViewOfFile(view_);
}

} // namespace platform
