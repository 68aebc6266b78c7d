#pragma once
// TUnitAudio: the controller of an audio project (and the audio half of a mixed-mode
// or CD-Extra project). It owns the tracks of the disc in the source drive and the
// project's tracks, judges the disc in the recorder, checks that every source is
// still there and hands the project to the write dialog.
#include "disc/aitem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcl {
class TObject;
}
class PFILE;
class RVDrive;
class RVDriveDisc;

class TUnitAudio {
public:
    enum : int { kMaxItems = 99 };

    explicit TUnitAudio(std::int32_t kind);
    ~TUnitAudio();
    TUnitAudio(const TUnitAudio&) = delete;
    TUnitAudio& operator=(const TUnitAudio&) = delete;

    // Project file (its keys).
    bool LoadProject(const char* path);
    bool SaveProject(const char* path);
    bool SaveKeys(PFILE& file);
    void LoadKeys(PFILE& file);

    // The window's calls.
    bool ApplyConfig();
    void NewDisc();
    bool Refresh();
    void CheckAfterOpen();
    void UpdateMenus(bool enable);
    void PlaceControls() {}
    int RequiredBlocks() const;
    bool CheckItems(bool ask);
    void DeleteTempFiles();
    void UpdateTrackList();
    bool WriteDisc();

    // Sources.
    void RefreshSourceDrives();
    void SourceDriveChange();
    bool ReadSourceTracks(bool wait);
    // The maintenance timer's look at the source drive: a disc put in is listed.
    void Tick();
    // The drive model's view of a drive of the list (owned here); null for none.
    DiscDrive* DiscOf(RVDrive* drive);

    // Adding, editing.
    bool AddItem(int position, const AITEM& item);
    bool AddFile(int position, const char* path);
    bool AddFileAtEnd(const char* path);
    bool AppendFiles();
    bool AppendFromSource();
    // The selected source tracks added at the position, in order.
    bool DropSourceTracks(int position);
    bool DropFiles(const std::vector<std::string>& paths, int position);
    // Rows dragged within the track list or from the source list.
    void TracksMouseDown();
    bool TracksDragOver(const vcl::TObject* source) const;
    void TracksDragDrop(const vcl::TObject* source);
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    void DeleteAll();
    void SortByName();
    // A key of the track list; true when handled.
    bool TracksKeyDown(std::uint16_t key, unsigned shift);
    void UpdateSourcePopup();
    void UpdateTrackPopup();
    // The CD-TEXT of the whole project (the list dialog) or of the focused track
    // (the input dialog); true when changed.
    bool EditCdText(bool wholeProject);
    // The clipboard's text in a plain box.
    void Paste(const char* text);
    // The selected wave items in the WAV player, the maintenance timer held meanwhile.
    void PlayWave();
    // The start-up import: every track of the drive's disc added to the project; true
    // when the project has items.
    bool ImportDisc(RVDrive* drive);

    std::int32_t Kind;
    std::int64_t PlayBlocks = 0;
    std::vector<RVDrive*> SourceDrives;
    AITEMS SourceTracks;
    RVDrive* SourceDrive = nullptr;
    std::uint8_t SourceReady = 0;
    // The chosen source drive and whether it held a ready disc at the last look.
    RVDrive* SourceLooked = nullptr;
    bool SourceWasReady = false;
    AITEMS Items;

private:
    void ReadKindSettings();
    void WriteKindSettings();
    void ShowSourceTracks();
    void FillCdPlayerTitles(AITEM& item);

    std::vector<std::unique_ptr<RVDriveDisc>> discs_;
};

extern TUnitAudio* UnitAudio;

// The drive list's drive behind a drive model item; null for none.
RVDrive* DriveOfItem(const AITEM& item);
