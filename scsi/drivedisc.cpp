/*
 * Passes each call on to an RVDrive and keeps nothing but the pointer, which it does not own, so
 * the drive has to outlive it. Block mode and size are therefore the drive's own: a change made
 * here shows to everyone else using that drive. The per-track queries turn away numbers outside 1
 * to 99 before the drive sees them, while addresses go through unchecked.
 */
#include "scsi/drivedisc.h"

#include "scsi/aspicommands.h"
#include "scsi/drives.h"

char RVDriveDisc::Letter() const { return static_cast<char>(drive_->Letter()); }
const char* RVDriveDisc::DisplayName() const { return drive_->DisplayName.c_str(); }

int RVDriveDisc::TrackCount() { return drive_->GetTrackCount(); }

int RVDriveDisc::TrackStart(int track)
{
    return track >= 1 && track <= 99 ? drive_->GetTrackStart(track) : -1;
}

int RVDriveDisc::TrackLength(int track)
{
    return track >= 1 && track <= 99 ? drive_->GetTrackLength(track) : -1;
}

int RVDriveDisc::TrackSession(int track)
{
    return track >= 1 && track <= 99 ? drive_->GetTrackSession(track) : -1;
}

int RVDriveDisc::TrackBlockMode(int track)
{
    // Out of range gives 0 here, not the -1 of the other track queries, so one test does not fit
    // them all.
    return track >= 1 && track <= 99 ? drive_->GetTrackBlockMode(track) : 0;
}

bool RVDriveDisc::SetBlockMode(int mode, int blockSize) { return drive_->SetBlockMode(mode, blockSize); }
int RVDriveDisc::BlockMode() const { return drive_->BlockMode; }
int RVDriveDisc::BlockSize() const { return drive_->BlockSize; }
bool RVDriveDisc::Read(int address, int count, void* buffer) { return drive_->Read(address, count, -1, buffer); }

// Formats 0-3 come through the drive's caches with binary addresses; the track
// argument is the drive's own for those.
bool RVDriveDisc::ReadToc(int format, int, void* buffer, int size)
{
    return drive_->ReadToc(format, buffer, true, size);
}

bool RVDriveDisc::ReadSubChannel(int format, int track, void* buffer, int size)
{
    // Goes out by device id through the ASPI command instead of a method of the drive; that call
    // returns 0 for success, hence the comparison.
    return AspiReadSubChannel(drive_->DeviceId, false, true, format, track, buffer, size) == 0;
}

int RVDriveDisc::GetTrackAt(int address) { return drive_->GetTrackAt(address); }
int RVDriveDisc::GetTrackStartFromSubcode(int address) { return drive_->GetTrackStartFromSubcode(address); }
int RVDriveDisc::GetTrackLengthFromSubcode(int address) { return drive_->GetTrackLengthFromSubcode(address); }
bool RVDriveDisc::IsReadableAfterTrack(int address) { return drive_->IsReadableAfterTrack(address); }
bool RVDriveDisc::HasAudioAfterTrack(int address) { return drive_->HasAudioAfterTrack(address); }
bool RVDriveDisc::IsMixedSessionToc() { return drive_->IsMixedSessionToc(); }
