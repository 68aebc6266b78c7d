/*
 * Works out the drive and the block count behind an audio item, and locks each source drive once
 * however many tracks come from it. The caller's list remembers the locked drives and has to be
 * handed back for the unlocking.
 */
#include "lurven/sourcedrives.h"

#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <algorithm>

RVDrive* SourceDriveOf(const AITEM& item)
{
    // Null when Drive is null or of another class.
    auto* disc = dynamic_cast<RVDriveDisc*>(item.Drive);
    return disc ? disc->Drive() : nullptr;
}

int TrackBlocks(const AITEM& item)
{
    // 1000 blocks with a tail make 1150.
    return item.Length + (item.ActiveTail ? 150 : 0);
}

bool LockSourceDrives(AITEMS& items, std::vector<RVDrive*>& locked, bool lock)
{
    bool all = true;
    if (lock) {
        for (int i = 0; i < items.Count(); ++i) {
            RVDrive* drive = SourceDriveOf(*items.Get(i));
            if (!drive || std::find(locked.begin(), locked.end(), drive) != locked.end())
                continue;
            // A failure does not end the loop, and drives locked so far stay listed, so the caller
            // has to unlock even after false.
            if (drive->Lock(true))
                locked.push_back(drive);
            else
                all = false;
        }
        return all;
    }
    // Unlock stands before &&, so it still runs after an earlier one failed.
    for (RVDrive* drive : locked)
        all = drive->Unlock() && all;
    locked.clear();
    return all;
}
