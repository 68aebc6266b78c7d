#pragma once
// A drive object as the disc model sees a drive: its TOC, sub-channel and blocks,
// so that a track table or an ISO directory reader can be filled from a real or
// virtual drive.
#include "disc/discdrive.h"

class RVDrive;

class RVDriveDisc : public DiscDrive {
public:
    explicit RVDriveDisc(RVDrive* drive) : drive_(drive) {}
    RVDrive* Drive() const { return drive_; }

    char Letter() const override;
    const char* DisplayName() const override;

    int TrackCount() override;
    int TrackStart(int track) override;
    int TrackLength(int track) override;
    int TrackSession(int track) override;
    int TrackBlockMode(int track) override;

    bool SetBlockMode(int mode, int blockSize) override;
    int BlockMode() const override;
    int BlockSize() const override;
    bool Read(int address, int count, void* buffer) override;

    bool ReadToc(int format, int track, void* buffer, int size) override;
    bool ReadSubChannel(int format, int track, void* buffer, int size) override;

    int GetTrackAt(int address) override;
    int GetTrackStartFromSubcode(int address) override;
    int GetTrackLengthFromSubcode(int address) override;

    bool IsReadableAfterTrack(int address) override;
    bool HasAudioAfterTrack(int address) override;
    bool IsMixedSessionToc() override;

private:
    RVDrive* drive_;
};
