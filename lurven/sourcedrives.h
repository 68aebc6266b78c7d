#pragma once
// What the make and write dialogs share about audio items: the drive a CD track is
// read from, the blocks a track takes, and the named locks on those drives.
#include "disc/aitem.h"

#include <vector>

class RVDrive;

RVDrive* SourceDriveOf(const AITEM& item);
// The item's length, with the readable tail when it has one.
int TrackBlocks(const AITEM& item);
// lock: every source drive not yet listed is locked and listed; true when none
// failed. unlock: every listed drive is unlocked and the list emptied.
bool LockSourceDrives(AITEMS& items, std::vector<RVDrive*>& locked, bool lock);
