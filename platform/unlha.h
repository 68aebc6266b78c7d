#pragma once
// The archiver library's command interface ("Unlha"), over the suite's own LHA
// archives (platform/lha_archive.h). Paths in a command are the suite's Windows form.
//   a /SWITCHES "ARCHIVE" "BASE\" "NAME" ["NAME" | "BASE\" ...]
//        makes ARCHIVE of the files NAME (which may end in a wildcard and hold
//        folders) taken relative to the BASE before them. Switches: r enters the
//        folders that match, x keeps the names' folders in the archive, z stores
//        every member without compressing (media files that would not shrink), a
//        takes hidden files too.
//   x /SWITCHES "ARCHIVE" "DEST\"
//        extracts every member below the folder DEST, keeping the folders (x); a
//        member that would land outside DEST, or is a link, ends the extraction.
// The result is 0 on success or one of the LHA_ERROR_ numbers; the output buffer
// receives one line per member and the reason of a failure.
#include "platform/lha_archive.h"
#include "platform/winerror.h"

#include <cstdint>
#include <functional>

namespace platform {

int Unlha(void* ownerWindow, const char* command, char* output, DWORD outputSize);
// The same, with a check asked often while an archive is made (between members and
// every MiB of one): when it answers true the command ends with LHA_ERROR_STOPPED and
// the unfinished archive is taken away.
int Unlha(void* ownerWindow, const char* command, char* output, DWORD outputSize, const std::function<bool()>& stop);
// The version the library reports, as a number of hundredths.
std::uint16_t UnlhaGetVersion();

} // namespace platform
