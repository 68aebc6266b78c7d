#pragma once
// Settings tests: the test language file beside the program (so the settings key is
// "\Software\KAVRIN\Ostrel"), fresh program-wide values, and a drive list.
#include "common_fixture.h"

#include "common/driverecord.h"
#include "common/keeper.h"
#include "common/loglink.h"
#include "common/settings.h"
#include "rvl/rvlog.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halverd::test {

constexpr const char* kSettingsKey = "Software\\KAVRIN\\Ostrel";

// A folder at a Windows path (and its parents).
bool MakeFolder(const std::string& winPath);
// The ostrel instance number of this process.
void SetInstance(int n);

class SettingsTest : public CommonTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A drive of the test drive list: its blocks are numbered records, and reads past
// the used blocks or of the blocks listed in badBlocks fail.
class TestDrive : public SettingsDrive {
public:
    TestDrive(std::uint16_t id, std::string ident, std::string name = {}) : id(id), ident(std::move(ident)), name(std::move(name)) {}
    std::uint16_t GetDeviceId() override { return id; }
    int GetDriveLetter() override { return letter; }
    void SetDriveLetter(int l) override { letter = l; ++letterSets; }
    std::string GetIdent() override { return ident; }
    int GetWriteSpeed() override { return writeSpeed; }
    int GetReadSpeed() override { return readSpeed; }
    int GetUsedBlocks() override { return usedBlocks; }
    bool Read(int block, void* buffer) override;

    std::uint16_t id;
    std::string ident;
    std::string name;
    int letter = '?';
    int letterSets = 0;
    int writeSpeed = 0;
    int readSpeed = 0;
    int usedBlocks = 0;
    std::vector<int> badBlocks;
    std::vector<int> reads;
    std::function<void(int block)> onRead;
};

class TestDriveList : public SettingsDriveList {
public:
    TestDriveList() { TheSettingsDrives = this; }
    ~TestDriveList() override { TheSettingsDrives = nullptr; }
    TestDrive& Add(std::uint16_t id, const std::string& ident, const std::string& name = {});
    int Count() override { return static_cast<int>(drives.size()); }
    SettingsDrive* Item(int index) override;
    SettingsDrive* FindByDeviceId(std::uint16_t deviceId) override;
    SettingsDrive* FindByName(const char* name) override;

    std::vector<std::unique_ptr<TestDrive>> drives;
};

// The program log over the text log file: lines reach the file while it is open
// and enabled; Open appends a header line. Installed as TheLog and as the controls.
class FileLog : public RVKeeperLog, public loglink::Controls {
public:
    explicit FileLog(std::string winPath);
    ~FileLog() override;
    void Print(const char* text) override;
    void Flush() override { file.Flush(); }
    bool Open(const char* newPath) override;
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
    std::string Path() const override { return path; }
    void ShowWindow(bool show) override { windowShown = show; }
    bool WindowVisible() const override { return windowShown; }

    RVLog file;
    std::string path;
    bool enabled = false;
    bool windowShown = false;
    int opens = 0;
};

} // namespace halverd::test
