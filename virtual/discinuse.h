#pragma once
// Which disc a virtual drive serves, asked of the drives themselves, and what keeps
// such a disc whole: one disc folder is in one drive at a time, and a drive another
// program writes on keeps its disc. RVQuarnd::Mount, Eject and Reload refuse so,
// with these codes in LastError.
#include <cstdint>
#include <string>

class RVQuarn;
class RVQuarnd;
class RVQuarnds;

enum : std::uint32_t {
    VDERR_DRIVE_WRITING = 0x20010019,    // another program records on the drive
    VDERR_IN_OTHER_DRIVE = 0x2001001f,   // another drive holds the disc
};

// Whether path (either form, made yet or not) is the disc folder, lies in it, or is
// one of the disc's track files kept elsewhere: a file through which writing would
// change the disc.
bool DiscHoldsPath(const RVQuarn& disc, const std::string& path);

// The drive of the list whose disc, as its record names it now (another program
// may have loaded it), holds path; null when none does.
RVQuarnd* FindDriveHolding(RVQuarnds& list, const std::string& path);
