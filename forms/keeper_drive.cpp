/*
 * Gives the icon loaders a view of a drive: its letter and the bytes of the first icon file in the
 * disc's root. The file's name is found by reading the table of contents, the volume descriptor
 * and the root directory in turn, and the file is then opened by that name. Views are made on
 * first request and kept in a locked map by drive pointer.
 */
#include "forms/keeper_drive.h"

#include "disc/disckind.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

class DriveIconSource : public RVKeeperDrive {
public:
    explicit DriveIconSource(RVDrive* drive) : disc_(drive) {}
    char DriveLetter() const override { return disc_.Letter(); }
    bool ReadRootIconFile(std::string& bytes, std::size_t max) override
    {
        const std::string name = FirstRootIconName();
        CDFILE file;
        if (name.empty() || !file.Open(&disc_, ("\\" + name).c_str()))
            return false;
        // The buffer is cut to what the read returned; a negative result counts as no bytes and so
        // as failure.
        bytes.assign(std::min<std::size_t>(max, file.Size()), '\0');
        const int got = bytes.empty() ? 0 : file.Read(bytes.data(), int(bytes.size()));
        bytes.resize(std::size_t(std::max(got, 0)));
        return !bytes.empty();
    }

private:
    // The last session's root, as the ISO file reader opens it.
    std::string FirstRootIconName()
    {
        std::uint8_t toc[128] = {};
        if (!disc_.ReadToc(1, 0, toc, sizeof toc))
            return {};
        const std::int32_t session = platform::GetBeI32(toc + 8);
        std::uint8_t descriptor[ISO_BLOCK];
        // The descriptor lies 16 blocks into the session, so a session at block 11400 has it at
        // 11416. The root's directory record starts at byte 156, which puts its extent at 158 and
        // its length at 166.
        if (session < 0 || !disc_.SetBlockMode(BLOCK_MODE1, ISO_BLOCK) || !disc_.Read(session + 16, 1, descriptor) ||
            descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0)
            return {};
        CDDIRS root(1);
        if (!root.ReadExtent(&disc_, platform::GetLe32(descriptor + 158), platform::GetLe32(descriptor + 166)))
            return {};
        for (int i = 0; i < root.Count(); ++i) {
            const std::uint8_t* record = root.Record(i);
            const std::string name = root.Name(i) ? root.Name(i) : "";
            // The length test also keeps the subtraction below from wrapping round.
            if (IsoRecordIsSelfOrParent(record) || IsoRecordIsFolder(record) || name.size() < 4)
                continue;
            if (::strcasecmp(name.c_str() + name.size() - 4, ".ICO") == 0)
                return name;
        }
        return {};
    }

    RVDriveDisc disc_;
};

std::mutex lock;
std::map<RVDrive*, std::unique_ptr<DriveIconSource>> kept;

} // namespace

RVKeeperDrive* KeeperDriveOf(RVDrive* drive)
{
    if (!drive)
        return nullptr;
    std::lock_guard hold(lock);
    auto& slot = kept[drive];
    if (!slot)
        slot = std::make_unique<DriveIconSource>(drive);
    return slot.get();
}

// The map owns the views, so pointers got from KeeperDriveOf must not be used after this.
void ForgetKeeperDrives()
{
    std::lock_guard hold(lock);
    kept.clear();
}
