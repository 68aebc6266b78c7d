#pragma once
// VDPlayMmd: auto-play of the disc in a virtual drive with an outside player. A console
// game disc goes to the console emulator; a disc whose files share one media extension
// goes to the registered M3U handler (mp3), to the player the user chose (the files one
// after another, the next once the drive saw the player read the end of a track), or
// to the media player through an ASX playlist. Also writes the magazine's playlist.
#include <cstdint>
#include <string>
#include <vector>

class RVQuarnd;

// Whether the root of the drive with that letter can be listed (its disc has arrived).
bool IsDriveRootListable(int letter);
// The files (not folders) of the folder that match the pattern, in name order, with
// their full paths.
std::vector<std::string> FindMediaFiles(const std::string& folder, const char* pattern);

class VDPlayMmd {
public:
    // The chosen player and delay from the settings (subkey PlayMmd).
    VDPlayMmd();

    // With a drive: plays its disc; without: the pending disc's next file. With
    // configureFirst (Ctrl held) the settings dialog runs first. True when a player
    // was started.
    bool Play(RVQuarnd* drive, bool configureFirst = false);
    // Each main timer tick: the next file once the player has read to a track's end.
    void Poll();
    // The settings dialog; its choice is stored. True on OK.
    bool Configure();

    // The magazine's playlist in the temporary folder; its path.
    static std::string WriteMagazineAsx(const std::vector<std::string>& files);
    static std::string GetTitle(const std::string& file);
    static std::string GetMp3Title(const std::string& file);
    static std::string GetWmaTitle(const std::string& file);

    bool PlayConsoleDisc(RVQuarnd* drive);
    bool ScanDisc(RVQuarnd* drive);
    bool PlayM3u();
    bool PlayWithWinDvd();
    bool PlayNext();
    bool PlayAsx();

    std::string Player;
    std::int32_t Delay = 3000;
    RVQuarnd* PendingDrive() const { return pending_; }
    const std::vector<std::string>& Files() const { return files_; }
    const std::string& Extension() const { return extension_; }
    // The id of the last player started (a child the caller may wait for), or 0.
    int LastProcess() const { return process_; }

private:
    bool RunPlayer(const std::string& program, const std::string& argument);
    bool WriteAsx(const std::string& path) const;

    RVQuarnd* pending_ = nullptr;
    std::string title_;
    std::vector<std::string> files_;
    std::string extension_;
    std::size_t next_ = 0;
    int process_ = 0;
    // The end-read tick already acted on: the driver's record keeps it until the next one.
    std::uint32_t handledTail_ = 0;
};
