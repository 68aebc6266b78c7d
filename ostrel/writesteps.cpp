/*
 * Pure functions of their arguments, with no state, that settle how each recorder family's write
 * steps differ.
 */
#include "ostrel/writesteps.h"

TrackPlacement PlaceDataTrack(int nextAddress, int imageStart, bool testPass, int writeType, int driveType)
{
    TrackPlacement at{nextAddress, testPass ? 150 : imageStart - nextAddress};
    // Address and gap shift by equal amounts, so their sum stays: 1000 and 150 become 1150 and 0,
    // or 1005 and 145 for 0x0501.
    if (writeType == 0) {
        const int gap = driveType == 0x0501 ? 5 : 150;
        at.address += gap;
        at.preGap -= gap;
    }
    return at;
}

int PassWriteType(int writeType, int driveType, bool testPass)
{
    return driveType == 0x0509 && testPass ? 0 : writeType;
}

bool ReservesDataTrack(bool largeDisc, int dataBlocks, int paddingBlocks)
{
    return largeDisc || dataBlocks + paddingBlocks > 449999;
}

bool TogglesTestWriteAfterTest(int driveType, bool testPass) { return testPass && driveType == 0x0601; }

bool AsksTrackAtOnceOnDvd(bool dvdDrive, bool virtualRecorder, int writeType, int projectMode)
{
    return dvdDrive && !virtualRecorder && writeType != 0 && projectMode == 2;
}
