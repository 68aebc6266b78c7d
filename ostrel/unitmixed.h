#pragma once
// TUnitExtraMix: the controller of a mixed-mode project (a data track, then audio
// tracks, in one session) and of a CD-Extra project (an audio session, then a data
// session). Its data and audio halves keep their own panels and lists; it judges the
// disc in the recorder for the whole project, enables writing, counts the blocks the
// project needs, writes it, and keeps both halves in one project file.
#include <cstdint>
#include <memory>

class TUnitAudio;
class TUnitData;

class TUnitExtraMix {
public:
    explicit TUnitExtraMix(std::int32_t kind);
    ~TUnitExtraMix();
    TUnitExtraMix(const TUnitExtraMix&) = delete;
    TUnitExtraMix& operator=(const TUnitExtraMix&) = delete;

    void NewDisc();
    void UpdateMenus(bool enable);
    bool ApplyConfig();
    void RefreshAfterOpen();
    void PlaceControls() {}
    // The write settings dialog's test write: refused with a message when the
    // project cannot be written, else the write dialog runs its test.
    bool PreTest();
    bool WriteDisc();
    int RequiredBlocks() const;
    bool LoadProject(const char* path);
    bool SaveProject(const char* path);

    TUnitData* Data() { return data_.get(); }
    TUnitAudio* Audio() { return audio_.get(); }

    // The disc in the recorder already holds the audio tracks: in an open first
    // session, or in a closed one (then the project has no audio tracks). Only the
    // data session is written.
    bool AudioSessionOpen = false;
    bool AudioSessionClosed = false;
    std::int32_t Kind;

private:
    bool Write(bool preTest);
    bool Writable() const;

    std::unique_ptr<TUnitAudio> audio_;
    std::unique_ptr<TUnitData> data_;
};

extern TUnitExtraMix* UnitExtraMix;
