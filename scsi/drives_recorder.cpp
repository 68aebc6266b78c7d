#include "scsi/drives_recorder.h"

// The MMC recorder back-end does not answer disc questions yet: every answer is
// "none", and the drive object reads the TOC instead.
namespace recorder {

int LastTrack(RVDrive&) { return -1; }
int TrackStart(RVDrive&, int) { return -1; }
int TrackLength(RVDrive&, int) { return -1; }
int TrackKind(RVDrive&, int) { return -1; }
int TrackBlockMode(RVDrive&, int) { return 0; }
int FreeBlocks(RVDrive&) { return -1; }
int UsedBlocks(RVDrive&) { return -1; }
int NextWritableAddress(RVDrive&) { return -1; }
int IsBlankDisc(RVDrive&) { return -1; }
int IsErasableDisc(RVDrive&) { return -1; }
int IsClosedLastSession(RVDrive&) { return -1; }
int AreTracksClosed(RVDrive&) { return -1; }
int IsDiscClosed(RVDrive&) { return -1; }
int IsDamagedDisc(RVDrive&) { return -1; }
int ReloadDiscInfo(RVDrive&) { return -1; }
bool ReadDiscInformation(RVDrive&, void*) { return false; }
bool ReadTrackInformation(RVDrive&, int, void*) { return false; }

} // namespace recorder
