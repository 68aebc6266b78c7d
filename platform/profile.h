#pragma once
// Profile (INI) files with the rules callers know from the Windows profile calls:
// section and key names without case (the first match wins), values trimmed and
// rid of one pair of surrounding quotes on reading, LF or CR LF (or a lone CR) line
// ends on reading and CR LF on writing. Every write goes straight to the file: the
// new file is written beside it and renamed over it, under a lock in the runtime
// folder, so that another process never reads half a file and two writers never
// lose each other's change. Names are Windows-form paths (platform/fs.h); the last
// error is set as the file calls set it.
#include "platform/winerror.h"

namespace platform {

// section null: the names of all sections; key null: the key names of the section;
// each name followed by a NUL and the list by one more (a list that does not fit is
// cut, ends in two NULs and gives size - 2). Otherwise the key's value, or the
// default (null: empty) when the file, the section or the key is missing; a text that
// does not fit is cut to size - 1 bytes. The result is the number of bytes stored
// before the final NUL.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD size, const char* fileName);

// key and value given: sets the key (creating the file, the section and the key as
// needed). value null: deletes the key. key null: deletes the whole section. All
// three null: flushes (nothing is cached, so this only succeeds). False when the file
// cannot be written (ERROR_ACCESS_DENIED for a read-only file).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

} // namespace platform
