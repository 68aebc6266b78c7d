#pragma once
// Which disc a virtual drive serves, asked of the drives themselves, and what keeps
// such a disc whole: one disc folder is in one drive at a time, and a drive another
// program writes on keeps its disc. RVQuarnd::Mount, Eject and Reload refuse so,
// with these codes in LastError. And the one rule every program and tool asks before it
// writes, replaces or makes a file: no file a disc is made of, nothing in a disc a
// drive serves.
#include <cstdint>
#include <string>

class RVDriveKeeper;
class RVQuarn;
class RVQuarnd;
class RVQuarnds;

enum : std::uint32_t {
    VDERR_DRIVE_WRITING = 0x20010019,    // another program records on the drive
    VDERR_IN_OTHER_DRIVE = 0x2001001f,   // another drive holds the disc
};

// Whether path (either form, made yet or not) is the disc folder, lies in it, or is
// one of the disc's track files kept elsewhere, under any of its names: a file
// through which writing would change the disc.
bool DiscHoldsPath(const RVQuarn& disc, const std::string& path);

// The drive of the list whose disc, as its record names it now (another program
// may have loaded it), holds path; null when none does.
RVQuarnd* FindDriveHolding(RVQuarnds& list, const std::string& path);
// How the tools name a drive: "D:", or "number 3" while it has no letter.
std::string DriveNameOf(const RVQuarnd& drive);

// Which disc a file or folder that a program would write, replace or make belongs to.
struct DiscClaim {
    enum Kind { None, OwnFile, InLoadedFolder };
    Kind Is = None;
    // The disc's folder: as the path was given when it lies in the folder the path
    // names, else as the drive or the rack keeps it, in host form.
    std::string Folder;
    // The drive that holds the disc ("D:", or "number 3" while it has no letter);
    // empty when none does.
    std::string Drive;
    explicit operator bool() const { return Is != None; }
};

// The one question every road that writes a file chosen by the user asks, --force or
// not: whether path (either form, made yet or not) is a file a disc is made of (its
// folder, the disc's own files there, the track files its header names wherever they
// lie) or lies anywhere in the folder of a disc a drive holds. A file is known by its
// identity (device and inode), so another name of it (a hard link, a bind mount of it
// or of a folder above it) is the same file. Asked of every disc in
// a virtual drive (as the drives' records name them now), every disc on this
// computer's racks and the disc whose folder path lies in. keeper: the program's
// drive list, or null to make one for the question.
DiscClaim ClaimOfPath(const std::string& path, const RVDriveKeeper* keeper = nullptr);

// The drive that holds the disc folder (or a file of a disc) path ("D:" or "number 3");
// empty when none does. writing: only a drive another program writes on; what is
// being written is not whole yet, so it is neither exported nor copied, as it is not
// ejected.
std::string DriveHoldingDisc(const std::string& path, const RVDriveKeeper* keeper = nullptr, bool writing = false);

// The first entry of the disc's folder that is not one of the disc's own files; empty
// when there is none. Replacing the folder whole would take it away.
std::string ForeignEntryOf(const RVQuarn& disc);
