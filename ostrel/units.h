#pragma once
// The project controllers as far as the main window, the project file and the write
// settings need them today: the kind's project file with its common head and the
// write settings, the settings dialog, and the window's calls that have nothing to
// do yet. Each project's controller has its own unit: the data project's is
// ostrel/unitdata.h, the audio project's ostrel/unitaudio.h, the mixed-mode and
// CD-Extra project's ostrel/unitmixed.h, the copy's ostrel/unitcopy.h.
#include <cstdint>
#include <functional>
#include <memory>

#include "ostrel/unitaudio.h"
#include "ostrel/unitcopy.h"
#include "ostrel/unitdata.h"
#include "ostrel/unitmixed.h"

class PFILE;
class RVDrive;

// A project file written whole (its head, then the kind's keys), or false with the
// earlier file kept when it cannot be.
bool WriteProject(const char* path, std::int32_t kind, const std::function<void(PFILE&)>& keys);
// The five lines every project file starts with.
void SaveProjectHead(PFILE& file, std::int32_t kind);
// The kind a project file holds (older data files name only their file system); 0
// when the file cannot be read or names no kind.
std::int32_t ReadProjectKind(const char* path);
// The write settings a project file keeps (the data half's keys too when data).
void SaveSettingKeys(PFILE& file, bool data);
void LoadSettingKeys(PFILE& file, bool data);
// The write settings every kind keeps in its subkey of the settings key, and the
// current project file beside them.
// A closed disc of the virtual recorder that was not written at once may be opened
// again by the disc manager: the question (language text `question`), and on Yes the
// request left in the manager's run state, a wait for it, and the disc examined again.
enum class ReopenAnswer { NotAsked, No, Requested };
ReopenAnswer OfferVirtualDiscReopen(RVDrive* drive, int question, const char* unit);

void ReadKindWriteSettings(const char* key, int onTheFlyDefault);
void WriteKindWriteSettings(const char* key);

