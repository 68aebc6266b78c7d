#pragma once
// The disc icon loaders' view of a drive of the program's list: its letter, and the
// root's first icon file read through the drive with the disc's own file system.
#include "forms/keeper_icons.h"

class RVDrive;

// The view of the drive, kept for the drive list's life; null for no drive.
RVKeeperDrive* KeeperDriveOf(RVDrive* drive);
// Drops every kept view (the drive list goes away).
void ForgetKeeperDrives();
