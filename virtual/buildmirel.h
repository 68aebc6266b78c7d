#pragma once
// TThreadBuildMirel: makes a new virtual disc from a list of files without copying
// their data. An audio disc names one WAV file per track, an image disc names its one
// image file, and a file disc carries a small ISO 9660 / Joliet file system in its
// header file whose records point at further tracks, each of them one source file.
// Every such track is a VDAltRecord that names its file.
#include "disc/ditem.h"
#include "disc/formatter/Cdfsfmt_thread.h"
#include "platform/sync.h"
#include "virtual/format/mirel_header.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum BuildMirelStatus : std::uint8_t {
    BUILD_CREATED = 0,
    BUILD_RUNNING = 1,
    BUILD_DONE = 2,
    BUILD_FAILED = 3,
    BUILD_TOO_MANY_ITEMS = 4,   // 99 items or more
    BUILD_NOT_A_WAVE = 5,       // an audio item that is not 16-bit stereo PCM of a known rate
    BUILD_WAVE_CUT_SHORT = 6,   // an audio item holds less sound than its header gives (FailedItem)
};

enum : int {
    BUILD_MAX_ITEMS = 98,
    BUILD_MIN_TRACK_BLOCKS = 300,
    BUILD_TRACK_GAP = 150,
    BUILD_FIRST_FILE_TRACK = 450,   // the file system's 300 blocks and a gap
};

class TThreadBuildMirel : public CdfsThread {
public:
    TThreadBuildMirel();
    ~TThreadBuildMirel() override;

    // Parameters, set before Resume.
    std::string Folder;        // the new disc's folder (host form); it exists and holds no header file
    std::string DiscName;      // the header's disc name
    std::string VolumeName;    // the file disc's volume identifier
    // The disc's icon as the bytes of an icon file; the caller turns its picture into
    // them before the start, so that the thread needs nothing of the main thread.
    // Empty: the disc gets no icon file.
    std::vector<std::uint8_t> Icon;
    std::uint8_t Mode = 2;     // 2 a data disc (image or files), any other an audio disc
    DITEMS Items;              // the source files, one item each (DITEMS::AddPath)

    // Results.
    std::uint16_t BlockSize = 2048;
    std::atomic<std::uint8_t> Status{BUILD_CREATED};
    platform::ManualResetEvent DoneEvent;

    // The source path of the item the build stopped at (BUILD_WAVE_CUT_SHORT).
    std::string FailedItem;
    // A text for the caller to show; no step of the build writes one.
    std::string TakeMessage();

    // 16-bit stereo PCM at 44100, 22050, 14700, 11025 or 7350 Hz.
    static bool IsSupportedWave(const std::string& path);
    // The bytes of 44100 Hz samples the wave file gives; 0 when it cannot be read.
    static std::uint64_t WaveDataBytes(const std::string& path);
    // The size of an image file as a source image; 0xFFFFFFFF from 4 GiB on.
    static std::uint32_t ImageSize(const std::string& path);
    // Track length in blocks of bytes of data: at least BUILD_MIN_TRACK_BLOCKS.
    static std::int32_t TrackBlocks(std::uint64_t bytes, int blockSize);
    // Whether data items make an image disc (one image file) rather than a file disc.
    static bool IsImageDisc(const DITEMS& items);
    // The bytes of the tracks a build of these items in this mode lays out, the file
    // disc's file system at its least: what the disc's size will be once made.
    static std::uint64_t PlannedBytes(const DITEMS& items, std::uint8_t mode);

protected:
    void Execute() override;

private:
    bool BuildAudioDisc();
    bool BuildImageDisc();
    bool BuildFileDisc();
    bool BuildReferenceImage(const std::string& tempFolder, const std::vector<std::string>& recordFiles,
                             const std::string& imagePath);
    bool LinkTracks(MirelHeader& header, std::vector<std::uint8_t>& image);
    MirelHeader NewHeader(int trackCount) const;
    // Writes the header file whole: header, then the rest; gives it and the icon file
    // their hidden mark; a failure leaves no header file.
    bool WriteHeaderFile(const MirelHeader& header, const std::vector<std::uint8_t>& rest);
    void SaveDiscIcon();
    // The item's source as a VDAltRecord names it (the suite's Windows form).
    std::vector<std::uint8_t> AltRecordOf(const DITEM& item) const;

    std::mutex lock_;
    std::string message_;
};
