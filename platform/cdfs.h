#pragma once
// The system's CD file system: a drive's medium shown as a read-only folder tree
// at a mount point (FUSE), so that every program on the computer reads a disc as
// it reads any folder. What the tree holds and how its files are read comes from
// above (a reader of the disc's file system); this layer only serves it and swaps
// it when the medium changes. An open file of a medium that went away reads EIO.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cdfs {

// One entry of a medium's tree; the root is entry 0.
struct Node {
    std::string name;                   // in the file-name code page (UTF-8)
    bool folder = false;
    bool hidden = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;             // seconds since 1970, UTC
    std::vector<std::uint32_t> children;  // entries of a folder, in disc order
    // Where a file's bytes are: consecutive 2048-byte blocks from extentBlock, or,
    // when contents is not empty, those bytes themselves (the track files).
    std::uint32_t extentBlock = 0;
    std::string contents;
};

// Reads a medium's blocks for the files of its tree.
class BlockReader {
public:
    virtual ~BlockReader() = default;
    // count 2048-byte blocks from block into out; false on any error.
    virtual bool ReadBlocks(std::uint32_t block, std::uint32_t count, std::uint8_t* out) = 0;
};

struct Tree {
    std::vector<Node> nodes;            // at least the root
    std::string label;
    std::shared_ptr<BlockReader> reader;  // null for a tree without data files
};

// An empty root: what a drive without a readable medium shows.
std::shared_ptr<const Tree> EmptyTree();

// Why no CD file system can be mounted here (no /dev/fuse, no right to use it),
// or "" when it can.
std::string Unavailable();

// Unmounts whatever is still mounted at or below folder (a run that was killed).
void ClearStaleMounts(const std::string& folder);
// Whether the setuid helper that mounts for users (and unmounts after a killed run)
// is installed.
bool HasMountHelper();
// Ends a mount's connection, so that files still open on it fail instead of
// keeping it alive; device is the mount's st_dev.
void AbortConnection(unsigned long long device);

// One mounted drive. The mount lives from Start to Stop (or destruction); the tree
// shown changes with Show.
class Mount {
public:
    Mount();
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // Creates the folder and mounts an empty tree there; false with why set.
    bool Start(const std::string& folder, std::string& why);
    // Shows another medium. The previous one's open files read EIO from now on,
    // and no name or page of it stays in the kernel's caches.
    void Show(std::shared_ptr<const Tree> tree);
    void Stop();
    const std::string& Folder() const { return folder_; }
    bool Mounted() const;

    struct Session;

private:
    std::unique_ptr<Session> session_;
    std::string folder_;
};

} // namespace platform::cdfs
