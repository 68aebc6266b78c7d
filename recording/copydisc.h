#pragma once
// Copying a CD in a drive into a new virtual disc folder: the source's track table
// from the read-information thread and its CD-TEXT, then the header file with its
// optional blocks, each track read by the read thread into the header file, a
// "TRACKnn.WAV" or "DISCDATA.nnn" parts, and the error map, read-error file,
// sub-channel address file and icon. An audio CD can become a disc of WMA files
// instead. A copy that fails or is cancelled takes away everything it wrote.
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "virtual/format/mirel_header.h"
#include "virtual/format/vd_err_map.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RVDrive;
class RVDriveDisc;

// The message text of a sense code (key, ASC, ASCQ).
std::string SenseErrorText(std::uint32_t senseCode);
class TThreadReadCd;

class RVDiscCopy {
public:
    explicit RVDiscCopy(RVDrive* drive);
    ~RVDiscCopy();
    // Another source drive; the table read from the last one goes.
    void SetDrive(RVDrive* drive);
    RVDrive* Drive() const { return drive_; }

    // The source disc's tracks (with the gaps and unreadable tails a copy needs),
    // sessions, kind and CD-TEXT. Progress is asked with the tracks read and the
    // track count; false cancels. False for a drive without a readable disc, with
    // ErrorText set when the reason is worth a message.
    bool ReadContents();
    // Copies into the folder (Windows form), which must not hold a disc yet; with
    // WmaMode the audio disc becomes WMA files.
    bool Copy(const std::string& folder);

    // Options, set before Copy.
    int RawBlockSize = 0;                // 0, or 2352 to read data tracks raw
    std::uint8_t ErrorMode = 1;          // the read thread's; bit 0x40 keeps the error map
    bool DataCompression = false;
    int AudioFactor = 0;                 // audio keeps one frame in AudioFactor + 1
    bool SubchannelWords = false;        // write the sub-channel address file
    bool WmaMode = false;                // audio tracks become "DISCDATA\trackNN.wma"
    std::vector<std::uint8_t> Icon;      // the disc's icon file; empty: none

    // What was read and copied.
    CDTRACKS Tracks;
    CDTEXT CdText;
    VDErrMap ErrMap;
    MirelHeader Header;
    std::int32_t TotalBlocks = 0;
    std::int32_t BlocksDone = 0;
    // The track being read (from 1), its blocks and those done, and whether a track
    // is being converted to WMA; for progress.
    int CurrentTrack = 0;
    std::int32_t TrackBlocks = 0;
    std::int32_t TrackBlocksDone = 0;
    bool Converting = false;
    // Blocks the current track's reading had to read again; 0 while none.
    std::int32_t Retries = 0;
    // Asked every 300 ms while a track is read (every 100 ms while one converts),
    // with the blocks done; false cancels.
    std::function<bool(std::int32_t done, std::int32_t total)> Progress;
    // Why the copy failed: a language text number and its argument.
    int ErrorText = 0;
    std::string ErrorArgument;
    std::uint32_t ThreadStatus = 0;
    std::uint32_t SenseCode = 0;

private:
    bool CopyDisc();
    bool CopyAudioToWma();
    bool ConvertTrack(class ThreadWaveToWma& converter);
    bool BuildWmaDisc(const std::vector<std::string>& files);
    bool StartCopy();
    void SaveIcon();
    bool WriteHeader();
    bool CopyTracks();
    // target names the file the thread writes, for the message of a failed write.
    bool RunThread(TThreadReadCd& thread, const std::string& target);
    bool ReadSplitTrack(const CDTRACK& track);
    bool ReadDataTrack(const CDTRACK& track);
    bool ReadAudioTrack(CDTRACK& track, const std::string& file);
    void CleanUp();
    bool Fail(int text, const std::string& argument);
    std::string In(const std::string& name) const;

    RVDrive* drive_;
    std::unique_ptr<RVDriveDisc> disc_;
    std::string folder_;
    std::unique_ptr<class RVFile> header_;
    std::vector<std::uint32_t> blockTable_;
    std::vector<std::int32_t> words_;
    std::vector<std::string> written_;
    std::vector<std::uint8_t> readErrors_;
    bool split_ = false;
    int splitShift_ = 17;
    int part_ = 0;
    std::int32_t inPart_ = 0;
    std::uint32_t dataOffset_ = 0;
    std::uint64_t audioEstimate_ = 0;
    std::uint64_t rawTotal_ = 0;
};
