/*
 * Estimates the seconds a write will take. Block time and fixed overhead are counted at 1x, padded
 * by a fiftieth and a fifth, then divided by the speed factor.
 */
#include "scsi/drivex.h"

#include "scsi/drives.h"
#include "scsi/scsilog.h"

RVGetProgressTime::RVGetProgressTime(RVDrive* drive) : Drive(drive) {}

int RVGetProgressTime::GetTime()
{
    if (Drive && Drive->IsVirtualRecorder())
        return 0;
    int data = BlockCount / 75;
    int overhead = 0;
    if (!(WriteType == 0 && (TestWrite || SessionCount == 0))) {
        if (StartSession > 1) {
            data += SessionCount * 90;
            overhead = SessionCount * 65;
        } else {
            data += SessionCount * 90 + 60;
            overhead = SessionCount * 65 + 95;
        }
    }
    if (WriteType == 0) {
        overhead += TrackCount * 4;
        data += TrackCount * 2;
    }
    int factor = Speed >= 176 ? Speed / 176 : Speed;
    if (BlockCount > 450000 && factor < 7)
        factor = 7;
    if (factor < 1)
        factor = 1;
    // With 333000 blocks, one track, WriteType 0, SessionCount 0 and factor 8, data is (4442 + 88)
    // / 8 = 566 and the overhead of 4 divides down to 0.
    data = (data + data / 50) / factor;
    overhead = (overhead + overhead / 5) / factor;
    // Added after the division, so closing costs the same at every speed; the example above ends
    // at 576 on a disc that is not rewritable.
    if (!TestWrite && Closing)
        overhead += Rewritable ? 20 : 10;

    ScsiLog("*** RVGetProcessTime report ***\n");
    ScsiLog("    Drive:        %s\n", Drive ? Drive->DisplayName.c_str() : "");
    ScsiLog("    BlockCount:   %d > %d\n", BlockCount, BlockCount / 75 / factor);
    ScsiLog("    StartSession: %d\n", StartSession);
    ScsiLog("    SessionCount: %d\n", SessionCount);
    ScsiLog("    TrackCount:   %d\n", TrackCount);
    ScsiLog("    Speed:        %d\n", Speed);
    ScsiLog("    WriteType:    %d\n", WriteType);
    ScsiLog("    TestWrite:    %d\n", TestWrite);
    ScsiLog("    Rewritable:   %d\n", Rewritable);
    ScsiLog("    Total:        %d=%d+%d\n", data + overhead, data, overhead);
    return data + overhead;
}
