/*
 * Builds a session image in a file by running the CDFS formatter thread, and works out how many
 * blocks stay free once such a session is on the disc. MakeRepairImage leaves its results in the
 * run structure. FreeBlocksAfterNewSession makes a throwaway image that way and hands its start
 * and size to FreeBlocksAfterRepair, which only asks the drive and calculates.
 */
#include "ostrel/repairimage.h"

#include "common/keeper.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "disc/cditem.h"
#include "disc/ditem.h"
#include "disc/formatter/Cdfsfmt.h"
#include "scsi/drivesession.h"
#include "scsi/drives.h"
#include "ostrel/sourcefiles.h"
#include "virtual/format/mirel_format.h"

#include <algorithm>
#include <cstring>

bool MakeRepairImage(RVDrive* drive, RepairImageRun& run, const std::function<void(const std::string&)>& message)
{
    std::uint8_t primary[2048], joliet[2048];
    BuildVolumeDescriptor(primary, FS_ISO9660, "", FormatterTimeZone);
    BuildVolumeDescriptor(joliet, FS_JOLIET, "", FormatterTimeZone);
    // Stays empty, as no new files are added. The formatter works through pointers to these
    // locals, so they must outlive its thread.
    RVList<DITEM> items;
    RVDriveSession source(drive);
    TThreadCdfsFormatter formatter;
    formatter.Items = &items;
    formatter.AppendDrive = &source;
    formatter.TargetSession = run.session;
    int kind = run.fileSystem;
    if (run.session) {
        // A number past the last session is held to the last one, and the file system found there
        // replaces run.fileSystem.
        const int session = std::min(run.session, drive->GetSessionCount());
        kind = drive->GetFileSystemType(session);
        std::uint8_t descriptor[2048];
        const int start = drive->GetTrackStartFullToc(session);
        drive->SetBlockMode(0x10, 2048);
        // Sector 16 of the session holds the ISO 9660 primary descriptor, with the 32-byte volume
        // name at offset 40. If the read fails, the descriptors keep the empty name given above.
        if (start >= 0 && drive->Read(start + 16, 1, 2048, descriptor)) {
            char name[33] = {};
            std::memcpy(name, descriptor + 40, 32);
            TrimBlanks(name);
            BuildVolumeDescriptor(primary, FS_ISO9660, name, FormatterTimeZone);
            BuildVolumeDescriptor(joliet, FS_JOLIET, name, FormatterTimeZone);
        }
    }
    formatter.FileSystem = std::uint8_t(kind);
    formatter.TimeZone = std::uint8_t(FormatterTimeZone);
    formatter.OnTheFly = false;
    // An appended session takes the session's own descriptor.
    formatter.PrimaryTemplate = run.session ? nullptr : primary;
    formatter.JolietTemplate = kind == FS_JOLIET && run.session ? joliet : nullptr;
    formatter.ImageFile = run.imageFile;
    formatter.Resume();
    while (formatter.DoneEvent.Wait(500) != platform::WaitResult::Signaled) {
        if (TThreadCdfsFormatter::LockMessage(true)) {
            // Copied under the lock, so that the callback runs without holding it.
            const std::string text = formatter.Message;
            TThreadCdfsFormatter::LockMessage(false);
            if (!text.empty())
                message(text);
        }
        WaitPumping(100);
    }
    // The results are read only once the thread has ended.
    formatter.WaitFor();
    run.status = formatter.Status;
    run.startBlock = formatter.StartBlock;
    run.totalBlocks = formatter.TotalBlocks;
    run.unwritten = formatter.UnwrittenFiles;
    return run.status == CDFS_DONE;
}

int FreeBlocksAfterRepair(RVDrive* drive, int start, int blocks)
{
    const int free = drive->GetFreeBlocks();
    const int next = drive->GetNextWritableAddress();
    if (free < 0 || next < 0)
        return -1;
    // Around the session's blocks come its pre-gap, its run-out and the lead-out and
    // lead-in that a further session starts after; none of them is the user's to fill.
    constexpr int kPreGap = 150;
    const int sessions = drive->GetSessionCount() + 1;
    // With next 1000, free 5000, start 0 and 300 blocks, 1450 plus run-out and gap is taken from
    // 6000; a negative rest becomes 0.
    const std::int64_t after = std::int64_t(std::max(start, next)) + kPreGap + blocks + MIREL_TAO_RUN_OUT +
                               (sessions == 1 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER);
    return int(std::max<std::int64_t>(0, std::int64_t(next) + free - after));
}

int FreeBlocksAfterNewSession(RVDrive* drive, int fileSystem)
{
    char image[260] = {};
    if (!MakeTempFileName(image, 0))
        return -1;
    RepairImageRun run;
    run.imageFile = image;
    run.fileSystem = fileSystem;
    const bool made = MakeRepairImage(drive, run, [](const std::string&) {});
    // Removed whether or not the image was made; only the numbers in run are needed.
    DeleteSourceFile(image);
    return made ? FreeBlocksAfterRepair(drive, run.startBlock, run.totalBlocks) : -1;
}
