/*
 * Implements named and private mutexes on top of flock. A named mutex has two files: a shared lock
 * on the first, kept while a handle is open, shows that the mutex exists, and an exclusive lock on
 * the second shows that some process owns it. Opening and closing handles run under the folder's
 * guard file, so that the check for other holders and the creation or removal of files act as one
 * step. Waiting polls, taking the in-process state first and the file lock second; releasing
 * undoes both once the recursion count reaches zero.
 */
#include "platform/kernelobj.h"

#include "platform/clock.h"
#include "platform/kernelobj_files.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// ---- mutexes ------------------------------------------------------------------

// Ownership of one named mutex inside this process. Threads of the process take
// turns through `owner`; between processes an exclusive flock on the name's ".own"
// file decides, and its first byte records that an owner holds it, so that the next
// owner learns when the last one died without releasing.
struct Ownership {
    std::mutex lock;
    std::thread::id owner;
    unsigned count = 0;
    int fd = -1;   // -1 for a private mutex

    // Closing the descriptor drops the flock but leaves the mark byte as it is, so a state
    // destroyed while owned looks abandoned to the next process that takes it.
    ~Ownership()
    {
        if (fd >= 0)
            close(fd);
    }
};

std::mutex ownershipLock;
std::map<std::string, std::weak_ptr<Ownership>> ownerships;

// All handles to one name in this process share one state, because flock belongs to the open file:
// a second descriptor would compete with the first, and a thread could not re-enter through
// another handle. The map holds weak pointers, so the state goes with its last handle and is
// opened afresh after that.
std::shared_ptr<Ownership> OwnershipFor(const std::string& ownPath)
{
    std::lock_guard<std::mutex> guard(ownershipLock);
    if (auto existing = ownerships[ownPath].lock())
        return existing;
    auto state = std::make_shared<Ownership>();
    state->fd = kobj::OpenLockFile(ownPath);
    if (state->fd < 0)
        return nullptr;
    ownerships[ownPath] = state;
    return state;
}

struct MutexObject : KernelObject {
    std::string folder;
    std::string path;   // empty for a private mutex
    int fd = -1;        // holds LOCK_SH for as long as the handle is open
    std::shared_ptr<Ownership> own;

    ~MutexObject() override
    {
        if (path.empty())
            return;
        own.reset();
        kobj::GuardLock guard(folder + "/.guard");
        // Our own shared lock must go before NoHolder asks, or it would count as a holder and the
        // files would never be removed.
        close(fd);
        if (kobj::NoHolder(path)) {
            unlink(path.c_str());
            unlink((path + ".own").c_str());
        }
    }
};

std::string MutexFolder() { return kobj::PrivateFolder("mutex"); }

// Tries to take the cross-process part of an ownership; tells whether the last
// owner died owning it.
bool TakeOwnership(Ownership& own, bool& abandoned)
{
    abandoned = false;
    if (own.fd < 0)
        return true;
    // Does not block, since callers hold own.lock here and a wait has to keep checking its
    // timeout.
    if (flock(own.fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    char mark = 0;
    // A new file is empty, so the read returns 0 bytes and nothing counts as abandoned; a 1 still
    // there under a free lock means the last owner never reached GiveUpOwnership.
    if (pread(own.fd, &mark, 1, 0) == 1 && mark == 1)
        abandoned = true;
    mark = 1;
    if (pwrite(own.fd, &mark, 1, 0) != 1) {
        flock(own.fd, LOCK_UN);
        return false;
    }
    return true;
}

void GiveUpOwnership(Ownership& own)
{
    if (own.fd < 0)
        return;
    // The mark is cleared while the lock is still held; after unlocking, another process could
    // read the old 1 and report an abandoned mutex.
    char mark = 0;
    (void)pwrite(own.fd, &mark, 1, 0);
    flock(own.fd, LOCK_UN);
}

// Opens a handle to the named mutex under the folder's guard; `mustExist` is the
// OpenMutex case.
HANDLE OpenNamedMutex(const std::string& name, bool mustExist, bool& existed)
{
    std::string folder = MutexFolder();
    if (folder.empty())
        return nullptr;
    kobj::GuardLock guard(folder + "/.guard");
    if (!guard.ok())
        return nullptr;
    auto mutex = std::make_unique<MutexObject>();
    mutex->folder = folder;
    mutex->path = folder + "/" + kobj::EncodeName(name);
    // Asked before this handle takes its own lock, which would otherwise be seen as a holder. A
    // file left by a killed process has no lock on it, so the mutex counts as new.
    existed = !kobj::NoHolder(mutex->path);
    if (mustExist && !existed) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        // An empty path makes the destructor return early. Otherwise it would lock the guard
        // through a second descriptor while this function still holds it, and wait forever. The
        // failure paths below clear the path for the same reason and close fd themselves.
        mutex->path.clear();
        return nullptr;
    }
    mutex->fd = kobj::OpenLockFile(mutex->path);
    if (mutex->fd < 0) {
        mutex->path.clear();
        return nullptr;
    }
    // Nobody holds LOCK_EX on this file outside the guard, so this does not wait.
    if (flock(mutex->fd, LOCK_SH) != 0) {
        SetLastError(ErrnoToWinError(errno));
        close(mutex->fd);
        mutex->path.clear();
        return nullptr;
    }
    mutex->own = OwnershipFor(mutex->path + ".own");
    if (!mutex->own) {
        DWORD err = GetLastError();
        close(mutex->fd);
        // Only a file that had no holder before is removed; one that existed still stands for
        // other handles.
        if (!existed) {
            unlink(mutex->path.c_str());
        }
        mutex->path.clear();
        SetLastError(err);
        return nullptr;
    }
    return RegisterHandle(std::move(mutex));
}

MutexObject* AsMutex(const std::shared_ptr<KernelObject>& object)
{
    auto* mutex = dynamic_cast<MutexObject*>(object.get());
    if (!mutex)
        SetLastError(ERROR_INVALID_HANDLE);
    return mutex;
}

} // namespace

HANDLE CreateMutex(bool initialOwner, const char* name)
{
    HANDLE handle = nullptr;
    bool existed = false;
    if (!name || !*name) {
        auto mutex = std::make_unique<MutexObject>();
        mutex->own = std::make_shared<Ownership>();
        handle = RegisterHandle(std::move(mutex));
    } else {
        handle = OpenNamedMutex(name, false, existed);
        if (!handle)
            return nullptr;
    }
    if (initialOwner && !existed) {
        auto mutex = AsMutex(LookupHandle(handle));
        std::lock_guard<std::mutex> guard(mutex->own->lock);
        bool abandoned = false;
        if (mutex->own->count == 0 && TakeOwnership(*mutex->own, abandoned)) {
            mutex->own->owner = std::this_thread::get_id();
            mutex->own->count = 1;
        }
    }
    // Set on success too, because callers tell a new mutex from an existing one by the last error
    // alone.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenMutex(const char* name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    HANDLE handle = OpenNamedMutex(name, true, existed);
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

bool MutexExists(const char* name)
{
    if (!name || !*name)
        return false;
    std::string folder = MutexFolder();
    return !folder.empty() && !kobj::NoHolder(folder + "/" + kobj::EncodeName(name));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    auto object = LookupHandle(handle);
    auto* mutex = object ? AsMutex(object) : nullptr;
    if (!mutex)
        return WAIT_FAILED;
    // The reference stays valid through the wait even if the handle is closed meanwhile, because
    // object keeps the mutex alive.
    Ownership& own = *mutex->own;
    const auto self = std::this_thread::get_id();
    const std::uint64_t start = GetTickCount64();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(own.lock);
            if (own.count > 0 && own.owner == self) {
                ++own.count;
                return WAIT_OBJECT_0;
            }
            bool abandoned = false;
            // The count must be tested first: a flock repeated on the descriptor that already
            // holds it succeeds, so it cannot keep two threads of this process apart.
            if (own.count == 0 && TakeOwnership(own, abandoned)) {
                own.owner = self;
                own.count = 1;
                return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
            }
        }
        // Checked after an attempt, so a timeout of 0 still tries once. With 25 ms and exact
        // sleeps the steps are 10, 10 and 5; waited is below timeoutMs at the subtraction, so it
        // cannot wrap.
        std::uint64_t waited = GetTickCount64() - start;
        if (timeoutMs != INFINITE && waited >= timeoutMs)
            return WAIT_TIMEOUT;
        std::uint64_t step = 10;
        if (timeoutMs != INFINITE)
            step = std::min<std::uint64_t>(step, timeoutMs - waited);
        // Sleeps outside the guarded block, so that the owning thread can take own.lock to
        // release.
        Sleep(static_cast<std::uint32_t>(step));
    }
}

bool ReleaseMutex(HANDLE handle)
{
    auto object = LookupHandle(handle);
    auto* mutex = object ? AsMutex(object) : nullptr;
    if (!mutex)
        return false;
    Ownership& own = *mutex->own;
    std::lock_guard<std::mutex> guard(own.lock);
    if (own.count == 0 || own.owner != std::this_thread::get_id()) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    // Inner releases only lower the count; the file lock is given up with the last one.
    if (--own.count == 0) {
        own.owner = {};
        GiveUpOwnership(own);
    }
    return true;
}

} // namespace platform
