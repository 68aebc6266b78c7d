#pragma once
// What the disc model asks of a drive: its TOC, its sub-channel and its blocks.
// The drive object answers through this interface; so can an image file.
#include <cstdint>

class DiscDrive {
public:
    virtual ~DiscDrive() = default;

    virtual char Letter() const = 0;
    virtual const char* DisplayName() const = 0;

    // Tracks are numbered from 1; -1 for a track the disc does not have.
    virtual int TrackCount() = 0;
    virtual int TrackStart(int track) = 0;
    virtual int TrackLength(int track) = 0;
    virtual int TrackSession(int track) = 0;
    virtual int TrackBlockMode(int track) = 0;

    // The block mode and size that Read uses.
    virtual bool SetBlockMode(int mode, int blockSize) = 0;
    virtual int BlockMode() const = 0;
    virtual int BlockSize() const = 0;
    // count blocks of BlockSize() bytes each.
    virtual bool Read(int address, int count, void* buffer) = 0;

    // READ TOC/PMA/ATIP and READ SUB-CHANNEL replies, header included.
    virtual bool ReadToc(int format, int track, void* buffer, int size) = 0;
    virtual bool ReadSubChannel(int format, int track, void* buffer, int size) = 0;

    // Q sub-channel answers while playing at an address; -1 when none.
    virtual int GetTrackAt(int address) = 0;
    virtual int GetTrackStartFromSubcode(int address) = 0;
    virtual int GetTrackLengthFromSubcode(int address) = 0;

    virtual bool IsReadableAfterTrack(int address) = 0;
    virtual bool HasAudioAfterTrack(int address) = 0;
    virtual bool IsMixedSessionToc() = 0;
};
