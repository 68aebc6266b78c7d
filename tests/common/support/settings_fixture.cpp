/*
 * Puts the process-wide settings values into a known state and supplies drives, a log and folders
 * to test with. A test adds drives to TestDriveList, which owns them and hands out plain pointers
 * by index, device id or name.
 */
#include "common/support/settings_fixture.h"

#include "common/modes.h"
#include "common/signal.h"
#include "platform/codepage.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace halverd::test {

void SettingsTest::SetUp()
{
    CommonTest::SetUp();
    InstallTestLang();
    SettingsKeyText = 21;
    std::strcpy(ProjectExt, "QMP");
    std::strcpy(TempDirectory, "C:");
    std::strcpy(ProjectFile, "");
    std::strcpy(IsoImageFile, "");
    SilentLevel = 64;
    DevelopmentMode = DebugMode = CustomMode = SpecialMode = ExpertMode = FormulateMode = CipherProjectFileMode = false;
    NextVersionMode = false;
}

void SettingsTest::TearDown()
{
    platform::SetSystemCodePage(0);
    NextVersionMode = false;
    DevelopmentMode = DebugMode = false;
    InstanceNumber = 0;
    CommonTest::TearDown();
}

// The read is recorded and onRead runs before the checks, so failed reads are listed too and the
// hook can still change badBlocks for this very block. A good read gives 2048 bytes, zero but for
// the block number in front; a failed one leaves the buffer as it was.
bool TestDrive::Read(int block, void* buffer)
{
    reads.push_back(block);
    if (onRead) onRead(block);
    if (block >= usedBlocks || std::find(badBlocks.begin(), badBlocks.end(), block) != badBlocks.end()) return false;
    std::memset(buffer, 0, 2048);
    std::memcpy(buffer, &block, sizeof block);
    return true;
}

TestDrive& TestDriveList::Add(std::uint16_t id, const std::string& ident, const std::string& name)
{
    drives.push_back(std::make_unique<TestDrive>(id, ident, name));
    // The reference stays valid when later drives make the vector grow, as each drive is a
    // separate heap object.
    return *drives.back();
}

SettingsDrive* TestDriveList::Item(int index)
{
    return index >= 0 && index < Count() ? drives[static_cast<std::size_t>(index)].get() : nullptr;
}

SettingsDrive* TestDriveList::FindByDeviceId(std::uint16_t deviceId)
{
    for (auto& d : drives)
        if (d->id == deviceId) return d.get();
    return nullptr;
}

SettingsDrive* TestDriveList::FindByName(const char* name)
{
    for (auto& d : drives)
        if (strcasecmp(d->name.c_str(), name) == 0) return d.get();
    return nullptr;
}

ProgramLog::ProgramLog(const std::string& winPath)
{
    log.SetFileName(winPath.c_str());
    log.autoFlush = 1;
    TheLog = &log;
}

// TheLog is cleared only if it still points to this log, so one installed later stays.
ProgramLog::~ProgramLog()
{
    if (TheLog == &log) TheLog = nullptr;
}

std::string ProgramLog::Text() const
{
    return ReadFile(HostOf(log.FileName().Str()));
}

bool MakeFolder(const std::string& winPath)
{
    std::string host = HostOf(winPath);
    return !host.empty() && WriteFile(host + "/.keep", "") && platform::DeleteFile(winPath + "\\.keep");
}

} // namespace halverd::test
