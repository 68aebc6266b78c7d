#pragma once
// Settings tests: the test language file beside the program (so the settings key is
// "\Software\KAVRIN\Ostrel"), fresh program-wide values, and a drive list.
#include "common/support/common_fixture.h"

#include "common/driverecord.h"
#include "common/rvlog2.h"
#include "common/settings.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halverd::test {

constexpr const char* kSettingsKey = "Software\\KAVRIN\\Ostrel";

// A folder at a Windows path (and its parents).
bool MakeFolder(const std::string& winPath);

class SettingsTest : public CommonTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A drive of the test drive list: its blocks are numbered records, and reads past
// the used blocks or of the blocks listed in badBlocks fail.
class TestDrive : public SettingsDrive {
public:
    TestDrive(std::uint16_t deviceId, std::string driveIdent, std::string driveName = {})
        : id(deviceId), ident(std::move(driveIdent)), name(std::move(driveName)) {}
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

// The program's log at a Windows path, flushed after every line so that a test
// reads the file at once. Installed as TheLog for the life of the object.
class ProgramLog {
public:
    explicit ProgramLog(const std::string& winPath);
    ~ProgramLog();
    std::string Text() const;
    RVLog2 log;
};

} // namespace halverd::test
