#pragma once
// Whether another program records or copies on a drive: it holds the drive's lock
// (RVDrive::Lock), and the drive's disc stays in until that ends. False while this
// drive object holds the lock itself.
class RVDrive;

bool RVDriveLockedElsewhere(const RVDrive& drive);
