#pragma once
// Plumbing shared by the named-object, window and atom stand-ins: private folders
// under the runtime root, safe file names for object names, and flock helpers.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::kobj {

// A folder below RuntimeRoot() (created 0700 when missing) that only this user can
// reach; empty and last error set when it cannot be had safely.
std::string PrivateFolder(const std::string& sub);

// An object name as one file name: letters, digits, '-' and '_' stay, every other
// byte becomes "%XX", so no name can hold '/' or start with '.'. Names whose encoding
// would pass maxLength keep a readable head and end in a 128-bit digest of the name.
std::string EncodeName(std::string_view name, std::size_t maxLength = 200);

// Compares ignoring the case of ASCII letters, as the window and atom tables match
// names; the second byte of a double-byte character of the system code page is
// compared as it is (in Shift-JIS it may look like a letter).
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Opens (creating, mode 0600) a file for locking; -1 on failure. Descriptors are
// close-on-exec so that a started program never inherits a lock.
int OpenLockFile(const std::string& path, bool create = true);

// Holds an exclusive flock on a guard file for the life of the object.
class GuardLock {
public:
    explicit GuardLock(const std::string& path);
    ~GuardLock();
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// True when nobody holds any flock on the file (an exclusive probe succeeds); the
// probe lock is dropped again before returning.
bool NoHolder(const std::string& path);

// Removes, under the folder's guard, each file of a private folder that no process
// holds and that mayGo (when given) lets go, then the guard and the folder when
// nothing else is left. A missing folder is left missing.
void SweepFolder(const std::string& sub, const std::function<bool(const std::string& name)>& mayGo = {});
// The named mappings' lock files and shared memory that no process uses.
void SweepMappings();
// The global atom table, when it holds no atom.
void SweepAtoms();

} // namespace platform::kobj
