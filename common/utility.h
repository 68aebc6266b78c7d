#pragma once
// Small free functions of the disc writing code: text, paths, files, free disk
// space and project kinds; the helpers of controls are in forms/utility_controls.h.
// Short results live in slots of the scratch ring (ScratchAlloc): use them at once or
// copy them.
//
// Text is in the system code page; no function splits a double-byte character.
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Text -------------------------------------------------------------------------

// printf into a 4096-byte slot (a longer result is cut there); null for a null format.
const char* FormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// n with "," every three digits (negative numbers without separators), 32-byte slot.
const char* FormatThousands(int n);
// A copy of the text in a slot of its length + 1.
const char* ScratchCopy(const std::string& text);

// In place: leading and trailing white space and full-width blanks (0x81 0x40).
char* TrimBlanks(char* text);
// In place: leading and trailing ASCII white space, and every run of blanks inside
// collapsed into one.
char* TrimSpaces(char* text);
// Cuts the text to at most n bytes; a double-byte character that would be split
// goes whole.
char* CutMbcs(char* text, int n);
// Copies the text into a buffer of size bytes, cut as CutMbcs cuts; the buffer.
char* CopyCutMbcs(char* buffer, std::size_t size, const char* text);
// Printable ASCII, tab, line feed or whole double-byte characters only, and not
// empty. count -1: up to the terminating NUL.
bool IsPlainText(const void* data, int count);
// The decimal number from the first digit on (a "-" or "+" right before it counts);
// the default when the text has no digit.
int ParseFirstNumber(const char* text, int defaultValue);
// Swaps the bytes of up to count 16-bit units, stopping at a unit of two zeros.
void SwapBytePairs(void* data, int count);

// A record's date and time through RVFormatDateTime; buffer of at least 80 bytes.
// The item records keep year, month, day, hour, minute and second as six signed
// 16-bit fields.
char* FormatDateFields(char* buffer, const std::int16_t* fields);
template <class Item>
char* FormatItemDate(char* buffer, const Item& item)
{
    return FormatDateFields(buffer, item.Date);
}
template <class Entry>
char* FormatEntryDate(char* buffer, const Entry& entry)
{
    return FormatDateFields(buffer, entry.Date);
}
// An ISO 9660 directory record: its recording date at bytes 18 to 23.
char* FormatDirRecordDate(char* buffer, const void* record);

// ---- Paths and files ----------------------------------------------------------------

enum : std::size_t { kPathBufferSize = 260 };

// An existing folder; a drive root "X:\" only when the drive is there.
bool IsExistingFolder(const char* path);
// Appends "\" and the name to a path buffer of 260 bytes and normalises it. A result
// longer than 259 bytes is refused: the path stays as it was and the result is null
// (a cut path would name another file).
char* AppendPath(char* path, const char* name);
// The folder, then AppendPath. Refused as AppendPath, with the destination emptied.
char* JoinPath(char* destination, const char* folder, const char* name);
// The part after the last "\", else after the last ":", else the whole path.
const char* FileNamePart(const char* path);
// The path, cut at its last "\" when it is not an existing folder. Into the buffer
// (size bytes, the text cut to fit) or, without one, into a 4096-byte slot.
char* DirectoryPart(const char* path, char* buffer = nullptr, std::size_t size = kPathBufferSize);
// The shortest leading part of the path that is an existing folder (a drive, a share),
// into out (260 bytes); false when none is or the path is empty.
bool GetPathRoot(const char* path, char* out);
bool PathExistsAny(const char* path);
bool IsReadOnlyFile(const char* path);
// "RIFF", "CDDA" at 8 and "fmt " at 12: a CD audio track file.
bool IsCdaFile(const char* path);
// An existing file with the extension ".RAW" in any case.
bool IsRawAudioFile(const char* path);
// The extension is one of the ";"-separated entries of language text 178.
bool IsListedExtension(const char* path);
// Bytes of all files below a folder (folders whose name begins with "." skipped), or
// of a file; 0 when the path does not exist.
std::uint64_t DirectorySize(const char* path);
// Deletes the file named in the buffer when it exists, then puts a new temporary
// file name into it (folder "TempDirectory", prefix "RVL", the unique number; 0 makes
// and keeps a fresh file). The buffer holds 260 bytes.
bool MakeTempFileName(char* buffer, unsigned unique);
// Takes away the temporary files of the folder "TempDirectory" that MakeTempFileName
// made for runs that have ended, however they ended; any other file stays.
void ClearAbandonedTempFiles();
// A file can be made in the folder (it is deleted again).
bool IsWritableFolder(const char* folder);
// The progress line of a run whose file cannot be opened, naming a host file as the
// user knows it; a 4096-byte slot.
const char* FileNotFoundLine(const std::string& winPath);

// ---- Disks --------------------------------------------------------------------------

// Total and free bytes of the volume holding the path (the current drive for a path
// without a root).
bool GetDiskSpaceEx(const char* path, std::uint64_t* total, std::uint64_t* free);
// The same for "X:\"; letter 0 is the current drive.
bool GetDriveSpaceEx(int letter, std::uint64_t* total, std::uint64_t* free);
// Free MiB of the path's volume; 0 on failure.
std::uint32_t GetFreeMBytes(const char* path);
// A letter, or a drive number from 0 for A; logs and makes the system look at the
// drive's disc again.
bool FlushDrive(int letter);

// ---- Project kinds ------------------------------------------------------------------

// "Audio", "Data", "Mix", "Extra", "Copy", else "Unknown".
const char* ProjectKindName(std::int32_t code);
// The code of a name as ProjectKindName writes it or of its alias ("CD-DA", "CD-ROM",
// "CD-MIX", "CD-EXTRA"), any case; 0 for another name.
std::int32_t ParseProjectKind(const char* name);
