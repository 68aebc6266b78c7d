#pragma once
// Renames and deletions left for the next start of the system. NT keeps them in the
// multi-string value PendingFileRenameOperations of HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\Session Manager" (pairs: the existing file as
// "\??\path", then the new name, "!" before it to replace, or an empty text to
// delete); Windows 9x keeps them in the "[rename]" section of the Windows folder's
// wininit.ini ("new=existing", "nul" to delete). Linux starts no such list, so the
// suite's programs that stand first after a restart (setup and mirel) carry both
// lists out when they start.
#include <string_view>

namespace platform {

// The NT form: appends one pair to the registry list; an empty to deletes.
bool RecordMoveAtRestart(std::string_view from, std::string_view to, bool replace);
// Carries out both lists in their order and empties them; the number of entries
// that took effect.
int CarryOutDelayedFileOperations();

} // namespace platform
