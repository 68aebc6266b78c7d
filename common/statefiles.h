#pragma once
// Where a program keeps its settings and status files: in the user's or the machine's
// state folders, never beside the program, which every user of a host may share.
#include <string>

// The user's state folder in Windows form (made when missing), where the suite keeps
// what it makes for the user; empty when it has no Windows form.
std::string UserStateFolder();
// The program's own settings file, NAME.ini, in the user's state folder.
std::string ProgramSettingsPath();
// The folder of the machine's status file: the install folder when it is one of the
// machine's own, else (a host folder such as a build's program folder) the machine's
// "C:\Halverd", made when missing.
std::string MachineStateFolder(const std::string& installFolder);
