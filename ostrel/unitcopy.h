#pragma once
// TUnitCopy: the controller of a disc copy. The source is a disc in any drive of
// the program, the destination the recorder. It reads the source's layout into its
// track table, checks that the copy fits the blank disc, keeps the copy settings
// (subkey "Copy") and the source's CD-TEXT, and hands the copy to the record dialog,
// which reads the tracks into temporary images or writes the copy.
#include "disc/cdtext.h"
#include "disc/disckind.h"

#include <cstdint>
#include <string>
#include <vector>

class RVDrive;

class TUnitCopy {
public:
    TUnitCopy();
    ~TUnitCopy();
    TUnitCopy(const TUnitCopy&) = delete;
    TUnitCopy& operator=(const TUnitCopy&) = delete;

    // Hooks of the main window.
    bool CanClose();
    void UpdateMenus(bool enabled);
    void PlaceControls() {}
    void NewDisc();
    void Tick();
    // The maintenance timer's look at the source drive, as at the recorder: a disc
    // taken out empties the source panel, one put in or changed is read.
    void FollowSource();
    bool SetSourceDrive(RVDrive* drive);
    // A row of the source drive box chosen: the drive attached and its disc read.
    void SourceDriveClick();
    bool SourceDiscRequested(bool fromUser);
    bool Refresh();
    bool ApplyConfig();
    void EditCdText();
    // The volume name of a virtual disc made from the copy.
    std::string SourceVolumeName() const;
    void DrivesRegistered();
    bool WriteDisc();
    bool TrackCopyToFile();
    void DefaultSettings();
    void DriveChanged();

    // Of the settings dialogs: the read-error mode; a non-zero one turns on-the-fly off.
    int ReadErrorMode() const { return ReadDiscErrorMode; }
    int SetReadErrorMode(int mode);

    // Blocks the copy takes on the disc: its tracks, each one's pause, the run-out of
    // a track written at once, and the lead-out and lead-in between sessions.
    int RequiredBlocks() const;
    // The copy fits the recorder's disc: what it needs, with the first session's
    // lead-in and the last session's lead-out, below the free blocks.
    bool CheckCapacity();
    bool ConfirmDiscardImages(int text);
    void DeleteImages();

    int SourceIndex = -1;
    std::vector<RVDrive*> SourceDrives;
    bool OnTheFlyPreference = false;
    int DataTrackCount = 0;
    int AudioTrackCount = 0;
    int ReadDiscErrorMode = 1;
    bool NeedsSessionAtOnce = false;
    bool ImagesPresent = false;
    bool PreTestDone = false;
    bool DefaultsApplied = false;
    int CopiesMade = 0;
    // Blocks the capacity check took off the copy's end; a copy without them is no success.
    int BlocksCut = 0;
    // RVElapsedTicks when the destination panel began to show a blank disc; 0: none.
    std::uint32_t StatusTick = 0;
    // The source drive's TestReady flags seen last, and when it went from ready to not.
    std::uint8_t SourceReadyFlags = 0;
    std::uint32_t SourceLeftTick = 0;
    RVDrive* SourceDrive = nullptr;
    // What the source drive answered about its disc at the last read (DiscIdentity);
    // empty: no disc was there.
    std::string SourceIdentity;
    CDTEXT CdText;
    CDTRACKS Tracks;

    // The main window's source panel and status bar.
    void ClearSourceInfo();
    void ShowSourceInfo();
    void UpdateStatusBar();

private:
    void ReadSettings();
    void WriteSettings();
    void FillSourceDrives();
    void ConnectServices();
};

extern TUnitCopy* UnitCopy;

class TFormMain;
// The main window's copy commands, in front of the other kinds' handlers.
void BindCopyHandlers(TFormMain& form);
