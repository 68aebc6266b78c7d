/*
 * Judges the paths a user names before a tool reads or writes them. A check of a place returns
 * true in silence, or prints its message and returns false, and the checks are chained so that the
 * first refusal ends the chain. MayWriteImage passes through MayReplaceFile to MayWriteFile, which
 * asks OutsideDiscs and then HasFolder; the contents of a file already there are looked at last.
 * The tests of contents open the file for reading and print nothing: a file that cannot be opened
 * or is too short does not match.
 */
#include "tools/support/output.h"

#include "platform/daemon.h"
#include "platform/filekind.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "rvl/rvtreecheck.h"
#include "tools/support/cli.h"
#include "virtual/discinuse.h"

#include <cstdio>
#include <vector>

namespace tool {

namespace hostfs = platform::hostfs;

void TellUnproven(const std::string& left)
{
    Warn(left, "may have been left by a killed run; it stays, as its file system keeps no mark that could "
               "prove where it came from (no extended attributes or no creation times); remove it if you do "
               "not need it");
}

bool StagedOutput::Begin()
{
    // The qualified name matters: a plain Begin() would call this method again without end. The
    // warnings are given whether or not the base class succeeded, and its result is passed on
    // unchanged.
    const bool begun = ::StagedOutput::Begin();
    for (const std::string& left : Unproven())
        TellUnproven(left);
    return begun;
}

bool HasFolder(const std::string& path)
{
    // An empty folder name passes without a look at the file system. Fail returns kFailure, which
    // is 1 and would read as true, so here and below the comma operator drops it and returns
    // false.
    const std::string folder = OutputFolderOf(path);
    hostfs::EntryInfo info;
    if (!folder.empty() && (!hostfs::GetInfo(folder, info) || !info.directory))
        return Fail(path, "the folder it would go in does not exist"), false;
    return true;
}

// The && stops at the first check that fails, so the user gets one message, not three.
bool MayMakeFolder(const std::string& path) { return OutsideDiscs(path) && HasFolder(path) && ServableName(path); }

bool ServableName(const std::string& path)
{
    std::string win;
    if (!platform::HostToWinPath(TrimmedOutputPath(path), win)) {
        // Kept at once, before another call can set a new last error.
        const platform::DWORD error = platform::GetLastError();
        if (error == platform::ERROR_NO_UNICODE_TRANSLATION)
            return Fail(path, "has a name that is not text of the system's code page (UTF-8 unless HALVERD_CODEPAGE "
                              "says otherwise), which the suite cannot serve; choose another name"),
                   false;
        if (error == platform::ERROR_INVALID_NAME)
            return Fail(path, "has a backslash in its name, which the suite's paths take as a folder's end; choose "
                              "another name"),
                   false;
        return FailWithLastError(path), false;
    }
    // Splits at the last backslash, so that C:\discs\new is asked about as the folder C:\discs and
    // the name new.
    const std::size_t slash = win.rfind('\\');
    switch (RVEntryNameProblem(win.substr(0, slash), win.c_str() + slash + 1)) {
    case 0: return true;
    case platform::ERROR_FILENAME_EXCED_RANGE:
        return Fail(path, "has a path longer than the 259 bytes the suite's paths may have; choose a shorter one"),
               false;
    default:
        return Fail(path, "has a character in its name that the suite's paths cannot hold (< > : \" | ? * or a "
                          "control character such as a line break); choose another name"),
               false;
    }
}

bool MayWriteFile(const std::string& path, const DiscsAsked& discs)
{
    // alreadyAsked skips the question about discs but not the one about the folder.
    if ((!discs.alreadyAsked && !OutsideDiscs(path, discs)) || !HasFolder(path))
        return false;
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(path, info))
        return true;
    if (info.directory)
        return Fail(path, "is a folder; give the name of the file to write"), false;
    if (!info.regular)
        return Fail(path, "is not a regular file (a device or a pipe); it is left alone"), false;
    return true;
}

bool IsFileOrFolder(const std::string& path, const hostfs::EntryInfo& info, const char* takes)
{
    if (info.regular || info.directory)
        return true;
    // Asked once files and folders are ruled out. A kind without a word of its own leaves just "is
    // ", which still reads well: "is not a file or a folder; ".
    const platform::OtherKind kind = platform::OtherKindOf(path);
    const char* what = kind == platform::OtherKind::Pipe     ? "is a named pipe, "
                       : kind == platform::OtherKind::Socket ? "is a socket, "
                       : kind == platform::OtherKind::Device ? "is a device, "
                                                             : "is ";
    return Fail(path, std::string(what) + "not a file or a folder; " + takes), false;
}

bool IsReadableFile(const std::string& path, const char* takes, const std::string& shown)
{
    // Messages use named, while the file system is asked about path, which may be spelled
    // differently from what the user typed.
    const std::string& named = shown.empty() ? path : shown;
    hostfs::EntryInfo entry;
    if (!hostfs::GetInfo(path, entry)) {
        const platform::DWORD error = platform::GetLastError();
        return Fail(named, error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND
                               ? "does not exist"
                               : "cannot be read: " + platform::ErrorText(error)),
               false;
    }
    // Has to come before IsFileOrFolder, which accepts folders and would let one through as input.
    if (entry.directory)
        return Fail(named, std::string("is a folder; ") + takes), false;
    if (!IsFileOrFolder(named, entry, takes))
        return false;
    if (!hostfs::CheckAccess(path, hostfs::kMayRead))
        return Fail(named, "cannot be read: " + platform::ErrorText(platform::GetLastError())), false;
    return true;
}

bool OutsideDiscs(const std::string& path, const DiscsAsked& discs)
{
    // The disc being read is asked about first, as its message can name it the way the user typed
    // it.
    if (discs.reading && DiscHoldsPath(*discs.reading, path))
        return Fail(path, "is a file of the disc " + discs.readingAs + " that is read; choose a place outside the disc"),
               false;
    // A file of a disc may well look like an image, yet replacing it destroys the disc;
    // anything made in a disc a drive serves is lost when the disc is replaced.
    const DiscClaim claim = ClaimOfPath(path, discs.keeper);
    if (!claim)
        return true;
    // An empty Drive means that the disc was found without a drive holding it, so the message
    // names its folder alone.
    const std::string where = claim.Drive.empty() ? "the virtual disc " + claim.Folder
                                                  : "the disc " + claim.Folder + " in drive " + claim.Drive;
    Fail(path, (claim.Is == DiscClaim::OwnFile ? "is a file of " : "lies in ") + where +
                   "; choose a place outside the disc");
    return false;
}

bool MayReplaceFile(const std::string& path, bool force, bool (*isOwn)(const std::string& path), const char* kind,
                    const DiscsAsked& discs)
{
    if (!MayWriteFile(path, discs))
        return false;
    hostfs::EntryInfo info;
    // A new or empty file has no data to lose. isOwn comes last since it has to read the file, and
    // force comes after MayWriteFile, so it cannot override what that refused.
    if (!hostfs::GetInfo(path, info) || info.size == 0 || force || isOwn(path))
        return true;
    return Fail(path, std::string("exists and is not ") + kind + " (--force replaces it)"), false;
}

bool MayWriteImage(const std::string& path, bool force, const DiscsAsked& discs)
{
    return MayReplaceFile(path, force, LooksLikeDiscImage, "a disc image", discs);
}

bool LooksLikeDiscImage(const std::string& path)
{
    hostfs::File file;
    if (!file.Open(path, hostfs::kRead))
        return false;
    // Gives fewer bytes than asked for near the end of the file and none after a failed read. A
    // short string equals none of the longer patterns below, so they need no length check.
    const auto bytesAt = [&file](std::uint64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        std::size_t got = 0;
        if (!file.ReadAt(offset, bytes.data(), size, got))
            got = 0;
        bytes.resize(got);
        return bytes;
    };
    // The lengths are given because the sync pattern starts with a zero byte. Without the 12 the
    // string would be empty, and every file that opens would pass as an image.
    static const std::string kSync("\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\0", 12);
    static const std::string kOnTheFly("KAVRIN On the fly file\n\x1a", 24);
    if (bytesAt(0, kSync.size()) == kSync || bytesAt(0, kOnTheFly.size()) == kOnTheFly)
        return true;
    // The descriptor set starts at block 16; UDF's recognition sequence may come after
    // a primary descriptor and a terminator.
    static const char* const kIds[] = {"CD001", "BEA01", "NSR02", "NSR03", "TEA01", "BOOT2", "CDW02"};
    for (const std::uint64_t blockSize : {2048u, 2352u})
        for (const std::uint64_t header : {0u, 16u, 24u}) {
            // Pairs 2048-byte blocks with no header and 2352-byte blocks with a header of 16 or 24
            // bytes. The identifier starts one byte into the block's data, so for block 16 the
            // offsets tried are 32769, 37649 and 37657.
            if ((blockSize == 2048) != (header == 0))
                continue;
            for (std::uint64_t block = 16; block < 19; ++block) {
                const std::string id = bytesAt(block * blockSize + header + 1, 5);
                for (const char* known : kIds)
                    if (id == known)
                        return true;
            }
        }
    return false;
}

bool LooksLikeWave(const std::string& path)
{
    hostfs::File file;
    char head[12] = {};
    // ReadExact fails on a file shorter than 12 bytes, so head is compared only when full. Bytes 4
    // to 7, the RIFF size, are not looked at.
    return file.Open(path, hostfs::kRead) && file.ReadExact(0, head, sizeof head) &&
           std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WAVE";
}

void RemovePartsFrom(const std::string& path, int first)
{
    // Stops at the first number missing or not a regular file: from 3 on, with .003, .004 and .006
    // present, the first two go and .006 stays.
    for (int n = first; n < 1000; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        hostfs::EntryInfo info;
        if (!hostfs::GetLinkInfo(TrimmedOutputPath(path) + suffix, info) || !info.regular)
            break;
        hostfs::RemoveFile(TrimmedOutputPath(path) + suffix);
    }
}

} // namespace tool
