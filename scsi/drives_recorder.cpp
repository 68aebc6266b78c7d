#include "scsi/drives_recorder.h"

#include "scsi/drives.h"
#include "scsi/drives3.h"

// The answers come from the recorder's MMC back-end; a drive without one has no
// answer, and the drive object reads the TOC instead.
namespace recorder {

namespace {

RVScsi3* BackEnd(RVDrive& drive) { return drive.Scsi3 && drive.IsRecorder() ? drive.Scsi3.get() : nullptr; }

int Answer(RVDrive& drive, bool (RVScsi3::*question)())
{
    RVScsi3* s = BackEnd(drive);
    return s ? ((s->*question)() ? 1 : 0) : -1;
}

int Number(RVDrive& drive, int (RVScsi3::*question)(), int none = -1)
{
    RVScsi3* s = BackEnd(drive);
    return s ? (s->*question)() : none;
}

int TrackNumber(RVDrive& drive, int (RVScsi3::*question)(int), int track, int none = -1)
{
    RVScsi3* s = BackEnd(drive);
    return s ? (s->*question)(track) : none;
}

} // namespace

int LastTrack(RVDrive& drive) { return Number(drive, &RVScsi3::GetLastTrack); }
int TrackStart(RVDrive& drive, int track) { return TrackNumber(drive, &RVScsi3::GetTrackStart, track); }
int TrackLength(RVDrive& drive, int track) { return TrackNumber(drive, &RVScsi3::GetTrackLength, track); }

int TrackKind(RVDrive& drive, int track)
{
    RVScsi3* s = BackEnd(drive);
    if (!s)
        return -1;
    if (s->IsDataTrack(track))
        return 1;
    return s->IsAudioTrack(track) ? 0 : -1;
}

int TrackBlockMode(RVDrive& drive, int track) { return TrackNumber(drive, &RVScsi3::GetTrackBlockMode, track, 0); }
int FreeBlocks(RVDrive& drive) { return Number(drive, &RVScsi3::GetFreeBlocks); }
int UsedBlocks(RVDrive& drive) { return Number(drive, &RVScsi3::GetUsedBlocks); }
int NextWritableAddress(RVDrive& drive) { return Number(drive, &RVScsi3::GetNextWritableAddress); }
int IsBlankDisc(RVDrive& drive) { return Answer(drive, &RVScsi3::IsBlankDisc); }
int IsErasableDisc(RVDrive& drive) { return Answer(drive, &RVScsi3::IsErasableDisc); }
int IsClosedLastSession(RVDrive& drive) { return Answer(drive, &RVScsi3::IsClosedLastSession); }
int AreTracksClosed(RVDrive& drive) { return Answer(drive, &RVScsi3::AreTracksClosed); }
int IsDiscClosed(RVDrive& drive) { return Answer(drive, &RVScsi3::IsDiscClosed); }
int IsDamagedDisc(RVDrive& drive) { return Answer(drive, &RVScsi3::IsDamagedDisc); }
int ReloadDiscInfo(RVDrive& drive) { return Answer(drive, &RVScsi3::ReloadDiscInfo); }

bool ReadDiscInformation(RVDrive& drive, void* buffer)
{
    RVScsi3* s = BackEnd(drive);
    return s && s->ReadDiscInformation(buffer);
}

bool ReadTrackInformation(RVDrive& drive, int track, void* buffer)
{
    RVScsi3* s = BackEnd(drive);
    return s && s->ReadTrackInformation(track, buffer);
}

} // namespace recorder
