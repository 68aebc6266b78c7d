#pragma once
// What the stand-in layer keeps for the suite's running programs (named objects,
// window and atom tables, drive placement, the drive table) outlives them on disk.
// Once they have ended, as at the uninstall, this clears it: what a live process
// still holds stays, and so does a drive table with drives the user set.

namespace platform {

void ClearLeftoverState();

} // namespace platform
