#pragma once
// The manager status file (the keeper's system INI path): [Common] DriveCount and
// DiscCount, one [Drive%d] per virtual drive and one [Disc%d] per listed disc. mirel
// rewrites it around every mount and eject; ostrel reads it.
#include <string>

class RVQuarn;

struct StatusDrive {
    int letter = 0;
    const RVQuarn* disc = nullptr;   // null: the drive holds no disc
};

// The file's path, "" without a keeper.
std::string StatusIniPath();
void WriteStatusDrive(int index, const StatusDrive& drive);
void WriteStatusDisc(int index, const RVQuarn& disc);
void WriteStatusCounts(int drives, int discs);
// At mirel's end, unless ostrel runs: deletes the drive and disc sections the counts
// name (one more of each) and writes the counts 0.
void EmptyStatusIniUnlessOstrelRuns();
// Remembered at the keeper's start, for the end after the keeper is gone.
void RememberStatusIniPath();
