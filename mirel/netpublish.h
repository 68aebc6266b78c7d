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
//     made and the disc's changed settings included.
class RVMediaInfo;
class RVMediaItem;
class RVQuarn;

// The new catalogue entry, or null with the catalogue's last error set.
RVMediaItem* PublishDisc(RVMediaInfo& catalogue, RVQuarn& disc);
bool UnpublishDisc(RVMediaInfo& catalogue, RVQuarn& disc);
// Shares the disc's data folder read-only under its share name or its name, else the
// first free of MIREL000 to MIREL255; the disc keeps the name used.
bool ShareDisc(RVQuarn& disc);
