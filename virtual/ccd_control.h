#pragma once
// The control file of a CloneCD image (".ccd"): an INI text with Windows line ends,
// of which a conversion reads the catalogue number, each track's mode, indexes and
// ISRC, and the lead-out the table of contents names.
#include <cstdint>
#include <string>
#include <vector>

// Why an image cannot become a disc; the tool and the window word it each in their way.
enum class CloneCdFault {
    None,
    ControlUnreadable,    // the control file cannot be read, or is too large for one
    NoTracks,             // no "[TRACK n]" section
    TrackNumberTooHigh,   // a track above 99: the header has 99 entries
    UnknownMode,          // a MODE other than 0, 1 or 2
    IndexOutOfOrder,      // an INDEX 0 or 1 before the track in front of it, or negative
    ImageNotWholeSectors, // the image does not end on a 2352-byte sector: cut short
    ImageShorterThanDisc, // the image ends before the lead-out or the last track
    ImageUnreadable,      // the image cannot be opened, or a read came short
    WriteFailed,          // the header file or a wave file cannot be written
    NameInvalid,          // the disc name is empty or no single folder name
    NameTooLong,          // the disc name does not fit the header's 79 bytes
    Cancelled,
};
// A short English text of the fault, for the tools and logs.
const char* CloneCdFaultText(CloneCdFault fault);

struct CcdTrack {
    int Mode = -1;              // MODE: 0 audio, 1 mode 1, 2 mode 2; -1 when not given
    std::int64_t Index0 = -1;   // INDEX 0, the start of the pregap; -1 when not given
    std::int64_t Index1 = 0;    // INDEX 1, the track's start
    std::string Isrc;
};

struct CcdControl {
    std::string Catalog;
    std::vector<CcdTrack> Tracks;   // tracks 1 to the highest "[TRACK n]"; missing ones as defaults
    std::int64_t LeadOut = -1;      // the lead-out's start (point A2), -1 when not given
};

// Reads the control file at a host path. Lines may end in CR LF or LF; sections and
// keys are found ignoring case, the first of a name counting, as the profile calls
// read them. Fails with ControlUnreadable, NoTracks or TrackNumberTooHigh.
CloneCdFault ReadCcdControl(const std::string& path, CcdControl& control);
// The same for the text of a control file.
CloneCdFault ParseCcdControl(const std::string& text, CcdControl& control);
// The number of the first track whose mode is missing or other than 0, 1 and 2 (the
// one that fails a conversion with UnknownMode); 0 when every track has one.
int UnknownModeTrack(const CcdControl& control);
