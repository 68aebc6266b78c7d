#pragma once
// Publishing one of mirel's virtual discs in the media information folder in use: the
// disc's folder reachable under a network path, an entry in the shared catalogue, and
// on NT the disc's own share opened to anonymous sessions; and the steps back.
//
// Where this build differs from publishing's first form, on purpose:
//   - only a share of the disc's own folder is opened to anonymous sessions, never a
//     share that holds more than the disc;
//   - unpublishing closes exactly what publishing opened (recorded on this computer),
//     compared ignoring case, and never a share the user made;
//   - a publication that fails half-way takes back what it did before, the share it
//     made and the disc's changed settings included;
//   - a withdrawal is refused before anything changes, and it closes what publishing
//     opened by the same rule; its undo opens again exactly what it closed;
//   - a password that protects an entry is checked by the entry's owner.
#include <string>

class RVMediaInfo;
class RVMediaItem;
class RVQuarn;
class RVQuarns;

// The new catalogue entry, or null with the catalogue's last error set.
RVMediaItem* PublishDisc(RVMediaInfo& catalogue, RVQuarn& disc);
bool UnpublishDisc(RVMediaInfo& catalogue, RVQuarn& disc);
// Shares the disc's data folder read-only under its share name or its name, else the
// first free of MIREL000 to MIREL255; the disc keeps the name used.
bool ShareDisc(RVQuarn& disc);

// Tells the user why the catalogue refused, by its last error.
void ReportMediaInfoError(const RVMediaInfo& catalogue);
// Takes an entry off the catalogue: mark 0 for good, a mark above 0 withdrawn at that
// undo level. discs is mirel's disc list (may be null), whose record of the disc goes
// back to unpublished.
bool WithdrawMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry, int mark);
// Undoes a withdrawal; the caller holds the folder lock, whose release writes it.
bool RestoreMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry);
// Shares the catalogue's folder with full access under its name, else the first free
// of MEDIAINFO00 to MEDIAINFO255.
bool ShareMediaInfoFolder(RVMediaInfo& catalogue);
// Removes the shares of the folder that ShareMediaInfoFolder made, and no other.
bool UnshareMediaInfoFolder(const std::string& folder);
// The computer that owns the disc at a path: this computer for a local folder the
// network does not reach, else the one that says so, else the one that published it
// in the catalogue, else this computer.
std::string DiscOwnerAt(RVMediaInfo* catalogue, const std::string& path);
