#pragma once
// mirel's own helpers and its versions of shared services: its run state with the
// request it must not overwrite, the command-busy flag that keeps the timer, the tray
// and the menus out of each other's way, settings by numbered name, check-box
// settings, the CDFS parameters, folder trees and rounded division.
#include "common/runstatus.h"

#include <cstdint>
#include <string>

namespace vcl {
class TCheckBox;
class TEdit;
class TForm;
class TObject;
}

// mirel's own "RunStatus" (key text 22). A request (bit 0x1000) is never written
// over a request remembered as written or seen. mirel's own state never takes the
// place of a writer's request still waiting in the value: it is kept and written
// when the request has been served (RestoreOwnRunStatus).
bool SetOwnRunStatus(RUNSTATUS code, unsigned high = 0);
RUNSTATUS GetOwnRunStatus();
// The state mirel last set for itself (never a request).
RUNSTATUS OwnRunState();
// After serving a request: the state replaces the request.
bool RestoreOwnRunStatus(RUNSTATUS state);
void ForgetOwnRunStatus();

int PlainBox(const char* text);
// Line i (from 0) of text n; empty when the text has fewer lines.
const char* LangTextLine(int n, int i);
void CopyLangText(char* buffer, int n);

// The process-wide command-busy word: true when releasing, or when taking found it
// free.
bool SetBusyFlag(bool busy);
bool IsBusyFlagSet();
// Without a sender: true, nothing else. A sender that is not a timer beeps when the
// flag is taken; the form on top of the form stack is disabled while busy.
bool SetCommandBusy(bool busy, vcl::TObject* sender);

bool WriteSettingStringF(const char* format, int n, const std::string& value);
bool ReadSettingStringF(const char* format, int n, std::string& value);
// A DWORD named after the box's form and the box; the box's Checked afterwards.
// A folder dialog (caption empty: the default) starting at the edit's folder; a
// chosen existing folder replaces the edit's text.
void BrowseFolderInto(vcl::TForm* owner, vcl::TEdit* edit, const std::string& caption = {},
                      const std::string& title = {});

// The folder a settings value remembers for a dialog, when it still is one; else
// otherwise (the discs' folder), so that a first dialog does not open in the host's home.
std::string RememberedFolder(const char* setting, const std::string& otherwise);

bool LoadCheckBoxSetting(vcl::TCheckBox* box, bool defaultValue);
bool SaveCheckBoxSetting(vcl::TCheckBox* box);

bool ReadCdfsParameters(std::uint32_t values[3]);
bool WriteCdfsParameters(const std::uint32_t values[3]);
void SaveCdfsParameters();
void RestoreCdfsParameters();

// Bytes in megabytes rounded to the nearest; a size below half a megabyte shows 1.
long long Megabytes(std::int64_t bytes);

// False when the folder exists; else makes every leading part, then the folder.
bool CreateFolderTree(const std::string& path);
// The folder mirel's program lies in, and its file name (Windows form).
std::string ProgramFolder();
std::string ProgramFileName();
int DivideRounded(std::int64_t value, std::int64_t divisor);
int DivideRoundedReal(double value, double divisor);
