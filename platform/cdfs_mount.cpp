// The mount of one drive over the kernel's user-space file systems (libfuse3's
// low-level interface, so that inode numbers and the kernel's caches stay ours to
// manage). An entry's inode number carries the generation of the medium it came
// from: a new medium never meets the names, attributes or pages of the old one,
// and a handle of the old one is told apart at once.
#define FUSE_USE_VERSION 34
#include "platform/cdfs.h"

#include <fuse_log.h>
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::cdfs {

namespace {

constexpr std::uint32_t kBlock = 2048;
// Names and attributes may be kept this long; a media change invalidates them at once
// besides, this only bounds what an invalidation the kernel refused could leave.
constexpr double kCacheSeconds = 1.0;
// Blocks one drive request reads at most.
constexpr std::uint32_t kReadChunk = 64;
constexpr const char* kHiddenAttribute = "user.DOSATTRIB";

struct Found {
    std::shared_ptr<const Tree> tree;
    std::uint32_t index = 0;
};

} // namespace

std::shared_ptr<const Tree> EmptyTree()
{
    auto tree = std::make_shared<Tree>();
    Node root;
    root.folder = true;
    tree->nodes.push_back(root);
    return tree;
}

struct Mount::Session {
    fuse_session* se = nullptr;
    std::thread loop;
    std::mutex lock;
    std::condition_variable ended;
    bool loopEnded = false;
    std::shared_ptr<const Tree> tree = EmptyTree();
    std::uint32_t generation = 1;
    std::map<fuse_ino_t, int> open;     // open files by inode number
    std::time_t mountTime = std::time(nullptr);

    fuse_ino_t Ino(std::uint32_t index) const
    {
        return index == 0 ? FUSE_ROOT_ID : (fuse_ino_t(generation) << 32 | index);
    }
    // The entry of an inode number of the medium now shown.
    bool Resolve(fuse_ino_t ino, Found& found)
    {
        std::lock_guard g(lock);
        std::uint32_t index = 0;
        if (ino != FUSE_ROOT_ID) {
            if ((ino >> 32) != generation)
                return false;
            index = static_cast<std::uint32_t>(ino);
        }
        if (index >= tree->nodes.size())
            return false;
        found.tree = tree;
        found.index = index;
        return true;
    }
    bool Current(fuse_ino_t ino)
    {
        std::lock_guard g(lock);
        return ino == FUSE_ROOT_ID || (ino >> 32) == generation;
    }
    void Attributes(const Node& node, fuse_ino_t ino, struct stat& st) const
    {
        std::memset(&st, 0, sizeof st);
        st.st_ino = ino;
        // A disc has no execute bits: its programs run, as they did from a CD.
        st.st_mode = node.folder ? (S_IFDIR | 0555) : (S_IFREG | 0555);
        st.st_nlink = node.folder ? 2 : 1;
        st.st_uid = getuid();
        st.st_gid = getgid();
        st.st_size = static_cast<off_t>(node.folder ? kBlock : node.size);
        st.st_blksize = kBlock;
        st.st_blocks = static_cast<blkcnt_t>((st.st_size + 511) / 512);
        const std::time_t t = node.mtime ? static_cast<std::time_t>(node.mtime) : mountTime;
        st.st_mtime = st.st_ctime = st.st_atime = t;
    }
};

namespace {

Mount::Session& Of(fuse_req_t req) { return *static_cast<Mount::Session*>(fuse_req_userdata(req)); }

void ReplyEntry(fuse_req_t req, Mount::Session& s, const Found& f)
{
    fuse_entry_param e{};
    e.ino = s.Ino(f.index);
    e.attr_timeout = e.entry_timeout = kCacheSeconds;
    s.Attributes(f.tree->nodes[f.index], e.ino, e.attr);
    fuse_reply_entry(req, &e);
}

void OpLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(parent, f))
        return (void)fuse_reply_err(req, ENOENT);
    const Node& folder = f.tree->nodes[f.index];
    if (!folder.folder)
        return (void)fuse_reply_err(req, ENOTDIR);
    for (std::uint32_t child : folder.children)
        if (f.tree->nodes[child].name == name) {
            f.index = child;
            return ReplyEntry(req, s, f);
        }
    fuse_reply_err(req, ENOENT);
}

void OpGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    Mount::Session& s = Of(req);
    Found f;
    // An entry of a disc that went away: a handle still open on it reads EIO too.
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, EIO);
    struct stat st;
    s.Attributes(f.tree->nodes[f.index], ino, st);
    fuse_reply_attr(req, &st, kCacheSeconds);
}

void OpOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, ENOENT);
    if (!f.tree->nodes[f.index].folder)
        return (void)fuse_reply_err(req, ENOTDIR);
    fi->fh = ino;
    fuse_reply_open(req, fi);
}

void OpReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, EIO);
    const Node& folder = f.tree->nodes[f.index];
    std::vector<char> buffer(size);
    std::size_t used = 0;
    // Offsets: 1 after ".", 2 after "..", 2 + n after the n-th entry.
    const std::size_t total = folder.children.size() + 2;
    for (std::size_t i = static_cast<std::size_t>(offset); i < total; ++i) {
        struct stat st{};
        std::string name;
        if (i < 2) {
            name = i == 0 ? "." : "..";
            st.st_ino = ino;
            st.st_mode = S_IFDIR;
        } else {
            const std::uint32_t child = folder.children[i - 2];
            name = f.tree->nodes[child].name;
            st.st_ino = s.Ino(child);
            st.st_mode = f.tree->nodes[child].folder ? S_IFDIR : S_IFREG;
        }
        const std::size_t need =
            fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &st, static_cast<off_t>(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void OpOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, ENOENT);
    if (f.tree->nodes[f.index].folder)
        return (void)fuse_reply_err(req, EISDIR);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return (void)fuse_reply_err(req, EROFS);
    fi->fh = ino;
    // Pages of a medium that has not changed stay valid between opens.
    fi->keep_cache = 1;
    {
        std::lock_guard g(s.lock);
        ++s.open[ino];
    }
    fuse_reply_open(req, fi);
}

void OpRelease(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    Mount::Session& s = Of(req);
    {
        std::lock_guard g(s.lock);
        auto it = s.open.find(ino);
        if (it != s.open.end() && --it->second <= 0)
            s.open.erase(it);
    }
    fuse_reply_err(req, 0);
}

void OpRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, EIO);
    const Node& node = f.tree->nodes[f.index];
    const std::uint64_t from = static_cast<std::uint64_t>(offset);
    if (from >= node.size || size == 0)
        return (void)fuse_reply_buf(req, nullptr, 0);
    const std::uint64_t to = std::min<std::uint64_t>(node.size, from + size);
    if (!node.contents.empty())
        return (void)fuse_reply_buf(req, node.contents.data() + from, static_cast<std::size_t>(to - from));
    if (!f.tree->reader)
        return (void)fuse_reply_err(req, EIO);
    const std::uint64_t first = from / kBlock, last = (to + kBlock - 1) / kBlock;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(last - first) * kBlock);
    for (std::uint64_t b = first; b < last; b += kReadChunk) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadChunk, last - b));
        if (!f.tree->reader->ReadBlocks(static_cast<std::uint32_t>(node.extentBlock + b), n,
                                        buffer.data() + (b - first) * kBlock))
            return (void)fuse_reply_err(req, EIO);
    }
    // A medium that changed while its blocks were read gave them no longer.
    if (!s.Current(ino))
        return (void)fuse_reply_err(req, EIO);
    fuse_reply_buf(req, reinterpret_cast<const char*>(buffer.data()) + (from - first * kBlock),
                   static_cast<std::size_t>(to - from));
}

// A size of 0 asks only how long the value is.
void ReplyXattr(fuse_req_t req, size_t size, const char* value, std::size_t length)
{
    if (size == 0)
        return (void)fuse_reply_xattr(req, length);
    if (size < length)
        return (void)fuse_reply_err(req, ERANGE);
    fuse_reply_buf(req, value, length);
}

// The hidden flag, where the file layer reads it from.
void OpGetxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, ENOENT);
    if (std::strcmp(name, kHiddenAttribute) != 0 || !f.tree->nodes[f.index].hidden)
        return (void)fuse_reply_err(req, ENODATA);
    static const char value[] = "0x02";
    ReplyXattr(req, size, value, sizeof value - 1);
}

void OpListxattr(fuse_req_t req, fuse_ino_t ino, size_t size)
{
    Mount::Session& s = Of(req);
    Found f;
    if (!s.Resolve(ino, f))
        return (void)fuse_reply_err(req, ENOENT);
    ReplyXattr(req, size, kHiddenAttribute, f.tree->nodes[f.index].hidden ? std::strlen(kHiddenAttribute) + 1 : 0);
}

void OpStatfs(fuse_req_t req, fuse_ino_t)
{
    Mount::Session& s = Of(req);
    std::uint64_t bytes = 0, files = 0;
    {
        std::lock_guard g(s.lock);
        for (const Node& n : s.tree->nodes) {
            bytes += (n.size + kBlock - 1) / kBlock * kBlock;
            ++files;
        }
    }
    struct statvfs st{};
    st.f_bsize = st.f_frsize = kBlock;
    st.f_blocks = bytes / kBlock;
    st.f_files = files;
    st.f_namemax = 255;
    st.f_flag = ST_RDONLY;
    fuse_reply_statfs(req, &st);
}

// The library's last message, for the one line the caller logs.
std::string& LastMessage()
{
    static std::string message;
    return message;
}

void KeepMessage(fuse_log_level, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    LastMessage() = line;
}

const fuse_lowlevel_ops kOps = [] {
    fuse_lowlevel_ops ops{};
    ops.lookup = OpLookup;
    ops.getattr = OpGetattr;
    ops.opendir = OpOpendir;
    ops.readdir = OpReaddir;
    ops.open = OpOpen;
    ops.release = OpRelease;
    ops.read = OpRead;
    ops.getxattr = OpGetxattr;
    ops.listxattr = OpListxattr;
    ops.statfs = OpStatfs;
    return ops;
}();

} // namespace

Mount::Mount() = default;

Mount::~Mount() { Stop(); }

bool Mount::Mounted() const { return session_ != nullptr; }

bool Mount::Start(const std::string& folder, std::string& why)
{
    Stop();
    ClearStaleMounts(folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    auto s = std::make_unique<Session>();
    // A user mounts through the setuid helper, which with auto_unmount also takes the
    // mount away when this process dies; root mounts itself, so that a refusal comes
    // back here as a message instead of the helper's own line on the log, and a mount
    // left by a killed run is cleared at the next start.
    std::string options = "ro,fsname=halverd-cd,subtype=cdfs,default_permissions";
    if (getuid() != 0 && HasMountHelper())
        options += ",auto_unmount";
    fuse_set_log_func(KeepMessage);
    LastMessage().clear();
    std::vector<std::string> argv = {"cdfs", "-o", options};
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(raw.size()), raw.data());
    s->se = fuse_session_new(&args, &kOps, sizeof kOps, s.get());
    fuse_opt_free_args(&args);   // the session copied what it kept; parsing allocated the rest
    if (!s->se) {
        why = "the CD file system could not be set up";
        return false;
    }
    if (fuse_session_mount(s->se, folder.c_str()) != 0) {
        fuse_session_destroy(s->se);
        why = folder + ": the CD file system could not be mounted";
        if (!LastMessage().empty())
            why += " (" + LastMessage() + ")";
        return false;
    }
    Session* raw_s = s.get();
    s->loop = std::thread([raw_s] {
        fuse_loop_config config{};
        config.clone_fd = 0;
        config.max_idle_threads = 4;
        fuse_session_loop_mt(raw_s->se, &config);
        std::lock_guard g(raw_s->lock);
        raw_s->loopEnded = true;
        raw_s->ended.notify_all();
    });
    session_ = std::move(s);
    folder_ = folder;
    return true;
}

void Mount::Show(std::shared_ptr<const Tree> tree)
{
    if (!session_)
        return;
    Session& s = *session_;
    std::shared_ptr<const Tree> old;
    std::vector<fuse_ino_t> open;
    {
        std::lock_guard g(s.lock);
        old = std::move(s.tree);
        s.tree = tree ? std::move(tree) : EmptyTree();
        for (const auto& [ino, count] : s.open)
            if ((ino >> 32) == s.generation)
                open.push_back(ino);
        ++s.generation;
    }
    // Outside the lock: the kernel may call back while it invalidates.
    for (std::uint32_t child : old->nodes[0].children) {
        const std::string& name = old->nodes[child].name;
        fuse_lowlevel_notify_inval_entry(s.se, FUSE_ROOT_ID, name.c_str(), name.size());
    }
    fuse_lowlevel_notify_inval_inode(s.se, FUSE_ROOT_ID, 0, 0);
    // Pages an open file of the old medium still has would be read without asking.
    for (fuse_ino_t ino : open)
        fuse_lowlevel_notify_inval_inode(s.se, ino, 0, 0);
}

void Mount::Stop()
{
    if (!session_)
        return;
    Session& s = *session_;
    struct stat st{};
    const bool known = ::stat(folder_.c_str(), &st) == 0;
    fuse_session_exit(s.se);
    fuse_session_unmount(s.se);
    // A file still open would keep the detached mount's connection, and the loop, alive.
    if (known)
        AbortConnection(st.st_dev);
    bool ended = false;
    {
        std::unique_lock g(s.lock);
        ended = s.ended.wait_for(g, std::chrono::seconds(2), [&] { return s.loopEnded; });
    }
    if (ended) {
        s.loop.join();
        fuse_session_destroy(s.se);
        session_.reset();
    } else {
        // A file still open keeps the detached mount's connection alive; the loop ends
        // with this process, which owns the session until then.
        s.loop.detach();
        (void)session_.release();
    }
    // The mount point goes with its drive; one still busy stays until the next start.
    ::rmdir(folder_.c_str());
    folder_.clear();
}

} // namespace platform::cdfs
