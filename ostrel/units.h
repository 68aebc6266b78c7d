#pragma once
// The project controllers as far as the main window, the project file and the write
// settings need them today: the kind's project file with its common head and the
// write settings, the settings dialog, and the window's calls that have nothing to
// do yet. Each grows its own unit as its project's editing is built; the data
// project's is ostrel/unitdata.h, the audio project's ostrel/unitaudio.h, the copy's
// ostrel/unitcopy.h.
#include <cstdint>
#include <functional>
#include <memory>

#include "ostrel/unitaudio.h"
#include "ostrel/unitcopy.h"
#include "ostrel/unitdata.h"

class PFILE;

// A project file written whole (its head, then the kind's keys), or false with the
// earlier file kept when it cannot be.
bool WriteProject(const char* path, std::int32_t kind, const std::function<void(PFILE&)>& keys);
// The five lines every project file starts with.
void SaveProjectHead(PFILE& file, std::int32_t kind);
// The write settings a project file keeps (the data half's keys too when data).
void SaveSettingKeys(PFILE& file, bool data);
void LoadSettingKeys(PFILE& file, bool data);
// The write settings every kind keeps in its subkey of the settings key, and the
// current project file beside them.
void ReadKindWriteSettings(const char* key, int onTheFlyDefault);
void WriteKindWriteSettings(const char* key);

class TUnitExtraMix {
public:
    explicit TUnitExtraMix(std::int32_t kind);
    ~TUnitExtraMix();
    bool LoadProject(const char* path);
    bool SaveProject(const char* path);
    bool ApplyConfig();
    void NewDisc() {}
    void RefreshAfterOpen() {}
    void UpdateMenus(bool) {}
    void PlaceControls() {}
    int RequiredBlocks() const { return 0; }
    TUnitData* Data() { return data_.get(); }
    TUnitAudio* Audio() { return audio_.get(); }

private:
    std::int32_t kind_;
    std::unique_ptr<TUnitData> data_;
    std::unique_ptr<TUnitAudio> audio_;
};
