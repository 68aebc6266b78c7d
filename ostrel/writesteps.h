#pragma once
// The recorder-dependent choices of the write dialog's steps, kept apart from the
// dialog so that every recorder family's answer can be checked without that recorder.

// Where the data track's write thread starts and the gap it writes before the data.
struct TrackPlacement {
    int address;   // the thread's first block
    int preGap;    // blocks written before the image's first block
};

// nextAddress is where the recorder writes next (the pre-gap's first block), imageStart
// the block the image was laid out from. Track at once, the recorder writes the gap
// itself, all of it or, on the 0x0501 family, all but its last 5 blocks.
TrackPlacement PlaceDataTrack(int nextAddress, int imageStart, bool testPass, int writeType, int driveType);

// The write type a pass writes with: the 0x0509 family tests track at once only.
int PassWriteType(int writeType, int driveType, bool testPass);

// A track too large for a cue sheet's layout is reserved on the disc instead.
bool ReservesDataTrack(bool largeDisc, int dataBlocks, int paddingBlocks);

// The 0x0601 family leaves test writing on at the end of a test track only once it is
// switched off and on again.
bool TogglesTestWriteAfterTest(int driveType, bool testPass);

// A DVD recorder other than the virtual one is asked to write a small data disc
// track at once.
bool AsksTrackAtOnceOnDvd(bool dvdDrive, bool virtualRecorder, int writeType, int projectMode);
