#pragma once
// The writer's process: the entry function with its instance mutexes and the hand-over
// of a file to a running copy, the start-up routine that picks the recorder and the
// project kind, and the run flag that tells how the previous run ended.
#include "common/cmdline.h"

#include <string>
#include <vector>

// The program's parameters in Windows form (a host path that exists becomes "Z:\...").
extern std::vector<std::string> CommandLineParams;

// The whole life of the process; the exit code.
int OstrelMain(int argc, char** argv);

// Makes an existing folder of the command line the current one.
bool EnterFolder(const std::string& folder);

// After the forms exist; false ends the program.
bool RunStartUp();

class RVDrive;
// The recorder of the start: the "Drive=" drive (null releases the current one), then
// the selection dialog until a drive is current; false when the user chose none.
bool ChooseRecorder(RVDrive* recorder);

// The system's notification of inserted discs, when it is on: after a run that ended
// while writing, or once in custom mode, the user may turn it off and restart the
// computer. False when the program is to end.
bool OfferAutoInsertOff(bool afterUnorderlyEnd);

// A message box before the main window can show boxes: caption $M, error icon.
void ShowStartError(const char* text);

// The setting RunFlag: bit 4 a recording runs, bit 8 the recorder is the virtual one.
enum : unsigned { RUNFLAG_RECORDING = 4, RUNFLAG_VIRTUAL = 8 };
void SetRunFlag(unsigned bits, bool set);
void ClearRunFlag(unsigned bits);
bool IsRunFlagSet(unsigned bits);
