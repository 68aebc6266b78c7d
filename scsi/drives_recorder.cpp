/*
 * Puts disc questions to a drive's writing back-end through method pointers: the public functions
 * pair a Scsi3 method with its Teac twin, and the shared helpers pick between them. Where a twin
 * is given and drive.Teac exists, Teac answers; otherwise Scsi3 does, provided IsRecorder() holds.
 * With neither, a helper returns its no-answer value, which the drive object tells apart from a
 * real 0 before it turns to the TOC. Nothing is cached here.
 */
#include "scsi/drives_recorder.h"

#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/teac.h"

// The answers come from the drive's writing back-end: the vendor one of the 0x0501
// drive, or the MMC one of a recorder. A drive without either has no answer, and
// the drive object reads the TOC instead.
namespace recorder {

namespace {

RVScsi3* BackEnd(RVDrive& drive) { return drive.Scsi3 && drive.IsRecorder() ? drive.Scsi3.get() : nullptr; }

// Whatever the vendor method returns is reduced to 1 or 0, so -1 can only mean that there was no
// back-end to ask.
template <class R>
int Answer(RVDrive& drive, bool (RVScsi3::*mmc)(), R (RVTeac::*vendor)())
{
    if (drive.Teac && vendor)
        return (drive.Teac.get()->*vendor)() ? 1 : 0;
    RVScsi3* s = BackEnd(drive);
    return s ? ((s->*mmc)() ? 1 : 0) : -1;
}

// none is returned only when no back-end exists; a back-end's own value passes through unchanged,
// -1 included.
int Number(RVDrive& drive, int (RVScsi3::*mmc)(), int (RVTeac::*vendor)(), int none = -1)
{
    if (drive.Teac)
        return (drive.Teac.get()->*vendor)();
    RVScsi3* s = BackEnd(drive);
    return s ? (s->*mmc)() : none;
}

int TrackNumber(RVDrive& drive, int (RVScsi3::*mmc)(int), int (RVTeac::*vendor)(int), int track, int none = -1)
{
    if (drive.Teac)
        return (drive.Teac.get()->*vendor)(track);
    RVScsi3* s = BackEnd(drive);
    return s ? (s->*mmc)(track) : none;
}

} // namespace

int LastTrack(RVDrive& drive) { return Number(drive, &RVScsi3::GetLastTrack, &RVTeac::GetLastTrack); }
int TrackStart(RVDrive& drive, int track)
{
    return TrackNumber(drive, &RVScsi3::GetTrackStart, &RVTeac::GetTrackStart, track);
}
int TrackLength(RVDrive& drive, int track)
{
    return TrackNumber(drive, &RVScsi3::GetTrackLength, &RVTeac::GetTrackLength, track);
}

int TrackKind(RVDrive& drive, int track)
{
    if (drive.Teac)
        return drive.Teac->IsDataTrack(track) ? 1 : drive.Teac->IsAudioTrack(track) ? 0 : -1;
    RVScsi3* s = BackEnd(drive);
    if (!s)
        return -1;
    if (s->IsDataTrack(track))
        return 1;
    return s->IsAudioTrack(track) ? 0 : -1;
}

int TrackBlockMode(RVDrive& drive, int track)
{
    return TrackNumber(drive, &RVScsi3::GetTrackBlockMode, &RVTeac::GetTrackBlockMode, track, 0);
}
int FreeBlocks(RVDrive& drive) { return Number(drive, &RVScsi3::GetFreeBlocks, &RVTeac::GetFreeBlocks); }
int UsedBlocks(RVDrive& drive) { return Number(drive, &RVScsi3::GetUsedBlocks, &RVTeac::GetUsedBlocks); }
int NextWritableAddress(RVDrive& drive)
{
    return Number(drive, &RVScsi3::GetNextWritableAddress, &RVTeac::GetNextWritableAddress);
}
int IsBlankDisc(RVDrive& drive) { return Answer(drive, &RVScsi3::IsBlankDisc, &RVTeac::IsBlankDisc); }
// With nullptr as the vendor method the compiler cannot deduce R, hence the explicit bool. Teac
// drives are answered with 0 before that.
int IsErasableDisc(RVDrive& drive)
{
    return drive.Teac ? 0 : Answer<bool>(drive, &RVScsi3::IsErasableDisc, nullptr);
}
int IsClosedLastSession(RVDrive& drive)
{
    return Answer(drive, &RVScsi3::IsClosedLastSession, &RVTeac::IsClosedLastSession);
}
int AreTracksClosed(RVDrive& drive) { return Answer(drive, &RVScsi3::AreTracksClosed, &RVTeac::AreTracksClosed); }
int IsDiscClosed(RVDrive& drive) { return Answer(drive, &RVScsi3::IsDiscClosed, &RVTeac::IsDiscClosed); }
int IsDamagedDisc(RVDrive& drive) { return Answer(drive, &RVScsi3::IsDamagedDisc, &RVTeac::IsDamagedDisc); }
int ReloadDiscInfo(RVDrive& drive) { return Answer(drive, &RVScsi3::ReloadDiscInfo, &RVTeac::ReloadDiscInfo); }

// Teac is not asked here. Without a Scsi3 recorder the result is false and the buffer is left as
// it was.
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
