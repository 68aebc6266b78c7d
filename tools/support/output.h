#pragma once
// The checks every tool makes of the outputs the user names, and their outputs made
// whole beside their places (virtual/stagedoutput.h) before they take them.
#include "platform/hostfs.h"
#include "virtual/stagedoutput.h"

#include <string>

class RVDriveKeeper;
class RVQuarn;

namespace tool {

// What an output's place is checked against besides the discs the disc rule finds.
struct DiscsAsked {
    const RVQuarn* reading = nullptr;   // the disc being read, shown as readingAs
    std::string readingAs;
    const RVDriveKeeper* keeper = nullptr;   // the program's drive list, or null to make one
    bool alreadyAsked = false;   // OutsideDiscs said yes before the program opened its drives
};

// The tools' outputs are made the one way every program makes them. What Begin keeps
// beside the output though a killed run may have left it (the file system keeps no
// mark to prove it so) is named on standard error, with why it stays.
class StagedOutput : public ::StagedOutput {
public:
    using ::StagedOutput::StagedOutput;
    bool Begin();
};

// Names on standard error what stays beside an output only because no mark can prove
// a killed run left it, and why; every tool has it told so (SetProgram).
void TellUnproven(const std::string& left);

// Whether the folder path would go in exists; false after a message when it does not.
bool HasFolder(const std::string& path);
// Whether a new folder (a disc made, copied or imported) may go at path: outside the
// discs (OutsideDiscs), in a folder that exists, under a name the suite can serve
// (ServableName).
bool MayMakeFolder(const std::string& path);
// Whether the suite, whose paths are Windows-form text in the system code page, can
// name what goes at path: false after a message saying why not (a character such a
// path cannot hold, a name the code page cannot hold, a path that is too long).
bool ServableName(const std::string& path);

// Whether path may take a new file: false (after a message) when it is a file a disc
// is made of or lies in a disc a drive holds or in the disc being read, when its
// folder is missing, when it is a folder, or when it is anything but a regular file
// (a device, a pipe). --force changes none of these.
bool MayWriteFile(const std::string& path, const DiscsAsked& discs = {});
// The disc part of MayWriteFile, for outputs that are folders (a new disc, an
// imported one) and for places checked before the program opens its drives.
bool OutsideDiscs(const std::string& path, const DiscsAsked& discs = {});

// The same, and false (after a message) when path is a file that holds data but is
// not one of the tool's own outputs (isOwn says, from its contents; kind names them)
// and force is not given, since replacing it would lose data the user may still need.
bool MayReplaceFile(const std::string& path, bool force, bool (*isOwn)(const std::string& path), const char* kind,
                    const DiscsAsked& discs = {});
// MayReplaceFile for a disc image.
bool MayWriteImage(const std::string& path, bool force, const DiscsAsked& discs = {});

// Whether the source path (links followed, info its entry) is a file or a folder, or
// false after a message naming what it is instead and then what the tool takes (a
// clause): a pipe, a socket or a device holds no data that stays put, and waiting on
// one would hold the tool.
bool IsFileOrFolder(const std::string& path, const platform::hostfs::EntryInfo& info, const char* takes);

// Whether the input file path (links followed) can be read, or false after a message
// saying it does not exist, is a folder or another kind of entry (then what the tool
// takes, a clause), or why it cannot be read. The message names shown, where given
// (the path as typed), else path.
bool IsReadableFile(const std::string& path, const char* takes, const std::string& shown = {});

// Whether a host file holds a disc image, by its contents: an ISO 9660 or UDF volume
// descriptor at block 16 (of 2048-byte or raw 2352-byte blocks), a raw block's sync
// pattern at its start, or the header of an on-the-fly list.
bool LooksLikeDiscImage(const std::string& path);
// Whether a host file is a WAV file (a RIFF file of the WAVE kind).
bool LooksLikeWave(const std::string& path);

// Takes away the parts NAME.NNN beside path from number first on, which an earlier,
// larger run left and which would otherwise read as part of the new output.
void RemovePartsFrom(const std::string& path, int first);

} // namespace tool
