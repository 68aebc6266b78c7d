#include "scsi/drivesession.h"

#include "scsi/aspi2.h"
#include "scsi/drives.h"

bool RVDriveSession::IsReady(int seconds) { return drive_->IsReady(seconds); }

int RVDriveSession::NextWritableAddress() { return drive_->GetNextSessionAddress(); }

int RVDriveSession::LastSession() { return drive_->GetLastSession(); }

int RVDriveSession::SessionStart(int session) { return drive_->GetTrackStartFullToc(session); }

// The end of the session's last track, as far as its blocks read: a track written
// track-at-once ends in two run-out blocks that hold nothing of the session.
int RVDriveSession::SessionEnd(int session)
{
    const int last = session < drive_->GetLastSession() ? drive_->GetSessionFirstTrack(session + 1) - 1
                                                         : drive_->GetLastTrack();
    const int start = last > 0 ? drive_->GetTrackStart(last) : -1;
    const int length = last > 0 ? drive_->GetTrackLength(last) : -1;
    if (start < 0 || length <= 0)
        return drive_->GetSessionLeadOut(session);
    return start + length;
}

std::uint8_t RVDriveSession::FileSystemType(int session)
{
    return static_cast<std::uint8_t>(drive_->GetFileSystemType(session));
}

bool RVDriveSession::SetBlockMode(int mode, int blockSize) { return drive_->SetBlockMode(mode, blockSize); }

bool RVDriveSession::Read(int block, int count, void* buffer) { return drive_->Read(block, count, 2048, buffer); }

const char* RVDriveSession::ErrorText() { return AspiErrorText(); }

const char* RVDriveSession::DisplayName() { return drive_->DisplayName.c_str(); }
