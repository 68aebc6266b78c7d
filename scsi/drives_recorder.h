#pragma once
// The disc answers that a recorder back-end may give before the TOC is asked.
// Each returns -1 (or false) when the back-end has no answer; the drive object
// then falls back on its TOC back-end.
class RVDrive;

namespace recorder {

int LastTrack(RVDrive& drive);
int TrackStart(RVDrive& drive, int track);
int TrackLength(RVDrive& drive, int track);
int TrackKind(RVDrive& drive, int track);          // 1 data, 0 audio, -1 unknown
int TrackBlockMode(RVDrive& drive, int track);     // 0 unknown
int FreeBlocks(RVDrive& drive);
int UsedBlocks(RVDrive& drive);
int NextWritableAddress(RVDrive& drive);
// Disc states: 1 yes, 0 no, -1 no answer.
int IsBlankDisc(RVDrive& drive);
int IsErasableDisc(RVDrive& drive);
int IsClosedLastSession(RVDrive& drive);
int AreTracksClosed(RVDrive& drive);
int IsDiscClosed(RVDrive& drive);
int IsDamagedDisc(RVDrive& drive);
int ReloadDiscInfo(RVDrive& drive);
bool ReadDiscInformation(RVDrive& drive, void* buffer);
bool ReadTrackInformation(RVDrive& drive, int track, void* buffer);

} // namespace recorder
