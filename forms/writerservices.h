#pragma once
// What the drive dialogs and the wait for a disc ask of the writer program above
// them (its main window's maintenance timer, its open project, its disc copy
// controller). The program fills these in at start; unset, each answers as a
// program without that part would.
#include <cstdint>
#include <functional>

class RVDrive;

struct WriterServices {
    // One stop request for the maintenance timer (false) or one less (true).
    std::function<bool(bool on)> EnableMainte;
    // The maintenance timer examines the current drive's disc again.
    std::function<void()> ResetDriveState;
    // The disc kind of the open project (0x10000000 while a disc copy is open).
    std::function<std::int32_t()> ProjectKind;
    // The disc copy controller while a copy project is open: its read-error mode
    // (1, 16 or 4), and the program's on-the-fly flag.
    std::function<bool()> CopyControllerExists;
    std::function<int()> GetReadErrorMode;
    std::function<int(int mode)> SetReadErrorMode;
    // The drive the copy reads from; null: none chosen.
    std::function<RVDrive*()> CopySourceDrive;
    std::function<bool()> OnTheFly;
    std::function<void(bool on)> SetOnTheFly;
};
WriterServices& Writer();
