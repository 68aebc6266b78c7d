#pragma once
// Per-model capability overrides that a drive cannot report reliably itself
// (Mode 2 read as formless sectors, the kind of buffer-underrun protection), kept
// in the system INI file, section "DriveMode", as on- and off-lists of drive-name
// patterns. The drive object loads them when it is made; the configuration form
// shows and stores them through the same class.
#include <string>
#include <vector>

class RVDrive;

// Where the lists live: string lists in the INI list form ("%s\Count", "%s\%d").
class RVDriveModeStore {
public:
    virtual ~RVDriveModeStore() = default;
    virtual std::vector<std::string> ReadList(const std::string& section, const std::string& key) = 0;
    virtual bool WriteList(const std::string& section, const std::string& key, const std::vector<std::string>& list) = 0;
};

// An INI file named by its Windows-form path.
class RVIniDriveModeStore : public RVDriveModeStore {
public:
    explicit RVIniDriveModeStore(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> ReadList(const std::string& section, const std::string& key) override;
    bool WriteList(const std::string& section, const std::string& key, const std::vector<std::string>& list) override;

private:
    std::string path_;
};

// The store of the program (the system INI file); without one every setting is off.
// The caller keeps the store.
void RVSetDriveModeStore(RVDriveModeStore* store);
RVDriveModeStore* RVGetDriveModeStore();

class RVDriveModeSettings {
public:
    // The drive key: INQUIRY bytes 8-31 without leading and trailing blanks.
    explicit RVDriveModeSettings(const RVDrive& drive);
    explicit RVDriveModeSettings(std::string key) : key_(std::move(key)) {}
    const std::string& Key() const { return key_; }

    bool ReadSetting(const std::string& name) const;
    void WriteSetting(const std::string& name, bool on);
    void SetSettingOn(const std::string& name);
    void SetSettingOff(const std::string& name);
    bool MatchesDrive(const std::vector<std::string>& patterns) const;

    // The kind of underrun protection chosen: none, the page-2A kind or JustLink.
    enum BufKind { BufNone = -1, BufPage2A = 0, BufJustLink = 1 };
    // Loads the settings and applies them to the drive. bufChoice is asked only for
    // a drive that can record; it tells the kind chosen (or none).
    bool LoadSettings(RVDrive& drive, bool canRecord, BufKind* bufChoice = nullptr) const;

private:
    std::string key_;
};

// Takes over the lists of an old "DRIVE.INF" in the folder (ending in a backslash)
// into the store, pattern by pattern under its own key, and keeps the file as
// "DRIVE.BAK". False when there is no such file or no store.
bool RVImportDriveInf(const std::string& folder);

// "*" matches the rest, "?" any one character; the pattern must end where the key does.
bool RVDriveKeyMatches(const std::string& pattern, const std::string& key);
