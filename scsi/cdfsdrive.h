#pragma once
// A drive as the system's CD file system reads it: READ TOC and READ(10) sent to
// the device through the SCSI layer, from any thread, with no state between
// requests but the TOC last read.
#include "disc/discdrive.h"
#include "platform/cdfs.h"
#include "platform/scsi.h"

#include <cstdint>
#include <string>
#include <vector>

class CdfsDrive : public DiscDrive, public platform::cdfs::BlockReader {
public:
    explicit CdfsDrive(const platform::scsi::Device& device) : device_(device) {}

    enum class Medium { Ready, Changed, Absent, Failed };
    // Reads the TOC (kept for the track calls below): Ready with it read, Changed
    // when the drive reports a new medium (ask again), Absent without a readable
    // medium now, Failed when the drive cannot be reached.
    Medium ReadMedium();
    // The TOC bytes of the last ReadMedium that found a medium.
    const std::vector<std::uint8_t>& Toc() const { return toc_; }

    bool ReadBlocks(std::uint32_t block, std::uint32_t count, std::uint8_t* out) override;

    char Letter() const override { return device_.letter; }
    const char* DisplayName() const override { return ""; }
    int TrackCount() override;
    int TrackStart(int track) override;
    int TrackLength(int track) override;
    int TrackSession(int track) override;
    int TrackBlockMode(int track) override;
    bool SetBlockMode(int mode, int blockSize) override;
    int BlockMode() const override;
    int BlockSize() const override { return 2048; }
    bool Read(int address, int count, void* buffer) override;
    bool ReadToc(int format, int track, void* buffer, int size) override;
    bool ReadSubChannel(int, int, void*, int) override { return false; }
    int GetTrackAt(int) override { return -1; }
    int GetTrackStartFromSubcode(int) override { return -1; }
    int GetTrackLengthFromSubcode(int) override { return -1; }
    bool IsReadableAfterTrack(int) override { return false; }
    bool HasAudioAfterTrack(int) override { return false; }
    bool IsMixedSessionToc() override { return false; }

private:
    // One request; senseKey is 0 without sense data, 0xFF when the call failed.
    bool Command(const std::vector<std::uint8_t>& cdb, std::uint8_t* data, std::uint32_t length, int& senseKey,
                 int& asc);
    struct Track {
        int number = 0;
        int start = 0;
        bool data = false;
    };
    platform::scsi::Device device_;
    std::vector<std::uint8_t> toc_;
    std::vector<Track> tracks_;    // the lead-out last
    int lastSessionFirstTrack_ = 1;
};
